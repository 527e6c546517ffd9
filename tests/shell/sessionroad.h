#pragma once

// What the roads of the ends of a user's session share (tests/shell/tst_sessionendroad.cpp,
// tst_holdersroad.cpp): a user's rows read beside the program, the steps to the first
// unit, the sign-in form and the user menu's sign-out, and on the parent's side the
// REST stand-in, the private data root with the sample books and the child's seams.

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/library.h"
#include "maps/mapswebview.h"
#include "panels/flipbarqml.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "sync/dbsync.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace pgr::test {

inline constexpr int sessionRoadWait = 20000;
// The user the school platform's token signs in ("users/me" answers for it).
inline const QString sessionRoadSchoolUser = QStringLiteral("luigi");
// A cloud state of mario's on the server.
inline const QString sessionRoadKeptState = QStringLiteral("2f6b9c1e-5a3d-4e27-9b8f-1c0d2e3f4a5b");

// The rows `select` gives of `user`'s database, read through a connection of their
// own while the program has its user's open: the fields joined by "|" in each.
inline QStringList userRowsOf(const QString& user, const QString& select, const QVariantMap& binds = {})
{
    const QString path =
        pgr::ResourceManager().getPagoraUserHome(user).absoluteFilePath(QStringLiteral("pagora.sqlite"));
    QStringList rows;
    if (!QFile::exists(path))
        return rows;
    const QString name = QStringLiteral("sessionend-peek");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(select);
            for (auto bind = binds.cbegin(); bind != binds.cend(); ++bind)
                query.bindValue(bind.key(), bind.value());
            query.exec();
            while (query.next()) {
                QStringList fields;
                for (int i = 0; i < query.record().count(); ++i)
                    fields << query.value(i).toString();
                rows << fields.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The titles of the map `mapId` in `user`'s database (none when it has no record).
inline QStringList mapTitlesOf(const QString& user, const QString& mapId)
{
    return userRowsOf(user, QStringLiteral("SELECT ZTITLE FROM ZMAP WHERE ZPGRID = :P"),
                      {{QStringLiteral(":P"), mapId}});
}

// How QDataStream writes a text (UTF-16, big-endian), to find it in an export file.
inline QByteArray streamedText(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

// What the roads' steps share: the way to the first unit of the user whose database is
// open, the sign-in form, the user menu's sign-out. The steps' classes derive from it
// and carry the meta-object macro themselves (this one has no slots of its own).
class SessionRoad : public QObject
{
public:
    SessionRoad(MainWindow& window, ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

protected:
    MainWindow& m_window;
    ScriptedResponder& m_answers;
    // The map window the road works with.
    QPointer<MapsWebView> m_map;

    MasterWidget* reading() const { return readingScreen(m_window); }
    bool readingOnShow() const { return reading() && m_window.pageStack()->currentWidget() == reading(); }
    QString user() const { return Globals::apiManager->lastUser(); }

    // The window on show and its sign-in form, closed: the anonymous user reads.
    void startAnonymous()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // Signed out, the bookshelf opens the sign-in form: it is closed for now.
        QTRY_VERIFY_WITH_TIMEOUT(signInForm() && signInForm()->isVisible(), sessionRoadWait);
        QVERIFY(Globals::apiManager->online());
        QTest::mouseClick(signInForm()->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_VERIFY(!signInForm()->isVisible());
        QCOMPARE(user(), QStringLiteral("anonymous"));
    }
    // The window on show, and mario signed in through its sign-in form.
    void startSignedIn()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QTRY_VERIFY_WITH_TIMEOUT(signInForm() && signInForm()->isVisible(), sessionRoadWait);
        signInThroughForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), standinapi::userName, sessionRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!signInForm() || !signInForm()->isVisible(), sessionRoadWait);
    }

    // The map editor's page of the road's map window, and what a script gives back there.
    QWebEnginePage* mapPage() const
    {
        auto* web = m_map ? m_map->webappView()->findChild<QWebEngineView*>() : nullptr;
        return web ? web->page() : nullptr;
    }
    QVariant script(const QString& text) const { return mapPage() ? runScript(mapPage(), text) : QVariant(); }
    // "CREA MAPPA" of the maps list that `mapsButton` (of a page's left bar) opens: a new
    // map in `stack`, its editor loaded, becomes the road's map window.
    void createMapFrom(QPushButton* mapsButton, ContentStack* stack)
    {
        QVERIFY(mapsButton);
        QTest::mouseClick(mapsButton, Qt::LeftButton);
        ResourceViewQml* panel = ResourceViewQml::getInstance(&m_window);
        QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), sessionRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap"))),
                                 sessionRoadWait);
        clickQuickItem(panel->view(), qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap")));
        QTRY_VERIFY_WITH_TIMEOUT((m_map = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget())),
                                 sessionRoadWait);
        editorShowsAMap();
    }
    // The same beside the reading screen's page.
    void createMapBesideThePage()
    {
        createMapFrom(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")),
                      reading()->contentStack());
    }
    // The editor's page process of the road's map window is killed, as the kernel's
    // out-of-memory killer does.
    void killTheEditor()
    {
        QWebEnginePage* page = mapPage();
        QVERIFY(page);
        const qint64 pid = page->renderProcessPid();
        QVERIFY(pid > 0);
        QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(ended.wait(sessionRoadWait));
    }
    // The road's map window shows a map in its loaded editor.
    void editorShowsAMap()
    {
        QTRY_VERIFY_WITH_TIMEOUT(script(QStringLiteral("!!document.app && !!window.map")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_map->getCurrentMapId().isEmpty(), sessionRoadWait);
    }

    // From wherever the reader is, the shelf (the reading screen's home), then the
    // sample book's first unit of the open database.
    void openFirstUnit()
    {
        if (readingOnShow()) {
            QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf),
                                     sessionRoadWait);
        }
        // The books of "Local" reach the database of a user signed in since the start, as
        // at a start of theirs.
        QTRY_VERIFY_WITH_TIMEOUT(sampleFirstUnit().getId() > 0, sessionRoadWait);
        openUnitFromShelf(m_window, SampleBookFacts::isbn(), sampleFirstUnit().getId(), false);
    }

    // The sign-in form of the page on show (its left bar's user button), through which
    // mario signs in (the stand-in's e-mail sign-in).
    void signInThroughTheForm()
    {
        if (!signInForm() || !signInForm()->isVisible()) {
            auto* button =
                m_window.pageStack()->currentWidget()->findChild<QPushButton*>(QStringLiteral("flipbarButton"));
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(signInForm() && signInForm()->isVisible(), sessionRoadWait);
        signInThroughForm();
    }

    // The user menu's "LOGOUT", with the two questions answered: Yes, then `deleteBooks`;
    // `then` answers the boxes that follow (a window's own, asked as the session ends).
    void pressLogout(bool deleteBooks, const QList<QMessageBox::StandardButton>& then = {})
    {
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isWorking() && !sync->registryWorking(), sessionRoadWait);
        // Still open after a sign-out that was given up, or opened by the left bar's button.
        FlipbarQml* menu = FlipbarQml::getInstance(&m_window);
        if (!menu->isVisible())
            menu = openUserMenu(m_window, m_window.pageStack()->currentWidget());
        QVERIFY(menu);
        m_answers.answerNext(QMessageBox::Yes);
        m_answers.answerNext(deleteBooks ? QMessageBox::Yes : QMessageBox::No);
        for (const QMessageBox::StandardButton answer : then)
            m_answers.answerNext(answer);
        QVERIFY(roadClickNamed(menu->view(), QStringLiteral("accountTabButton")));
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("logoutArea"))),
                                 sessionRoadWait);
        QVERIFY(roadClickNamed(menu->view(), QStringLiteral("logoutArea")));
        QCOMPARE(m_answers.boxes.value(0).text, UserStrings::ASK_LOGOUT_CONFIRMATION);
        QCOMPARE(m_answers.boxes.value(1).text, UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT);
        m_answers.boxes.remove(0, 2);
    }
};

// The steps of a road, the test class `Steps` run on the real main window; its failures.
template <class Steps> int runRoadSteps(MainWindow& window, ScriptedResponder& answers)
{
    Steps steps(window, answers);
    QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    char* arguments[] = {program.data(), nullptr};
    return QTest::qExec(&steps, 1, arguments);
}

// A child's run of the program (argv: program --child <road> <api address>): runPagora()
// with standInSeams() and `steps` of the road once the window shows, which answer
// their failures (-1: the road could not be set up). Exits with 0 when they passed, 1
// when one failed, 2 when the road was not set up.
using SessionRoadSteps = std::function<int(MainWindow& window, ScriptedResponder& answers, const QByteArray& road)>;
// What steps answer when they passed and the program runs on, until something else
// ends it (the system's end of a road).
constexpr int sessionRoadRunsOn = -2;
inline int runSessionRoadChild(char** argv, const SessionRoadSteps& steps)
{
    // Line by line: a child stopped at the time limit still shows its steps.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const QByteArray road = argv[2];
    ScriptedResponder answers;
    StartupSeams seams = standInSeams(QUrl(QString::fromLatin1(argv[3])));
    seams.windowShown = [&answers, &steps, road](MainWindow& window) {
        const int failures = steps(window, answers, road);
        if (failures == sessionRoadRunsOn)
            return;
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures < 0 ? 2 : failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

// The parent's side: the REST stand-in with an account without books of the server's
// (the shelf holds the books of "Local"), the school platform's token of another user
// and a cloud state of mario's; and the children's data roots.
class SessionRoadServer
{
public:
    SessionRoadServer()
    {
        installApiRoutes(api);
        books.install(api);
        QJsonObject school = standinapi::account();
        school.insert(QStringLiteral("username"), sessionRoadSchoolUser);
        school.insert(QStringLiteral("pgrid"), QStringLiteral("5b0c43f2-6f7d-4bd5-9d0f-0a2f7d1c1e02"));
        api.answer("GET", QStringLiteral("/api/v5/users/me"), CannedAnswer::json(school));
        cloud.addState(sessionRoadKeptState, QStringLiteral("Ripasso"));
    }

    // A private data root with the sample book in "Local" (its first unit links the
    // exercise-sheet fixture and the QTI exercise from its first page), the Kitaboo
    // sample book and the map editor's stand-in page; null when one is missing.
    static std::unique_ptr<ChildRoot> rootWithTheBooks()
    {
        auto root = std::make_unique<ChildRoot>();
        root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = placeSampleBookInLocal(root->workingDir());
        if (book.isEmpty() || !linkFixtureSheet(book) || !linkFixtureQti(book) ||
            !installMapEditorPage(root->workingDir()) || placeKitabooSampleInLocal(root->workingDir()).isEmpty())
            return nullptr;
        return root;
    }

    // This program again, as the child of `road`, served by the stand-in meanwhile.
    ChildRun runRoad(const ChildRoot& root, const char* road)
    {
        return runProcessServing(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), QLatin1String(road), api.url(QStringLiteral("/")).toString()},
            root.environment(), 240000);
    }

    StandInServer api;
    StandInBookList books;
    StandInCloud cloud{api};
};

} // namespace pgr::test
