// The boards page: where its back action returns, the clips buttons and panels, a clip
// deleted from a panel, closing, a unit that cannot be found and the board-view report.
#include "maps/boardsviewwidget.h"
#include "maps/boardswidget.h"
#include "maps/whiteboardsview.h"
#include "panels/leftbarwidget.h"
#include "rightbar/clipswidget.h"
#include "rightbar/rightbarwidget.h"
#include "tests/maps/boardfixture.h"
#include "tests/maps/storedclips.h"
#include "tests/support/scriptedresponder.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using pgr::test::BoardFixture;

// Exercises the boards page from outside: a test stores clips, boards or strokes through the
// fixture, builds the page, opens a unit on it, then presses real buttons or emits the signals of
// the side bars and panels, and checks the signals, geometry and texts that come back. What the
// page should find on opening has to be stored before openUnitBoard(). The fixture, the scripted
// responder and the page live for one test. No test here queues an answer, so a message box at any
// point fails the test in cleanup().
class TestBoardsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardFixture> m_f;
    std::unique_ptr<pgr::test::ScriptedResponder> m_answers;
    // Made by each test rather than by init(), so that a test can store its data first.
    std::unique_ptr<BoardsWidget> m_page;

    QPushButton* button(const char* name) const { return m_page->findChild<QPushButton*>(QLatin1String(name)); }
    // Ties the clip to the fixture's book through its ISBN, because the page offers clips by book.
    // False means the record or its picture was not saved, so callers wrap it in QVERIFY.
    bool storeClip(const char* pgrid, const char* type) const
    {
        return pgr::test::storeClip(QLatin1String(pgrid), QLatin1String(type), Qt::darkCyan, m_f->volume.getIsbn());
    }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void init()
    {
        m_f = std::make_unique<BoardFixture>();
        QVERIFY(m_f->ok);
        m_answers = std::make_unique<pgr::test::ScriptedResponder>();
    }
    void cleanup()
    {
        // The page is null when a test fails before building it. Otherwise it is torn down and
        // destroyed first, while the responder still records, so a box raised during closing is
        // caught by the check below; the fixture goes last, after the page that uses its data.
        if (m_page)
            m_page->tearDown();
        m_page.reset();
        QVERIFY2(m_answers->boxes.isEmpty(), qPrintable(m_answers->operations().join(QLatin1Char(' '))));
        m_answers.reset();
        m_f.reset();
    }

    // Opened from the chapters page the back action returns to the book; from the
    // thumbnails, to the unit.
    void backAction_data()
    {
        QTest::addColumn<bool>("fromChapters");
        QTest::newRow("from the chapters page") << true;
        QTest::newRow("from the thumbnails") << false;
    }
    void backAction()
    {
        QFETCH(bool, fromChapters);
        m_page = std::make_unique<BoardsWidget>();
        const pgr::Unit unit = m_f->units.at(1);
        m_page->openUnitBoard(unit.getId());
        // Called after the unit is opened; without this call the back action leads to the unit.
        if (fromChapters)
            m_page->returnToBook();
        // The spies start after the opening, so they count only what the back action sends.
        QSignalSpy book(m_page.get(), &BoardsWidget::bookSelected);
        QSignalSpy chapter(m_page.get(), &BoardsWidget::chapterSelected);
        Q_EMIT m_page->leftBar()->backActionRequested();
        if (fromChapters) {
            QCOMPARE(book.size(), 1);
            QCOMPARE(book.first().first().toInt(), m_f->volume.getId());
            QCOMPARE(chapter.size(), 0);
        } else {
            QCOMPARE(chapter.size(), 1);
            QCOMPARE(chapter.first(), (QVariantList{unit.getId(), QString()}));
            QCOMPARE(book.size(), 0);
        }
        // The fixture starts without boards and none was added here: the one page comes from
        // opening the unit.
        QCOMPARE(m_page->boardWindow()->boardView()->pageCount(), 1);
        QCOMPARE(m_page->leftBar()->volume().getId(), m_f->volume.getId());
        QCOMPARE(m_page->rightBar()->volume().getId(), m_f->volume.getId());
    }

    // The left bar's home and board buttons and the close button.
    void leavingThePage()
    {
        m_page = std::make_unique<BoardsWidget>();
        m_page->openUnitBoard(m_f->units.first().getId());
        QSignalSpy shelf(m_page.get(), &BoardsWidget::bookshelfRequested);
        QSignalSpy closed(m_page.get(), &BoardsWidget::viewClosed);
        // The home action gives the one bookshelfRequested; the board action and the close button
        // give one viewClosed each, hence 2. The page only announces that it wants to close, so it
        // can still be used below.
        Q_EMIT m_page->leftBar()->homeActionRequested();
        Q_EMIT m_page->leftBar()->toggleBlackboardActionRequested();
        QTest::mouseClick(button("destroyButton"), Qt::LeftButton);
        QCOMPARE(shelf.size(), 1);
        QCOMPARE(closed.size(), 2);
        // Ctrl+S closes the page like the close button.
        m_page->show();
        // A shortcut fires only in the active window, so the key waits for activation. It is sent
        // to the native window, not to a child widget, so that it passes through shortcut
        // handling.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        QTest::keyClick(m_page->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // The button's shortcut clicks it after its pressed look.
        QTRY_COMPARE(closed.size(), 3);
    }

    // The clips buttons show only for the kinds of clips the book has.
    void clipsButtons_data()
    {
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("media");
        QTest::newRow("no clips") << false << false;
        QTest::newRow("image clips") << true << false;
        QTest::newRow("media clips only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void clipsButtons()
    {
        QFETCH(bool, images);
        QFETCH(bool, media);
        if (images)
            QVERIFY(storeClip("c1", "clipping"));
        if (media)
            QVERIFY(storeClip("m1", "mediaclipping"));
        m_page = std::make_unique<BoardsWidget>();
        m_page->resize(1100, 700);
        // Children of a hidden window report isVisible() as false, so the rows that expect a
        // button need the page shown.
        m_page->show();
        m_page->openUnitBoard(m_f->units.first().getId());
        QCOMPARE(button("clipsButton")->isVisible(), images);
        QCOMPARE(button("mediaclipsButton")->isVisible(), media);
        QVERIFY(!m_page->clipsPanel()->isVisible());
        QVERIFY(!m_page->mediaClipsPanel()->isVisible());
    }

    // A clips button pressed twice shows its panel below the top bar, the central
    // frame's width and 200 pixels high, then hides it.
    void clipsPanel_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("type");
        QTest::newRow("image clips") << "clipsButton"
                                     << "clipping";
        QTest::newRow("media clips") << "mediaclipsButton"
                                     << "mediaclipping";
    }
    void clipsPanel()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, type);
        // Both kinds are stored in both rows, so a button that opened the other kind's panel would
        // be noticed.
        QVERIFY(storeClip("c1", "clipping"));
        QVERIFY(storeClip("m1", "mediaclipping"));
        m_page = std::make_unique<BoardsWidget>();
        m_page->resize(1100, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->openUnitBoard(m_f->units.first().getId());
        ClipsWidget* panel = type == QLatin1String("clipping") ? m_page->clipsPanel() : m_page->mediaClipsPanel();
        auto* pressed = m_page->findChild<QPushButton*>(buttonName);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->clipType(), type);
        auto* frame = m_page->findChild<QFrame*>(QStringLiteral("frame"));
        // The left offset of 50 is the width of the left bar, checked on the next line.
        QCOMPARE(panel->geometry(), QRect(50, 50, frame->width(), 200));
        QCOMPARE(m_page->leftBar()->width(), 50);
        QTest::qWait(50);
        pgr::test::keepPicture(m_page->grab().toImage(), QStringLiteral("boards-page-") + type);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
    }

    // A clip deleted from a panel: the page on show is drawn again (with what was
    // stored meanwhile) and the clip counter of the right bar follows.
    void clipDeletedFromAPanel()
    {
        // Two clips, so that one remains after the deletion and the counter has to read 1.
        QVERIFY(storeClip("c1", "clipping"));
        QVERIFY(storeClip("c2", "clipping"));
        m_page = std::make_unique<BoardsWidget>();
        m_page->resize(1100, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->openUnitBoard(m_f->units.first().getId());
        WhiteBoardsView* view = m_page->boardWindow()->boardView();
        QVERIFY(view->getItems().isEmpty());
        // Written straight to storage while the view is already open: the view still holds no
        // items, and finding one later proves that the page was read again.
        m_f->storeStroke(view->getPage().pgrId(), {{100, 100}, {300, 200}});
        Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
        // The clip is removed from storage first and the panel's signal is emitted by hand
        // afterwards, so that whatever recounts on the signal finds only c2.
        pgr::Annotation clip = pgr::Annotation().findByPgrId(QStringLiteral("c1")).first();
        QVERIFY(clip.remove());
        Q_EMIT m_page->clipsPanel()->clipDeleted(QStringLiteral("c1"));
        QCOMPARE(view->getItems().size(), 1);
        auto* counter = m_page->rightBar()->findChild<QPushButton*>(QStringLiteral("toolconf1Button"));
        QVERIFY(counter);
        // Retried until it holds or times out, since the counter may change only after events have
        // run.
        QTRY_COMPARE(counter->text(), QStringLiteral("1"));
    }

    // A unit that does not exist: nothing changes, nothing is said.
    void unknownUnit()
    {
        m_page = std::make_unique<BoardsWidget>();
        QSignalSpy shown(m_page.get(), &BoardsWidget::boardsShown);
        m_page->openUnitBoard(99999);
        // Both ids stay at -1, no view is created and no board is stored for the unknown unit.
        QCOMPARE(m_page->volumeId(), -1);
        QCOMPARE(m_page->unitId(), -1);
        QVERIFY(!m_page->boardWindow()->boardView());
        QVERIFY(m_f->boards().isEmpty());
        m_page->openUnitBoard(m_f->units.first().getId());
        // With a unit already open, the failed opening keeps that unit and sends no second report.
        m_page->openUnitBoard(99999);
        QCOMPARE(m_page->unitId(), m_f->units.first().getId());
        QCOMPARE(shown.size(), 1);
    }

    // Every board shown is reported with the board type "standard".
    void boardsShownIsStandard()
    {
        m_page = std::make_unique<BoardsWidget>();
        QSignalSpy shown(m_page.get(), &BoardsWidget::boardsShown);
        m_page->openUnitBoard(m_f->units.first().getId());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(),
                 (QVariantList{m_f->volume.getIsbn(), m_f->boardIds().first(), QStringLiteral("standard")}));
        // The ISBN and board arguments pass through unchanged, while the type "other" is replaced
        // by "standard".
        Q_EMIT m_page->boardWindow()->boardChanged(QStringLiteral("i"), QStringLiteral("p"), QStringLiteral("other"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), (QVariantList{"i", "p", "standard"}));
        m_page->openUnitBoard(m_f->units.at(1).getId());
        QCOMPARE(shown.size(), 3);
    }

    // The page's look with a board of two pages and a stroke.
    void look()
    {
        // Boards and stroke are stored before the page opens the unit, which then shows the first
        // of the two pages: "1 / 2".
        QVERIFY(m_f->addBoards(2));
        m_f->storeStroke(m_f->boardIds().first(), {{100, 100}, {300, 250}, {500, 150}});
        m_page = std::make_unique<BoardsWidget>();
        m_page->resize(1280, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->openUnitBoard(m_f->units.first().getId());
        QTest::qWait(100);
        const QImage picture = m_page->grab().toImage();
        pgr::test::keepPicture(picture, QStringLiteral("boards-page"));
        QCOMPARE(m_page->findChild<QLineEdit*>(QStringLiteral("pageLineEdit"))->text(), QStringLiteral("1 / 2"));
        // A low threshold, as the stroke is a thin line on a large picture: 0.0005 of 1280 x 800
        // pixels is 512 pixels.
        QVERIFY(pgr::test::shareOfColour(picture, picture.rect(), QColor(0xff, 0, 0)) > 0.0005);
    }
};

QTEST_MAIN(TestBoardsPage)
#include "tst_boardspage.moc"
