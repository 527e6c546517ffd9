// The loopback file server under another account's churn of connections, as the web
// views meet it: a book page with its pictures, loaded again and again in a confined
// view of the program while another account (uid 65534) opens connections to the port
// as fast as the server ends them, and trickles a byte a second on dozens more.

#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostileclient.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "web/serverreach.h"
#include "web/webview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

namespace {

constexpr int kPictures = 10;

// A page that loads its pictures with its own query, so that each load asks the
// server for all of them again (the engine keeps no copy of a page's own address).
QByteArray bookPage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>p. 1</title></head>"
                             "<body><h1>Pagina 1</h1><script>for (var i = 0; i < ") +
           QByteArray::number(kPictures) +
           QByteArrayLiteral("; ++i) document.write('<img src=\"pic' + i + '.png' + location.search + '\">');"
                             "</script></body></html>");
}

} // namespace

class TestServerChurn : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<PagoraHttpServer> m_server;
    QString m_page;

    // Loads the page (with `query`) in `view`; the time it took, -1 when it did not load
    // whole: its heading and every picture.
    qint64 load(WebView& view, int query)
    {
        QUrl url = Globals::resolveInternalUrl(m_page);
        url.setQuery(QStringLiteral("n=%1").arg(query));
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        QElapsedTimer took;
        took.start();
        view.load(url);
        if (!loaded.wait(30000) || !loaded.first().first().toBool())
            return -1;
        const qint64 ms = took.elapsed();
        view.history()->clear();
        const QVariant shown = pgr::test::runScript(
            view.page(), QStringLiteral("document.querySelector('h1').textContent + ' ' + "
                                        "Array.prototype.filter.call(document.images, function (i) {"
                                        " return i.complete && i.naturalWidth === 4; }).length"));
        return shown.toString() == QStringLiteral("Pagina 1 %1").arg(kPictures) ? ms : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        const QString isbn = QStringLiteral("9788800000017");
        pgr::Volume volume;
        volume.setIsbn(isbn);
        QVERIFY(volume.save());
        const QString book = m_user->home() + QLatin1Char('/') + isbn;
        QVERIFY(QDir().mkpath(book + QStringLiteral("/OPS")));
        m_page = book + QStringLiteral("/OPS/page1.html");
        QFile page(m_page);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(bookPage());
        page.close();
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        for (int i = 0; i < kPictures; ++i)
            QVERIFY(picture.save(book + QStringLiteral("/OPS/pic%1.png").arg(i)));
        m_server = std::make_unique<PagoraHttpServer>();
        QVERIFY(m_server->listen());
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), m_server->port());
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_user.reset();
    }

    // Another account's churn for 30 s: 2,000 connections that send nothing and 60 that
    // send a byte a second, each opened again as soon as the server ends it. Every load
    // of the book page meanwhile (its pictures asked again each time, on connections
    // the engine keeps or opens anew) ends within a second more than the slowest load
    // of it without the churn; the event loop turns within 100 ms of its processor
    // time; the program's memory stays within 16 MB of what it was before, during the
    // churn and after it; every connection of the engine is the program's own to the
    // kernel (a refused one would leave a picture out), and none of the other account's
    // gets a byte.
    void bookPagesLoadDuringTheChurn()
    {
        // Every request of the page is logged at the debug level.
        QLoggingCategory::setFilterRules(
            QStringLiteral("pgr.web.debug=false\npgr.kitaboo.server.debug=false\npgr.kitaboo.server.info=false"));
        auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        WebView view;
        view.resize(400, 300);
        // The engine's cache and history grow with every page it loads (some 18 KB a
        // load): kept out, so that the memory measured is what the churn costs.
        view.page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
        pgr::web::reachServer(view.page(), pgr::web::bookReach(m_page));
        view.show();
        int query = 0;
        // The same loads without the churn (after the engine's start) are the machine's
        // measure.
        const auto next = [&] { return load(view, ++query); };
        QVERIFY(next() >= 0);
        const qint64 idleMost = pgr::test::slowestLoad(next, 10);
        QVERIFY(idleMost >= 0);
        // The kernel told every connection of the engine as the program's own.
        QCOMPARE(m_server->refusedConnections(), 0);

        constexpr int churnMs = 30000;
        pgr::test::LoopWatch watch;
        pgr::test::AccountChurn churn;
        const QString why = churn.start(m_server->port(), churnMs);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The other process forked: that is the test's own time.
        watch.restartTurns();
        const pgr::test::ChurnLoads loads = pgr::test::loadWhileChurning(next, churnMs, 100);
        QVERIFY(churn.waitForEnd(60000));
        watch.stop();
        // After the churn: the view loads as before, and what the churn made is gone.
        QVERIFY(next() >= 0);
        pgr::test::verifyChurnKeptOut(loads, idleMost, watch, m_server->refusedConnections(), churn);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestServerChurn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverchurn.moc"
