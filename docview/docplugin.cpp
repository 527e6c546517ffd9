#include "docview/docplugin.h"

#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "guards/outsidepicture.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace {
// Z value of everything a view places over its page.
constexpr double kPlacedItemZ = 100;

// The icon pictures kept, the latest last, and the bytes they hold.
struct KeptIcon
{
    QString file;
    QSize pixels;
    bool transparent = false;
    qint64 modified = 0;
    qint64 length = 0;
    QPixmap picture;
};
QList<KeptIcon>& keptIcons()
{
    static QList<KeptIcon> kept;
    return kept;
}
qint64 keptBytes = 0;

qint64 pictureBytes(const QPixmap& picture)
{
    return qint64(picture.width()) * picture.height() * 4;
}

// An SVG icon drawn at `pixels` over transparent or white paper. The same icons come
// back at the same sizes at every page update (a sheet's tick boxes, the media icons):
// the last pictures drawn are kept, ready to show, within a byte budget, each with the
// file's time and length, and a file that changed is drawn again.
QPixmap svgPicture(const QString& file, QSize pixels, bool transparent)
{
    QList<KeptIcon>& kept = keptIcons();
    // The program's own icons (resources) never change; a file on disc is known by its
    // time and length.
    qint64 modified = 0;
    qint64 length = 0;
    if (!file.startsWith(QLatin1Char(':'))) {
        const QFileInfo info(file);
        modified = info.lastModified().toMSecsSinceEpoch();
        length = info.size();
    }
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const KeptIcon& known = kept.at(i);
        if (known.pixels == pixels && known.transparent == transparent && known.modified == modified &&
            known.length == length && known.file == file) {
            if (i != kept.size() - 1)
                kept.append(kept.takeAt(i));
            return kept.last().picture;
        }
    }
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    // A book's icon is drawn without reading anything it names.
    QSvgRenderer renderer(pgr::readOutsideDrawing(file));
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    const QPixmap picture = QPixmap::fromImage(image);
    const qint64 bytes = pictureBytes(picture);
    if (bytes > DOCPlugin::kKeptIconBytes)
        return picture;
    kept.append({file, pixels, transparent, modified, length, picture});
    keptBytes += bytes;
    while (keptBytes > DOCPlugin::kKeptIconBytes) {
        keptBytes -= pictureBytes(kept.first().picture);
        kept.removeFirst();
    }
    return picture;
}
} // namespace

DOCPlugin::DOCPlugin(DOCView* view, QObject* parent) : QObject(parent), view(view) {}

qint64 DOCPlugin::keptIconBytes()
{
    return keptBytes;
}

DOCPlugin::~DOCPlugin() = default;

void DOCPlugin::mouseMoveEvent(QPointF, QSize, int) {}

void DOCPlugin::mousePressEvent(QPointF, QSize, int) {}

void DOCPlugin::mouseReleaseEvent(QPointF, QSize, int) {}

void DOCPlugin::addOverlay(const QPoint&, const QString&) {}

QList<QRectF> DOCPlugin::getSearchOverlays(int)
{
    return {};
}

bool DOCPlugin::doSearch(QString)
{
    return false;
}

QPointF DOCPlugin::getPageOrig()
{
    return Doc2Widget(QPointF(0, 0));
}

void DOCPlugin::on_toolSelected4plugIn(QString, QCursor) {}

void DOCPlugin::place(QGraphicsItem* item, QPoint docPos, const QString& tag, bool right) const
{
    QPointF pos = Doc2Widget(QPointF(docPos));
    if (right)
        pos.setX((pos.x() - Doc2Widget(QPointF(0, 0)).x()) + view->zoomedSize().width() * 0.5);
    item->setZValue(kPlacedItemZ);
    item->setPos(pos);
    item->setData(0, tag);
}

QSize DOCPlugin::withinView(QSize pixels) const
{
    // Before the view is first laid out its size says little: a screenful of a
    // small view at least.
    const QSize shown = (QSizeF(view->size().expandedTo(QSize(640, 480))) * view->devicePixelRatioF()).toSize();
    if (pixels.width() <= shown.width() && pixels.height() <= shown.height())
        return pixels;
    return pixels.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

double DOCPlugin::scaleOver(QSizeF size) const
{
    if (size.width() == 0)
        return 1.0;
    return (Doc2Widget(QPointF(size.width(), size.height())).x() - Doc2Widget(QPointF(0, 0)).x()) / size.width();
}

void DOCPlugin::draw(QGraphicsSvgItem* item, QPoint docPos, const QString& tag, bool right)
{
    if (!item)
        return;
    view->scene()->addItem(item);
    place(item, docPos, tag, right);
    const double width = item->boundingRect().width();
    if (width > 0)
        item->setScale((Doc2Widget(QPointF(20, 20)).x() - Doc2Widget(QPointF(0, 0)).x()) / width);
}

void DOCPlugin::draw(QGraphicsItem* item, QPoint docPos, QSize size, const QString& tag, bool right)
{
    if (!item)
        return;
    view->scene()->addItem(item);
    place(item, docPos, tag, right);
    item->setScale(scaleOver(QSizeF(size)));
}

QGraphicsItem* DOCPlugin::draw(const QPixmap& pixmap, QPoint docPos, const QString& tag, bool right)
{
    const QPointF far = Doc2Widget(QPointF(pixmap.width(), pixmap.height()));
    const QPointF origin = Doc2Widget(QPointF(0, 0));
    const QSize target(int(far.x() - origin.x()), int(far.y() - origin.y()));
    auto* item = new QGraphicsPixmapItem(pixmap.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    view->scene()->addItem(item);
    place(item, docPos, tag, right);
    return item;
}

// The size in pixels an icon file is drawn at before it is scaled to the page.
static QSize iconPixels(const QString& file)
{
    QSize size(29, 29);
    if (file.contains(QLatin1String("audio-norm")))
        size = QSize(100, 25);
    if (file.contains(QLatin1String("legenda")))
        size = QSize(67, 17);
    if (file.contains(QLatin1String("Pagora")) || file.contains(QLatin1String("mostra"))) {
        // Only the picture's size counts: it is read without drawing the picture (a
        // drawing's, without reading what it names).
        QSize declared = pgr::readOutsidePictureSize(file);
        if (!declared.isValid())
            declared = QSvgRenderer(pgr::readOutsideDrawing(file)).defaultSize();
        if (!declared.isValid())
            declared = QSize(0, 0);
        if (declared.width() != 29 && declared.height() != 29 && !file.contains(QLatin1String("legenda")))
            size = declared;
    }
    if (file.contains(QLatin1String("CheckBox_")))
        size = QSize(26, 26);
    return size;
}

QGraphicsItem* DOCPlugin::draw(const QString& file, QPoint docPos, const QString& tag, bool right)
{
    const QSize size = iconPixels(file);
    const QSize pixels = withinView(size.expandedTo(QSize(1, 1)));
    auto* item = new QGraphicsPixmapItem(svgPicture(file, pixels, true));
    draw(static_cast<QGraphicsItem*>(item), docPos, size, tag, right);
    // A picture drawn smaller than the icon's size shows as large.
    if (pixels.width() < size.width())
        item->setScale(item->scale() * size.width() / pixels.width());
    return item;
}

QGraphicsProxyWidget* DOCPlugin::draw(QWidget* widget, QPoint docPos, QSize size, const QString& tag, bool right)
{
    if (!widget)
        return nullptr;
    QGraphicsProxyWidget* proxy = view->scene()->addWidget(widget);
    place(proxy, docPos, tag, right);
    proxy->setScale(size == QSize(0, 0) ? 1.0 : scaleOver(QSizeF(size)));
    return proxy;
}

QGraphicsItem* DOCPlugin::draw(const QString& file, QPoint docPos, QSize size, const QString& tag, bool right,
                               bool ftrs)
{
    // The icon as the plain drawing would make it: only its size is needed here.
    const QSize probe = iconPixels(file);
    const double bw = probe.width();
    const double bh = probe.height();
    const QSize reference = size == QSize(36, 36) ? QSize(29, 29) : size;
    const double f =
        bw > 0 ? (Doc2Widget(QPointF(reference.width(), reference.height())).x() - Doc2Widget(QPointF(0, 0)).x()) / bw
               : 1.0;

    const double d = view->devicePixelRatioF();
    // The size the icon takes on screen; a box far larger than the view (a page item
    // 20000 units wide) is drawn no larger than the view, and shows as large.
    const QSizeF wanted(double(int(bw)) * f * d, double(int(bh)) * f * d);
    const QSize full = QSize(int(qMin(wanted.width(), 1e9)), int(qMin(wanted.height(), 1e9))).expandedTo(QSize(1, 1));
    const QSize pixels = withinView(full);
    auto* item = new QGraphicsPixmapItem(svgPicture(file.trimmed(), pixels, ftrs));
    draw(static_cast<QGraphicsItem*>(item), docPos, size, tag, right);
    if (pixels.width() < full.width())
        item->setScale(item->scale() * full.width() / pixels.width());
    return item;
}

void DOCPlugin::undraw(QGraphicsItem* item)
{
    if (item && item->scene() == view->scene())
        view->scene()->removeItem(item);
}

void DOCPlugin::moveAndSize(QWidget* widget, QPoint docPos, QSize docSize) const
{
    if (!widget)
        return;
    if (docSize != QSize(0, 0)) {
        const QPointF far = Doc2Widget(QPointF(docSize.width(), docSize.height()));
        const QPointF origin = Doc2Widget(QPointF(0, 0));
        widget->setFixedSize(int(far.x() - origin.x()), int(far.y() - origin.y()));
    }
    const QPointF pos = Doc2Widget(QPointF(docPos));
    widget->move(int(pos.x()), int(pos.y()));
}
