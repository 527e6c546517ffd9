#pragma once

#include <QObject>
#include <QPointer>

class QMediaPlayer;

namespace pgr {

// The shared page-audio player: one media player, made on the first request to play,
// that plays one of the books' audio files at a time.
class PGAudioPlayer : public QObject
{
    Q_OBJECT
public:
    static PGAudioPlayer* getIstance();

Q_SIGNALS:
    // The audio file asked for is not on disk (its path); the reading screen offers
    // to download the archive that holds it.
    void resourceNotFound(QString path);

public Q_SLOTS:
    // Stops playback; nothing without a media player.
    void stop();

private:
    PGAudioPlayer() = default;
    QPointer<QMediaPlayer> player;
};

// The one media player behind every inline audio clip player on the pages.
class PGCropAudioPlayer : public QObject
{
    Q_OBJECT
public:
    static PGCropAudioPlayer* getIstance();
    QString currentClip() const { return clipId; }

public Q_SLOTS:
    // Stops and deletes the media player and forgets the current clip.
    void closeAll();

private:
    PGCropAudioPlayer() = default;
    QPointer<QMediaPlayer> player;
    QString clipId;
};

} // namespace pgr
