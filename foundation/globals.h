#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>

class ApiV5Manager;
class Library;
class MediaFileStorage;
namespace analytics {
class IEventListener;
}
namespace pgr {
class ToolConfig;
}

// Holder of what every screen shares and no screen owns: the current annotation
// tool, the address of the loopback HTTP server, and the objects that live for
// the whole run (REST client, library, media-file storage, analytics listener).
//
// The long-lived objects belong to libraries built after this one, so this class
// only knows their names: start-up registers how to build them (setBuilders) and
// setup() calls the builders in their fixed order. Likewise the current tool is a
// catalogue value; its members are implemented by the catalogue library
// (catalog/currenttool.cpp), and every caller of them links that library.
class Globals : public QObject
{
    Q_OBJECT

public:
    // A built object with its QObject side, which this class needs to release it.
    template <class T> using Built = std::pair<T*, QObject*>;
    template <class T> static Built<T> built(T* object) { return {object, object}; }
    // How start-up builds the process-wide objects; each builder makes one object
    // with no parent.
    struct Builders
    {
        std::function<Built<ApiV5Manager>()> apiManager;
        std::function<Built<Library>()> library;
        std::function<Built<MediaFileStorage>()> mediaFiles;
    };

    static Globals* getInstance();
    ~Globals() override;

    static void setBuilders(Builders builders);
    // Creates, in this order, the REST client, the library (which connects to the
    // REST client while it is built), resets the run mode to the build's
    // ("normal") and creates the media-file storage.
    static void setup();
    static void setupEventListener(analytics::IEventListener* listener);

    // The loopback server's address; an empty one: none, resolve() gives paths.
    void setInternalServerAddress(QString address, unsigned short port);
    QUrl serverAddress() const { return m_serverAddress; }
    // The key of this run's loopback server: 32 hexadecimal digits, made at random
    // once per run. The server answers no request without it, so that another process
    // of the computer (of another account) cannot read through the port what the user
    // may read. It travels in the request header internalServerKeyHeader() only, which
    // the web engine's gate adds to the requests of the program's own pages
    // (web/serverreach.h): it stands in no address, so no page can read it in its own
    // address, its document or its frames and pass it on.
    static QString internalServerKey();
    static QByteArray internalServerKeyHeader();
    // The URL under which the loopback server serves the local file `path`. The
    // URL's path is exactly `path`: every character is carried literally
    // (percent-encoded when the URL is written out), so ":", "?", "#", "%" or spaces
    // in a file name cannot change the scheme, query or fragment. Without a published
    // address the URL is `path` alone.
    QUrl resolve(QString path) const;
    static QUrl resolveInternalUrl(QString path);
    // True when the application's device pixel ratio is above 1.0.
    static bool hdpiScreen();

    // The annotation tool in use (implemented in the catalogue library).
    pgr::ToolConfig getCurrentTool() const;
    void setCurrentTool(pgr::ToolConfig tool);
    void setCurrentTool(QString name);
    void refreshTool();

    static ApiV5Manager* apiManager;
    static Library* library;
    static MediaFileStorage* mediaFiles;
    static analytics::IEventListener* listener;
    // Disc edition (true) or normal edition (false); decided at start-up before
    // the first folder or database is touched and never changed afterwards.
    static bool dvdMode;
    // The build's run mode; "cd" makes the disc edition.
    static QString buildRunMode();

Q_SIGNALS:
    void currentToolChanged();

private:
    explicit Globals(QObject* parent = nullptr);

    // The current tool as a pgr::ToolConfig; empty means the fresh "select" tool.
    QVariant m_currentTool;
    QUrl m_serverAddress;
    QPointer<QObject> m_ownedApiManager;
    QPointer<QObject> m_ownedLibrary;
};
