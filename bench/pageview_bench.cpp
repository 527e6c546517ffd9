// Speed of the page view: opening a unit in the page view widget to its first page
// image with its items, boxes and a legend icon drawn, with and without the hits of a
// search, beside the raw Qt Pdf render of that page at the same size; and until the hits
// show, measured by the render right after its picture, beside the raw render and the
// engine's measuring of the same hits (the drawing of the items on the GUI thread, while
// the pages render, and that measuring are also timed apart; the opening also beside
// the same render asked of a worker thread, see workerrender.h);
// turning to the neighbouring spread, which the PDF layer prepared meanwhile; and
// searching a 225-page unit with its page texts in memory, right after opening, beside
// the raw Qt Pdf text extraction of all its pages.
//
// Usage: bench_pageview [--pdf FILE] [runs] [width] [height]
// With --pdf, the unit's pages are those of that PDF (a real textbook) instead of the
// generated ones, in both parts; the hits drawn on the first spread are then not
// waited for (the generated pages have 12 of the word searched each).

#include "benchstats.h"
#include "content/booksource.h"
#include "content/contentreference.h"
#include "content/searchresults.h"
#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdfplugin.h"
#include "eventwait.h"
#include "foundation/globals.h"
#include "legends/legendcontroller.h"
#include "library/library.h"
#include "pageview/pagetextloader.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "pageviewfixture.h"
#include "quietpage.h"
#include "workerrender.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPdfDocument>

#include <algorithm>
#include <cstdio>

namespace {

using bench::best;
using bench::median;
using bench::pictureKey;
using bench::settle;

// Milliseconds (on `timer`) until the page picture differs from `before`; -1 on time-out.
double waitForPicture(PageView* view, qint64 before, QElapsedTimer& timer)
{
    const bool shown = bench::waitUntil(
        [&] {
            QGraphicsPixmapItem* picture = bench::pagePicture(view);
            return picture && picture->pixmap().cacheKey() != before && !picture->pixmap().isNull() &&
                   picture->pixmap().width() > 16;
        },
        30000);
    return shown ? timer.nsecsElapsed() / 1e6 : -1;
}

// The pixels of one page of a spread of `points` pages in `picture`: half its width.
QSize halfFitted(const QSizeF& points, const QSize& picture)
{
    const double scale = std::min(picture.width() / 2.0 / points.width(), picture.height() / points.height());
    return (points * scale).toSize();
}

// The raw Qt Pdf render of the two pages of a spread, each at half the picture's width.
double rawSpread(QPdfDocument& doc, int left, const QSize& picture)
{
    QElapsedTimer timer;
    timer.start();
    bool rendered = true;
    for (int page : {left, left + 1})
        rendered = !doc.render(page, halfFitted(doc.pagePointSize(page), picture)).isNull() && rendered;
    const double ms = timer.nsecsElapsed() / 1e6;
    return bench::check(rendered, "the raw render of pages %d-%d rendered nothing", left + 1, left + 2) ? ms : -1;
}

// The view shows the spread of pages `pages` (source page numbers), its picture drawn
// after `ms` milliseconds (-1: never).
bool showsSpread(PageView* view, QPair<int, int> pages, double ms, const char* when)
{
    const QPair<int, int> shown = view->getCurrentPages();
    return bench::check(ms >= 0 && shown == pages, "%s: the view shows pages %d-%d (after %.1f ms), not %d-%d", when,
                        shown.first, shown.second, ms, pages.first, pages.second);
}

// The last search was for `word` and found it `hits` times.
bool searchFound(const QString& word, int hits, const char* when)
{
    const pgr::SearchResults& results = pgr::SearchResults::getInstance();
    return bench::check(results.getLastSearch() == word && results.getSearchResult().size() == hits,
                        "%s: the search for \"%s\" found %lld hits, not %d", when, qPrintable(word),
                        static_cast<long long>(results.getSearchResult().size()), hits);
}

// The same spread asked of a worker thread (see workerrender.h); -1 on failure.
double workerSpread(bench::WorkerRender& worker, QPdfDocument& doc, int left, const QSize& picture)
{
    const double ms =
        worker.render(doc, {left, left + 1}, [&picture](const QSizeF& points) { return halfFitted(points, picture); });
    bench::check(ms >= 0, "the worker's render of pages %d-%d rendered nothing", left + 1, left + 2);
    return ms;
}

// Puts `given` (a PDF of the user's) in place of the unit's generated PDF; the page
// count of the unit was made to match it.
bool useGivenPdf(const QString& given, const QString& unitPdf)
{
    if (given.isEmpty())
        return true;
    return QFile::remove(unitPdf) && QFile::copy(given, unitPdf);
}

// The pages of `given`, or `generated` when none is given; 0 when it cannot be read.
int unitPages(const QString& given, int generated)
{
    if (given.isEmpty())
        return generated;
    QPdfDocument doc;
    return doc.load(given) == QPdfDocument::Error::None ? doc.pageCount() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::watchLog(bench::LogEcho::ErrorsOnly);
    const QString given = bench::takeOption(argc, argv, "--pdf");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QSize window(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 800);
    bench::QuietBoxes quiet;

    QList<double> openPlain, openView, openRaw, openHitsView, openHitsRaw, itemsDraw, hitsMeasure, nextView, nextRaw,
        openWorker;
    bench::WorkerRender worker;
    int turnRenders = 0; // pages the engine rendered for the turns: none when prepared
    // The spreads of the opening and of the turn, those the raw renders draw.
    const QPair<int, int> firstSpread{1, 2};
    const QPair<int, int> nextSpread{3, 4};
    {
        const int pages = unitPages(given, 40);
        if (pages < 4)
            return bench::fail("cannot open %s as a PDF of at least 4 pages", qPrintable(given));
        PageViewFixture fx(QStringLiteral("3.1"), QString(), pages);
        const QString pdf = fx.book.unitFolder(pgr::test::SampleBook::unitA()) + "/doc/u01.pdf";
        if (!fx.ok() || !fx.writeVolume(2, R"(<link x="40" y="500" openpage="0,0">a</link>)") ||
            !useGivenPdf(given, pdf))
            return bench::fail("cannot set the book up");
        // The page items find their unit through the library, as in the program.
        pgr::BookSource::install(Globals::library->bookSource());
        LegendController::getInstance().create(fx.book.volume.getId());
        if (given.isEmpty())
            bench::print("unit: 40 A4 pages with text and pictures; window %dx%d, facing pages, fit page; %d runs\n",
                         window.width(), window.height(), runs);
        else
            bench::print("unit: %s, %d pages; window %dx%d, facing pages, fit page; %d runs\n", qPrintable(given),
                         pages, window.width(), window.height(), runs);

        for (int run = 0; run <= runs; ++run) {
            // The same opening without a search: what the hits add to the opening.
            double plainOpen = 0;
            {
                pgr::SearchResults::getInstance().clean();
                PageViewWidget plain;
                plain.resize(window);
                plain.show();
                const qint64 before = pictureKey(plain.pageView());
                QElapsedTimer timer;
                timer.start();
                plain.openUnit(fx.book.a, 1);
                plainOpen = waitForPicture(plain.pageView(), before, timer);
                showsSpread(plain.pageView(), firstSpread, plainOpen, "open without a search");
                settle(400);
            }
            // Hits of the last search are drawn on the first spread.
            pgr::SearchResults::getInstance().setSearchResults(0, QStringLiteral("gatto"), {1, 2});
            PageViewWidget widget;
            widget.resize(window);
            widget.show();
            PageView* view = widget.pageView();
            const qint64 before = pictureKey(view);
            QElapsedTimer timer;
            timer.start();
            widget.openUnit(fx.book.a, 1);
            const double open = waitForPicture(view, before, timer);
            // The hits follow the picture: 12 on each page of the spread.
            bench::waitUntil([&] { return !given.isEmpty() || view->drawnSearchRects().size() >= 24; }, 30000);
            const double openHits = timer.nsecsElapsed() / 1e6;
            showsSpread(view, firstSpread, open, "open in a search");
            bench::check(!given.isEmpty() || view->drawnSearchRects().size() == 24, "%d hits drawn, not 24",
                         int(view->drawnSearchRects().size()));
            if (!bench::pagePicture(view))
                return bench::fail("the page view shows no picture");
            const QSize picture = bench::pagePicture(view)->pixmap().size();

            settle(400); // the PDF layer prepares the neighbouring spread meanwhile

            // The raw render once the view's engine work is over: the engine has one lock
            // for all documents, and the view prepares its neighbours and reads its page
            // texts right after the picture.
            QPdfDocument doc;
            QElapsedTimer raw;
            raw.start();
            doc.load(pdf);
            const double rawOpen = raw.nsecsElapsed() / 1e6 + rawSpread(doc, 0, picture);
            // The same opening with the spread rendered by a thread that sleeps between
            // renders, as the view's render thread does.
            double workerOpen = 0;
            {
                QPdfDocument fresh;
                QElapsedTimer opening;
                opening.start();
                fresh.load(pdf);
                const double load = opening.nsecsElapsed() / 1e6;
                const double render = workerSpread(worker, fresh, 0, picture);
                workerOpen = render < 0 ? -1 : load + render;
            }

            // The items of the spread drawn again, once nothing else runs: what the
            // opening spent drawing them (timed right after the picture, it measured
            // the neighbours' preparation and the page texts' reading too).
            const qsizetype itemsBefore = view->drawnItems().size();
            QElapsedTimer items;
            items.start();
            view->beforeUpdatePage();
            view->afterUpdatePage();
            const double drawing = items.nsecsElapsed() / 1e6;
            bench::check(itemsBefore > 0 && view->drawnItems().size() == itemsBefore,
                         "the spread's items drawn again: %lld, before %lld",
                         static_cast<long long>(view->drawnItems().size()), static_cast<long long>(itemsBefore));
            // What the engine spends on the hits of the spread after the picture: the texts
            // of its two pages and the boxes of their hits, on a document just opened.
            double measuring = 0;
            {
                const auto fresh = pgr::pdflib::Document::open(pdf);
                qsizetype boxes = 0;
                QElapsedTimer hits;
                hits.start();
                for (int page : {1, 2})
                    boxes += fresh->pageHitBoxes(page, QStringLiteral("gatto")).size();
                measuring = hits.nsecsElapsed() / 1e6;
                bench::check(!given.isEmpty() || boxes == 24, "the engine measured %lld hits on the spread, not 24",
                             static_cast<long long>(boxes));
            }
            const qint64 shown = pictureKey(view);
            auto* plugin = qobject_cast<PDFPlugin*>(view->getPlugin());
            const int rendersBefore = plugin ? plugin->enginePageRenders() : 0;
            timer.restart();
            widget.goToNext();
            const double next = waitForPicture(view, shown, timer);
            const int rendersForTurn = plugin ? plugin->enginePageRenders() - rendersBefore : 0;
            showsSpread(view, nextSpread, next, "turn to the neighbour");
            // A turn the engine rendered pages for was not to a prepared spread.
            bench::check(plugin && rendersForTurn == 0, "the engine rendered %d pages for the turn to the neighbour",
                         rendersForTurn);
            const double rawNext = rawSpread(doc, 2, picture);
            if (run == 0)
                continue; // warms the engine, fonts and allocator up
            openView << open;
            openHitsView << openHits;
            openHitsRaw << rawOpen + measuring;
            itemsDraw << drawing;
            openPlain << plainOpen;
            hitsMeasure << measuring;
            openRaw << rawOpen;
            openWorker << workerOpen;
            nextView << next;
            nextRaw << rawNext;
            turnRenders += rendersForTurn;
        }
    }

    QList<double> searchReady, searchEarly, searchAfterOpen, searchCold, extraction;
    {
        const int pages = unitPages(given, 225);
        PageViewFixture fx(QStringLiteral("3.1"), QString(), pages);
        const QString pdf = fx.book.unitFolder(pgr::test::SampleBook::unitA()) + "/doc/u01.pdf";
        if (!fx.ok() || !useGivenPdf(given, pdf))
            return bench::fail("cannot set the long book up");
        pgr::BookSource::install(Globals::library->bookSource());
        for (int run = 0; run <= runs; ++run) {
            pgr::SearchResults::getInstance().clean();
            QPdfDocument doc;
            doc.load(pdf);
            int textless = 0;
            QElapsedTimer raw;
            raw.start();
            for (int p = 0; p < doc.pageCount(); ++p)
                textless += doc.getAllText(p).text().isEmpty() ? 1 : 0;
            const double rawAll = raw.nsecsElapsed() / 1e6;
            bench::check(doc.pageCount() == pages && (!given.isEmpty() || textless == 0),
                         "the raw extraction read %d pages, %d without text", doc.pageCount(), textless);

            // A document without texts in memory: what every search cost before.
            double coldSearch = 0;
            {
                PageView bare;
                bare.resize(window);
                PDFPlugin* plugin = new PDFPlugin(&bare, &bare);
                plugin->openDocument(pdf);
                QElapsedTimer timer;
                timer.start();
                const bool found = plugin->doSearch(QStringLiteral("tetto"));
                coldSearch = timer.nsecsElapsed() / 1e6;
                bench::check(found || !given.isEmpty(), "the search as before found nothing");
            }
            // The unit opens without a search of its own: the hits of that one would be
            // measured as its first spread renders, beside the search timed below.
            pgr::SearchResults::getInstance().clean();

            PageViewWidget widget;
            widget.resize(window);
            widget.show();
            QElapsedTimer opening;
            opening.start();
            widget.openUnit(fx.book.a, 1);
            QElapsedTimer early;
            early.start();
            widget.pageView()->doSearch(QStringLiteral("gatto"));
            const double earlySearch = early.nsecsElapsed() / 1e6;
            const double openAndSearch = opening.nsecsElapsed() / 1e6;
            if (given.isEmpty())
                searchFound(QStringLiteral("gatto"), 12 * pages, "search right after opening"); // 12 a page
            bench::check(widget.pageView()->waitForPageTexts(60000), "the page texts were never read");
            QElapsedTimer ready;
            ready.start();
            widget.pageView()->doSearch(QStringLiteral("caldo"));
            const double readySearch = ready.nsecsElapsed() / 1e6;
            if (given.isEmpty())
                searchFound(QStringLiteral("caldo"), 12 * pages, "search, texts in memory");
            if (run == 0)
                continue;
            extraction << rawAll;
            searchCold << coldSearch;
            searchEarly << earlySearch;
            searchAfterOpen << openAndSearch;
            searchReady << readySearch;
        }
    }

    auto row = [](const char* what, const QList<double>& view, const QList<double>& raw, bench::Aim aim = {}) {
        const double v = median(view);
        const double r = median(raw);
        bench::print("%-58s median: %8.2f ms, reference %8.2f ms, ratio %5.2f (of each round %5.2f) | best %8.2f ms\n",
                     what, v, r, r > 0 ? v / r : 0.0, bench::medianRatio(view, raw), best(view));
        bench::figure(QByteArray(what).trimmed().constData(), v, r, aim);
    };
    row("open to the first spread's image, in a search (ref: raw render)", openView, openRaw, bench::ratioAtMost(1.15));
    row("  until its hits show (ref: raw render and hits' boxes)", openHitsView, openHitsRaw);
    row("  drawing items, boxes and legend, while the pages render", itemsDraw, openRaw);
    row("  the engine measuring the hits' boxes, after the picture", hitsMeasure, openRaw);
    row("open without a search (reference: raw render)", openPlain, openRaw, bench::ratioAtMost(1.15));
    row("  in a search, ref: load, render on a worker thread", openView, openWorker);
    row("  without a search, the same reference", openPlain, openWorker);
    row("turn to the prepared neighbour (reference: raw render)", nextView, nextRaw, bench::below(16));
    bench::print("  pages rendered by the engine for the %d turns: %d\n", int(nextView.size()), turnRenders);
    row("225 pages: search, texts in memory (ref: raw extraction)", searchReady, extraction, bench::below(16));
    row("225 pages: search right after opening (ref: raw extraction)", searchEarly, extraction);
    row("225 pages: search as before, no texts kept (ref: raw)", searchCold, extraction);
    row("225 pages: the opening and that search (ref: raw)", searchAfterOpen, extraction);
    row("225 pages: search right after opening (ref: the search as before)", searchEarly, searchCold,
        bench::ratioAtMost(1.0));
    bench::print("aims: open, in a search or not, <= 1.15 x raw; neighbour < 16 ms; search in memory < 16 ms; early "
                 "search not slower than before\n");
    return bench::finish();
}
