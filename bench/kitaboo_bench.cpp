// Speed of the Kitaboo page on the fixture book, in a window of 1280 x 800:
// - a turn to a spread already in the cache and loaded, until the view has painted
//   it (a synchronous repaint of the view's viewport), in milliseconds;
// - a turn to a page not cached yet, until the page app reports it laid out
//   (domChanged), next to a fresh QWebEngineView loading the same XHTML file from
//   the same loopback server until its load finishes. Each round runs ours and the
//   reference one right after the other; the figure is the median of the ratios.
//   Beside them, where the cold page's time goes: the program's own set-up until
//   setup() returns, the page app's document until loaded, the page files and their
//   call back; and the same page app alone in a plain web view with a channel object
//   that only takes the call, given the same page files by the same script once loaded:
//   what the engine takes for the page app's two documents, with nothing of ours.
// Every spread timed is checked to be the one meant, laid out by the page app with its
// own page files; the turns start once every spread read ahead is laid out.
//
// Usage: bench_kitaboo [rounds]

#include "benchstats.h"
#include "eventwait.h"
#include "foundation/globals.h"
#include "kitaboo/cachedpage.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/pagorahttpserver.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "web/serverreach.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace {

// Runs the event loop until `spy` has a signal or 20 s passed; false on the timeout.
bool waitFor(QSignalSpy& spy)
{
    return !spy.isEmpty() || spy.wait(20000);
}

// The cache key as the page app names it in its domChanged call.
QString keyText(const kitaboopages::CacheKey& key)
{
    return key.first + (key.second == DoublePage ? QStringLiteral("/double") : QStringLiteral("/single"));
}

// The titles of the page files the page app in `page` shows ("Pagina 1", ...), in order.
QStringList shownTitles(QWebEnginePage* page)
{
    return pgr::test::runScript(page,
                                QStringLiteral("Array.prototype.map.call(document.querySelectorAll('iframe'), "
                                               "function (f) { return f.contentDocument ? f.contentDocument.title "
                                               ": ''; })"))
        .toStringList();
}

// The titles the page files of a spread have ("Pagina 7" for page0007.xhtml).
QStringList titlesOf(const KitabooPagePair& pair)
{
    QStringList titles;
    for (const pgr::PageInfo& side : {pair.first, pair.second}) {
        if (!side.isEmpty())
            titles << QStringLiteral("Pagina %1").arg(side.sourcePageNumber());
    }
    return titles;
}

// The page on show is the spread `pair`, laid out by its page app with that spread's
// page files in it.
bool showsSpread(KitabooPageWidget* page, const KitabooPagePair& pair, const QSet<QString>& laidOut, const char* when)
{
    CachedPage* shown = page->currentPage();
    const QString wanted = kitaboopages::pairHash(pair);
    if (!bench::check(shown && kitaboopages::pairHash(shown->info.pages) == wanted,
                      "%s: the page shows spread %s, not %s", when,
                      shown ? qPrintable(kitaboopages::pairHash(shown->info.pages)) : "none", qPrintable(wanted)))
        return false;
    if (!bench::check(laidOut.contains(keyText(kitaboopages::pairKey(pair))), "%s: spread %s was never laid out", when,
                      qPrintable(wanted)))
        return false;
    const QStringList titles = shownTitles(shown->webPage);
    return bench::check(titles == titlesOf(pair), "%s: spread %s shows the files \"%s\", not \"%s\"", when,
                        qPrintable(wanted), qPrintable(titles.join(QStringLiteral("\", \""))),
                        qPrintable(titlesOf(pair).join(QStringLiteral("\", \""))));
}

// Runs the event loop until every page of the cache has been laid out by its page app
// (at most 20 s): a turn to a prepared spread then meets no page still loading.
bool cacheLaidOut(KitabooPageWidget* page, const QSet<QString>& laidOut)
{
    return bench::waitUntil(
        [&] {
            const QList<kitaboopages::CacheKey> keys = page->cache().keys();
            return std::all_of(keys.begin(), keys.end(),
                               [&](const kitaboopages::CacheKey& key) { return laidOut.contains(keyText(key)); });
        },
        20000);
}

// Stands for the program's bridge in the plain page app's view: it takes the page
// app's call that the page files are in, and nothing else.
class LaidOutCall : public QObject
{
    Q_OBJECT
public:
    QStringList keys;
    Q_INVOKABLE void domChanged(const QString& key, const QString& mode) { keys << key + '/' + mode; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    bench::watchLog();
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 15;

    pgr::test::TempUser user;
    if (!user.opened() || !pgr::test::installKitabooFixture())
        return bench::fail("cannot install the Kitaboo book");
    Library library;
    Globals::library = &library;
    library.generateBooks();
    Book* book = library.getBook(pgr::test::KitabooFixtureFacts::isbn());
    if (!book || !pgr::test::installWebAppPage(QStringLiteral("kitaboo")))
        return bench::fail("cannot install the Kitaboo page app");
    library.setCurrentBook(book);
    PagoraHttpServer server;
    if (!server.listen())
        return bench::fail("the file server does not listen");
    Globals::getInstance()->setInternalServerAddress(server.url().adjusted(QUrl::RemovePort).toString(), server.port());
    Chapter* unit = book->chapters().at(0);
    const pgr::DocStructure structure = unit->docStructure();
    const KitabooPagePair first = structure.getPagePairWithPhysIndex(1);
    if (!structure.isNextPagePairPresent(first))
        return bench::fail("the unit has a single spread");
    const KitabooPagePair second = structure.nextValidPair(first);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    QList<double> turns;
    QList<double> cold;
    QList<double> reference;
    QList<double> setupPart;
    QList<double> appPart;
    QList<double> filesPart;
    QList<double> plainApp;
    for (int round = 0; round < rounds; ++round) {
        // A cold page: a new page on its own, its first spread until laid out.
        auto* page = new KitabooPageWidget(&window);
        page->setGeometry(0, 0, 1280, 800);
        page->show();
        page->setMaxCachedPages(1);
        QSet<QString> laidOut;
        QObject::connect(page, &KitabooPageWidget::pageDomChanged, page,
                         [&laidOut](const QString& key, const QString& mode) { laidOut << key + '/' + mode; });
        QSignalSpy laidOutSpy(page, &KitabooPageWidget::pageDomChanged);
        QElapsedTimer timer;
        timer.start();
        page->setup(unit->unitID(), 1);
        const double setupDone = timer.nsecsElapsed() / 1e6;
        double appLoaded = -1;
        if (CachedPage* built = page->currentPage()) {
            QObject::connect(built->webView, &QWebEngineView::loadFinished, page, [&appLoaded, &timer] {
                if (appLoaded < 0)
                    appLoaded = timer.nsecsElapsed() / 1e6;
            });
        }
        if (!waitFor(laidOutSpy))
            return bench::fail("round %d: the first spread was never laid out", round);
        const double laidOutAt = timer.nsecsElapsed() / 1e6;
        cold << laidOutAt;
        if (!bench::check(appLoaded >= setupDone, "round %d: the page app's load was not seen to finish", round))
            break;
        setupPart << setupDone;
        appPart << appLoaded - setupDone;
        filesPart << laidOutAt - appLoaded;
        if (!showsSpread(page, first, laidOut, "cold page"))
            break;

        // The same page file in a plain web view from the same server.
        {
            QWebEngineView plain;
            plain.resize(1083, 722);
            plain.show();
            QSignalSpy loaded(&plain, &QWebEngineView::loadFinished);
            pgr::web::reachWholeServer(plain.page());
            timer.restart();
            plain.load(Globals::resolveInternalUrl(unit->documentAbsolutePath(true).first +
                                                   QStringLiteral("/page0001.xhtml")));
            if (!waitFor(loaded))
                return bench::fail("round %d: the plain web view never loaded the page", round);
            reference << timer.nsecsElapsed() / 1e6;
            if (!bench::check(loaded.first().value(0).toBool() && plain.title() == QLatin1String("Pagina 1"),
                              "the plain web view shows \"%s\", not the page file \"Pagina 1\"",
                              qPrintable(plain.title())))
                break;
        }

        // The page app alone in a plain web view, given the same page files.
        {
            QWebEngineView plain;
            plain.resize(1083, 722);
            plain.show();
            QWebChannel channel;
            LaidOutCall call;
            channel.registerObject(QStringLiteral("plugin"), &call);
            plain.page()->setWebChannel(&channel);
            pgr::web::reachWholeServer(plain.page());
            const CachedPageInfo info = page->currentPage()->info;
            QObject::connect(&plain, &QWebEngineView::loadFinished, &plain, [&plain, info] {
                plain.page()->runJavaScript(kitaboopages::loadScript(
                    info, [](const QString& path) { return Globals::resolveInternalUrl(path).toString(); }));
            });
            const QString app = pgr::test::webAppsFolder() + QStringLiteral("/kitaboo/index.html");
            timer.restart();
            plain.load(Globals::resolveInternalUrl(app));
            if (!bench::waitUntil([&call] { return !call.keys.isEmpty(); }, 20000))
                return bench::fail("round %d: the page app alone never laid its page files out", round);
            plainApp << timer.nsecsElapsed() / 1e6;
            if (!bench::check(call.keys.first() == keyText(kitaboopages::pairKey(first)),
                              "the page app alone laid out %s, not the first spread", qPrintable(call.keys.first())))
                break;
            const QStringList titles = shownTitles(plain.page());
            if (!bench::check(titles == titlesOf(first), "the page app alone shows the files \"%s\", not \"%s\"",
                              qPrintable(titles.join(QStringLiteral("\", \""))),
                              qPrintable(titlesOf(first).join(QStringLiteral("\", \"")))))
                break;
        }

        // Prepared: the spreads around the first read ahead and laid out, the second
        // shown, then back and forth between the two.
        page->cachePageSizeChanged(6);
        if (!bench::check(cacheLaidOut(page, laidOut), "round %d: the spreads read ahead were never laid out", round))
            break;
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        if (!showsSpread(page, second, laidOut, "turn to the second spread") ||
            !bench::check(cacheLaidOut(page, laidOut), "round %d: the spreads read ahead were never laid out", round))
            break;
        for (int turn = 0; turn < 4; ++turn) {
            const bool back = turn % 2 == 0;
            QPushButton* button = back ? page->navigation()->prevPageButton() : page->navigation()->nextPageButton();
            timer.restart();
            QTest::mouseClick(button, Qt::LeftButton);
            page->graphicsView()->viewport()->repaint();
            turns << timer.nsecsElapsed() / 1e6;
            if (!showsSpread(page, back ? first : second, laidOut, "turn to a prepared spread"))
                break;
        }
        page->tearDown();
        delete page;
        QTest::qWait(50);
    }
    bench::print("kitaboo: turn to a prepared spread until painted: median %.2f ms (best %.2f ms, %lld turns)\n",
                 bench::median(turns), bench::best(turns), static_cast<long long>(turns.size()));
    bench::print("kitaboo: cold spread until laid out %.1f ms, plain web view load %.1f ms: median ratio %.2f\n",
                 bench::median(cold), bench::median(reference), bench::medianRatio(cold, reference));
    bench::print("kitaboo: where the cold spread's time goes (medians): set-up until setup() returns %.1f ms, the "
                 "page app's document %.1f ms, its page files until laid out %.1f ms; the page app alone in a plain "
                 "web view %.1f ms: ratio %.2f\n",
                 bench::median(setupPart), bench::median(appPart), bench::median(filesPart), bench::median(plainApp),
                 bench::medianRatio(cold, plainApp));
    bench::figure("Kitaboo turn to a prepared spread until painted", bench::median(turns), 0, bench::below(16));
    bench::figure("Kitaboo cold spread until laid out (ref: plain web view)", bench::median(cold),
                  bench::median(reference), bench::ratioAtMost(1.2), bench::medianRatio(cold, reference));
    bench::figure("Kitaboo cold spread until laid out (ref: the page app alone in a plain web view)",
                  bench::median(cold), bench::median(plainApp), bench::ratioAtMost(1.2),
                  bench::medianRatio(cold, plainApp));
    Globals::library = nullptr;
    return bench::finish();
}

#include "kitaboo_bench.moc"
