#pragma once

#include "dialogs/floatingplayer.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The floating audio player over the bottom of the main window: at most one at a
// time, its left edge at 50, as wide as the window less the free width and above
// the bottom margin.
class FloatingAudio : public QObject
{
    Q_OBJECT

public:
    // The player floats over `window`, which owns this object.
    explicit FloatingAudio(QWidget* window);

    FloatingPlayer* player() const { return m_player; }
    // The path the player plays, empty without one.
    QString playing() const;
    // A new player for the file (the one before goes); nothing without a player
    // builder.
    void open(const QString& path);
    void close();
    // The free width and bottom margin of the next placements.
    void setPlacement(int freeWidth, int bottomMargin);
    void place();

private:
    QWidget* m_window = nullptr;
    QPointer<FloatingPlayer> m_player;
    int m_freeWidth = 50;
    int m_bottomMargin = 0;
};
