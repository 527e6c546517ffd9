#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// The audio player bar that floats over the bottom of the main window, as the main
// window sees it.
class FloatingPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingPlayer(QWidget* parent = nullptr);

    // Copies the file and plays it.
    virtual void setup(const QString& path) = 0;
    // The path it was set up with.
    virtual QString getPgrId() const = 0;

Q_SIGNALS:
    // The player closed itself.
    void forcetoCloseAudioPlayer();
};

// How the floating audio player is made. It comes with the players, which
// register their builder here like the pages do in PageBuilders; without one an
// audio request shows the unsupported-content box. Tests register stand-ins.
class FloatingPlayerBuilder
{
public:
    using Builder = std::function<FloatingPlayer*(QWidget* parent)>;

    static void set(Builder builder);
    static bool has();
    // Null without a builder.
    static FloatingPlayer* build(QWidget* parent);
};
