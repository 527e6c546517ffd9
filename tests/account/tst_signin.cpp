#include "account/analyticsbridge.h"
#include "account/sessionmanager.h"
#include "account/syncbridge.h"
#include "apifixture.h"
#include "catalog/user.h"
#include "events/ieventlistener.h"
#include "foundation/dbconfig.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "foundation/userstrings.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using pgr::test::CannedAnswer;
namespace standinapi = pgr::test::standinapi;

namespace {

// Gives "<missing>" when the file cannot be opened, so that a comparison tells a file that is not
// there from one that is there and empty.
QByteArray signinReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held, since WriteOnly truncates it. Zero bytes count as a success,
// which is how the "empty" row of lastUser() makes an empty file. The file is closed, and its
// bytes flushed, when the local QFile goes.
bool signinWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folder of the user whose database is open.
QString signinOpenFolder()
{
    return pgr::DbConfig::getInstance()->getBaseDirectory().absolutePath();
}

} // namespace

// An analytics listener that keeps the sign-ins it is told of.
class SignInListener : public analytics::IEventListener
{
    Q_OBJECT
public:
    // One entry for each event, as the user name, a bar and the extra text: "mario|" when the
    // extra is empty. The slot runs on the thread the listener lives on, so a test must fetch the
    // list through that thread.
    QStringList logins;
public slots:
    void login(const QString& userName, const QString& extra) override { logins.append(userName + '|' + extra); }
};

// Each private slot is one test, and a slot with a "_data" twin runs once for each row of it.
// QtTest calls init() and cleanup() around every row, so rows share no session, server or folder.
class TestSignIn : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary working folder and the first open database, the one of "anonymous". It
    // has to outlive the client and the servers, which is why cleanup() releases it last.
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Two servers matter here: "fast" answers the /api/v5 paths and "main" the /oauth/token
    // exchange. Tests replace single answers and leave the rest at their defaults.
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    // The client under test, made by m_servers and so bound to the addresses of that set of
    // servers.
    std::unique_ptr<ApiV5Manager> m_api;
    // What the analytics handlers were asked, in order, as "send", "point <name>" or "login
    // <name>|<extra>". One list for the three kinds lets a test check their order as well.
    QStringList m_analytics;

    // The file that names the last user. The client takes the user to resume from it, and tests
    // write it directly to set up that state.
    QString appState() const { return m_user->workingDir() + QStringLiteral("/app_state"); }
    // The folder comes from the name through userFolderName(), so "mario" lives in "bWFyaW8="
    // below the working folder. Building it the same way as the application lets a test put
    // something in its place before the sign-in.
    QString userFolder(const QString& name) const
    {
        return m_user->workingDir() + QLatin1Char('/') + pgr::ResourceManager::userFolderName(name);
    }
    // A database for `name` whose row 1 signed in with a portal account and `token`.
    void storeUser(const QString& name, const QString& token, int portalId);

private slots:
    void init();
    void cleanup();

    void newEmailUser();
    void emailSignInRefused_data();
    void emailSignInRefused();
    void databaseCannotBeOpened();
    void databaseWithoutUserRow();
    void googleCodeExchange();
    void googleCodeExchangeFails();
    void googleSignInRefused_data();
    void googleSignInRefused();
    void schoolToken();
    void schoolTokenRefused_data();
    void schoolTokenRefused();
    void schoolTokenRefusedAfterAnotherSession_data();
    void schoolTokenRefusedAfterAnotherSession();
    void lateUsersMeAnswer_data();
    void lateUsersMeAnswer();
    void credentialsStayOnTheirHost_data();
    void credentialsStayOnTheirHost();
    void lastUser_data();
    void lastUser();
    void resume();
    void resumeRefusedKeepsToken();
    void resumeWithoutRow();
    void resumeFailureIsTold_data();
    void resumeFailureIsTold();
    void signInsWaitForDownloads_data();
    void signInsWaitForDownloads();
    void offlineSignIn_data();
    void offlineSignIn();
    void offlineSignOut();
    void signOutDeletesTheServerSession();
    void teacherRole();
    void anotherUsersSessionEndsFirst_data();
    void anotherUsersSessionEndsFirst();

    void sessionManagerSameUserSilent();
    void sessionManagerOtherUser();
    void sessionManagerDiscEdition();
    void sessionManagerTellsTheListener();
};

// Builds a fresh user, fresh servers and a client in that order, as the client comes from the
// servers. After it the open database is that of "anonymous", and no "app_state" file exists until
// a test or a sign-in writes one.
void TestSignIn::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    m_api = m_servers->client();
    m_analytics.clear();
    // The three handlers are given by position: send, point, login. They capture this test object,
    // and cleanup() takes them out again before the members they write to are reused.
    AnalyticsBridge::setHandlers({[this] { m_analytics.append(QStringLiteral("send")); },
                                  [this](const QString& name) { m_analytics.append(QStringLiteral("point ") + name); },
                                  [this](const QString& name, const QString& extra) {
                                      m_analytics.append(QStringLiteral("login ") + name + QLatin1Char('|') + extra);
                                  }});
    // The property belongs to the application object and outlives a test; a value left by
    // schoolToken() would otherwise reach the sign-ins that follow.
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
    Globals::dvdMode = false;
}

// Takes out the process-wide hooks first, then destroys the client before its servers and the
// temporary user last. With the order reversed, Globals::apiManager could point to a destroyed
// client while the rest is torn down.
void TestSignIn::cleanup()
{
    AnalyticsBridge::setHandlers({});
    Globals::apiManager = nullptr;
    Globals::listener = nullptr;
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

// Opens, and so creates if needed, the database of `name` and leaves it open. A test that wants
// another one open must switch afterwards. The role stored is "teacher" while the server's default
// account is a "student", which shows where a session's role came from.
void TestSignIn::storeUser(const QString& name, const QString& token, int portalId)
{
    QVERIFY(pgr::DbConfig::getInstance()->open(name));
    pgr::User row = pgr::User().findById(1);
    row.setUserName(name);
    // A portal id other than 0 makes a portal account: "portal-mario" with sign-in kind 1. Zero
    // makes "school-mario" with kind 3. offlineSignIn() expects both forms back from the session.
    row.setCredentialUserName(portalId ? QStringLiteral("portal-") + name : QStringLiteral("school-") + name);
    row.setPgrId(QStringLiteral("4c3a6a53-7d43-4a37-8b59-8c7c1f3b0a11"));
    row.setLoggedWith(portalId ? 1 : 3);
    row.setUserRole(QStringLiteral("teacher"));
    row.setCurrentSession(token);
    row.setMyoUserID(portalId);
    row.setMyoRole(QStringLiteral("Docente / Teacher"));
    QVERIFY(row.save());
    // Naming the user here is what makes a later loginUser() without arguments, or loginOffline(),
    // pick this row.
    QVERIFY(signinWriteFile(appState(), name.toUtf8()));
}

// Follows one successful e-mail sign-in from the request to the new database, then to the signals,
// the analytics and the configuration request that comes after it.
void TestSignIn::newEmailUser()
{
    pgr::test::StandInServer& fast = m_servers->fast;
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // setup() gets no client in this test, unlike in the SessionManager tests below, so the global
    // pointer has to be in place before it is called.
    Globals::apiManager = m_api.get();
    SessionManager manager;
    manager.setup();
    QSignalSpy userChanged(&manager, &SessionManager::userChanged);

    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw 1"));
    // The answer arrives through the event loop, so the signal can still be awaited after the
    // call. The counts that follow check that it came once and that no error came with it.
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(errors.count(), 0);

    const pgr::test::RecordedRequest post = fast.last(QStringLiteral("/api/v5/sessions"));
    QCOMPARE(post.method, QByteArray("POST"));
    QVERIFY(!post.hasHeader("Authorization"));
    const QJsonObject body = post.jsonBody();
    // Comparing the whole key list, and not just the values, makes the test fail when a field is
    // added to the request as well as when one is lost. It is sorted because list comparison
    // depends on order.
    QStringList keys = body.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"device_id", "device_name", "password", "username"}));
    QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("mario@example.org"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("pw 1"));
    QCOMPARE(body.value(QStringLiteral("device_id")).toString(), getMachineId());
    QCOMPARE(body.value(QStringLiteral("device_name")).toString(), QHostInfo::localHostName());
    // A line break, four blanks and a quote occur in the body only when the JSON is written in its
    // indented form; the compact form has no line breaks.
    QVERIFY(post.body.contains("\n    \"")); // indented

    // The user's own folder and database, row 1 written from the session.
    QCOMPARE(pgr::ResourceManager::userFolderName(standinapi::userName), QStringLiteral("bWFyaW8="));
    QCOMPARE(signinOpenFolder(), userFolder(standinapi::userName));
    QVERIFY(QFile::exists(userFolder(standinapi::userName) + QStringLiteral("/pagora.sqlite")));
    const pgr::User row = pgr::User().findById(1);
    QCOMPARE(row.getUserName(), QStringLiteral("mario"));
    // The two names differ on purpose: the user name is the one the server's account gives, the
    // credential name is what was typed into the form.
    QCOMPARE(row.getCredentialUserName(), QStringLiteral("mario@example.org"));
    QCOMPARE(row.getLoggedWith(), 1);
    QCOMPARE(row.getUserSession(), standinapi::token);
    QCOMPARE(row.getUserRole(), QStringLiteral("student"));
    QCOMPARE(row.getMyoUserID(), 4242);
    QCOMPARE(row.getMyoRole(), QStringLiteral("Studente"));
    QCOMPARE(signinReadFile(appState()), QByteArray("mario"));
    // The data migrations ran on the new database.
    QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("highLevelMigration412"), QString()),
             QStringLiteral("false"));

    QCOMPARE(m_api->session()->userName(), QStringLiteral("mario"));
    QCOMPARE(m_api->session()->id(), standinapi::token);
    // The order counts: the pending data is sent and the point moved to the new user before the
    // login event is reported. The bar with nothing after it is the empty extra text, as no
    // "login_origin" is set.
    QCOMPARE(m_analytics, (QStringList{"send", "point mario", "login mario|"}));
    QCOMPARE(userChanged.count(), 1);
    QVERIFY(m_api->userIsLoggedIn());
    // Then the configuration, with the new user's settings.
    QTRY_COMPARE(fast.count(QStringLiteral("/api/v5/config")), 1);
    QTRY_COMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("google_enabled"), QString()),
                 QStringLiteral("1"));
}

// Each row is an answer that must not sign anybody in, with the text the user gets. The server's
// own message is passed on when the body has an "error" key, and stays empty if there is none.
// Without that key, or with a 200 that lacks a usable token or user name, the text is the fixed
// connection message.
void TestSignIn::emailSignInRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString fixed = ApiV5Manager::CONNECTION_ERROR_MESSAGE;
    QTest::newRow("refused with message") << 401 << QByteArray(R"({"error": 1, "message": "X"})") << "X";
    QTest::newRow("refused without message") << 401 << QByteArray(R"({"error": 1})") << "";
    QTest::newRow("server error, no body") << 500 << QByteArray() << fixed;
    // The body does carry a message, but without "error" it is not used: the expected text is the
    // fixed one and not "Y".
    QTest::newRow("error without key") << 403 << QByteArray(R"({"message": "Y"})") << fixed;
    QTest::newRow("200 without token") << 200 << QByteArray(R"({"account": {"username": "mario"}})") << fixed;
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>ok</html>") << fixed;
    QTest::newRow("200 without user name") << 200 << QByteArray(R"({"token": "T", "account": {}})") << fixed;
    // 190 bytes make a folder name of 256 characters, past what a file name holds.
    QTest::newRow("200 with a user name too long for a folder")
        << 200 << QByteArray(R"({"token": "T", "account": {"username": ")" + QByteArray(190, 'a') + R"("}})") << fixed;
}

// A refused sign-in must leave no trace: no session, no token, no "app_state", no new folder, no
// analytics and no configuration request.
void TestSignIn::emailSignInRefused()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_servers->fast.answer("POST", QStringLiteral("/api/v5/sessions"),
                           CannedAnswer::raw(body, "application/json", status));
    // Taken before the call, because the folder list of the temporary user is not known in
    // advance. Comparing before with after also catches a folder created and then abandoned.
    const QString folderBefore = signinOpenFolder();
    const QStringList foldersBefore = QDir(m_user->workingDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // Refused as the answer is read, before any database is tried.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^The Db isn't open")));
    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    QVERIFY(errors.wait());
    // Lets the event loop run on after the first error, so a second error or a late
    // userSessionChanged would be counted.
    QTest::qWait(20);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), message);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QVERIFY(m_api->session()->id().isEmpty());
    QCOMPARE(signinOpenFolder(), folderBefore);
    QVERIFY(!QFile::exists(appState()));
    QCOMPARE(QDir(m_user->workingDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), foldersBefore);
    QVERIFY(m_analytics.isEmpty());
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/config")), 0);
}

// The server accepts the sign-in, but the user's database cannot be created. The client has to
// report an error and go back to the database that was open before the attempt.
void TestSignIn::databaseCannotBeOpened()
{
    // A file where the user's folder should be: the database cannot be made.
    QVERIFY(signinWriteFile(userFolder(standinapi::userName), "not a folder"));
    const QString folderBefore = signinOpenFolder();
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // Works in both directions: it keeps the expected warning out of the output, and QtTest fails
    // the test if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The Db isn't open for user:")));
    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    QVERIFY(errors.wait());
    QCOMPARE(errors.first().first().toString(), ApiV5Manager::CONNECTION_ERROR_MESSAGE);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    // The previous database is open again.
    QCOMPARE(signinOpenFolder(), folderBefore);
    // The folder alone would not show that the connection works again. The open state and a row
    // read through it do.
    QVERIFY(pgr::DbConfig::getInstance()->getDb().isOpen());
    QCOMPARE(pgr::User().findById(1).getUserName(), QStringLiteral("anonymous"));
    QVERIFY(!QFile::exists(appState()));
}

// The user's database opens but has no row 1 to write the session to. That counts as a failed
// sign-in, and the client returns to the database of "anonymous".
void TestSignIn::databaseWithoutUserRow()
{
    // Opening creates mario's database with its usual rows, the DELETE empties the user table, and
    // opening "anonymous" again restores the starting point. The sign-in then finds an existing
    // file in place of making a new one.
    QVERIFY(pgr::DbConfig::getInstance()->open(standinapi::userName));
    QVERIFY(QSqlQuery(pgr::DbConfig::getInstance()->getDb()).exec(QStringLiteral("DELETE FROM ZUSER")));
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    QVERIFY(errors.wait());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QCOMPARE(signinOpenFolder(), userFolder(QStringLiteral("anonymous")));
}

// The Google sign-in takes two steps on two servers: the code is exchanged at "main" for an id
// token, and that token is sent to "fast" for a session. The test waits for the end of both and
// then reads the recorded requests.
void TestSignIn::googleCodeExchange()
{
    pgr::test::StandInServer& main = m_servers->main;
    main.answer("POST", QStringLiteral("/oauth/token"),
                CannedAnswer::json(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("ID-TOKEN")}}));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->retrieveGoogleTokenFromCode(QStringLiteral("4/a"), QStringLiteral("client-id"),
                                       QStringLiteral("http://127.0.0.1:3434/"), QStringLiteral("the-verifier"));
    QVERIFY(changed.wait());
    const QJsonObject exchange = main.last(QStringLiteral("/oauth/token")).jsonBody();
    QCOMPARE(exchange.value(QStringLiteral("code")).toString(), QStringLiteral("4/a"));
    QCOMPARE(exchange.value(QStringLiteral("client_id")).toString(), QStringLiteral("client-id"));
    // This value is not an argument of the call above: the client adds it to the exchange by
    // itself.
    QCOMPARE(exchange.value(QStringLiteral("client_secret")).toString(), QStringLiteral("client-secret-value"));
    QCOMPARE(exchange.value(QStringLiteral("redirect_uri")).toString(), QStringLiteral("http://127.0.0.1:3434/"));
    QCOMPARE(exchange.value(QStringLiteral("grant_type")).toString(), QStringLiteral("authorization_code"));
    QCOMPARE(exchange.value(QStringLiteral("code_verifier")).toString(), QStringLiteral("the-verifier"));
    // The exchange goes to another service than the API, so the API's session token must not
    // travel with it.
    QVERIFY(!main.last(QStringLiteral("/oauth/token")).hasHeader("Authorization"));

    const QJsonObject google = m_servers->fast.last(QStringLiteral("/api/v5/sessions-google")).jsonBody();
    // Ties the two steps together: the token sent here is the one the first answer contained.
    QCOMPARE(google.value(QStringLiteral("token")).toString(), QStringLiteral("ID-TOKEN"));
    QCOMPARE(google.value(QStringLiteral("device_id")).toString(), getMachineId());
    QCOMPARE(m_api->session()->userName(), standinapi::userName);
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/config")), 1);
}

// When the code exchange is refused, the second step must not start, and the failure is told
// through the same signal as a refused sign-in.
void TestSignIn::googleCodeExchangeFails()
{
    m_servers->main.answer(
        "POST", QStringLiteral("/oauth/token"),
        CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}, 400));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // Both warnings are required as well as tolerated; the test fails if one of them is not
    // logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^google Error")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^retrieve google token error: ")));
    m_api->retrieveGoogleTokenFromCode(QStringLiteral("bad"), QStringLiteral("client-id"),
                                       QStringLiteral("http://127.0.0.1:3434/"), QStringLiteral("v"));
    // The sign-in window hears of the failure: it waits for a session or an error.
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), ApiV5Manager::CONNECTION_ERROR_MESSAGE);
    // One request means that the refused exchange was not repeated.
    QCOMPARE(m_servers->main.count(QStringLiteral("/oauth/token")), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/sessions-google")), 0);
}

// The rows show which field of a 403 wins: "redirectUrl" comes before the texts, "displayMessage"
// before "message", and the fixed message is the last resort. The first two rows also carry a
// "message" that must be ignored.
void TestSignIn::googleSignInRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("signup");
    QTest::addColumn<QString>("message");
    QTest::newRow("sign-up needed") << QByteArray(R"({"redirectUrl": "https://my.example/signup", "message": "M"})")
                                    << "https://my.example/signup"
                                    << "";
    QTest::newRow("display message") << QByteArray(R"({"displayMessage": "D", "message": "M"})") << ""
                                     << "D";
    QTest::newRow("message") << QByteArray(R"({"message": "M"})") << ""
                             << "M";
    QTest::newRow("nothing") << QByteArray("oops") << "" << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
}

// A refusal ends either in sessionRequireSignup or in sessionError, and in just one of them.
void TestSignIn::googleSignInRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, signup);
    QFETCH(QString, message);
    m_servers->fast.answer("POST", QStringLiteral("/api/v5/sessions-google"),
                           CannedAnswer::raw(body, "application/json", 403));
    QSignalSpy signups(m_api.get(), &ApiV5Manager::sessionRequireSignup);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    m_api->loginUserFromGoogle(QStringLiteral("ID"));
    // Adding the two counts waits for whichever signal comes first. The same sum after the pause
    // shows that the other one did not follow.
    QTRY_COMPARE(signups.count() + errors.count(), 1);
    QTest::qWait(20);
    QCOMPARE(signups.count() + errors.count(), 1);
    if (!signup.isEmpty())
        QCOMPARE(signups.first().first().toString(), signup);
    else
        QCOMPARE(errors.first().first().toString(), message);
}

// A school token is checked with "users/me" before the session takes it over. The old token stays
// in the session during the request, although the request itself is signed with the new one.
void TestSignIn::schoolToken()
{
    m_api->session()->setID(QStringLiteral("OLD"));
    // Marks the sign-in as coming from the school platform, the case whose configuration request
    // is expected at the end.
    QCoreApplication::instance()->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginSession(QStringLiteral("SCHOOL"));
    // Only asked about: the session takes it once its user is in.
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QVERIFY(changed.wait());
    const pgr::test::RecordedRequest me = m_servers->fast.last(QStringLiteral("/api/v5/users/me"));
    // The session still holds "OLD" when this request leaves, so the token under test must be
    // passed to the request apart from the session.
    QCOMPARE(me.header("Authorization"), QByteArray("Bearer SCHOOL"));
    QCOMPARE(m_api->session()->userName(), standinapi::userName);
    QCOMPARE(m_api->session()->id(), QStringLiteral("SCHOOL"));
    QCOMPARE(pgr::User().findById(1).getUserSession(), QStringLiteral("SCHOOL"));
    QCOMPARE(signinReadFile(appState()), QByteArray("mario"));
    // A school sign-in asks for the configuration again.
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/config")), 1);
}

// A plain refusal, and a 200 whose account has no user name. The second would leave no user to
// open a database for, so it has to end like the first.
void TestSignIn::schoolTokenRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("refused") << 401 << QByteArray(R"({"message": "expired"})");
    QTest::newRow("no user name") << 200 << QByteArray(R"({"role": "student"})");
}

// After a refused school token the session must look as it did before the call, with its own token
// and user. The error is the fixed text in both rows, even where the server gave a message.
void TestSignIn::schoolTokenRefused()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_api->session()->setID(QStringLiteral("OLD"));
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/users/me"),
                           CannedAnswer::raw(body, "application/json", status));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    m_api->loginSession(QStringLiteral("SCHOOL"));
    QVERIFY(errors.wait());
    QCOMPARE(errors.first().first().toString(), ApiV5Manager::CONNECTION_ERROR_MESSAGE);
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(errors.count(), 1);
}

// Two ways for the session to change while the school token is still being checked: replaced by a
// sign-in, or emptied by a sign-out.
void TestSignIn::schoolTokenRefusedAfterAnotherSession_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::newRow("e-mail sign-in in between") << true;
    QTest::newRow("sign-out in between") << false;
}

// The refusal of a school token comes after another session took over: that
// session keeps its own token, and the stale refusal reports nothing.
void TestSignIn::schoolTokenRefusedAfterAnotherSession()
{
    QFETCH(bool, signIn);
    m_api->session()->setID(QStringLiteral("OLD"));
    // The two seconds leave room for the sign-in or sign-out to finish first. The test depends on
    // that order and checks it again further down.
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/users/me"),
                           CannedAnswer::raw(R"({"message": "expired"})", "application/json", 401).after(2000));
    pgr::test::LogCapture log;
    // A stale refusal raises no signal, so its log line is the only sign the test has that it
    // arrived.
    const auto meRefused = [&log] { return log.contains(QStringLiteral("Network error for `users/me`")); };
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    m_api->loginSession(QStringLiteral("SCHOOL"));
    // Stays empty for the sign-out row, where the session must have no token at all.
    QString expected;
    if (signIn) {
        m_api->loginUser(QStringLiteral("mario@example.it"), QStringLiteral("pw"));
        QVERIFY(changed.wait());
        QVERIFY2(!meRefused(), "the refusal came before the sign-in: the order under test did not happen");
        expected = standinapi::token;
        QCOMPARE(m_api->session()->userName(), standinapi::userName);
    } else {
        m_api->logout();
        QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    }
    QCOMPARE(m_api->session()->id(), expected);
    // The limit is well above the two seconds the answer is held back, so a slow machine does not
    // fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(meRefused(), 10000);
    // Whatever the refusal queued has run before the checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_api->session()->id(), expected);
    QCOMPARE(errors.count(), 0);
}

// Crosses the two requests that use "users/me" with the two ways the session can change while the
// answer is pending.
void TestSignIn::lateUsersMeAnswer_data()
{
    QTest::addColumn<bool>("school");
    QTest::addColumn<bool>("signIn");
    QTest::newRow("resume, then a sign-out") << false << false;
    QTest::newRow("resume, then another user signs in") << false << true;
    QTest::newRow("school token, then a sign-out") << true << false;
    QTest::newRow("school token, then another user signs in") << true << true;
}

// The "users/me" answer of a resume (or of a school token) is held by the server
// while the user signs out, or another user signs in by e-mail; when it comes it
// changes nothing: not the session, not its token, not the databases.
void TestSignIn::lateUsersMeAnswer()
{
    QFETCH(bool, school);
    QFETCH(bool, signIn);
    pgr::test::StandInServer& fast = m_servers->fast;
    // Gives mario a database with a token the account answer does not contain, so a late write to
    // it would show at the end.
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginOffline();
    // The default account under another name, answered with its own token. This keeps what luigi's
    // sign-in writes apart from what mario's late answer could write.
    QJsonObject luigi = standinapi::account();
    luigi.insert(QStringLiteral("username"), QStringLiteral("luigi"));
    fast.answer("POST", QStringLiteral("/api/v5/sessions"),
                CannedAnswer::json(QJsonObject{{QStringLiteral("token"), QStringLiteral("T-luigi")},
                                               {QStringLiteral("account"), luigi}}));
    // Holding the answer makes the order certain without any delay: nothing comes back until
    // releaseHeld().
    fast.answer("GET", QStringLiteral("/api/v5/users/me"), CannedAnswer::held());
    pgr::test::LogCapture log;
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    if (school)
        m_api->loginSession(QStringLiteral("SCHOOL"));
    else
        m_api->loginUser();
    // The server must have the request before the session changes; otherwise the late answer would
    // not belong to the earlier session.
    QTRY_COMPARE(fast.heldCount(), 1);

    QString user = QStringLiteral("anonymous");
    QString token;
    if (signIn) {
        m_api->loginUser(QStringLiteral("luigi@example.org"), QStringLiteral("pw"));
        QVERIFY(changed.wait());
        user = QStringLiteral("luigi");
        token = QStringLiteral("T-luigi");
    } else {
        m_api->logout();
    }
    QCOMPARE(m_api->session()->userName(), user);
    QCOMPARE(m_api->session()->id(), token);
    // The sign-in or sign-out has already raised its own signals. The late answer must add none to
    // this number.
    const int changes = changed.count();
    const QString folder = signinOpenFolder();

    // mario's account, as "users/me" answers it.
    fast.releaseHeld(CannedAnswer::json(standinapi::account()));
    // The log line marks the end of the request, as an ignored answer raises no signal that could
    // be awaited.
    QTRY_VERIFY(log.contains(QStringLiteral("Endpoint request finished:  \"users/me\"")));
    // Whatever the answer queued has run before the checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changed.count(), changes);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_api->session()->userName(), user);
    QCOMPARE(m_api->session()->id(), token);
    QCOMPARE(signinReadFile(appState()), user.toUtf8());
    QCOMPARE(signinOpenFolder(), folder);
    if (signIn) {
        QCOMPARE(pgr::User().findById(1).getUserName(), user);
        QCOMPARE(pgr::User().findById(1).getUserSession(), token);
    }
    // mario's own database keeps his stored token.
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("mario")));
    QCOMPARE(pgr::User().findById(1).getUserSession(), QStringLiteral("STORED"));
}

// Three exchanges, two redirect codes and two targets make twelve rows, each with a name that
// tells them apart in the results.
void TestSignIn::credentialsStayOnTheirHost_data()
{
    QTest::addColumn<QString>("exchange"); // "password", "secret" or "id token"
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sameHost");
    for (const char* exchange : {"password", "secret", "id token"}) {
        for (int status : {307, 308}) {
            QTest::addRow("%s, %d to another host", exchange, status)
                << QString::fromLatin1(exchange) << status << false;
            QTest::addRow("%s, %d on the same host", exchange, status)
                << QString::fromLatin1(exchange) << status << true;
        }
    }
}

// A 307 or 308 repeats the body: the password, the client secret and the id
// token follow it on their own host only.
void TestSignIn::credentialsStayOnTheirHost()
{
    QFETCH(QString, exchange);
    QFETCH(int, status);
    QFETCH(bool, sameHost);
    // A server of its own stands for the foreign host. That it recorded no request is the proof
    // that nothing was sent there.
    pgr::test::StandInServer other;
    // True for the code exchange only. The "id token" row is a Google sign-in too, but it goes to
    // the API server like the password does.
    const bool google = exchange == QLatin1String("secret");
    pgr::test::StandInServer& asked = google ? m_servers->main : m_servers->fast;
    const QString path = google                                  ? QStringLiteral("/oauth/token")
                         : exchange == QLatin1String("password") ? QStringLiteral("/api/v5/sessions")
                                                                 : QStringLiteral("/api/v5/sessions-google");
    const QString moved = QStringLiteral("/moved") + path;
    pgr::test::StandInServer& target = sameHost ? asked : other;
    // The redirect closes its connection: the stand-in does not take a body sent
    // again on a kept connection reliably.
    asked.answer("POST", path, CannedAnswer::redirect(target.url(moved), status).withHeader("Connection", "close"));
    // The target has a valid answer even when it is the foreign host. A client that followed the
    // redirect would then sign in, and the test would fail clearly on it.
    target.answer("POST", moved,
                  google ? CannedAnswer::json(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("ID")}})
                         : CannedAnswer::json(standinapi::session()));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // Expected in this one case only, as an expected warning that does not appear would fail the
    // other rows.
    if (!sameHost && google) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^google Error")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^retrieve google token error: ")));
    }
    if (exchange == QLatin1String("password"))
        m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw-secret"));
    else if (google)
        m_api->retrieveGoogleTokenFromCode(QStringLiteral("4/a"), QStringLiteral("client-id"),
                                           QStringLiteral("http://127.0.0.1:3434/"), QStringLiteral("v"));
    else
        m_api->loginUserFromGoogle(QStringLiteral("ID"));
    if (sameHost) {
        // The same host gets the body again, and the sign-in goes through.
        QVERIFY(changed.wait());
        QCOMPARE(target.count("POST", moved), 1);
        // The body must be repeated as well as the method: an empty POST at the new path would not
        // carry the credentials.
        QVERIFY(!target.last(moved).body.isEmpty());
        return;
    }
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), ApiV5Manager::CONNECTION_ERROR_MESSAGE);
    if (google)
        QCOMPARE(asked.count("POST", path), 1);
    QCOMPARE(other.requests().size(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
}

// A sign-in of another user than the one whose database is open ends that user's
// session first: the screens' windows are asked to close while that database is still
// open, and only once they have does the next one open. A window that stays cancels
// the sign-in without a text (the window said why): the database, the session and the
// last user stay. The user whose database is open signing in again ends nothing.
void TestSignIn::anotherUsersSessionEndsFirst_data()
{
    // "school" picks the kind of sign-in and "closed" is the answer the windows give, so both
    // outcomes are tried for both kinds.
    QTest::addColumn<bool>("school");
    QTest::addColumn<bool>("closed");
    QTest::newRow("e-mail, the windows close") << false << true;
    QTest::newRow("e-mail, a window stays") << false << false;
    QTest::newRow("school token, the windows close") << true << true;
    QTest::newRow("school token, a window stays") << true << false;
}

void TestSignIn::anotherUsersSessionEndsFirst()
{
    QFETCH(bool, school);
    QFETCH(bool, closed);
    const QString before = signinOpenFolder();
    // Keeps the callback the client hands over, which lets the test stop in the middle of the
    // sign-in, look at the state and then decide how the windows answer.
    std::function<void(bool)> answer;
    QStringList asked;
    // Notes which folder is open at the moment of asking and does not answer yet. An empty second
    // handler is enough here.
    pgr::SessionEnd::setScreens(
        [&](std::function<void(bool)> given) {
            asked << signinOpenFolder();
            answer = std::move(given);
        },
        {});
    // The handler refers to local variables of this test, so it must be taken out on every way
    // out, a failed check included.
    const auto restore = qScopeGuard([] { pgr::SessionEnd::setScreens({}, {}); });
    m_api->session()->setID(QStringLiteral("OLD"));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    if (school)
        m_api->loginSession(QStringLiteral("SCHOOL"));
    else
        m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    // The question comes after the server has accepted the sign-in, so it arrives through the
    // event loop and has to be waited for.
    QTRY_VERIFY(answer);
    QCOMPARE(asked, QStringList{before});
    QCOMPARE(signinOpenFolder(), before);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->lastUser(), QStringLiteral("anonymous"));
    // While the session before ends, its requests (a cloud save of its user's data)
    // are still signed with its own token.
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QCOMPARE(m_api->generateRequest(QStringLiteral("books"), true, 0).rawHeader("Authorization"),
             QByteArray("Bearer OLD"));
    // The rest of the sign-in runs inside this call, which is why the counts are compared right
    // after it without waiting.
    answer(closed);
    if (closed) {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(signinOpenFolder(), userFolder(standinapi::userName));
        QCOMPARE(m_api->lastUser(), standinapi::userName);
        QCOMPARE(m_api->session()->id(), school ? QStringLiteral("SCHOOL") : standinapi::token);
        // Mario signing in again: nothing of his ends.
        answer = {};
        asked.clear();
        m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
        QVERIFY(changed.wait());
        QVERIFY(asked.isEmpty());
        QCOMPARE(signinOpenFolder(), userFolder(standinapi::userName));
        return;
    }
    QCOMPARE(errors.count(), 1);
    // The error is still raised, since whoever waits for a result must get one, but its text is
    // empty and there is nothing to show.
    QCOMPARE(errors.first().first().toString(), QString());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(signinOpenFolder(), before);
    QCOMPARE(m_api->lastUser(), QStringLiteral("anonymous"));
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
}

// Contents of "app_state" and the user name to be read from them. Blanks and line ends are cut
// off, text after a nul byte is dropped, and a file that is missing, empty or damaged means
// "anonymous".
void TestSignIn::lastUser_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << QByteArray("mario") << true << "mario";
    QTest::newRow("line end") << QByteArray("mario\n") << true << "mario";
    QTest::newRow("blanks") << QByteArray("  mario \r\n") << true << "mario";
    // The explicit length of 10 is needed: five letters, the nul and four more. Without it the
    // array would end at the nul, and the row would test nothing but "mario".
    QTest::newRow("nul byte") << QByteArray("mario\0junk", 10) << true << "mario";
    QTest::newRow("empty") << QByteArray() << true << "anonymous";
    QTest::newRow("missing") << QByteArray() << false << "anonymous";
    QTest::newRow("accented") << QByteArray("nicolò") << true << "nicolò";
    // A user's folder is the name's Base64 form: 189 bytes make 252 characters,
    // 190 make 256, past what a file name can hold.
    QTest::newRow("longest name of a folder") << QByteArray(189, 'a') << true << QString(189, QLatin1Char('a'));
    QTest::newRow("damaged, too long for a folder") << QByteArray(190, 'a') << true << "anonymous";
    QTest::newRow("damaged, far too long") << QByteArray(4000, 'x') << true << "anonymous";
}

// The name is read from the file alone; no user database of that name has to exist.
// userIsLoggedIn() must agree with it, as anything but "anonymous" counts as a signed-in user.
void TestSignIn::lastUser()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, name);
    if (exists)
        QVERIFY(signinWriteFile(appState(), content));
    QCOMPARE(m_api->lastUser(), name);
    QCOMPARE(m_api->userIsLoggedIn(), name != QLatin1String("anonymous"));
}

// loginUser() without arguments resumes the last user: it signs "users/me" with the token stored
// in his row and keeps that token, but takes the account data from the answer.
void TestSignIn::resume()
{
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginUser();
    QVERIFY(changed.wait());
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/users/me")).header("Authorization"),
             QByteArray("Bearer STORED"));
    QCOMPARE(m_api->session()->id(), QStringLiteral("STORED"));
    // The row was stored with "teacher", so "student" shows that the server's answer replaced it.
    QCOMPARE(m_api->session()->role(), QStringLiteral("student")); // from "users/me"
    QCOMPARE(changed.count(), 1);
    // A resume does not ask for the configuration, unlike the e-mail, Google and school sign-ins
    // above.
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/config")), 0);
}

// A resume the server refuses must not sign the user out: he goes on offline with the stored
// session and token.
void TestSignIn::resumeRefusedKeepsToken()
{
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    // Fills the session from the row first, so there is something the refusal could wrongly clear.
    m_api->loginOffline();
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/users/me"), CannedAnswer::empty(401));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    m_api->loginUser();
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 1);
    // Nothing signals the end of an ignored refusal here, so the test gives it time before it
    // counts.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_api->session()->id(), QStringLiteral("STORED"));
    QCOMPARE(m_api->session()->userName(), QStringLiteral("mario"));
}

// "app_state" names luigi while the open database belongs to "anonymous". Both the resume and the
// offline sign-in then fall back to "anonymous" without asking the server.
void TestSignIn::resumeWithoutRow()
{
    QVERIFY(signinWriteFile(appState(), "luigi")); // the open database has no such row
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginUser();
    // Counted without waiting: with no request to make, the signal is raised inside the call.
    QCOMPARE(changed.count(), 1);
    m_api->loginOffline();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QTest::qWait(20);
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 0);
}

// A resume that ends without a session says so, and whether the server no longer
// knows the session: a download refused by the server waits for it. A school
// token refused is a sign-in refused (its own error), not a failed resume.
void TestSignIn::resumeFailureIsTold_data()
{
    QTest::addColumn<bool>("school");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("expired");
    QTest::newRow("resume, 401") << false << 401 << QByteArray(R"({"message": "expired"})") << 1 << true;
    QTest::newRow("resume, 403") << false << 403 << QByteArray() << 1 << true;
    QTest::newRow("resume, 500") << false << 500 << QByteArray("<html>") << 1 << false;
    QTest::newRow("resume, no user name") << false << 200 << QByteArray(R"({"role": "student"})") << 1 << false;
    QTest::newRow("resume, answered") << false << 200 << QByteArray() << 0 << false;
    QTest::newRow("school token, 401") << true << 401 << QByteArray(R"({"message": "expired"})") << 0 << false;
}

void TestSignIn::resumeFailureIsTold()
{
    QFETCH(bool, school);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, failures);
    QFETCH(bool, expired);
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginOffline();
    const bool answered = status == 200 && body.isEmpty();
    if (!answered)
        m_servers->fast.answer("GET", QStringLiteral("/api/v5/users/me"),
                               CannedAnswer::raw(body, "application/json", status));
    QSignalSpy failed(m_api.get(), &ApiV5Manager::resumeFailed);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    if (school)
        m_api->loginSession(QStringLiteral("SCHOOL"));
    else
        m_api->loginUser();
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 1);
    // The school row raises neither of these two signals, so it passes here at once and relies on
    // the pause below.
    QTRY_VERIFY(failed.count() + changed.count() > 0 || school);
    QTest::qWait(50);
    QCOMPARE(failed.count(), failures);
    if (failures)
        QCOMPARE(failed.first().first().toBool(), expired);
    QCOMPARE(changed.count(), answered ? 1 : 0);
    // Holds for all rows: loginOffline() had already set mario, and a failed resume or a refused
    // school token leaves him there.
    QCOMPARE(m_api->session()->userName(), QStringLiteral("mario"));
}

// A sign-in opens the user's own database, which stops the downloads of the one
// open now: while they run, a sign-in from any form (e-mail, Google, the school
// platform) sends nothing and says why, the session and the open database as they
// were. The resume of the same user (a refused download asks for it) goes on.
void TestSignIn::signInsWaitForDownloads_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("e-mail") << 0;
    QTest::newRow("Google code") << 1;
    QTest::newRow("Google id token") << 2;
    QTest::newRow("school token") << 3;
}

void TestSignIn::signInsWaitForDownloads()
{
    QFETCH(int, form);
    bool downloading = true;
    // The third handler answers whether downloads are running. It reads the local flag by
    // reference, so changing the flag later ends the downloads for the client. The guard below
    // must remove it before that variable goes.
    SyncBridge::instance()->setHandlers({[](bool) {}, [] {}, [&downloading] { return downloading; }});
    const auto restore = qScopeGuard([] { SyncBridge::instance()->setHandlers({}); });
    // Lets form 1 get past the exchange once it is allowed; until then this path must not be asked
    // at all.
    m_servers->main.answer("POST", QStringLiteral("/oauth/token"),
                           CannedAnswer::json(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("ID-TOKEN")}}));
    // The same call is made twice, first while downloads run and then after them, so the flag is
    // the only cause of the different outcome.
    const auto signIn = [this, form] {
        switch (form) {
        case 0:
            m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
            break;
        case 1:
            m_api->retrieveGoogleTokenFromCode(QStringLiteral("4/a"), QStringLiteral("client-id"),
                                               QStringLiteral("http://127.0.0.1:3434/"), QStringLiteral("v"));
            break;
        case 2:
            m_api->loginUserFromGoogle(QStringLiteral("ID-TOKEN"));
            break;
        default:
            m_api->loginSession(QStringLiteral("SCHOOL"));
            break;
        }
    };
    const QString folder = signinOpenFolder();
    const QString token = m_api->session()->id();
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    signIn();
    // No waiting is needed: the refusal comes from a check made before any request.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
    QTest::qWait(50);
    // The forms begin at different paths, form 1 at the token exchange and form 3 at "users/me"
    // for example. The sum over all of them fits every row.
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/sessions*")) + m_servers->main.count("/oauth/token") +
                 m_servers->fast.count(QStringLiteral("/api/v5/users/me")),
             0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QCOMPARE(m_api->session()->id(), token);
    QCOMPARE(signinOpenFolder(), folder);

    // The same user's resume is not a sign-in of another.
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginUser();
    QVERIFY(changed.wait());
    QCOMPARE(errors.count(), 1);

    // Once the downloads have ended, the same sign-in goes through.
    downloading = false;
    signIn();
    // The resume above has already made one "users/me" request, so the sum stands at 1. A second
    // request, whichever form sends it, brings it above that.
    QTRY_VERIFY(m_servers->fast.count(QStringLiteral("/api/v5/sessions*")) + m_servers->main.count("/oauth/token") +
                    m_servers->fast.count(QStringLiteral("/api/v5/users/me")) >
                1);
    QCOMPARE(errors.count(), 1);
}

// With 4242 the row is a portal account, with 0 a school one that has no linked account.
void TestSignIn::offlineSignIn_data()
{
    QTest::addColumn<int>("portalId");
    QTest::newRow("portal account") << 4242;
    QTest::newRow("no portal account") << 0;
}

// Builds the session from row 1 alone. The role is the stored "teacher", not the "student" the
// server would give.
void TestSignIn::offlineSignIn()
{
    QFETCH(int, portalId);
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), portalId);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginOffline();
    QCOMPARE(changed.count(), 1);
    Session* session = m_api->session();
    QCOMPARE(session->userName(), QStringLiteral("mario"));
    QCOMPARE(session->id(), QStringLiteral("STORED"));
    QCOMPARE(session->role(), QStringLiteral("teacher"));
    QCOMPARE(session->userID(), QStringLiteral("4c3a6a53-7d43-4a37-8b59-8c7c1f3b0a11"));
    // 4242 gives kind 1, one linked account and the name "portal-mario"; 0 gives kind 3, no
    // account and an empty portal name, although the row does hold "school-mario".
    QCOMPARE(int(session->accountType()), portalId ? 1 : 3);
    QCOMPARE(session->accounts().size(), portalId ? 1 : 0);
    QCOMPARE(session->myoUserName(), portalId ? QStringLiteral("portal-mario") : QString());
    QCOMPARE(session->loggedWithMyo(), portalId != 0);
    QVERIFY(m_api->userIsTeacher());
    QTest::qWait(20);
    QCOMPARE(m_servers->fast.requests().size(), 0); // no request
}

// A sign-out has to finish on this side whatever becomes of its request: new session, empty book
// list and "anonymous" as the last user.
void TestSignIn::offlineSignOut()
{
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginOffline();
    QSignalSpy books(m_api.get(), &ApiV5Manager::booksChanged);
    m_api->session()->setID(QStringLiteral("STORED"));
    m_api->downloadBooks();
    QVERIFY(books.wait());
    QCOMPARE(m_api->books().size(), 1);
    // A QPointer turns null when its object is destroyed, so it can show later that the old
    // session was deleted and not merely replaced.
    QPointer<Session> before = m_api->session();

    // The network is gone: the DELETE fails, the sign-out happens anyway.
    m_servers.reset();
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->logout();
    QCOMPARE(changed.count(), 1);
    // The first signal came from the download, the second from the sign-out emptying the list.
    QCOMPARE(books.count(), 2);
    QVERIFY(m_api->books().isEmpty());
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));
    QVERIFY(m_api->session()->id().isEmpty());
    QVERIFY(m_api->session() != before.data());
    QCOMPARE(signinReadFile(appState()), QByteArray("anonymous"));
    QVERIFY(!m_api->userIsLoggedIn());
    // No "login" entry, as no SessionManager is set up here. It also shows that loginOffline()
    // above reported nothing.
    QCOMPARE(m_analytics, (QStringList{"send", "point anonymous"}));
    // Waited for, since the old session may be released only once the event loop runs again.
    QTRY_VERIFY(before.isNull());                                             // the old session is released
    QCOMPARE(pgr::User().findById(1).getUserName(), QStringLiteral("mario")); // row untouched
}

// The server is told to drop the session, and that request must carry the old token even though
// the sign-out clears it.
void TestSignIn::signOutDeletesTheServerSession()
{
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginOffline();
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    // Set up before the sign-out so that its log line cannot be missed. That line is the sign that
    // the answer was handled, which makes the error count below meaningful.
    pgr::test::LogCapture log;
    m_api->logout();
    QTRY_COMPARE(m_servers->fast.count("DELETE", QStringLiteral("/api/v5/sessions")), 1);
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/sessions")).header("Authorization"),
             QByteArray("Bearer STORED"));
    // The answer without a token is the sign-out's: logged, no error.
    QTRY_VERIFY(log.lines().contains(QStringLiteral("Logout")));
    QCOMPARE(errors.count(), 0);
}

// The role is compared with its exact spelling: "Teacher" with a capital letter is not a teacher.
void TestSignIn::teacherRole()
{
    for (const auto& [role, teacher] : {std::pair{"teacher", true}, {"Teacher", false}, {"student", false}}) {
        m_api->session()->update(
            {{QStringLiteral("username"), QStringLiteral("u")}, {QStringLiteral("role"), QString::fromLatin1(role)}});
        QCOMPARE(m_api->userIsTeacher(), teacher);
    }
}

// A resume raises userSessionChanged, but SessionManager passes on a change of user only when the
// name differs from the last one it saw. The sign-out then does differ, and still is no login
// event.
void TestSignIn::sessionManagerSameUserSilent()
{
    storeUser(QStringLiteral("mario"), QStringLiteral("STORED"), 4242);
    m_api->loginOffline();
    SessionManager manager;
    // Set up after the offline sign-in, so that it starts from "mario". Set up earlier, it would
    // see the step from "anonymous" to him as a change.
    manager.setup(m_api.get());
    QCOMPARE(manager.lastUserName(), QStringLiteral("mario"));
    QSignalSpy userChanged(&manager, &SessionManager::userChanged);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginUser();
    QVERIFY(changed.wait());
    QCOMPARE(userChanged.count(), 0);
    QVERIFY(m_analytics.isEmpty());

    m_api->logout();
    QCOMPARE(userChanged.count(), 1);
    QCOMPARE(manager.lastUserName(), QStringLiteral("anonymous"));
    QVERIFY(!m_analytics.join(QLatin1Char(',')).contains(QStringLiteral("login")));
}

// The counterpart of the test above: luigi is the known user and mario signs in, which gives one
// userChanged and one login event.
void TestSignIn::sessionManagerOtherUser()
{
    storeUser(QStringLiteral("luigi"), QStringLiteral("STORED"), 1);
    m_api->loginOffline();
    SessionManager manager;
    manager.setup(m_api.get());
    QSignalSpy userChanged(&manager, &SessionManager::userChanged);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    QVERIFY(changed.wait());
    QCOMPARE(userChanged.count(), 1);
    // Filtered to the login entries, because the "send" and "point" entries of the sign-in are not
    // what this test is about.
    QCOMPARE(m_analytics.filter(QStringLiteral("login")), QStringList{QStringLiteral("login mario|")});
}

// In the disc edition a change of user is still passed on, but nothing is reported to analytics.
// The change is made by hand, by updating the session and raising the signal, so no server is
// involved.
void TestSignIn::sessionManagerDiscEdition()
{
    SessionManager manager;
    manager.setup(m_api.get());
    Globals::dvdMode = true;
    QSignalSpy userChanged(&manager, &SessionManager::userChanged);
    m_api->session()->update({{QStringLiteral("username"), QStringLiteral("mario")}});
    Q_EMIT m_api->userSessionChanged();
    // Put back before the checks, because a failed check leaves the function at once.
    Globals::dvdMode = false;
    QCOMPARE(userChanged.count(), 1);
    QVERIFY(m_analytics.isEmpty());
}

void TestSignIn::sessionManagerTellsTheListener()
{
    // Without the analytics side's own operations the sign-in event reaches the
    // configured listener, on its thread.
    AnalyticsBridge::setHandlers({});
    // Declared before the listener, so the listener is destroyed first and its thread object after
    // it.
    QThread analyticsThread;
    SignInListener listener;
    // From here on a queued call to the listener runs on the other thread, and only that thread
    // may hand the object back.
    listener.moveToThread(&analyticsThread);
    analyticsThread.start();
    Globals::listener = &listener;
    SessionManager manager;
    manager.setup(m_api.get());
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    m_api->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("pw"));
    QVERIFY(changed.wait());
    m_api->logout(); // no event for "anonymous"
    // A queued call made after the sign-in's runs after it; it also hands the
    // listener back to this thread.
    QStringList logins;
    QThread* testThread = thread();
    // Blocking until the lambda has run gives two things: the events queued earlier have been
    // delivered, and the local variables it refers to are still alive. It relies on the two
    // threads being different, as this kind of call would lock up on a single one.
    QMetaObject::invokeMethod(
        &listener,
        [&] {
            // Copied on the listener's own thread, where login() writes the list, so the two
            // cannot overlap.
            logins = listener.logins;
            listener.moveToThread(testThread);
        },
        Qt::BlockingQueuedConnection);
    // The thread must have ended before its QThread object is destroyed. quit() asks its event
    // loop to stop and wait() makes sure it has.
    analyticsThread.quit();
    QVERIFY(analyticsThread.wait());
    // One entry for two changes of user: mario's sign-in is reported and the sign-out to
    // "anonymous" is not.
    QCOMPARE(logins, QStringList{QStringLiteral("mario|")});
}

// Provides a main() with a QCoreApplication, which the event loop, the network and the application
// property need, and without a display. The moc include after it is needed because classes with
// Q_OBJECT are defined in this source.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
