/*
 * Drives a shown PageViewWidget through its buttons, its page field and the signals of its page
 * view, then checks the labels, emitted signals and recorded state that follow. A typical test
 * builds a PageViewFixture, makes the widget and opens a unit; the fixture is declared first, so
 * the widget is destroyed before it. Tests share process-wide state: the link history, the search
 * results, developer mode and Globals. The init and cleanup slots reset the history, the message
 * box responder and the API manager around every test, while search results and developer mode are
 * left to the tests that use them.
 */
#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/volume.h"
#include "content/history.h"
#include "content/searchresults.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "pageview/besmapwidget.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "pageview/searchtextwidget.h"
#include "pageview/xmldialog.h"
#include "pageviewfixture.h"
#include "tests/support/scriptedresponder.h"

#include <QFile>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>

using pgr::test::SampleBook;

// The page view widget: its bottom bar, the reader position it records, page links
// with their history, the popup over selected text and the text-to-map dialog.
class TestPageViewWidget : public QObject
{
    Q_OBJECT

private:
    // No box ever waits for a person; tests that look at boxes install their own.
    std::unique_ptr<pgr::test::ScriptedResponder> m_answers;

    // The facing layout is set here, so page numbers in the tests follow from two-page spreads
    // unless a test clicks the single page button. The widget must be shown: isVisible() on a
    // child is false while its parent is hidden, and many checks read it.
    std::unique_ptr<PageViewWidget> makeWidget()
    {
        auto widget = std::make_unique<PageViewWidget>();
        widget->resize(1000, 740);
        widget->setPagePresentationMode(DOCFacing);
        widget->show();
        return widget;
    }
    // findChild gives null when no child has both this type and this object name. Callers use the
    // result at once, so the names passed here must stay in step with the widget's object names.
    template <class T> T* child(PageViewWidget& w, const char* name)
    {
        return w.findChild<T*>(QString::fromLatin1(name));
    }
    QString field(PageViewWidget& w) { return child<QLineEdit>(w, "pageLineEdit")->text(); }
    // Setting the text alone does not commit it; the Return key does, as it would for a reader at
    // the keyboard.
    void typePage(PageViewWidget& w, const QString& text)
    {
        auto* edit = child<QLineEdit>(w, "pageLineEdit");
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Emits the page view's own signal in place of a click on a link, with the current page as the
    // link's origin. The asset is a comma-separated text: "0,5" means the unit with index 0 and
    // the page with index 5, which is source page 6.
    void openPageLink(PageViewWidget& w, const QString& asset)
    {
        Q_EMIT w.pageView()->openPageItemRequested(w.getPage(), {{"type", "openpage"}, {"asset", asset}});
    }

private Q_SLOTS:
    // Test mode moves the standard writable locations to separate folders, so it has to be on
    // before the first fixture or widget asks for a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before every test and every data row. The history outlives the widgets, so a link left
    // by one test would otherwise be popped by the next.
    void init()
    {
        pgr::History::getInstance().clear();
        m_answers = std::make_unique<pgr::test::ScriptedResponder>();
    }
    // Runs even when a failed check has left the test early, which is why the API manager is
    // deleted here and not at the end of the tests that create it. Deleting null is harmless for
    // the others, and resetting the pointer keeps the next test from seeing a dead object.
    void cleanup()
    {
        m_answers.reset();
        delete Globals::apiManager;
        Globals::apiManager = nullptr;
    }

    // In the sample unit source page 1 carries label 12, so a label is the source page plus 11.
    // Paging moves a whole spread, from 12 - 13 to 14 - 15, and the change to single pages keeps
    // the left page, 14.
    void pageFieldShowsTheLabelsOnShow()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        // The spy exists before the unit is opened, so it proves that opening announces the page
        // exactly once, with the left page of the spread.
        QSignalSpy changed(w.get(), &PageViewWidget::pageChanged);
        QVERIFY(w->openUnit(fx.book.a, 1));
        QCOMPARE(field(*w), QStringLiteral("12 - 13"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().value<pgr::PageInfo>().label(), QStringLiteral("12"));
        // On the first spread there is nothing to go back to, and the button of the layout in
        // force is the disabled one of the pair.
        QVERIFY(!child<QPushButton>(*w, "prevPageButton")->isEnabled());
        QVERIFY(child<QPushButton>(*w, "nextPageButton")->isEnabled());
        QVERIFY(child<QPushButton>(*w, "singlePageButton")->isEnabled());
        QVERIFY(!child<QPushButton>(*w, "doublePageButton")->isEnabled());
        QTest::mouseClick(child<QPushButton>(*w, "nextPageButton"), Qt::LeftButton);
        QCOMPARE(field(*w), QStringLiteral("14 - 15"));
        QTest::mouseClick(child<QPushButton>(*w, "singlePageButton"), Qt::LeftButton);
        QVERIFY(w->isSinglePageMode());
        QCOMPARE(field(*w), QStringLiteral("14"));
        QVERIFY(child<QPushButton>(*w, "doublePageButton")->isEnabled());
    }

    // The library keeps the layout and the last page; saveLastPage() is called after each change
    // so that the library's values are up to date when they are read.
    void layoutsRecorded()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        QCOMPARE(Globals::library->currentPageLayout(), DoublePage);
        // Comparing with a newly made Library checks for the default layout without tying the test
        // to the wording of its label.
        QCOMPARE(Globals::library->currentPageViewLayoutLabel(), Library().currentPageViewLayoutLabel()); // fit page
        QTest::mouseClick(child<QPushButton>(*w, "singlePageButton"), Qt::LeftButton);
        w->saveLastPage();
        QCOMPARE(Globals::library->currentPageLayout(), SinglePage);
        const QString fitWidth = Globals::library->currentPageViewLayoutLabel();
        // A different view mode must give a different label once saved; the test needs only the
        // difference, not the text.
        w->pageView()->setPageViewMode(DOCFitHeight);
        w->saveLastPage();
        QVERIFY(Globals::library->currentPageViewLayoutLabel() != fitWidth);
        QCOMPARE(Globals::library->currentPage().pgrId(), w->getPage().pgrId());
    }

    void pagePictureIsWhatTheViewShows()
    {
        // The page view has a frame, and a scroll bar in single pages: the picture is as
        // wide as what lies within them, its last column on show.
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        // Viewport sizes are final only when the window has been laid out and exposed, and the
        // checks below compare against them.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        PageView* view = w->pageView();
        // Without a frame the view and its viewport could be equally wide, and a picture sized
        // from the wrong one would pass unnoticed.
        QVERIFY(view->frameWidth() > 0);
        QVERIFY(w->openUnit(fx.book.a, 1));
        // Picks the pixmap at z value 0 and skips pixmaps at other heights. While there is none it
        // returns an invalid size, which equals no real viewport, so the polling checks below keep
        // waiting.
        const auto picture = [view] {
            for (QGraphicsItem* item : view->scene()->items()) {
                auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
                if (pixmap && pixmap->zValue() == 0)
                    return pixmap->pixmap().size();
            }
            return QSize();
        };
        // The viewport is measured in logical pixels, the picture in rendered ones: at a scale of
        // 2, a viewport 900 wide needs a picture 1800 wide.
        const int s = view->renderScale();
        // Polled, since the picture may arrive after openUnit() has returned. Both sides are
        // evaluated anew at each try.
        QTRY_COMPARE(picture(), view->viewport()->size() * s);
        QTest::mouseClick(child<QPushButton>(*w, "singlePageButton"), Qt::LeftButton);
        // The scroll bar takes its width from the viewport, so the picture must be narrower to
        // match, while its height now exceeds the viewport and gives the bar something to scroll.
        QVERIFY(view->verticalScrollBar()->isVisible());
        QTRY_COMPARE(picture().width(), view->viewport()->width() * s);
        QVERIFY(picture().height() > view->viewport()->height() * s);
    }

    // The slider runs from 1, which counts as no zoom, to 9. The buttons must stop at both ends.
    void zoomStaysWithinItsSteps()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        auto* slider = child<QSlider>(*w, "zoomSlider");
        QCOMPARE(slider->value(), 1);
        QTest::mouseClick(child<QPushButton>(*w, "zoomMinusButton"), Qt::LeftButton);
        QCOMPARE(slider->value(), 1);
        QVERIFY(!w->isZoomActive());
        // More clicks than there are steps: at one step per click, ten from 1 would reach 11, so
        // the value 9 shows the upper limit at work.
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(child<QPushButton>(*w, "zoomPlusButton"), Qt::LeftButton);
        QCOMPARE(slider->value(), 9);
        QVERIFY(w->isZoomActive());
        w->resetZoom();
        QCOMPARE(slider->value(), 1);
    }

    // Both rows name the same target. The second has an extra leading part, so the last two parts
    // are the ones that count.
    void pageLinksOfTheOwnFormat_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("unit, page") << "3,5";
        QTest::newRow("first part dropped") << "x,3,5";
    }
    // A link to another unit is not followed by the widget itself: it asks for the unit through a
    // signal and records where the reader came from.
    void pageLinksOfTheOwnFormat()
    {
        QFETCH(QString, asset);
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // The link refers to index 3, so the volume has to be written with enough units before the
        // widget opens one.
        QVERIFY(fx.writeVolume(4));
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        QSignalSpy open(w.get(), &PageViewWidget::openUnitAtPageRequested);
        openPageLink(*w, asset);
        QCOMPARE(open.count(), 1);
        // The numbers in the link are zero-based positions, those in the signal are not: index 3
        // becomes that unit's id, and page index 5 becomes page 6.
        QCOMPARE(open.first().at(0).toInt(), fx.unitIdAt(3));
        QCOMPARE(open.first().at(1).toInt(), 6);
        // The history holds the place left behind, here the opened unit at page 1, and not the
        // link's target.
        QCOMPARE(pgr::History::getInstance().popLink(), qMakePair(fx.book.a.getId(), 1));
    }

    // Covers three ways to fail: too few parts, a page outside the unit and a unit outside the
    // volume. Each must give one message, no request to open and no move from page 1.
    void brokenPageLinkShowsTheErrorAndKeepsTheHistory()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        QVERIFY(fx.writeVolume(2));
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        // A marker entry that no link here could produce. Popping it at the end, and finding the
        // history empty after it, proves that the failed links pushed nothing.
        pgr::History::getInstance().pushLink(42, 7);
        pgr::test::ScriptedResponder answers;
        QSignalSpy open(w.get(), &PageViewWidget::openUnitAtPageRequested);
        openPageLink(*w, "7");
        openPageLink(*w, "0,99"); // this unit, a page it lacks
        openPageLink(*w, "9,0");  // no such unit
        QCOMPARE(answers.boxes.size(), 3);
        for (const MessageBoxRequest& box : answers.boxes) {
            QCOMPARE(
                box.text,
                QStringLiteral("Si è verificato un errore all'apertura della pagina.\nCi scusiamo per il disagio."));
            QVERIFY(!box.parent);
        }
        QCOMPARE(open.count(), 0);
        QCOMPARE(w->getPagePair().first.sourcePageNumber(), 1);
        QCOMPARE(pgr::History::getInstance().popLink(), qMakePair(42, 7));
        QVERIFY(pgr::History::getInstance().empty());
    }

    // A unit whose document the PDF engine refuses tells the reader so in the program's
    // own words; the engine's text, with the file's path, goes to the log only.
    void damagedDocumentToldInItalian()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        const QString document = fx.book.unitFolder(SampleBook::unitA()) + QStringLiteral("/doc/u01.pdf");
        // Truncating the document but writing a PDF header leaves a file that exists and can be
        // read, so the failure comes from its content and not from a missing file.
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("%PDF-1.4\nnon un documento");
        // Closing flushes the text to disk before the widget reads the file.
        file.close();
        auto w = makeWidget();
        // Must come before the call that logs. It also acts as a check: the test fails if no
        // matching warning arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not open.*u01\\.pdf")));
        w->openUnit(fx.book.a, 1);
        QCOMPARE(m_answers->operations(), QStringList{QStringLiteral("pageViewError")});
        const QString text = m_answers->boxes.first().text;
        QCOMPARE(text, QStringLiteral("Non è stato possibile aprire le pagine di questa unità: il file potrebbe essere "
                                      "danneggiato.\nProva a scaricare di nuovo l'unità; se il problema persiste, "
                                      "invia una segnalazione dall'app."));
        QVERIFY(!text.contains(QStringLiteral("u01.pdf")));
    }

    // Contrast with the links of the own format: here 12 and 4 reach the signal unchanged, with no
    // lookup of a unit id and no step from index to page number.
    void kitabooLinksKeepTheirNumbers()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // A Kitaboo book: its unit cannot be shown here, but links on it are read so.
        pgr::Volume kitaboo;
        kitaboo.setIsbn("9788800000999");
        kitaboo.setBookFormat("kitaboo");
        kitaboo.setVersion(1.0);
        kitaboo.setIsHidden(false);
        QVERIFY(kitaboo.save());
        pgr::Unit unit;
        unit.setPgrid("k1");
        unit.setName("k1");
        QVERIFY(kitaboo.addUnit(unit));
        // The volume was saved after the fixture had set up its library, so the library is
        // reloaded to take it in.
        fx.reloadLibrary();
        auto w = makeWidget();
        // Opening reports failure, yet the link below is still read by the rules of this unit's
        // book, so the widget must keep the unit as its current one.
        QVERIFY(!w->openUnit(unit, 1));
        QCOMPARE(m_answers->boxes.size(), 1); // the document view's message
        QSignalSpy open(w.get(), &PageViewWidget::openUnitAtPageRequested);
        openPageLink(*w, "12,4");
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().at(0).toInt(), 12);
        QCOMPARE(open.first().at(1).toInt(), 4);
    }

    // A link within the open unit is followed at once. It pushes the old place, which makes the
    // back button appear; going back pops it and hides the button again.
    void linkInsideTheUnitAndBack()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        QVERIFY(fx.writeVolume(2));
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        auto* back = child<QPushButton>(*w, "backLinkButton");
        QVERIFY(!back->isVisible());
        QSignalSpy changed(w.get(), &PageViewWidget::pageChanged);
        openPageLink(*w, "0,5"); // source page 6: spread 16-17
        // Source page 6 is the right half of the spread 5 and 6, hence the second of the pair. The
        // pageChanged signal names the linked page too, not the left one.
        QCOMPARE(w->getPagePair().second.sourcePageNumber(), 6);
        QCOMPARE(changed.last().first().value<pgr::PageInfo>().sourcePageNumber(), 6);
        QCOMPARE(field(*w), QStringLiteral("16 - 17"));
        QVERIFY(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(w->getPagePair().first.sourcePageNumber(), 1);
        QVERIFY(!back->isVisible());
        // Hiding the widget empties the history.
        openPageLink(*w, "0,5");
        w->hide();
        QVERIFY(pgr::History::getInstance().empty());
        QTest::mouseClick(back, Qt::LeftButton); // nothing happens
    }

    // Typed text is matched against page labels, not source page numbers. A label already on show
    // or unknown leaves the page alone.
    void typedLabels()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        typePage(*w, "13"); // on show: nothing
        QCOMPARE(w->getPagePair().first.sourcePageNumber(), 1);
        typePage(*w, "77"); // no such label: nothing, the text stays
        QCOMPARE(field(*w), QStringLiteral("77"));
        // Blanks around the label are ignored. Label 17 is source page 6, so the spread begins at
        // source page 5 and the field is rewritten to 16 - 17.
        typePage(*w, " 17 ");
        QCOMPARE(w->getPagePair().first.sourcePageNumber(), 5);
        QCOMPARE(field(*w), QStringLiteral("16 - 17"));
        // The hiddenText property has to follow the field when a typed label moves the page.
        QCOMPARE(child<QLineEdit>(*w, "pageLineEdit")->property("hiddenText").toString(), QStringLiteral("16 - 17"));
    }

    // Going from 12 by way of 13 to 14 in single pages takes two clicks. The test for a label
    // already on show must use the page of the moment; with the older spread 12 - 13 in mind,
    // typing 12 would be ignored.
    void labelShownBeforePagingAwayJumps()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        QTest::mouseClick(child<QPushButton>(*w, "singlePageButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*w, "nextPageButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*w, "nextPageButton"), Qt::LeftButton);
        QCOMPARE(field(*w), QStringLiteral("14"));
        typePage(*w, "12"); // shown at the layout change, not any more
        QCOMPARE(w->getPage().label(), QStringLiteral("12"));
    }

    void audioRequestCarriesTheBook()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        // The object name travels as the second argument of the audio request, so it is set here
        // to a value the test can recognise.
        w->setObjectName("pageView");
        QVERIFY(w->openUnit(fx.book.a, 1));
        QSignalSpy reset(w.get(), &PageViewWidget::resetAudioConfirmRequested);
        QSignalSpy audio(w.get(), &PageViewWidget::openAudioRequested);
        // The action is stored first and carried out by doRefreshAction(), which also clears it so
        // that a later refresh does not repeat it.
        w->pageView()->setPendingAction("audio",
                                        {{"asset", "lettura.mp3"}, {"pgrid", "aud1"}, {"assetAbsolutePath", "/a.mp3"}});
        w->doRefreshAction();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(audio.count(), 1);
        QCOMPARE(audio.first().at(1).toString(), QStringLiteral("pageView"));
        // The stored data has no ISBN; the widget adds the one of the open book to the map it
        // sends.
        QCOMPARE(audio.first().at(2).toMap().value("isbn").toString(), SampleBook::isbn());
        QVERIFY(w->pageView()->pendingActionType().isEmpty());
    }

    // A selection with visible text opens the popup, while one of blanks only, or a cleared
    // selection, hides it.
    void popupBesideTheSelection()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        auto* popup = w->findChild<SearchTextwidget*>();
        Q_EMIT w->pageView()->textSelected(QPointF(300.7, 200.9), QSize(1000, 700), QStringLiteral("clorofilla"));
        QVERIFY(popup->isVisible());
        // Fractions are cut, not rounded: 200.9 gives 200. Horizontally the popup starts 125 to
        // the left of the point, so 300.7 gives 175.
        QCOMPARE(popup->pos(), QPoint(175, 200));
        QCOMPARE(popup->getText(), QStringLiteral("clorofilla"));
        Q_EMIT w->pageView()->textSelected(QPointF(10, 10), QSize(1000, 700), QStringLiteral("  \n"));
        QVERIFY(!popup->isVisible());
        const pgr::PageInfo page = w->getPagePair().second;
        // This overload names the page of the selection, which the popup must keep: in a spread
        // the text may lie on the right page.
        Q_EMIT w->pageView()->textSelected(page, QPointF(300, 200), QSize(1000, 700), QStringLiteral("foglia"));
        QCOMPARE(popup->getPage().pgrId(), page.pgrId());
        Q_EMIT w->pageView()->selectionCleared();
        QVERIFY(!popup->isVisible());
    }

    void textToMapForOtherUsersAtOnce()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        Globals::apiManager = new ApiV5Manager();
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        // The signal addNodeRequest has two overloads. This one carries the page with the texts
        // and is sent without a dialog.
        QSignalSpy direct(w.get(), qOverload<pgr::PageInfo, QList<QString>>(&PageViewWidget::addNodeRequest));
        auto* popup = w->findChild<SearchTextwidget*>();
        popup->setPage(w->getPage());
        popup->showWithText(QStringLiteral("alpha beta"));
        QTest::mouseClick(popup->findChild<QPushButton*>("pushButtonMap"), Qt::LeftButton);
        QCOMPARE(direct.count(), 1);
        // The selection is passed on as one entry; it is not split at the blank.
        QCOMPARE(direct.first().at(1).value<QList<QString>>(), QList<QString>{"alpha beta"});
        QVERIFY(!w->findChild<besMapWidget*>());
    }

    void textToMapDialogForBesUsers()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        Globals::apiManager = new ApiV5Manager();
        // This flag alone makes the map button open the dialog instead of sending the text at
        // once. It is set before the widget is made, and the manager that holds the session goes
        // in cleanup.
        Globals::apiManager->session()->setUserIsBes(true);
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        // The overload with only a list of texts, which is the one the dialog's send button leads
        // to.
        QSignalSpy lines(w.get(), qOverload<QList<QString>>(&PageViewWidget::addNodeRequest));
        auto* popup = w->findChild<SearchTextwidget*>();
        popup->showWithText(QStringLiteral("alpha beta gamma"));
        QTest::mouseClick(popup->findChild<QPushButton*>("pushButtonMap"), Qt::LeftButton);
        auto* dialog = w->findChild<besMapWidget*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QFrame* overlay = w->findChild<QFrame*>("besOverlay");
        // The overlay has to cover the widget exactly, or parts of the page would stay undimmed
        // around the dialog.
        QVERIFY(overlay && overlay->geometry() == w->rect());
        // The overlay darkens the page around the dialog.
        const QColor corner = w->grab().toImage().pixelColor(5, 5);
        // Lightness runs from 0 to 255. A bound is used, not an exact colour, and the colour found
        // is printed if the check fails.
        QVERIFY2(corner.lightness() < 160, qPrintable(corner.name()));
        auto* edit = dialog->findChild<QPlainTextEdit*>("textEdit");
        auto* send = dialog->findChild<QPushButton*>("sendButton");
        QVERIFY(!send->isEnabled());
        // Selects a range of characters and marks it. The first setPosition() moves the anchor as
        // well, the second keeps it and extends the selection. textCursor() returns a copy, so
        // nothing is selected in the editor until setTextCursor() puts it back.
        const auto mark = [&](int from, int length) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(from);
            cursor.setPosition(from + length, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
            QTest::mouseClick(dialog->findChild<QPushButton*>("createButton"), Qt::LeftButton);
        };
        mark(0, 5);
        QVERIFY(send->isEnabled());
        // Cancel drops the marks and disables sending, but leaves the dialog open for the new
        // marks below.
        QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QVERIFY(!send->isEnabled());
        QVERIFY(dialog->markedTexts().isEmpty());
        mark(0, 5);
        // In "alpha beta gamma" the last word starts at 5 + 1 + 4 + 1 = 11. The word between is
        // left unmarked and must not be sent.
        mark(11, 5);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(lines.count(), 1);
        QCOMPARE(lines.first().first().value<QList<QString>>(), (QList<QString>{"alpha", "gamma"}));
        // Sending closes the dialog, and its overlay goes with it.
        QTRY_VERIFY(!w->findChild<besMapWidget*>());
        QTRY_VERIFY(!w->findChild<QFrame*>("besOverlay"));
    }

    void closeQuestionOfTheTextToMapDialog()
    {
        QWidget overlay;
        // The overlay is the parent and owns the dialog, so the test does not delete it.
        auto* dialog = new besMapWidget(&overlay);
        QSignalSpy closing(dialog, &MapNodesDialog::closeBesWidget);
        pgr::test::ScriptedResponder answers;
        // Answers are used in the order they are queued: No for the first click, which must not
        // emit the closing signal, and Yes for the second, which must.
        answers.answerNext(QMessageBox::No);
        answers.answerNext(QMessageBox::Yes);
        auto* close = dialog->findChild<QPushButton*>("closeButton");
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closing.count(), 0);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Sei sicuro di voler chiudere questa finestra? Tutte le "
                                                            "modifiche che hai apportato verranno cancellate!"));
        QCOMPARE(answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        // With No as the default, a stray Return key keeps the reader's marks.
        QCOMPARE(answers.boxes.first().defaultButton, QMessageBox::No);
    }

    void xmlButtonOnlyInDeveloperMode()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        {
            auto w = makeWidget();
            QVERIFY(!child<QPushButton>(*w, "xmlButton")->isVisible());
        }
        // The mode is switched on only while the widget is made and shown, which is when the
        // button's visibility is settled. It goes off again before the next check, because a
        // failed check returns at once and would leave the mode on for later tests.
        pgr::DeveloperMode::getInstance()->setModeEnabled(true);
        auto w = makeWidget();
        pgr::DeveloperMode::getInstance()->setModeEnabled(false);
        QVERIFY(child<QPushButton>(*w, "xmlButton")->isVisible());
        QVERIFY(w->openUnit(fx.book.a, 1));
        QTest::mouseClick(child<QPushButton>(*w, "xmlButton"), Qt::LeftButton);
        auto* dialog = w->findChild<XmlDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        // The dialog shows the XML of both pages of the spread, not just of the left one.
        QVERIFY(dialog->getText().contains(QStringLiteral("<page pgrid=\"p12\">")));
        QVERIFY(dialog->getText().contains(QStringLiteral("<page pgrid=\"p13\">")));
    }

    // Checks the negative case: the button stays hidden after opening this unit, though the widget
    // itself is shown.
    void annotatedButtonOnlyWithAnAnnotatedVersion()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        QVERIFY(!child<QPushButton>(*w, "annotatedButton")->isVisible());
    }

    // The same call has two outcomes: hits stored earlier under unit 0 are dropped, while those of
    // the widget's own search survive.
    void staleSearchCleanedOnlyBeforeANewSearch()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // Stands for hits left over from elsewhere, since the widget does not exist yet.
        pgr::SearchResults::getInstance().setSearchResults(0, "gatto", {1, 2});
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        w->cleanSearch();
        QVERIFY(pgr::SearchResults::getInstance().empty());
        QSignalSpy searched(w.get(), &PageViewWidget::pageSearch);
        w->doSearch("fotosintesi");
        QCOMPARE(searched.first().at(0).toString(), SampleBook::isbn());
        QVERIFY(!pgr::SearchResults::getInstance().empty());
        w->cleanSearch();
        QVERIFY(!pgr::SearchResults::getInstance().empty());
    }

    // A search's hits are the searched unit's by the time the search is finished: the
    // thumbnails of that unit, shown then, mark them.
    void searchNamesTheUnitItSearched()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // Results outlive the widget that found them, so hits from an earlier test are removed
        // first.
        pgr::SearchResults::getInstance().clean();
        auto w = makeWidget();
        QVERIFY(w->openUnit(fx.book.a, 1));
        // Starts at a value that is no unit's id, so a signal that never comes makes the
        // comparison fail.
        int unitWhenFinished = -1;
        // The unit is read inside the handler because the moment matters: a value set just after
        // the signal would look right once doSearch() has returned, but too late for those who
        // listen to it.
        connect(w.get(), &PageViewWidget::searchFinished, this,
                [&] { unitWhenFinished = pgr::SearchResults::getInstance().getLastSearchedUnit(); });
        w->doSearch("fotosintesi");
        // Rules out a match between two ids that were never set.
        QVERIFY(fx.book.a.getId() > 0);
        QCOMPARE(unitWhenFinished, fx.book.a.getId());
        QVERIFY(!pgr::SearchResults::getInstance().getSearchResult().isEmpty());
    }
};

// Creates the application object that widgets need and runs the private slots as tests. The class
// is declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestPageViewWidget)
#include "tst_pageviewwidget.moc"
