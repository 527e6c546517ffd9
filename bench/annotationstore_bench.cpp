// Speed of a page's annotations against the size of the store: the page of 20 pen
// strokes shown again (database read, items and painting) while the user's
// database holds 100 annotations in all, then 50,000 (a teacher's years of work
// over many books). The page's own annotations are found through the index on
// ZREF, so the two should cost about the same; the time without the index is
// printed for comparison.
//
// Usage: bench_annotationstore [runs] [width] [height]

#include "annotation/toolsview.h"
#include "benchstats.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "ink.h"
#include "library/library.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {

using bench::median;

const QString kIsbn = QStringLiteral("9788800000099");
const QString kPage = QStringLiteral("trivial-1");
// storeStrokes() puts this many on the page and backToThePage() insists on seeing exactly as many,
// whatever the size of the store.
const int kPageStrokes = 20;

QList<QPointF> walk(QRandomGenerator& random, int count)
{
    QList<QPointF> points;
    QPointF p(40 + random.bounded(720), 40 + random.bounded(520));
    for (int i = 0; i < count; ++i) {
        points.append(p);
        // Steps of -6 to 6 each way, clamped to the page below. The point is stored before the
        // step, so the first one is the start and the last step is not used.
        p += QPointF(random.bounded(13) - 6, random.bounded(13) - 6);
        p.setX(std::clamp(p.x(), 0.0, 800.0));
        p.setY(std::clamp(p.y(), 0.0, 600.0));
    }
    return points;
}

// `count` strokes: on the page measured when `onThePage`, else spread over the
// pages of other books.
void storeStrokes(int count, bool onThePage, QRandomGenerator& random)
{
    // One transaction for the whole batch: with 49,900 strokes in the second filling, a commit for
    // each save on this connection would take far longer than the measurement.
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    for (int i = 0; i < count; ++i) {
        pgr::Annotation record;
        record.setPgrId(pgr::Model::newPgrId());
        record.setAnnotationType(QStringLiteral("pen"));
        // The number is padded to five digits: 42 gives 9788800000042. 99 gives kIsbn itself, so
        // it is the reference below, "page-..." and never kPage, that keeps these strokes off the
        // measured page.
        record.setVolumeIsbn(
            onThePage ? kIsbn : QStringLiteral("97888000%1").arg(random.bounded(100), 5, 10, QLatin1Char('0')));
        record.setUnitPgrId(QStringLiteral("unit"));
        // Up to 20,000 different references for 49,980 strokes, about 2.5 each. The measured
        // page's 20 rows stay a tiny share of the table, which is the case an index on ZREF
        // serves.
        record.setRef(onThePage ? kPage : QStringLiteral("page-%1").arg(random.bounded(20000)));
        record.setPoints(walk(random, onThePage ? 50 : 30));
        record.setColor(QStringLiteral("cc0000"));
        record.setLineType(QStringLiteral("smooth"));
        record.save();
    }
    db.commit();
}

// Gives -1 when the query fails, which matches neither 100 nor 50,000, so the checks in main()
// catch it as well.
int storedCount()
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    return query.exec(QStringLiteral("SELECT count(*) FROM ZANNOTATION")) && query.next() ? query.value(0).toInt() : -1;
}

// The page left and shown again, until painted: the median over `runs`. Each time the
// page shows its own strokes, and the page left none.
double backToThePage(ToolsView& view, QImage& image, int runs)
{
    QList<double> back;
    for (int run = 0; run < runs; ++run) {
        // Leaving the page is not timed. The other page is painted too, so that each return starts
        // from a view that has really shown something else.
        view.goToNext();
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is filled or read again.
            QPainter painter(&image);
            view.viewport()->render(&painter);
        }
        bench::check(view.getItems().isEmpty(), "the other page shows %lld strokes",
                     static_cast<long long>(view.getItems().size()));
        QElapsedTimer timer;
        timer.start();
        view.goToPrev();
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            view.viewport()->render(&painter);
        }
        back.append(timer.nsecsElapsed() / 1e6);
        bench::check(view.getItems().size() == kPageStrokes, "the page shows %lld strokes, not %d",
                     static_cast<long long>(view.getItems().size()), kPageStrokes);
        // The stroke count only shows that the items exist; this shows that something reached the
        // picture.
        bench::check(bench::inkedPixels(image) > 0, "the page's strokes were not painted");
    }
    return median(back);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::watchLog();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    const QSize window(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 800);

    pgr::test::TempUser user;
    if (!user.opened())
        return bench::fail("cannot open a user database");
    pgr::Volume volume;
    volume.setIsbn(kIsbn);
    volume.setTitle(QStringLiteral("Banco di prova"));
    volume.setIsHidden(false);
    volume.setBookFormat(QStringLiteral("pagora"));
    volume.save();
    Library library;
    library.generateBooks();
    Globals::library = &library;
    pgr::ContentReference::getInstance().setSelectedBook(kIsbn);

    // One generator serves the three fillings in turn, so each continues the sequence instead of
    // repeating strokes. The fixed seed makes the store the same on every run.
    QRandomGenerator random(11);
    storeStrokes(kPageStrokes, true, random);
    // 20 on the page and 80 elsewhere make the small store of 100.
    storeStrokes(100 - kPageStrokes, false, random);

    ToolsView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setPagePresentationMode(DOCSinglePage);
    view.resize(window);
    view.show();
    view.openDocument(pgr::DocStructure::trivial(2, QStringLiteral("unit")));
    view.goToFirst();
    QCoreApplication::processEvents();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    backToThePage(view, image, 3); // warm-up
    const int smallStore = storedCount();
    bench::check(smallStore == 100, "%d annotations stored, not 100", smallStore);
    const double small = backToThePage(view, image, runs);
    const int shown = int(view.getItems().size());

    // Adds what is lacking, 50,000 - 100 = 49,900, none of it on the measured page: between the
    // two timings only the rest of the store grows.
    storeStrokes(50'000 - storedCount(), false, random);
    const int largeStore = storedCount();
    bench::check(largeStore == 50'000, "%d annotations stored, not 50,000", largeStore);
    // Warmed up again, the result dropped: the first reads after the store has grown or its index
    // has changed should not weigh on the median. The checks inside still count.
    backToThePage(view, image, 3);
    const double large = backToThePage(view, image, runs);

    QSqlQuery drop(pgr::DbConfig::getInstance()->getDb());
    // Same store and same page, now without the index, so the difference from `large` is what the
    // index saves. Were the drop to fail, this time would be that of an indexed read, hence the
    // check.
    bench::check(drop.exec(QStringLiteral("DROP INDEX ZANNOTATION_ZREF")), "the index on ZREF cannot be dropped");
    backToThePage(view, image, 3);
    const double unindexed = backToThePage(view, image, runs);
    // Made again under the same name and on the same column, which leaves the table indexed as it
    // was before the drop.
    bench::check(drop.exec(QStringLiteral("CREATE INDEX ZANNOTATION_ZREF ON ZANNOTATION (ZREF)")),
                 "the index on ZREF cannot be made again");

    bench::print("page of %d strokes shown again (read, items, painted), %dx%d, median of %d runs\n", shown,
                 image.width(), image.height(), runs);
    bench::print("    %6d annotations stored:            %8.2f ms\n", smallStore, small);
    bench::print("    %6d annotations stored:            %8.2f ms\n", largeStore, large);
    bench::print("    ratio:                                %8.2f (aim <= 1.2)\n", large / small);
    // Only this ratio has a limit; the time without the index is printed below for comparison and
    // cannot fail the benchmark.
    bench::figure("a page's strokes with 50,000 stored (ref: with 100 stored)", large, small, bench::ratioAtMost(1.2));
    bench::print("    %6d stored, without the index:     %8.2f ms (ratio %.2f)\n", largeStore, unindexed,
                 unindexed / small);
    // The view is torn down before the pointer is cleared, and the pointer before the local
    // Library it refers to is destroyed.
    view.tearDown();
    Globals::library = nullptr;
    return bench::finish();
}
