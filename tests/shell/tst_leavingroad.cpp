// Every way out of the boards page and the reading screen in the real program, while
// the user's database refuses every write (as a full disk does): a pen stroke drawn
// there cannot be stored, and the user is told so once. Each way out then asks the
// page first: the page stays on show with the stroke, and the box says why again.
// Once writes go through, the same way out stores the stroke, once, and leaves.
//
// The table: the boards page opened from the chapters screen (its back arrow, its ×,
// the left bar's board button, home) and from the thumbnails (its back arrow, to the
// unit), the reading screen (its back arrow, home, the page bar's thumbnails), and the
// board beside the reading screen's page (its ×, the screen's back arrow, home).

#include "annotation/penitem.h"
#include "foundation/globals.h"
#include "maps/boardsviewwidget.h"
#include "maps/boardswidget.h"
#include "maps/whiteboardsview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "panels/thumbnailsviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/boardsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/fulldisk.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using pgr::test::ChildRoot;
using pgr::test::SampleBookFacts;

namespace {

// Operation name expected in the responder's record for each refused save. The asked() helper
// compares against it.
const QString notStored = QStringLiteral("annotationsNotSaved");
// Milliseconds. This is a ceiling for each wait, not a delay, since the waiting macros and
// qWaitFor return as soon as their condition holds.
constexpr int roadWait = 20000;

// The pgrids of the strokes in `scene`.
QSet<QString> strokesIn(QGraphicsScene* scene)
{
    QSet<QString> pgrids;
    // sceneOf() gives null when its view is gone. The empty set returned here then makes the
    // caller's check fail instead of crashing.
    if (!scene)
        return pgrids;
    for (QGraphicsItem* item : scene->items()) {
        // A scene also holds items that are not pen strokes, so the cast picks out the strokes.
        // The pgrid is read from data key 0 of the item.
        if (dynamic_cast<PenItem*>(item))
            pgrids.insert(item->data(0).toString());
    }
    return pgrids;
}

// The live rows of the stroke `pgrid`.
int rowsOf(const QString& pgrid)
{
    // Returns a count rather than a yes or no, so the test can tell a stroke stored once from one
    // stored twice. Rows marked 'D' are left out, and by SQL's rules so is a row whose ZRECSTATUS
    // is NULL.
    return int(pgr::Annotation()
                   .findAll(QStringLiteral("ZPGRID=:P AND ZRECSTATUS<>'D'"), {{QStringLiteral(":P"), pgrid}})
                   .size());
}

// Runs in the child process. Its slots run in the order they are declared and share one window and
// one database, so each table row starts on the page, and with the strokes, that the row before it
// left behind.
class LeavingRoadSteps : public QObject
{
    Q_OBJECT

public:
    LeavingRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    // Built from m_window, so it has to stay declared after it: members are initialised in
    // declaration order.
    pgr::test::BoardsOnScreen m_boards{m_window};

    QWidget* shown() const { return m_window.pageStack()->currentWidget(); }
    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    // The board beside the reading screen's page, on show in its content stack.
    BoardsViewWidget* boardBeside() const
    {
        ContentStack* stack = reading() ? reading()->contentStack() : nullptr;
        auto* board = stack ? qobject_cast<BoardsViewWidget*>(stack->stackedWidget()->currentWidget()) : nullptr;
        // A stacked widget keeps its current widget even while hidden, so a board counts as beside
        // the page only while the content stack itself is visible.
        return board && stack->isVisible() ? board : nullptr;
    }

    // Waits until the recorded operations equal the list exactly, so an extra box fails as much as
    // a missing one. The boxes are then cleared, which means the next call sees only what came
    // after this one.
    void asked(const QStringList& operations)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), operations, roadWait);
        // The operation name alone is not enough: the text of each box must also tell the user, in
        // Italian, that the strokes remain on the page.
        for (const auto& box : std::as_const(m_answers.boxes))
            QVERIFY2(box.text.contains(QStringLiteral("Restano sulla pagina")), qPrintable(box.text));
        m_answers.boxes.clear();
    }

    // The chapters screen of the sample book, from where the last row left.
    void toTheChapters()
    {
        // Each step looks again at the page now on show, so the steps chain. A row that ended on
        // the thumbnails leaves them here, and if that leads to the reading screen, the next step
        // leaves that too. A row that ended on the bookshelf skips both.
        if (auto* thumbnails = pgr::test::thumbnailsScreen(m_window); thumbnails && shown() == thumbnails) {
            auto* back = thumbnails->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton"));
            QVERIFY(back && back->isVisible());
            QTest::mouseClick(back, Qt::LeftButton);
        }
        if (reading() && shown() == reading()) {
            auto* back = reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton"));
            QVERIFY(back && back->isVisible());
            QTest::mouseClick(back, Qt::LeftButton);
        }
        // Also taken when the chapters are already on show, as they are for the first row after
        // chaptersScreenOpens().
        if (shown() == m_window.page(PageKind::Bookshelf) || shown() == m_window.page(PageKind::Chapters))
            pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn());
        QTRY_VERIFY_WITH_TIMEOUT(shown() && shown() == m_window.page(PageKind::Chapters), roadWait);
    }

    // Opens `surface` from the chapters screen; the page it is.
    QWidget* open(const QString& surface)
    {
        const int unitId = pgr::test::sampleFirstUnit().getId();
        // The other surfaces all begin by opening the unit. "unit boards" is not tested by name:
        // it is what remains at the end of the function.
        if (surface == QLatin1String("boards")) {
            m_boards.open();
            return m_boards.page();
        }
        pgr::test::openUnitFromChapters(m_window, unitId);
        // A QTest macro that fails inside a helper returns from that helper only, so the caller
        // has to ask whether the test has already failed.
        if (QTest::currentTestFailed() || surface == QLatin1String("reading"))
            return reading();
        if (surface == QLatin1String("board beside")) {
            auto* button = reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("blackboardButton"));
            if (!button || !button->isVisible())
                return nullptr;
            QTest::mouseClick(button, Qt::LeftButton);
            // qWaitFor is used because the QTRY macros leave with a plain return, which a function
            // returning a pointer cannot have.
            if (!QTest::qWaitFor(
                    [this] {
                        return boardBeside() && boardBeside()->boardView() && boardBeside()->boardView()->isVisible();
                    },
                    roadWait))
                return nullptr;
            // The board sits inside the reading screen, so the page handed back is the reading
            // screen. That is why sceneOf() and drawOn() need the surface name as well as the
            // page.
            return reading();
        }
        // The boards page from the thumbnails of the unit.
        pgr::test::openThumbnails(m_window, unitId);
        if (QTest::currentTestFailed())
            return nullptr;
        auto* button = pgr::test::thumbnailsScreen(m_window)->leftBar()->findChild<QPushButton*>(
            QStringLiteral("blackboardButton"));
        if (!button || !button->isVisible())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        // Two waits in order: first the boards page becomes the current one, then its view becomes
        // visible, since the stroke is drawn on that view.
        if (!QTest::qWaitFor([this] { return m_boards.page() && shown() == m_boards.page(); }, roadWait) ||
            !QTest::qWaitFor([this] { return m_boards.view() && m_boards.view()->isVisible(); }, roadWait))
            return nullptr;
        return m_boards.page();
    }

    QGraphicsScene* sceneOf(QWidget* page, const QString& surface) const
    {
        // Has to come before the test for reading(), because with a board beside it the page is
        // the reading screen too, and the wrong scene would be returned.
        if (surface == QLatin1String("board beside"))
            return boardBeside() && boardBeside()->boardView() ? boardBeside()->boardView()->scene() : nullptr;
        if (page == reading())
            return reading()->pageView()->pageView()->scene();
        return m_boards.view() ? m_boards.view()->scene() : nullptr;
    }

    // A pen stroke on `page`: on the board, or across the reading screen's page.
    void drawOn(QWidget* page, const QString& surface)
    {
        // Covers both "boards" and "unit boards", which end on the same boards page.
        if (page != reading()) {
            m_boards.drawStroke();
            return;
        }
        pgr::test::pickToolFromBar(reading()->rightBar(), QStringLiteral("MATITA"), QStringLiteral("pen"));
        if (QTest::currentTestFailed())
            return;
        if (surface == QLatin1String("board beside")) {
            WhiteBoardsView* board = boardBeside()->boardView();
            pgr::test::dragThrough(board->viewport(), pgr::test::boardStrokePath(board));
            return;
        }
        PageView* view = reading()->pageView()->pageView();
        const auto pair = view->getPagePair();
        // With two pages on show the stroke goes on the second. With a single page the second is
        // empty and the first is used.
        const QString pgrid = pair.second.isEmpty() ? pair.first.pgrId() : pair.second.pgrId();
        const QList<QPoint> points =
            pgr::test::onPage(view, pgrid, {{0.2, 0.6}, {0.3, 0.65}, {0.4, 0.6}, {0.5, 0.7}, {0.6, 0.65}});
        QVERIFY(!points.isEmpty());
        pgr::test::dragThrough(view->viewport(), points);
    }

    // The way out `way` of `page`.
    void leave(QWidget* page, const QString& way)
    {
        QWidget* button = nullptr;
        if (way == QLatin1String("thumbnails")) {
            // Buttons are looked up anew on each call, as the test leaves by the same way twice.
            button = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("thumbViewButton"));
        } else if (way == QLatin1String("close") && page == reading()) {
            // "close" names two different buttons: the content stack's own when a board is beside
            // the page, and the one on the boards page otherwise.
            button = reading()->contentStack()->findChild<QPushButton*>(QStringLiteral("closeButton"));
        } else if (way == QLatin1String("close")) {
            button = page->findChild<QPushButton*>(QStringLiteral("destroyButton"));
        } else {
            QWidget* bar = page == reading() ? static_cast<QWidget*>(reading()->leftBar())
                                             : static_cast<QWidget*>(m_boards.page()->leftBar());
            // The remaining ways are the start of a button's object name: "back" finds
            // "backButton", "blackboard" finds "blackboardButton", "home" finds "homeButton".
            button = bar->findChild<QPushButton*>(way + QStringLiteral("Button"));
        }
        QVERIFY2(button && button->isVisible(), qPrintable(way));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QWidget* target(const QString& name) const
    {
        if (name == QLatin1String("bookshelf"))
            return m_window.page(PageKind::Bookshelf);
        if (name == QLatin1String("thumbnails"))
            return m_window.page(PageKind::Thumbnails);
        if (name == QLatin1String("reading"))
            return reading();
        // Any other name, "chapters" included, means the chapters screen.
        return m_window.page(PageKind::Chapters);
    }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    // Qt Test forgets this setting when a test function ends, so it is made again before each row
    // rather than once in initTestCase().
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup()
    {
        // The current tool is global and outlives a row, so a row that stopped halfway would
        // otherwise hand its pen to the next one.
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // A box that no asked() call accounted for fails the row here, with its operations listed.
        QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' '))));
    }

    // Runs before the table, so a failure to get from the shelf to the chapters is reported under
    // its own name.
    void chaptersScreenOpens() { pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn()); }

    void aStrokeThatCannotBeStoredKeepsThePage_data()
    {
        // The columns feed open(), leave() and target(). For example "unit boards", "back",
        // "thumbnails" opens the boards from the unit's thumbnails, clicks backButton on the
        // boards page's left bar, and expects PageKind::Thumbnails on show.
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("then");
        QTest::newRow("boards page, its back arrow") << "boards"
                                                     << "back"
                                                     << "chapters";
        QTest::newRow("boards page, its ×") << "boards"
                                            << "close"
                                            << "chapters";
        QTest::newRow("boards page, the left bar's board button") << "boards"
                                                                  << "blackboard"
                                                                  << "chapters";
        QTest::newRow("boards page, home") << "boards"
                                           << "home"
                                           << "bookshelf";
        QTest::newRow("boards page of a unit, its back arrow to the unit") << "unit boards"
                                                                           << "back"
                                                                           << "thumbnails";
        QTest::newRow("reading screen, its back arrow") << "reading"
                                                        << "back"
                                                        << "chapters";
        QTest::newRow("reading screen, home") << "reading"
                                              << "home"
                                              << "bookshelf";
        QTest::newRow("reading screen, the unit's thumbnails") << "reading"
                                                               << "thumbnails"
                                                               << "thumbnails";
        // The one row that ends on the page it started from: only the board goes away.
        QTest::newRow("board beside the page, its ×") << "board beside"
                                                      << "close"
                                                      << "reading";
        QTest::newRow("board beside the page, the reading screen's back arrow") << "board beside"
                                                                                << "back"
                                                                                << "chapters";
        QTest::newRow("board beside the page, home") << "board beside"
                                                     << "home"
                                                     << "bookshelf";
    }

    void aStrokeThatCannotBeStoredKeepsThePage()
    {
        QFETCH(QString, surface);
        QFETCH(QString, way);
        QFETCH(QString, then);
        toTheChapters();
        if (QTest::currentTestFailed())
            return;
        QWidget* page = open(surface);
        QVERIFY(page && shown() == page);
        // Taken before drawing because the scene may already hold strokes stored by earlier rows.
        // The difference afterwards is the new stroke alone.
        const QSet<QString> before = strokesIn(sceneOf(page, surface));
        // Starts only once the page is open, so the refusal meets the stroke and not the opening.
        // Held by pointer so that it can be ended midway. On an early return the pointer's
        // destructor ends it, and the next row can write again.
        auto refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
        drawOn(page, surface);
        if (QTest::currentTestFailed())
            return;
        const QSet<QString> drawn = strokesIn(sceneOf(page, surface)) - before;
        // Also guards the next line, which dereferences the first element and needs the set not to
        // be empty.
        QCOMPARE(drawn.size(), 1);
        const QString stroke = *drawn.cbegin();
        // Takes up the box raised by the drawing itself, so that the one awaited after leave() can
        // only come from the attempt to leave.
        asked({notStored});
        QCOMPARE(rowsOf(stroke), 0);

        // The page asks before it goes: it stays with the stroke, and says why.
        leave(page, way);
        if (QTest::currentTestFailed())
            return;
        asked({notStored});
        // Lets events already queued run, so that a page change posted by the click would show in
        // the checks below.
        QTest::qWait(0);
        QCOMPARE(shown(), page);
        // For a board beside the page the check above proves little, since the reading screen
        // stays on show even if the board closes. Here a closed board gives a null scene and an
        // empty set, and the row fails.
        QVERIFY(strokesIn(sceneOf(page, surface)).contains(stroke));
        QCOMPARE(rowsOf(stroke), 0);

        // Writes go through again: the same way out stores the stroke once, and leaves.
        refused.reset();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        leave(page, way);
        if (QTest::currentTestFailed())
            return;
        // The first half matters: without it, a null current page would equal a target that does
        // not exist.
        QTRY_VERIFY_WITH_TIMEOUT(shown() && shown() == target(then), roadWait);
        // The reading screen was on show all along in this row, so the wait above passes at once.
        // Leaving is proved by the board's disappearance.
        if (then == QLatin1String("reading"))
            QTRY_VERIFY_WITH_TIMEOUT(!boardBeside(), roadWait);
        // 0 would mean the stroke was lost on the way out, 2 that it was stored twice.
        QCOMPARE(rowsOf(stroke), 1);
        QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' '))));
    }
};

int runChild(char** argv)
{
    return pgr::test::runRoadChild<LeavingRoadSteps>(1, argv);
}

} // namespace

// Runs in the parent process and opens no window. It prepares a root directory, starts this same
// executable with --child in it, and judges the run by its result and its log.
class TestLeavingRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWayOutAsksThePageFirst()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // The book has to be in place before the child starts, as its first step opens the
        // chapters of that book.
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        // The limit is for the whole table: 300000 ms, or five minutes.
        const pgr::test::ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                                              {QStringLiteral("--child")}, root.environment(), 300000);
        QVERIFY2(pgr::test::childPassed(run), "the road failed");
        // The child fails on such warnings only while a test function runs. Searching the whole
        // log also catches those printed outside one, such as during start-up.
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }
};

int main(int argc, char** argv)
{
    // Decided before the QCoreApplication below is made, since a process can hold only one
    // application object.
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestLeavingRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leavingroad.moc"
