/*
 * Builds the items laid over a sheet for its audio, link and video children. Each create function
 * asks a process-wide set of rows first and falls back to the plain class defined here when that
 * row is empty. The plain audio spot passes a press on to the sheet view, the plain link works out
 * its target once when it is built, and the placeholder paints a play sign and opens its video
 * file outside the program.
 */
#include "sheets/sheetmediaitems.h"

#include "catalog/volume.h"
#include "content/pageitem.h"
#include "content/unitconfig.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace pgr {

namespace {

struct MediaRows
{
    SheetMediaKinds::AudioRow audio;
    SheetMediaKinds::LinkRow link;
    SheetMediaKinds::PlaceholderRow placeholder;
};

MediaRows& mediaRows()
{
    static MediaRows rows;
    return rows;
}

} // namespace

void SheetMediaKinds::setAudioRow(AudioRow row)
{
    mediaRows().audio = std::move(row);
}

void SheetMediaKinds::setLinkRow(LinkRow row)
{
    mediaRows().link = std::move(row);
}

void SheetMediaKinds::setPlaceholderRow(PlaceholderRow row)
{
    mediaRows().placeholder = std::move(row);
}

void SheetMediaKinds::clear()
{
    // Assigning a fresh set empties the three rows together, so the create functions go back to
    // the plain forms.
    mediaRows() = MediaRows();
}

QGraphicsObject* SheetMediaKinds::createAudio(const QDomElement& element, const QString& assetPath,
                                              const QString& pgrid, SheetView& view)
{
    // An installed row has the last word: its result is returned as it is, even null, without
    // falling back to the plain spot.
    if (mediaRows().audio)
        return mediaRows().audio(element, assetPath, pgrid, view);
    return new SheetAudioSpot(assetPath, pgrid, &view);
}

SheetLinkItem* SheetMediaKinds::createLink(const QDomElement& element, UnitConfig* config, QObject* parent)
{
    if (mediaRows().link)
        return mediaRows().link(element, config, parent);
    return new PlainSheetLink(element, config, parent);
}

QWidget* SheetMediaKinds::createPlaceholder(const QString& file, QWidget* parent)
{
    if (mediaRows().placeholder)
        return mediaRows().placeholder(file, parent);
    return new PlainVideoPlaceholder(file, parent);
}

// The audio hot spot ---------------------------------------------------------------

SheetAudioSpot::SheetAudioSpot(const QString& path, const QString& id, SheetView* sheetView)
    : picture(QIcon(QStringLiteral(":/images/icons/audio.svg")).pixmap(29, 29)), assetPath(path), pgrid(id),
      view(sheetView)
{
    setProperty("assetPath", assetPath);
    setCursor(Qt::PointingHandCursor);
    setFlag(QGraphicsItem::ItemIsSelectable);
}

QRectF SheetAudioSpot::boundingRect() const
{
    // Measured in logical units, not in pixels: a picture of 58 pixels at a device ratio of 2
    // still gives 29 by 29. It has to match what paint() draws from the same origin.
    return QRectF(QPointF(0, 0), picture.deviceIndependentSize());
}

void SheetAudioSpot::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawPixmap(QPointF(0, 0), picture);
}

void SheetAudioSpot::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting the press keeps it from travelling on to the items beneath.
    event->accept();
    if (view)
        view->on_openAudioRequested(assetPath, pgrid);
}

// The link object ------------------------------------------------------------------

PlainSheetLink::PlainSheetLink(const QDomElement& element, UnitConfig* config, QObject* parent) : QObject(parent)
{
    // Without a configuration the target stays an empty map.
    if (!config)
        return;
    // The volume lookup may throw. Catching everything here lets the link exist all the same, and
    // since the target is assigned last, it is still empty after a failure.
    try {
        const Unit unit = config->getUnit();
        const Volume volume = Volume().findById(unit.getVolumeId());
        target = PageItem(element, volume, unit, PageInfo(), {}).getQMap();
    } catch (const QString& error) {
        qCWarning(lcSheets) << "the link" << element.attribute(QStringLiteral("pgrid")) << "has no volume:" << error;
    } catch (...) {
        qCWarning(lcSheets) << "the link" << element.attribute(QStringLiteral("pgrid")) << "has no volume";
    }
}

// Hands out the map prepared by the constructor; a press looks nothing up.
QVariantMap PlainSheetLink::getMousePressEvent()
{
    return target;
}

// The video placeholder ------------------------------------------------------------

PlainVideoPlaceholder::PlainVideoPlaceholder(const QString& file, QWidget* parent) : QLabel(parent), videoFile(file)
{
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background-color: #303030;"));
}

// The sign is painted anew at each resize, so it is drawn at the label's exact size instead of
// being scaled.
void PlainVideoPlaceholder::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // A play sign in the middle, a third of the smaller side.
    QPixmap sign(size());
    // A new pixmap has undefined contents, so it is filled first, with the same grey as the style
    // sheet's background.
    sign.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&sign);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a label of 300 by 180 the side is 60 and the centre (150, 90), which puts the corners at
    // (120, 60), (180, 90) and (120, 120), pointing right.
    const qreal side = std::min(width(), height()) / 3.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(-side / 2, -side / 2));
    triangle.lineTo(centre + QPointF(side / 2, 0));
    triangle.lineTo(centre + QPointF(-side / 2, side / 2));
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
    // The painter has to let go of the pixmap before the label takes it.
    painter.end();
    setPixmap(sign);
}

void PlainVideoPlaceholder::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Only the temporary ".mp4" copy is handed to the system, never another kind of file.
    const QFileInfo info(videoFile);
    // The suffix is what follows the last dot, in either case: "clip.MP4" passes, while
    // "clip.mp4.txt", a folder or a missing file is refused before anything is emitted.
    if (!info.isFile() || info.suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) != 0) {
        qCWarning(lcSheets) << "the video placeholder has no video to open:" << videoFile;
        return;
    }
    // The signal goes out first, with the path as it was given, so directly connected slots run
    // before the system is asked to open the file by its absolute path.
    Q_EMIT openRequested(videoFile);
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace pgr
