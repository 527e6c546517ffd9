// The web views' format plugins: SWF pages through their web app and its bridge, web
// pages, the extra activities of sheets, and the rules that fit their pages into the
// view. The web apps are stand-in pages of tests/data/webapps served by the program's
// loopback server.
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "docview/docpluginfactory.h"
#include "docview/plugins/extraactivityplugin.h"
#include "docview/plugins/webengineplugin.h"
#include "docview/plugins/webfitting.h"
#include "docview/plugins/webplugin.h"
#include "docview/plugins/webplugins.h"
#include "foundation/pgconfig.h"
#include "tests/docview/probeview.h"
#include "tests/docview/swffixtures.h"
#include "tests/docview/webpluginfixture.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/logcapture.h"
#include "tests/support/samplebookinstall.h"

#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineSettings>

#include <memory>

using namespace pgr::test;

namespace {

// Upper limit in milliseconds for one wait on a page load, a script result or a recorded call. The
// waits poll or listen for a signal and return as soon as their condition holds, so a large value
// costs time only when a test is failing.
constexpr int kWait = 30000;

// A structure of `count` pages, each alone (single-page units).
pgr::DocStructure singleStructure(int count)
{
    // Indices start at 0 and the second argument at 1, so with a count of 3 the pairs are 0/1, 1/2
    // and 2/3. Even indices lie on the right, which puts the first page on the right as in a
    // printed book.
    QList<pgr::PageInfo> pages;
    for (int i = 0; i < count; ++i)
        pages.append(unitPage(i, i + 1, i % 2 == 0 ? pgr::Right : pgr::Left));
    return pgr::DocStructure({}, pages, QStringLiteral("unit"));
}

} // namespace

class TestWebPlugins : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the view goes first, then the server, and the
    // temporary user last, after everything that works on its folders.
    std::unique_ptr<TempUser> user;
    std::unique_ptr<PagoraHttpServer> server;
    std::unique_ptr<ProbeView> view;

    // Writes content to the folder "book" in the temporary user's home and returns the absolute
    // path, or an empty string when opening or writing fails. An existing file is replaced, so
    // calling it again with the same name and bytes is a plain way to get the path once more. The
    // file is closed on return, which puts the bytes on disk before a caller opens them.
    QString bookFile(const QString& relative, const QByteArray& content)
    {
        const QString path =
            pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("book/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        return path;
    }
    QString holdFile() const
    {
        return pgr::ResourceManager().getWebappsDir(QStringLiteral("flash/hold")).absolutePath();
    }
    // Mode and page view are set before show() and before any document is opened. The assignment
    // deletes the previous view, so a plugin pointer taken from that one must not be used
    // afterwards; fetch it again from the new view.
    void newView(QSize size, DOCPagePresentationMode mode, DOCPageViewMode viewMode = DOCFitPage)
    {
        view = std::make_unique<ProbeView>();
        view->resize(size);
        view->setPagePresentationMode(mode);
        view->setPageViewMode(viewMode);
        view->show();
    }
    // The view as a user sees it once the web view's page is drawn at its size.
    void keepView(QWebEngineView* web, const QString& name)
    {
        // The focus proxy is the widget that the web engine draws in, and it takes the new size
        // later than the web view does. A timeout here marks the test as failed but returns from
        // this helper only, so the caller's next lines still run.
        QTRY_VERIFY_WITH_TIMEOUT(web->focusProxy() && web->focusProxy()->size() == web->size(), kWait);
        QTest::qWait(300); // the picture only: the page's last frame reaches the proxy
        keepPicture(view->grab().toImage(), name);
    }
    // Gives null both when the view has no plugin and when its plugin is of another class, so
    // callers check the result before they use it.
    WebEnginePlugin* swfPlugin() const { return qobject_cast<WebEnginePlugin*>(view->getPlugin()); }
    // The sample book in the run's data root, installed by the first test that needs it.
    static bool sampleBookInstalled()
    {
        // The install runs only when the database does not find the ISBN, so several tests can ask
        // for the book in whatever order and pay for it once.
        return !pgr::Volume().findByIsbn(SampleBookFacts::isbn()).isEmpty() || installSampleBook();
    }
    // Opens an SWF unit of 12 frames of 550 x 400 with the web app holding its answer.
    WebEnginePlugin* openHeldSwf(const pgr::DocStructure& structure, const QString& name = "unit.swf")
    {
        // The empty hold file must exist before the document is opened, because the web app starts
        // loading from there on. Null means either that this file could not be written or that the
        // view did not end up with a WebEnginePlugin.
        QFile hold(holdFile());
        if (!hold.open(QIODevice::WriteOnly))
            return nullptr;
        hold.close();
        view->openDocument(bookFile(name, swfMovie(550, 400, 12)), structure, QStringLiteral("swf"));
        return swfPlugin();
    }
    // Waits until the web app was asked for its frames and holds its answer.
    bool framesAsked(WebEnginePlugin* plugin)
    {
        QDeadlineTimer deadline(kWait);
        // While the page is still loading, window.held is not true and the result reads as false,
        // so polling may start right after the document is opened. The deadline is looked at after
        // each failed poll, which gives at least one try.
        while (!runScript(plugin->webView()->page(), "window.held === true").toBool()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the user's folders and database come first, then the books saved in
        // that database, the web apps, and the server that sends both. Registering the makers
        // comes last, and from then on openDocument() can find the plugins tested here.
        user = std::make_unique<TempUser>();
        QVERIFY(user->opened());
        // The folder of bookFile() is a book of the database: the server sends no other.
        pgr::Volume book;
        book.setIsbn(QStringLiteral("book"));
        QVERIFY(book.save());
        // A second registered book, used by webPageFromFile(). Since the server knows it too, a
        // failed read of its files shows the separation between books and not merely an unknown
        // folder.
        pgr::Volume other;
        other.setIsbn(QStringLiteral("altro"));
        QVERIFY(other.save());
        for (const char* app : {"flash", "extra-activity", "tavola_periodica"})
            QVERIFY(installWebApp(QString::fromLatin1(app)));
        server = std::make_unique<PagoraHttpServer>();
        QVERIFY(startLocalServer(*server));
        pgr::installWebPlugins();
    }

    void cleanup()
    {
        // Runs after every test and every data row, also after a failed one. The view goes before
        // the hold file, so no page is still open when the file is removed; with the file gone,
        // the next test starts with a web app that answers at once unless openHeldSwf() writes it
        // again.
        view.reset();
        QFile::remove(holdFile());
    }

    void cleanupTestCase()
    {
        // An empty maker takes the place of the registered one under each key, so the factory
        // keeps none of these plugins after the tests.
        for (const char* key : {"swf", "browser", "extra"})
            DOCPluginFactory::registerMaker(QString::fromLatin1(key), {});
        server.reset();
    }

    // ---- Fitting rules ----

    void pageFit_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("widget");
        QTest::addColumn<QPointF>("doc");
        // At 800 x 600 this page fills the width at scale 1 and is 400 high, leaving 200 spare.
        // Half of that is above the page, so the widget point (400, 300) is (400, 200) on the
        // page.
        const QSizeF wide(800, 400);
        // Area 800 x 600 throughout.
        QTest::newRow("single, by width, centred down") << wide << true << 0 << QPointF(400, 300) << QPointF(400, 200);
        // By height the scale is 600 / 800 = 0.75, so the page is 300 wide and starts at (800 -
        // 300) / 2 = 250.
        QTest::newRow("single, by height, centred across")
            << QSizeF(400, 800) << true << 0 << QPointF(250, 0) << QPointF(0, 0);
        // Same page as the row above, but mode 1 takes the scale from the width: 800 / 400 = 2.
        // The page is then higher than the area and gets no offset, so (400, 600) is halved to
        // (200, 300).
        QTest::newRow("single, fit width forces the width")
            << QSizeF(400, 800) << true << 1 << QPointF(400, 600) << QPointF(200, 300);
        // The scale is 800 / 1000 = 0.8 and the page is only 240 high, yet nothing is added for
        // centring: 300 / 0.8 = 375, a point below the page's own 300.
        QTest::newRow("single, free zoom, wide page: by width, no offset")
            << QSizeF(1000, 300) << true << 4 << QPointF(400, 300) << QPointF(500, 375);
        // Scale 0.75 as in the second row, but in mode 3 the page starts at the left edge, so
        // (300, 600) is its far corner (400, 800).
        QTest::newRow("single, fit height, tall page: no offset")
            << QSizeF(400, 800) << true << 3 << QPointF(300, 600) << QPointF(400, 800);
        // Two pages count as one sheet of double width, here 1000 x 400. The scale is 0.8, the
        // height 320 and the offset (600 - 320) / 2 = 140. Document x runs on across both pages,
        // so 500 is where the right page begins.
        QTest::newRow("two pages, by width") << QSizeF(500, 400) << false << 0 << QPointF(400, 140) << QPointF(500, 0);
        // The sheet is 600 x 800, fitted by height at 0.75 to a width of 450, and starts at (800 -
        // 450) / 2 = 175.
        QTest::newRow("two pages, by height") << QSizeF(300, 800) << false << 0 << QPointF(175, 0) << QPointF(0, 0);
    }

    void pageFit()
    {
        QFETCH(QSizeF, page);
        QFETCH(bool, single);
        QFETCH(int, mode);
        QFETCH(QPointF, widget);
        QFETCH(QPointF, doc);
        // The way to the document must match the expected point, while the way back may differ by
        // less than one pixel on each axis. A failure prints the point that came back.
        const pgr::webfit::PageFit fit{page, single, mode};
        const QPointF toDoc = fit.widgetToDoc(widget, QSize(800, 600));
        QCOMPARE(toDoc.x(), doc.x());
        QCOMPARE(toDoc.y(), doc.y());
        const QPointF back = fit.docToWidget(doc, QSizeF(800, 600));
        QVERIFY2(qAbs(back.x() - widget.x()) < 1 && qAbs(back.y() - widget.y()) < 1,
                 qPrintable(QStringLiteral("%1,%2").arg(back.x()).arg(back.y())));
    }

    void noPageNoDivision()
    {
        // Neither an empty page nor a view without height gives a scale to divide by. Both
        // directions answer with the origin, which callers also get from a plugin that has no page
        // yet.
        const pgr::webfit::PageFit none{QSizeF(0, 0), true, 0};
        QCOMPARE(none.widgetToDoc(QPointF(10, 10), QSize(800, 600)), QPointF(0, 0));
        QCOMPARE(none.docToWidget(QPointF(10, 10), QSizeF(800, 600)), QPointF(0, 0));
        const pgr::webfit::PageFit page{QSizeF(800, 600), false, 0};
        QCOMPARE(page.widgetToDoc(QPointF(10, 10), QSize(800, 0)), QPointF(0, 0));
    }

    void heightAtWidth_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The height is cut to whole pixels, not rounded: 800 x 400 / 550 = 581.8 gives 581, and
        // in the next row 801 / 2 = 400.5 gives 400.
        QTest::newRow("page's shape") << QSizeF(550, 400) << 800 << 581;
        QTest::newRow("wide page") << QSizeF(1000, 500) << 801 << 400;
        // By its shape this page would be 798 x 1250 = 997500 pixels high; the limit makes it 8 x
        // 798 = 6384.
        QTest::newRow("needle: eight widths at most") << QSizeF(1, 1250) << 798 << 6384;
        // The unlimited height would be 2000 x 1e9 / 0.05 = 4e13, far beyond an int, so the limit
        // has to apply before the value is turned into one. Eight widths are 16000.
        QTest::newRow("needle, half a pixel wide") << QSizeF(0.05, 1e9) << 2000 << 16000;
        QTest::newRow("no page") << QSizeF(0, 0) << 800 << 0;
        QTest::newRow("no width") << QSizeF(0, 400) << 800 << 0;
        QTest::newRow("no room") << QSizeF(550, 400) << 0 << 0;
    }

    void heightAtWidth()
    {
        QFETCH(QSizeF, page);
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(pgr::webfit::heightAtWidth(width, page), height);
    }

    void fit800_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QPointF>("widget");
        QTest::addColumn<QPointF>("doc");
        QTest::newRow("exactly 4:3: by width") << QSize(800, 600) << QPointF(400, 300) << QPointF(400, 300);
        // The 800 x 600 page keeps scale 1 because the height is the tighter side, and the spare
        // 200 pixels are split into 100 on each side. The next row checks the same offset from the
        // opposite corner.
        QTest::newRow("wider: centred") << QSize(1000, 600) << QPointF(100, 0) << QPointF(0, 0);
        QTest::newRow("wider, far corner") << QSize(1000, 600) << QPointF(900, 600) << QPointF(800, 600);
        // The scale is 400 / 800 = 0.5 and the page is 300 high in an area of 600. It stays at the
        // top, so y = 100 becomes 200 with no offset taken off.
        QTest::newRow("narrower: by width") << QSize(400, 600) << QPointF(200, 100) << QPointF(400, 200);
    }

    void fit800()
    {
        QFETCH(QSize, area);
        QFETCH(QPointF, widget);
        QFETCH(QPointF, doc);
        QCOMPARE(pgr::webfit::widgetToDoc800(widget, area), doc);
        QCOMPARE(pgr::webfit::docToWidget800(doc, area), widget);
    }

    void viewModeNames()
    {
        QCOMPARE(pgr::webfit::viewModeName(0), QStringLiteral("fit_page"));
        QCOMPARE(pgr::webfit::viewModeName(2), QStringLiteral("fit_width_top"));
        QCOMPARE(pgr::webfit::viewModeName(4), QStringLiteral("zoom"));
        // A mode without a name gives an empty string. swfUnknownViewMode() shows the same case
        // reaching the web app as an empty last argument.
        QCOMPARE(pgr::webfit::viewModeName(9), QString());
    }

    // ---- SWF pages ----

    void swfPageAfterContentLoaded()
    {
        newView(QSize(800, 600), DOCSinglePage);
        WebEnginePlugin* plugin = openHeldSwf(singleStructure(12));
        QVERIFY(plugin);
        QCOMPARE(view->getPluginType(), QStringLiteral("WebEngine"));
        // The page count and the page size are there before the web app has answered, since they
        // do not depend on it.
        QCOMPARE(plugin->getPageCount(), 12);
        QCOMPARE(plugin->getCurrentPageSize(), QSizeF(550, 400));
        // Coordinates before the first end of load.
        QCOMPARE(plugin->Widget2Doc(QPointF(100, 100)), QPointF(0, 0));
        // This overlay comes too early and is dropped: it is missing from the calls checked after
        // the release, and the later overlays count their positions from 0 without it. The page
        // change that follows is kept instead and sent once the content is loaded.
        plugin->addOverlay(QPoint(1, 1), QStringLiteral("early"));
        plugin->goToPage(5, DOCWholeSpread);
        QVERIFY(framesAsked(plugin));
        const QString address = Globals::resolveInternalUrl(bookFile("unit.swf", swfMovie(550, 400, 12))).toString();
        // The size must reach the app before the load, and nothing more may be sent while the app
        // holds its answer. The second bookFile() call above writes the same bytes again just to
        // get the path.
        QCOMPARE(recordedCalls(plugin->webView()),
                 (QStringList{"setDocumentSize|550|400", "loadWebPage|" + address + "|fit_page"}));
        runScript(plugin->webView()->page(), QStringLiteral("release()"));
        // removeHiddens is the last call expected after the release, so the list is complete once
        // it appears. Page 5 goes out as index 4, because the app counts from 0.
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(plugin->webView()).contains("removeHiddens"), kWait);
        QCOMPARE(recordedCalls(plugin->webView()).mid(2),
                 (QStringList{"contentLoaded", "gotoPage|4", "removeHiddens"}));
        QCOMPARE(plugin->getCurrentPage(), 5);
        QVERIFY(plugin->Widget2Doc(QPointF(400, 300)) != QPointF(0, 0));

        // Overlays: by their first position; a text reaches the page unchanged.
        const QString odd = QStringLiteral("a\"b\\c\nd</script>'");
        plugin->addOverlay(QPoint(), QStringLiteral("x"));
        plugin->addOverlay(QPoint(), QStringLiteral("y"));
        plugin->addOverlay(QPoint(), QStringLiteral("x"));
        plugin->addOverlay(QPoint(), odd);
        plugin->showOverlay(QStringLiteral("x"));
        plugin->hideOverlay(QStringLiteral("y"));
        plugin->showOverlay(QStringLiteral("nobody"));
        plugin->resetExtraActivities();
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(plugin->webView()).contains("resetSolutions"), kWait);
        // Two calls came before the release and three after it, so the overlay calls start at
        // position 5. The list is x, y, x and the odd text: showing x uses its first position 0,
        // hiding y uses 1, and the unknown name sends nothing.
        QCOMPARE(recordedCalls(plugin->webView()).mid(5),
                 (QStringList{"createHidden|x", "createHidden|y", "createHidden|x", "createHidden|" + odd,
                              "showOverlay|0", "hideOverlay|1", "resetSolutions"}));
        // Takes the argument straight from the page's own list, so the comparison does not depend
        // on how recordedCalls() joins a call into one string.
        const QStringList ids =
            runScript(plugin->webView()->page(), "window.calls.filter(function (c) { return c[0] === 'createHidden'; })"
                                                 ".map(function (c) { return c[1]; })")
                .toStringList();
        QCOMPARE(ids.last(), odd);

        // A page the structure lacks sends nothing and throws nothing.
        const int before = recordedCalls(plugin->webView()).size();
        // An expected message that does not appear fails the test, so this also checks that the
        // warning is written. Scripts run asynchronously, so the refresh serves as an end mark:
        // one more call in total, and that one removeHiddens, shows that page 40 sent nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no page 40 in the unit"));
        plugin->goToPage(40, DOCWholeSpread);
        plugin->refreshCurrentPage();
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(plugin->webView()).size(), before + 1, kWait);
        QCOMPARE(recordedCalls(plugin->webView()).last(), QStringLiteral("removeHiddens"));

        keepView(plugin->webView(), QStringLiteral("webplugins-swf-single"));
    }

    void swfSpreadWithEmptyLeft()
    {
        newView(QSize(1000, 600), DOCFacingWithCover);
        WebEnginePlugin* plugin = openHeldSwf(coverStructure(6));
        QVERIFY(plugin);
        plugin->goToPage(1, DOCWholeSpread);
        QVERIFY(framesAsked(plugin));
        // A facing mode loads with loadWebPages and turns with gotoPages, which takes a left and a
        // right index. Page 1 stands alone on the right, so its left index is -1 and its right one
        // 0; page 3 shares its spread with page 2, giving 1 and 2.
        QVERIFY(recordedCalls(plugin->webView()).at(1).startsWith("loadWebPages|"));
        runScript(plugin->webView()->page(), QStringLiteral("release()"));
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(plugin->webView()).contains("gotoPages|-1|0"), kWait);
        plugin->goToPage(3, DOCWholeSpread);
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(plugin->webView()).contains("gotoPages|1|2"), kWait);
        keepView(plugin->webView(), QStringLiteral("webplugins-swf-spread"));
    }

    void swfUnknownViewMode()
    {
        newView(QSize(800, 600), DOCSinglePage, DOCPageViewMode(9));
        WebEnginePlugin* plugin = openHeldSwf(singleStructure(3));
        QVERIFY(plugin);
        plugin->goToPage(1, DOCWholeSpread);
        QVERIFY(framesAsked(plugin));
        // The address ends the second-last argument and nothing follows the last separator: mode 9
        // has no name, yet the load is still sent.
        QVERIFY(recordedCalls(plugin->webView()).at(1).endsWith("unit.swf|"));
    }

    void swfExtraFlagOnlyRecords()
    {
        newView(QSize(800, 600), DOCSinglePage);
        WebEnginePlugin* plugin = openHeldSwf(singleStructure(3));
        QVERIFY(plugin);
        // Set before the page change, because the flag decides whether that change is sent. The
        // test waits for removeHiddens, which otherwise follows the page call, and the search text
        // also matches gotoPages.
        plugin->setSWFExtraActivities();
        plugin->goToPage(2, DOCWholeSpread);
        QVERIFY(framesAsked(plugin));
        runScript(plugin->webView()->page(), QStringLiteral("release()"));
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(plugin->webView()).contains("removeHiddens"), kWait);
        QVERIFY(!recordedCalls(plugin->webView()).join(' ').contains("gotoPage"));
    }

    // The SWF app's "plugin" (the plugin itself) stays with the app: a script that
    // sends the top frame to another site is refused, and nothing there reaches it.
    void swfAppStaysInItsFolder()
    {
        ForeignSite site;
        newView(QSize(800, 600), DOCSinglePage);
        WebEnginePlugin* plugin = openHeldSwf(singleStructure(3));
        QVERIFY(plugin);
        plugin->goToPage(1, DOCWholeSpread);
        QVERIFY(framesAsked(plugin));
        QVERIFY(site.isRefusedBy(plugin->webView()->page()));
    }

    void glossaryLoadsItsOwnAddress()
    {
        newView(QSize(800, 600), DOCSinglePage);
        // A glossary movie stands for itself (a name the server sends as a page here).
        const QString path = bookFile("glossario/movie.html", swfMovie(300, 200, 2));
        // The capture must exist before the document is opened, or the line it waits for could be
        // missed. This page is the movie's own address and not the web app, so the log line is
        // what shows that the plugin has come as far as its load call.
        LogCapture log;
        view->openDocument(path, singleStructure(2), QStringLiteral("swf"));
        WebEnginePlugin* plugin = swfPlugin();
        QVERIFY(plugin);
        plugin->goToPage(1, DOCWholeSpread);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("loadWebPage(")), kWait);
        QCOMPARE(plugin->webView()->url(), Globals::resolveInternalUrl(path));
    }

    // A valid header of a needle of a stage, 1 x 1250 pixels, laid out by width: the page
    // widget stays within a few widths of the view instead of a million pixels high.
    void swfNeedleStageBounded()
    {
        newView(QSize(800, 600), DOCSinglePage, DOCFitWidth);
        const QString path = bookFile("ago.swf", swfMovie(1, 1250, 2));
        view->openDocument(path, singleStructure(2), QStringLiteral("swf"));
        WebEnginePlugin* plugin = swfPlugin();
        QVERIFY(plugin);
        // The width reported is 78, not the 1 of the header. At 1250 / 78, about 16 widths, the
        // page is still twice as high as the limit allows, so the limit decides the widget's
        // height in the next check.
        QCOMPARE(plugin->getCurrentPageSize(), QSizeF(78, 1250));
        plugin->refreshCurrentPage();
        const QSize zoomed = view->zoomedSize();
        QCOMPARE(plugin->webView()->size(), QSize(zoomed.width(), zoomed.width() * pgr::webfit::kMaxHeightPerWidth));

        // The extra activity's background: the same bound.
        auto* extra = new ExtraActivityPlugin(view.get(), view.get());
        QVERIFY(extra->openDocument(path));
        extra->refreshCurrentPage();
        // The widget is four fifths of the zoomed width, but the height limit counts from the full
        // width. With a zoomed width of 800 that is 640 wide and 8 x 800 = 6400 high.
        QCOMPARE(extra->webView()->size(),
                 QSize(zoomed.width() - zoomed.width() / 5, zoomed.width() * pgr::webfit::kMaxHeightPerWidth));
    }

    void swfRefusedHeader()
    {
        newView(QSize(800, 600), DOCSinglePage);
        QSignalSpy errors(view.get(), &DOCView::openDocumentError);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SWF: not an SWF"));
        view->openDocument(bookFile("bad.swf", "not a movie"), singleStructure(2), QStringLiteral("swf"));
        QCOMPARE(errors.size(), 1);
        // The text says pdf for other types too, as here for an SWF; only the start is compared.
        // After the refusal the view reports no plugin type, so no half-opened plugin stays in it.
        QVERIFY(errors.first().first().toString().startsWith("Error opening pdf document: "));
        QCOMPARE(view->getPluginType(), QString());
    }

    // ---- Web pages ----

    void webPageFromFile()
    {
        newView(QSize(800, 600), DOCSinglePage);
        const QString page = bookFile("pagina.html", "<html><body><h1>Pagina del libro</h1></body></html>");
        view->openDocument(page, QStringLiteral("browser"));
        auto* plugin = qobject_cast<WEBPlugin*>(view->getPlugin());
        QVERIFY(plugin);
        QCOMPARE(view->getPluginType(), QStringLiteral("web"));
        // The load ends through the event loop, which has not run since the document was opened,
        // so a spy made here still catches the signal.
        QSignalSpy loaded(plugin->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kWait));
        // From the program's server, read as a page of it and not as local content.
        QCOMPARE(plugin->webView()->url(), Globals::resolveInternalUrl(page));
        QCOMPARE(plugin->getAbsolutePath(), page);
        QWebEngineSettings* settings = plugin->webView()->page()->settings();
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QCOMPARE(plugin->getCurrentPageSize(), QSizeF(800, 600));

        // A book's page reads its own book, and neither another book nor the user's files.
        const QString home = pgr::ResourceManager().getPagoraCurrentUserHome().absolutePath();
        const QString otherBook = home + QStringLiteral("/altro/dati.txt");
        QDir().mkpath(home + QStringLiteral("/altro"));
        QFile secret(otherBook);
        // The file has to be there and closed, with its 6 bytes on disk. Otherwise the failed
        // reads below could come from a missing file and prove nothing.
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("altrui") == 6);
        secret.close();
        // Starts a fetch in the page and polls for its outcome. The result is the text, "refused"
        // when the server answers with an error status, or "blocked" when the fetch itself fails.
        // The closing 0 makes the script return a plain number and not a promise. An empty body
        // looks like no result yet, so files read this way need content; a timeout returns an
        // empty string, which matches none of the expected values.
        const auto read = [&](const QString& address) {
            runScript(plugin->webView()->page(),
                      QStringLiteral("window.result = null; fetch('%1').then(function (r) { return r.ok ? r.text() : "
                                     "'refused'; }).then(function (t) { window.result = t; }, "
                                     "function () { window.result = 'blocked'; }); 0")
                          .arg(address));
            QString result;
            (void)QTest::qWaitFor(
                [&] {
                    result = runScript(plugin->webView()->page(), "window.result || ''").toString();
                    return !result.isEmpty();
                },
                kWait);
            return result;
        };
        // The page's own book comes first as the counter-check: it shows that fetching works here,
        // so the blocked results below are due to the addresses.
        QCOMPARE(read(Globals::resolveInternalUrl(bookFile("dati.txt", "proprio")).toString()),
                 QStringLiteral("proprio"));
        QCOMPARE(read(Globals::resolveInternalUrl(otherBook).toString()), QStringLiteral("blocked"));
        QCOMPARE(read(QUrl::fromLocalFile(otherBook).toString()), QStringLiteral("blocked"));
        QCOMPARE(read(QUrl::fromLocalFile(home + QStringLiteral("/pagora.sqlite")).toString()),
                 QStringLiteral("blocked"));

        // Mouse actions on the page.
        QSignalSpy actions(plugin, &WEBPlugin::mouseEventAction);
        QWidget* target = plugin->webView();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.4, 20.6), QPointF(10.4, 20.6), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent twoButtons(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton,
                               Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &twoButtons);
        QMouseEvent drag(QEvent::MouseMove, QPointF(50, 60), QPointF(50, 60), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Input for a web view normally arrives at its focus proxy, so the drag is sent there when
        // one exists, while the other events go to the view itself. Both ways must end in the same
        // signal.
        QCoreApplication::sendEvent(plugin->webView()->focusProxy() ? plugin->webView()->focusProxy() : target, &drag);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 60), QPointF(50, 60), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        // Four events give three signals, because the move with two buttons held is left out.
        // Positions are rounded to whole pixels, so (10.4, 20.6) is reported as (10, 21), and a
        // press counts with the right button as well.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0), (QVariantList{QStringLiteral("press"), QPoint(10, 21)}));
        QCOMPARE(actions.at(1), (QVariantList{QStringLiteral("move"), QPoint(50, 60)}));
        QCOMPARE(actions.at(2), (QVariantList{QStringLiteral("release"), QPoint(50, 60)}));

        // The tool's cursor over the page.
        plugin->on_toolSelected4plugIn(QStringLiteral("pen"), QCursor(Qt::CrossCursor));
        QVERIFY(plugin->webView()->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(plugin->webView()->cursor().shape(), Qt::CrossCursor);
        // The select tool goes back to the arrow and does not use the cursor handed in with it,
        // which is why a cross is passed here.
        plugin->on_toolSelected4plugIn(QStringLiteral("select"), QCursor(Qt::CrossCursor));
        QCOMPARE(plugin->webView()->cursor().shape(), Qt::ArrowCursor);
    }

    void periodicTable()
    {
        newView(QSize(1000, 600), DOCSinglePage);
        const QString movie = bookFile("tavola-periodica.swf", swfMovie(800, 600, 1));
        view->openDocument(movie, QStringLiteral("swf"));
        // Although opened as "swf", this file name leads to a WEBPlugin showing a web app of its
        // own and not to the WebEnginePlugin of other movies. Its path is then the app's address,
        // where a web page from a file reports the file.
        auto* plugin = qobject_cast<WEBPlugin*>(view->getPlugin());
        QVERIFY(plugin);
        QSignalSpy loaded(plugin->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kWait));
        const QString file = pgr::ResourceManager().getWebappsDir("tavola_periodica/index.html").absolutePath();
        QCOMPARE(plugin->webView()->url(), Globals::resolveInternalUrl(file));
        QCOMPARE(plugin->getAbsolutePath(), Globals::resolveInternalUrl(file).toString());
        QVERIFY(
            !plugin->webView()->page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        // The 800 x 600 page centred in the wider view.
        QCOMPARE(plugin->Widget2Doc(QPointF(100, 0)), QPointF(0, 0));
        keepView(plugin->webView(), QStringLiteral("webplugins-periodic-table"));
    }

    // ---- Extra activities ----

    void extraActivityOpenedBeforeOrAfterLoad()
    {
        QVERIFY(sampleBookInstalled());
        // The book must be selected before the document is opened: the unit folder in the expected
        // call lies under the selected ISBN, not under the folder of the background file.
        pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
        const QString unit = SampleBookFacts::units().first();
        const QString background = bookFile("sfondo.swf", swfMovie(1000, 500, 1));
        const pgr::DocStructure structure({}, {unitPage(0, 1, pgr::Right)}, unit);
        const QString unitFolder =
            pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(SampleBookFacts::isbn() + "/" + unit) +
            "/";
        // A single call with three addresses: the unit's folder with its closing slash, the sheet
        // in the temporary folder, and the app's own movie. Comparing the whole list also catches
        // a call that is sent twice.
        const QStringList expected{
            "doCreateExtraPage|" + Globals::resolveInternalUrl(unitFolder).toString() + "|" +
            Globals::resolveInternalUrl(pgr::ResourceManager().getTmpDir().absolutePath() + "/sheet.xml").toString() +
            "|" +
            Globals::resolveInternalUrl(
                pgr::ResourceManager().getWebappsDir("extra-activity/extraActivities.swf").absolutePath())
                .toString()};

        // Opened before the web app has loaded.
        newView(QSize(1001, 700), DOCSinglePage, DOCFitWidthTop);
        view->openDocument(background, structure, QStringLiteral("swf"), true);
        auto* plugin = qobject_cast<ExtraActivityPlugin*>(view->getPlugin());
        QVERIFY(plugin);
        QCOMPARE(view->getPluginType(), QStringLiteral("doc"));
        QCOMPARE(plugin->Widget2Doc(QPointF(10, 10)), QPointF(0, 0));
        QSignalSpy loaded(plugin->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(plugin->webView()), expected, kWait);
        // Four fifths of the zoomed width; a page much wider than high takes the zoomed height.
        QCOMPARE(plugin->webView()->size(), QSize(801, 700));
        plugin->goToPage(7, DOCWholeSpread);
        QCOMPARE(plugin->getPageCount(), 1);
        keepView(plugin->webView(), QStringLiteral("webplugins-extra-activity"));

        // Again after a later load.
        plugin->webView()->reload();
        QVERIFY(loaded.wait(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(plugin->webView()), expected, kWait);

        // Opened after the web app has loaded: at once, once.
        newView(QSize(1001, 700), DOCFacing, DOCFitPage);
        ExtraActivityPlugin* late = nullptr;
        // The maker hands out the plugin built below, so the view gets one whose web app has
        // already loaded. It refers to the variable and not to its value, which is still null at
        // this point.
        DOCPluginFactory::registerMaker(DOCPluginFactory::extraActivities(), [&late](DOCView* v) {
            return late ? late : (late = new ExtraActivityPlugin(v, v));
        });
        late = new ExtraActivityPlugin(view.get(), view.get());
        QSignalSpy lateLoaded(late->webView(), &QWebEngineView::loadFinished);
        QVERIFY(lateLoaded.wait(kWait));
        // A loaded app without a document is asked nothing; the call may come only with
        // openDocument().
        QCOMPARE(recordedCalls(late->webView()), QStringList());
        view->openDocument(background, structure, QStringLiteral("swf"), true);
        QCOMPARE(view->getPlugin(), late);
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(late->webView()), expected, kWait);
        // Two pages: the height follows the page's shape.
        late->resizeEvent(view->size());
        // The height comes from the full zoomed width: 1001 x 500 / 1000 = 500.5, cut to 500. From
        // the narrower 801 it would be 400.
        QCOMPARE(late->webView()->size(), QSize(801, 500));
        // Puts the program's makers back, since the one registered above refers to a local
        // variable of this test.
        pgr::installWebPlugins();
    }

    void extraActivityRefusals()
    {
        newView(QSize(800, 600), DOCSinglePage);
        QSignalSpy errors(view.get(), &DOCView::openDocumentError);
        // A picture background has no SWF header.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The empty file only creates the folder and gives the path; saving the picture then
        // writes over it.
        const QString jpeg = bookFile("sfondo.jpg", QByteArray());
        QVERIFY(picture.save(jpeg, "JPG"));
        const QString unit = SampleBookFacts::units().first();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SWF: not an SWF"));
        view->openDocument(jpeg, pgr::DocStructure({}, {unitPage(0, 1, pgr::Right)}, unit), QStringLiteral("jpg"),
                           true);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Error opening pdf document: %1 (jpg)").arg(jpeg));
        // A unit the selected book does not have.
        view->openDocument(bookFile("sfondo.swf", swfMovie(100, 100, 1)),
                           pgr::DocStructure({}, {unitPage(0, 1, pgr::Right)}, QStringLiteral("nessuna")),
                           QStringLiteral("swf"), true);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(view->getPluginType(), QString());
    }

    void extraActivityBeforeADocument()
    {
        // The first refresh comes before any page size: the zoomed size, no division.
        newView(QSize(640, 480), DOCSinglePage);
        auto* plugin = new ExtraActivityPlugin(view.get(), view.get());
        QCOMPARE(plugin->webView()->size(), QSize(640, 480));
        QCOMPARE(plugin->Doc2Widget(QPointF(5, 5)), QPointF(0, 0));
    }

    // ---- Missing web apps ----

    // Without its web app a page shows the program's message in the view's place of
    // the page, at the view's size, and its web app is asked nothing.
    void missingWebAppsSaySo_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("entry");
        QTest::newRow("swf") << "flash"
                             << "flash/index.html";
        QTest::newRow("extra activity") << "extra-activity"
                                        << "extra-activity/index2.html";
        QTest::newRow("periodic table") << "tavola_periodica"
                                        << "tavola_periodica/index.html";
    }
    void missingWebAppsSaySo()
    {
        QFETCH(QString, app);
        QFETCH(QString, entry);
        QVERIFY(removeWebApp(app));
        // Puts the app back however the row ends, since a failed check returns from the function
        // early and the later tests need the app. The name is captured by value.
        auto reinstall = qScopeGuard([app] { installWebApp(app); });
        newView(QSize(900, 600), DOCSinglePage);
        QWebEngineView* web = nullptr;
        if (app == QLatin1String("flash")) {
            // Opened directly and not with openHeldSwf(), whose hold file belongs in the folder of
            // the app that has just been removed.
            view->openDocument(bookFile("unit.swf", swfMovie(550, 400, 12)), singleStructure(12),
                               QStringLiteral("swf"));
            QVERIFY(swfPlugin());
            swfPlugin()->goToPage(1, DOCWholeSpread);
            web = swfPlugin()->webView();
        } else if (app == QLatin1String("extra-activity")) {
            QVERIFY(sampleBookInstalled());
            pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
            const pgr::DocStructure structure({}, {unitPage(0, 1, pgr::Right)}, SampleBookFacts::units().first());
            view->openDocument(bookFile("sfondo.swf", swfMovie(1000, 500, 1)), structure, QStringLiteral("swf"), true);
            auto* plugin = qobject_cast<ExtraActivityPlugin*>(view->getPlugin());
            QVERIFY(plugin);
            web = plugin->webView();
        } else {
            view->openDocument(bookFile("tavola-periodica.swf", swfMovie(800, 600, 1)), QStringLiteral("swf"));
            auto* plugin = qobject_cast<WEBPlugin*>(view->getPlugin());
            QVERIFY(plugin);
            web = plugin->webView();
        }
        QString message;
        // The macro evaluates its expression again on each try, so message ends up with the text
        // of the last poll and the next line can check and print it.
        QTRY_VERIFY_WITH_TIMEOUT(!(message = missingWebappMessage(web->page())).isEmpty(), kWait);
        QVERIFY2(namesMissingWebapp(message, entry), qPrintable(message));
        // The message is the view's page.
        QTRY_VERIFY_WITH_TIMEOUT(web->graphicsProxyWidget() && web->graphicsProxyWidget()->scene() == view->scene(),
                                 kWait);
        QVERIFY(missingWebappMessageFits(web->page()));
        QCOMPARE(recordedCalls(web), QStringList());
        keepView(web, QStringLiteral("webplugins-missing-") + app);
    }

    // Last: the inspector's variable stays set for the process.
    void inspectorSetting()
    {
        // Clears a value inherited from the environment, so the checks see only what the
        // constructor does. Without a setting, or with "none", it leaves the variable alone; "yes"
        // sets it. Each plugin has no parent and is deleted at once, because only its construction
        // matters here.
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        newView(QSize(400, 300), DOCSinglePage);
        delete new WEBPlugin(view.get(), nullptr);
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        QVERIFY(pgr::PgConfig::getInstance()->setConfig(QStringLiteral("inspector"), QStringLiteral("none")));
        delete new WEBPlugin(view.get(), nullptr);
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        QVERIFY(pgr::PgConfig::getInstance()->setConfig(QStringLiteral("inspector"), QStringLiteral("yes")));
        delete new WEBPlugin(view.get(), nullptr);
        QCOMPARE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), QByteArray("127.0.0.1:23445"));
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// without that line the signals, slots and test functions would have no meta-object code and
// linking would fail.
QTEST_MAIN(TestWebPlugins)
#include "tst_webplugins.moc"
