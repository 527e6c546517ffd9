// Speed of the annotation layer: (a) 1,000 stored pen strokes of 50 points shown again
// when their page comes back (database read, items and painting into an image) next to
// a plain QPainter drawing the same paths with the same pens into an image of the same
// size; (b) one mouse move of a stroke in progress, repaint included, at 10, 100 and
// 1,000 points, on a blank page and on the page of the 1,000 strokes.
//
// Usage: bench_annotation [runs] [width] [height]

#include "annotation/penitem.h"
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
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using bench::median;

const QString kIsbn = QStringLiteral("9788800000099");
// The digits come without a leading '#': plainDrawing() puts it in front before making a QColor.
// main() gives the same four to the volume's pen tool.
const QString kColours[] = {QStringLiteral("cc0000"), QStringLiteral("0000ff"), QStringLiteral("000000"),
                            QStringLiteral("33cc00")};

// Counts the paint events of the layer's viewport.
class PaintCounter : public QObject
{
public:
    // The filter sees a paint event before the viewport does and counts it there. Returning false
    // lets the event go on; true would swallow it and the viewport would never paint.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Only grows and is never reset, so strokeMove() compares it with the value it noted just
    // before the timed move.
    int paints = 0;
};

// A random walk of 50 points inside an 800 x 600 blank page.
QList<QPointF> walk(QRandomGenerator& random)
{
    QList<QPointF> points;
    // Starts at x 40 to 759 and y 40 to 559, since bounded(n) gives 0 to n - 1.
    QPointF p(40 + random.bounded(720), 40 + random.bounded(520));
    for (int i = 0; i < 50; ++i) {
        points.append(p);
        // Each step is -6 to 6 in both directions. The clamps below keep a walk that reaches an
        // edge on the page: from x = 798, a step of 5 gives 803, stored as 800.
        p += QPointF(random.bounded(13) - 6, random.bounded(13) - 6);
        p.setX(std::clamp(p.x(), 0.0, 800.0));
        p.setY(std::clamp(p.y(), 0.0, 600.0));
    }
    return points;
}

void storeStrokes(int count)
{
    // The fixed seed gives the same strokes on every run, so the figures of two runs compare like
    // with like.
    QRandomGenerator random(7);
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    // One transaction around the loop, so that the saves made on this connection share a single
    // commit instead of each paying for its own.
    db.transaction();
    for (int i = 0; i < count; ++i) {
        pgr::Annotation record;
        record.setPgrId(pgr::Model::newPgrId());
        record.setAnnotationType(QStringLiteral("pen"));
        record.setVolumeIsbn(kIsbn);
        record.setUnitPgrId(QStringLiteral("unit"));
        // This reference and kIsbn are what plainDrawing() searches by, and the first page has to
        // show these records too. Changed here alone, the stroke counts in both checks fail.
        record.setRef(QStringLiteral("trivial-1"));
        record.setPoints(walk(random));
        // The colours take turns: stroke 5 gets kColours[1], and of 1,000 strokes each colour gets
        // 250. Neighbouring strokes thus differ in pen, here as in the reference.
        record.setColor(kColours[i % 4]);
        record.setLineType(QStringLiteral("smooth"));
        record.save();
    }
    db.commit();
}

// Paints the widget at once, without waiting for the event loop, so a caller can time it directly.
// The white fill removes the picture before it, whose ink would otherwise be counted again by
// inkedPixels(). The painter ends with the function, before the image is read.
void paintInto(QWidget* viewport, QImage& image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    viewport->render(&painter);
}

// The reference: the same paths, pens and antialiasing with a bare QPainter; -1 when
// the page's strokes are not all there to draw.
double plainDrawing(ToolsView& view, const QSize& size, QImage& image, int strokes)
{
    // Paths and pens are made before the clock starts: the reference is the cost of drawing alone,
    // without the database read or the conversion of the points.
    QList<QPainterPath> paths;
    QList<QPen> pens;
    const QList<pgr::Annotation> records = pgr::Annotation().findByRefAndIsbn(QStringLiteral("trivial-1"), kIsbn);
    for (const pgr::Annotation& record : records) {
        QPainterPath path;
        const QList<QPointF> points = record.getPoints();
        // first() needs a stroke with at least one point; those stored here have 50. Doc2Widget()
        // belongs to the view, so call this while the view shows the strokes' page, as main() does
        // after goToPrev().
        path.moveTo(view.Doc2Widget(points.first()));
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(view.Doc2Widget(points.at(i)));
        paths.append(path);
        pens.append(
            QPen(QBrush(QColor(QLatin1Char('#') + record.getColor())), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    if (!bench::check(paths.size() == strokes, "the reference found %lld strokes, not %d",
                      static_cast<long long>(paths.size()), strokes))
        return -1;
    // The image is allocated outside the timed part, but the white fill is inside it, because
    // paintInto() fills within the time it is compared with.
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        painter.setPen(pens.at(i));
        painter.drawPath(paths.at(i));
    }
    // Ended before the clock is read, so that whatever the painter still has to finish counts, and
    // the caller gets an image nobody is painting on.
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

void sendMouse(ToolsView& view, QEvent::Type type, QPointF pos)
{
    // Qt's convention for the two values: button() is the one that caused the event, buttons()
    // those still held. A move therefore has no button but the left one held, and a release has
    // the left button but none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent() delivers at once and returns when the event is handled, so the event can live on
    // the stack and successive moves are not merged in a queue.
    QCoreApplication::sendEvent(view.viewport(), &event);
}

// Pointer position i of a handwritten-looking line: loops drifting to the right, a few
// pixels apart, as a mouse reports them.
QPointF scribble(int i)
{
    // A loop takes 2 * pi / 0.12, about 52 points, and drifts some 47 pixels. Point 0 is (134,
    // 200), point 999 lies near x = 1031, and y stays within 200 +/- 54, so the longest stroke
    // fits the default window.
    const double t = i * 0.12;
    return QPointF(120 + i * 0.9 + 14 * std::cos(t), 200 + 40 * std::sin(t * 0.23) + 14 * std::sin(t));
}

// One move of a stroke of `points` points in progress, until the viewport painted it;
// -1 when it painted nothing within a second.
double strokeMove(ToolsView& view, PaintCounter& counter, int points)
{
    sendMouse(view, QEvent::MouseButtonPress, scribble(0));
    // The press is point 0, this loop sends 1 to points - 2, and the timed move is the last one.
    // For 10 points: a press, eight untimed moves, one timed.
    for (int i = 1; i < points - 1; ++i)
        sendMouse(view, QEvent::MouseMove, scribble(i));
    // Lets the repaints asked for by the untimed moves happen first; one still waiting would be
    // taken for the timed move's own.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    sendMouse(view, QEvent::MouseMove, scribble(points - 1));
    // processEvents() may return before the repaint is due, so it is called again until the count
    // rises. The limit of one second keeps a move that paints nothing from hanging the run.
    while (counter.paints == before && timer.elapsed() < 1000)
        QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    const bool painted = counter.paints > before;
    // Sent even when nothing was painted, and after the clock was read: the next call must begin
    // with a fresh press, not in the middle of this stroke.
    sendMouse(view, QEvent::MouseButtonRelease, scribble(points - 1));
    return painted ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::watchLog();
    // atoi() gives 0 for text that is no number, which becomes one run here; median() thus has at
    // least one value to work on.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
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
    volume.addToolConfig(QStringLiteral("pen"), {kColours[0], kColours[1], kColours[2], kColours[3]});
    Library library;
    library.generateBooks();
    Globals::library = &library;
    pgr::ContentReference::getInstance().setSelectedBook(kIsbn);

    constexpr int kStrokes = 1000;
    // Stored before the view opens the document, so the first page already has its strokes when it
    // is shown.
    storeStrokes(kStrokes);

    ToolsView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setPagePresentationMode(DOCSinglePage);
    view.resize(window);
    view.show();
    // Two pages: the first carries the strokes, the second stays empty and is where each run goes
    // to leave the first.
    view.openDocument(pgr::DocStructure::trivial(2, QStringLiteral("unit")));
    view.goToFirst();
    QCoreApplication::processEvents();
    const QSize size = view.viewport()->size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);

    // (a) away and back.
    QList<double> away, back, reading, reference;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.goToNext();
        paintInto(view.viewport(), image);
        away.append(timer.nsecsElapsed() / 1e6);
        // What the empty page inks by itself. It is subtracted below, so that the page's own
        // background does not pass for strokes.
        const qint64 emptyInk = bench::inkedPixels(image);
        bench::check(view.getItems().isEmpty(), "the empty page shows %lld strokes",
                     static_cast<long long>(view.getItems().size()));
        timer.restart();
        view.goToPrev();
        // A lap, not a stop: the clock runs on, so the time in `back` includes this one.
        reading.append(timer.nsecsElapsed() / 1e6);
        paintInto(view.viewport(), image);
        back.append(timer.nsecsElapsed() / 1e6);
        bench::check(view.getItems().size() == kStrokes, "the page shows %lld strokes, not %d",
                     static_cast<long long>(view.getItems().size()), kStrokes);
        const qint64 pageInk = bench::inkedPixels(image);
        QImage plain;
        reference.append(plainDrawing(view, size, plain, kStrokes));
        const qint64 plainInk = bench::inkedPixels(plain);
        // The strokes cover much of the page; the layer and the plain drawing ink about
        // the same pixels.
        bench::check(pageInk - emptyInk > plainInk / 2 && plainInk > 0,
                     "the page painted %lld pixels of ink over the empty page's %lld, the plain drawing %lld", pageInk,
                     emptyInk, plainInk);
    }
    const int shown = int(view.getItems().size());
    const double ratio = median(back) / median(reference);
    bench::print("(a) page of %d strokes of 50 points, %dx%d, median of %d runs\n", shown, size.width(), size.height(),
                 runs);
    bench::print("    back to the page (read, items, painted):  %8.2f ms\n", median(back));
    bench::print("      of which read and items made:           %8.2f ms\n", median(reading));
    bench::print("    plain QPainter, same paths and pens:      %8.2f ms\n", median(reference));
    bench::print("    ratio:                                    %8.2f (aim <= 1.5)\n", ratio);
    bench::print("    away to an empty page (painted):          %8.2f ms\n", median(away));
    bench::figure("page of 1,000 strokes shown again (ref: plain QPainter)", median(back), median(reference),
                  bench::ratioAtMost(1.5));

    // (b) one move of a stroke in progress.
    PaintCounter counter;
    // Installed only now, so part (a) was timed without the filter.
    view.viewport()->installEventFilter(&counter);
    pgr::ToolConfig pen = pgr::ToolConfig().findByVolumeIdName(volume.getId(), QStringLiteral("pen")).first();
    bench::print("(b) one mouse move of a stroke in progress, repaint included, median of %d runs\n", runs);
    // Part (a) ends on the strokes' page, so goToNext() reaches the blank one. The blank page has
    // to come first; goToFirst() then returns to the strokes.
    for (const bool crowded : {false, true}) {
        if (crowded)
            view.goToFirst();
        else
            view.goToNext();
        Globals::getInstance()->setCurrentTool(pen);
        QCoreApplication::processEvents();
        for (const int points : {10, 100, 1000}) {
            QList<double> moves;
            for (int run = 0; run < runs; ++run) {
                moves.append(strokeMove(view, counter, points));
                bench::check(moves.last() >= 0, "a move of a stroke of %d points painted nothing", points);
            }
            bench::print("    %s, %4d points: %8.3f ms (aim < 16)\n",
                         crowded ? "page of 1,000 strokes" : "blank page           ", points, median(moves));
            const QByteArray name = QByteArray("a stroke's move, ") + QByteArray::number(points) + " points, " +
                                    (crowded ? "page of 1,000 strokes" : "blank page");
            bench::figure(name.constData(), median(moves), 0, bench::below(16));
        }
    }
    // The view goes down while Globals::library still points at a live Library. That object is a
    // local of main(), so the pointer is cleared before it is destroyed.
    view.tearDown();
    Globals::library = nullptr;
    return bench::finish();
}
