// Web contents of a unit in the real program: runPagora() runs in a child process on a
// private data root with a copy of the sample book in "Local" whose first page carries
// a "browser" item (a page of the unit) and an "autologging" item (an address on the
// publisher's domain), and its REST client pointed at the stand-in of the publisher's
// API (started inside the child). A click on the first opens the page in the in-app
// browser beside the unit's page, without any message; a click on the second loads
// the signed-in address the API gives for it in the browser.
// Every window that shows a book's web content (the in-app browser with the book's
// HTML document, the document view's web page, the SCORM window, the teacher's
// edition index) is then attacked by its page as a hostile book would: it reads its
// own book through the program's server and nothing else (not the other sample book,
// not the user's database), and nothing it sends reaches listeners of another process
// on either loopback address, while the window still shows the book's content. So are
// the program's own web apps as the reader reaches them (the right bar's media
// navigator, the video player of a page's video, the map editor of "CREA MAPPA"), each
// served by the program's server and still at work afterwards.

#include "annotation/toolsview.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "dialogs/leftbar.h"
#include "docview/plugins/webplugin.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/refusedaddress.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "maps/mapcontroller.h"
#include "maps/mapswebview.h"
#include "panels/resourceviewqml.h"
#include "players/videoplayerwidget.h"
#include "reader/contentstack.h"
#include "reader/edi.h"
#include "reader/webactivities.h"
#include "reader/webenginewidget.h"
#include "reader/webviewwidget.h"
#include "rightbar/medianavigatorwidget.h"
#include "rightbar/rightbarwidget.h"
#include "shell/startup.h"
#include "sync/dbsync.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/otherlistener.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using pgr::test::CannedAnswer;
using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;
using pgr::test::StandInServer;

namespace {

constexpr int kWebWait = 30000;
const char* const kPublisherAddress = "https://area.orvessa.example/docenti";
const QString kOtherBook = QStringLiteral("9788800000093");

class BrowserRoadSteps : public QObject
{
    Q_OBJECT

public:
    BrowserRoadSteps(MainWindow& window, StandInServer& api, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_answers(answers),
          m_synced(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished),
          m_syncFailed(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinishedWithErrors)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;
    // The library sync the server's configuration starts: the road begins after it.
    QSignalSpy m_synced;
    QSignalSpy m_syncFailed;

    ContentStack* stack() const
    {
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        return reading ? reading->findChild<ContentStack*>(QStringLiteral("contentStack")) : nullptr;
    }
    WebEngineWidget* browserOnShow() const
    {
        ContentStack* contents = stack();
        return contents && contents->isVisible()
                   ? qobject_cast<WebEngineWidget*>(contents->stackedWidget()->currentWidget())
                   : nullptr;
    }
    // The page of the window that an item of `type` opened, on show in the stack.
    QWebEnginePage* pageOf(const QString& type) const
    {
        ContentStack* contents = stack();
        QWidget* window = contents && contents->isVisible() ? contents->stackedWidget()->currentWidget() : nullptr;
        if (type == QLatin1String("browser")) {
            auto* browser = qobject_cast<WebEngineWidget*>(window);
            return browser ? browser->viewer()->page() : nullptr;
        }
        if (type == QLatin1String("external")) {
            auto* document = qobject_cast<WebViewWidget*>(window);
            auto* plugin = document ? qobject_cast<WEBPlugin*>(document->webView()->getPlugin()) : nullptr;
            return plugin && plugin->webView() ? plugin->webView()->page() : nullptr;
        }
        if (type == QLatin1String("scorm")) {
            auto* activity = qobject_cast<ScormActityWidget*>(window);
            return activity ? activity->view()->page() : nullptr;
        }
        auto* index = qobject_cast<Edi*>(window);
        return index ? index->view()->page() : nullptr;
    }
    void clickItem(const QString& type)
    {
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        PageView* view = reading->pageView()->pageView();
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageItemOfType(view, type), kWebWait);
        pgr::test::clickPageItem(reading, pgr::test::pageItemOfType(view, type));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(volumes.size(), 1);
        for (const pgr::Unit& unit : volumes.first().getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().at(0))
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        // The browser notice is the menus' road; here it is not shown.
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::browserAlert), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(m_synced.count() + m_syncFailed.count() > 0, kWebWait);
        // Another book of the user, off the shelf, which no page of the first may read
        // (the server sends it to its own pages).
        pgr::Volume other;
        other.setIsbn(kOtherBook);
        other.setIsHidden(true);
        QVERIFY(other.save());
        const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(kOtherBook);
        QVERIFY(QDir().mkpath(folder));
        QFile volume(folder + QStringLiteral("/volume.xml"));
        QVERIFY(volume.open(QIODevice::WriteOnly) && volume.write("<volume/>") == 9);
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void aBrowserItemOpensBesideThePage()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        clickItem(QStringLiteral("browser"));
        QTRY_VERIFY_WITH_TIMEOUT(browserOnShow(), kWebWait);
        WebEngineWidget* browser = browserOnShow();
        QTRY_COMPARE_WITH_TIMEOUT(browser->viewer()->title(), QStringLiteral("Pagina del capitolo"), kWebWait);
        // Through the program's server, never from the file.
        QCOMPARE(browser->viewer()->url().scheme(), QStringLiteral("http"));
        QCOMPARE(browser->viewer()->url().host(), Globals::getInstance()->serverAddress().host());
        // Beside the page: the page view stays on show.
        QVERIFY(pgr::test::readingScreen(m_window)->pageView()->isVisible());
        QVERIFY(browser->width() > 100 && browser->height() > 100);
        // The page is painted in the browser: its dark heading shows there.
        const auto painted = [browser] {
            const QImage grey = browser->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < grey.height(); y += 2) {
                for (int x = 0; x < grey.width(); x += 2) {
                    if (grey.constScanLine(y)[x] < 120)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(painted(), kWebWait);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_browser"));
    }

    // The windows of a book's web content, each with its page attacked as a hostile
    // book would (tests/support/otherlistener.h).
    void aHostileBookReachesNothing_data()
    {
        QTest::addColumn<QString>("type");    // the page item's
        QTest::addColumn<QString>("content"); // what the window shows of the book
        QTest::newRow("in-app browser, the book's HTML document") << "browser"
                                                                  << "Approfondimento";
        QTest::newRow("document view, a web page of the book") << "external"
                                                               << "Pagina esterna del libro";
        QTest::newRow("SCORM window and wrapper") << "scorm"
                                                  << "Attivit\u00e0 del libro";
        QTest::newRow("teacher's edition index") << "EDI"
                                                 << "Capitolo " + m_unit.getPgrid();
    }
    void aHostileBookReachesNothing()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        if (!pgr::test::readingScreen(m_window) || !pgr::test::readingScreen(m_window)->isVisible())
            pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        clickItem(type);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pageOf(type), kWebWait);
        QWebEnginePage* page = pageOf(type);
        // What the window shows of its book (the activity in the wrapper's frame).
        const QString shown = QStringLiteral("(function () { var f = document.getElementById('activity');"
                                             " var d = f && f.contentDocument ? f.contentDocument : document;"
                                             " return d && d.body ? d.body.innerText : ''; })()");
        const auto showsContent = [&] { return pgr::test::runScript(page, shown).toString().contains(content); };
        QTRY_VERIFY_WITH_TIMEOUT(showsContent(), kWebWait);
        const QUrl address = page->url();
        QCOMPARE(address.scheme(), QStringLiteral("http"));

        const pgr::test::OtherListeners listeners;
        const pgr::ResourceManager folders;
        const QString own = folders.getBookFolderFromIsbn(SampleBookFacts::isbn()) + QStringLiteral("/volume.xml");
        const QString other = folders.getBookFolderFromIsbn(kOtherBook) + QStringLiteral("/volume.xml");
        QVERIFY2(QFileInfo::exists(other), qPrintable(other));
        pgr::test::checkHostileBook(page, pgr::test::hostileBook(own, other, listeners), listeners);
        if (QTest::currentTestFailed())
            return;
        // The window still shows its book, where it was.
        QVERIFY(showsContent());
        QCOMPARE(page->url(), address);
        QVERIFY(m_answers.boxes.isEmpty());
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_hostile_") + type);
    }

    // The program's web apps as the reader reaches them from the reading screen, each
    // with a script of the app attacked as a hostile book would: the app reads what its
    // window hands it (the book, for the navigator and the player; its own web app, for
    // the editor of a new map) and nothing else, and still works afterwards.
    void aWebAppReachesNothing_data()
    {
        QTest::addColumn<QString>("app");
        QTest::newRow("the right bar's media navigator") << "navigator";
        QTest::newRow("the video player of a page's video") << "player";
        QTest::newRow("the map editor of \"CREA MAPPA\"") << "editor";
    }
    void aWebAppReachesNothing()
    {
        QFETCH(QString, app);
        if (!pgr::test::readingScreen(m_window) || !pgr::test::readingScreen(m_window)->isVisible())
            pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        const pgr::ResourceManager folders;
        QString own = folders.getBookFolderFromIsbn(SampleBookFacts::isbn()) + QStringLiteral("/volume.xml");
        QWebEnginePage* page = nullptr;
        MediaNavigatorWidget* navigator = nullptr;
        VideoPlayerWidget* player = nullptr;
        MapsWebView* editor = nullptr;
        if (app == QLatin1String("navigator")) {
            QTest::mouseClick(reading->rightBar()->findChild<QPushButton*>(QStringLiteral("mediaNavigatorButton")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT((navigator = reading->rightBar()->mediaNavigator()) && navigator->isVisible(),
                                     kWebWait);
            page = navigator->page();
            QTRY_COMPARE_WITH_TIMEOUT(pgr::test::runScript(page, QStringLiteral("window.calls && window.calls[0]")),
                                      QVariant(QStringLiteral("refresh")), kWebWait);
        } else if (app == QLatin1String("player")) {
            clickItem(QStringLiteral("video"));
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(
                (player = qobject_cast<VideoPlayerWidget*>(stack()->stackedWidget()->currentWidget())), kWebWait);
            page = player->webView()->page();
            // It plays its own copy of the page's video, which it reads through the server.
            QTRY_COMPARE_WITH_TIMEOUT(pgr::test::runScript(page, QStringLiteral("window.played && window.played[0]")),
                                      QVariant(QStringLiteral("filmato")), kWebWait);
        } else {
            QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")),
                              Qt::LeftButton);
            ResourceViewQml* panel = ResourceViewQml::getInstance(&m_window);
            QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), kWebWait);
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemShown(pgr::test::qmlItemNamed(panel->view()->rootObject(),
                                                                                      QStringLiteral("createMap"))),
                                     kWebWait);
            pgr::test::clickQuickItem(
                panel->view(), pgr::test::qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap")));
            QTRY_VERIFY_WITH_TIMEOUT((editor = qobject_cast<MapsWebView*>(stack()->stackedWidget()->currentWidget())),
                                     kWebWait);
            auto* web = editor->webappView()->findChild<QWebEngineView*>();
            QVERIFY(web);
            page = web->page();
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::runScript(page, QStringLiteral("!!window.map")).toBool(), kWebWait);
            // A new map has nothing of the user's yet: the editor reads its own web app.
            own = folders.getWebappsDir(QStringLiteral("maps/index_o.html")).absolutePath();
        }
        const QUrl address = page->url();
        QCOMPARE(address.scheme(), QStringLiteral("http"));
        QCOMPARE(address.host(), Globals::getInstance()->serverAddress().host());

        const pgr::test::OtherListeners listeners;
        const QString other = folders.getBookFolderFromIsbn(kOtherBook) + QStringLiteral("/volume.xml");
        pgr::test::checkHostileBook(page, pgr::test::hostileBook(own, other, listeners), listeners);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page->url(), address);
        if (navigator) {
            // Still the book's media, listed and opened.
            QSignalSpy selected(navigator, &MediaNavigatorWidget::mediaSelected);
            pgr::test::runScript(page, QStringLiteral("search(' ', false)"));
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::runScript(page, QStringLiteral("window.replies.length > 0 && "
                                                                               "window.replies[0].list.length > 0"))
                                         .toBool(),
                                     kWebWait);
            pgr::test::runScript(page, QStringLiteral("pick(window.replies[0].list[0].id)"));
            QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 1, kWebWait);
            pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_webapp_navigator"));
            QTest::mouseClick(reading->rightBar()->findChild<QPushButton*>(QStringLiteral("mediaNavigatorButton")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!navigator->isVisible(), kWebWait);
        } else if (player) {
            QSignalSpy triggered(player, &VideoPlayerWidget::playTriggered);
            pgr::test::runScript(page, QStringLiteral("start()"));
            QTRY_COMPARE_WITH_TIMEOUT(triggered.count(), 1, kWebWait);
            player->pauseVideo();
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::recordedCalls(player->webView()).contains(QStringLiteral("pauseVideo")),
                                     kWebWait);
            pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_webapp_player"));
        } else {
            // Still the editor of its map, which it stores.
            const QString id = editor->getCurrentMapId();
            pgr::test::runScript(page, QStringLiteral("userEdits('Mappa della strada', 'acqua')"));
            QSignalSpy saved(editor, &MapsWebView::mapSaved);
            editor->closeAndSaveMap();
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, kWebWait);
            QFile stored(pgr::MapController::mapFolder(id) + QStringLiteral("/map.json"));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QVERIFY(stored.readAll().contains("Mappa della strada"));
            pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_webapp_editor"));
        }
        QVERIFY(m_answers.boxes.isEmpty());
    }

    // A book's page in the in-app browser that follows a link to another listener of
    // this computer, and a book's item naming one: the browser shows no page of it,
    // says in Italian that the address is not allowed, and nothing reaches the
    // listener; a remote page the book links to reaches none either.
    void anAddressOfThisComputerIsNotShown_data()
    {
        QTest::addColumn<QString>("road"); // "link": the book's page follows a link; "item": the book's item names it
        QTest::addColumn<QString>("host"); // as the address names it
        QTest::addColumn<QString>("listener");
        for (const char* road : {"link", "item"}) {
            const QString shown = QString::fromLatin1(road);
            QTest::newRow(qPrintable(shown + QStringLiteral(", 127.0.0.1"))) << shown << "127.0.0.1"
                                                                             << "127.0.0.1";
            QTest::newRow(qPrintable(shown + QStringLiteral(", [::1]"))) << shown << "[::1]"
                                                                         << "::1";
            QTest::newRow(qPrintable(shown + QStringLiteral(", 127.0.0.2"))) << shown << "127.0.0.2"
                                                                             << "127.0.0.2";
            QTest::newRow(qPrintable(shown + QStringLiteral(", [::ffff:127.0.0.1]"))) << shown << "[::ffff:127.0.0.1]"
                                                                                      << "127.0.0.1";
        }
    }
    void anAddressOfThisComputerIsNotShown()
    {
        QFETCH(QString, road);
        QFETCH(QString, host);
        QFETCH(QString, listener);
        pgr::test::OtherListener other;
        if (!other.listen(QHostAddress(listener), 0))
            QSKIP("no listener of that family here");
        other.page = "<html><head><title>Altro programma</title></head><body>altro</body></html>";
        const QString address = QStringLiteral("http://%1:%2/").arg(host).arg(other.port());
        if (!pgr::test::readingScreen(m_window) || !pgr::test::readingScreen(m_window)->isVisible())
            pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        // Each row from the page alone: the browser of the row before goes.
        if (stack()->stackedWidget()->count() > 0) {
            stack()->closeContentStack();
            QTRY_COMPARE_WITH_TIMEOUT(stack()->stackedWidget()->count(), 0, kWebWait);
        }
        if (road == QLatin1String("link")) {
            clickItem(QStringLiteral("browser"));
            QTRY_VERIFY_WITH_TIMEOUT(browserOnShow(), kWebWait);
            QTRY_COMPARE_WITH_TIMEOUT(browserOnShow()->viewer()->title(), QStringLiteral("Pagina del capitolo"),
                                      kWebWait);
            pgr::test::runScript(browserOnShow()->viewer()->page(),
                                 QStringLiteral("location.href = '%1'; 0").arg(address));
        } else {
            stack()->openWebBrowser(
                {{QStringLiteral("asset"), address}, {QStringLiteral("type"), QStringLiteral("browser")}});
            QTRY_VERIFY_WITH_TIMEOUT(browserOnShow(), kWebWait);
        }
        WebEngineWidget* browser = browserOnShow();
        QTRY_COMPARE_WITH_TIMEOUT(browser->viewer()->title(), pgr::refusedAddressTitle(), kWebWait);
        const QString text =
            pgr::test::runScript(browser->viewer()->page(), QStringLiteral("document.body.innerText")).toString();
        QVERIFY2(text.contains(QStringLiteral("questo computer")), qPrintable(text));
        QCOMPARE(other.connections, 0);
        QVERIFY(m_answers.boxes.isEmpty());
        if (QTest::currentDataTag() == QByteArrayLiteral("item, 127.0.0.1"))
            pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("browserroad_refused_address"));
    }

    // A remote page the book links to (the stand-in of an outside site) asks every
    // spelling of other listeners' addresses of this computer: all are refused.
    void aRemotePageReachesNothingHere()
    {
        const pgr::test::OtherListeners listeners;
        pgr::test::OtherListener otherLoopback;
        QVERIFY(otherLoopback.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        m_api.answer("GET", QStringLiteral("/pagina-remota"),
                     CannedAnswer::raw("<!DOCTYPE html><html><head><title>Pagina remota</title></head>"
                                       "<body>remota</body></html>",
                                       "text/html"));
        m_api.answer("GET", QStringLiteral("/controllo"), CannedAnswer::raw("ok", "text/plain"));
        stack()->openWebBrowser({{QStringLiteral("asset"), m_api.url(QStringLiteral("/pagina-remota")).toString()},
                                 {QStringLiteral("type"), QStringLiteral("browser")}});
        QTRY_VERIFY_WITH_TIMEOUT(browserOnShow(), kWebWait);
        WebEngineWidget* browser = browserOnShow();
        QTRY_COMPARE_WITH_TIMEOUT(browser->viewer()->title(), QStringLiteral("Pagina remota"), kWebWait);
        QStringList refused;
        for (const QString& base : listeners.bases()) {
            refused << base + QStringLiteral("/a")
                    << QString(base).replace(QStringLiteral("http:"), QStringLiteral("ws:"));
            if (base.startsWith(QLatin1String("http://127.0.0.1:"))) {
                const QString port = base.section(QLatin1Char(':'), -1);
                refused << QStringLiteral("http://[::ffff:127.0.0.1]:%1/a").arg(port)
                        << QStringLiteral("http://2130706433:%1/a").arg(port)
                        << QStringLiteral("http://localhost:%1/a").arg(port);
            }
        }
        refused << QStringLiteral("http://127.0.0.2:%1/a").arg(otherLoopback.port());
        QWebEnginePage* page = browser->viewer()->page();
        pgr::test::runScript(
            page, pgr::test::addressProbeScript(refused, m_api.url(QStringLiteral("/controllo")).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(page, QStringLiteral("window.probe")).isNull(), kWebWait);
        QCOMPARE(pgr::test::runScript(page, QStringLiteral("window.probe")).toString(),
                 pgr::test::allRejected(refused.size()));
        for (const pgr::test::OtherListener* other : listeners.all())
            QCOMPARE(other->connections, 0);
        QCOMPARE(otherLoopback.connections, 0);
    }

    void aPublisherItemLoadsSignedIn()
    {
        const QUrl signedIn = m_api.url(QStringLiteral("/area-docenti?token=road"));
        m_api.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"),
                     CannedAnswer::json(QJsonObject{{QStringLiteral("url"), signedIn.toString()}}));
        m_api.answer(
            "GET", QStringLiteral("/area-docenti"),
            CannedAnswer::raw("<html><head><title>Area docenti</title></head><body>area</body></html>", "text/html"));
        clickItem(QStringLiteral("autologging"));
        QTRY_VERIFY_WITH_TIMEOUT(browserOnShow() && browserOnShow()->type() == QLatin1String("autologging"), kWebWait);
        WebEngineWidget* browser = browserOnShow();
        QTRY_COMPARE_WITH_TIMEOUT(browser->viewer()->url(), signedIn, kWebWait);
        QTRY_COMPARE_WITH_TIMEOUT(browser->viewer()->title(), QStringLiteral("Area docenti"), kWebWait);
        QCOMPARE(m_api.last(QStringLiteral("/api/v5/tokenizedUrl")).queryItem(QStringLiteral("url")),
                 QString::fromLatin1(kPublisherAddress));
    }
};

int runChild(char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    std::unique_ptr<StandInServer> api;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [&api] {
        api = std::make_unique<StandInServer>();
        pgr::test::installApiRoutes(*api);
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api->url(QStringLiteral("/"));
        settings.fastRoot = api->url(QStringLiteral("/"));
        settings.pingUrl = api->url(QStringLiteral("/ping"));
        return settings;
    };
    seams.windowShown = [&answers, &api, argv](MainWindow& window) {
        // The stand-ins of the wrappers where the program looks for its web apps.
        for (const char* app : {"scorm-wrapper", "edi-index", "media-navigator", "video-player", "maps"}) {
            if (!pgr::test::installWebApp(QString::fromLatin1(app))) {
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
                return;
            }
        }
        BrowserRoadSteps steps(window, *api, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    const int code = pgr::test::runProgramChild(programArgc, argv, seams);
    api.reset();
    return code;
}

// Puts a "browser" item (a page of the unit) and an "autologging" item on the first
// page of the book copy's first unit.
bool addWebItems(const QString& book)
{
    const QString unit = book + QLatin1Char('/') + SampleBookFacts::units().at(0);
    QFile config(unit + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = config.readAll();
    config.close();
    const qsizetype links = xml.indexOf("<links>");
    const qsizetype page = links < 0 ? -1 : xml.indexOf("<page ", links);
    const qsizetype pageEnd = page < 0 ? -1 : xml.indexOf('>', page);
    if (pageEnd < 0)
        return false;
    const QByteArray items = QByteArray("<link pgrid=\"road-browser-link\" icon=\"[scheda]\" x=\"60\" y=\"420\">"
                                        "<browser pgrid=\"road-browser\">pagine/capitolo.html</browser></link>"
                                        "<link pgrid=\"road-external-link\" icon=\"[scheda]\" x=\"160\" y=\"420\">"
                                        "<external pgrid=\"road-external\">pagine/esterna.html</external></link>"
                                        "<link pgrid=\"road-scorm-link\" icon=\"[scheda]\" x=\"160\" y=\"520\">"
                                        "<scorm pgrid=\"road-scorm\">pagine/scorm/index.html</scorm></link>"
                                        "<link pgrid=\"road-edi-link\" icon=\"[scheda]\" x=\"260\" y=\"420\">"
                                        "<EDI pgrid=\"road-edi\">edi</EDI></link>"
                                        "<link pgrid=\"road-video-link\" icon=\"video\" x=\"260\" y=\"520\">"
                                        "<video pgrid=\"road-video\">pagine/filmato.mp4</video></link>"
                                        "<link pgrid=\"road-autologging-link\" icon=\"[scheda]\" x=\"60\" y=\"520\">"
                                        "<autologging pgrid=\"road-autologging\">") +
                             kPublisherAddress + "</autologging></link>";
    xml.insert(pageEnd + 1, items);
    QDir().mkpath(unit + QStringLiteral("/pagine"));
    QFile html(unit + QStringLiteral("/pagine/capitolo.html"));
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pagina del capitolo</title>"
                            "<style>body{font-family:sans-serif;margin:24px;background:#f4f7fb}</style></head>"
                            "<body><h1>Approfondimento</h1><p>Una pagina web del capitolo.</p></body></html>";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return config.open(QIODevice::WriteOnly | QIODevice::Truncate) && config.write(xml) == xml.size() &&
           html.open(QIODevice::WriteOnly) && html.write(body) == body.size() &&
           write(unit + QStringLiteral("/pagine/esterna.html"),
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Esterna</title></head>"
                 "<body><h1>Pagina esterna del libro</h1></body></html>") &&
           write(unit + QStringLiteral("/pagine/filmato.mp4"), "filmato") &&
           write(unit + QStringLiteral("/pagine/scorm/index.html"),
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>SCORM</title></head>"
                 "<body><h1>Attivit\xc3\xa0 del libro</h1></body></html>");
}

} // namespace

class TestBrowserRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = pgr::test::placeSampleBookInLocal(m_root->workingDir());
        QVERIFY(!book.isEmpty());
        QVERIFY(addWebItems(book));
    }

    void webItemsOfTheSampleBook()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestBrowserRoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_browserroad.moc"
