/*
 * Plays books' audio from temporary copies through two shared players, one for whole files and one
 * for clips. Each makes its engine on the first play that finds its file, copies the file, hands
 * the copy to the engine and relays the engine's reports as its own signals. The first player
 * reuses one copy name and so must release the old copy before writing the next. The second keeps
 * a copy per source file and adds the loaded clip's id to its reports, so the moment that id
 * changes decides which clip a report names.
 */
#include "media/pgaudioplayer.h"

#include "foundation/globals.h"
#include "media/audioengine.h"
#include "media/mediafilestorage.h"
#include "media/medialog.h"

#include <QUrl>

namespace pgr {

namespace {

// Half of the engine's 0 to 1 range, set again with each new source.
constexpr float playerVolume = 0.5f;

} // namespace

PGAudioPlayer* PGAudioPlayer::getIstance()
{
    // Lives as long as the process, as the players of the pages do.
    static PGAudioPlayer* instance = new PGAudioPlayer();
    return instance;
}

PGAudioPlayer::~PGAudioPlayer()
{
    closeAll();
}

QString PGAudioPlayer::copyName()
{
    // A failed reservation leaves the name empty, so the next request tries again.
    if (tmpFile.fileName().isEmpty()) {
        tmpFile.setFileName(media::reserveAudioCopyName());
        qCDebug(lcMedia) << "uniqueFileName:" << tmpFile.fileName();
    }
    return tmpFile.fileName();
}

void PGAudioPlayer::createPlayer()
{
    qCDebug(lcMedia) << "new QMediaPlayer()";
    player = AudioEngine::create(this);
    connect(player, &AudioEngine::positionChanged, this, &PGAudioPlayer::on_positionChanged);
    connect(player, &AudioEngine::durationChanged, this, &PGAudioPlayer::on_durationChanged);
    connect(player, &AudioEngine::playbackStateChanged, this, &PGAudioPlayer::on_stateChanged);
}

bool PGAudioPlayer::startCopy(const QString& path, const QString& copy)
{
    // When the copy fails the engine keeps the empty source that play() gave it, and nothing
    // sounds.
    if (!media::copyMediaFile(path, copy))
        return false;
    player->setSource(QUrl::fromLocalFile(copy));
    player->setVolume(playerVolume);
    player->play();
    return true;
}

void PGAudioPlayer::play(const QString& path)
{
    // Checked before the engine is touched, so a request for a missing file leaves the current
    // playback running.
    if (!QFile::exists(path)) {
        qCDebug(lcMedia) << "audioResourceNotFound" << path;
        Q_EMIT resourceNotFound(path);
        return;
    }
    if (!player)
        createPlayer();
    player->stop();
    // Releases the earlier copy, which the next copy may replace under the same name; some
    // platforms refuse to remove a file that is still open.
    player->setSource(QUrl());
    if (Globals::dvdMode) {
        // One copy per request, left for the disc edition's temporary folder to take.
        startCopy(path, media::discAudioCopyName());
        return;
    }
    // The copy of the earlier request gives way to this one: every request plays.
    startCopy(path, copyName());
}

void PGAudioPlayer::play()
{
    if (player)
        player->play();
}

void PGAudioPlayer::pause()
{
    if (player)
        player->pause();
}

void PGAudioPlayer::stop()
{
    if (player)
        player->stop();
}

void PGAudioPlayer::seek(long long ms)
{
    if (!player)
        return;
    player->setPosition(ms);
    player->play();
}

void PGAudioPlayer::closeAll()
{
    // Deleted at once rather than later, so that the engine has let go of the copy before the file
    // is removed below.
    delete player.data();
    player = nullptr;
    qCDebug(lcMedia) << "Closing temp" << tmpFile.fileName();
    if (!tmpFile.fileName().isEmpty()) {
        tmpFile.close();
        tmpFile.remove();
        QFile::remove(tmpFile.fileName());
    }
}

qint64 PGAudioPlayer::getAudioDuration()
{
    return player ? player->duration() : 0;
}

qint64 PGAudioPlayer::getAudioCurrentTime()
{
    return player ? player->position() : 0;
}

void PGAudioPlayer::on_positionChanged(qint64 position)
{
    Q_EMIT positionChanged(position);
}

void PGAudioPlayer::on_durationChanged(qint64 duration)
{
    Q_EMIT durationChanged(duration);
}

void PGAudioPlayer::on_stateChanged(QMediaPlayer::PlaybackState state)
{
    Q_EMIT stateChanged(state);
}

PGCropAudioPlayer* PGCropAudioPlayer::getIstance()
{
    static PGCropAudioPlayer* instance = new PGCropAudioPlayer();
    return instance;
}

PGCropAudioPlayer::~PGCropAudioPlayer()
{
    // The engine goes first, so that it holds none of the copies removed next.
    closeAll();
    for (const QString& copy : std::as_const(tmpFiles))
        QFile::remove(copy);
}

void PGCropAudioPlayer::createPlayer()
{
    qCInfo(lcMedia) << "new QMediaPlayer()";
    player = AudioEngine::create(this);
    connect(player, &AudioEngine::positionChanged, this, &PGCropAudioPlayer::on_positionChanged);
    connect(player, &AudioEngine::durationChanged, this, &PGCropAudioPlayer::on_durationChanged);
    connect(player, &AudioEngine::playbackStateChanged, this, &PGCropAudioPlayer::on_stateChanged);
}

QString PGCropAudioPlayer::createTmpFile()
{
    return media::reserveAudioCopyName();
}

void PGCropAudioPlayer::play(const QString& path, const QString& clip)
{
    // A paused or stopped clip stays current, so it resumes here without a look at its path or a
    // new copy.
    if (isCurrent(clip)) {
        player->play();
        return;
    }
    if (!QFile::exists(path)) {
        Q_EMIT resourceNotFound(path);
        return;
    }
    if (!player)
        createPlayer();
    // The id is empty before the first clip, after closeAll() and after a copy that failed; the
    // engine then has no source to release.
    if (!clipId.isEmpty()) {
        // What the player reports while it stops and releases still names the old
        // clip, so that clip's player sees it stop.
        player->stop();
        player->setSource(QUrl());
        clipId.clear();
    }
    // Two clips of one source file share a copy: the first request reserves a name and copies, the
    // second finds the file present and goes straight to playing. A known copy that has vanished
    // from disk is made again under its old name.
    const QString copy = tmpFiles.contains(path) ? tmpFiles.value(path) : createTmpFile();
    const bool present = !copy.isEmpty() && QFile::exists(copy);
    qCDebug(lcMedia) << "clip copy" << copy << (present ? "true" : "false");
    if (present || media::copyMediaFile(path, copy)) {
        // Set before the new media, so that every report of it names the new clip.
        clipId = clip;
        player->setSource(QUrl::fromLocalFile(copy));
        player->setVolume(playerVolume);
        player->play();
        // Recorded only once the copy exists, so a first copy that failed gets a new name at the
        // next request.
        tmpFiles.insert(path, copy);
    }
}

void PGCropAudioPlayer::pause(const QString& clip)
{
    if (isCurrent(clip))
        player->pause();
}

void PGCropAudioPlayer::stop(const QString& clip)
{
    if (isCurrent(clip))
        player->stop();
}

void PGCropAudioPlayer::seek(long long ms, const QString& clip)
{
    if (isCurrent(clip))
        player->setPosition(ms);
}

void PGCropAudioPlayer::closeAll()
{
    if (player) {
        // Stopped while the id is still set, so that a report of the stop names the clip that
        // ended; the id is cleared last. The copies stay listed, and a later play() can use them
        // again.
        player->stop();
        delete player.data();
        player = nullptr;
    }
    clipId.clear();
}

qint64 PGCropAudioPlayer::getAudioDuration()
{
    return player ? player->duration() : 0;
}

qint64 PGCropAudioPlayer::getAudioCurrentTime()
{
    return player ? player->position() : 0;
}

void PGCropAudioPlayer::on_positionChanged(qint64 position)
{
    // The id is the one held when the report arrives, which is why play() changes it only between
    // releasing the old source and setting the new one.
    Q_EMIT positionChanged(position, clipId);
}

void PGCropAudioPlayer::on_durationChanged(qint64 duration)
{
    Q_EMIT durationChanged(duration, clipId);
}

void PGCropAudioPlayer::on_stateChanged(QMediaPlayer::PlaybackState state)
{
    Q_EMIT stateChanged(state, clipId);
}

} // namespace pgr
