/*
 * Decides which engine the audio players get: one from the installed factory, or else a wrapper
 * over Qt Multimedia. The wrapper forwards each call to its player or audio output and connects
 * the player's signals straight to its own. The factory is looked up at each creation, so a new
 * one has no effect on engines that already exist.
 */
#include "media/audioengine.h"

#include <QAudioOutput>

namespace pgr {

namespace {

AudioEngine::Factory& engineFactory()
{
    // Built on the first call, so a factory can be installed at any time, even during static
    // initialization.
    static AudioEngine::Factory factory;
    return factory;
}

// The engine of the program: a QMediaPlayer with its own audio output. Its
// reports pass through unchanged, in the player's own emission.
class QtAudioEngine : public AudioEngine
{
public:
    explicit QtAudioEngine(QObject* parent) : AudioEngine(parent)
    {
        // Player and output are children of the engine and are deleted with it.
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::positionChanged, this, &AudioEngine::positionChanged);
        connect(m_player, &QMediaPlayer::durationChanged, this, &AudioEngine::durationChanged);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &AudioEngine::playbackStateChanged);
    }

    void setSource(const QUrl& source) override { m_player->setSource(source); }
    QUrl source() const override { return m_player->source(); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    // In Qt 6 the volume belongs to the audio output, not to the player.
    void setVolume(float volume) override { m_output->setVolume(volume); }
    QMediaPlayer::PlaybackState playbackState() const override { return m_player->playbackState(); }
    QString errorString() const override { return m_player->errorString(); }

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
};

} // namespace

AudioEngine* AudioEngine::create(QObject* parent)
{
    if (const Factory& factory = engineFactory())
        return factory(parent);
    return new QtAudioEngine(parent);
}

void AudioEngine::setFactory(Factory factory)
{
    engineFactory() = std::move(factory);
}

} // namespace pgr
