#pragma once

#include "media/audioengine.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>

// A scripted media player for the audio players' tests: it reports like Qt's
// player, in the same call, without a sound device. A source of N bytes lasts
// N milliseconds; stop and a new source go back to 0.
class FakeAudioEngine : public pgr::AudioEngine
{
    Q_OBJECT

public:
    explicit FakeAudioEngine(QObject* parent) : pgr::AudioEngine(parent) { all().append(this); }

    // Every engine made since the last reset(), in order.
    static QList<QPointer<FakeAudioEngine>>& all()
    {
        static QList<QPointer<FakeAudioEngine>> engines;
        return engines;
    }
    static void install()
    {
        all().clear();
        pgr::AudioEngine::setFactory([](QObject* parent) { return new FakeAudioEngine(parent); });
    }
    static void uninstall() { pgr::AudioEngine::setFactory({}); }
    static FakeAudioEngine* last() { return all().isEmpty() ? nullptr : all().last().data(); }

    void setSource(const QUrl& source) override
    {
        m_source = source;
        setState(QMediaPlayer::StoppedState);
        setPos(0);
        const qint64 length = source.isEmpty() ? 0 : QFileInfo(source.toLocalFile()).size();
        if (length != m_duration) {
            m_duration = length;
            Q_EMIT durationChanged(m_duration);
        }
    }
    QUrl source() const override { return m_source; }
    void play() override
    {
        if (!m_source.isEmpty())
            setState(QMediaPlayer::PlayingState);
    }
    void pause() override
    {
        if (!m_source.isEmpty())
            setState(QMediaPlayer::PausedState);
    }
    void stop() override
    {
        setState(QMediaPlayer::StoppedState);
        setPos(0);
    }
    void setPosition(qint64 ms) override { setPos(ms); }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const { return m_volume; }
    QMediaPlayer::PlaybackState playbackState() const override { return m_state; }

    // The duration as the player reports it once the file is read (a clip player
    // listens again only after its request).
    void announceDuration() { Q_EMIT durationChanged(m_duration); }

    // Playback moved on to `ms`, as the player reports while it plays.
    void advanceTo(qint64 ms) { setPos(ms); }

private:
    void setState(QMediaPlayer::PlaybackState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT playbackStateChanged(state);
    }
    void setPos(qint64 ms)
    {
        if (ms == m_position)
            return;
        m_position = ms;
        Q_EMIT positionChanged(ms);
    }

    QUrl m_source;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    float m_volume = 1;
};
