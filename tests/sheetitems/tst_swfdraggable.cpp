// SWF draggables: the web view that shows the movie, sized from the movie's header and
// loaded from the loopback server (a stand-in server here), and its row, which embeds
// it in the sheet view with its solution handler.
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "sheetitems/sheetswfdraggable.h"
#include "sheets/draggablesolution.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/docview/swffixtures.h"
#include "tests/sheets/sheetbench.h"
#include "tests/support/standinserver.h"
#include "tests/support/webenginesanitizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineSettings>

using namespace pgr;
using pgr::test::CannedAnswer;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;
using pgr::test::StandInServer;

namespace {

// Builds by hand the item a sheet would supply. Only the asset varies between tests; the id stays
// the same, so the id carried by the loaded signal can be checked against a second item built from
// the same path.
SheetItem movieItem(const QString& asset)
{
    SheetItem item;
    item.kind = SheetItem::SwfDraggable;
    item.pgrid = QStringLiteral("ad000000-0000-4000-8000-0000000000aa");
    item.pos = QPoint(20, 200);
    item.properties.insert(QStringLiteral("asset"), asset);
    return item;
}

} // namespace

// The tests share one loopback server and one scratch folder, both made once before the first
// test. Movies are written to the folder, the web view's requests go to the server, and the
// server's log shows what was asked for. Routes outlive a test while the log does not, so a test
// that adds a route has to take it away again.
class TestSwfDraggable : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    QString folder;

    // Gives the full path only when every byte was accepted, otherwise a null string, which
    // callers catch with isEmpty(). The file is closed on return, so its content is in place
    // before a movie is built from the path.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->isListening());
        // Any path gets a small HTML page, so a load succeeds without anything having to play a
        // movie: these tests look at the request and the signals, not at the picture.
        server->answer("GET", QStringLiteral("/**"), CannedAnswer::raw("<html><body>movie</body></html>", "text/html"));
        // The expected addresses come from Globals::resolveInternalUrl, so the server's address
        // and port are set here, before any movie exists.
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server->port());
        folder = QDir::temp().filePath(QStringLiteral("swfdraggable"));
        // removeRecursively() also succeeds when the folder does not exist, so a first run passes
        // as well as one that finds leftovers.
        QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    }
    void cleanupTestCase()
    {
        QDir(folder).removeRecursively();
        server.reset();
    }
    // Request counts are absolute (one GET, two GETs), so each test has to start from an empty
    // log.
    void init() { server->clearLog(); }

    void suffix_data();
    void suffix();
    void headerFixesTheSize_data();
    void headerFixesTheSize();
    void unreadableHeaderLoadsNothing();
    void failedLoadSaysNothing();
    void onlyScripts();
    void drawnOnTheSheet();
};

void TestSwfDraggable::suffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("looked");

    QTest::newRow("missing, no suffix") << "volo" << false << "volo.swf";
    QTest::newRow("missing, .swf") << "manca.swf" << false << "manca.swf";
    QTest::newRow("missing, .SWF: the test minds the case") << "ALTO.SWF" << false << "ALTO.SWF.swf";
    QTest::newRow("present without suffix") << "filmato" << true << "filmato";
}

// The file is removed or written before the movie is built, because the path is settled on
// construction: an existing file keeps its name as given, a missing one gains ".swf" unless it
// already ends so in lower case.
void TestSwfDraggable::suffix()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, looked);
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    if (exists)
        QVERIFY(!write(name, test::swfMovie(30, 20, 1)).isEmpty());
    SheetSwfDraggable movie(movieItem(path), nullptr, nullptr);
    QCOMPARE(movie.moviePath(), QDir(folder).filePath(looked));
}

// Stage is what the header says, size what the widget should take. In the last row 1250 / 16 =
// 78.125, so a width of 1 becomes 78 while the height stays 1250.
void TestSwfDraggable::headerFixesTheSize_data()
{
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<QSize>("stage");
    QTest::addColumn<QSize>("size");
    QTest::newRow("FWS") << false << QSize(160, 120) << QSize(160, 120);
    QTest::newRow("CWS") << true << QSize(160, 120) << QSize(160, 120);
    // A needle of a stage: the narrow side is widened to a sixteenth of the long one.
    QTest::newRow("needle") << false << QSize(1, 1250) << QSize(78, 1250);
}

void TestSwfDraggable::headerFixesTheSize()
{
    QFETCH(bool, compressed);
    QFETCH(QSize, stage);
    QFETCH(QSize, size);
    const QString path = write(compressed ? QStringLiteral("cws.swf") : QStringLiteral("fws.swf"),
                               test::swfMovie(stage.width(), stage.height(), 3, compressed));
    QVERIFY(!path.isEmpty());
    SheetSwfDraggable movie(movieItem(path), nullptr, nullptr);
    // The load is already under way when the spies are attached. Nothing is missed, as its end is
    // reported through the event loop, which first runs in the wait below.
    QSignalSpy loaded(&movie, &SheetSwfDraggable::loaded);
    QSignalSpy finished(&movie, &QWebEngineView::loadFinished);
    // Equal minimum and maximum hold the widget to the movie's size, although its policy is
    // Expanding. Both are checked before the page has loaded: the size comes from the file alone.
    QCOMPARE(movie.minimumSize(), size);
    QCOMPARE(movie.maximumSize(), size);
    QCOMPARE(movie.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(movie.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(movie.url(), Globals::resolveInternalUrl(path));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.first().first().toString(), movieItem(path).pgrid);
    QCOMPARE(server->count("GET", Globals::resolveInternalUrl(path).path()), 1);
}

void TestSwfDraggable::unreadableHeaderLoadsNothing()
{
    const QString path = write(QStringLiteral("rotto.swf"), QByteArray("XYZ\x0a not a movie"));
    QVERIFY(!path.isEmpty());
    SheetSwfDraggable movie(movieItem(path), nullptr, nullptr);
    // Differing limits show that no size was fixed, unlike for a movie whose header can be read.
    QVERIFY(movie.minimumSize() != movie.maximumSize());
    SheetSwfDraggable missing(movieItem(QDir(folder).filePath(QStringLiteral("assente.swf"))), nullptr, nullptr);
    // A good movie after them: its request is the only one.
    const QString good = write(QStringLiteral("dopo.swf"), test::swfMovie(40, 30, 1));
    // An absent request cannot be waited for. This later load gives the event loop time to run, so
    // a request from either movie above would have the chance to reach the log too.
    SheetSwfDraggable after(movieItem(good), nullptr, nullptr);
    QSignalSpy finished(&after, &QWebEngineView::loadFinished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // (The engine may ask for the site's icon besides.)
    QStringList asked;
    for (const auto& request : server->requests()) {
        if (request.path != QLatin1String("/favicon.ico"))
            asked << request.path;
    }
    // The whole list is compared, so a second request for the good movie would fail here as well.
    QCOMPARE(asked, QStringList{Globals::resolveInternalUrl(good).path()});
    QVERIFY(movie.url().isEmpty());
    QVERIFY(missing.url().isEmpty());
}

void TestSwfDraggable::failedLoadSaysNothing()
{
    const QString path = write(QStringLiteral("chiuso.swf"), test::swfMovie(40, 30, 1));
    const QString asked = Globals::resolveInternalUrl(path).path();
    // Set for this one path, beside the general route that answers everything else.
    server->answer("GET", asked, CannedAnswer::closeConnection());
    SheetSwfDraggable movie(movieItem(path), nullptr, nullptr);
    QSignalSpy loaded(&movie, &SheetSwfDraggable::loaded);
    QSignalSpy finished(&movie, &QWebEngineView::loadFinished);
    // The movie's load fails, and the view says why in the program's words with no load
    // of its own.
    const QString said = pgr::loadFailureTitle(pgr::LoadFailure::NotAnswering);
    QTRY_COMPARE_WITH_TIMEOUT(movie.title(), said, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Taken away before the checks below, as a failing QVERIFY leaves the function at once and
    // init() clears only the log.
    server->removeRoute("GET", asked);
    QVERIFY(!finished.first().first().toBool());
    QCOMPARE(loaded.count(), 0);
    QVERIFY(pgr::showsLoadFailure(movie.page()));
    // The slot itself: a failure says nothing, nor the program's page finishing well.
    movie.dragReady(false);
    QCOMPARE(loaded.count(), 0);
    // Even a true result stays silent while the failure page is on show, so success alone is not
    // enough for loaded to be sent.
    movie.dragReady(true);
    QCOMPARE(loaded.count(), 0);
}

void TestSwfDraggable::onlyScripts()
{
    const QString path = write(QStringLiteral("impostazioni.swf"), test::swfMovie(40, 30, 1));
    SheetSwfDraggable movie(movieItem(path), nullptr, nullptr);
    // Read straight after construction, without waiting for the page: the settings must hold
    // before any content runs.
    QWebEngineSettings* web = movie.settings();
    QVERIFY(web->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!web->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(!web->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!web->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
}

void TestSwfDraggable::drawnOnTheSheet()
{
    SheetBench bench;
    QVERIFY(bench.install());
    bench.view->standIn = true;
    // The row has to be installed before the sheet is opened, since opening is what draws the
    // items.
    installSheetSwfDraggableRow();
    bench.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.view.get()));
    QVERIFY(bench.open(SheetFixture::dropTargetsSheet()));
    SheetView& view = *bench.view;
    SheetController* controller = view.getController();
    const QString first = QStringLiteral("ad000000-0000-4000-8000-000000000005");
    QGraphicsProxyWidget* proxy = controller->draggables().value(first);
    QVERIFY(proxy);
    auto* movie = qobject_cast<SheetSwfDraggable*>(proxy->widget());
    QVERIFY(movie);
    QCOMPARE(movie->size(), QSize(160, 120));
    QCOMPARE(proxy->property("pgrid").toString(), first);
    QCOMPARE(proxy->zValue(), 123245.0);
    // The widget keeps the movie's own 160 x 120 and the proxy does the enlarging, so the drag
    // size checked below is 320 x 240 in scene units.
    QCOMPARE(proxy->scale(), 2.0);
    QCOMPARE(proxy->pos(), view.Doc2Widget(QPointF(20, 200)));
    QVERIFY(controller->solution(first));
    QCOMPARE(view.getDragSize(first), QSize(320, 240));
    // Shown without being moved: the answer stays empty.
    QCOMPARE(controller->config()->getAnswerText(movie->getItem()), QString());
    QSignalSpy loaded(movie, &SheetSwfDraggable::loaded);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(server->count("GET", Globals::resolveInternalUrl(movie->moviePath()).path()), 2);
    test::keepPicture(view.grab().toImage(), QStringLiteral("swfdraggable_sheet"));
}

// The Q_OBJECT class is declared in a .cpp file, so its moc output is included after it.
QTEST_MAIN(TestSwfDraggable)
#include "tst_swfdraggable.moc"
