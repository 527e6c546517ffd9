// Speed of the page thumbnails screen: (a) the first generation of a 40-page unit
// (20 spreads rendered and written as PNG files) next to raw Qt Pdf renders of the
// same pages at the same size in the same round; (b) a second opening of the unit,
// every thumbnail taken from the cache.
//
// The unit is the sample book's second unit with its document replaced by a
// 40-page one and its page list and groups stretched to match.
//
// Usage: bench_thumbs [runs]
//
// Under callgrind each part is dumped on its own ("first generation", "raw renders",
// "second opening"), all threads together, for its instruction count:
//   valgrind --tool=callgrind bench_thumbs 1

#include "benchstats.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "docview/plugins/pdfconv.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "ink.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/thumbnailsviewqml.h"
#include "tests/docview/pdffixtures.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PGR_BENCH_PART_ENDS(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define PGR_BENCH_PART_ENDS(name)
#endif

namespace {

constexpr int kPages = 40;

// Stretches the unit to 40 pages: a new document, pages 5-44 (the unit's own page
// entries followed by plain ones), two groups.
bool stretchUnit(const QString& unitFolder)
{
    if (!pgr::test::writeFixturePdf(unitFolder + QStringLiteral("/doc/u02.pdf"), pgr::test::bookPages(kPages)))
        return false;
    QFile file(unitFolder + QStringLiteral("/config.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString config = QString::fromUtf8(file.readAll());
    file.close();
    config.replace(QStringLiteral("<pages>5-8</pages>"), QStringLiteral("<pages>5-44</pages>"));
    config.replace(QStringLiteral("range=\"5-8\""), QStringLiteral("range=\"5-43\""));
    config.replace(QStringLiteral("range=\"9-9\""), QStringLiteral("range=\"44-44\""));
    const int pages = int(config.count(QStringLiteral("<page ")));
    QString more;
    for (int page = pages; page < kPages; ++page)
        more += QStringLiteral("    <page pgrid=\"bench-page-%1\"/>\n").arg(page + 5);
    config.replace(QStringLiteral("  </links>"), more + QStringLiteral("  </links>"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(config.toUtf8()) > 0;
}

// Raw renders of the spreads' pages, each half of a 170-pixel-wide spread.
double rawRenders(const QString& pdf, const QList<QPair<pgr::PageInfo, pgr::PageInfo>>& spreads)
{
    QElapsedTimer clock;
    clock.start();
    QPdfDocument document;
    document.load(pdf);
    for (const auto& spread : spreads) {
        for (const pgr::PageInfo& page : {spread.first, spread.second}) {
            if (page.isEmpty())
                continue;
            const int index = page.sourcePageNumber() - 1;
            const QSizeF points = document.pagePointSize(index);
            const int width = ThumbnailsViewQml::thumbWidth / 2;
            const QImage image = document.render(index, QSize(width, int(points.height() * width / points.width())));
            bench::check(!image.isNull(), "the raw render of page %d rendered nothing", index + 1);
        }
    }
    return clock.nsecsElapsed() / 1e6;
}

// The thumbnails of the unit's `spreads` spreads are in the cache, each a picture with
// something drawn on it; the number of them that are not.
int missingThumbnails(int unitId, qsizetype spreads)
{
    int missing = 0;
    for (int position = 0; position < spreads; ++position) {
        const QImage thumbnail(pgr::thumbs::filePath(unitId, position, false));
        missing += thumbnail.isNull() || bench::inkedPixels(thumbnail) == 0 ? 1 : 0;
    }
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::watchLog();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    pgr::test::TempUser user;
    pgr::Volume volume;
    if (!user.opened() || !pgr::test::installSampleBook(&volume))
        return bench::fail("the sample book could not be installed");
    const QString unitPgrid = pgr::test::SampleBookFacts::units().at(1);
    const QString unitFolder = pgr::ResourceManager().getChapterFolderPath(volume.getIsbn(), unitPgrid);
    if (!stretchUnit(unitFolder))
        return bench::fail("the unit could not be stretched in %s", qPrintable(unitFolder));
    Library library;
    library.generateBooks();
    Globals::library = &library;
    const int unitId = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, volume.getIsbn()).getId();
    Chapter* chapter = library.findChapter(unitId);
    const QList<QPair<pgr::PageInfo, pgr::PageInfo>> spreads = chapter->docStructure().getPagePairs();
    const QString pdf = chapter->documentAbsolutePath(true).first;
    bench::print("unit of %d pages, %lld spreads\n", kPages, static_cast<long long>(spreads.size()));
    if (spreads.size() < kPages / 2)
        return bench::fail("the unit was not stretched to %d pages", kPages);

    ThumbnailsViewQml screen;
    screen.resize(1000, 700);
    screen.show();
    QList<double> firsts, raws, seconds;
    // Opens the unit on the screen and waits for its generation to end; its time in ms, -1 when it never ends.
    const auto open = [&] {
        QSignalSpy stopped(&screen, &ThumbnailsViewQml::thumbGenerationStopped);
        QElapsedTimer clock;
        clock.start();
        screen.showChapter(unitId);
        if (stopped.isEmpty() && !stopped.wait(60000))
            return -1.0;
        return clock.nsecsElapsed() / 1e6;
    };
    for (int run = 0; run < runs; ++run) {
        // The thumbnails of the run before go; none are left to the first generation.
        const int removed = pgr::thumbs::removeUnitThumbnails(unitId);
        bench::check(run == 0 || removed == spreads.size(), "%d thumbnails of the last run removed, not %lld", removed,
                     static_cast<long long>(spreads.size()));
        PGR_BENCH_PART_ENDS("set-up");
        firsts << open();
        PGR_BENCH_PART_ENDS("first generation");
        // Each page is rendered once (a page rendered for nothing would count in the time).
        const int rendered = screen.converter() ? screen.converter()->enginePageRenders() : -1;
        if (!bench::check(rendered == kPages, "the engine rendered %d pages, not %d", rendered, kPages))
            break;
        bench::check(missingThumbnails(unitId, spreads.size()) == 0, "%d of the %lld thumbnails are not made",
                     missingThumbnails(unitId, spreads.size()), static_cast<long long>(spreads.size()));
        raws << rawRenders(pdf, spreads);
        PGR_BENCH_PART_ENDS("raw renders");
        seconds << open();
        PGR_BENCH_PART_ENDS("second opening");
        if (!bench::check(firsts.last() >= 0 && seconds.last() >= 0, "a generation did not end"))
            break;
        // From the cache: the second opening's generation rendered no page.
        const int renderedAgain = screen.converter() ? screen.converter()->enginePageRenders() : -1;
        bench::check(renderedAgain == 0, "the second opening rendered %d pages again", renderedAgain);
    }
    bench::print("first generation: median %.1f ms, raw Qt Pdf renders %.1f ms, ratio %.2f (aim <= 1.2)\n",
                 bench::median(firsts), bench::median(raws), bench::medianRatio(firsts, raws));
    bench::print("second opening from the cache: median %.1f ms, best %.1f ms (aim < 100 ms)\n", bench::median(seconds),
                 bench::best(seconds));
    bench::figure("thumbnails of a 40-page unit, first made (ref: raw renders)", bench::median(firsts),
                  bench::median(raws), bench::ratioAtMost(1.2), bench::medianRatio(firsts, raws));
    bench::figure("thumbnails again, from the cache", bench::median(seconds), 0, bench::below(100));
    Globals::library = nullptr;
    return bench::finish();
}
