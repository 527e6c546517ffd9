// The user menu's roads in the real program: runPagora() runs in a child process
// of this test on a private data root, with the sample book placed by hand in
// "Local", signed in against the REST stand-in of this process. The bookshelf's user
// menu opens under the menu bar. From the reading screen the thumbnails button shows
// unit 1's rendered spreads and a click on the second opens its page; the user menu
// opens a bookmarked page from its bookmarks tab; its cloud tab creates a state
// through the new-state dialog; the menu's "Elimina tutti i dati" wipes the user's
// data after the typed phrase.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "panels/newstatewidget.h"
#include "panels/resetdialogs.h"
#include "panels/thumbnailsviewqml.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standincloud.h"
#include "userdata/bookmark.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUuid>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

// The child signs in with this value and the parent later searches the child's log for it, so it
// has to stay distinctive: a common word would match lines that have nothing to do with the
// session.
const QString kMenuRoadToken = QStringLiteral("T-menuroad-0c4d-secret");

// QTest runs the slots in the order of their declaration, on one window and one data root, and
// later steps lean on earlier ones. The thumbnails step leaves the reading screen open for the
// bookmark step, which saves the bookmark that the reset step must find and wipe. Moving a slot,
// or running a later one alone, breaks that chain.
class MenuRoadSteps : public QObject
{
    Q_OBJECT

public:
    MenuRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;

    // Null when the page is missing or of another type, which pageView() and readingShows() test
    // before they go on.
    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    // The stack's current widget is compared too, because the reading page may exist behind
    // another screen. A spread has two sides, and the wanted page counts on either.
    bool readingShows(const QString& pgrid) const
    {
        return reading() && m_window.pageStack()->currentWidget() == reading() && pageView() &&
               (pageView()->getPagePair().first.pgrId() == pgrid || pageView()->getPagePair().second.pgrId() == pgrid);
    }
    void shot(const QString& name, QQuickWidget* laidIn = nullptr)
    {
        pgr::test::keepWindowPicture(m_window, name, laidIn);
    }
    // A failed check inside a helper returns only from that helper, so the failure flag is read
    // before the next one; otherwise the second would click on a screen that never opened.
    void openUnitOne()
    {
        pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn());
        if (!QTest::currentTestFailed())
            pgr::test::openUnitFromChapters(m_window, m_unit.getId(), false);
    }
    FlipbarQml* openUserMenu() { return pgr::test::openUserMenu(m_window, reading()->leftBar()); }

private Q_SLOTS:
    void initTestCase()
    {
        // value(0) gives a default Volume when no book matches, so a missing book is caught by the
        // check on the id below. A failed initTestCase() makes QTest skip the steps.
        for (const pgr::Unit& unit : pgr::Volume().findByIsbn(SampleBookFacts::isbn()).value(0).getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        // The user's session, as a sign-in leaves it.
        Globals::apiManager->session()->setID(kMenuRoadToken);
        QFile state(pgr::ResourceManager().getPagoraWorkingDir().absoluteFilePath(QStringLiteral("app_state")));
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("studente@example.org");
        state.close();
        QVERIFY(Globals::apiManager->userIsLoggedIn());
    }

    // QTest drops these patterns when a test function ends, so they are set anew before each step.
    // A warning that names a QML file of the program then fails the step in which it appears.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    // An entry left in boxes fails the step that left it, and the message lists the responder's
    // operations.
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // The user menu of the bookshelf, the first page the program builds: beside its left
    // bar, under the window's menu bar.
    void userMenuOnTheBookshelf()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf && m_window.pageStack()->currentWidget() == shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        FlipbarQml* menu = pgr::test::openUserMenu(m_window, shelf);
        QVERIFY(menu);
        // The helper returns the fault as text, which then serves as the failure message; an empty
        // text means that the menu is placed as wanted.
        const QString fault = pgr::test::panelFaultUnderTheMenuBar(m_window, menu);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        shot(QStringLiteral("usermenuroad_shelf_menu"), menu->view());
        menu->doClose();
        QTRY_VERIFY(!menu->isVisible());
    }

    void thumbnailsOfTheUnit()
    {
        openUnitOne();
        pgr::test::openThumbnails(m_window, m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        // The picture is taken only after the failure flag was read: the helper reports through
        // that flag and not by a return value.
        shot(QStringLiteral("usermenuroad_thumbnails"), pgr::test::thumbnailsScreen(m_window)->view());
        // The second spread opens its first page.
        pgr::test::openSpreadFromThumbnails(m_window, m_unit.getId(), 1);
    }

    void bookmarkFromTheUserMenu()
    {
        QVERIFY(reading());
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        const pgr::PageInfo page = chapter->docStructure().getPageWithPhysIndex(4);
        pgr::Bookmark bookmark;
        bookmark.setPgrId(page.pgrId());
        bookmark.setUnitPgrId(m_unit.getPgrid());
        bookmark.setVolumeIsbn(SampleBookFacts::isbn());
        bookmark.setVolumeId(m_unit.getVolumeId());
        QVERIFY(bookmark.save());
        // The bookmark was saved through its own record, not through the library, so the signal is
        // sent by hand to tell the listeners. The count of one also proves that no earlier step
        // left a bookmark.
        Q_EMIT Globals::library->bookmarksChanged();
        QCOMPARE(Globals::library->bookmarks().size(), 1);

        FlipbarQml* menu = openUserMenu();
        QVERIFY(menu);
        const QString fault = pgr::test::panelFaultUnderTheMenuBar(m_window, menu);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("bookmarksTabButton")));
        shot(QStringLiteral("usermenuroad_bookmarkcovers"), menu->view());
        // The tab opens on covers, and the bookmarks appear after a click on a cover. Each level
        // is awaited before it is clicked, because an item not yet shown gives the click no place
        // to land.
        QTRY_VERIFY(pgr::test::roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("coverArea"))));
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("coverArea")));
        QTRY_VERIFY(pgr::test::roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("bookmarkArea"))));
        shot(QStringLiteral("usermenuroad_bookmarks"), menu->view());
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("bookmarkArea")));
        QTRY_VERIFY_WITH_TIMEOUT(readingShows(page.pgrId()), 10000);
    }

    void newCloudState()
    {
        // The bookmark step may leave the menu open, and then that same menu is used.
        FlipbarQml* menu = FlipbarQml::getInstance(&m_window);
        if (!menu->isVisible())
            menu = openUserMenu();
        QVERIFY(menu);
        // The states are asked of the server once the program knows it is online.
        // The product site's ping is not reachable from here; the REST stand-in is.
        Globals::apiManager->setOnline(true);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("cloudTabButton")));
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("cloudStates"))), 10000);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("createArea")));
        // QPointer turns null when the dialog is destroyed, so the wait below asks for its
        // deletion, not merely for it to be hidden.
        QPointer<NewStateWidget> dialog = m_window.newStateDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->stateNameEdit(), QStringLiteral("Ripasso di scienze"));
        shot(QStringLiteral("usermenuroad_newstate"));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 15000);
        // Read without a retry: the state must already be stored by the time the dialog is gone.
        QCOMPARE(pgr::StateMeta().findAll().size(), 1);
        QCOMPARE(pgr::StateMeta().findAll().first().getTitle(), QStringLiteral("Ripasso di scienze"));
        QTRY_VERIFY(pgr::test::roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("cloudStates"))));
        QTRY_COMPARE(
            qmlItemNamed(menu->view()->rootObject(), QStringLiteral("stateTitle"))->property("text").toString(),
            QStringLiteral("Ripasso di scienze"));
        shot(QStringLiteral("usermenuroad_cloud"), menu->view());
        menu->doClose();
    }

    void resetCloudFromTheMenu()
    {
        // Without this the check at the end could pass on data that was empty from the start.
        QVERIFY(!pgr::Bookmark().findAll().isEmpty());
        QAction* action = m_window.findChild<QAction*>(QStringLiteral("actionDeleteAllUserContent"));
        QVERIFY(action);
        // The dialog is looked for right after trigger() returns, so the action must show it
        // without blocking; a dialog run by exec() would hold the step here.
        action->trigger();
        QPointer<ResetCloudWidget> dialog = m_window.resetCloudDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->captchaEdit(), QStringLiteral("iixtngjh tfbh"));
        shot(QStringLiteral("usermenuroad_resetcloud"));
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(pgr::Bookmark().findAll().isEmpty());
    }
};

// main() has checked that argv[2] exists. The strings are copied into byte arrays because the
// program takes writable char pointers, and the arrays live in this frame until runRoadChild()
// returns.
int runChild(char** argv)
{
    // argv: program --child <api address>
    QByteArray program(argv[0]);
    QByteArray option("--set-api-url");
    QByteArray address(argv[2]);
    char* programArgv[] = {program.data(), option.data(), address.data(), nullptr};
    return pgr::test::runRoadChild<MenuRoadSteps>(3, programArgv);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestUserMenuRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userMenuRoads()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::StandInCloud cloud(api);
        ChildRoot root;
        // Chromium's sandbox needs rights that the test machine or its user may lack, so it is
        // switched off, in the child's environment alone.
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // This comes before the start because the child's initTestCase() looks the book up at
        // once.
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QProcess child;
        child.setProcessEnvironment(root.environment());
        // The stand-in answers in this process while the child runs.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), api.url(QStringLiteral("/")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
        const ChildRun run{child.exitCode(), child.exitStatus(), QString::fromLocal8Bit(child.readAllStandardOutput()),
                           QString::fromLocal8Bit(child.readAllStandardError())};
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child failed");
        QCOMPARE(cloud.stateIds().size(), 1);
        // init() watches for QML warnings only around the steps; the log can also hold what the
        // program writes while it starts and closes.
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
        QVERIFY(!root.log().contains(kMenuRoadToken));
    }
};

int main(int argc, char** argv)
{
    // Decided before any application object exists, since a process may have just one and the
    // child's run needs the real program's. The parent shows no window, so a core application is
    // enough for it.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestUserMenuRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usermenuroad.moc"
