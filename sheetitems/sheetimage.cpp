#include "sheetitems/sheetimage.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "guards/outsidepictureshown.h"
#include "sheetitems/sheetitemslog.h"
#include "sheets/sheetconfig.h"
#include "sheets/sheetview.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>

#include <cmath>

#include <optional>

using namespace pgr;

namespace {

const QString kShown = QStringLiteral("S");

// What is decoded around the part of a picture on screen, on each side, of what shows:
// a scroll of less than that needs no other decoding.
constexpr double kShownMargin = 0.25;
const QString kHidden = QStringLiteral("U");

bool interactive(const SheetItem& item)
{
    return item.properties.value(QStringLiteral("interactive")).toString() == QLatin1String("true");
}

// The stored flag says shown: "S" exactly.
bool flaggedShown(SheetConfig* config, const SheetItem& item)
{
    return config && config->getAnswerFlag(item) == kShown;
}

// The stored flag read for a toggle: none when the picture has no answer (logged).
std::optional<bool> readShown(SheetConfig* config, const SheetItem& item)
{
    std::optional<bool> shown;
    guardSlot(item.pgrid, [&] { shown = flaggedShown(config, item); });
    return shown;
}

void storeFlag(SheetConfig* config, const SheetItem& item, const QString& flag)
{
    if (config)
        config->setAnswerFlag(item, flag);
}

} // namespace

// Raster pictures -------------------------------------------------------------------

SheetImage::SheetImage(const SheetItem& sheetItem, SheetConfig* sheetConfig, QObject* parent)
    : QObject(parent), config(sheetConfig), item(sheetItem)
{
    path = item.properties.value(QStringLiteral("img")).toString();
    if (Globals::dvdMode && !path.isEmpty()) {
        const QString name = path.section(QLatin1Char('/'), -1);
        const QString copy = ResourceManager().getTmpDir().absolutePath() + QLatin1Char('/') + name;
        if (!name.isEmpty() && QFileInfo(copy).isFile())
            path = copy;
    }
    // paint() is told which part of the item it draws.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    loadPicture();
    qCInfo(lcSheetItems) << "SheetImage.assetPathImg" << declared.width() << declared.height() << path
                         << QFileInfo::exists(path);
    QGraphicsPixmapItem::hide();
}

bool SheetImage::isInteractive() const
{
    return interactive(item);
}

QSizeF SheetImage::getSize() const
{
    if (!declared.isValid() || declared.isEmpty())
        return QSizeF(0, 0);
    const int divisor = Globals::hdpiScreen() ? 2 : 1;
    return QSizeF(declared.width() / divisor, declared.height() / divisor);
}

void SheetImage::updateAsset(QString file)
{
    path = std::move(file);
    loadPicture();
    qCInfo(lcSheetItems) << "updating" << QFileInfo::exists(path)
                         << item.properties.value(QStringLiteral("interactive")) << path;
    show();
}

void SheetImage::loadPicture()
{
    prepareGeometryChange();
    declared = path.isEmpty() ? QSize() : pgr::readOutsidePictureSize(path);
    ++asks;
    heldTarget = QSize();
    heldPart = QRect();
    setPixmap(QPixmap());
    if (!declared.isValid() || declared.isEmpty())
        return;
    // The controller places the item (its scale the view's) before the events run on.
    QMetaObject::invokeMethod(this, &SheetImage::askForPicture, Qt::QueuedConnection);
}

void SheetImage::askForPicture()
{
    if (!declared.isValid() || declared.isEmpty())
        return;
    watchView();
    const QSize shown = shownPixels();
    const QSize target = pgr::outsideShownSize(declared, shown);
    const QRectF drawn = boundingRect();
    const QRect onScreen = pgr::shownPicturePart(*this, drawn, target);
    if (onScreen.isEmpty()) {
        // Out of sight: its pixels go back to the budget of every view.
        ++asks;
        if (!pixmap().isNull()) {
            prepareGeometryChange();
            setPixmap(QPixmap());
        }
        heldTarget = QSize();
        heldPart = QRect();
        return;
    }
    const QRect whole(QPoint(0, 0), target);
    const QRect held = heldPart.isValid() ? heldPart : whole;
    // A part that came smaller (the budget was short) is asked for again at the next
    // settled scroll, when other views may have let go; one that could not be shown only
    // when the view shows more of it.
    if (heldTarget == target && held.contains(onScreen) && (pixmap().isNull() || pixmap().size() == held.size()))
        return;
    const QRect wanted = pgr::shownPicturePart(*this, drawn, target, kShownMargin);
    const QRect part = wanted == whole ? QRect() : wanted;
    const int ask = ++asks;
    const QString asked = path;
    pgr::requestOutsidePixmap(
        path, shown, this,
        [this, asked, ask, target, part](const QPixmap& picture) {
            if (asked != path || ask != asks)
                return;
            prepareGeometryChange();
            heldTarget = target;
            heldPart = part;
            setPixmap(picture);
        },
        part);
}

void SheetImage::watchView()
{
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    if (watched && !views.isEmpty() && watched->parent() == views.first())
        return;
    pgr::ShownAreaWatch* watch = views.isEmpty() ? nullptr : pgr::ShownAreaWatch::of(views.first());
    if (watch == watched)
        return;
    if (watched)
        disconnect(watched, nullptr, this, nullptr);
    watched = watch;
    if (watch)
        connect(watch, &pgr::ShownAreaWatch::settled, this, &SheetImage::askForPicture);
}

QRectF SheetImage::onItem(const QRect& part, QSize target) const
{
    const QRectF all = boundingRect();
    if (!part.isValid() || target.isEmpty())
        return all;
    const double across = all.width() / target.width();
    const double down = all.height() / target.height();
    return QRectF(all.x() + part.x() * across, all.y() + part.y() * down, part.width() * across, part.height() * down);
}

QSize SheetImage::shownPixels() const
{
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    if (views.isEmpty())
        return declared;
    const QGraphicsView* view = views.first();
    const QTransform shown = sceneTransform() * view->viewportTransform();
    const double ratio = view->devicePixelRatioF();
    const double wide = std::hypot(shown.m11(), shown.m12()) * ratio;
    const double high = std::hypot(shown.m21(), shown.m22()) * ratio;
    return QSize(int(std::ceil(declared.width() * wide)), int(std::ceil(declared.height() * high)));
}

QRectF SheetImage::boundingRect() const
{
    if (!declared.isValid() || declared.isEmpty())
        return {};
    return QRectF(offset(), QSizeF(declared));
}

QPainterPath SheetImage::shape() const
{
    const QPixmap picture = pixmap();
    if (picture.isNull() || (picture.size() == declared && !heldPart.isValid()))
        return QGraphicsPixmapItem::shape();
    // The smaller picture's shape, as large as the part of the picture it shows.
    const QRectF part = onItem(heldPart, heldTarget);
    const QTransform larger = QTransform::fromTranslate(part.x(), part.y())
                                  .scale(part.width() / picture.width(), part.height() / picture.height())
                                  .translate(-offset().x(), -offset().y());
    return larger.map(QGraphicsPixmapItem::shape());
}

void SheetImage::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, transformationMode() == Qt::SmoothTransformation);
    const QPixmap picture = pixmap();
    const QRectF held = onItem(heldPart, heldTarget);
    if (!picture.isNull())
        painter->drawPixmap(held, picture, QRectF(picture.rect()));
    // A drawing of what the screen does not show (the sheet grabbed whole) reads the part
    // it draws beyond what is held, at the size the view shows it; the screen's own
    // drawing waits for the part asked for once a scroll has settled.
    const QRectF exposed = option->exposedRect & boundingRect();
    if (picture.isNull() && heldTarget.isValid())
        return; // a picture that cannot be shown
    if (!declared.isValid() || exposed.isEmpty() || (!picture.isNull() && held.contains(exposed)))
        return;
    const QSize shown = shownPixels();
    const QSize target = pgr::outsideShownSize(declared, shown);
    const QRect onScreen = pgr::shownPicturePart(*this, boundingRect(), target);
    if (!onScreen.isEmpty() && onItem(onScreen, target).contains(exposed))
        return;
    const QRectF all = boundingRect();
    const double across = target.width() / all.width();
    const double down = target.height() / all.height();
    const QRect part = QRect(QPoint(int(std::floor((exposed.left() - all.left()) * across)),
                                    int(std::floor((exposed.top() - all.top()) * down))),
                             QPoint(int(std::ceil((exposed.right() - all.left()) * across)) - 1,
                                    int(std::ceil((exposed.bottom() - all.top()) * down)) - 1)) &
                       QRect(QPoint(0, 0), target);
    if (part.isEmpty())
        return;
    const QRect whole(QPoint(0, 0), target);
    const QPixmap rest = pgr::readOutsidePixmap(path, shown, part == whole ? QRect() : part);
    if (rest.isNull())
        return;
    painter->save();
    // What is held is drawn already, the sharper.
    if (!picture.isNull()) {
        QPainterPath around;
        around.addRect(exposed);
        QPainterPath inside;
        inside.addRect(held);
        painter->setClipPath(around.subtracted(inside), Qt::IntersectClip);
    }
    painter->drawPixmap(onItem(part == whole ? QRect() : part, target), rest, QRectF(rest.rect()));
    painter->restore();
}

void SheetImage::show()
{
    if (!isInteractive())
        return;
    guardSlot(item.pgrid, [this] { setVisible(flaggedShown(config, item)); });
}

void SheetImage::showImmediately()
{
    QGraphicsPixmapItem::show();
}

void SheetImage::doResetItem()
{
    QGraphicsPixmapItem::hide();
    if (isInteractive())
        guardSlot(item.pgrid, [this] { storeFlag(config, item, kHidden); });
}

void SheetImage::doResolveItem()
{
    QGraphicsPixmapItem::show();
    if (isInteractive()) {
        qCDebug(lcSheetItems) << "doResolveItem";
        guardSlot(item.pgrid, [this] { storeFlag(config, item, kShown); });
    }
}

void SheetImage::doToggleItem()
{
    if (!isInteractive())
        return;
    const std::optional<bool> shown = readShown(config, item);
    qCDebug(lcSheetItems) << "doToggleItem" << item.properties.value(QStringLiteral("interactive"))
                          << "config->getAnswerFlag(item)" << shown.value_or(false);
    if (!shown)
        return;
    *shown ? doResetItem() : doResolveItem();
    show();
}

// SWF pictures ----------------------------------------------------------------------

SheetSwfImage::SheetSwfImage(const SheetItem& sheetItem, SheetConfig* sheetConfig, SheetView* sheetView)
    : config(sheetConfig), item(sheetItem), view(sheetView)
{
    assetPath = item.properties.value(QStringLiteral("img")).toString();
    QGraphicsTextItem::hide();
    qCDebug(lcSheetItems) << "PROPSSS: " << item.properties << item.size.width() << "assetPath:" << assetPath;
    if (view)
        view->DOCView::addOverlay(item.pos, overlayKey());
}

QString SheetSwfImage::overlayKey() const
{
    return Globals::resolveInternalUrl(assetPath).toString();
}

bool SheetSwfImage::isInteractive() const
{
    return interactive(item);
}

void SheetSwfImage::showOverlay()
{
    if (view)
        view->showOverlay(overlayKey());
}

void SheetSwfImage::hideOverlay()
{
    if (view)
        view->hideOverlay(overlayKey());
}

void SheetSwfImage::show()
{
    if (!isInteractive())
        return;
    guardSlot(item.pgrid, [this] {
        if (flaggedShown(config, item))
            showOverlay();
        else
            hideOverlay();
    });
    qCDebug(lcSheetItems) << "----->>>>> Mostra" << assetPath;
}

void SheetSwfImage::showImmediately()
{
    showOverlay();
    if (view)
        view->raise();
}

void SheetSwfImage::doResetItem()
{
    hideOverlay();
    if (isInteractive())
        guardSlot(item.pgrid, [this] { storeFlag(config, item, kHidden); });
}

void SheetSwfImage::doResolveItem()
{
    showOverlay();
    if (isInteractive())
        guardSlot(item.pgrid, [this] { storeFlag(config, item, kShown); });
}

void SheetSwfImage::doToggleItem()
{
    qCDebug(lcSheetItems) << "HERE";
    if (!isInteractive())
        return;
    qCDebug(lcSheetItems) << "HERE2";
    const std::optional<bool> shown = readShown(config, item);
    if (shown)
        *shown ? doResetItem() : doResolveItem();
}
