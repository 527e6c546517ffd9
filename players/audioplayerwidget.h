#pragma once

#include "annotation/overlayplayers.h"

#include <QMediaPlayer>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

// The small dark player of an audio clip laid on a page: play, pause, a position
// slider and the times. Every clip player drives the one shared clip media player
// (pgr::PGCropAudioPlayer) under its clip id, the pgrid of its annotation, and
// reacts only to the reports of its own clip. The user can drag it over the page;
// after a drag it asks the annotation layer to store its new place. It is the
// annotation layer's overlay audio player.
class audioPlayerWidget : public OverlayAudioPlayer
{
    Q_OBJECT

public:
    audioPlayerWidget(const QString& clipId, QWidget* parent = nullptr);
    ~audioPlayerWidget() override;

    // The file the play button plays; nothing plays until the button is pressed.
    void setMedia(const QString& path) override;
    QString media() const { return mediaPath; }
    QString clipId() const { return pgrid(); }
    void connectPlayer();
    // Pauses this clip (when current) and stops listening to positions and durations.
    void disconnectPlayer() override;
    // The release that ends a pan of the page (the panning mark is set): no drag.
    void deliverRelease(QMouseEvent* event) override { mouseReleaseEvent(event); }
    qint64 lastPosition() const { return lastPos; }

    QPushButton* playButton() const { return m_playButton; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QSlider* timeTrack() const { return m_timeTrack; }
    QLabel* currentTimeLabel() const { return m_currentTime; }
    QLabel* durationLabel() const { return m_duration; }

private Q_SLOTS:
    void on_mediaPlayButton_clicked();
    void on_mediaPauseButton_clicked();
    void on_timeTrack_sliderPressed();
    void on_timeTrack_sliderReleased();
    void on_stateChanged(QMediaPlayer::PlaybackState state, const QString& id);
    void on_positionChanged(long long position, const QString& id);
    void on_durationChanged(long long duration, const QString& id);
    void save();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();

    QPushButton* m_playButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QSlider* m_timeTrack = nullptr;
    QLabel* m_currentTime = nullptr;
    QLabel* m_duration = nullptr;

    QString mediaPath;
    bool sliderHeld = false;
    QPoint pressPoint;
    int dragging = 0;
    qint64 lastPos = 0;
};
