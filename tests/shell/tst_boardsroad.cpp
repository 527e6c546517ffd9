// Boards in the real program: runPagora() runs in child processes on a private data
// root with the sample book in "Local". From the chapters screen the board button opens
// the boards page on the book's first board page; a pen stroke drawn there is stored on
// that page; back returns to the chapters screen. In the reading screen the board button
// shows the board beside the page, and a note open on the page stays inside it. A
// second child, as at a restart, opens the boards page again and finds the stroke drawn.

#include "annotation/noteeditorwidget.h"
#include "annotation/penitem.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "maps/boardsviewwidget.h"
#include "maps/boardswidget.h"
#include "maps/whiteboardsview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/tutorialform.h"
#include "tests/shell/boardsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;

namespace {

class BoardsRoadSteps : public QObject
{
    Q_OBJECT

public:
    BoardsRoadSteps(MainWindow& window, bool restarted, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_restarted(restarted), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    const bool m_restarted;
    pgr::test::ScriptedResponder& m_answers;

    pgr::test::BoardsOnScreen m_boards{m_window};

    ChaptersViewQml* chapters() const { return m_boards.chapters(); }
    BoardsWidget* boardsPage() const { return m_boards.page(); }
    WhiteBoardsView* boardView() const { return m_boards.view(); }
    QList<PenItem*> strokesOnShow(WhiteBoardsView* view) const { return pgr::test::boardStrokes(view); }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }
    void openBoardsPage() { m_boards.open(); }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void chaptersScreenOpens() { pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn()); }

    // The board button opens the boards page on the book's only board page.
    void boardButtonOpensTheBoardsPage()
    {
        openBoardsPage();
        if (QTest::currentTestFailed())
            return;
        auto* field = boardsPage()->findChild<QLineEdit*>(QStringLiteral("pageLineEdit"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("1 / 1"));
        const QList<pgr::Blackboard> boards = pgr::Blackboard().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boardView()->getPage().pgrId(), boards.first().getPgrId());
    }

    // The pen, picked from the page's right bar, draws a stroke stored on the board page.
    void penStrokeOnTheBoard()
    {
        if (m_restarted)
            QSKIP("drawn before the restart");
        m_boards.drawStroke();
        if (QTest::currentTestFailed())
            return;
        WhiteBoardsView* view = boardView();

        QTRY_COMPARE(pgr::Annotation().findAll().size(), 1);
        const pgr::Annotation stored = pgr::Annotation().findAll().first();
        QCOMPARE(stored.getAnnotationType(), QStringLiteral("pen"));
        QCOMPARE(stored.getRef(), view->getPage().pgrId());
        QCOMPARE(stored.getRef(), pgr::Blackboard().findByIsbn(SampleBookFacts::isbn()).first().getPgrId());
        QCOMPARE(stored.getIsbn(), SampleBookFacts::isbn());
        QCOMPARE(strokesOnShow(view).size(), 1);
        shot(QStringLiteral("boardsroad_stroke"));
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    // The left bar's table of contents leaves the board's bottom bar free.
    void tocLeavesTheBoardsBarFree()
    {
        if (m_restarted)
            QSKIP("seen before the restart");
        pgr::test::tocLeavesTheBottomBarFree(m_window, boardsPage()->leftBar(),
                                             boardsPage()->boardWindow()->bottomBar(),
                                             QStringLiteral("boardsroad_toc"));
    }

    // After the restart the stroke is drawn again.
    void strokeAfterRestart()
    {
        if (!m_restarted)
            QSKIP("checked after the restart");
        // The stroke of the board, and the note left open on the page before the restart.
        const QList<pgr::Annotation> strokes = pgr::Annotation().findAll(
            QStringLiteral("ZANNOTATIONTYPE=:TYPE"), {{QStringLiteral(":TYPE"), QStringLiteral("pen")}});
        QCOMPARE(strokes.size(), 1);
        QCOMPARE(pgr::Annotation().findAll().size(), 2);
        QCOMPARE(strokes.first().getRef(), boardView()->getPage().pgrId());
        QTRY_COMPARE(strokesOnShow(boardView()).size(), 1);
        shot(QStringLiteral("boardsroad_restart"));
    }

    // The tutorial of the facilitated maps, opened over the boards page: Ctrl+S is
    // its next key while it shows; once it is closed, Ctrl+S closes the page again.
    void tutorialKeysOverTheBoards()
    {
        if (m_restarted)
            QSKIP("tried before the restart");
        auto* bes = m_window.findChild<QAction*>(QStringLiteral("actionUtente_BES"));
        QVERIFY(bes);
        bes->trigger();
        auto* tutorial = m_window.findChild<TutorialForm*>();
        QVERIFY(tutorial && tutorial->isVisible());
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("1"));
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        // The bookshelf's sign-in check comes 2 s after the start, on a busy machine
        // while this page shows: it leaves the page and its keys alone.
        auto* shelfBar = m_window.page(PageKind::Bookshelf)->findChild<LeftBarWidget*>();
        QVERIFY(shelfBar);
        shelfBar->checkLoginWindow();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &m_window);
        QTest::keyClick(m_window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("2"));
        QCOMPARE(m_window.pageStack()->currentWidget(), boardsPage());

        QPointer<TutorialForm> closing = tutorial;
        QTest::mouseClick(tutorial->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        bes->trigger(); // the option off again, for the steps after this one
        QVERIFY(!bes->isChecked());
        QTest::keyClick(m_window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!boardsPage(), 10000);
        QVERIFY(!m_window.findChild<TutorialForm*>());
        // Back on the boards page for the next step.
        openBoardsPage();
    }

    // Back returns to the chapters screen.
    void backReturnsToTheChapters() { m_boards.back(); }

    // In the reading screen the board button shows the board beside the page, with the
    // stroke; a note open near the page's right edge moves with the narrower page and
    // stays whole inside it.
    void boardBesideThePage()
    {
        if (m_restarted)
            QSKIP("looked at before the restart");
        const QList<pgr::Unit> units = pgr::Volume().findByIsbn(SampleBookFacts::isbn()).first().getUnits();
        pgr::test::openUnitFromChapters(m_window, units.first().getId());
        if (QTest::currentTestFailed())
            return;
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        PageView* view = reading->pageView()->pageView();
        const QRect pageArea =
            pgr::test::pageArea(view, view->getPagePair().second.isEmpty() ? view->getPagePair().first.pgrId()
                                                                           : view->getPagePair().second.pgrId());
        QVERIFY(!pageArea.isEmpty());
        pgr::test::pickToolFromBar(reading->rightBar(), QStringLiteral("NOTE"), QStringLiteral("note"));
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(pageArea.left() + pageArea.width() * 9 / 10, pageArea.top() + pageArea.height() / 3));
        NoteEditorWidget* note = nullptr;
        QTRY_VERIFY((note = pgr::test::shownNote(m_window)) != nullptr);
        const auto insideThePage = [this, view](const QWidget* editor) {
            const QRect area = pgr::test::rectIn(view->viewport(), &m_window);
            const QRect shown = pgr::test::rectIn(editor, &m_window);
            return area.contains(shown) ? QString() : pgr::test::placesText("note", shown, area);
        };
        QVERIFY2(insideThePage(note).isEmpty(), qPrintable(insideThePage(note)));

        auto* button = reading->leftBar()->findChild<QPushButton*>(QStringLiteral("blackboardButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        ContentStack* stack = reading->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(
            stack->isVisible() && qobject_cast<BoardsViewWidget*>(stack->stackedWidget()->currentWidget()), 10000);
        auto* board = qobject_cast<BoardsViewWidget*>(stack->stackedWidget()->currentWidget());
        QTRY_VERIFY_WITH_TIMEOUT(board->boardView() && board->boardView()->isVisible(), 10000);
        QCOMPARE(strokesOnShow(board->boardView()).size(), 1);
        // Beside the page: both on show, side by side.
        QVERIFY(view->isVisible());
        const QRect page = pgr::test::rectIn(view, &m_window);
        const QRect opened = pgr::test::rectIn(stack, &m_window);
        QVERIFY(!page.intersects(opened));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(view), 10000);
        QTRY_VERIFY((note = pgr::test::shownNote(m_window)) != nullptr);
        QTRY_VERIFY2(insideThePage(note).isEmpty(), qPrintable(insideThePage(note)));
        QTest::qWait(300);
        shot(QStringLiteral("boardsroad_beside_the_page"));
    }
};

int runChild(char** argv)
{
    // argv: program --child <first|restart>
    const bool restarted = qstrcmp(argv[2], "restart") == 0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [restarted, &answers, argv](MainWindow& window) {
        BoardsRoadSteps steps(window, restarted, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

class TestBoardsRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

    ChildRun start(const char* run)
    {
        return pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), QLatin1String(run)}, m_root->environment());
    }
private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(m_root->workingDir()).isEmpty());
    }

    void strokeOnTheBoard()
    {
        QVERIFY2(pgr::test::childPassed(start("first")), "the first run failed");
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }

    void strokeShownAgainAfterARestart()
    {
        QVERIFY2(pgr::test::childPassed(start("restart")), "the run after the restart failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestBoardsRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardsroad.moc"
