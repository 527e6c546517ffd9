#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace pgr {
class Annotation;
}

// The video player of a media annotation, laid over the page by the annotation layer.
// The players folder builds the real one (OverlayPlayers::install); its object name is
// "VideoPlayer". It reports a move or a resize by the user with saveMediaRequested.
class OverlayVideoPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayVideoPlayer(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("VideoPlayer"));
    }

    // Plays the video `url` of the media annotation `annotation`.
    virtual void playMedia(const pgr::Annotation& annotation, const QUrl& url) = 0;

    // The player's place on the unscrolled page; a pan step puts it there minus the pan.
    QPoint zoomPoint() const { return zoom; }
    void setZoomPoint(QPoint point) { zoom = point; }
    void startPan(const QPoint& pan) { move(zoom - pan); }

Q_SIGNALS:
    void saveMediaRequested(QString pgrid);

private:
    QPoint zoom;
};

// The inline audio player of an audio annotation ("audioPlayerWidget"). It reports a
// move or a resize by the user with audioPlayerUpdated.
class OverlayAudioPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayAudioPlayer(const QString& pgrid, QWidget* parent = nullptr) : QWidget(parent), id(pgrid)
    {
        setObjectName(QStringLiteral("audioPlayerWidget"));
    }

    QString pgrid() const { return id; }
    // Sets the audio file and ties the player to the shared clip player.
    virtual void setMedia(const QString& path) = 0;
    // Pauses the shared clip player for this player and lets go of it.
    virtual void disconnectPlayer() = 0;
    virtual QSize getSize() const { return size(); }
    // A pan of the page: while it lasts the player does not report its release.
    virtual void setPanning(bool panning) { panningMark = panning; }
    bool isPanning() const { return panningMark; }
    // The release that ends a pan, handed on by the layer.
    virtual void deliverRelease(QMouseEvent* event) { Q_UNUSED(event) }

    QPoint origin() const { return originPoint; }
    void setOrigin(QPoint origin) { originPoint = origin; }

Q_SIGNALS:
    void audioPlayerUpdated(QString pgrid);

private:
    QString id;
    QPoint originPoint;
    bool panningMark = false;
};

// Makes the players of the layer. The players folder installs its maker at start-up;
// without one no player opens (the layer logs that they are not available yet).
class OverlayPlayers
{
public:
    virtual ~OverlayPlayers() = default;
    virtual OverlayVideoPlayer* createVideoPlayer(QWidget* parent) = 0;
    virtual OverlayAudioPlayer* createAudioPlayer(const QString& pgrid, QWidget* parent) = 0;

    // Not owned; null uninstalls.
    static void install(OverlayPlayers* players);
    static OverlayPlayers* installed();
};
