#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// The place where the map editor web app runs inside the map window: the web view of
// the local web apps in the program. Tests install a frame of their own that records
// the script calls instead of running them, so that the window's logic runs without
// a web engine.
class MapAppFrame : public QWidget
{
    Q_OBJECT

public:
    using Factory = std::function<MapAppFrame*(QWidget* parent)>;

    explicit MapAppFrame(QWidget* parent = nullptr);
    ~MapAppFrame() override;

    // Offers `app` as "nativeApp" and `model` as "nativeModel" to the page at `url` and loads it.
    virtual void start(const QUrl& url, QObject* app, QObject* model) = 0;
    // The folder of the map on show, the one of the user's that the editor's page reaches
    // beside the web apps (its pictures); empty for none. Said again when it changes and
    // once the folder exists.
    virtual void showMapFolder(const QString& folder) { Q_UNUSED(folder) }
    // Runs "document.app." + call + ";" in the page; nothing comes back.
    virtual void callJs(const QString& call) = 0;
    virtual void reload() = 0;
    // Shows, in place of the editor, that its web app (start file `entry`) is not installed.
    virtual void showMissingWebapp(const QString& entry) = 0;

    // A new frame: the installed factory's, else the web view's.
    static MapAppFrame* create(QWidget* parent);
    // An empty factory goes back to the web view.
    static void setFactory(Factory factory);

Q_SIGNALS:
    // The editor's page process ended (it crashed, or the system killed it): the page
    // answers nothing more until it is loaded again, and what it held is gone.
    void editorEnded();
};
