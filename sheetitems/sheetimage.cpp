/*
 * Shows and hides the pictures of a sheet and keeps an interactive picture's state in its stored
 * answer flag. SheetImage reads the size of its file at once, queues the request for the pixmap
 * and takes it in a callback; another file goes the same way again. SheetSwfImage passes the same
 * commands on to an overlay of the sheet view, found by a key made from the asset path. In both, a
 * toggle reads the flag and hands over to reset or solve, which write it.
 */
#include "sheetitems/sheetimage.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "sheetitems/sheetitemslog.h"
#include "sheets/sheetconfig.h"
#include "sheets/sheetview.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include <optional>

using namespace pgr;

namespace {

const QString kShown = QStringLiteral("S");
const QString kHidden = QStringLiteral("U");

bool interactive(const SheetItem& item)
{
    // Only the exact text "true" counts; a missing property or "True" makes a plain picture.
    return item.properties.value(QStringLiteral("interactive")).toString() == QLatin1String("true");
}

// The stored flag says shown: "S" exactly.
bool flaggedShown(SheetConfig* config, const SheetItem& item)
{
    // No config counts as hidden, so the callers need no check of their own.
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
        // Only the last part of the path counts: for "unit/img/cat.png" the temporary folder is
        // searched for "cat.png", and the path stays as it is when no such file is there.
        const QString name = path.section(QLatin1Char('/'), -1);
        const QString copy = ResourceManager().getTmpDir().absolutePath() + QLatin1Char('/') + name;
        if (!name.isEmpty() && QFileInfo(copy).isFile())
            path = copy;
    }
    loadPicture();
    qCInfo(lcSheetItems) << "SheetImage.assetPathImg" << declared.width() << declared.height() << path
                         << QFileInfo::exists(path);
    // Hidden whatever the stored flag says; a later show() applies the flag.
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
    // The division is one of whole numbers: a picture 101 pixels wide gives 50 on a high-density
    // screen.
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
    // boundingRect() follows the declared size, so the scene has to be told before that changes,
    // or it would go on with the old area.
    prepareGeometryChange();
    declared = path.isEmpty() ? QSize() : pgr::readOutsidePictureSize(path);
    // Left in place, the old picture would be drawn stretched to the new size until the new one is
    // ready.
    setPixmap(QPixmap());
    if (!declared.isValid() || declared.isEmpty())
        return;
    // The controller places the item (its scale the view's) before the events run on.
    QMetaObject::invokeMethod(this, &SheetImage::askForPicture, Qt::QueuedConnection);
}

void SheetImage::askForPicture()
{
    // The path can change before the picture arrives. If "p1.png" is asked for and updateAsset()
    // then sets "p2.png", the late picture of "p1.png" no longer matches and is dropped.
    const QString asked = path;
    pgr::requestOutsidePixmap(path, shownPixels(), this, [this, asked](const QPixmap& picture) {
        if (asked == path)
            setPixmap(picture);
    });
}

QSize SheetImage::shownPixels() const
{
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    if (views.isEmpty())
        return declared;
    const QGraphicsView* view = views.first();
    // Leads from the item through the scene to the viewport, so the item's own scale and the
    // view's zoom both count.
    const QTransform shown = sceneTransform() * view->viewportTransform();
    const double ratio = view->devicePixelRatioF();
    // The length of the transformed unit vector, which a rotation leaves unchanged. At a scale of
    // 0.5, a picture of 800 x 600 needs 400 x 300 pixels with a ratio of 1, and 800 x 600 with a
    // ratio of 2.
    const double wide = std::hypot(shown.m11(), shown.m12()) * ratio;
    const double high = std::hypot(shown.m21(), shown.m22()) * ratio;
    // Rounded up, so that 50.5 pixels ask for 51 and not for a picture slightly too small.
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
    // This also keeps a null picture, whose width is 0, away from the divisions below.
    if (picture.isNull() || picture.size() == declared)
        return QGraphicsPixmapItem::shape();
    // The smaller picture's shape, as large as the picture it shows.
    const QTransform larger =
        QTransform::fromTranslate(offset().x(), offset().y())
            .scale(double(declared.width()) / picture.width(), double(declared.height()) / picture.height())
            .translate(-offset().x(), -offset().y());
    // The steps of the transform apply from last to first: the offset moves to the origin, the
    // shape is scaled, and the offset moves back. With 400 x 300 decoded for a declared 800 x 600,
    // a point 100 to the right of the offset lands 200 to the right of it.
    return larger.map(QGraphicsPixmapItem::shape());
}

void SheetImage::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QPixmap picture = pixmap();
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, transformationMode() == Qt::SmoothTransformation);
    // Stretches the whole decoded picture over the declared area; the base class would draw it at
    // its decoded size.
    painter->drawPixmap(boundingRect(), picture, QRectF(picture.rect()));
}

void SheetImage::show()
{
    if (!isInteractive())
        return;
    guardSlot(item.pgrid, [this] { setVisible(flaggedShown(config, item)); });
}

void SheetImage::showImmediately()
{
    // The base class's show() is named because this class's own follows the flag and does nothing
    // for a plain picture.
    QGraphicsPixmapItem::show();
}

void SheetImage::doResetItem()
{
    // The visibility changes first and outside the guard, so a flag that cannot be stored does not
    // hold it back.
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
    // Taking a missing flag for "hidden" would make the toggle show a picture that has no stored
    // state.
    if (!shown)
        return;
    *shown ? doResetItem() : doResolveItem();
    // Sets the visibility once more from the flag as it is now stored, so that the two agree.
    show();
}

// SWF pictures ----------------------------------------------------------------------

SheetSwfImage::SheetSwfImage(const SheetItem& sheetItem, SheetConfig* sheetConfig, SheetView* sheetView)
    : config(sheetConfig), item(sheetItem), view(sheetView)
{
    assetPath = item.properties.value(QStringLiteral("img")).toString();
    QGraphicsTextItem::hide();
    qCDebug(lcSheetItems) << "PROPSSS: " << item.properties << item.size.width() << "assetPath:" << assetPath;
    // Registers the movie under the key that showOverlay() and hideOverlay() pass on later, so all
    // three have to use overlayKey().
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
    // Works in both directions: an overlay already on view is taken away when the flag no longer
    // says "S".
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
    // No show() is needed afterwards, since either slot has already set the overlay itself.
    if (shown)
        *shown ? doResetItem() : doResolveItem();
}
