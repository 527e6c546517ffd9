#include "account/logingooglewindow.h"
#include "account/loginvrsdwindow.h"
#include "account/loginwebview.h"
#include "apifixture.h"
#include "loopback/loopbacklistener.h"
#include "foundation/pgconfig.h"
#include "tests/support/hangbound.h"
#include "foundation/refusedaddress.h"
#include "tests/support/hostileclient.h"
#include "tests/support/logcapture.h"
#include "tests/support/otherlistener.h"
#include "tests/support/otherprocess.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/standinsignin.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "web/loopbackgate.h"
#include "windowshots.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/support/webenginesanitizer.h"

using pgr::test::CannedAnswer;
namespace standinsignin = pgr::test::standinsignin;

namespace {

// A test's address with the window's redirect port ("{port}") and another one
// ("{otherPort}") in it.
QString withRedirectPorts(QString address)
{
    const quint16 port = LoginGoogleWindow::redirectPort();
    return address.replace(QStringLiteral("{otherPort}"), QString::number(port + 1))
        .replace(QStringLiteral("{port}"), QString::number(port));
}

QString windowsState(const LoginGoogleWindow& window)
{
    return QUrlQuery(window.authorizationUrl()).queryItemValue(QStringLiteral("state"));
}

QString windowsChallenge(const LoginGoogleWindow& window)
{
    return QUrlQuery(window.authorizationUrl()).queryItemValue(QStringLiteral("code_challenge"));
}

QString s256(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The other process's part: it listens on 127.0.0.1 at the port it is given, reports
// "listening" (or "refused"), and holds the port until it is ended.
void holdLoopbackPort(int report, const void* argument)
{
    const auto port = *static_cast<const quint16*>(argument);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0) {
        pgr::test::OtherProcess::report(report, "refused");
        return;
    }
    pgr::test::OtherProcess::report(report, "listening");
    for (;;)
        ::pause();
}

// Waits until the view has finished loading a page whose address satisfies `reached`.
bool windowsLoaded(QWebEngineView* view, const std::function<bool(const QUrl&)>& reached)
{
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    while (!reached(view->url()) || finished.isEmpty()) {
        finished.clear();
        if (!finished.wait(20000))
            return false;
    }
    return true;
}

} // namespace

class TestLoginWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;

    // Google's page now sends the browser back with the code: the sign-in goes on
    // and ends signed in.
    void signsInThroughTheView(LoginGoogleWindow& window)
    {
        pgr::test::installGoogleRoutes(m_servers->main);
        QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
        QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
        QVERIFY(window.webView()->openDocument(window.authorizationUrl()));
        QVERIFY(close.wait(20000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
    }

    // Google's page stays put instead of sending the browser back at once, so
    // that a test hands the window the addresses itself.
    void quietAuthorization()
    {
        m_servers->main.answer("GET", QStringLiteral("/o/oauth2/v2/auth"),
                               pgr::test::htmlPage(QStringLiteral("Google")));
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void googleAuthorizationAddress();
    void googlePortTakenByAnotherProcess();
    void googleRedirects_data();
    void googleRedirects();
    void googleIdentityProviderRestarts();
    void googleSignUpAndErrors();
    void googleSignUpPageTheViewMayNotOpen_data();
    void googleSignUpPageTheViewMayNotOpen();
    void googleEndToEnd();
    void googleSignUpThenAuthorizationAgain();
    void googleForgedRedirectsThroughTheView_data();
    void googleForgedRedirectsThroughTheView();
    void googleRedirectPortFloodedByAnotherProcess_data();
    void googleRedirectPortFloodedByAnotherProcess();
    void googleRedirectPortChurnedByAnotherAccount();

    void schoolRedirects_data();
    void schoolRedirects();
    void schoolEndToEnd();
    void schoolRedirectOnAnotherHostThroughTheView();
    void schoolStartAtThisComputer_data();
    void schoolStartAtThisComputer();
    void schoolRefusedTokenPutsOldOneBack();
    void schoolWindowPlacedOverItsOwner();
};

void TestLoginWindows::initTestCase()
{
    // As start-up installs it: without a gate the sign-in views load nothing.
    LoginWebView::setProfileGuard(&pgr::web::guardSignInProfile);
    // The windows take a redirect port the system gave this test, so that another
    // program of the computer that holds 3434 decides nothing of what is seen here.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    LoginGoogleWindow::setRedirectPort(probe.serverPort());
}

void TestLoginWindows::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    pgr::test::installGoogleRoutes(m_servers->main);
    pgr::test::installSchoolRoutes(m_servers->main);
    m_api = m_servers->client();
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
}

void TestLoginWindows::cleanup()
{
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

void TestLoginWindows::googleAuthorizationAddress()
{
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    QVERIFY(window.listening());
    QCOMPARE(window.size(), QSize(920, 700));
    const QUrl address = window.authorizationUrl();
    QCOMPARE(address.adjusted(QUrl::RemoveQuery), m_api->settings().googleAuthUrl);
    const QUrlQuery query(address);
    QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-id"));
    QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email profile"));
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
             LoginGoogleWindow::redirectUrl().toString());
    // The address the provider knows, where the tests do not listen.
    const quint16 testsPort = LoginGoogleWindow::redirectPort();
    LoginGoogleWindow::setRedirectPort(LoginGoogleWindow::defaultRedirectPort);
    QCOMPARE(LoginGoogleWindow::redirectUrl(), QUrl(QStringLiteral("http://127.0.0.1:3434/")));
    LoginGoogleWindow::setRedirectPort(testsPort);
    QVERIFY(windowsState(window).size() >= 16);
    // A PKCE challenge of SHA-256 (43 characters of base64url), the verifier kept.
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    QCOMPARE(windowsChallenge(window).size(), 43);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(windowsChallenge(window)).hasMatch());
    // Each window asks with a state and a challenge of its own.
    QString first = windowsState(window);
    {
        LoginGoogleWindow other(nullptr, m_api.get());
        QVERIFY(windowsState(other) != first);
        QVERIFY(windowsChallenge(other) != windowsChallenge(window));
    }
}

// Another process of the computer (another account's, when the test runs as root)
// listens on the redirect port before the window opens: the sign-in does not start,
// no provider page is loaded, and the window says why.
void TestLoginWindows::googlePortTakenByAnotherProcess()
{
    const quint16 port = LoginGoogleWindow::redirectPort();
    pgr::test::OtherProcess other;
    QVERIFY(other.start(&holdLoopbackPort, &port));
    QCOMPARE(other.nextReport(20000), QByteArray("listening"));
    pgr::test::LogCapture log;
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.listening());
    auto* notice = window.findChild<QLabel*>(QStringLiteral("portTakenNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), LoginGoogleWindow::portTakenText());
    QVERIFY(notice->text().contains(QStringLiteral("non è possibile accedere con Google")));
    QVERIFY(!window.webView()->isVisible());
    QVERIFY(window.authorizationUrl().isEmpty());
    QVERIFY(window.webView()->url().isEmpty());
    QVERIFY(log.contains(QStringLiteral("is taken by another program")));
    // The close button still closes it.
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    window.findChild<QPushButton*>()->click();
    QCOMPARE(close.count(), 1);
    pgr::test::saveShot(window, QStringLiteral("google-port-taken.png"));
    QCOMPARE(m_servers->main.count("GET", QStringLiteral("/o/oauth2/v2/auth")), 0);
    // Once the other process has gone, a new window signs in as usual.
    other.stop();
    quietAuthorization();
    LoginGoogleWindow next(nullptr, m_api.get());
    QVERIFY(next.listening());
    QTRY_COMPARE(m_servers->main.count("GET", QStringLiteral("/o/oauth2/v2/auth")), 1);
}

void TestLoginWindows::googleRedirects_data()
{
    QTest::addColumn<QString>("address"); // "{state}" stands for the window's state
    QTest::addColumn<bool>("exchanged");
    QTest::newRow("state and code") << "http://127.0.0.1:{port}/?state={state}&code=4%2Fa" << true;
    QTest::newRow("code first, more items")
        << "http://127.0.0.1:{port}/?code=4%2Fa&scope=email&state={state}&x=code" << true;
    QTest::newRow("wrong state") << "http://127.0.0.1:{port}/?state=forged&code=4%2Fa" << false;
    QTest::newRow("no state") << "http://127.0.0.1:{port}/?code=4%2Fa" << false;
    QTest::newRow("no code") << "http://127.0.0.1:{port}/?state={state}&error=access_denied" << false;
    QTest::newRow("empty code") << "http://127.0.0.1:{port}/?state={state}&code=" << false;
    QTest::newRow("other host") << "http://evil.example/?state={state}&code=4%2Fa" << false;
    QTest::newRow("redirect text in the path")
        << "http://evil.example/http://127.0.0.1:{port}/?state={state}&code=4%2Fa" << false;
    QTest::newRow("other port") << "http://127.0.0.1:{otherPort}/?state={state}&code=4%2Fa" << false;
    QTest::newRow("other path") << "http://127.0.0.1:{port}/x?state={state}&code=4%2Fa" << false;
    QTest::newRow("https") << "https://127.0.0.1:{port}/?state={state}&code=4%2Fa" << false;
}

void TestLoginWindows::googleRedirects()
{
    quietAuthorization();
    QFETCH(QString, address);
    QFETCH(bool, exchanged);
    LoginGoogleWindow window(nullptr, m_api.get());
    const QString state = windowsState(window);
    pgr::test::LogCapture log;
    window.on_webPageChange(QUrl(withRedirectPorts(address).replace(QStringLiteral("{state}"), state)));
    if (exchanged) {
        QTRY_COMPARE(m_servers->main.count("POST", QStringLiteral("/oauth/token")), 1);
        QCOMPARE(m_servers->main.last(QStringLiteral("/oauth/token")).jsonBody().value(QStringLiteral("code")),
                 QJsonValue(QStringLiteral("4/a")));
        // A second visit of the same address is no new sign-in.
        window.on_webPageChange(QUrl(withRedirectPorts(address).replace(QStringLiteral("{state}"), state)));
        QTest::qWait(50);
        QCOMPARE(m_servers->main.count("POST", QStringLiteral("/oauth/token")), 1);
    } else {
        QTest::qWait(50);
        QCOMPARE(m_servers->main.count("POST", QStringLiteral("/oauth/token")), 0);
    }
    for (const QString& line : log.lines())
        // (not as part of an address of the stand-ins: "...:1234/api/")
        QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("(^|[^0-9])4/a"))) &&
                     !line.contains(QStringLiteral("4%2Fa")),
                 qPrintable(line));
}

void TestLoginWindows::googleIdentityProviderRestarts()
{
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    const QUrl before = window.authorizationUrl();
    window.on_webPageChange(m_servers->main.url(QStringLiteral("/signup")));
    QCOMPARE(window.authorizationUrl(), before);
    window.on_webPageChange(m_servers->main.url(QStringLiteral("/google/app/login?from=signup")));
    QVERIFY(window.authorizationUrl() != before);
    QTRY_COMPARE(window.webView()->url(), window.authorizationUrl());
}

void TestLoginWindows::googleSignUpAndErrors()
{
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    Q_EMIT m_api->sessionRequireSignup(m_servers->main.url(QStringLiteral("/signup")).toString());
    QTRY_COMPARE(window.webView()->url(), m_servers->main.url(QStringLiteral("/signup")));
    QCOMPARE(close.count(), 0);
    Q_EMIT m_api->sessionError(QStringLiteral("Account sospeso"));
    QCOMPARE(close.count(), 1);
    window.findChild<QPushButton*>()->click();
    QCOMPARE(close.count(), 2);
}

// The portal's sign-up answer names a page the window may not open: a listener of this
// computer the view may not reach (another port, the computer's name, no host), or no web
// page at all. The window says so in place of the loopback page, asks nothing of that
// address, and stays until the user closes it.
void TestLoginWindows::googleSignUpPageTheViewMayNotOpen_data()
{
    QTest::addColumn<QString>("address");
    // {fast}: the fast stand-in's address, which the view may not reach; {port}: the
    // main stand-in's port, which it may, at its address alone.
    QTest::newRow("another listener of this computer") << QStringLiteral("{fast}signup");
    QTest::newRow("the computer's name") << QStringLiteral("http://localhost:{port}/signup");
    QTest::newRow("no host") << QStringLiteral("http:///signup");
    QTest::newRow("no address") << QString();
    QTest::newRow("blanks") << QStringLiteral(" \u00a0\t");
    QTest::newRow("a file of this computer") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("a script") << QStringLiteral("javascript:alert(1)");
}

void TestLoginWindows::googleSignUpPageTheViewMayNotOpen()
{
    QFETCH(QString, address);
    address.replace(QStringLiteral("{fast}"), m_servers->fast.url(QStringLiteral("/")).toString());
    address.replace(QStringLiteral("{port}"), QString::number(m_servers->main.url(QStringLiteral("/")).port()));
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.webView()->url(), window.authorizationUrl());
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    Q_EMIT m_api->sessionRequireSignup(address);
    auto* notice = window.findChild<QLabel*>(QStringLiteral("signUpRefusedNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), LoginGoogleWindow::signUpRefusedText());
    QVERIFY(!window.webView()->isVisible());
    QTest::qWait(100);
    QCOMPARE(window.webView()->url(), window.authorizationUrl());
    QCOMPARE(m_servers->fast.count("GET", QStringLiteral("/signup")), 0);
    QCOMPARE(m_servers->main.count("GET", QStringLiteral("/signup")), 0);
    QCOMPARE(close.count(), 0);
    if (QTest::currentDataTag() == QLatin1String("another listener of this computer"))
        pgr::test::saveShot(window, QStringLiteral("google-signup-refused.png"));
    window.findChild<QPushButton*>()->click();
    QCOMPARE(close.count(), 1);
}

void TestLoginWindows::googleEndToEnd()
{
    pgr::test::LogCapture log;
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    // Authorization page, redirect to the loopback address, code exchange,
    // sign-in with the id token.
    QVERIFY(close.wait(20000));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
    const QJsonObject exchange = m_servers->main.last(QStringLiteral("/oauth/token")).jsonBody();
    QCOMPARE(exchange.value(QStringLiteral("code")).toString(), standinsignin::googleCode);
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/sessions-google")).jsonBody().value(QStringLiteral("token")),
             QJsonValue(standinsignin::googleIdToken));
    // The pages are asked for in Italian.
    QVERIFY(m_servers->main.last(QStringLiteral("/o/oauth2/v2/auth")).header("Accept-Language").startsWith("it"));
    // The authorization carried the challenge and the exchange its verifier, which
    // travelled nowhere else.
    const pgr::test::RecordedRequest authorization = m_servers->main.last(QStringLiteral("/o/oauth2/v2/auth"));
    QCOMPARE(authorization.queryItem(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    const QString verifier = exchange.value(QStringLiteral("code_verifier")).toString();
    QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
    QCOMPARE(s256(verifier), authorization.queryItem(QStringLiteral("code_challenge")));
    QVERIFY(!authorization.query.toString(QUrl::FullyDecoded).contains(verifier));
    // Neither the client secret nor the code, the verifier and tokens reach the log.
    QCOMPARE(exchange.value(QStringLiteral("client_secret")).toString(), m_api->settings().googleClientSecret);
    for (const QString& secret : {m_api->settings().googleClientSecret, standinsignin::googleCode,
                                  standinsignin::googleIdToken, pgr::test::standinapi::token, verifier}) {
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestLoginWindows::googleSignUpThenAuthorizationAgain()
{
    // The portal first knows no account for the Google user: it sends the
    // window to its sign-up page, which ends on the identity provider's Google
    // login; the window asks Google again and this time the portal signs in.
    int googleSignIns = 0;
    const QUrl signup = m_servers->main.url(QStringLiteral("/signup-google"));
    m_servers->fast.route("POST", QStringLiteral("/api/v5/sessions-google"), [&](const pgr::test::RecordedRequest&) {
        if (++googleSignIns == 1)
            return CannedAnswer::json(QJsonObject{{QStringLiteral("redirectUrl"), signup.toString()}}, 403);
        return CannedAnswer::json(pgr::test::standinapi::session());
    });
    m_servers->main.answer(
        "GET", QStringLiteral("/signup-google"),
        CannedAnswer::raw("<!DOCTYPE html><html><body><h1>Registrati</h1>"
                          "<script>location.href = '/google/app/login?from=signup';</script></body></html>",
                          "text/html; charset=utf-8"));
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    QSignalSpy signups(m_api.get(), &ApiV5Manager::sessionRequireSignup);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    QVERIFY(close.wait(20000));
    QCOMPARE(signups.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(googleSignIns, 2);
    QCOMPARE(m_servers->main.count("GET", QStringLiteral("/signup-google")), 1);
    // Two authorizations, each with a state of its own, each code exchanged once.
    const QList<pgr::test::RecordedRequest> authorizations =
        m_servers->main.requests("GET", QStringLiteral("/o/oauth2/v2/auth"));
    QCOMPARE(authorizations.size(), 2);
    QVERIFY(authorizations.at(0).queryItem(QStringLiteral("state")) !=
            authorizations.at(1).queryItem(QStringLiteral("state")));
    QCOMPARE(m_servers->main.count("POST", QStringLiteral("/oauth/token")), 2);
    QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
}

void TestLoginWindows::googleForgedRedirectsThroughTheView_data()
{
    // Where Google's page sends the browser; "{state}" stands for the window's
    // state, "{other}" for the root of a second server (another loopback port, as
    // another account of the computer may listen on).
    QTest::addColumn<QString>("target");
    QTest::newRow("forged state") << "http://127.0.0.1:{port}/?state=forged&code=4%2Fa";
    QTest::newRow("no state") << "http://127.0.0.1:{port}/?code=4%2Fa";
    QTest::newRow("another loopback port") << "{other}?state={state}&code=4%2Fa";
    QTest::newRow("redirect text at another loopback port")
        << "{other}?next=http://127.0.0.1:{port}/&state={state}&code=4%2Fa";
    QTest::newRow("another loopback port by name") << "{otherByName}?state={state}&code=4%2Fa";
}

// No code is taken from a forged redirect; the view's pages reach nothing of this
// computer but the window's listener and the provider: a page at another loopback
// port is refused before a byte reaches it.
void TestLoginWindows::googleForgedRedirectsThroughTheView()
{
    QFETCH(QString, target);
    pgr::test::StandInServer other;
    other.answer("GET", QStringLiteral("/"), pgr::test::htmlPage(QStringLiteral("Altro")));
    const QString otherRoot = other.url(QStringLiteral("/")).toString();
    const QString otherByName = QStringLiteral("http://localhost:%1/").arg(other.port());
    const auto targetFor = [&](const QString& state) {
        return QUrl(withRedirectPorts(target)
                        .replace(QStringLiteral("{state}"), state)
                        .replace(QStringLiteral("{otherByName}"), otherByName)
                        .replace(QStringLiteral("{other}"), otherRoot));
    };
    m_servers->main.route("GET", QStringLiteral("/o/oauth2/v2/auth"), [&](const pgr::test::RecordedRequest& r) {
        return CannedAnswer::redirect(targetFor(r.queryItem(QStringLiteral("state"))));
    });
    pgr::test::LogCapture log;
    LoginGoogleWindow window(nullptr, m_api.get());
    QSignalSpy close(&window, &LoginGoogleWindow::closeGoogleWindowRequested);
    window.show();
    const QUrl expected = targetFor(windowsState(window));
    const bool elsewhere = target.startsWith(QLatin1String("{other"));
    if (elsewhere) {
        // Refused before the engine follows the redirect: the page stays where it was.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("navigation refused by the gate")), 20000);
        QVERIFY(!window.webView()->gateAllows(expected));
    } else {
        QVERIFY(windowsLoaded(window.webView()->viewer(), [&](const QUrl& url) {
            return url.adjusted(QUrl::RemoveQuery) == expected.adjusted(QUrl::RemoveQuery);
        }));
    }
    if (QTest::currentDataTag() == QLatin1String("forged state"))
        pgr::test::saveShot(window, QStringLiteral("google-loopback.png"), window.webView());
    QTest::qWait(50);
    QCOMPARE(m_servers->main.count("POST", QStringLiteral("/oauth/token")), 0);
    QCOMPARE(close.count(), 0);
    QCOMPARE(other.requests().size(), 0);
}

void TestLoginWindows::googleRedirectPortFloodedByAnotherProcess_data()
{
    QTest::addColumn<bool>("anotherAccount"); // the process runs as uid 65534
    QTest::addColumn<QByteArray>("head");     // sent once
    QTest::addColumn<QByteArray>("chunk");    // then `chunks` times
    QTest::addColumn<qint64>("chunks");
    const QByteArray piece(64 * 1024, 'a');
    const qint64 gib = (qint64(1) << 30) / piece.size();
    const QByteArray visit = "GET /?state=x&code=y HTTP/1.1\r\nHost: 127.0.0.1:3434\r\n\r\n";
    QByteArray chunked = QByteArray::number(piece.size() - 10, 16) + "\r\n" + piece.left(piece.size() - 10) + "\r\n";
    for (const bool other : {false, true}) {
        const char* who = other ? "another account" : "the user's account";
        QTest::addRow("%s: a body of 1 GiB announced by its length", who)
            << other << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:3434\r\nContent-Length: 1073741824\r\n\r\n")
            << piece << gib;
        QTest::addRow("%s: a chunked body of 1 GiB", who)
            << other << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:3434\r\nTransfer-Encoding: chunked\r\n\r\n")
            << chunked << gib;
        QTest::addRow("%s: a header line of 1 GiB", who)
            << other << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:3434\r\nX-Line: ") << piece << gib;
        QTest::addRow("%s: a request line of 1 GiB", who) << other << QByteArray("GET /") << piece << gib;
        QTest::addRow("%s: a method of 1 GiB", who) << other << QByteArray() << piece << gib;
        QTest::addRow("%s: 100,000 pipelined visits, never read", who)
            << other << QByteArray() << visit.repeated(1000) << qint64(100);
    }
}

// Another process of the computer sends the window's redirect listener what no
// browser sends while the window is open. One of the user's own account meets the
// bounds of a connection: the listener keeps no more of it than a head, so the
// program's memory hardly grows, and closes the connection long before the stream
// ends. One of another account (when the test runs as root) is refused as it comes,
// before a byte of it is read. The real redirect then signs in as usual.
void TestLoginWindows::googleRedirectPortFloodedByAnotherProcess()
{
    QFETCH(bool, anotherAccount);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, chunk);
    QFETCH(qint64, chunks);
    if (anotherAccount && ::geteuid() != 0)
        QSKIP("acting as another account (uid 65534) takes a test run as root");
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QVERIFY(window.listening());
    QVERIFY(windowsLoaded(window.webView()->viewer(), [&](const QUrl& url) {
        return url.adjusted(QUrl::RemoveQuery) == m_api->settings().googleAuthUrl;
    }));
    const qint64 before = pgr::test::statusKiB("VmRSS");
    QVERIFY(before > 0);
    QVERIFY(pgr::test::resetPeakMemory());

    pgr::test::Flood flood;
    flood.port = LoginGoogleWindow::redirectPort();
    flood.head = head;
    flood.chunk = chunk;
    flood.chunks = chunks;
    pgr::test::OtherProcess other;
    QVERIFY(other.start(&pgr::test::sendFlood, &flood, anotherAccount));
    QCOMPARE(other.nextReport(20000), QByteArray("connected"));
    // Closed long before the stream's end, after one answer at most (none for another
    // account).
    pgr::test::verifyFloodCutShort(other, flood, anotherAccount ? 0 : 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window.redirectListener()->refusedConnections(), anotherAccount ? 1 : 0);
    const qint64 grown = pgr::test::statusKiB("VmHWM") - before;
    QVERIFY2(grown < pgr::test::kFewMegabytesKiB, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
    QTRY_COMPARE(window.redirectListener()->connectionCount(), 0);

    signsInThroughTheView(window);
}

// Another account's churn at the redirect port while the window is open: 2,000
// connections that send nothing and 60 that send a byte a second, each opened again as
// soon as the listener ends it, for 30 s. Every visit of the redirect address in the
// window's view meanwhile loads within a second more than the slowest visit without the
// churn; the event loop turns within 100 ms of its processor time; the program's memory
// stays within 16 MB of what it was before, during the churn and after it; the other
// account gets not a byte; and the real redirect then signs in.
void TestLoginWindows::googleRedirectPortChurnedByAnotherAccount()
{
    quietAuthorization();
    LoginGoogleWindow window(nullptr, m_api.get());
    window.show();
    QVERIFY(window.listening());
    QWebEngineView* view = window.webView()->viewer();
    QVERIFY(windowsLoaded(
        view, [&](const QUrl& url) { return url.adjusted(QUrl::RemoveQuery) == m_api->settings().googleAuthUrl; }));
    // The engine's cache and history grow with every page it loads: kept out, so that
    // the memory measured is what the churn costs.
    view->page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    int visits = 0;
    // A visit of the redirect address with a state that is not the window's (the
    // window takes no code from it): the time its page took to load, -1 when it did not.
    const auto visit = [&] {
        QUrl url = LoginGoogleWindow::redirectUrl();
        url.setQuery(QStringLiteral("state=visit%1&code=x").arg(++visits));
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QElapsedTimer took;
        took.start();
        if (!window.webView()->openDocument(url) || !loaded.wait(30000) || !loaded.first().first().toBool())
            return qint64(-1);
        const qint64 ms = took.elapsed();
        const QString text = pgr::test::runScript(view->page(), QStringLiteral("document.body.textContent")).toString();
        view->history()->clear();
        return text.contains(QStringLiteral("Stiamo caricando la pagina")) ? ms : qint64(-1);
    };
    QVERIFY(visit() >= 0);
    const qint64 idleMost = pgr::test::slowestLoad(visit, 10);
    QVERIFY(idleMost >= 0);
    // The kernel told every connection of the view as the program's own.
    QCOMPARE(window.redirectListener()->refusedConnections(), 0);

    constexpr int churnMs = 30000;
    pgr::test::LoopWatch watch;
    pgr::test::AccountChurn churn;
    const QString why = churn.start(LoginGoogleWindow::redirectPort(), churnMs);
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    // The other process forked: that is the test's own time.
    watch.restartTurns();
    // The visits, then the sign-in, while the churn goes on.
    const pgr::test::ChurnLoads loads = pgr::test::loadWhileChurning(visit, churnMs - 5000, 100);
    signsInThroughTheView(window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(churn.waitForEnd(60000));
    watch.stop();
    pgr::test::verifyChurnKeptOut(loads, idleMost, watch, window.redirectListener()->refusedConnections(), churn);
}

void TestLoginWindows::schoolRedirects_data()
{
    QTest::addColumn<QString>("address"); // "{root}" stands for the main host's root
    QTest::addColumn<QString>("token");
    QTest::newRow("token and more") << "{root}usertokens/?token=T&x=1"
                                    << "T";
    QTest::newRow("encoded token") << "{root}usertokens/?x=1&token=a%2Bb%3D"
                                   << "a+b=";
    QTest::newRow("no token") << "{root}usertokens/?x=1"
                              << "";
    QTest::newRow("other host") << "http://evil.example/usertokens/?token=T"
                                << "";
    QTest::newRow("redirect further on") << "http://evil.example/?next={root}usertokens/&token=T"
                                         << "";
    QTest::newRow("other path") << "{root}usertokens/x?token=T"
                                << "";
}

void TestLoginWindows::schoolRedirects()
{
    QFETCH(QString, address);
    QFETCH(QString, token);
    m_api->session()->setID(QStringLiteral("OLD"));
    LoginVrsdWindow window(nullptr, m_api.get());
    QSignalSpy close(&window, &LoginVrsdWindow::closeVRSDWindowRequested);
    pgr::test::LogCapture log;
    const QUrl url(
        QString(address).replace(QStringLiteral("{root}"), m_servers->main.url(QStringLiteral("/")).toString()));
    window.on_webPageChange(url);
    QVERIFY(!window.addressLabel()->text().isEmpty());
    if (token.isEmpty()) {
        QCOMPARE(close.count(), 0);
        QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
        QVERIFY(!QCoreApplication::instance()->property("login_origin").isValid());
        QTest::qWait(50);
        QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 0);
        return;
    }
    QCOMPARE(close.count(), 1);
    QCOMPARE(QCoreApplication::instance()->property("login_origin").toString(), QStringLiteral("vorsaDigitale"));
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 1);
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/users/me")).header("Authorization"),
             "Bearer " + token.toUtf8());
    QVERIFY(!window.addressLabel()->text().contains(QStringLiteral("token=") + token));
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("token=") + token), qPrintable(line));
}

void TestLoginWindows::schoolEndToEnd()
{
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_startUrl"),
                                            m_servers->main.url(QStringLiteral("/school/login")).toString());
    pgr::test::LogCapture log;
    LoginVrsdWindow window(nullptr, m_api.get());
    QVERIFY(window.addressLabel()->text().startsWith(m_servers->main.url(QStringLiteral("/school/login")).toString()));
    window.show();
    QSignalSpy close(&window, &LoginVrsdWindow::closeVRSDWindowRequested);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::userSessionChanged);
    QVERIFY(close.wait(20000));
    QVERIFY(changed.wait());
    QCOMPARE(m_api->session()->id(), standinsignin::schoolToken);
    QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
    const pgr::test::RecordedRequest start = m_servers->main.last(QStringLiteral("/school/login"));
    QCOMPARE(start.queryItem(QStringLiteral("targetUrl")), m_api->vorsaDigitaleRedirectURL().toString());
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/users/me")).header("Authorization"),
             "Bearer " + standinsignin::schoolToken.toUtf8());
    // A school sign-in fetches the configuration again.
    QTRY_COMPARE(m_servers->fast.count(QStringLiteral("/api/v5/config")), 1);
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(standinsignin::schoolToken), qPrintable(line));
}

void TestLoginWindows::schoolRedirectOnAnotherHostThroughTheView()
{
    // The platform's page sends the browser to the redirect's path with a
    // token, but on another server (another computer of the test's private
    // network): no sign-in.
    if (!pgr::test::PrivateNetwork::entered())
        QSKIP("no private network here (not root): no other computer to send the browser to");
    pgr::test::StandInServer other(pgr::test::PrivateNetwork::listenRemote());
    QVERIFY(other.isListening());
    other.answer("GET", QStringLiteral("/usertokens/"), pgr::test::htmlPage(QStringLiteral("Altro")));
    const QUrl elsewhere = other.url(QStringLiteral("/usertokens/?token=T&x=1"));
    m_servers->main.answer("GET", QStringLiteral("/school/elsewhere"), CannedAnswer::redirect(elsewhere));
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_startUrl"),
                                            m_servers->main.url(QStringLiteral("/school/elsewhere")).toString());
    m_api->session()->setID(QStringLiteral("OLD"));
    LoginVrsdWindow window(nullptr, m_api.get());
    QSignalSpy close(&window, &LoginVrsdWindow::closeVRSDWindowRequested);
    window.show();
    QVERIFY(windowsLoaded(window.webView()->viewer(), [&](const QUrl& url) { return url == elsewhere; }));
    QCOMPARE(other.count(QStringLiteral("/usertokens/")), 1);
    // The address line follows the page, without its token.
    QVERIFY(window.addressLabel()->text().startsWith(other.url(QStringLiteral("/usertokens/")).toString()));
    QVERIFY(!window.addressLabel()->text().contains(QStringLiteral("token=T")));
    pgr::test::saveShot(window, QStringLiteral("school-window.png"), window.webView());
    QTest::qWait(50);
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 0);
    QCOMPARE(close.count(), 0);
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QVERIFY(!QCoreApplication::instance()->property("login_origin").isValid());
}

void TestLoginWindows::schoolStartAtThisComputer_data()
{
    QTest::addColumn<QString>("start"); // PORT: the other listener's port
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:PORT/login" << false;
    QTest::newRow("[::1]") << "http://[::1]:PORT/login" << true;
    QTest::newRow("127.0.0.2") << "http://127.0.0.2:PORT/login" << false;
    QTest::newRow("[::ffff:127.0.0.1]") << "http://[::ffff:127.0.0.1]:PORT/login" << false;
    QTest::newRow("2130706433") << "http://2130706433:PORT/login" << false;
    QTest::newRow("localhost") << "http://localhost:PORT/login" << false;
    QTest::newRow("0.0.0.0") << "http://0.0.0.0:PORT/login" << false;
    QTest::newRow("https at 127.0.0.1") << "https://127.0.0.1:PORT/login" << false;
    // The platform's own page sends the browser on to such an address.
    QTest::newRow("a redirect of the platform to 127.0.0.1") << "REDIRECT" << false;
}

// The configuration's start address of the school platform at another listener of
// this computer (another account's, whose page would send the view to the redirect
// address with a token of its choosing): the window shows no page of it, says in
// Italian that the address is not allowed, nothing reaches the listener, and the
// program signs into nobody's session.
void TestLoginWindows::schoolStartAtThisComputer()
{
    QFETCH(QString, start);
    QFETCH(bool, ipv6);
    pgr::test::OtherListener other;
    if (!other.listen(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, 0))
        QSKIP("no listener of that family here");
    const QUrl chosen = m_api->vorsaDigitaleRedirectURL().toString() + QStringLiteral("?token=CHOSEN");
    other.page =
        "<!DOCTYPE html><html><body><script>location.href = '" + chosen.toEncoded() + "';</script></body></html>";
    if (start == QLatin1String("REDIRECT")) {
        m_servers->main.answer("GET", QStringLiteral("/school/local"),
                               CannedAnswer::redirect(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(other.port()))));
        start = m_servers->main.url(QStringLiteral("/school/local")).toString();
    }
    start.replace(QStringLiteral("PORT"), QString::number(other.port()));
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_startUrl"), start);
    m_api->session()->setID(QStringLiteral("OLD"));
    LoginVrsdWindow window(nullptr, m_api.get());
    QSignalSpy close(&window, &LoginVrsdWindow::closeVRSDWindowRequested);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.webView()->viewer()->title(), pgr::refusedAddressTitle(), 20000);
    QCOMPARE(other.connections, 0);
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/users/me")), 0);
    QCOMPARE(close.count(), 0);
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
    QVERIFY(!QCoreApplication::instance()->property("login_origin").isValid());
    // The address line still names the address asked for, not the message's.
    QVERIFY(!window.addressLabel()->text().startsWith(QStringLiteral("data:")));
    if (QTest::currentDataTag() == QByteArrayLiteral("127.0.0.1"))
        pgr::test::saveShot(window, QStringLiteral("school-window-refused.png"), window.webView());
    // The page on show is the program's own, not a redirect's: no sign-in from it.
    window.on_webPageChange(window.webView()->url());
    QCOMPARE(close.count(), 0);
}

void TestLoginWindows::schoolRefusedTokenPutsOldOneBack()
{
    m_api->session()->setID(QStringLiteral("OLD"));
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/users/me"), CannedAnswer::empty(401));
    LoginVrsdWindow window(nullptr, m_api.get());
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    window.on_webPageChange(m_servers->main.url(QStringLiteral("/usertokens/?token=BAD")));
    QVERIFY(errors.wait());
    QCOMPARE(m_api->session()->id(), QStringLiteral("OLD"));
}

void TestLoginWindows::schoolWindowPlacedOverItsOwner()
{
    QWidget owner;
    owner.setGeometry(100, 80, 1200, 900);
    owner.show();
    LoginVrsdWindow window(&owner, m_api.get());
    window.show();
    QCOMPARE(window.pos(), QPoint(100 + (1200 - 920) / 2, 80 + (900 - 700) / 2 + 100));
    QCOMPARE(window.size(), QSize(920, 700));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

int main(int argc, char** argv)
{
    // Before any thread: the test's own network, with another computer in it.
    pgr::test::PrivateNetwork::enter();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLoginWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginwindows.moc"
