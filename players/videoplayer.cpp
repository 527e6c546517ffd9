#include "players/videoplayer.h"

#include "catalog/toolconfig.h"
#include "content/pageinfo.h"
#include "foundation/globals.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "media/mediafilestorage.h"
#include "media/medialog.h"

#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVBoxLayout>

namespace {

// A press this close to the bottom-right pixel (x distance plus y distance)
// resizes a clip player; farther away it moves it.
constexpr int resizeReach = 49;
constexpr int smallestClip = 170;
constexpr int gripSize = 30;

const QUrl playerDocument(QStringLiteral("qrc:/qml/videoplayer.qml"));

} // namespace

VideoPlayer::VideoPlayer(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("VideoPlayer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QQuickWidget* VideoPlayer::playerView()
{
    // Made with the first video: a sheet lays a player over its page for each of its
    // videos when it opens, and a QML view with its engine costs more than the rest of
    // the opening.
    if (quickView)
        return quickView;
    quickView = pgr::makeGuardedQuickWidget(this);
    quickView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    quickView->installEventFilter(this);
    layout()->addWidget(quickView);
    return quickView;
}

VideoPlayer::~VideoPlayer()
{
    removeTemporaryFile();
    // A view on show full screen has no parent: it goes with the player all the same
    // (its hiding is no request to come back).
    if (fullScreen && quickView) {
        quickView->removeEventFilter(this);
        delete quickView;
    }
}

QQuickItem* VideoPlayer::rootItem() const
{
    return quickView ? quickView->rootObject() : nullptr;
}

void VideoPlayer::callRoot(const char* function, const QVariant& argument)
{
    QQuickItem* root = rootItem();
    if (!root)
        return;
    if (argument.isValid())
        QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(root, function);
}

void VideoPlayer::playMedia(const VideoMetadata& record)
{
    currentVideo = record;
    subtitles.load(record);
    removeTemporaryFile();
    const QString localPath = record.getVideoUrl().toLocalFile();
    qCDebug(lcMedia) << "Metadata:" << record.getVideoUrl() << localPath << record.isKitabooVideo() << record.getIsbn();
    temporaryFile = pgr::media::temporaryCopy(localPath, QStringLiteral(".mp4"));
    const QString copyUrl = QUrl::fromLocalFile(temporaryFile).toString();
    const QFileInfo info(localPath);
    qCInfo(lcMedia) << "Loading media" << localPath << (info.exists() ? "true" : "false") << info.size();

    QQuickWidget* shown = playerView();
    QQmlContext* context = shown->rootContext();
    context->setContextProperty(QStringLiteral("Subtitles"), &subtitles);
    context->setContextProperty(QStringLiteral("supportedTags"), QStringList());
    // The cues go through it: what their markup names is not read.
    if (!context->contextProperty(QStringLiteral("TextGuard")).isValid())
        context->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(shown));
    // The document calls the player's slots through "videoWindow"; they act only for a
    // video that loaded.
    context->setContextProperty(QStringLiteral("videoWindow"), this);
    videoLoaded = false;
    // Loading the document again drops the earlier root with its connections.
    shown->setSource(QUrl());
    shown->setSource(playerDocument);
    QQuickItem* root = rootItem();
    if (root && info.exists() && !localPath.isEmpty()) {
        videoLoaded = true;
        callRoot("loadVideo", copyUrl);
        if (!subtitles.isEmpty()) {
            callRoot("turnOnSubsAvailability");
            QStringList tags;
            if (record.isKitabooVideo())
                tags << QStringLiteral("{\\an8}");
            context->setContextProperty(QStringLiteral("supportedTags"), tags);
        }
    } else {
        callRoot("showVideoNotFoundMessage");
    }
    manageAnnotationMode(record.isMediaClipping());
}

void VideoPlayer::removeTemporaryFile()
{
    if (temporaryFile.isEmpty())
        return;
    qCInfo(lcMedia) << "Removing" << temporaryFile;
    QFile file(temporaryFile);
    if (file.exists() && !file.remove())
        qCWarning(lcMedia) << "Impossible to remove" << temporaryFile;
}

void VideoPlayer::showCue()
{
    callRoot("showCue");
}

void VideoPlayer::stop()
{
    callRoot("stop");
}

void VideoPlayer::toggleFullScreen()
{
    // Full screen needs a video; the way back is always open.
    if ((!videoLoaded && !fullScreen) || !quickView)
        return;
    switchingScreen = true;
    quickView->hide();
    if (!fullScreen) {
        layout()->removeWidget(quickView);
        quickView->setParent(nullptr);
        quickView->showMaximized();
    } else {
        quickView->setParent(this);
        layout()->addWidget(quickView);
        quickView->show();
    }
    switchingScreen = false;
    fullScreen = !fullScreen;
}

void VideoPlayer::leaveFullScreen()
{
    if (!fullScreen)
        return;
    toggleFullScreen();
    stop();
}

void VideoPlayer::playEventTrigger()
{
    if (!videoLoaded || currentVideo.isMediaClipping() || playEventSent)
        return;
    playEventSent = true;
    const pgr::PageInfo page = currentVideo.getPage().value<pgr::PageInfo>();
    const pgr::Unit unit = currentVideo.getUnit();
    Q_EMIT playEvent({
        {QStringLiteral("isbn"), currentVideo.getIsbn()},
        {QStringLiteral("pgrid"), currentVideo.getPgrid()},
        {QStringLiteral("page"), page.pgrId()},
        {QStringLiteral("page_number"), page.label()},
        {QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle()},
        {QStringLiteral("chapter_caption"), unit.getCaption()},
        {QStringLiteral("chapter_pgrid"), unit.getPgrid()},
        {QStringLiteral("title"), currentVideo.getVideoUrl()},
    });
}

void VideoPlayer::manageAnnotationMode(bool clip)
{
    if (!clip)
        return;
    stop();
    if (!resizeHandle)
        resizeHandle = new QLabel(this);
    placeResizeGrip();
    resizeHandle->setPixmap(QPixmap(QStringLiteral(":/icons/Resize_handle.png")));
    resizeHandle->show();
    resizeHandle->raise();
    resizeHandle->setStyleSheet(QStringLiteral("background-color: transparent;"));
}

bool VideoPlayer::mediaClippingTool()
{
    return Globals::getInstance()->getCurrentTool().getName() == QLatin1String("mediaclipping");
}

bool VideoPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The full-screen view is a window of its own: closing it with its title bar, or
    // the window system hiding it, takes the video back into the player, paused,
    // instead of leaving it playing unseen and the player empty. The view moves back
    // once the window is done with the event: moving it ends that window.
    if (watched == quickView && fullScreen && !switchingScreen &&
        (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        QMetaObject::invokeMethod(this, &VideoPlayer::leaveFullScreen, Qt::QueuedConnection);
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
    }
    // With the media-clipping tool a click anywhere on the player, its controls
    // included, asks for a clip and does nothing else.
    if (watched == quickView && event->type() == QEvent::MouseButtonPress && mediaClippingTool()) {
        Q_EMIT capture();
        return true;
    }
    return ContentWidget::eventFilter(watched, event);
}

void VideoPlayer::mousePressEvent(QMouseEvent* event)
{
    if (mediaClippingTool()) {
        Q_EMIT capture();
        return;
    }
    if (!currentVideo.isMediaClipping())
        return;
    QWidget* target = placed();
    pressPoint = mapTo(target, event->position().toPoint());
    const int reach = qAbs(pressPoint.x() - (target->width() - 1)) + qAbs(pressPoint.y() - (target->height() - 1));
    if (reach <= resizeReach) {
        dragMode = DragMode::Resize;
        setCursor(Qt::SizeFDiagCursor);
    } else {
        dragMode = DragMode::Move;
        setCursor(Qt::ClosedHandCursor);
    }
}

void VideoPlayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!currentVideo.isMediaClipping())
        return;
    QWidget* target = placed();
    const QPoint point = mapTo(target, event->position().toPoint());
    if (dragMode == DragMode::Move) {
        target->move(target->mapToParent(point) - pressPoint);
    } else if (dragMode == DragMode::Resize) {
        const int newWidth = qMax(smallestClip, target->width() + point.x() - pressPoint.x());
        const int newHeight = qMax(smallestClip, target->height() + point.y() - pressPoint.y());
        target->setFixedSize(newWidth, newHeight);
        pressPoint = point;
    }
}

void VideoPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    if (!currentVideo.isMediaClipping())
        return;
    if (dragMode != DragMode::None)
        Q_EMIT saveMediaRequested(currentVideo.getPgrid());
    dragMode = DragMode::None;
    setCursor(Qt::ArrowCursor);
}

void VideoPlayer::enterEvent(QEnterEvent* event)
{
    if (mediaClippingTool())
        setStyleSheet(QStringLiteral("border: 3px dashed red"));
    ContentWidget::enterEvent(event);
}

void VideoPlayer::leaveEvent(QEvent* event)
{
    if (mediaClippingTool())
        setStyleSheet(QStringLiteral("border: none"));
    ContentWidget::leaveEvent(event);
}

void VideoPlayer::placeResizeGrip()
{
    if (resizeHandle)
        resizeHandle->setGeometry(width() - gripSize, height() - gripSize, gripSize, gripSize);
}

void VideoPlayer::resizeEvent(QResizeEvent* event)
{
    // The grip keeps to the corner however the player is resized: by its own drag or by
    // the overlay that carries it.
    placeResizeGrip();
    ContentWidget::resizeEvent(event);
}

void VideoPlayer::hideEvent(QHideEvent* event)
{
    stop();
    ContentWidget::hideEvent(event);
}
