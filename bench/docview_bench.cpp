// Speed of the document view over Qt Pdf: opening a document with its first page,
// turning to a page not prepared and to the neighbouring page (prepared after each
// render), and searching a word in all pages. Every figure is printed next to the raw
// Qt Pdf time of the same work in the same run; the first page and the page not prepared
// also next to the same render asked of a worker thread (workerrender.h), which pays what
// the view's render thread pays for not being the GUI thread.
//
// Then the size of a real book: a search in a document of 225 pages, and the boxes of
// the hits of one page drawn after it (first and later drawings; on a page turned to, once
// its render measured them after its picture, and on its prepared neighbour, as its
// picture shows), beside the raw Qt Pdf text extraction of the same pages.
//
// Usage: bench_docview [--pdf FILE] [pages] [runs] [width] [height] [book pages]
// With --pdf, the first figures are those of that PDF (a real textbook) instead of
// the generated document; the search in a book of real size stays on generated pages,
// whose hits it counts.

#include "benchstats.h"
#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdfplugin.h"
#include "eventwait.h"
#include "pdffixtures.h"
#include "probeview.h"
#include "workerrender.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using bench::best;
using bench::median;

// Milliseconds until the view received its next page image, `before` being the number
// of images it had received before it was asked for the page: an image ready while the
// view drew over the page is set before the call returns.
double waitForImage(ProbeView& view, QSignalSpy& spy, QElapsedTimer& timer, int before)
{
    if (view.pixmaps == before && !spy.wait(30000))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

// Lets the view prepare the neighbouring pages.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The pixels of a page of `points` fitted in `buffer`, as the view sizes it (fit page).
QSize fitted(const QSizeF& points, const QSize& buffer)
{
    const double scale = std::min(buffer.width() / points.width(), buffer.height() / points.height());
    return (points * scale).toSize();
}

// The raw Qt Pdf render of a page at the size the view gives it (fit page in the buffer).
double rawRender(QPdfDocument& doc, int page, const QSize& buffer)
{
    const QSize pixels = fitted(doc.pagePointSize(page), buffer);
    QElapsedTimer timer;
    timer.start();
    const QImage image = doc.render(page, pixels);
    const double ms = timer.nsecsElapsed() / 1e6;
    return bench::check(!image.isNull(), "the raw render of page %d rendered nothing", page + 1) ? ms : -1;
}

// The same render asked of a worker thread (see workerrender.h).
double workerRender(bench::WorkerRender& worker, QPdfDocument& doc, int page, const QSize& buffer)
{
    const double ms = worker.render(doc, {page}, [&buffer](const QSizeF& points) { return fitted(points, buffer); });
    bench::check(ms >= 0, "the worker's render of page %d rendered nothing", page + 1);
    return ms;
}

void printRow(const char* what, const QList<double>& view, const QList<double>& raw, bench::Aim aim = {})
{
    const double v = median(view);
    const double r = median(raw);
    const double vb = best(view);
    const double rb = best(raw);
    bench::print("%-42s median: view %7.2f ms, raw Qt Pdf %7.2f ms, ratio %4.2f | best: view %7.2f ms, raw %7.2f ms, "
                 "ratio %4.2f\n",
                 what, v, r, r > 0 ? v / r : 0.0, vb, rb, rb > 0 ? vb / rb : 0.0);
    bench::figure(QByteArray(what).trimmed().constData(), v, r, aim);
}

// The raw Qt Pdf text of pages [first, last] (0-based); with `boxes`, also the boxes of
// every hit of the word, which is what the layer used to measure for any page asked.
// With `hitsEach` (the generated pages), each page's text is its own ("Pagina 7 riga")
// and holds that many hits of the word.
double rawText(QPdfDocument& doc, int first, int last, const QString& word, bool boxes, int hitsEach = -1)
{
    QStringList texts;
    int wrongBoxes = 0;
    QElapsedTimer timer;
    timer.start();
    for (int p = first; p <= last; ++p) {
        texts << doc.getAllText(p).text();
        if (!boxes)
            continue;
        const QString& text = texts.last();
        for (int at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(word, at + word.size(), Qt::CaseInsensitive))
            wrongBoxes += doc.getSelectionAtIndex(p, at, int(word.size())).isValid() ? 0 : 1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    int wrongPages = 0;
    for (qsizetype i = 0; hitsEach >= 0 && i < texts.size(); ++i) {
        const bool own = texts.at(i).contains(QStringLiteral("Pagina %1 riga").arg(first + i + 1));
        wrongPages += own && texts.at(i).count(word, Qt::CaseInsensitive) == hitsEach ? 0 : 1;
    }
    bench::check(wrongPages == 0 && wrongBoxes == 0,
                 "the raw text of %d of pages %d-%d is not the page's (%d hits without a box)", wrongPages, first + 1,
                 last + 1, wrongBoxes);
    return ms;
}

// The view shows page `page` (1-based), its picture drawn.
bool showsPage(ProbeView& view, int page, const char* when)
{
    const int shown = view.getPlugin() ? view.getPlugin()->getCurrentPage() : -1;
    return bench::check(shown == page && !view.last.isNull() && view.last.width() > 16,
                        "%s: the view shows page %d (a picture of %dx%d), not page %d", when, shown, view.last.width(),
                        view.last.height(), page);
}

// A book of real size: search, then the hits of one page drawn after it.
int searchBook(int pages, int runs, const QSize& window)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/manual.pdf");
    if (!pgr::test::writeFixturePdf(path, pgr::test::bookPages(pages)))
        return bench::fail("cannot write %s", qPrintable(path));
    const QString word = QStringLiteral("gatto");
    constexpr int kHits = 12;
    bench::print("\nbook: %d A4 pages, %d hits of \"%s\" a page (%lld bytes); %d runs\n", pages, kHits,
                 qPrintable(word), QFileInfo(path).size(), runs);

    QPdfDocument raw;
    raw.load(path);
    QList<double> searchView, searchRaw, searchBoxesRaw, againSearchView, firstView, firstRaw, againView, againRaw,
        turnView, turnRaw, neighbourView, neighbourRaw, turnShowView, turnShowRaw, turnHitsView, turnHitsRaw;
    for (int run = 0; run <= runs; ++run) {
        if (run == 1) {
            for (auto* list : {&searchView, &searchRaw, &searchBoxesRaw, &againSearchView, &firstView, &firstRaw,
                               &againView, &againRaw, &turnView, &turnRaw, &neighbourView, &neighbourRaw, &turnShowView,
                               &turnShowRaw, &turnHitsView, &turnHitsRaw})
                list->clear();
        }
        // Each run opens the book afresh: its first search reads the page texts.
        QWidget host;
        ProbeView view(&host);
        view.resize(window);
        view.setPagePresentationMode(DOCSinglePage);
        QSignalSpy spy(&view, &ProbeView::pageImageSet);
        view.openDocument(path, QStringLiteral("pdf"));
        view.goToFirst();
        if (!spy.wait(30000))
            return bench::fail("the book's first page did not show");
        DOCPlugin* plugin = view.getPlugin();
        const int page = 2 + (run * 37) % (pages - 2); // 1-based, a different page each run

        searchRaw << rawText(raw, 0, pages - 1, word, false, kHits);
        searchBoxesRaw << rawText(raw, 0, pages - 1, word, true, kHits);
        QElapsedTimer timer;
        timer.start();
        const bool found = plugin->doSearch(word);
        searchView << timer.nsecsElapsed() / 1e6;
        bench::check(found, "the book's search found nothing");

        firstRaw << rawText(raw, page - 1, page - 1, word, false, kHits);
        timer.restart();
        const int boxes = int(plugin->getSearchOverlays(page).size());
        firstView << timer.nsecsElapsed() / 1e6;
        bench::check(boxes == kHits, "page %d: %d boxes of hits, not %d", page, boxes, kHits);
        againRaw << rawText(raw, page - 1, page - 1, word, false, kHits);
        timer.restart();
        const int again = int(plugin->getSearchOverlays(page).size());
        againView << timer.nsecsElapsed() / 1e6;
        bench::check(again == kHits, "page %d drawn again: %d boxes of hits, not %d", page, again, kHits);

        timer.restart();
        const bool foundAgain = plugin->doSearch(word);
        againSearchView << timer.nsecsElapsed() / 1e6;
        bench::check(foundAgain, "the book's search again found nothing");

        // Pages turned to after the search: the page view draws the hits of a page as its
        // picture is set when they are measured, or else once its render measured them
        // right after the picture. First a page not prepared, then its neighbour, prepared
        // meanwhile.
        const int turn = 2 + (run * 37 + pages / 2) % (pages - 2);
        const int next = turn + 1 <= pages ? turn + 1 : turn - 1;
        turnRaw << rawText(raw, turn - 1, turn - 1, word, false, kHits);
        neighbourRaw << rawText(raw, next - 1, next - 1, word, false, kHits);
        turnShowRaw << rawRender(raw, turn - 1, window);
        QElapsedTimer raws;
        raws.start();
        rawRender(raw, turn - 1, window);
        rawText(raw, turn - 1, turn - 1, word, false, kHits); // the text alone: what measuring the boxes costs at least
        turnHitsRaw << raws.nsecsElapsed() / 1e6;
        for (const int target : {turn, next}) {
            double ms = -1;
            int boxesShown = 0;
            bool shown = false;
            QElapsedTimer turning;
            const auto drawHits = [&] {
                if (ms >= 0 || !shown || !plugin->searchOverlaysReady(target))
                    return;
                if (target == turn)
                    turnHitsView << turning.nsecsElapsed() / 1e6;
                QElapsedTimer hits;
                hits.start();
                boxesShown = int(plugin->getSearchOverlays(target).size());
                ms = hits.nsecsElapsed() / 1e6;
            };
            const auto onPicture = QObject::connect(&view, &ProbeView::pageImageSet, [&] {
                if (shown)
                    return;
                shown = true;
                if (target == turn)
                    turnShowView << turning.nsecsElapsed() / 1e6;
                drawHits();
            });
            const auto onHits = QObject::connect(&view, &ProbeView::hitsMeasured, drawHits);
            turning.start();
            view.goToPhys(target);
            bench::waitUntil([&] { return ms >= 0; }, 30000);
            QObject::disconnect(onPicture);
            QObject::disconnect(onHits);
            if (ms < 0)
                return bench::fail("page %d or its hits did not show", target);
            (target == turn ? turnView : neighbourView) << ms;
            showsPage(view, target, "book: a page turned to in a search");
            bench::check(boxesShown == kHits, "page %d turned to: %d boxes of hits, not %d", target, boxesShown, kHits);
            settle(300); // the neighbours are prepared
        }
    }
    printRow("book: search a word in all pages (vs their text)", searchView, searchRaw);
    printRow("book: the same search vs text and every box", searchView, searchBoxesRaw);
    printRow("book: hits of one page, first drawing", firstView, firstRaw);
    printRow("book: hits of one page, drawn again", againView, againRaw);
    printRow("book: the search again (texts kept)", againSearchView, searchRaw);
    printRow("book: turn to a page not prepared, in a search", turnShowView, turnShowRaw);
    printRow("book: until its hits are measured (vs render, text)", turnHitsView, turnHitsRaw);
    printRow("book: hits of a page turned to, once measured", turnView, turnRaw);
    printRow("book: of its neighbour (prepared), as it shows", neighbourView, neighbourRaw);
    return bench::finish();
}

} // namespace

int main(int argc, char** argv)
{
    const QString given = bench::takeOption(argc, argv, "--pdf");
    QApplication app(argc, argv);
    bench::watchLog();
    int pages = argc > 1 ? std::max(4, atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QSize window(argc > 3 ? atoi(argv[3]) : 1280, argc > 4 ? atoi(argv[4]) : 800);

    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/book.pdf");
    if (!given.isEmpty()) {
        // A real book: its own pages, measured instead of the generated ones.
        QPdfDocument probe;
        if (probe.load(given) != QPdfDocument::Error::None || probe.pageCount() < 4)
            return bench::fail("cannot open %s as a PDF of at least 4 pages", qPrintable(given));
        path = QFileInfo(given).absoluteFilePath();
        pages = probe.pageCount();
        bench::print("document: %s, %d pages (%lld bytes); view %dx%d, single page, fit page; %d runs\n",
                     qPrintable(path), pages, QFileInfo(path).size(), window.width(), window.height(), runs);
    } else if (!pgr::test::writeFixturePdf(path, pgr::test::bookPages(pages))) {
        return bench::fail("cannot write %s", qPrintable(path));
    } else {
        bench::print(
            "document: %d A4 pages with text and pictures (%lld bytes); view %dx%d, single page, fit page; %d runs\n",
            pages, QFileInfo(path).size(), window.width(), window.height(), runs);
    }
    // The generated pages hold their own words and 12 hits of the word searched each; a
    // real book's are not known.
    const int hitsEach = given.isEmpty() ? 12 : -1;

    QList<double> layerPage, layerRaw, loadView, loadRaw, openView, openRaw, farView, farRaw, nextView, nextRaw,
        searchView, searchRaw, openWorker, farWorker;
    bench::WorkerRender worker;
    // Run 0 warms the engine, fonts and allocator up and is not counted.
    for (int run = 0; run <= runs; ++run) {
        if (run == 1) {
            for (auto* list : {&layerPage, &layerRaw, &loadView, &loadRaw, &openView, &openRaw, &farView, &farRaw,
                               &nextView, &nextRaw, &searchView, &searchRaw, &openWorker, &farWorker})
                list->clear();
        }
        // Raw Qt Pdf: load, then render the first page at the view's page size.
        {
            QElapsedTimer timer;
            timer.start();
            QPdfDocument doc;
            doc.load(path);
            const double load = timer.nsecsElapsed() / 1e6;
            loadRaw << load;
            openRaw << load + rawRender(doc, 0, window);
            const int far = pages / 2;
            farRaw << rawRender(doc, far - 1, window);
            nextRaw << rawRender(doc, far, window);
            // The layer's search reads the text of every page and measures no hit.
            searchRaw << rawText(doc, 0, doc.pageCount() - 1, QStringLiteral("gatto"), false, hitsEach);
        }
        // The same renders asked of a thread that sleeps between them, as the view's
        // render thread does: a document loaded afresh, its first page, then the far one.
        {
            QElapsedTimer timer;
            timer.start();
            QPdfDocument doc;
            doc.load(path);
            const double load = timer.nsecsElapsed() / 1e6;
            const double first = workerRender(worker, doc, 0, window);
            openWorker << (first < 0 ? -1 : load + first);
            farWorker << workerRender(worker, doc, pages / 2 - 1, window);
        }
        // The PDF layer's own page render (engine plus white paper), on this thread.
        {
            const auto doc = pgr::pdflib::Document::open(path);
            QPdfDocument raw;
            raw.load(path);
            const int page = 3 + run % (pages - 3);
            const QSize pixels = fitted(doc->pageSize(page), window);
            layerRaw << rawRender(raw, page - 1, window);
            QElapsedTimer timer;
            timer.start();
            const QImage picture = doc->renderPage(page, pixels);
            layerPage << timer.nsecsElapsed() / 1e6;
            bench::check(picture.size() == pixels, "the PDF layer rendered page %d at %dx%d, not %dx%d", page,
                         picture.width(), picture.height(), pixels.width(), pixels.height());
        }
        // The document view.
        QWidget host;
        ProbeView view(&host);
        view.resize(window);
        view.setPagePresentationMode(DOCSinglePage);
        QSignalSpy spy(&view, &ProbeView::pageImageSet);
        QElapsedTimer timer;
        int images = view.pixmaps;
        timer.start();
        view.openDocument(path, QStringLiteral("pdf"));
        loadView << timer.nsecsElapsed() / 1e6;
        view.goToFirst();
        openView << waitForImage(view, spy, timer, images);
        bench::check(openView.last() >= 0, "the first page never showed");
        showsPage(view, 1, "open and show the first page");

        settle(200);
        const int far = pages / 2;
        images = view.pixmaps;
        timer.restart();
        view.goToPhys(far);
        farView << waitForImage(view, spy, timer, images);
        bench::check(farView.last() >= 0, "page %d never showed", far);
        showsPage(view, far, "turn to a page not prepared");

        settle(300); // the neighbours of the page on show are prepared meanwhile
        images = view.pixmaps;
        timer.restart();
        view.goToNext();
        nextView << waitForImage(view, spy, timer, images);
        bench::check(nextView.last() >= 0, "page %d never showed", far + 1);
        showsPage(view, far + 1, "turn to the neighbouring page");

        settle(300);
        timer.restart();
        const bool found = view.getPlugin()->doSearch(QStringLiteral("gatto"));
        searchView << timer.nsecsElapsed() / 1e6;
        bench::check(found || !given.isEmpty(), "the search found nothing");
    }

    printRow("PDF layer page render, same thread", layerPage, layerRaw);
    printRow("open the document (no page yet)", loadView, loadRaw);
    printRow("open and show the first page", openView, openRaw, bench::ratioAtMost(1.15));
    printRow("  the same, ref: load, render on a worker thread", openView, openWorker);
    printRow("turn to a page not prepared", farView, farRaw, bench::ratioAtMost(1.15));
    printRow("  the same, ref: render on a worker thread", farView, farWorker);
    printRow("turn to the neighbouring (prepared) page", nextView, nextRaw, bench::below(16));
    printRow("search a word in all pages", searchView, searchRaw);

    const int bookPages = argc > 5 ? std::max(4, atoi(argv[5])) : 225;
    return searchBook(bookPages, runs, window);
}
