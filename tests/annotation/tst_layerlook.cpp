// What the user sees: strokes, arrows, rectangles, ellipses and dropped clips drawn
// over the sample book's real pages show where they were drawn, in their colours, over
// the printed page, and come back with the page. Set PGR_SCREENSHOTS to keep the pictures.

#include "annotation/ellipseitem.h"
#include "annotation/imageitem.h"
#include "annotation/lineitem.h"
#include "annotation/penitem.h"
#include "annotation/rectangleitem.h"
#include "foundation/resourcemanager.h"
#include "layerfixture.h"
#include "annotation/clipdragdata.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QtMath>

using namespace pgr;

class TestLayerLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strokesShowOverThePrintedPages();
    void shapesAndClipsShowOverThePrintedPages();

private:
    static void keep(const QImage& image, const QString& name);
};

void TestLayerLook::keep(const QImage& image, const QString& name)
{
    pgr::test::keepPicture(image, name);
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

// The layer, with its drop handler in reach of the test.
class LayerLookView : public ToolsView
{
public:
    using ToolsView::dropEvent;
};

// The sample book installed for a temporary user, with the spread of its first unit's
// first two pages open in a layer once the printed pages have arrived.
struct LayerLookBook
{
    test::TempUser user;
    Volume volume;
    std::unique_ptr<Library> library;
    test::ScriptedResponder answers;
    LayerLookView view;

    ~LayerLookBook()
    {
        view.tearDown();
        Globals::library = nullptr;
    }

    void open()
    {
        QVERIFY(test::installSampleBook(&volume));
        library = std::make_unique<Library>();
        library->generateBooks();
        Globals::library = library.get();
        ContentReference::getInstance().setSelectedBook(volume.getIsbn());
        const QString unit = test::SampleBookFacts::units().first();
        const QString pdf = user.home() + QLatin1Char('/') + volume.getIsbn() + QLatin1Char('/') + unit +
                            QStringLiteral("/doc/u01.pdf");
        QVERIFY(QFile::exists(pdf));
        view.setFrameShape(QFrame::NoFrame);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(1100, 780);
        view.show();
        view.openDocument(pdf, QStringLiteral("pdf"), unit);
        view.goToFirst(); // the spread of the first two pages
        // The printed page arrives from the render thread: wait until the page is no
        // longer plain white.
        const auto printed = [this] {
            const QImage shot = view.grab().toImage();
            int dark = 0;
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    dark += qGray(shot.pixel(x, y)) < 128;
            return dark > 50;
        };
        QTRY_VERIFY_WITH_TIMEOUT(printed(), 15000);
    }
};

} // namespace

void TestLayerLook::strokesShowOverThePrintedPages()
{
    LayerLookBook book;
    book.open();
    if (QTest::currentTestFailed())
        return;
    ToolsView& view = book.view;
    Volume& volume = book.volume;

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
                differing +=
                    qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 || qAbs(qBlue(a) - qBlue(b)) > 8;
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
}

namespace {

// A drag over the view, as the mouse makes it.
void layerLookDrag(ToolsView& view, const QList<QPointF>& points)
{
    QMouseEvent press(QEvent::MouseButtonPress, points.first(), view.mapToGlobal(points.first()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    for (const QPointF& point : points) {
        QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, points.last(), view.mapToGlobal(points.last()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &release);
}

// The book's configuration of a tool (or, for a tool it does not offer, one with
// these colours), with these items selected.
ToolConfig layerLookTool(int volumeId, const QString& name, const QList<QString>& colours,
                         const QList<QPair<QString, QString>>& selections)
{
    const QList<ToolConfig> offered = ToolConfig().findByVolumeIdName(volumeId, name);
    ToolConfig config = offered.isEmpty() ? ToolConfig() : offered.first();
    if (offered.isEmpty()) {
        config.setName(name);
        config.setColors(colours);
    }
    config.setupConfig();
    for (const auto& [group, value] : selections)
        config.selectConfigItem(group, value);
    return config;
}

bool layerLookNear(QRgb pixel, QColor colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40 &&
           qAbs(qBlue(pixel) - colour.blue()) < 40;
}

} // namespace

void TestLayerLook::shapesAndClipsShowOverThePrintedPages()
{
    LayerLookBook book;
    book.open();
    if (QTest::currentTestFailed())
        return;
    LayerLookView& view = book.view;
    Volume& volume = book.volume;

    // A clip of the top of the left page, to drop on the right page later.
    Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
    layerLookDrag(view, {{60, 40}, {200, 100}, {360, 160}});
    const QList<Annotation> clips = Annotation().findAllClips(QStringLiteral("clipping"));
    QCOMPARE(clips.size(), 1);
    const QImage clipPicture(
        ResourceManager().getClipDir().absoluteFilePath(clips.first().getPgrId() + QStringLiteral(".png")));
    QCOMPARE(clipPicture.size(), QSize(300, 120));

    // The sample book offers the arrow, the line and the rectangle in its inks, red the
    // first; the ellipse, which it does not offer, is drawn with its own.
    const int offered = volume.getId();
    Globals::getInstance()->setCurrentTool(
        layerLookTool(offered, QStringLiteral("arrow"), {}, {{QStringLiteral("type"), QStringLiteral("both")}}));
    layerLookDrag(view, {{80, 300}, {300, 330}, {460, 380}});
    Globals::getInstance()->setCurrentTool(layerLookTool(
        offered, QStringLiteral("box"), {},
        {{QStringLiteral("fill"), QStringLiteral("50")}, {QStringLiteral("border"), QStringLiteral("thick")}}));
    layerLookDrag(view, {{90, 450}, {200, 520}, {280, 600}});
    Globals::getInstance()->setCurrentTool(layerLookTool(
        offered, QStringLiteral("circle"), {QStringLiteral("00aa00")},
        {{QStringLiteral("fill"), QStringLiteral("100")}, {QStringLiteral("border"), QStringLiteral("thin")}}));
    layerLookDrag(view, {{320, 450}, {400, 520}, {470, 600}});
    Globals::getInstance()->setCurrentTool(layerLookTool(offered, QStringLiteral("line"), {}, {}));
    layerLookDrag(view, {{90, 650}, {470, 690}});

    QMimeData mime;
    mime.setData(QLatin1String(clipdrag::kImageClipMimeType),
                 clipdrag::encode(QPixmap(), QPoint(), clips.first().getPgrId(), QString(), QString()));
    QDropEvent drop(QPointF(640, 80), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    view.dropEvent(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(Annotation().findAll().size(), 6);

    const auto shapesShown = [&](const QString& name) {
        QCoreApplication::processEvents();
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        keep(shot, name);
        const QList<QGraphicsItem*> items = view.getItems();
        const auto count = [&items](auto* tag) {
            using Item = std::remove_pointer_t<decltype(tag)>;
            return std::count_if(items.cbegin(), items.cend(),
                                 [](QGraphicsItem* item) { return dynamic_cast<Item*>(item) != nullptr; });
        };
        if (count(static_cast<LineItem*>(nullptr)) != 2 || count(static_cast<RectangleItem*>(nullptr)) != 1 ||
            count(static_cast<EllipseItem*>(nullptr)) != 1 || count(static_cast<ImageItem*>(nullptr)) != 1)
            return false;
        // The arrow's shaft and the line in red; the rectangle's outline, red at 60 % over
        // its fill, red at 60 % over the white page; the ellipse's middle.
        const QPointF shaft = QPointF(80, 300) + (QPointF(460, 380) - QPointF(80, 300)) * 0.5;
        const QPointF line = QPointF(90, 650) + (QPointF(470, 690) - QPointF(90, 650)) * 0.75;
        if (!layerLookNear(shot.pixel(shaft.toPoint()), Qt::red) ||
            !layerLookNear(shot.pixel(line.toPoint()), Qt::red) ||
            !layerLookNear(shot.pixel(185, 450), QColor(255, 41, 41)) ||
            !layerLookNear(shot.pixel(395, 525), QColor(0, 0xaa, 0)))
            return false;
        // The dropped clip shows the top of the left page on the right page.
        const QImage shown = shot.copy(QRect(QPoint(640, 80), clipPicture.size()));
        const QImage cut = clipPicture.convertToFormat(QImage::Format_RGB32);
        qint64 difference = 0;
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                difference += qAbs(qGray(shown.pixel(x, y)) - qGray(cut.pixel(x, y)));
        return difference < qint64(cut.width()) * cut.height() * 4;
    };
    QVERIFY(shapesShown(QStringLiteral("layer-shapes.png")));

    view.goToNext();
    QTRY_VERIFY(view.getItems().isEmpty());
    view.goToPrev();
    QTRY_VERIFY_WITH_TIMEOUT(shapesShown(QStringLiteral("layer-shapes-back.png")), 15000);
}

QTEST_MAIN(TestLayerLook)
#include "tst_layerlook.moc"
