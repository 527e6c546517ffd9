#pragma once

#include "media/audioengine.h"
#include "dialogs/floatingplayer.h"

#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;

// The audio player bar that floats over the bottom of the main window while an
// audio resource of the book plays: play, pause and stop, a position slider, the
// time, a close button and a handle that folds the bar away. It has a media
// player of its own and plays a copy of the file in the user's temporary folder,
// which goes with the bar.
class AudioPlayerViewer : public FloatingPlayer
{
    Q_OBJECT

public:
    explicit AudioPlayerViewer(QWidget* parent = nullptr);
    ~AudioPlayerViewer() override;

    // The path of the audio set up last.
    Q_INVOKABLE QString getPgrId() const override { return audioPath; }
    // The copy's reserved name.
    QString copyPath() const { return tmpFile.fileName(); }
    pgr::AudioEngine* mediaPlayer() const { return player; }

    QPushButton* playButton() const { return m_playButton; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QPushButton* stopButton() const { return m_stopButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QSlider* timeTrack() const { return m_timeTrack; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* showPlayerLabel() const { return m_showPlayerLabel; }
    QLabel* hidePlayerLabel() const { return m_hidePlayerLabel; }
    QFrame* playerFrame() const { return m_playerFrame; }

public Q_SLOTS:
    // Copies the file and plays it; every call plays (the earlier copy gives way).
    void setup(const QString& path) override;
    void on_playButton_clicked();
    void on_pauseButton_clicked();
    void on_stopButton_clicked();
    void on_closeButton_clicked();
    void on_timeTrack_sliderPressed();
    void on_timeTrack_sliderReleased();
    void on_positionChanged(long long position);
    void on_durationChanged(long long duration);
    void on_stateChanged(QMediaPlayer::PlaybackState state);
    void on_hidePlayerLabel_mousePressed();
    void on_showPlayerLabel_mousePressed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildForm();
    void seekToSlider(int seconds);
    void showTime();

    QFrame* m_hideFrame = nullptr;
    QLabel* m_showPlayerLabel = nullptr;
    QLabel* m_hidePlayerLabel = nullptr;
    QFrame* m_playerFrame = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QSlider* m_timeTrack = nullptr;
    QLabel* m_timeLabel = nullptr;
    QPushButton* m_closeButton = nullptr;

    QPointer<pgr::AudioEngine> player;
    QString audioPath;
    QFile tmpFile;
    bool sliderHeld = false;
    QString durationText;
    QString positionText = QStringLiteral("00:00");
    bool durationPending = false;
    int frameHeight = 0;
    int fullHeight = 0;
};
