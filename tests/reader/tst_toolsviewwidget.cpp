/*
 * Drives the reader's document windows and reads the effects back from their child widgets, found
 * by object name, from the view and from the program's singletons. Each case builds its own
 * window, while one reader fixture and one folder of generated PDFs serve them all. The init()
 * step restores the book and the current tool before each case, because both outlive the windows.
 * Strokes go straight to the view's viewport and are counted in the annotation store. An effect
 * that comes through a timer is waited for; the others are checked right after the call.
 */
#include "annotation/toolsview.h"
#include "catalog/toolconfig.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "reader/toolsviewwidget.h"
#include "reader/webviewwidget.h"
#include "tests/docview/pdffixtures.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "userdata/annotation.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

// The document window of the content stack: its bottom bar, its zoom and the
// annotations that are not kept.
class TestToolsViewWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    // Holds the PDFs that pdf() writes and removes them with the test object, so a path from it
    // must not be used after that.
    QTemporaryDir m_dir;

    QString pdf(int pages)
    {
        // The page count is part of the file name, so cases asking for the same count share one
        // file: pdf(2) is written once and found again later. A failed write gives an empty path.
        const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(pages));
        if (!QFile::exists(path) && !pgr::test::writeFixturePdf(path, pgr::test::bookPages(pages)))
            return {};
        return path;
    }
    static QPushButton* button(ToolsViewWidget& window, const char* name)
    {
        // Null when no button has that object name. The callers use the result unchecked, so
        // renaming a button in the window's form has to be followed here.
        return window.findChild<QPushButton*>(QLatin1String(name));
    }
    static int trivialAnnotations()
    {
        // Goes through the annotations of the whole store, not those of one document, so the
        // expected counts hold only while no other case leaves a "trivial" reference behind.
        int count = 0;
        for (const pgr::Annotation& annotation : pgr::Annotation().findAll()) {
            if (annotation.getRef().startsWith(QLatin1String("trivial")))
                ++count;
        }
        return count;
    }
    static void drag(QWidget* viewport, QPoint from, QPoint to)
    {
        // The events are sent, not posted: the view has handled the whole stroke when drag()
        // returns, and the caller can count annotations at once.
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        for (int step = 1; step <= 5; ++step) {
            // Multiplying before dividing makes the fifth step land exactly on the end point. A
            // stroke of (160, 10) moves in steps of (32, 2).
            const QPoint at = from + (to - from) * step / 5;
            // A move names no button as its cause and reports the left one as held; without the
            // held button it would be plain hovering.
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        // Here the left button is the cause, and the state after it has no button held, which is
        // how Qt describes a release.
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
    }

private Q_SLOTS:
    // One user with the sample book for all the cases: opening a database costs
    // about a second. Each case starts from the book's own settings.
    void initTestCase()
    {
        // Must come before the fixture: from here on QStandardPaths answers with test locations,
        // so the database is not opened among the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
    }
    void cleanupTestCase() { m_fixture.reset(); }
    void init()
    {
        m_fixture->resetVolume();
        // The tool lives in a singleton, so the "pen" or "hand" of one case would otherwise still
        // be chosen in the next.
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    void zoomStepsAreDebounced()
    {
        ToolsViewWidget window;
        window.resize(800, 600);
        window.show();
        window.openDocument(pdf(3), QStringLiteral("pdf"), QString());
        auto* slider = window.findChild<QSlider*>(QStringLiteral("zoomSlider"));
        slider->setValue(9);
        // The slider's value reaches the view later, hence the retry. The spy below is made only
        // after that, so that this first zoom is not counted.
        QTRY_COMPARE(window.toolsView()->getZoom(), 9);
        QSignalSpy tools(Globals::getInstance(), &Globals::currentToolChanged);
        button(window, "zoomPlusButton")->click();
        QCOMPARE(slider->value(), 9);
        // Longer than the 250 ms delay, so a zoom wrongly started by the press would have arrived
        // by now.
        QTest::qWait(400);
        QCOMPARE(tools.count(), 0); // at the top step nothing happens
        // Quick presses reach the view as one zoom, 250 ms after the first.
        button(window, "zoomMinusButton")->click();
        button(window, "zoomMinusButton")->click();
        button(window, "zoomMinusButton")->click();
        // The view still has the old step right after three presses; they take it from 9 to 6
        // together, not one by one.
        QCOMPARE(window.toolsView()->getZoom(), 9);
        QVERIFY(tools.wait(10000));
        QCOMPARE(window.toolsView()->getZoom(), 6);
        // A second zoom, started by one of the later presses, would come within this time and
        // raise the count above 1.
        QTest::qWait(300);
        QCOMPARE(tools.count(), 1);
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("hand"));
    }

    void pagingButtonsFollowThePage()
    {
        ToolsViewWidget window;
        window.resize(800, 600);
        window.show();
        window.openDocument(pdf(1), QStringLiteral("pdf"), QString());
        // With a single page there is nowhere to go in either direction, so both buttons are off.
        QVERIFY(!button(window, "prevPageButton")->isEnabled());
        QVERIFY(!button(window, "nextPageButton")->isEnabled());
        // The non-panel layout: single page, page-mode buttons hidden, vertical bar on.
        QVERIFY(button(window, "singlePageButton")->isHidden());
        QVERIFY(button(window, "doublePageButton")->isHidden());
        QCOMPARE(window.toolsView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        window.openDocument(pdf(4), QStringLiteral("pdf"), QString());
        QVERIFY(!button(window, "prevPageButton")->isEnabled());
        QVERIFY(button(window, "nextPageButton")->isEnabled());
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("pageLineEdit"));
        QCOMPARE(field->maxLength(), 11);
        // The blanks check the trimming: the field must come back as "3", and the view and the
        // shared content reference must agree with it.
        field->setText(QStringLiteral(" 3 "));
        // Setting the text by program does not emit editingFinished, so the signal is raised by
        // hand, as Enter or leaving the field would do.
        QMetaObject::invokeMethod(field, "editingFinished");
        QCOMPARE(window.toolsView()->getPage().label(), QStringLiteral("3"));
        QCOMPARE(field->text(), QStringLiteral("3"));
        QCOMPARE(pgr::ContentReference::getInstance().getPage(), QStringLiteral("3"));
        QVERIFY(button(window, "prevPageButton")->isEnabled());
        // From page 3 of 4 one press reaches the last page, where the button must go off.
        button(window, "nextPageButton")->click();
        QVERIFY(!button(window, "nextPageButton")->isEnabled());

        window.setPanelMode(true);
        QVERIFY(!button(window, "singlePageButton")->isHidden());
        QVERIFY(button(window, "singlePageButton")->isEnabled());
        QVERIFY(!button(window, "doublePageButton")->isEnabled());
        // Moves the zoom away from 1 first; otherwise the reset that comes with single-page mode
        // could not be seen.
        window.findChild<QSlider*>(QStringLiteral("zoomSlider"))->setValue(4);
        button(window, "singlePageButton")->click();
        QCOMPARE(window.findChild<QSlider*>(QStringLiteral("zoomSlider"))->value(), 1);
        QVERIFY(window.toolsView()->isSinglePageMode());
    }

    void hidingForgetsWhatWasDrawn()
    {
        ToolsViewWidget window;
        window.resize(800, 600);
        window.show();
        // The strokes below are placed from the viewport's size, which is settled only once the
        // window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openDocument(pdf(2), QStringLiteral("pdf"), m_fixture->unit(0).getPgrid());
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QWidget* viewport = window.toolsView()->viewport();
        const QPoint centre = viewport->rect().center();
        // Three separate strokes: they start 60 and 20 above the centre and 20 below it, each
        // dropping by 10, so none touches another.
        for (int i = 0; i < 3; ++i)
            drag(viewport, centre + QPoint(-80, -60 + 40 * i), centre + QPoint(80, -50 + 40 * i));
        QCOMPARE(trivialAnnotations(), 3);
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        window.hide();
        QCOMPARE(trivialAnnotations(), 0);
        window.show();
        // The stored rows went on hiding; showing the window again must not bring back their
        // drawings either.
        QCOMPARE(window.toolsView()->getItems().size(), 0);
    }

    void searchesAreForgottenOnlyAfterOne()
    {
        ToolsViewWidget window;
        window.openDocument(pdf(2), QStringLiteral("pdf"), QString());
        // The flag is read before, between and after, so that a window that starts as searched, or
        // stays so after cleaning, fails.
        QVERIFY(!window.searched());
        window.doSearch(QStringLiteral("Pagina"));
        QVERIFY(window.searched());
        window.cleanSearch();
        QVERIFY(!window.searched());
    }

    void titleAndBottomBar()
    {
        ToolsViewWidget window;
        window.resize(600, 500);
        window.show();
        auto* title = window.findChild<QWidget*>(QStringLiteral("titleFrame"));
        // A child is visible only if its window is, so the window is shown first; the frame is
        // then hidden for lack of a title.
        QVERIFY(!title->isVisible());
        window.setTitle(QStringLiteral("Esperimento"));
        QVERIFY(title->isVisible());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Esperimento"));
        window.hideBottomBar();
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("frame"))->isVisible());
    }

    // The title comes from the book's media index: it shows as words, and what
    // markup in it names (a picture outside the book, the endless device) is
    // never read.
    void titleReadsNothingOutside_data()
    {
        pgr::test::addRefusedRows("title");
    }
    void titleReadsNothingOutside()
    {
        QFETCH(QString, title);
        const pgr::test::HostilePictures pictures;
        title = pictures.named(title);
        ToolsViewWidget window;
        window.resize(600, 500);
        window.show();
        window.setTitle(title);
        auto* label = window.findChild<QLabel*>(QStringLiteral("titleLabel"));
        // The label must keep the markup letter for letter; a stripped or converted title would
        // also avoid the picture, but lose the words.
        QCOMPARE(label->text(), title);
        QCOMPARE(pgr::test::redPixels(window.grab().toImage()), 0);
    }

    void addNodesOfAnOrdinaryUserGoAtOnce()
    {
        ToolsViewWidget window;
        // The signal is overloaded, so the spy needs the signature spelled out to choose the one
        // that carries a list.
        QSignalSpy nodes(&window, qOverload<pgr::PageInfo, QList<QString>>(&ToolsViewWidget::addNodeRequest));
        window.on_addNodeRequest(pgr::PageInfo(), QStringLiteral("evaporazione"));
        QCOMPARE(nodes.count(), 1);
        // One text goes in and a list of one comes out, already there when the call returns: no
        // dialog or event loop comes between.
        QCOMPARE(nodes.first().at(1).value<QList<QString>>(), QList<QString>{"evaporazione"});
    }

    void webPagesWaitForTheirPlugin()
    {
        // HTML pages need the web plugin: the view answers that it cannot open them.
        WebViewWidget window;
        QSignalSpy ok(&window, &WebViewWidget::openDocumentOk);
        QSignalSpy error(&window, &WebViewWidget::openDocumentError);
        window.openDocument(m_fixture->unitFolder(0) + "/pagina.html", QString());
        // Neither count is waited for, so the refusal has to be emitted inside openDocument(),
        // after the spies are connected.
        QCOMPARE(ok.count(), 0);
        QCOMPARE(error.count(), 1);
        QVERIFY(error.first().first().toString().startsWith("Unsupported type for document:"));
    }
};

QTEST_MAIN(TestToolsViewWidget)
#include "tst_toolsviewwidget.moc"
