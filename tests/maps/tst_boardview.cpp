// The board drawing view and the board window: the pages made from the board records,
// adding and removing pages with their drawings, the bar's controls, the page field,
// and pages whose records went behind the window.
#include "annotation/clipdragdata.h"
#include "maps/boardsviewwidget.h"
#include "maps/whiteboardsview.h"
#include "tests/maps/boardfixture.h"
#include "tests/maps/storedclips.h"
#include "tests/support/fulldisk.h"
#include "tests/support/scriptedresponder.h"

#include <QDropEvent>
#include <QFrame>
#include <QGraphicsItem>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

using pgr::test::BoardFixture;

namespace {

// The ids come in the order of the view's own page list, so a test can compare them with
// m_f->boardIds() and catch a wrong order as well as a wrong count.
QStringList pagePgrids(const WhiteBoardsView& view)
{
    QStringList ids;
    for (const pgr::PageInfo& page : view.getDocStructure().getPages())
        ids << page.pgrId();
    return ids;
}

// Labels are read page by page from the document structure, not from the bar, so a renumbering
// after a removal shows here even for pages that are not on show.
QStringList pageLabels(const WhiteBoardsView& view)
{
    QStringList labels;
    for (const pgr::PageInfo& page : view.getDocStructure().getPages())
        labels << page.label();
    return labels;
}

} // namespace

// Each test function, and each row of a data-driven one, runs on a BoardFixture of its own. Views
// and windows are locals of the test, so they are gone before cleanup() destroys the fixture they
// read from.
class TestBoardView : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardFixture> m_f;

    // Children are looked up by object name, which ties the names used below to those set in the
    // window: a renamed or retyped child gives a null pointer here and the test that uses it
    // crashes instead of failing.
    template <class T> T* part(QWidget* window, const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    QLineEdit* field(BoardsViewWidget& window) { return part<QLineEdit>(&window, "pageLineEdit"); }

private Q_SLOTS:
    // Debug output is switched off for every logging category; warnings still come through.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void init()
    {
        m_f = std::make_unique<BoardFixture>();
        QVERIFY(m_f->ok);
        // Several tests open the second unit through units.at(1), so a fixture with a single unit
        // has to stop them here. A failed check in init() keeps the test function from running.
        QVERIFY(m_f->units.size() >= 2);
    }
    void cleanup() { m_f.reset(); }

    // The first opening of a book without a board makes one page; the next makes none.
    void firstOpeningMakesOnePage()
    {
        // The table must start empty: otherwise the single record found after the opening could
        // have been there before.
        QVERIFY(m_f->boards().isEmpty());
        WhiteBoardsView view;
        view.openBlackboard(m_f->units.first());
        const QList<pgr::Blackboard> boards = m_f->boards();
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boards.first().getRecStatus(), QStringLiteral("C"));
        QCOMPARE(boards.first().getVolumeIsbn(), m_f->volume.getIsbn());
        // QUuid puts braces around its default text form; the stored id must not carry them.
        QVERIFY(!boards.first().getPgrId().contains(QLatin1Char('{')));
        QCOMPARE(view.pageCount(), 1);
        QCOMPARE(view.getPage().label(), QStringLiteral("1"));
        QCOMPARE(view.getPage().pgrId(), boards.first().getPgrId());

        WhiteBoardsView again;
        again.openBlackboard(m_f->units.first());
        // The same unit is opened by a second view. The record made by the first opening is found
        // and used, so the count stays at 1 both through the fixture and through the record class
        // itself.
        QCOMPARE(m_f->boards().size(), 1);
        QCOMPARE(pgr::Blackboard().findAll().size(), 1);
        QCOMPARE(again.pageCount(), 1);
    }

    // Every unit of the book shows the same pages in the order they were made,
    // numbered from 1; an opening ends on page 1.
    void unitsShareTheBoard()
    {
        // The boards are stored before any opening. An opening that finds records adds none, so
        // three records give three pages and not four.
        QVERIFY(m_f->addBoards(3));
        WhiteBoardsView first;
        first.openBlackboard(m_f->units.at(0));
        WhiteBoardsView second;
        second.openBlackboard(m_f->units.at(1));
        QCOMPARE(pagePgrids(first), m_f->boardIds());
        QCOMPARE(pagePgrids(second), m_f->boardIds());
        QCOMPARE(pageLabels(first), (QStringList{"1", "2", "3"}));
        // Page numbers count from 1, while the lists of ids count from 0: page 1 is
        // boardIds().first().
        QCOMPARE(first.getPage().sourcePageNumber(), 1);
        QCOMPARE(second.getPage().pgrId(), m_f->boardIds().first());
        // Through the volume: its first unit.
        WhiteBoardsView byVolume;
        byVolume.openBlackboard(m_f->volume.getId());
        QCOMPARE(pagePgrids(byVolume), m_f->boardIds());
        QCOMPARE(byVolume.getDocStructure().getUnitPgrId(), m_f->units.first().getPgrid());
    }

    // The opening ends on page 1, so finding page 4 on show afterwards proves that addBlackboard()
    // moved the view and did not only lengthen the list. The ids are read again after the adding,
    // so last() is the new record.
    void addingShowsTheNewLastPage()
    {
        QVERIFY(m_f->addBoards(3));
        WhiteBoardsView view;
        view.openBlackboard(m_f->units.first());
        view.addBlackboard();
        QCOMPARE(view.pageCount(), 4);
        QCOMPARE(view.getPage().label(), QStringLiteral("4"));
        QCOMPARE(view.getPage().pgrId(), m_f->boardIds().last());
        QCOMPARE(m_f->boards().size(), 4);
    }

    // Removing a page: the page after it takes its number (the new last page when it
    // was the last); its drawings go, no other page's.
    void removingThePageOnShow_data()
    {
        // "removed" and "shown" are page numbers before and after the removal; "formerPosition" is
        // the number the page now on show had before it. Qt runs the test once for each row.
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("formerPosition");
        // With pages a, b, c, d the removal of b leaves a, c, d: page 2 is now c, which was page
        // 3.
        QTest::newRow("page 2 of 4") << 2 << 2 << 3;
        // Nothing follows the last page, so the view steps back: page 3 is on show and it was page
        // 3 before, too.
        QTest::newRow("page 4 of 4") << 4 << 3 << 3;
        QTest::newRow("page 1 of 4") << 1 << 1 << 2;
    }
    void removingThePageOnShow()
    {
        QFETCH(int, removed);
        QFETCH(int, shown);
        QFETCH(int, formerPosition);
        QVERIFY(m_f->addBoards(4));
        // Taken before the removal and kept as the reference: every later check finds its page in
        // this list at its old number minus one.
        const QStringList before = m_f->boardIds();
        const QString gone = before.at(removed - 1);
        // This page must differ from the removed one: it is the second page when the first goes,
        // otherwise the first.
        const QString other = before.at(removed == 1 ? 1 : 0);
        const pgr::Annotation onRemoved = m_f->storeStroke(gone, {{100, 100}, {200, 150}});
        const pgr::Annotation onOther = m_f->storeStroke(other, {{100, 100}, {200, 150}});
        // An id that belongs to no board. A stroke stored under it shows whether the removal
        // reaches drawings beyond the board's own pages.
        const QString bookPage = QStringLiteral("page-of-the-book");
        const pgr::Annotation onBook = m_f->storeStroke(bookPage, {{100, 100}, {200, 150}});

        WhiteBoardsView view;
        view.openBlackboard(m_f->units.first());
        view.goToPhys(removed);
        QCOMPARE(view.getPage().pgrId(), gone);
        view.removeBlackboard();

        QCOMPARE(view.pageCount(), 3);
        QCOMPARE(view.getPage().sourcePageNumber(), shown);
        QCOMPARE(view.getPage().label(), QString::number(shown));
        // For the first row formerPosition is 3, so the id expected on page 2 is before.at(2).
        QCOMPARE(view.getPage().pgrId(), before.at(formerPosition - 1));
        QStringList left = before;
        left.removeAt(removed - 1);
        QCOMPARE(m_f->boardIds(), left);
        QCOMPARE(pageLabels(view), (QStringList{"1", "2", "3"}));
        // The removed record stays in the table and is still found by its id; only its status
        // turns to "D". The same holds for its drawing, which is why first() below has something
        // to return.
        QCOMPARE(pgr::Blackboard().findByPgrId(gone).getRecStatus(), QStringLiteral("D"));
        QCOMPARE(BoardFixture::drawingsOf(gone).first().getRecStatus(), QStringLiteral("D"));
        QVERIFY(BoardFixture::drawingsOf(other).first().getRecStatus() != QLatin1String("D"));
        QVERIFY(BoardFixture::drawingsOf(bookPage).first().getRecStatus() != QLatin1String("D"));
    }

    // The annotation tools on a board page: a pen stroke drawn with the mouse is stored
    // on the page on show, the eraser takes it away, a clip dropped from the clips panel
    // lies on that page.
    void drawingOnABoardPage()
    {
        QVERIFY(m_f->addBoards(3));
        // Stored under the id that the drag data names further down, so that the drop refers to an
        // existing clip.
        QVERIFY(pgr::test::storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), Qt::darkCyan,
                                     m_f->volume.getIsbn()));
        BoardsViewWidget window;
        // The mouse paths and the drop below are given in viewport coordinates reaching x 550 and
        // y 300; the window must be large enough to hold them.
        window.resize(1025, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openBlackboard(m_f->units.first());
        WhiteBoardsView* view = window.boardView();
        // The middle page of three: a drawing that strayed to the page before or after it would be
        // found by the last two checks.
        view->goToPhys(2);
        const QString page = m_f->boardIds().at(1);
        QCOMPARE(view->getPage().pgrId(), page);

        // The tool is chosen outside the view; reading it back from the view makes sure the change
        // has arrived before the mouse is used.
        m_f->pickPen();
        QCOMPARE(view->getToolName(), QStringLiteral("pen"));
        const QList<QPoint> stroke{{200, 150}, {300, 200}, {400, 150}, {500, 200}};
        pgr::test::dragOver(view->viewport(), stroke);
        QList<pgr::Annotation> drawn = BoardFixture::drawingsOf(page);
        QCOMPARE(drawn.size(), 1);
        QCOMPARE(drawn.first().getAnnotationType(), QStringLiteral("pen"));
        QCOMPARE(drawn.first().getIsbn(), m_f->volume.getIsbn());

        Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
        QCOMPARE(view->getToolName(), QStringLiteral("gum"));
        // The path has to meet the stroke. Its first leg crosses the stroke's falling part, from
        // (300, 200) to (400, 150), near (344, 178). If either list of points changes, check that
        // they still cross.
        pgr::test::dragOver(view->viewport(), {{150, 100}, {350, 180}, {550, 250}});
        // Erasing keeps the record and marks it "D", so drawingsOf() still returns it.
        QCOMPARE(BoardFixture::drawingsOf(page).first().getRecStatus(), QStringLiteral("D"));

        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        QPixmap thumbnail(40, 20);
        thumbnail.fill(Qt::darkCyan);
        // No QDrag takes part here, so nobody else takes over the mime data: the test owns it.
        // Both events only point to it, so it has to live until the drop has been handled.
        std::unique_ptr<QMimeData> mime(clipdrag::makeMimeData(QStringLiteral("clipping"), thumbnail, QPoint(20, 10),
                                                               QStringLiteral("clip-1"), QString(), QString()));
        // The enter event goes first, as in a real drag, where a widget that does not accept it
        // gets no drop. Both events are sent to the viewport, which receives them for a scroll
        // area.
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
        // The search is not limited to the page, so an image stored a second time or under another
        // page would raise the count.
        const QList<pgr::Annotation> images = pgr::Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE='image'"));
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first().getRef(), page);
        QCOMPARE(images.first().getText(), QStringLiteral("clip-1"));
        // Nothing of it on the other pages.
        QVERIFY(BoardFixture::drawingsOf(m_f->boardIds().at(0)).isEmpty());
        QVERIFY(BoardFixture::drawingsOf(m_f->boardIds().at(2)).isEmpty());
    }

    // A stroke on a board whose records refuse it (a full disk): it stays on the page and
    // on another page's way back, the user is told once; the window's close meets it,
    // says why and stays; once there is room the close stores it and goes.
    void aStrokeThatCannotBeStored()
    {
        QVERIFY(m_f->addBoards(2));
        // Declared before the window and so destroyed after it: message boxes raised while the
        // window lives always meet the responder.
        pgr::test::ScriptedResponder answers;
        BoardsViewWidget window;
        window.resize(1025, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openBlackboard(m_f->units.first());
        WhiteBoardsView* view = window.boardView();
        view->goToPhys(1);
        const QString page = m_f->boardIds().at(0);
        // From here until refused.reset() writes to the records fail. The boards are stored and
        // the page id is read before that.
        auto refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
        m_f->pickPen();
        pgr::test::dragOver(view->viewport(), {{200, 150}, {300, 200}, {400, 150}, {500, 200}});
        // Counts what the user sees as strokes: visible items that carry a text under data key 0.
        // Other items of the scene have no such text or are hidden and do not count.
        const auto strokes = [view] {
            int count = 0;
            for (const QGraphicsItem* item : view->getItems())
                count += item->isVisible() && !item->data(0).toString().isEmpty() ? 1 : 0;
            return count;
        };
        QCOMPARE(strokes(), 1);
        QVERIFY(BoardFixture::drawingsOf(page).isEmpty());
        // The message need not be there when the mouse is released; QTRY_COMPARE runs the event
        // loop until it comes or the time is up.
        QTRY_COMPARE(answers.operations(), QStringList{QStringLiteral("annotationsNotSaved")});
        // To the next page and back: still there.
        view->goToPhys(2);
        QCOMPARE(strokes(), 0);
        view->goToPhys(1);
        QCOMPARE(strokes(), 1);
        // The spies start after the page changes, so they count the signals of the close alone.
        QSignalSpy saved(&window, &ContentWidget::contentSaved);
        QSignalSpy declined(&window, &ContentWidget::closeDeclined);
        window.saveContentAndCloseWidget();
        // The close tries to store the stroke again and is refused: one closeDeclined, no
        // contentSaved, and a second message after the one from drawing.
        QCOMPARE(declined.count(), 1);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(answers.operations(),
                 (QStringList{QStringLiteral("annotationsNotSaved"), QStringLiteral("annotationsNotSaved")}));
        // Writes work again. The stroke was kept by the window all along, so the same call now
        // stores it without its being redrawn.
        refused.reset();
        window.saveContentAndCloseWidget();
        QCOMPARE(saved.count(), 1);
        const QList<pgr::Annotation> drawn = BoardFixture::drawingsOf(page);
        QCOMPARE(drawn.size(), 1);
        QCOMPARE(drawn.first().getAnnotationType(), QStringLiteral("pen"));
        // Still the two messages from before: the close that succeeds raises none.
        QCOMPARE(answers.boxes.size(), 2);
    }

    // A board of one page: the add button alone, centred; from two pages on the page
    // controls and the add button form one centred group that never covers the left frame.
    void controlsPlaced_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pagesX"); // -1: hidden
        QTest::addColumn<int>("addX");
        // A lone add button 40 wide is centred: (1025 - 40) / 2 = 492.5, cut to 492, and (600 -
        // 40) / 2 = 280.
        QTest::newRow("1025, one page") << 1025 << 1 << -1 << 492;
        QTest::newRow("600, one page") << 600 << 1 << -1 << 280;
        // The centred place would be (400 - 40) / 2 = 180, but the group never starts left of 250,
        // so the button stands there.
        QTest::newRow("400, one page") << 400 << 1 << -1 << 250;
        // The group is 248 + 40 = 288 wide: (1025 - 288) / 2 = 368.5, cut to 368, and the add
        // button follows at 368 + 248 = 616.
        QTest::newRow("1025, two pages") << 1025 << 2 << 368 << 616;
        // Centring gives (600 - 288) / 2 = 156, which is below 250, so the group starts at 250 and
        // the button stands at 250 + 248 = 498.
        QTest::newRow("600, two pages") << 600 << 2 << 250 << 498;
    }
    void controlsPlaced()
    {
        QFETCH(int, width);
        QFETCH(int, pages);
        QFETCH(int, pagesX);
        QFETCH(int, addX);
        QVERIFY(m_f->addBoards(pages));
        BoardsViewWidget window;
        window.resize(width, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openBlackboard(m_f->units.first());
        auto* pagesFrame = part<QFrame>(&window, "pagesFrame");
        auto* add = part<QPushButton>(&window, "addPageButton");
        // The -1 of the one-page rows only says "hidden"; the geometry is compared for the other
        // rows alone.
        QCOMPARE(pagesFrame->isVisible(), pagesX >= 0);
        QVERIFY(add->isVisible());
        QCOMPARE(add->geometry(), QRect(addX, 0, 40, 40));
        if (pagesX >= 0)
            QCOMPARE(pagesFrame->geometry(), QRect(pagesX, 0, 248, 40));
        // Width and page count are part of the name, so each row keeps a picture of its own.
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("board-window-%1-%2").arg(width).arg(pages));
    }

    // Adding a page shows the page controls and centres the group again.
    void addButtonShowsThePageControls()
    {
        BoardsViewWidget window;
        window.resize(1025, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No board is stored beforehand: the opening itself makes page 1, and the click below
        // makes page 2.
        window.openBlackboard(m_f->units.first());
        auto* pagesFrame = part<QFrame>(&window, "pagesFrame");
        QVERIFY(!pagesFrame->isVisible());
        QTest::mouseClick(part<QPushButton>(&window, "addPageButton"), Qt::LeftButton);
        QVERIFY(pagesFrame->isVisible());
        // The same place as in the row "1025, two pages" of controlsPlaced(): adding a page in an
        // open window must end in the layout that opening two pages gives.
        QCOMPARE(pagesFrame->x(), 368);
        QCOMPARE(field(window)->text(), QStringLiteral("2 / 2"));
        QVERIFY(part<QPushButton>(&window, "prevPageButton")->isEnabled());
        QVERIFY(!part<QPushButton>(&window, "nextPageButton")->isEnabled());
        QCOMPARE(m_f->boards().size(), 2);
    }

    void openingFillsTheBar_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 1;
        QTest::newRow("two pages") << 2;
        QTest::newRow("seven pages") << 7;
    }
    void openingFillsTheBar()
    {
        QFETCH(int, pages);
        QVERIFY(m_f->addBoards(pages));
        BoardsViewWidget window;
        // The spy is set before the opening, since the signal is sent during it.
        QSignalSpy changed(&window, &BoardViewInterface::boardChanged);
        window.openBlackboard(m_f->units.first());
        QCOMPARE(field(window)->text(), QStringLiteral("1 / %1").arg(pages));
        QVERIFY(!part<QPushButton>(&window, "prevPageButton")->isEnabled());
        QCOMPARE(part<QPushButton>(&window, "nextPageButton")->isEnabled(), pages > 1);
        // This window is never shown, so isVisible() would be false for all its children.
        // isHidden() tells whether the child itself was hidden.
        QCOMPARE(part<QPushButton>(&window, "addPageButton")->isHidden(), false);
        QVERIFY(part<QFrame>(&window, "mediaPlayerFrame")->isHidden());
        QVERIFY(part<QPushButton>(&window, "mediaPauseButton")->isHidden());
        QCOMPARE(window.boardView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(window.boardView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // One report per opening: the book, the page on show, the board type.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first(),
                 (QVariantList{m_f->volume.getIsbn(), m_f->boardIds().first(), QStringLiteral("standard")}));
        // Another unit of the same book shows the same pages, yet its opening is reported as well.
        window.openBlackboard(m_f->units.at(1));
        QCOMPARE(changed.size(), 2);
        // The arrows move through the pages and the field follows.
        if (pages > 1) {
            QTest::mouseClick(part<QPushButton>(&window, "nextPageButton"), Qt::LeftButton);
            QCOMPARE(field(window)->text(), QStringLiteral("2 / %1").arg(pages));
            QVERIFY(part<QPushButton>(&window, "prevPageButton")->isEnabled());
            QTest::mouseClick(part<QPushButton>(&window, "prevPageButton"), Qt::LeftButton);
            QCOMPARE(window.boardView()->getPage().sourcePageNumber(), 1);
        }
    }

    // The page field takes a page number alone or with the page count.
    void pageField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        // The opening stands on page 1, so an accepted entry must lead away from it: 2 is the
        // target of all the rows that are accepted.
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("2/7") << "2/7" << 2;
        QTest::newRow(" 2 / 7 ") << " 2 / 7 " << 2;
        // 0 and 8 lie just outside the range 1 to 7; they are refused like text that is no number,
        // and the view stays on page 1.
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("8") << "8" << 1;
        QTest::newRow("abc") << "abc" << 1;
        QTest::newRow("nothing") << "" << 1;
    }
    void pageField()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QVERIFY(m_f->addBoards(7));
        BoardsViewWidget window;
        window.openBlackboard(m_f->units.first());
        QLineEdit* edit = field(window);
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(window.boardView()->getPage().sourcePageNumber(), page);
        // No row types a valid 1, so page 1 here means "refused": the typed text then stays in the
        // field as it is. An accepted entry is rewritten in the field's own form, so "2/7" becomes
        // "2 / 7".
        QCOMPARE(edit->text(), page == 1 ? typed : QStringLiteral("2 / 7"));
    }

    // Removal asks first; declined, nothing changes.
    void removalAsksFirst()
    {
        QVERIFY(m_f->addBoards(3));
        BoardsViewWidget window;
        window.openBlackboard(m_f->units.first());
        window.boardView()->goToPhys(2);
        const QStringList before = m_f->boardIds();
        pgr::test::ScriptedResponder answers;
        // The answer is queued before the click, because the question is asked and answered while
        // the click is being handled.
        answers.answerNext(QMessageBox::No);
        QTest::mouseClick(part<QPushButton>(&window, "removePageButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askYesOrNoQuestion")});
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Vuoi cancellare questa schermata di lavagna?"));
        QCOMPARE(m_f->boardIds(), before);
        QCOMPARE(window.boardView()->pageCount(), 3);
        QCOMPARE(field(window)->text(), QStringLiteral("2 / 3"));

        answers.answerNext(QMessageBox::Yes);
        QTest::mouseClick(part<QPushButton>(&window, "removePageButton"), Qt::LeftButton);
        // Page 2 goes and former page 3 takes its number, so the field reads "2 / 2" and the next
        // click removes that page.
        QCOMPARE(m_f->boardIds(), (QStringList{before.at(0), before.at(2)}));
        QCOMPARE(field(window)->text(), QStringLiteral("2 / 2"));
        answers.answerNext(QMessageBox::Yes);
        QTest::mouseClick(part<QPushButton>(&window, "removePageButton"), Qt::LeftButton);
        // One page left: the page controls hide.
        QVERIFY(part<QFrame>(&window, "pagesFrame")->isHidden());
        QCOMPARE(m_f->boardIds(), QStringList{before.at(0)});
    }

    // The window closed while the removal question waits: nothing is removed, nothing of
    // the window touched.
    void removalWithTheWindowClosed()
    {
        QVERIFY(m_f->addBoards(3));
        // Held by a pointer so that the hook below can destroy the window in the middle of the
        // question.
        auto window = std::make_unique<BoardsViewWidget>();
        window->openBlackboard(m_f->units.first());
        window->boardView()->goToPhys(2);
        const QStringList before = m_f->boardIds();
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::Yes);
        // A QPointer turns null when the window is destroyed, which lets the test check afterwards
        // that the window is really gone.
        QPointer<BoardsViewWidget> watched = window.get();
        answers.whileAsked = [&window](const MessageBoxRequest&) { window.reset(); };
        // The button dies with its window while its own click is being handled;
        // QAbstractButton::click() watches for that after the signal.
        part<QPushButton>(watched, "removePageButton")->click();
        QVERIFY(watched.isNull());
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askYesOrNoQuestion")});
        // The queued answer was Yes, and still no record is removed: the window was gone when the
        // answer came back.
        QCOMPARE(m_f->boardIds(), before);
    }

    // A board record deleted behind the window (marked deleted or gone from the table),
    // then the page removed: the user is told, the board shows the pages left, and no
    // drawing changes.
    void removingAPageDeletedBehind_data()
    {
        QTest::addColumn<bool>("physically");
        QTest::newRow("marked deleted") << false;
        QTest::newRow("gone from the table") << true;
    }
    void removingAPageDeletedBehind()
    {
        QFETCH(bool, physically);
        QVERIFY(m_f->addBoards(3));
        const QStringList before = m_f->boardIds();
        const pgr::Annotation drawn = m_f->storeStroke(before.at(1), {{100, 100}, {200, 150}});
        BoardsViewWidget window;
        window.openBlackboard(m_f->units.first());
        window.boardView()->goToPhys(2);
        pgr::Blackboard record = pgr::Blackboard().findByPgrId(before.at(1));
        // The record goes after the window has read its pages, so the window still shows page 2
        // when the removal is asked for. remove() only marks the record; removePhysical() takes
        // the row out.
        QVERIFY(physically ? record.removePhysical() : record.remove());

        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::Yes);
        QTest::mouseClick(part<QPushButton>(&window, "removePageButton"), Qt::LeftButton);
        // The order counts: the user is asked first, and only the confirmed removal finds the
        // record missing and says so.
        QCOMPARE(answers.operations(), (QStringList{"askYesOrNoQuestion", "contentCantBeOpen"}));
        QCOMPARE(window.boardView()->pageCount(), 2);
        QCOMPARE(pagePgrids(*window.boardView()), (QStringList{before.at(0), before.at(2)}));
        // The board is read afresh: the ids left are those of the former pages 1 and 3, and the
        // latter is now page 2, on show.
        QCOMPARE(window.boardView()->getPage().pgrId(), before.at(2));
        QCOMPARE(field(window)->text(), QStringLiteral("2 / 2"));
        // Unlike a normal removal, which marks the page's drawings "D", this one leaves their
        // status as it was stored.
        QCOMPARE(BoardFixture::drawingsOf(before.at(1)).first().getRecStatus(), drawn.getRecStatus());
        QCOMPARE(m_f->boardIds(), (QStringList{before.at(0), before.at(2)}));
    }

    // The unit deleted behind the window, then a page added: the user is told and the
    // board shows its pages as they are.
    void addingWithoutTheUnit()
    {
        QVERIFY(m_f->addBoards(2));
        BoardsViewWidget window;
        window.openBlackboard(m_f->units.first());
        pgr::Unit unit = m_f->units.first();
        // Removed through a copy of the fixture's unit, after the opening, so the window still
        // works with the unit it was given.
        QVERIFY(unit.remove());
        pgr::test::ScriptedResponder answers;
        QTest::mouseClick(part<QPushButton>(&window, "addPageButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("contentCantBeOpen")});
        QCOMPARE(m_f->boards().size(), 2);
        QCOMPARE(window.boardView()->pageCount(), 2);
        QCOMPARE(window.boardView()->getPage().sourcePageNumber(), 1);
        // The window is not shown, so the question is whether the frame would be visible if it
        // were. With two pages it must be.
        QVERIFY(part<QFrame>(&window, "pagesFrame")->isVisibleTo(&window));
    }

    // The zoom buttons step the slider within 1 to 9; the window saves at once.
    void zoomAndSave()
    {
        BoardsViewWidget window;
        window.openBlackboard(m_f->units.first());
        auto* slider = window.findChild<QSlider*>(QStringLiteral("zoomSlider"));
        // The slider starts at its lower end, so the minus button has nothing to take away; the
        // plus button then shows that the buttons do work.
        QCOMPARE(slider->value(), 1);
        QTest::mouseClick(part<QPushButton>(&window, "zoomMinusButton"), Qt::LeftButton);
        QCOMPARE(slider->value(), 1);
        QTest::mouseClick(part<QPushButton>(&window, "zoomPlusButton"), Qt::LeftButton);
        QCOMPARE(slider->value(), 2);
        QSignalSpy saved(&window, &ContentWidget::contentSaved);
        window.saveContentAndCloseWidget();
        // Checked without running the event loop: contentSaved has to come within the call itself.
        QCOMPARE(saved.size(), 1);
    }

    // A window that never opened a board: its buttons do nothing.
    void emptyWindow()
    {
        BoardsViewWidget window;
        pgr::test::ScriptedResponder answers;
        // These calls usually follow an opening; here they come without one and must return
        // without a board to work on. The clicks after them must raise no message and write no
        // record.
        window.tearDown();
        window.refreshCurrentPage();
        QTest::mouseClick(part<QPushButton>(&window, "addPageButton"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(&window, "removePageButton"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(&window, "pdfButton"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(&window, "printButton"), Qt::LeftButton);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(m_f->boards().isEmpty());
    }
};

// QTEST_MAIN sets up the QApplication that the widgets need. The class is declared in a .cpp file,
// so its moc output has to be included after it.
QTEST_MAIN(TestBoardView)
#include "tst_boardview.moc"
