// Speed of opening an exercise sheet: the fixture's main sheet (tests/data/sheets) opened
// in a sheet view until its page, as Qt Pdf renders it, shows with its fields drawn and
// wired, next to a raw Qt Pdf load and render of that page at the same size in the same
// round. Before each round the view shows another sheet, so every round opens afresh.
//
// Usage: bench_sheetview [runs]
// Instruction counts of both parts: see instructioncount.h.

#include "benchstats.h"
#include "content/contentreference.h"
#include "eventwait.h"
#include "instructioncount.h"
#include "sheetitems/sheetitemrows.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QPdfDocument>

#include <cstdio>

namespace {

class BenchSheetView : public SheetView
{
public:
    // The page picture on show, or null before the first page.
    const QGraphicsPixmapItem* page() const { return pageImage; }
};

// Waits until the page picture differs from `before` and the sheet's fields are there.
bool waitForSheet(BenchSheetView& view, qint64 before)
{
    return bench::waitUntil(
        [&] {
            const QGraphicsPixmapItem* page = view.page();
            const bool pageShown =
                page && !page->pixmap().isNull() && page->pixmap().cacheKey() != before && page->pixmap().width() > 100;
            return pageShown && view.getController() && view.getController()->hasCheckboxes();
        },
        20000);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 11;

    pgr::test::TempUser user;
    pgr::test::SheetFixture fixture;
    if (!user.opened() || !fixture.install()) {
        std::fprintf(stderr, "cannot install the sheet fixture\n");
        return 1;
    }
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
    pgr::installSheetItemRows();
    const QString pdf = fixture.unitFolder() + QStringLiteral("/doc/sfondo.pdf");

    BenchSheetView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(700, 990);
    view.show();

    QList<double> opened;
    QList<double> openCalls;
    QList<double> raw;
    for (int round = 0; round < runs; ++round) {
        view.openSheet(fixture.unit, pgr::test::SheetFixture::hiddenTextsSheet(), pgr::PageInfo());
        QCoreApplication::processEvents();
        // The objects the view gave up (the sheets' controllers, the documents' plugins)
        // go, as the program's event loop deletes them; without a running loop Qt keeps
        // them to the end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 before = view.page() ? view.page()->pixmap().cacheKey() : 0;

        QElapsedTimer clock;
        bench::CountedPart openedPart("opened");
        clock.start();
        const bool sheetOpened = view.openSheet(fixture.unit, pgr::test::SheetFixture::mainSheet(), pgr::PageInfo());
        openCalls << clock.nsecsElapsed() / 1e6;
        if (!sheetOpened || !waitForSheet(view, before)) {
            std::fprintf(stderr, "the main sheet did not show\n");
            return 1;
        }
        opened << clock.nsecsElapsed() / 1e6;
        openedPart.finish();
        const QSize size = view.page()->pixmap().size();

        bench::CountedPart rawPart("raw");
        clock.restart();
        QPdfDocument document;
        document.load(pdf);
        const QImage image = document.render(0, size);
        raw << clock.nsecsElapsed() / 1e6;
        rawPart.finish();
        if (image.isNull()) {
            std::fprintf(stderr, "Qt Pdf rendered nothing\n");
            return 1;
        }
    }
    std::printf("sheet opened, page and fields shown: median %.1f ms\n", bench::median(opened));
    std::printf("  of which openSheet() itself:     median %.1f ms\n", bench::median(openCalls));
    std::printf("raw Qt Pdf load and render:         median %.1f ms\n", bench::median(raw));
    std::printf("ratio (median of paired rounds):    %.2f\n", bench::medianRatio(opened, raw));
    bench::figure("sheet opened, page and fields shown (ref: raw load and render)", bench::median(opened),
                  bench::median(raw), bench::ratioAtMost(1.3), bench::medianRatio(opened, raw));
    return 0;
}
