// What the user sees: strokes drawn over the sample book's real pages show where they
// were drawn, in their colour, over the printed page, and come back with the page.
// Set PGR_SHOTS_DIR to keep the pictures.

#include "annotation/penitem.h"
#include "layerfixture.h"
#include "tests/support/samplebookinstall.h"

#include <QDir>
#include <QTest>
#include <QtMath>

using namespace pgr;

class TestLayerLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strokesShowOverThePrintedPages();

private:
    static void keep(const QImage& image, const QString& name);
};

void TestLayerLook::keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("PGR_SHOTS_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name));
}

namespace {

bool layerLookReddish(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

// A long looping stroke, one pointer position every 3 pixels: far more vertices than
// are painted whole, so the part that paints only the segments near the exposed area
// is what draws it.
QList<QPointF> layerLookLoops(QPointF start, int count)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double t = i * 0.15;
        points.append(start + QPointF(i * 1.2 + 12 * std::cos(t), 12 * std::sin(t)));
    }
    return points;
}

} // namespace

void TestLayerLook::strokesShowOverThePrintedPages()
{
    test::TempUser user;
    Volume volume;
    QVERIFY(test::installSampleBook(&volume));
    Library library;
    library.generateBooks();
    Globals::library = &library;
    ContentReference::getInstance().setSelectedBook(volume.getIsbn());
    test::ScriptedResponder answers;

    const QString unit = test::SampleBookFacts::units().first();
    const QString pdf = user.home() + QLatin1Char('/') + volume.getIsbn() + QLatin1Char('/') + unit +
                        QStringLiteral("/doc/u01.pdf");
    QVERIFY(QFile::exists(pdf));
    ToolsView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(1100, 780);
    view.show();
    view.openDocument(pdf, QStringLiteral("pdf"), unit);
    view.goToFirst(); // the spread of the first two pages
    // The printed page arrives from the render thread: wait until the page is no
    // longer plain white.
    const auto printed = [&] {
        const QImage shot = view.grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark > 50;
    };
    QTRY_VERIFY_WITH_TIMEOUT(printed(), 15000);

    const QList<ToolConfig> pens = ToolConfig().findByVolumeIdName(volume.getId(), QStringLiteral("pen"));
    QVERIFY(!pens.isEmpty());
    Globals::getInstance()->setCurrentTool(pens.first()); // "ff0000"
    const QList<QPointF> left = layerLookLoops(QPointF(120, 650), 300);
    const QList<QPointF> across = layerLookLoops(QPointF(420, 300), 200); // over the fold
    for (const QList<QPointF>& stroke : {left, across}) {
        QMouseEvent press(QEvent::MouseButtonPress, stroke.first(), view.mapToGlobal(stroke.first()), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &press);
        for (const QPointF& point : stroke) {
            QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(view.viewport(), &move);
            // Let a repaint of just the new segment happen now and then.
            if (int(point.x()) % 37 == 0)
                QCoreApplication::processEvents();
        }
        QMouseEvent release(QEvent::MouseButtonRelease, stroke.last(), view.mapToGlobal(stroke.last()), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &release);
    }
    QCOMPARE(Annotation().findAll().size(), 2);

    const auto strokesShown = [&](const QString& name) {
        QCoreApplication::processEvents();
        const QImage shot = view.grab().toImage();
        keep(shot, name);
        // Every tenth vertex of both strokes is painted red, and a place far from them
        // is not.
        for (const QList<QPointF>& stroke : {left, across}) {
            for (qsizetype i = 0; i < stroke.size(); i += 10) {
                const QPoint at = stroke.at(i).toPoint();
                if (!layerLookReddish(shot.pixel(at)))
                    return false;
            }
        }
        return !layerLookReddish(shot.pixel(60, 60));
    };
    QVERIFY(strokesShown(QStringLiteral("layer-drawn.png")));

    // A repaint of a small area paints only the segments near it: what it shows there
    // is what a repaint of everything shows.
    const QImage whole = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPointF& centre : {left.at(150), left.at(40), across.at(100)}) {
        const QRect area(centre.toPoint() - QPoint(20, 20), QSize(40, 40));
        const QImage part = view.viewport()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(part.size(), area.size());
        int differing = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                const QRgb a = part.pixel(x, y);
                const QRgb b = whole.pixel(area.topLeft() + QPoint(x, y));
                differing += qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                             qAbs(qBlue(a) - qBlue(b)) > 8;
            }
        }
        QCOMPARE(differing, 0);
    }

    // Away and back: read from the database and drawn again in the same places.
    view.goToNext();
    QTRY_VERIFY(view.getItems().isEmpty());
    view.goToPrev();
    QCOMPARE(view.getItems().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(strokesShown(QStringLiteral("layer-back.png")), 15000);

    view.tearDown();
    Globals::library = nullptr;
}

QTEST_MAIN(TestLayerLook)
#include "tst_layerlook.moc"
