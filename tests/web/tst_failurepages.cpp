// The program's page of a failed load, in every kind of view that waits for its content:
// each is given a failed load, shows the program's words in place of the engine's page,
// takes nothing for its content loaded (no load finishes well but the next one asked) nor
// any address for one it went to (a sign-in answer, the browser's address), and its next
// load is the content again.
#include "account/loginwebview.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "tests/support/otherlistener.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"
#include "web/loopbackgate.h"
#include "web/serverreach.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>

using pgr::test::CannedAnswer;

namespace {

constexpr int kWait = 30000;

enum class ViewKind { Content, Browser, SignIn };

// A view of each kind, with the page the program gives it, and the addresses it
// reports as gone to.
struct ShownView
{
    QWebEngineView* view = nullptr;
    QList<QUrl> wentTo;
};

} // namespace

Q_DECLARE_METATYPE(ViewKind)

class TestFailurePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void failedLoadIsNoContent_data();
    void failedLoadIsNoContent();
};

void TestFailurePages::failedLoadIsNoContent_data()
{
    QTest::addColumn<ViewKind>("kind");
    QTest::addColumn<bool>("thisComputer");
    const QList<std::pair<const char*, ViewKind>> kinds{
        {"content view", ViewKind::Content}, {"browser", ViewKind::Browser}, {"sign-in", ViewKind::SignIn}};
    for (const auto& [name, kind] : kinds) {
        QTest::addRow("%s, the server closes the connection", name) << kind << false;
        QTest::addRow("%s, another listener of this computer", name) << kind << true;
    }
}

void TestFailurePages::failedLoadIsNoContent()
{
    QFETCH(ViewKind, kind);
    QFETCH(bool, thisComputer);
    pgr::test::StandInServer server;
    QVERIFY(server.isListening());
    server.answer("GET", QStringLiteral("/libro/pagina.html"),
                  CannedAnswer::raw("<html><head><title>pagina</title></head><body>pagina</body></html>", "text/html"));
    server.answer("GET", QStringLiteral("/libro/chiuso.html"), CannedAnswer::closeConnection());
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
    pgr::test::OtherListener other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));

    ShownView shown; // goes after the views that report to it
    QWidget host;
    std::unique_ptr<LoginWebView> signIn;
    switch (kind) {
    case ViewKind::Content: {
        auto* view = new WebView(&host);
        pgr::web::reachWholeServer(view->page());
        shown.view = view;
        break;
    }
    case ViewKind::Browser: {
        auto* view = new WebView(&host);
        auto* page = new WebPage(QWebEngineProfile::defaultProfile(), view);
        view->setPage(page);
        connect(page, &WebPage::webPageChange, this, [&shown](const QUrl& url) { shown.wentTo << url; });
        shown.view = view;
        break;
    }
    case ViewKind::SignIn:
        LoginWebView::setProfileGuard(&pgr::web::guardSignInProfile);
        signIn = std::make_unique<LoginWebView>(&host);
        connect(signIn.get(), &LoginWebView::webPageChange, this, [&shown](const QUrl& url) { shown.wentTo << url; });
        shown.view = signIn->viewer();
        break;
    }
    host.resize(400, 300);
    QWebEnginePage* page = shown.view->page();
    QSignalSpy finished(shown.view, &QWebEngineView::loadFinished);
    const QUrl failing = thisComputer ? QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(other.port()))
                                      : Globals::resolveInternalUrl(QStringLiteral("/libro/chiuso.html"));
    if (signIn)
        QVERIFY(signIn->openDocument(failing));
    else
        shown.view->load(failing);

    // The load fails and the view says why in the program's words, with no load of its
    // own: the engine's page of the failure takes the program's document. The sign-in view
    // refuses an address of this computer before it is asked, and shows its own page.
    const bool refusedFirst = kind == ViewKind::SignIn && thisComputer;
    const QString said =
        pgr::loadFailureTitle(thisComputer ? pgr::LoadFailure::ThisComputer : pgr::LoadFailure::NotAnswering);
    QTRY_COMPARE_WITH_TIMEOUT(shown.view->title(), said, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished.first().first().toBool(), refusedFirst);
    QVERIFY(pgr::showsLoadFailure(page));
    QCOMPARE(pgr::test::runScript(page, QStringLiteral("document.querySelector('h1').textContent")), QVariant(said));
    for (const QUrl& url : std::as_const(shown.wentTo))
        QVERIFY2(url.scheme() != QLatin1String("data"), "the program's page is no address the view went to");
    QCOMPARE(server.count(QStringLiteral("/libro/pagina.html")), 0);

    // The next load is the content again.
    const QUrl good = Globals::resolveInternalUrl(QStringLiteral("/libro/pagina.html"));
    if (signIn)
        QVERIFY(signIn->openDocument(good));
    else
        shown.view->load(good);
    // Its load is the next the view finishes: none came between.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWait);
    QVERIFY(finished.last().first().toBool());
    QVERIFY(!pgr::showsLoadFailure(page));
    QCOMPARE(shown.view->title(), QStringLiteral("pagina"));
    if (kind != ViewKind::Content)
        QVERIFY(!shown.wentTo.isEmpty() && shown.wentTo.last().path() == good.path());
}

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TestFailurePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failurepages.moc"
