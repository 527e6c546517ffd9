#pragma once

#include <functional>

class QWidget;

// How the floating audio player is made. It comes with the players, which
// register their builder here like the pages do in PageBuilders; without one an
// audio request shows the unsupported-content box. Tests register stand-ins.
//
// The player has the slot setup(QString) (copies the file and plays it), the
// invokable getPgrId() (the path it was set up with) and the signal
// forcetoCloseAudioPlayer().
class FloatingPlayerBuilder
{
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    static void set(Builder builder);
    static bool has();
    // Null without a builder.
    static QWidget* build(QWidget* parent);
};
