// Speed of the reading screen: opening a unit of a generated 40-page book through
// MasterWidget::openUnit to the first page's image, beside the raw Qt Pdf render of
// that page at the same size and beside the page view's own opening of the unit, all
// in the same run.
//
// Usage: bench_reader [runs] [width] [height]

#include "benchstats.h"
#include "docview/plugins/pdfplugin.h"
#include "foundation/globals.h"
#include "legends/legendcontroller.h"
#include "library/librarysync.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "pageviewfixture.h"
#include "quietpage.h"
#include "reader/masterwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPdfDocument>

#include <algorithm>
#include <cstdio>

namespace {

using bench::median;

// Milliseconds (on `timer`) until the view shows a page picture; -1 on time-out.
double waitForFirstPicture(PageView* view, QElapsedTimer& timer)
{
    // This second clock holds only the 30-second limit. The caller's timer was started before the
    // unit was opened, so the time returned covers the opening call as well as this wait.
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 30000) {
        QGraphicsPixmapItem* picture = bench::pagePicture(view);
        // A null pixmap, or one no more than 16 pixels wide, does not count as the page's image,
        // and the wait goes on.
        if (picture && !picture->pixmap().isNull() && picture->pixmap().width() > 16)
            return timer.nsecsElapsed() / 1e6;
        // The picture can only arrive while events are handled, so the loop alternates between
        // looking and giving the event loop up to about 1 ms. That short slice keeps the delay in
        // noticing the picture small.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return -1;
}

// The view shows the unit's first page, after `ms` milliseconds (-1: never).
bool showsFirstPage(PageView* view, int unitId, double ms, const char* when)
{
    const QPair<int, int> pages = view->getCurrentPages();
    // A time-out arrives here as -1 and fails the check like a wrong unit or page does. Only the
    // left page must be 1; the right one is just reported.
    return bench::check(ms >= 0 && view->getUnit().getId() == unitId && pages.first == 1,
                        "%s: after %.1f ms the view shows unit %d, pages %d-%d, not the first page of unit %d", when,
                        ms, view->getUnit().getId(), pages.first, pages.second, unitId);
}

} // namespace

int main(int argc, char** argv)
{
    bench::watchLog(bench::LogEcho::ErrorsOnly);
    QApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, so at least one round is always
    // measured.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QSize window(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 800);
    bench::QuietBoxes quiet;

    PageViewFixture fx(QStringLiteral("3.1"), QString(), 40);
    if (!fx.ok())
        return bench::fail("cannot set the book up");
    LegendController::getInstance().create(fx.book.volume.getId());
    LibrarySyncEvents::instance()->notifySyncLibraryComplete();
    const QString pdf = fx.book.unitFolder(pgr::test::SampleBook::unitA()) + "/doc/u01.pdf";
    bench::print("unit: 40 A4 pages with text and pictures; window %dx%d; %d runs\n", window.width(), window.height(),
                 runs);

    QList<double> screenOpen, viewOpen, rawOpen;
    // Round 0 is run but not recorded: 5 runs make 6 rounds and 5 figures in each list.
    for (int run = 0; run <= runs; ++run) {
        double screenMs = -1;
        // Declared outside the block because the raw render needs the size after the screen is
        // gone.
        QSize picture;
        {
            MasterWidget screen;
            screen.resize(window);
            screen.show();
            QElapsedTimer timer;
            // Started after show(), so building and showing the window stay out of the figure.
            timer.start();
            if (!screen.openUnit(fx.book.a.getId(), 1))
                return bench::fail("the reading screen did not open the unit");
            screenMs = waitForFirstPicture(screen.pageView()->pageView(), timer);
            // Stopping here also protects the next statement, which uses the page picture without
            // a null check: after a time-out there may be none.
            if (!showsFirstPage(screen.pageView()->pageView(), fx.book.a.getId(), screenMs, "the reading screen"))
                return bench::finish();
            picture = bench::pagePicture(screen.pageView()->pageView())->pixmap().size();
            screen.tearDown();
        }
        double viewMs = -1;
        {
            // The page view alone, at the size it has inside the screen.
            PageViewWidget widget;
            widget.resize(window.width() - 100, window.height());
            widget.setPagePresentationMode(DOCFacing);
            widget.show();
            QElapsedTimer timer;
            timer.start();
            widget.openUnit(fx.book.a, 1);
            viewMs = waitForFirstPicture(widget.pageView(), timer);
            showsFirstPage(widget.pageView(), fx.book.a.getId(), viewMs, "the page view alone");
        }
        QPdfDocument doc;
        QElapsedTimer raw;
        raw.start();
        doc.load(pdf);
        const QSizeF points = doc.pagePointSize(0);
        // The picture spans two facing pages, so one page gets half its width, and the tighter
        // side decides the scale. For a 1180x800 picture and a 595x842 point page, 590/595 is 0.99
        // and 800/842 is 0.95; 0.95 wins and the page is rendered at about 565x800.
        const double scale =
            std::min(picture.width() / 2.0 / points.width(), double(picture.height()) / points.height());
        const QImage rendered = doc.render(0, (points * scale).toSize());
        // Read before the check, so the figure holds the load and the render but no reporting.
        const double rawMs = raw.nsecsElapsed() / 1e6;
        bench::check(!rendered.isNull(), "the raw render of the first page rendered nothing");
        if (run == 0)
            continue; // warms the engine, fonts and allocator up
        screenOpen << screenMs;
        viewOpen << viewMs;
        rawOpen << rawMs;
    }
    const double s = median(screenOpen);
    const double v = median(viewOpen);
    const double r = median(rawOpen);
    bench::print("openUnit to the first page (reading screen)   median: %8.2f ms\n", s);
    bench::print("page view's own opening of the unit           median: %8.2f ms\n", v);
    bench::print("raw Qt Pdf load and render of that page       median: %8.2f ms\n", r);
    // A reference median of zero or less prints a ratio of 0.00 instead of being divided by. With
    // medians of 60 ms and 50 ms the ratio is 1.20.
    bench::print("ratio screen / raw render: %5.2f   ratio screen / page view: %5.2f\n", r > 0 ? s / r : 0.0,
                 v > 0 ? s / v : 0.0);
    bench::figure("openUnit to the first page (ref: raw load and render)", s, r);
    bench::figure("openUnit to the first page (ref: the page view alone)", s, v);
    return bench::finish();
}
