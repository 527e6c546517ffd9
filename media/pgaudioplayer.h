#pragma once

#include "media/audioengine.h"

#include <QFile>
#include <QMap>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>

namespace pgr {

// The shared page-audio player: one media player, made on the first request to
// play, that plays one of the books' audio files at a time. It never plays a file
// in place but a copy in the user's temporary folder, under one name reserved for
// the whole run (a new name per request in the disc edition).
class PGAudioPlayer : public QObject
{
    Q_OBJECT

public:
    static PGAudioPlayer* getIstance();
    ~PGAudioPlayer() override;

Q_SIGNALS:
    // The audio file asked for is not on disk (its path); the reading screen offers
    // to download the archive that holds it.
    void resourceNotFound(QString path);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void stateChanged(QMediaPlayer::PlaybackState state);

public Q_SLOTS:
    // Plays a copy of the file; a file that is not on disk is reported instead.
    void play(const QString& path);
    // Resumes; nothing without a media player (so are pause, stop and seek).
    void play();
    void pause();
    void stop();
    // Sets the position and resumes playback.
    void seek(long long ms);
    // Deletes the media player and the copy; the copy's name stays reserved.
    void closeAll();
    // 0 without a media player.
    qint64 getAudioDuration();
    qint64 getAudioCurrentTime();

    void on_positionChanged(qint64 position);
    void on_durationChanged(qint64 duration);
    void on_stateChanged(QMediaPlayer::PlaybackState state);

private:
    PGAudioPlayer() = default;
    void createPlayer();
    // The copy's name, reserved on first use in the user's temporary folder.
    QString copyName();
    bool startCopy(const QString& path, const QString& copy);

    QPointer<AudioEngine> player;
    QFile tmpFile;
};

// The one media player behind every inline audio clip player on the pages. Every
// request names its clip, and every report carries the clip whose media is
// loaded, so any number of clip players listen to this one object and each reacts
// only to its own clip. Each source file is copied once and the copy reused.
class PGCropAudioPlayer : public QObject
{
    Q_OBJECT

public:
    static PGCropAudioPlayer* getIstance();
    ~PGCropAudioPlayer() override;

    QString currentClip() const { return clipId; }
    // Source path to the path of its copy.
    const QMap<QString, QString>& copies() const { return tmpFiles; }

    void createPlayer();
    // A new unique copy name in the user's temporary folder.
    QString createTmpFile();

Q_SIGNALS:
    void positionChanged(qint64 position, QString clipId);
    void durationChanged(qint64 duration, QString clipId);
    void stateChanged(QMediaPlayer::PlaybackState state, QString clipId);
    // The file asked for is not on disk (its path, not the clip id).
    void resourceNotFound(QString path);

public Q_SLOTS:
    // Resumes the clip when it is the current one, else stops the current clip and
    // plays this one.
    void play(const QString& path, const QString& clip);
    // Pause, stop and seek act only on the current clip; a seek does not resume.
    void pause(const QString& clip);
    void stop(const QString& clip);
    void seek(long long ms, const QString& clip);
    // Stops and deletes the media player and forgets the current clip; the copies stay.
    void closeAll();
    qint64 getAudioDuration();
    qint64 getAudioCurrentTime();

    void on_positionChanged(qint64 position);
    void on_durationChanged(qint64 duration);
    void on_stateChanged(QMediaPlayer::PlaybackState state);

private:
    PGCropAudioPlayer() = default;
    bool isCurrent(const QString& clip) const { return player && clip == clipId; }

    QPointer<AudioEngine> player;
    QString clipId;
    QMap<QString, QString> tmpFiles;
};

} // namespace pgr
