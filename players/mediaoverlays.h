#pragma once

#include "annotation/overlayplayers.h"

class VideoPlayer;

// The players the annotation layer lays over a page for the media annotations: a
// clip video player (VideoPlayer, carried by an overlay that stands on the page)
// and the inline audio clip player (audioPlayerWidget).
class MediaOverlayPlayers : public OverlayPlayers
{
public:
    OverlayVideoPlayer* createVideoPlayer(QWidget* parent) override;
    OverlayAudioPlayer* createAudioPlayer(const QString& pgrid, QWidget* parent) override;

    // The one maker of the program, installed at start-up.
    static MediaOverlayPlayers* instance();
};

// The overlay of a media-clip video on the page: the QML video player fills it, and
// the player's moves and resizes by the user move and resize the overlay.
class VideoOverlay : public OverlayVideoPlayer
{
    Q_OBJECT

public:
    explicit VideoOverlay(QWidget* parent = nullptr);

    void playMedia(const pgr::Annotation& annotation, const QUrl& url) override;
    VideoPlayer* player() const { return m_player; }

private:
    VideoPlayer* m_player = nullptr;
};
