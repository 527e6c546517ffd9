// The content stack's web opener: web addresses and local pages in the in-app
// browser, signed-in addresses of the publisher through the REST stand-in, portals
// and the map site in the system browser, forms outside, and what is never signed in
// or opened.
#include "foundation/globals.h"
#include "reader/contentstack.h"
#include "reader/webenginewidget.h"
#include "tests/account/apifixture.h"
#include "tests/reader/readerfixture.h"
#include "tests/reader/webappserver.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/webpagecalls.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineSettings>

using pgr::test::CannedAnswer;

// Drives a ContentStack with content maps and checks where each address ends up: in a browser
// widget of the stack, in the system browser, or nowhere. Two local servers stand in for the
// network: one answers the token exchange, the other serves a small page. The book fixture is
// shared by the whole run, while the servers and the API client are rebuilt around each test and
// reached through Globals::apiManager. A test scripts the exchange before it opens content, then
// waits on signals, because page loads and exchanges finish only in the event loop.
class TestWebOpener : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase, so pages written into its unit folder are seen
    // by later tests; each test gives its page its own file name.
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    // Owned here, while Globals::apiManager holds only a raw pointer to it.
    std::unique_ptr<ApiV5Manager> m_api;
    std::unique_ptr<pgr::test::StandInServer> m_site;

    // Counts from zero in every test and data row, because init builds new servers. Zero means
    // that no sign-in was even attempted.
    int tokenRequests() const { return m_servers->main.count("GET", QStringLiteral("/api/v5/tokenizedUrl")); }
    // The exchange answers with a page of the site stand-in carrying a token.
    void answerTokensWith(const QString& url)
    {
        m_servers->main.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"),
                               CannedAnswer::json(QJsonObject{{QStringLiteral("url"), url}}));
    }
    // A page of the first unit, "pagine/<name>", titled `title`; its path, empty when it
    // could not be written.
    QString unitPage(const QString& name, const QByteArray& title) const
    {
        const QString file = m_fixture->unitFolder(0) + "/pagine/" + name;
        // QFile creates a missing file but not a missing folder, so "pagine" has to exist before
        // the page is opened for writing.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile page(file);
        const QByteArray html = "<html><head><title>" + title + "</title></head><body>pagina</body></html>";
        // A short write counts as a failure too. The file is closed when `page` goes out of scope,
        // so its content is on disk before the caller uses the path.
        return page.open(QIODevice::WriteOnly) && page.write(html) == html.size() ? file : QString();
    }
    // Null both when the stack is empty and when its current widget is of another class; a test
    // that means "empty" checks the count as well.
    WebEngineWidget* browserOf(ContentStack& stack) const
    {
        return qobject_cast<WebEngineWidget*>(stack.stackedWidget()->currentWidget());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the fixture is built, so that paths taken from QStandardPaths from here on
        // are the test locations and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
    }
    void cleanupTestCase() { m_fixture.reset(); }
    // Runs before each test function and also before each data row, so no scripted answer or
    // request count carries over.
    void init()
    {
        m_servers = std::make_unique<pgr::test::ApiStandIns>();
        m_api = m_servers->client(QStringLiteral("T"));
        m_api->setOnline(true);
        Globals::apiManager = m_api.get();
        m_site = std::make_unique<pgr::test::StandInServer>();
        // The pattern covers every path, so a test can invent addresses such as "/pagina" or
        // "/area?token=abc" and still get a page that loads.
        m_site->answer("GET", QStringLiteral("/**"),
                       CannedAnswer::raw("<html><head><title>Sito</title></head><body>ok</body></html>", "text/html"));
    }
    void cleanup()
    {
        // The global pointer is cleared before the client it points to is destroyed; in the other
        // order it would dangle for a moment.
        Globals::apiManager = nullptr;
        m_api.reset();
        m_servers.reset();
        m_site.reset();
    }

    void anAddressOpensInTheBrowserBesideThePage()
    {
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.resize(600, 500);
        stack.setup(nullptr, m_fixture->unit(0));
        // The spies are attached before openContent because their counts are read straight after
        // it, with no wait: these signals have to come during the call itself.
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        QSignalSpy alert(&stack, &ContentStack::showBrowserAlert);
        QSignalSpy expand(&stack, &ContentStack::requestExpandSplit);
        const QUrl address = m_site->url(QStringLiteral("/pagina"));
        // Blanks around the address are dropped.
        stack.openContent({}, {{"type", "browser"}, {"asset", "  " + address.toString() + " "}, {"pgrid", "web-1"}});
        WebEngineWidget* browser = browserOf(stack);
        QVERIFY(browser);
        QCOMPARE(stack.webEngine(), browser);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(alert.count(), 1);
        QCOMPARE(expand.count(), 1);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(tokenRequests(), 0);
        // Attaching this spy after openContent misses nothing, since the load can only finish once
        // wait() runs the event loop.
        QSignalSpy ready(browser, &WebEngineWidget::webPageReady);
        QVERIFY(ready.wait(20000));
        // The address was passed with two blanks before it and one after; the page's address must
        // equal the bare one.
        QCOMPARE(browser->viewer()->url(), address);
        QCOMPARE(stack.externalOffer(browser).value("type").toString(), QStringLiteral("browser"));
        QCOMPARE(browser->property("contentMap").toMap().value("pgrid").toString(), QStringLiteral("web-1"));
        // The same item again only comes to front.
        stack.openContent({}, {{"type", "browser"}, {"asset", address.toString()}, {"pgrid", "web-1"}});
        // A second widget for the same "pgrid" would make this 2.
        QCOMPARE(stack.stackedWidget()->count(), 1);
    }

    void aLocalPageWithItsQuery()
    {
        const QString file = unitPage("locale.html", "Locale");
        QVERIFY(!file.isEmpty());
        // The page comes from the program's loopback server, never from the file.
        pgr::test::StandInServer files;
        // Has to come before openContent: it sets the server address on which
        // Globals::resolveInternalUrl builds, both for the stack and for the expected address
        // below.
        pgr::test::serveLocalFiles(files);
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, {{"type", "browser"},
                               {"asset", "pagine/locale.html"},
                               {"assetAbsolutePath", file},
                               {"query", "capitolo=2&x=y"}});
        WebEngineWidget* browser = browserOf(stack);
        QVERIFY(browser);
        QSignalSpy ready(browser, &WebEngineWidget::webPageReady);
        QVERIFY(ready.wait(20000));
        // The expected address is built in two steps, the file's server address and then the
        // query, so a query lost or escaped into the path would make the comparison fail.
        QUrl served = Globals::resolveInternalUrl(file);
        served.setQuery(QStringLiteral("capitolo=2&x=y"));
        QCOMPARE(browser->viewer()->url(), served);
        QCOMPARE(browser->viewer()->title(), QStringLiteral("Locale"));
        // One request at the server for exactly this path shows that the page travelled over HTTP;
        // the query is not part of the path counted.
        QCOMPARE(files.count("GET", file), 1);
        // Read as a page of the server, not as local content.
        QWebEngineSettings* settings = browser->viewer()->page()->settings();
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    }

    // A book's file named by its "file:" address comes from the server like any book's
    // document; an address of another scheme opens nothing and says so.
    void fileAndOtherSchemes()
    {
        const QString file = unitPage("indirizzo.html", "Indirizzo");
        QVERIFY(!file.isEmpty());
        pgr::test::StandInServer files;
        pgr::test::serveLocalFiles(files);
        {
            pgr::test::ScriptedResponder answers;
            ContentStack stack;
            stack.setup(nullptr, m_fixture->unit(0));
            // No "assetAbsolutePath" is given here, so the file has to be found from the "file:"
            // address itself.
            stack.openContent({}, {{"type", "browser"}, {"asset", QUrl::fromLocalFile(file).toString()}});
            WebEngineWidget* browser = browserOf(stack);
            QVERIFY(browser);
            QSignalSpy ready(browser, &WebEngineWidget::webPageReady);
            QVERIFY(ready.wait(20000));
            QCOMPARE(browser->viewer()->url(), Globals::resolveInternalUrl(file));
            QCOMPARE(browser->viewer()->title(), QStringLiteral("Indirizzo"));
            QVERIFY(answers.boxes.isEmpty());
        }
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.openContent({}, {{"type", "browser"}, {"asset", "ftp://example.org/pagina.html"}});
        QVERIFY(!browserOf(stack));
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QCOMPARE(closed.count(), 1);
        // Exactly one box, and no window left behind: the refusal is complete when openContent
        // returns, as nothing is waited for.
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("resourceNotFound")});
        QCOMPARE(tokenRequests(), 0);
    }

    void thePublishersAddressLoadsSignedIn()
    {
        const QUrl signedIn = m_site->url(QStringLiteral("/area?token=abc"));
        answerTokensWith(signedIn.toString());
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, {{"type", "autologging"}, {"asset", "https://area.orvessa.example/riservata e basta"}});
        WebEngineWidget* browser = browserOf(stack);
        QVERIFY(browser);
        // The browser widget is already there while the exchange is still under way, so the spy is
        // in place before the page starts to load.
        QSignalSpy ready(browser, &WebEngineWidget::webPageReady);
        QVERIFY(ready.wait(20000));
        QCOMPARE(tokenRequests(), 1);
        // The blanks in the asset must reach the exchange intact: an address cut at the first
        // blank, or encoded twice, would differ here.
        QCOMPARE(m_servers->main.last(QStringLiteral("/api/v5/tokenizedUrl")).queryItem("url"),
                 QStringLiteral("https://area.orvessa.example/riservata e basta"));
        QCOMPARE(browser->viewer()->url(), signedIn);
        QCOMPARE(browser->type(), QStringLiteral("autologging"));
        // The button opens the publisher's page signed in again.
        QCOMPARE(stack.externalOffer(browser).value("type").toString(), QStringLiteral("autologging"));
    }

    // Each row pairs the exchange's answer with the address expected in the system browser.
    void portalsLeaveSignedInAndTheirWindowGoes_data()
    {
        QTest::addColumn<QString>("answer"); // "" for a failed exchange
        QTest::addColumn<QString>("opened"); // "" for nothing opened
        const QString portal = QStringLiteral("https://scuola.orvessa.example/corsi");
        QTest::newRow("signed in") << "https://scuola.orvessa.example/corsi?t=1"
                                   << "https://scuola.orvessa.example/corsi?t=1";
        // A status of 500 does not stop the user: the portal opens at its plain address, without a
        // token.
        QTest::newRow("failed exchange") << "" << portal;
        // An answer that did arrive but is not a web address opens nothing, not even the plain
        // portal address used after a failed exchange.
        QTest::newRow("a local file as the answer") << "file:///etc/passwd"
                                                    << "";
        QTest::newRow("another scheme as the answer") << "javascript:alert(1)"
                                                      << "";
    }
    void portalsLeaveSignedInAndTheirWindowGoes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, opened);
        if (answer.isEmpty())
            m_servers->main.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"), CannedAnswer::empty(500));
        else
            answerTokensWith(answer);
        // Collects the addresses that would go to the system browser, so no real browser starts
        // during the test.
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.openContent({}, {{"type", "autologging"}, {"asset", "https://scuola.orvessa.example/corsi"}});
        // The exchange is asynchronous, and the stack reports itself closed only after it ends, so
        // the counts below are final.
        QVERIFY(closed.wait(20000));
        QCOMPARE(tokenRequests(), 1);
        QCOMPARE(system.urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(system.urls.first(), QUrl(opened));
        // Polled because the widget may leave the stack a little after the closed signal.
        QTRY_COMPARE(stack.stackedWidget()->count(), 0);
    }

    void lookAlikesGetNoToken_data()
    {
        QTest::addColumn<QString>("asset");
        // The host is read from its end: this one belongs to evil.example, although it starts with
        // the portal's full name.
        QTest::newRow("portal as a prefix of another host") << "https://scuola.orvessa.example.evil.example/";
        QTest::newRow("portal in the query") << "https://evil.example/?next=https://scuola.orvessa.example/";
        QTest::newRow("publisher in the path") << "https://evil.example/www.orvessa.example";
        // The host is the publisher's, but the scheme is not https, and that alone rules out a
        // token.
        QTest::newRow("plain http on the publisher") << "http://area.orvessa.example/x";
        // Everything before the "@" is user information, so the host here is evil.example.
        QTest::newRow("user part") << "https://www.orvessa.example@evil.example/";
    }
    void lookAlikesGetNoToken()
    {
        QFETCH(QString, asset);
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, {{"type", "autologging"}, {"asset", asset}});
        // A QPointer turns null if the stack deletes the widget while the event loop runs below.
        QPointer<WebEngineWidget> browser = browserOf(stack);
        QVERIFY(browser);
        QCOMPARE(tokenRequests(), 0);
        QVERIFY(system.urls.isEmpty());
        // Compares the requested address and not the current one, because hosts under ".example"
        // do not resolve and the page never arrives.
        QTRY_COMPARE(browser->viewer()->page()->requestedUrl(), QUrl(asset));
        // Nor does the open-externally button sign it in.
        QVERIFY(!stack.externalOffer(browser).isEmpty());
    }

    void theButtonSignsInOnlyThePublisher()
    {
        // Differs from the address set on the button, so an exchange made by mistake would also
        // show in the address that is opened.
        answerTokensWith(QStringLiteral("https://www.orvessa.example/area?t=9"));
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.setupExternalBrowsing(QUrl(QStringLiteral("https://orvessa.example.evil.example/")), "browser");
        auto* open = stack.findChild<QPushButton*>(QStringLiteral("openExternalButton"));
        QVERIFY(open);
        QVERIFY(!open->property("autologging").toBool());
        open->click();
        QCOMPARE(tokenRequests(), 0);
        QCOMPARE(system.urls, QList<QUrl>{QUrl(QStringLiteral("https://orvessa.example.evil.example/"))});
    }

    void formsOpenOutsideWithoutAWindow()
    {
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        QSignalSpy alert(&stack, &ContentStack::showBrowserAlert);
        // The type is "browser", which elsewhere opens the in-app browser; here the address itself
        // sends the content outside.
        stack.openContent({}, {{"type", "browser"}, {"asset", "https://moduli.example/forms/d/e/1/viewform"}});
        // Read without waiting: the form is handed over during openContent, with no exchange in
        // between.
        QCOMPARE(system.urls, QList<QUrl>{QUrl(QStringLiteral("https://moduli.example/forms/d/e/1/viewform"))});
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(alert.count(), 0);
    }

    void theMapSiteOpensOutsideSignedIn()
    {
        answerTokensWith(QStringLiteral("https://mappe.orvessa.example/mappa/12?t=5"));
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.openContent({}, {{"type", "maps"}, {"asset", "https://mappe.orvessa.example/mappa/12"}});
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(closed.wait(20000));
        // The address opened is the exchange's answer, with "t=5", and not the asset that was
        // passed in.
        QCOMPARE(system.urls, QList<QUrl>{QUrl(QStringLiteral("https://mappe.orvessa.example/mappa/12?t=5"))});
        QTRY_COMPARE(stack.stackedWidget()->count(), 0);
    }

    void aLateAnswerLeavesTheNextWindowAlone()
    {
        // The request is received and recorded, but its reply is kept back until releaseHeld,
        // which lets the test choose the moment of the late answer.
        m_servers->main.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"), CannedAnswer::held());
        pgr::test::UrlCatcher system;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy received(&m_servers->main, &pgr::test::StandInServer::requestReceived);
        stack.openContent({}, {{"type", "autologging"}, {"asset", "https://scuola.orvessa.example/a"}});
        // Makes sure the first exchange is really in flight before the second content opens;
        // otherwise the order under test would be left to chance.
        QVERIFY(received.wait(20000));
        // Another content opens before the answer arrives.
        stack.openContent({}, {{"type", "browser"}, {"asset", m_site->url("/b").toString()}});
        WebEngineWidget* second = browserOf(stack);
        QVERIFY(second);
        m_servers->main.releaseHeld(CannedAnswer::json(QJsonObject{{"url", "https://scuola.orvessa.example/a?t=1"}}));
        // The late answer is still honoured: the portal opens outside although its window has been
        // replaced.
        QTRY_COMPARE(system.urls.size(), 1);
        // Closing the first content must not take away the window that is now in front.
        QCOMPARE(browserOf(stack), second);
    }
};

// Supplies main() with an application object and runs the private slots; the moc include after it
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestWebOpener)
#include "tst_webopener.moc"
