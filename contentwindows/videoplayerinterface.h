#pragma once

#include "content/videometadata.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/contentwindowfactory.h"

#include <QString>
#include <QVariantMap>

// The content window of a video in the web player page, as the content stack uses
// it. The players' folder derives its window from this class and registers it
// (ContentWindowFactory). Its object name is "VideoPlayerWidget".
class VideoPlayerInterface : public ContentWidget, public ContentWindowFactory<VideoPlayerInterface>
{
    Q_OBJECT

public:
    explicit VideoPlayerInterface(QWidget* parent = nullptr);
    ~VideoPlayerInterface() override;

    // Loads the player with the video.
    virtual void setupAndLoadVideoView(const VideoMetadata& video) = 0;
    // The last path component of the video on show.
    virtual QString getVideoName() const = 0;
    virtual void pauseVideo() = 0;

Q_SIGNALS:
    // The player's payload of a play, for the analytics.
    void playEvent(QVariantMap payload);
    // The user started the video: the other videos of the stack pause.
    void playTriggered();
};
