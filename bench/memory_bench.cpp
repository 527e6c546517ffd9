// Memory over a whole book: a generated unit of 225 pages, each with page items (a box,
// a toggle, a video and a sheet icon) and a few pen strokes, read from the first page
// to the last in facing mode, one spread after the other, each turn waited for until
// its picture shows. Prints the peak resident memory (VmHWM) after 10, 100 and 225
// pages beside the peak after the first page: the page cache and the annotation layer
// keep what a turn leaves behind bounded, so the peak does not grow with the pages
// read.
//
// Usage: bench_memory [pages] [width] [height]

#include "benchstats.h"
#include "catalog/unit.h"
#include "docview/plugins/pdfplugin.h"
#include "foundation/dbconfig.h"
#include "foundation/model.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "pageviewfixture.h"
#include "quietpage.h"
#include "userdata/annotation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QSqlDatabase>

#include <algorithm>

namespace {

using bench::pictureKey;
using bench::settle;
using pgr::test::SampleBook;

// The unit's configuration with page items on every page (labels 12 onwards).
QByteArray unitConfig(int pages)
{
    QString links;
    for (int label = 12; label < 12 + pages; ++label) {
        links += QStringLiteral(R"(<page pgrid="p%1">
      <box pgrid="box%1" id="B%1" x="50" y="60" width="100" height="40" boxColor="FF0000" boxAlpha="0.5" visible="false"/>
      <link pgrid="tog%1" x="200" y="60" icon="toggle"><toggle pgrid="toggle%1">B%1</toggle></link>
      <link pgrid="vid%1" x="300" y="300" icon="video"><video pgrid="v%1">clip.mp4</video></link>
      <link pgrid="ex%1" x="300" y="500" icon="sheet"><sheet pgrid="s%1" img="bg.jpg"/></link>
    </page>
)")
                     .arg(label);
    }
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="3.1" pgrid="%1">
  <content>u01</content>
  <filesMap><entry key="u01.pdf">doc/u01.pdf</entry></filesMap>
  <pages>12-%2</pages>
  <links>
    %3
  </links>
</unit>)")
        .arg(SampleBook::unitA(), QString::number(11 + pages), links)
        .toUtf8();
}

// Three pen strokes of 40 points on every page.
void storeStrokes(int pages)
{
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    for (int label = 12; label < 12 + pages; ++label) {
        for (int stroke = 0; stroke < 3; ++stroke) {
            QList<QPointF> points;
            for (int i = 0; i < 40; ++i)
                points << QPointF(60 + i * 8, 120 + stroke * 90 + (i % 7) * 4);
            pgr::Annotation record;
            record.setPgrId(pgr::Model::newPgrId());
            record.setAnnotationType(QStringLiteral("pen"));
            record.setVolumeIsbn(SampleBook::isbn());
            record.setUnitPgrId(SampleBook::unitA());
            record.setRef(QStringLiteral("p%1").arg(label));
            record.setPoints(points);
            record.setColor(QStringLiteral("cc0000"));
            record.setLineType(QStringLiteral("smooth"));
            record.save();
        }
    }
    db.commit();
}

// Until the page picture differs from `before`; false on a time-out.
bool waitForPicture(PageView* view, qint64 before)
{
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 30000) {
        QGraphicsPixmapItem* picture = bench::pagePicture(view);
        if (picture && picture->pixmap().cacheKey() != before && picture->pixmap().width() > 16)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    bench::watchLog(bench::LogEcho::ErrorsOnly);
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(20, atoi(argv[1])) : 225;
    const QSize window(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 800);
    bench::QuietBoxes quiet;

    PageViewFixture fx(QStringLiteral("3.1"), QString(), pages);
    if (!fx.ok() || !fx.book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), unitConfig(pages)))
        return bench::fail("cannot set the book up");
    storeStrokes(pages);
    fx.reloadLibrary();

    PageViewWidget widget;
    widget.resize(window);
    widget.setPagePresentationMode(DOCFacing);
    widget.show();
    PageView* view = widget.pageView();
    qint64 before = pictureKey(view);
    widget.openUnit(fx.book.a, 1);
    if (!waitForPicture(view, before))
        return bench::fail("the first page did not show");
    settle(300);
    const int items = int(view->drawnItems().size());
    // The first spread, its page items drawn (four a page).
    const QPair<int, int> opened = view->getCurrentPages();
    bench::check(opened.first == 1 && items >= 4,
                 "the opening shows pages %d-%d and %d items, not page 1 and its items", opened.first, opened.second,
                 items);
    const qint64 firstKb = bench::statusKb("VmHWM");

    // The pages read so far: those of the spreads shown, one after the other.
    int read = std::max(opened.first, opened.second);
    qint64 at10 = -1, at100 = -1;
    while (read < pages) {
        before = pictureKey(view);
        widget.goToNext();
        if (!waitForPicture(view, before))
            return bench::fail("the spread after page %d did not show", read);
        // Each turn shows the next spread, its pages' items drawn.
        const QPair<int, int> shown = view->getCurrentPages();
        bench::check(shown.first == read + 1 && !view->drawnItems().isEmpty(),
                     "the turn after page %d shows pages %d-%d (%lld items), not the next spread", read, shown.first,
                     shown.second, static_cast<long long>(view->drawnItems().size()));
        read = std::max({read + 1, shown.first, shown.second});
        if (at10 < 0 && read >= 10)
            at10 = bench::statusKb("VmHWM");
        if (at100 < 0 && read >= 100)
            at100 = bench::statusKb("VmHWM");
        if (qEnvironmentVariableIsSet("PGR_BENCH_TRACE"))
            bench::print("page %d: VmHWM %lld KB, VmRSS %lld KB, %d scene items\n", read, bench::statusKb("VmHWM"),
                         bench::statusKb("VmRSS"), int(view->scene()->items().size()));
    }
    settle(300);
    const qint64 lastKb = bench::statusKb("VmHWM");

    // A unit shorter than 100 pages has no figure after 100.
    const bool hundred = pages >= 100;
    bench::check(firstKb > 0 && at10 > 0 && (at100 > 0 || !hundred) && lastKb > 0, "the peak memory could not be read");
    bench::print("unit of %d A4 pages, %d page items drawn on the first spread, 3 pen strokes a page; window %dx%d, "
                 "facing pages\n",
                 pages, items, window.width(), window.height());
    bench::print("peak resident memory after the first page: %8.1f MB\n", firstKb / 1024.0);
    bench::print("                         after 10 pages:     %8.1f MB (%.2f of the first page's)\n", at10 / 1024.0,
                 double(at10) / firstKb);
    if (hundred)
        bench::print("                         after 100 pages:    %8.1f MB (%.2f)\n", at100 / 1024.0,
                     double(at100) / firstKb);
    bench::print("                         after %d pages:    %8.1f MB (%.2f; %.2f of the peak after 10, aim <= 1.2)\n",
                 pages, lastKb / 1024.0, double(lastKb) / firstKb, double(lastKb) / at10);
    bench::figure("peak memory after 10 pages (ref: after the first page)", at10 / 1024.0, firstKb / 1024.0, {}, -1,
                  "MB");
    if (hundred)
        bench::figure("peak memory after 100 pages (ref: after the first page)", at100 / 1024.0, firstKb / 1024.0, {},
                      -1, "MB");
    bench::figure(
        QByteArray("peak memory after " + QByteArray::number(pages) + " pages (ref: after 10 pages)").constData(),
        lastKb / 1024.0, at10 / 1024.0, bench::ratioAtMost(1.2), -1, "MB");
    return bench::finish();
}
