// The in-app browser (title protocol, navigation rules, new windows, console errors,
// authentication, downloads, the inspector) and the web-channel bridge of the local
// web apps (the injected "pg" and the web-app objects), over stand-in pages.
#include "dialogs/savedialog.h"
#include "download/webdownloads.h"
#include "foundation/pgconfig.h"
#include "foundation/safepath.h"
#include "foundation/settingskeys.h"
#include "reader/contentstack.h"
#include "reader/waitloadscreenprogress.h"
#include "reader/webenginewidget.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/localserver.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standindocuments.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "web/appfolder.h"
#include "web/contentsafety.h"
#include "web/jsinjector.h"
#include "web/webappload.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include <unistd.h>

namespace {

// Gives the file address of a page in the browser-pages web app, which initTestCase installs. The
// folder is looked up at each call, so it follows the test user's data location: "page.html"
// becomes the file address of <data location>/webapps/browser-pages/page.html.
QUrl pageUrl(const QString& name)
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                               QStringLiteral("/webapps/browser-pages/") + name);
}

// Where a web app's page is shown: at the program's server, for the same file.
QUrl servedPageUrl(const QString& name)
{
    // Goes through pageUrl and back to a plain path because resolveInternalUrl is given a path.
    // Tests that load a page as a web app compare the view's address with this one, not with the
    // file address they passed in.
    return Globals::resolveInternalUrl(pageUrl(name).toLocalFile());
}

// What is asking when the browser goes.
enum class AskedBy { ProgramDialog, SystemDialog, ReplaceQuestion };

// What a page of a bridge says to the window published as "pg" (or as "nativeApp").
class Listener : public QObject
{
    Q_OBJECT

public:
    // In order of arrival, so tests read the first page's words at index 0 and those of the page
    // loaded after it at index 1.
    QStringList reports;

public Q_SLOTS:
    // A public slot, which is what lets the web channel offer it to a page's script. The text is
    // stored before the signal goes out, so a test woken by reported() finds it in the list.
    void report(const QString& text)
    {
        reports.append(text);
        Q_EMIT reported();
    }

Q_SIGNALS:
    // Carries no text on purpose: tests wait on it with a QSignalSpy and then read the list.
    void reported();
};

// A window that hosts a view with the injected bridge, published as "pg".
class BridgeWindow : public QWidget
{
public:
    // Leaves the window ready for a load: the script, the channel and the published object are in
    // place before an address is given. The name "pg" must match what the injected script reads,
    // channel.objects.pg.
    BridgeWindow()
    {
        view = new QWebEngineView(this);
        // The script runs when a document is created, so it has to be in the page's collection
        // before the first load; a document already open would have no "pg".
        view->page()->scripts().insert(JSInjector::getWebChannel());
        auto* channel = new QWebChannel(view->page());
        channel->registerObject(QStringLiteral("pg"), &listener);
        view->page()->setWebChannel(channel);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        resize(400, 300);
    }
    // Owned by the window as a child widget. The listener below is a plain member, so tests can
    // read its reports as long as the window lives.
    QWebEngineView* view = nullptr;
    Listener listener;
};

// A page whose protected rules the test can ask directly.
class ProbePage : public WebPage
{
public:
    using WebPage::WebPage;
    // Asks for the verdict on a clicked link in the main frame and returns it. Nothing is loaded,
    // so the navigation rules can be tested with addresses that do not exist.
    bool navigate(const QUrl& url)
    {
        return acceptNavigationRequest(url, QWebEnginePage::NavigationTypeLinkClicked, true);
    }
    // Delivers the message as an error, with a fixed line and source, so that only the text
    // decides whether it counts as critical.
    void consoleError(const QString& message)
    {
        javaScriptConsoleMessage(QWebEnginePage::ErrorMessageLevel, message, 3, QStringLiteral("file:///x.js?t=1"));
    }
};

// Whether a picture shows anything dark (text, a heading).
bool hasInk(const QImage& picture)
{
    // With one byte for a pixel, line[x] below is the brightness from 0 (black) to 255 (white). An
    // empty picture has no rows, so the answer is then false.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Looks at every second pixel of every second row, a quarter of the picture. That is enough
    // for a heading, but a mark one pixel wide on an odd row or column can be missed.
    for (int y = 0; y < grey.height(); y += 2) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += 2) {
            if (line[x] < 120)
                return true;
        }
    }
    return false;
}

// Opens the address and waits up to 20 seconds for the browser to say the page is ready; false
// means it did not. The spy is made before the document is opened, so a quick answer is not lost.
bool loadAndWait(WebEngineWidget& browser, const QUrl& url)
{
    QSignalSpy ready(&browser, &WebEngineWidget::webPageReady);
    browser.openDocument(url);
    return ready.wait(20000);
}

} // namespace

// Test cases over one temporary user and one local server, which last for the whole run; the cases
// make their own browsers, views and pages. Some state is shared by the process: the
// authentication, the save dialog hook, PgConfig, the download list and the environment. A case
// that changes one of these must leave it usable for the next, since Qt Test runs the slots in the
// order they are declared.
class TestWebBrowser : public QObject
{
    Q_OBJECT

private:
    // The account the tests run under. Its path is also the guard that keeps a case from removing
    // a download folder outside it.
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Declared after the user, so it is destroyed first even when the members are left to their
    // destructors.
    std::unique_ptr<pgr::test::LocalServer> m_server;

private Q_SLOTS:
    // The order matters: test mode and the temporary user settle where the data location is, the
    // web app is then installed there, and the server comes last. A failed check here makes Qt
    // Test skip the cases.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installWebApp(QStringLiteral("browser-pages")));
        m_server = std::make_unique<pgr::test::LocalServer>();
        QVERIFY(m_server->listening());
    }
    // Takes things down in the reverse order, so the server is gone before the user's folders are.
    void cleanupTestCase()
    {
        m_server.reset();
        m_user.reset();
    }
    // Runs after every case and every data row, also after a failed one. The authentication is
    // static, so without this the credentials of one row would still be set in the next case.
    void cleanup() { WebPage::setAuthentication({}); }

    // --- The in-app browser ---------------------------------------------------

    void loadsBehindTheWaitOverlay()
    {
        // The browser starts with the overlay in front. When webPageReady arrives the overlay must
        // already be gone, so that is checked at once; the change to the viewer and the title may
        // follow a little later and are polled.
        WebEngineWidget browser(nullptr, false);
        browser.resize(640, 420);
        browser.show();
        auto* layout = qobject_cast<QStackedLayout*>(browser.layout());
        QVERIFY(layout);
        QVERIFY(browser.waitOverlay());
        QCOMPARE(layout->currentWidget(), browser.waitOverlay());
        QCOMPARE(browser.waitOverlay()->kind(), WaitLoadScreenProgress::Loading);
        QCOMPARE(browser.type(), QStringLiteral("link"));
        // Off the record and without an HTTP cache, the profile keeps nothing of a visit on disk.
        QVERIFY(browser.getNoCacheProfile()->isOffTheRecord());
        QCOMPARE(browser.getNoCacheProfile()->httpCacheType(), QWebEngineProfile::NoCache);
        QVERIFY(loadAndWait(browser, pageUrl("page.html")));
        QVERIFY(!browser.waitOverlay());
        QTRY_COMPARE(layout->currentWidget(), browser.viewer());
        QTRY_COMPARE(browser.viewer()->title(), QStringLiteral("Pagina"));
        // The page is painted: its dark heading shows in the browser.
        QTRY_VERIFY_WITH_TIMEOUT(hasInk(browser.grab().toImage()), 20000);
        pgr::test::keepPicture(browser.grab().toImage(), QStringLiteral("browser-page"));
    }

    void twoBrowsersShareNothing()
    {
        // The two are made with different values of the second argument, and both must still have
        // a profile of their own; the page has to be running on that profile, not on a default
        // one.
        WebEngineWidget a(nullptr, false);
        WebEngineWidget b(nullptr, true);
        QVERIFY(a.getNoCacheProfile() != b.getNoCacheProfile());
        QCOMPARE(a.viewer()->page()->profile(), a.getNoCacheProfile());
        QCOMPARE(b.getNoCacheProfile()->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    }

    // The words are looked for anywhere in the title. In the row with both, the play word wins:
    // one click is reported and the view does not go full screen.
    void titleProtocol_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("full screen among other text") << "video pagora-fullscreen-on ora" << 0 << true;
        QTest::newRow("play only") << "pagora-play" << 1 << false;
        QTest::newRow("play and full screen") << "pagora-play pagora-fullscreen-on" << 1 << false;
        QTest::newRow("other") << "Un titolo" << 0 << false;
    }
    // Sets the title from inside the page, as a real page would, and checks how the browser
    // reacts. The checks come straight after the title change is heard, so the reaction must have
    // happened by then.
    void titleProtocol()
    {
        QFETCH(QString, title);
        QFETCH(int, clicks);
        QFETCH(bool, fullScreen);
        // The browser gets a parent and a size of its own, 600 by 400 in a window of 700 by 500,
        // so the end of the test can tell whether it came back unchanged.
        QWidget holder;
        holder.resize(700, 500);
        auto* browser = new WebEngineWidget(&holder, false);
        browser->resize(600, 400);
        holder.show();
        QVERIFY(loadAndWait(*browser, pageUrl("page.html")));
        QSignalSpy clicked(browser, &WebEngineWidget::videoClicked);
        QSignalSpy titles(browser->viewer(), &QWebEngineView::titleChanged);
        // The title is made into a script literal, so its text cannot be read as code.
        browser->runJs(QStringLiteral("document.title = ") + JSInjector::literal(title));
        QTRY_VERIFY(!titles.isEmpty());
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(browser->isFullScreen(), fullScreen);
        // In full screen the view has no parent, which makes it a window of its own; in the other
        // rows it must still sit inside the browser. One comparison covers both.
        QCOMPARE(browser->viewer()->parentWidget() == nullptr, fullScreen);
        if (!fullScreen)
            return;
        QVERIFY(browser->viewer()->windowFlags() & Qt::FramelessWindowHint);
        // The page asks to come back: the view is the browser's again.
        titles.clear();
        browser->runJs(QStringLiteral("document.title = 'pagora-fullscreen-off'"));
        QTRY_VERIFY(!titles.isEmpty());
        QVERIFY(!browser->isFullScreen());
        QCOMPARE(browser->viewer()->parentWidget(), browser);
        QCOMPARE(browser->size(), QSize(600, 400));
    }

    // The last three columns are the page's verdict, whether it asks for the split to be closed,
    // and how many addresses go to the system. A quiz address is refused, closes the split and is
    // handed out; the same name in a query is just an ordinary page.
    void navigationRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("outside");
        QTest::newRow("play address") << "pagora-feature://play" << false << false << 0;
        QTest::newRow("play address inside another")
            << "https://x.example/?a=pagora-feature://play" << false << false << 0;
        QTest::newRow("quiz service") << "https://quiz.example/test/1" << false << true << 1;
        QTest::newRow("below the quiz service") << "https://www.quiz.example/t" << false << true << 1;
        QTest::newRow("quiz service in the query") << "https://x.example/?q=quiz.example" << true << false << 0;
        QTest::newRow("a page") << "https://www.example.org/a" << true << false << 0;
    }
    // Each row has a fresh page, so the counts start at zero. An accepted address gives exactly
    // one webPageChange and a refused one gives none.
    void navigationRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QFETCH(bool, closed);
        QFETCH(int, outside);
        // Has to exist before the page is asked, so that an address handed to the system lands in
        // its list and can be counted.
        pgr::test::UrlCatcher system;
        QWebEngineProfile profile;
        // Made after the profile and therefore destroyed before it, as the engine requires of a
        // page and its profile.
        ProbePage page(&profile, nullptr);
        QSignalSpy changes(&page, &WebPage::webPageChange);
        QSignalSpy close(&page, &WebPage::webPage_closeSplit);
        QCOMPARE(page.navigate(QUrl(url)), accepted);
        QCOMPARE(changes.count(), accepted ? 1 : 0);
        QCOMPARE(close.count(), closed ? 1 : 0);
        QCOMPARE(system.urls.size(), outside);
    }

    // Silence alone would prove nothing, as the refused address might only be late. The second
    // script clicks a link 50 ms afterwards; once other.html has arrived, a signal for the earlier
    // address would have been in the list.
    void thePlayAddressLeavesThePageWhereItWas()
    {
        WebEngineWidget browser(nullptr, false);
        QVERIFY(loadAndWait(browser, pageUrl("page.html")));
        QSignalSpy changes(&browser, &WebEngineWidget::webPageChange);
        browser.runJs(QStringLiteral("location.href = 'pagora-feature://play'"));
        // A later navigation is heard; the refused one never was.
        browser.runJs(QStringLiteral("setTimeout(function () { document.getElementById('other').click(); }, 50)"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.viewer()->url().fileName(), QStringLiteral("other.html"), 20000);
        QVERIFY(!changes.isEmpty());
        for (const QList<QVariant>& change : std::as_const(changes))
            QVERIFY(!change.first().toUrl().toString().contains(QLatin1String("pagora-feature")));
    }

    // The type decides who opens a portal: "browser" and "autologging" hand the address over,
    // "external_documents" opens it in place.
    void portalsLeaveTheBrowser_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("browser") << "browser" << true;
        QTest::newRow("autologging") << "autologging" << true;
        QTest::newRow("external documents") << "external_documents" << false;
    }
    // changePage is called directly and its signals are counted at once, with no load to wait for.
    // Exactly one of the two signals is expected: the hand-over or the page change.
    void portalsLeaveTheBrowser()
    {
        QFETCH(QString, type);
        QFETCH(bool, leaves);
        WebEngineWidget browser(nullptr, false);
        browser.setType(type);
        QSignalSpy handed(&browser, &WebEngineWidget::getAutologgingLinkTokenAndOpenExternally);
        QSignalSpy changes(&browser, &WebEngineWidget::webPageChange);
        browser.changePage(QUrl(QStringLiteral("https://scuola.orvessa.example/corso")));
        QCOMPARE(handed.count(), leaves ? 1 : 0);
        QCOMPARE(changes.count(), leaves ? 0 : 1);
        if (leaves) {
            // The signal carries the address, a true flag and the word "autologging". That word is
            // the same when the browser's own type is "browser".
            QCOMPARE(handed.first().at(0).toString(), QStringLiteral("https://scuola.orvessa.example/corso"));
            QCOMPARE(handed.first().at(1).toBool(), true);
            QCOMPARE(handed.first().at(2).toString(), QStringLiteral("autologging"));
        }
        // A look-alike host or a portal named in the query stays.
        handed.clear();
        // This host only begins with the portal's name and really ends in evil.example; the next
        // address has the portal in its query. A test for the name anywhere in the address would
        // hand over both.
        browser.changePage(QUrl(QStringLiteral("https://scuola.orvessa.example.evil.example/")));
        browser.changePage(QUrl(QStringLiteral("https://evil.example/?next=https://scuola.orvessa.example/")));
        QCOMPARE(handed.count(), 0);
    }

    // A script opens the window, and the browser makes a second WebView for it as a child of its
    // own. The first view must stay viewer() and keep its page.
    void aNewWindowIsASecondView()
    {
        WebEngineWidget browser(nullptr, false);
        browser.resize(500, 300);
        browser.show();
        QVERIFY(loadAndWait(browser, pageUrl("page.html")));
        QCOMPARE(browser.findChildren<WebView*>().size(), 1);
        browser.runJs(QStringLiteral("window.open('other.html', '_blank')"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.findChildren<WebView*>().size(), 2, 20000);
        const QList<WebView*> views = browser.findChildren<WebView*>();
        // Takes whichever of the two is not viewer(), so the test does not depend on the order in
        // which findChildren lists them.
        WebView* second = views.first() == browser.viewer() ? views.last() : views.first();
        QVERIFY(second != browser.viewer());
        // Its own wait overlay shows until its page has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(second->url().fileName(), QStringLiteral("other.html"), 20000);
        QTRY_VERIFY(!browser.waitOverlay());
        QCOMPARE(browser.viewer()->url().fileName(), QStringLiteral("page.html"));
    }

    // The setting is a list of fragments split at "|", looked for inside the message with case
    // respected. Empty fragments have to be skipped: "globalThis||" holds two of them, and an
    // empty text is contained in every message.
    void criticalConsoleErrors_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("critical");
        QTest::newRow("named") << "globalThis|Errore grave"
                               << "ReferenceError: globalThis is not defined" << true;
        QTest::newRow("second fragment") << "globalThis|Errore grave"
                                         << "Errore grave nel player" << true;
        QTest::newRow("other error") << "globalThis|Errore grave"
                                     << "TypeError: x is null" << false;
        QTest::newRow("empty setting matches nothing") << ""
                                                       << "TypeError: x is null" << false;
        QTest::newRow("empty fragments match nothing") << "globalThis||"
                                                       << "TypeError: x is null" << false;
        QTest::newRow("case counts") << "globalThis"
                                     << "GLOBALTHIS" << false;
    }
    // Feeds one error straight to the page and counts the requests to open it outside.
    void criticalConsoleErrors()
    {
        QFETCH(QString, setting);
        QFETCH(QString, message);
        QFETCH(bool, critical);
        // The configuration is one object for the process and keeps this value after the row, so a
        // case that depends on the setting sets its own.
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::consoleErrorMessageCritical), setting);
        QWebEngineProfile profile;
        ProbePage page(&profile, nullptr);
        QSignalSpy outside(&page, &WebPage::webPage_openExternally);
        page.consoleError(message);
        QCOMPARE(outside.count(), critical ? 1 : 0);
    }

    // The same rule as above, this time through a real page and the browser that relays the page's
    // signal.
    void aCriticalErrorOfAPageOpensItOutside()
    {
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::consoleErrorMessageCritical),
                                                QStringLiteral("globalThis|Lettore non disponibile"));
        WebEngineWidget browser(nullptr, false);
        QVERIFY(loadAndWait(browser, pageUrl("page.html")));
        QSignalSpy outside(&browser, &WebEngineWidget::openExternally);
        // Two messages that must not count: the critical text as a warning, and an error with
        // another text. They come before the real one, so had either counted, the total below
        // would be more than 1.
        browser.runJs(QStringLiteral("console.warn('Lettore non disponibile'); console.error('Tutto bene')"));
        browser.runJs(QStringLiteral("console.error('Lettore non disponibile')"));
        QVERIFY(outside.wait(10000));
        QCOMPARE(outside.count(), 1);
    }

    // The answer needs https and exactly the configured host. Case does not matter, but a host
    // below it, or one that merely begins with its name, gets nothing.
    void authenticationOnlyForTheConfiguredHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("answered");
        QTest::newRow("configured https host") << "https://riservato.orvessa.example/area" << true;
        QTest::newRow("upper case") << "https://RISERVATO.orvessa.example/" << true;
        QTest::newRow("plain http") << "http://riservato.orvessa.example/area" << false;
        QTest::newRow("other host") << "https://evil.example/area" << false;
        QTest::newRow("below the host") << "https://x.riservato.orvessa.example/" << false;
        QTest::newRow("look-alike") << "https://riservato.orvessa.example.evil.example/" << false;
    }
    // Calls the handler directly with an empty authenticator, so no server is needed. One that is
    // still empty afterwards means the challenge was not answered.
    void authenticationOnlyForTheConfiguredHost()
    {
        QFETCH(QString, url);
        QFETCH(bool, answered);
        WebPage::setAuthentication(
            {QStringLiteral("riservato.orvessa.example"), QStringLiteral("utente"), QStringLiteral("segreto")});
        QWebEngineProfile profile;
        WebPage page(&profile, nullptr);
        QAuthenticator authenticator;
        // Starts listening before the challenge is handled, so whatever the handler logs is
        // caught, in the answered rows as well as in the refused ones.
        pgr::test::LogCapture log;
        page.handleAuthenticationRequired(QUrl(url), &authenticator);
        QCOMPARE(authenticator.user(), answered ? QStringLiteral("utente") : QString());
        QCOMPARE(authenticator.password(), answered ? QStringLiteral("segreto") : QString());
        // Neither value is ever written to the log.
        QVERIFY(!log.contains(QStringLiteral("segreto")));
        QVERIFY(!log.contains(QStringLiteral("utente")));
    }

    // With no host configured even the portal's own address is not a match, so the authenticator
    // must come back without a user.
    void theBuildAnswersNoChallenge()
    {
        // The build's configuration names no host and no credentials.
        QVERIFY(WebPage::authentication().host.isEmpty());
        QVERIFY(WebPage::authentication().user.isEmpty());
        QWebEngineProfile profile;
        WebPage page(&profile, nullptr);
        QAuthenticator authenticator;
        page.handleAuthenticationRequired(QUrl(QStringLiteral("https://www.orvessa.example/")), &authenticator);
        QVERIFY(authenticator.user().isEmpty());
    }

    // The server sends the file as an attachment, which turns the visit into a download. The hook
    // stands in for the save dialog, notes what it was offered, and returns an empty path, which
    // means the user cancelled.
    void aCancelledDownloadDoesNotStart()
    {
        pgr::test::StandInServer files;
        files.answer("GET", QStringLiteral("/doc/scheda.pdf"),
                     pgr::test::CannedAnswer::raw("%PDF-1.4", "application/pdf")
                         .withHeader("Content-Disposition", "attachment; filename=scheda.pdf"));
        QStringList proposed;
        WebEngineWidget::setSaveDialog(
            [&](QWidget*, const QString& caption, const QString& path, const QString& filter) {
                proposed << caption << path << filter;
                return QString();
            });
        WebEngineWidget browser(nullptr, false);
        QSignalSpy finished(&browser, &WebEngineWidget::downloadRequestFinished);
        browser.openDocument(files.url(QStringLiteral("/doc/scheda.pdf")));
        QVERIFY(finished.wait(20000));
        // An empty hook brings back the system's dialog. This one is static and refers to
        // variables of this function, so it must not stay set once the function has returned.
        WebEngineWidget::setSaveDialog({});
        // The signal's argument tells whether the download was started, not whether it ran to its
        // end; here it is false.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(proposed.value(0), QStringLiteral("Salva"));
        QVERIFY(proposed.value(1).endsWith(QLatin1String("/scheda.pdf")));
        QCOMPARE(proposed.value(2), QStringLiteral("Tutti i file (*.*)"));
    }

    // The system's save dialog of a download opens in a folder that is there, with the
    // name proposed: on a new account the download folder it proposes is not there,
    // and the dialog starts in the documents or home folder instead.
    void theSaveDialogStartsInAFolderThatIsThere_data()
    {
        QTest::addColumn<bool>("downloadFolder");
        QTest::newRow("a new account") << false;
        QTest::newRow("a download folder") << true;
    }
    // Uses the real file dialog: it is caught as it appears, its folder and proposed name are
    // read, and it is then rejected so that the browser gets its answer.
    void theSaveDialogStartsInAFolderThatIsThere()
    {
        QFETCH(bool, downloadFolder);
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // The next line deletes the download folder with all it holds. This check comes first so
        // that only a folder inside the temporary user's home can be deleted.
        QVERIFY(downloads.startsWith(m_user->path()));
        QDir(downloads).removeRecursively();
        if (downloadFolder)
            QVERIFY(QDir().mkpath(downloads));
        pgr::test::StandInServer files;
        files.answer("GET", QStringLiteral("/doc/scheda.pdf"),
                     pgr::test::CannedAnswer::raw("%PDF-1.4", "application/pdf")
                         .withHeader("Content-Disposition", "attachment; filename=scheda.pdf"));
        WebEngineWidget::setSaveDialog({});
        QString folder;
        QString name;
        pgr::test::OnFileDialogShown system([&](QFileDialog* shown) {
            QVERIFY(shown);
            folder = shown->directory().absolutePath();
            name = QFileInfo(shown->selectedFiles().value(0)).fileName();
            shown->reject();
        });
        WebEngineWidget browser(nullptr, false);
        QSignalSpy finished(&browser, &WebEngineWidget::downloadRequestFinished);
        browser.openDocument(files.url(QStringLiteral("/doc/scheda.pdf")));
        QVERIFY(finished.wait(20000));
        QVERIFY(system.shown);
        // With a download folder present the dialog must open there; without one the expected
        // place is what dialogStartFolder() gives. The next check makes sure that place exists and
        // can be written to.
        QCOMPARE(folder, downloadFolder ? downloads : pgr::dialogStartFolder());
        QVERIFY(QFileInfo(folder).isDir() && QFileInfo(folder).isWritable());
        QCOMPARE(name, QStringLiteral("scheda.pdf"));
        // Removed again so that the folder does not stay for later cases.
        QDir(downloads).removeRecursively();
    }

    // The page goes on while the user chooses where to save a download: here it has the
    // content stack closed meanwhile (as a critical console error, a frame of the quiz
    // service or a signed-in address does), while the program's save dialog, the
    // system's one or the question before a file is replaced is up; the user then
    // answers. Nothing of the browser that went is used, and the download does not start.
    void theStackClosesWhileTheSaveDialogIsUp_data()
    {
        QTest::addColumn<AskedBy>("askedBy");
        QTest::newRow("the program's dialog") << AskedBy::ProgramDialog;
        QTest::newRow("the system's dialog") << AskedBy::SystemDialog;
        QTest::newRow("the question before replacing") << AskedBy::ReplaceQuestion;
    }
    // Each case closes the stack and forces the browser's deletion while a question is open, then
    // lets the user's answer come back to code whose browser is gone. The checks at the end are
    // shared: one dialog, no report of a finished download, no file written.
    void theStackClosesWhileTheSaveDialogIsUp()
    {
        QFETCH(AskedBy, askedBy);
        pgr::test::StandInServer files;
        pgr::test::installDocumentRoutes(files);
        QTemporaryDir target;
        ContentStack stack;
        stack.setup(nullptr, pgr::Unit());
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        QSignalSpy finished(&stack, &ContentStack::downloadRequestFinished);
        int asked = 0;
        // Becomes null by itself when the profile is deleted, which is how the end of the test
        // sees that the profile went.
        QPointer<QWebEngineProfile> profile;
        // Must be called before the stack is closed, because the profile is reached through the
        // dialog's parent, the browser, which does not survive the closing.
        const auto noteProfile = [&](QWidget* parent) {
            auto* browser = qobject_cast<WebEngineWidget*>(parent);
            profile = browser ? browser->getNoCacheProfile() : nullptr;
        };
        pgr::test::ScriptedResponder answers;
        std::unique_ptr<pgr::test::OnFileDialogShown> system;
        QPointer<QFileDialog> systemDialog;
        // Only the program's dialog measures this itself, so it starts false there and must be set
        // by the hook. For the other two it starts true, and the check at the end adds nothing.
        bool browserWentMeanwhile = askedBy != AskedBy::ProgramDialog;
        switch (askedBy) {
        case AskedBy::ProgramDialog:
            WebEngineWidget::setSaveDialog([&](QWidget* parent, const QString&, const QString&, const QString&) {
                ++asked;
                noteProfile(parent);
                // The dialog's own event loop, in which the stack closes and the browser goes.
                const QPointer<QWidget> browser(parent);
                QEventLoop dialog;
                QObject::connect(&stack, &ContentStack::contentStackClosed, &dialog, &QEventLoop::quit);
                // A zero timer fires only once the event loop below is running, so the stack
                // closes from inside the dialog. The second timer ends the loop after 20 seconds,
                // so a stack that does not close makes the test fail instead of hang.
                QTimer::singleShot(0, &stack, &ContentStack::closeContentStack);
                QTimer::singleShot(20000, &dialog, &QEventLoop::quit);
                dialog.exec();
                // Objects given to deleteLater go only when their deferred delete event is
                // delivered. Sending those events now makes the browser disappear before the hook
                // returns.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                browserWentMeanwhile = !browser;
                // The user still accepts a name although the browser has gone. The last check of
                // the test expects that no file appears under it.
                return target.filePath(QStringLiteral("doc.pdf"));
            });
            break;
        case AskedBy::SystemDialog:
            WebEngineWidget::setSaveDialog({});
            system = std::make_unique<pgr::test::OnFileDialogShown>([&](QFileDialog* shown) {
                ++asked;
                // Held through a QPointer because the closing below can delete the dialog; the
                // plain pointer must not be used after that.
                systemDialog = shown;
                noteProfile(shown ? shown->parentWidget() : nullptr);
                stack.closeContentStack();
                // The browser goes inside the dialog's event loop, as it would while a person chooses.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // The dialog went with the browser, its parent; one still up gets an answer.
                if (systemDialog) {
                    systemDialog->selectFile(target.filePath(QStringLiteral("doc.pdf")));
                    // accept() is protected in QFileDialog but public in QDialog, so the call goes
                    // through the base class.
                    static_cast<QDialog*>(systemDialog.data())->accept();
                }
            });
            break;
        case AskedBy::ReplaceQuestion: {
            // A file of the name with the address's suffix is there: the question comes
            // after "doc" is picked, and the stack closes while it is up. The user keeps
            // the file, which would show the dialog again.
            QFile existing(target.filePath(QStringLiteral("doc.pdf")));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("the user's own file");
            existing.close();
            // Returns "doc" without a suffix. With the address's suffix it becomes doc.pdf, which
            // was just written, and that is what brings up the question.
            WebEngineWidget::setSaveDialog([&](QWidget* parent, const QString&, const QString&, const QString&) {
                ++asked;
                noteProfile(parent);
                return target.filePath(QStringLiteral("doc"));
            });
            answers.whileAsked = [&](const MessageBoxRequest&) {
                stack.closeContentStack();
                // The browser goes inside the question's event loop, as it would while a person reads.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            };
            // Keeping the file would normally lead back to the dialog. With the browser gone it
            // must not, so the count of dialogs has to stay at 1.
            answers.answerNext(QMessageBox::No);
            break;
        }
        }
        // Opens the attachment as browser content of the stack. From here the download, the dialog
        // and the closing all happen inside the wait for contentStackClosed.
        const QUrl document = files.url(pgr::test::standindocuments::attachmentPdfPath);
        stack.openContent({}, {{"type", "browser"}, {"asset", document.toString()}});
        QCOMPARE(stack.stackedWidget()->count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
        WebEngineWidget::setSaveDialog({});
        QCOMPARE(asked, 1);
        QVERIFY(browserWentMeanwhile);
        QVERIFY(!systemDialog);
        // Only the replace case may ask anything; the other two must reach the end without a
        // message box.
        QCOMPARE(answers.operations(),
                 askedBy == AskedBy::ReplaceQuestion ? QStringList{"replaceDownload"} : QStringList());
        QVERIFY(!stack.webEngine());
        QCOMPARE(stack.stackedWidget()->count(), 0);
        // The profile outlived the request it was sending, and then went too.
        QTRY_VERIFY(!profile);
        QCOMPARE(finished.count(), 0);
        // The file is there only in the replace case, where the test wrote it itself; in the other
        // two its presence would mean that the download had started.
        QCOMPARE(QFileInfo::exists(target.filePath(QStringLiteral("doc.pdf"))), askedBy == AskedBy::ReplaceQuestion);
    }

    // A browser closed while a download it started still runs: the download ends with
    // the browser's profile, and its report to the shared download list reaches nothing
    // of the browser that is going.
    void aBrowserClosedWhileItsDownloadRuns()
    {
        // Starts a download that does not complete, then deletes the browser under it. The point
        // is that the end of the download is no longer relayed through the browser being
        // destroyed.
        QTemporaryDir folder;
        pgr::test::StandInServer files;
        files.answer("GET", QStringLiteral("/doc/lungo.pdf"),
                     pgr::test::CannedAnswer::stalled("%PDF-1.4 the beginning", 1 << 20)
                         .withHeader("Content-Disposition", "attachment; filename=lungo.pdf"));
        WebEngineWidget::setSaveDialog([&](QWidget*, const QString&, const QString&, const QString&) {
            return folder.filePath(QStringLiteral("lungo.pdf"));
        });
        DownloadWidget* rows = DownloadManager::manager()->showManager();
        // The download list is shared by the process, so the test counts from what is already
        // there. The new row is the last one, and its index equals the old count: with 2 rows
        // before, it is at index 2.
        const int rowsBefore = rows->list()->count();
        QPointer<WebEngineWidget> browser(new WebEngineWidget(nullptr, false));
        QSignalSpy finished(browser.data(), &WebEngineWidget::downloadRequestFinished);
        QSignalSpy relayed(browser.data(), &WebEngineWidget::externalDocumentDownloadEnded);
        browser->openDocument(files.url(QStringLiteral("/doc/lungo.pdf")));
        QVERIFY(finished.wait(20000));
        WebEngineWidget::setSaveDialog({});
        // True here means the download was accepted and has begun, although the signal's name
        // speaks of the request as finished.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(rows->list()->count(), rowsBefore + 1);
        // Deletes the browser, and its profile with it, while the transfer is open. The spy
        // outlives its sender, so its count can still be read.
        delete browser.data();
        QVERIFY(!browser);
        QCOMPARE(relayed.count(), 0);
        // The row's widget is found through its item, so it is deleted while the item is still in
        // the list. takeItem then gives up ownership of the item, which is why it has to be
        // deleted here.
        delete rows->list()->itemWidget(rows->list()->item(rowsBefore));
        delete rows->list()->takeItem(rowsBefore);
    }

    // A name typed without the address's suffix gets it after the dialog: a file
    // of the full name is replaced only when the user says so, otherwise the
    // dialog comes back with the full name.
    void aDownloadReplacesAFileOnlyWhenAsked_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replace") << QMessageBox::Yes << true;
        QTest::newRow("keep") << QMessageBox::No << false;
    }
    // The hook returns "scheda", the suffix makes it scheda.pdf, and that file exists, so the
    // question comes up with the answer prepared for the row. The file's bytes at the end show
    // whether the answer was respected.
    void aDownloadReplacesAFileOnlyWhenAsked()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, replaced);
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("scheda.pdf"));
        {
            // The block closes the file, so its content is on disk before the download looks at
            // it.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file");
        }
        pgr::test::StandInServer files;
        files.answer("GET", QStringLiteral("/doc/scheda.pdf"),
                     pgr::test::CannedAnswer::raw("%PDF-1.4 downloaded", "application/pdf")
                         .withHeader("Content-Disposition", "attachment; filename=scheda.pdf"));
        QStringList proposed;
        WebEngineWidget::setSaveDialog([&](QWidget*, const QString&, const QString& path, const QString&) {
            proposed << path;
            // "scheda" typed the first time; the dialog shown again is cancelled.
            return proposed.size() == 1 ? folder.filePath(QStringLiteral("scheda")) : QString();
        });
        pgr::test::ScriptedResponder answers;
        answers.answerNext(answer);
        DownloadWidget* rows = DownloadManager::manager()->showManager();
        const int rowsBefore = rows->list()->count();
        {
            // The browser lives in its own block, so it is gone before the file is read at the
            // end.
            WebEngineWidget browser(nullptr, false);
            QSignalSpy finished(&browser, &WebEngineWidget::downloadRequestFinished);
            QSignalSpy ended(&browser, &WebEngineWidget::externalDocumentDownloadEnded);
            browser.openDocument(files.url(QStringLiteral("/doc/scheda.pdf")));
            QVERIFY(finished.wait(20000));
            WebEngineWidget::setSaveDialog({});
            // One question and no more: with "keep" the dialog shown again is cancelled, so there
            // is no second name to ask about.
            QCOMPARE(answers.operations(), QStringList{"replaceDownload"});
            QCOMPARE(answers.boxes.first().text,
                     QStringLiteral("Il file \"scheda.pdf\" esiste già. Vuoi sostituirlo?"));
            QCOMPARE(finished.first().first().toBool(), replaced);
            if (replaced) {
                QCOMPARE(proposed.size(), 1);
                // The first signal only says that the download started. Waiting for this one makes
                // sure the whole file has been written before its content is compared.
                QVERIFY(ended.wait(20000));
                QCOMPARE(rows->list()->count(), rowsBefore + 1);
                // The row goes before the browser's profile: it releases the engine's request.
                delete rows->list()->itemWidget(rows->list()->item(rowsBefore));
                delete rows->list()->takeItem(rowsBefore);
            } else {
                // The second dialog must propose the full path, with the suffix, of the file that
                // was kept. Nothing started, so the list has no new row.
                QCOMPARE(proposed, QStringList({proposed.first(), existing}));
                QCOMPARE(rows->list()->count(), rowsBefore);
            }
        }
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), replaced ? QByteArray("%PDF-1.4 downloaded") : QByteArray("the user's own file"));
        // The name as typed must not be left behind as a file of its own, whichever answer was
        // given.
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("scheda"))));
    }

    // Runs first of the inspector cases: nothing set, nothing done.
    void inspectorOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("missing") << QString() << QByteArray();
        QTest::newRow("none") << "none" << QByteArray();
        QTest::newRow("maps") << "maps" << QByteArray("127.0.0.1:16310");
    }
    // The variable belongs to the whole process, so its value is saved, cleared for the test and
    // put back at the end. Without the clearing, a value from the person's own environment would
    // be taken for the view's work.
    void inspectorOnlyWhenAsked()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, variable);
        const QByteArray before = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::inspector), setting);
        {
            // Making a view is enough: the setting is read and the variable set during
            // construction, which is why the configuration is written before this line.
            WebView view;
            QCOMPARE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), variable);
        }
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::inspector), QStringLiteral("none"));
        // qgetenv gives an empty result both for a variable that is missing and for one that is
        // empty, and both are restored as missing.
        if (before.isEmpty())
            qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        else
            qputenv("QTWEBENGINE_REMOTE_DEBUGGING", before);
    }

    // --- The web-channel bridge -------------------------------------------------

    void theInjectedScript()
    {
        // Fixes the properties that pages depend on: the script runs before the page's own
        // scripts, in the same script world so that they can see "pg", and not in sub-frames.
        const QWebEngineScript script = JSInjector::getWebChannel();
        QCOMPARE(script.name(), QStringLiteral("qwebchannel.js"));
        QCOMPARE(script.injectionPoint(), QWebEngineScript::DocumentCreation);
        QCOMPARE(script.worldId(), quint32(QWebEngineScript::MainWorld));
        QVERIFY(!script.runsOnSubFrames());
        QVERIFY(script.sourceCode().contains(QLatin1String("QWebChannel = function")));
        // "pg" is declared at once but gets its value only in the channel's callback, so a page
        // that uses it straight away finds it undefined. The whole ending is compared, so a change
        // of a single blank fails here.
        QVERIFY(script.sourceCode().endsWith(QStringLiteral(
            "\nvar pg;\nnew QWebChannel(qt.webChannelTransport, function(channel) {     pg = channel.objects.pg;});")));
    }

    // Loads two pages one after the other in the same view. The script is inserted and the channel
    // set only once, so the second report shows that both carry over to a new document. The part
    // after the bar comes from a frame and must be undefined twice.
    void pgIsThereAfterTheChannelAlsoAfterNavigatingNotInAFrame()
    {
        BridgeWindow window;
        window.show();
        QSignalSpy reported(&window.listener, &Listener::reported);
        window.view->load(pageUrl("bridge.html"));
        QVERIFY(reported.wait(20000));
        QCOMPARE(window.listener.reports.value(0), QStringLiteral("Bridge page|frame:undefined:undefined"));
        window.view->load(pageUrl("bridge2.html"));
        QVERIFY(reported.wait(20000));
        QCOMPARE(window.listener.reports.value(1), QStringLiteral("Second bridge page|frame:undefined:undefined"));
    }

    void aWebAppWithoutModelGetsOnlyItsApp_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<QString>("names");
        QTest::newRow("null model") << false << "nativeApp";
        QTest::newRow("with a model") << true << "nativeApp,nativeModel";
    }
    void aWebAppWithoutModelGetsOnlyItsApp()
    {
        QFETCH(bool, withModel);
        QFETCH(QString, names);
        // Made without a parent because the view takes it over; the guard beside it lets the test
        // see it deleted without touching it.
        auto* app = new Listener;
        QPointer<Listener> appGuard(app);
        // In the row without a model this is null from the start; in the other row it becomes null
        // only when the view has released the model.
        QPointer<QObject> model = withModel ? new QObject : nullptr;
        QPointer<QWebChannel> channel;
        {
            // The end of this block destroys the view. The objects it was given may go a moment
            // later, so the checks after the block poll for them.
            WebView view;
            QSignalSpy reported(app, &Listener::reported);
            view.initializeWebApp(pageUrl("webapp.html"), app, model);
            channel = view.channel();
            QVERIFY(channel);
            QVERIFY(reported.wait(20000));
            // The page itself lists the objects it finds, so a null model must not show up as a
            // name with nothing behind it.
            QCOMPARE(app->reports.value(0), names);
            QCOMPARE(view.app(), app);
        }
        // The view released what it was given.
        QTRY_VERIFY(!appGuard);
        QTRY_VERIFY(!channel);
        QVERIFY(!model);
    }

    // A web app's page never leaves the app's folder: a script that sends the top frame
    // to another site is refused, and nothing there reaches "nativeApp" or "nativeModel".
    void aWebAppStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        auto* app = new Listener;
        WebView view;
        QSignalSpy reported(app, &Listener::reported);
        view.initializeWebApp(pageUrl("webapp.html"), app, new QObject);
        // Waits until the page has spoken through the channel. Only then is the foreign site
        // tried, so the refusal is tested on a page that really holds native objects.
        QVERIFY(reported.wait(20000));
        QVERIFY(site.isRefusedBy(view.page()));
        // Another page of its own folder opens as before.
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        pgr::test::runScript(view.page(), QStringLiteral("location.href = 'other.html'"));
        QVERIFY(loaded.wait(20000));
        // The page moved by a relative address and must end at the program's server, next to the
        // page it came from.
        QCOMPARE(view.url(), servedPageUrl("other.html"));
    }

    // A page with native objects that loads its web app gets the app's fence with it: a
    // script that sends it to another site is refused, another page of the app opens.
    // When the page shows the message about a missing app instead, no fence is left.
    void aWebAppLoadedWithItsChannelStaysInItsFolder()
    {
        // The same fence as in the case before, but on a bare page loaded through
        // pgr::webapps::load instead of a view. The page is used three times, and the last load
        // must also take the fence away.
        pgr::test::ForeignSite site;
        QWebEnginePage page;
        QWebChannel channel;
        // The channel is set before the load, since load() fences only a page that has one; the
        // page without a channel at the end of this test gets no fence.
        page.setWebChannel(&channel);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        QVERIFY(pgr::webapps::load(&page, QStringLiteral("browser-pages/page.html"), pageUrl("page.html")));
        QVERIFY(loaded.wait(20000));
        QVERIFY(site.isRefusedBy(&page));
        pgr::test::runScript(&page, QStringLiteral("location.href = 'other.html'"));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(page.url(), servedPageUrl("other.html"));

        const QString missing = QStringLiteral("browser-pages/absent.html");
        // Announced before the call that logs it. Qt Test also fails the case if the expected
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("web app not installed")));
        // False means the app is missing, yet the page still loads something, the message about
        // it, and so loadFinished is waited for here too.
        QVERIFY(!pgr::webapps::load(&page, missing, pageUrl("absent.html")));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(pgr::webapps::missingEntry(&page), missing);
        QVERIFY(pgr::test::missingWebappMessage(&page).contains(missing));
        QVERIFY(!page.findChild<pgr::web::AppFolderFence*>(QString(), Qt::FindDirectChildrenOnly));

        // A page without native objects is left as it was.
        QWebEnginePage plain;
        QVERIFY(pgr::webapps::load(&plain, QStringLiteral("browser-pages/page.html"), pageUrl("page.html")));
        QVERIFY(!plain.findChild<pgr::web::AppFolderFence*>(QString(), Qt::FindDirectChildrenOnly));
    }

    // The folder for copies of files opened outside is this user's: the names of the
    // shared temporary folder that held it, made first by another account (a link to a
    // folder of the user's, or a folder of theirs), do not stop it, and nothing is
    // written where they lead. A link in the user's own place is refused.
    void theCopiesFolderIsTheUsers_data()
    {
        QTest::addColumn<QString>("name"); // planted in the shared temporary folder; "" the user's own place
        QTest::addColumn<int>("how");
        const QString withId = QStringLiteral("PagoraX-%1").arg(::getuid());
        QTest::newRow("a link under the name with the user's id") << withId << int(pgr::test::Planted::Link);
        QTest::newRow("another account's folder under the name with the user's id")
            << withId << int(pgr::test::Planted::Folder);
        QTest::newRow("a link under the bare name") << QStringLiteral("PagoraX") << int(pgr::test::Planted::Link);
        QTest::newRow("a link in the user's own place") << QString() << int(pgr::test::Planted::Link);
    }
    // Plants a link or a folder, then asks for the folder for copies. Under the shared names the
    // answer must be the user's own folder all the same; in the user's own place the answer must
    // be an empty path.
    void theCopiesFolderIsTheUsers()
    {
        QFETCH(QString, name);
        QFETCH(int, how);
        pgr::test::TempDataRoot root;
        // Where the planted links lead. It starts empty and must be empty at the end in every row,
        // which shows that nothing was written through a link.
        const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        const QString own = pgr::privateTempRootPath(QStringLiteral("PagoraX"));
        // An empty name in the row means the user's own place; other names are put in the shared
        // temporary folder.
        const QString planted = name.isEmpty() ? own : QDir::tempPath() + QLatin1Char('/') + name;
        QVERIFY(pgr::test::plantAsAnotherAccount(planted, pgr::test::Planted(how), elsewhere));
        if (name.isEmpty()) {
            // Both warnings are expected, the refusal and then the failure to make the folder, and
            // they have to be announced before the call that gives them.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused the folder")));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Cannot make the folder for copies")));
            QCOMPARE(pgr::reader::privateTempFolder(), QString());
        } else {
            const QString folder = pgr::reader::privateTempFolder();
            QCOMPARE(folder, own);
            QVERIFY(pgr::isOwnFolder(folder));
            // Read, write and enter for the owner and nothing for anyone else.
            QCOMPARE(pgr::test::modeOf(folder), 0700);
            QVERIFY(!folder.startsWith(QDir::tempPath() + QLatin1Char('/')));
            // A second call finds the folder already there and must accept it as the user's own
            // instead of refusing it or choosing another.
            QCOMPARE(pgr::reader::privateTempFolder(), folder);
            QCOMPARE(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The app's folder is the one that holds its home page. Dots are resolved before comparing:
    // maps/../../segreto.html is /dati/segreto.html, and %2e%2e counts as "..". The match must end
    // at a folder name, or maps-x would pass for maps. Scheme, host and port must agree too.
    void theAppFolder_data()
    {
        const QString app = QStringLiteral("file:///dati/webapps/maps/index.html");
        const QString served = QStringLiteral("http://127.0.0.1:4000/dati/webapps/kitaboo/index.html");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the page itself") << app << "file:///dati/webapps/maps/index.html#nodo" << true;
        QTest::newRow("a page beside it") << app << "file:///dati/webapps/maps/altro.html?x=1" << true;
        QTest::newRow("a page below it") << app << "file:///dati/webapps/maps/a/b.html" << true;
        QTest::newRow("its folder") << app << "file:///dati/webapps/maps" << true;
        QTest::newRow("another app") << app << "file:///dati/webapps/edi-index/index.html" << false;
        QTest::newRow("a look-alike folder") << app << "file:///dati/webapps/maps-x/index.html" << false;
        QTest::newRow("up and out") << app << "file:///dati/webapps/maps/../../segreto.html" << false;
        QTest::newRow("encoded up and out") << app << "file:///dati/webapps/maps/%2e%2e/x.html" << false;
        QTest::newRow("a web site") << app << "http://127.0.0.1:4000/dati/webapps/maps/index.html" << false;
        QTest::newRow("a blank page") << app << "about:blank" << true;
        QTest::newRow("served page beside it") << served << "http://127.0.0.1:4000/dati/webapps/kitaboo/p.html" << true;
        QTest::newRow("served, another port") << served << "http://127.0.0.1:4001/dati/webapps/kitaboo/p.html" << false;
        QTest::newRow("served, another host") << served << "http://localhost:4000/dati/webapps/kitaboo/p.html" << false;
        QTest::newRow("served, as a file") << served << "file:///dati/webapps/kitaboo/p.html" << false;
        QTest::newRow("no address") << app << "" << false;
    }
    // The address asked about comes first and the app's page second. Both are QUrl, so the
    // compiler does not notice when they are swapped.
    void theAppFolder()
    {
        QFETCH(QString, home);
        QFETCH(QString, url);
        QFETCH(bool, inside);
        QCOMPARE(pgr::web::isInAppFolder(QUrl(url), QUrl(home)), inside);
    }

    // Here the host is both the view's parent and its app. Deleting it deletes the view as a
    // child, and the view, which normally releases its app, must not try to delete the host a
    // second time.
    void aViewWhoseAppIsItsHostGoesCleanly()
    {
        auto* host = new QWidget;
        QPointer<QWidget> hostGuard(host);
        auto* view = new WebView(host);
        QPointer<WebView> viewGuard(view);
        // Set on the app object, from which onjs_runMode reads it back for the page.
        host->setProperty("runmode", QStringLiteral("normal"));
        view->initializeWebApp(pageUrl("page.html"), host, nullptr);
        QCOMPARE(view->onjs_runMode().toString(), QStringLiteral("normal"));
        QPointer<QWebChannel> channel = view->channel();
        delete host;
        QVERIFY(!viewGuard);
        QTRY_VERIFY(!channel);
        // Nothing is left to run on the host that went.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hostGuard);
    }

    // callJs is given only "say(...)" and runs it on document.app, so the test puts a small object
    // there that keeps what it hears. The text has quotes and a line break, which must arrive
    // unchanged.
    void callJsRunsOnTheAppObject()
    {
        WebView view;
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(pageUrl("page.html"));
        QVERIFY(loaded.wait(20000));
        pgr::test::runScript(view.page(),
                             QStringLiteral("document.app = { said: [], say: function (t) { this.said.push(t); } }"));
        view.callJs(QStringLiteral("say(") + JSInjector::literal(QStringLiteral("a \"b\"\n'c'")) + QStringLiteral(")"));
        // callJs gives no answer to wait for, so the list is read repeatedly until the text is in
        // it.
        QTRY_COMPARE(pgr::test::runScript(view.page(), QStringLiteral("document.app.said.join('')")).toString(),
                     QStringLiteral("a \"b\"\n'c'"));
    }

    // Texts that could end a string literal or a script early. U+2028 and U+2029 are among them
    // because older JavaScript treats them as line ends inside a string.
    void literalsRunNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("closing a call") << "\"});x();//";
        QTest::newRow("quotes") << "'\"`";
        QTest::newRow("line breaks") << "a\nb\r\nc\u2028d\u2029e";
        QTest::newRow("backslash at the end") << "fine\\";
        QTest::newRow("script tag") << "</script><script>x()</script>";
    }
    void literalsRunNothing()
    {
        QFETCH(QString, text);
        WebView view;
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(pageUrl("page.html"));
        QVERIFY(loaded.wait(20000));
        // Gives the hostile rows something to call: if "});x();// broke out of its literal, x
        // would run and the counter would no longer be 0.
        pgr::test::runScript(view.page(), QStringLiteral("window.ran = 0; window.x = function () { window.ran++; }"));
        // A function that returns its argument sends the literal through the script engine and
        // back, so the comparison covers the escaping of the whole text.
        const QVariant back = pgr::test::runScript(view.page(), QStringLiteral("(function (t) { return t; })(") +
                                                                    JSInjector::literal(text) + QStringLiteral(")"));
        QCOMPARE(back.toString(), text);
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("window.ran")).toInt(), 0);
    }

    // A state that is one valid JSON value goes into the script as it stands; anything else
    // becomes a quoted text. So 12 stays 12, but 1,2 is two values and becomes "1,2", and an empty
    // state becomes an empty string literal.
    void stateLiterals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("literal");
        QTest::newRow("object") << "{\"a\":1}"
                                << "{\"a\":1}";
        QTest::newRow("array") << "[1,2]"
                               << "[1,2]";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("not JSON") << "\"});x();//"
                                  << "\"\\\"});x();//\"";
        QTest::newRow("a number") << "12"
                                  << "12";
        QTest::newRow("a text") << "\"ok\""
                                << "\"ok\"";
        QTest::newRow("two values") << "1,2"
                                    << "\"1,2\"";
    }
    // Compares the literal's exact text without running it, so no page is needed.
    void stateLiterals()
    {
        QFETCH(QString, state);
        QFETCH(QString, literal);
        QCOMPARE(JSInjector::stateLiteral(state), literal);
    }
};

// Makes a main() with an application object, which the widgets need. The moc output is included
// below because the classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
