/*
 * Creates, positions and removes the audio player; place() has to be called again after a window
 * resize or setPlacement().
 */
#include "shell/floatingaudio.h"

#include "dialogs/floatingplayer.h"

FloatingAudio::FloatingAudio(QWidget* window) : QObject(window), m_window(window) {}

QString FloatingAudio::playing() const
{
    return m_player ? m_player->getPgrId() : QString();
}

void FloatingAudio::open(const QString& path)
{
    if (m_player)
        m_player->deleteLater();
    m_player = FloatingPlayerBuilder::build(m_window);
    if (!m_player)
        return;
    m_player->setup(path);
    m_player->show();
    m_player->raise();
    place();
    connect(m_player, &FloatingPlayer::forcetoCloseAudioPlayer, this, &FloatingAudio::close);
}

void FloatingAudio::close()
{
    if (m_player)
        m_player->deleteLater();
    // Cleared at once, because deleteLater() destroys the player only later.
    m_player = nullptr;
}

void FloatingAudio::setPlacement(int freeWidth, int bottomMargin)
{
    m_freeWidth = freeWidth;
    m_bottomMargin = bottomMargin;
}

void FloatingAudio::place()
{
    if (!m_player)
        return;
    m_player->resize(m_window->width() - m_freeWidth, m_player->height());
    // In a 1000 by 700 window with free width 50, player height 80 and margin 20, the player is
    // 950 wide at (50, 600).
    m_player->move(50, m_window->height() - m_player->height() - m_bottomMargin);
}
