// The one way every view loads a publisher's web app (web/webappload.h): from the
// program's loopback server, never from a local file, in a page that reads no local
// file and no remote address as local content, confined to the web apps until the
// window that shows it hands it more; and the program's message where an app is
// missing. Every web app the program knows, each with its stand-in of tests/data.
#include "foundation/globals.h"
#include "foundation/lentpaths.h"
#include "foundation/resourcemanager.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/localserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "web/jsinjector.h"
#include "web/serverreach.h"
#include "web/webappload.h"
#include "web/webview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <memory>

class TestWebAppLoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::LocalServer> m_server;

    // What a script of `page` reads at `url`: "read" or "refused".
    static QString readBy(QWebEnginePage* page, const QString& url)
    {
        pgr::test::runScript(page, QStringLiteral("window.read = null; fetch(%1).then(function (r) { window.read = "
                                                  "r.ok ? 'read' : 'refused'; }, function () { window.read = "
                                                  "'refused'; }); 0")
                                       .arg(JSInjector::literal(url)));
        QString outcome;
        (void)QTest::qWaitFor(
            [&] { return !(outcome = pgr::test::runScript(page, QStringLiteral("window.read")).toString()).isEmpty(); },
            20000);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        m_server = std::make_unique<pgr::test::LocalServer>();
        QVERIFY(m_server->listening());
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_user.reset();
    }

    // The web apps the program loads (the README's list), each as a window hands it
    // over: by the server's address, or by its file's, which the gate turns into the
    // server's.
    void everyAppComesFromTheServer_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("byFile");
        for (const char* entry :
             {"kitaboo/index.html", "maps/index_o.html", "video-player/index.html", "media-navigator/index.html",
              "flash/index.html", "extra-activity/index2.html", "tavola_periodica/index.html",
              "scorm-wrapper/index.html", "youtube-wrapper/index.html", "edi-index/index.html", "extra/index.html"}) {
            QTest::addRow("%s, by the server's address", entry) << QString::fromLatin1(entry) << false;
            QTest::addRow("%s, by its file's address", entry) << QString::fromLatin1(entry) << true;
        }
    }
    void everyAppComesFromTheServer()
    {
        QFETCH(QString, entry);
        QFETCH(bool, byFile);
        QVERIFY(pgr::test::installWebApp(entry.section(QLatin1Char('/'), 0, 0)));
        const QString file = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
        WebView view;
        QWebEnginePage* page = view.page();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        const QUrl given = byFile ? QUrl::fromLocalFile(file) : Globals::resolveInternalUrl(file);
        QVERIFY(pgr::webapps::load(page, entry, given));
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(page->url().scheme(), QStringLiteral("http"));
        QCOMPARE(page->url().authority(), Globals::getInstance()->serverAddress().authority());
        QCOMPARE(page->url(), Globals::resolveInternalUrl(file));
        QWebEngineSettings* settings = page->settings();
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        // The web apps alone, until the window hands it more.
        const pgr::web::ServerReach* reach = pgr::web::serverReachOf(page);
        QVERIFY(reach && reach->confined());
        const QString apps = QFileInfo(pgr::ResourceManager().getWebappsFolder()).canonicalFilePath();
        QCOMPARE(reach->folders(), QStringList{apps + QLatin1Char('/')});
        const QString database = m_user->home() + QStringLiteral("/pagora.sqlite");
        QCOMPARE(readBy(page, QUrl::fromLocalFile(database).toString()), QStringLiteral("refused"));
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(database).toString()), QStringLiteral("refused"));
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(file).toString()), QStringLiteral("read"));
    }

    // What a window hands the app (a player's copy) is served while the page lives and
    // holds it, to that page alone; confined again, the page holds the new loan only.
    void aLoanGoesWithItsPage()
    {
        QVERIFY(pgr::test::installWebApp(QStringLiteral("video-player")));
        const QString entry = QStringLiteral("video-player/index.html");
        const QString file = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
        const QString first = m_user->home() + QStringLiteral("/tmp/prima.mp4");
        const QString second = m_user->home() + QStringLiteral("/tmp/seconda.mp4");
        QVERIFY(QDir().mkpath(QFileInfo(first).absolutePath()));
        QVERIFY(pgr::test::writeBytes(first, "1") && pgr::test::writeBytes(second, "2"));
        auto view = std::make_unique<WebView>();
        QWebEnginePage* page = view->page();
        pgr::webapps::confine(page, QString(), {first});
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        QVERIFY(pgr::webapps::load(page, entry, Globals::resolveInternalUrl(file)));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(first).toString()), QStringLiteral("read"));
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(second).toString()), QStringLiteral("refused"));
        QCOMPARE(m_server->statusOf(first), 200);
        QCOMPARE(m_server->statusOf(second), 500);

        pgr::webapps::confine(page, QString(), {second});
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(first).toString()), QStringLiteral("refused"));
        QCOMPARE(readBy(page, Globals::resolveInternalUrl(second).toString()), QStringLiteral("read"));
        QCOMPARE(m_server->statusOf(first), 500);
        QCOMPARE(pgr::lent::paths(), QStringList{second});

        view.reset();
        QCOMPARE(pgr::lent::paths(), QStringList());
        QCOMPARE(m_server->statusOf(second), 500);
    }

    // A link lent in place of a file (to the user's database) or of a folder (the user's
    // own) gives the page and the server nothing, whichever way it is named.
    void aLentLinkGivesNothing()
    {
        QVERIFY(pgr::test::installWebApp(QStringLiteral("video-player")));
        const QString entry = QStringLiteral("video-player/index.html");
        const QString file = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
        const QString database = m_user->home() + QStringLiteral("/pagora.sqlite");
        const QString toFile = m_user->home() + QStringLiteral("/tmp/copia.mp4");
        const QString toFolder = m_user->home() + QStringLiteral("/tmp/cartella");
        QVERIFY(QDir().mkpath(QFileInfo(toFile).absolutePath()));
        QFile::remove(toFile);
        QFile::remove(toFolder);
        QVERIFY(QFile::link(database, toFile));
        QVERIFY(QFile::link(m_user->home(), toFolder));
        const QString notes = m_user->home() + QStringLiteral("/appunti.txt");
        QVERIFY(pgr::test::writeBytes(notes, "appunti"));
        WebView view;
        QWebEnginePage* page = view.page();
        pgr::webapps::confine(page, QString(), {toFile, toFolder});
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        QVERIFY(pgr::webapps::load(page, entry, Globals::resolveInternalUrl(file)));
        QVERIFY(loaded.wait(20000));
        for (const QString& path : {toFile, toFolder + QStringLiteral("/appunti.txt"), notes, database}) {
            QCOMPARE(readBy(page, Globals::resolveInternalUrl(path).toString()), QStringLiteral("refused"));
            QCOMPARE(m_server->statusOf(path), 500);
        }
    }

    // Without the app the page shows the program's message, in place of the engine's
    // page for a missing file.
    void aMissingAppShowsTheMessage()
    {
        const QString entry = QStringLiteral("edi-index/index.html");
        QVERIFY(pgr::test::removeWebApp(QStringLiteral("edi-index")));
        WebView view;
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        QVERIFY(!pgr::webapps::load(view.page(), entry, QUrl::fromLocalFile(QStringLiteral("/nessuno/index.html"))));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(pgr::webapps::missingEntry(view.page()), entry);
        QVERIFY(pgr::test::namesMissingWebapp(pgr::test::missingWebappMessage(view.page()), entry));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestWebAppLoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webappload.moc"
