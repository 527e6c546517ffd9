/*
 * Makes the video and audio players laid over a page, and turns a video annotation into the
 * metadata that its VideoPlayer plays.
 */
#include "players/mediaoverlays.h"

#include "players/audioplayerwidget.h"
#include "content/videometadata.h"
#include "players/videoplayer.h"

#include <QVBoxLayout>

OverlayVideoPlayer* MediaOverlayPlayers::createVideoPlayer(QWidget* parent)
{
    return new VideoOverlay(parent);
}

OverlayAudioPlayer* MediaOverlayPlayers::createAudioPlayer(const QString& pgrid, QWidget* parent)
{
    return new audioPlayerWidget(pgrid, parent);
}

MediaOverlayPlayers* MediaOverlayPlayers::instance()
{
    // Built on the first call and kept until the program ends, so callers must not delete it.
    static MediaOverlayPlayers players;
    return &players;
}

VideoOverlay::VideoOverlay(QWidget* parent) : OverlayVideoPlayer(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new VideoPlayer(this);
    m_player->setGeometryHost(this);
    layout->addWidget(m_player);
    connect(m_player, &VideoPlayer::saveMediaRequested, this, &OverlayVideoPlayer::saveMediaRequested);
}

void VideoOverlay::playMedia(const pgr::Annotation& annotation, const QUrl& url)
{
    VideoMetadata video = VideoMetadata::fromAnnotation(annotation);
    // A valid url replaces the address taken from the annotation; otherwise that address stays.
    if (url.isValid())
        video.setVideoUrl(url);
    m_player->playMedia(video);
}
