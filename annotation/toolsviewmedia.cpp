// The annotation layer's media players: the video and audio players of the media
// annotations on show, laid over the page, and what they report when the user moves
// or resizes them.

#include "annotation/imageitem.h"
#include "annotation/annotationlog.h"
#include "annotation/mediatool.h"
#include "annotation/overlayplayers.h"
#include "annotation/toolsview.h"
#include "foundation/globals.h"
#include "dialogs/alertmanager.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QUrl>
#include <QtMath>

namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
QPoint mediaPoint(QPointF p)
{
    return QPoint(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

// Sizes round by the same rule as points, so a size of 99.5 by 40.4 becomes 100 by 40.
QSize mediaPixels(QSizeF s)
{
    return QSize(qFloor(s.width() + 0.5), qFloor(s.height() + 0.5));
}

} // namespace

bool ToolsView::checkAvailableMedia(pgr::Annotation)
{
    return true;
}

void ToolsView::showMediaErrorUnavailable()
{
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("mediaUnavailable"),
        QStringLiteral("Per visualizzare il contenuto dei ritagli devi prima scaricare l’unità corrispondente.")));
}

// The result is a place in the overlay host with the scroll values added, so it holds for any pan;
// a caller that moves a widget there itself has to take the pan off. A record without points is
// placed as if its first point were (0, 0).
QPoint ToolsView::playerAnchor(const pgr::Annotation& record, QPointF offset)
{
    const QList<QPointF> points = record.getPoints();
    const QPointF first = points.isEmpty() ? QPointF() : points.first();
    QPoint p = mediaPoint(Doc2Widget(first + offset));
    // On the second page of a spread only x is worked out again, from the rounded page width in
    // place of the offset: a point at 40 on a page 595.3 wide gives 40 + 595 = 635 before scaling.
    // The offset still counts for y.
    if (!isSinglePageMode() && record.getRef() == getPagePair().second.pgrId())
        p.setX(mediaPoint(Doc2Widget(first + QPointF(qFloor(getCurrentPageSize().width() + 0.5), 0))).x());
    return overlayOrigin(QPointF(p));
}

// Keeps one video player for each pgrid. Showing the same annotation again finds the player in
// overlayByAnnotation and only sets its geometry and media anew.
void ToolsView::showMediaCapture(QString pgrid, QPointF offset)
{
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    if (records.isEmpty()) {
        qCWarning(lcAnnotation) << "No video annotation to play for" << pgrid;
        return;
    }
    const pgr::Annotation& record = records.first();
    auto* player = qobject_cast<OverlayVideoPlayer*>(overlayByAnnotation.value(pgrid));
    if (!player) {
        // Without installed players the call ends before anything was registered, so a later call
        // can try again from the start.
        OverlayPlayers* players = OverlayPlayers::installed();
        if (!players) {
            qCInfo(lcAnnotation) << "Video player of" << pgrid << "not available yet";
            return;
        }
        player = players->createVideoPlayer(overlayHost());
        if (!player)
            return;
        // Registering the player here is what lets panWidgets, the eraser and releaseOverlays
        // reach it.
        addOverlay(pgrid, player);
        videoPlayers.append(player);
    }
    // A reused player is already connected. Taking the connection off first keeps it single;
    // otherwise one report would store the place twice.
    disconnect(player, &OverlayVideoPlayer::saveMediaRequested, this, &ToolsView::updateMediaPlayer);
    connect(player, &OverlayVideoPlayer::saveMediaRequested, this, &ToolsView::updateMediaPlayer);

    const QPoint origin = playerAnchor(record, offset);
    const QSize size = mediaPixels(Doc2Widget(pgr::mediaTool::storedSize(record)));
    player->setGeometry(QRect(origin, size));
    player->setFixedSize(size);
    player->setZoomPoint(origin);
    const QPoint pan = getPanValue();
    qCDebug(lcAnnotation) << "panValue" << pan;

    // A link without a scheme, such as clips/a.mp4, is taken as a local path and turned into a
    // file URL; one with a scheme is used as it stands.
    QUrl url(record.getLink());
    if (url.scheme().isEmpty())
        url = QUrl::fromLocalFile(record.getLink());
    player->playMedia(record, url);
    player->show();
    // The geometry was set from the unpanned origin, so the pan is handed over separately, by the
    // same call that panWidgets makes for each pan step.
    player->startPan(pan);
    qCDebug(lcAnnotation) << "videoPlayerSize" << player->size();
    Q_EMIT cursorChanged(QCursor(Qt::ArrowCursor));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

// Works like showMediaCapture, but the report is connected only when the player is created, so
// reuse needs no disconnect.
void ToolsView::showAudioCapture(QString pgrid)
{
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    if (records.isEmpty()) {
        qCWarning(lcAnnotation) << "No audio annotation to play for" << pgrid;
        return;
    }
    const pgr::Annotation& record = records.first();
    auto* player = qobject_cast<OverlayAudioPlayer*>(overlayByAnnotation.value(pgrid));
    if (!player) {
        OverlayPlayers* players = OverlayPlayers::installed();
        if (!players) {
            qCInfo(lcAnnotation) << "Audio player of" << pgrid << "not available yet";
            return;
        }
        qCDebug(lcAnnotation) << "Create new audioPlayerWidget";
        player = players->createAudioPlayer(pgrid, overlayHost());
        if (!player)
            return;
        addOverlay(pgrid, player);
        audioPlayers.append(player);
        connect(player, &OverlayAudioPlayer::audioPlayerUpdated, this, &ToolsView::on_audioplayerUpdated);
    }
    const QPoint origin = playerAnchor(record, QPointF(0, 0));
    // An audio player has one size whatever its record holds.
    const QSize size = mediaPixels(Doc2Widget(pgr::mediaTool::kAudioSize));
    // The limit has to stand before setGeometry, which keeps to it: at a large zoom the width
    // grows with the page while the height stops at 50 pixels.
    player->setMaximumHeight(50);
    player->setGeometry(QRect(origin, size));
    // The player keeps the unpanned origin, from which panWidgets later works out each position as
    // origin minus pan. The move below uses the same formula, so the first pan step causes no
    // jump.
    player->setOrigin(origin);
    player->move(origin - getPanValue());
    player->setMedia(record.getLink());
    player->show();
    Q_EMIT cursorChanged(QCursor(Qt::ArrowCursor));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

// A report that comes while there is no current tool is dropped; otherwise the player's present
// position and size go to storePlayerPlace.
void ToolsView::updateMediaPlayer(QString pgrid)
{
    if (!currTool)
        return;
    qCDebug(lcAnnotation) << "currentTool" << currTool->toolName();
    auto* player = qobject_cast<OverlayVideoPlayer*>(overlayByAnnotation.value(pgrid));
    if (player)
        storePlayerPlace(pgrid, player->pos(), player->geometry().size());
}

void ToolsView::on_audioplayerUpdated(QString pgrid)
{
    if (!currTool)
        return;
    auto* player = qobject_cast<OverlayAudioPlayer*>(overlayByAnnotation.value(pgrid));
    if (player)
        storePlayerPlace(pgrid, player->pos(), player->getSize());
}

// Shared by the video and audio reports. The position is the widget's own in the overlay host,
// with the pan in it, and the size is in pixels.
void ToolsView::storePlayerPlace(const QString& pgrid, QPoint position, QSize size)
{
    // With this tool in hand a report deletes the annotation instead of storing its place. The
    // name has to be read here, before the current tool is replaced below.
    if (currTool && currTool->toolName() == QLatin1String("gum")) {
        on_deleteOverlayWidget(pgrid);
        return;
    }
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    auto* item = dynamic_cast<ImageItem*>(topmostItemOf(pgrid));
    if (records.isEmpty() || !item) {
        qCWarning(lcAnnotation) << "No media annotation on the page for" << pgrid << "- the player's place is not stored";
        return;
    }
    // The old tool is dropped before currTool is overwritten, and only once a record and an item
    // were found, so a failed report leaves the user's tool alone.
    dropCurrentTool();
    editedItemId.clear();
    // The report's own tool: not kept among the media tools, it goes with the next
    // change of tool (the switch to "select" below).
    auto* tool = new pgr::mediaTool(this, item);
    currTool = tool;
    qCDebug(lcAnnotation) << "currentTool not null";

    // The list holds the place first and, only after a resize, the size as a second point.
    QList<QPoint> points{overlayScenePlace(position)};
    const QList<QPointF> stored = records.first().getPoints();
    // Without a stored size this is (-1, -1), but the first half of the test for resized then
    // decides alone.
    const QPoint before = stored.size() == 2 ? mediaPoint(stored.at(1)) : QPoint(-1, -1);
    const QPoint now(size.width(), size.height());
    // With a stored size of 200 by 100 and a scale of 1.5 this gives 300 by 150; a player still of
    // that size sends its place only.
    const QSize storedPixels = mediaPixels(Doc2Widget(QSizeF(before.x(), before.y())));
    // The size is compared in pixels, where the player has it.
    const bool resized = stored.size() != 2 || storedPixels != size;
    if (resized)
        points.append(now);
    qCDebug(lcAnnotation) << "SIZE CHANGED ?" << resized << points.size();
    tool->updateMediaAnnotation(points);

    updateCursor();
    const QCursor arrow(Qt::ArrowCursor);
    setCursor(arrow);
    Q_EMIT cursorChanged(arrow);
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

void ToolsView::on_closeCurrentMediaItem()
{
    if (!currTool)
        return;
    // The tool leaves the list of media tools but stays the current tool, and its owner is not
    // touched here.
    if (auto* tool = dynamic_cast<pgr::mediaTool*>(currTool)) {
        tool->closeMedia();
        mediaTools.removeAll(currTool);
    }
    qCDebug(lcAnnotation) << "on_closeCurrentMediaItem";
}

void ToolsView::deleteMediaTools()
{
    for (pgr::ToolBase* tool : std::as_const(mediaTools)) {
        qCDebug(lcAnnotation) << "closingMedia";
        if (auto* media = dynamic_cast<pgr::mediaTool*>(tool))
            media->closeMedia();
    }
    // The list holds plain pointers, so it is emptied before the owners below destroy the tools it
    // points to.
    mediaTools.clear();
    // Closed or not, the media tools go; the current one stays until it is dropped.
    std::erase_if(ownedMediaTools,
                  [this](const std::unique_ptr<pgr::ToolBase>& owned) { return owned.get() != currTool; });
}

// Only disconnects the audio players that still exist; the widgets themselves are deleted in
// releaseOverlays. An entry whose player has already gone reads as null and is passed over.
void ToolsView::destroyAllPlayers()
{
    for (const QPointer<OverlayAudioPlayer>& player : std::as_const(audioPlayers)) {
        if (player)
            player->disconnectPlayer();
    }
}
