#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "contentwindows/videoplayerinterface.h"

#include <QString>

class QWebEngineView;

// Plays one video in the local web app "video-player/index.html": the content
// stack opens it as a content window for a page's videos, and the full-window
// video page embeds it. The page gets the video and its subtitles through its
// function loadVideo, is paused through pauseVideo, and reports each start
// through the channel object "pg" (pg.sendPlayEvent()); the first start goes out
// as the analytics payload. The widget plays its own copy of the video (a
// Kitaboo video is handed over as a file it may delete) and deletes it when it goes.
// The page, the video and the subtitles come from the program's loopback server: the
// page reaches that copy, the video's book and the web apps, nothing else.
class VideoPlayerWidget : public VideoPlayerInterface
{
    Q_OBJECT

public:
    explicit VideoPlayerWidget(QWidget* parent = nullptr);
    ~VideoPlayerWidget() override;

    // Called once per widget.
    void setupAndLoadVideoView(const VideoMetadata& metadata) override;
    void pauseVideo() override;
    QString getVideoName() const override;
    void removeTemporaryFile();

    QWebEngineView* webView() const { return view; }
    QString playedPath() const { return videoPath; }
    QString subtitles() const { return subtitlesPath; }

public Q_SLOTS:
    // The page reports a start of playback.
    void sendPlayEvent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void callLoadVideo();
    // The folder of the book `isbn`; empty for none.
    static QString bookFolder(const QString& isbn);

    QWebEngineView* view = nullptr;
    QString isbn;
    QString pgrid;
    QString title;
    QString videoPath;
    QString subtitlesPath;
    pgr::PageInfo page;
    pgr::Unit unit;
    bool playEventSent = false;
};
