#include "media/pgaudioplayer.h"

#include <QMediaPlayer>

namespace pgr {

PGAudioPlayer* PGAudioPlayer::getIstance()
{
    // Lives as long as the process, as the players of the pages do.
    static PGAudioPlayer* instance = new PGAudioPlayer();
    return instance;
}

void PGAudioPlayer::stop()
{
    if (player)
        player->stop();
}

PGCropAudioPlayer* PGCropAudioPlayer::getIstance()
{
    static PGCropAudioPlayer* instance = new PGCropAudioPlayer();
    return instance;
}

void PGCropAudioPlayer::closeAll()
{
    if (player) {
        player->stop();
        delete player;
    }
    clipId.clear();
}

} // namespace pgr
