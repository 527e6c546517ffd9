#pragma once

#include "content/videometadata.h"
#include "contentwindows/contentwidget.h"
#include "media/videosubtitles.h"

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QQuickItem;
class QQuickWidget;

// Plays one local video in a QML view ("qrc:/qml/videoplayer.qml") with play and
// pause, a seek slider, the time, subtitles, mute and full screen. The content
// stack opens it as a content window, the sheets lay it over a sheet, and the
// annotation layer shows each media clip of a page as a small one the user moves
// and resizes (a clip player). It plays a copy of the file in the system temporary
// folder, which goes when another video loads or the player goes.
class VideoPlayer : public ContentWidget
{
    Q_OBJECT

public:
    enum class DragMode { None, Resize, Move };

    explicit VideoPlayer(QWidget* parent = nullptr);
    ~VideoPlayer() override;

    // Loads the QML view and the video, paused at its start.
    void playMedia(const VideoMetadata& record);
    VideoMetadata metadata() const { return currentVideo; }
    // Pauses the video.
    void stop();
    // Shows the cue of the current position now, as the subtitles' timer does while the
    // video plays.
    void showCue();
    // The widget that stands on the page and that a clip player's drags move and
    // resize: the player itself, or the overlay that carries it.
    void setGeometryHost(QWidget* host) { geometryHost = host; }
    // A clip player pauses and gets its resize grip.
    void manageAnnotationMode(bool clip);
    void removeTemporaryFile();

    QString temporaryPath() const { return temporaryFile; }
    // The QML view, made by the first playMedia(); null before.
    QQuickWidget* view() const { return quickView; }
    QQuickItem* rootItem() const;
    bool isFullScreen() const { return fullScreen; }
    DragMode currentDragMode() const { return dragMode; }
    QLabel* resizeGrip() const { return resizeHandle; }
    const VideoSubtitles& subtitleLines() const { return subtitles; }

Q_SIGNALS:
    // A click with the media-clipping tool: the host cuts a media clip.
    void capture();
    // A clip player was moved or resized (the clip's pgrid).
    void saveMediaRequested(QString pgrid);
    // The first start of a player that is no clip, for the analytics.
    void playEvent(QVariantMap payload);

public Q_SLOTS:
    // Called by the QML document's full-screen button and its first start.
    void toggleFullScreen();
    // Back from full screen, the video paused (the full-screen window was closed or
    // hidden); nothing when not full screen.
    void leaveFullScreen();
    void playEventTrigger();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool mediaClippingTool();
    QQuickWidget* playerView();
    void callRoot(const char* function, const QVariant& argument = QVariant());
    QWidget* placed() { return geometryHost ? geometryHost.data() : this; }
    void placeResizeGrip();

    VideoMetadata currentVideo;
    VideoSubtitles subtitles;
    bool playEventSent = false;
    bool videoLoaded = false;
    QQuickWidget* quickView = nullptr;
    bool fullScreen = false;
    // The view is being moved in or out of full screen: its hiding is the move's.
    bool switchingScreen = false;
    QString temporaryFile;
    DragMode dragMode = DragMode::None;
    QPointer<QLabel> resizeHandle;
    QPoint pressPoint;
    QPointer<QWidget> geometryHost;
};
