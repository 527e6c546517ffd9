#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <functional>

namespace pgr {

// One media player as the audio players drive it: a source, play, pause, stop,
// a position and the three reports. The program plays through Qt Multimedia
// (QMediaPlayer with an audio output of its own); tests put a scripted engine in
// its place through setFactory() to drive the players without a sound device.
class AudioEngine : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<AudioEngine*(QObject* parent)>;

    explicit AudioEngine(QObject* parent = nullptr) : QObject(parent) {}

    // An engine of the installed factory, else one over Qt Multimedia.
    static AudioEngine* create(QObject* parent);
    static void setFactory(Factory factory);

    // An empty URL releases the file the engine had open.
    virtual void setSource(const QUrl& source) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // From 0 to 1.
    virtual void setVolume(float volume) = 0;
    virtual QMediaPlayer::PlaybackState playbackState() const = 0;
    virtual QString errorString() const { return {}; }

Q_SIGNALS:
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
};

} // namespace pgr
