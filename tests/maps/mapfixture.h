#pragma once

// What the map window's tests share: a frame that records the script calls instead of
// running a web engine, a print gateway that prints into a PDF, a listener of map
// creations, map archives and stored image clips (the print gateway is in
// pdfprintgateway.h).

#include "events/ieventlistener.h"
#include "foundation/resourcemanager.h"
#include "maps/mapappframe.h"
#include "maps/mapconverter.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/maps/pdfprintgateway.h"
#include "tests/maps/storedclips.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace pgr::test {

// Stands in for the web view: the calls the window sends, the page it starts, reloads.
class RecordingFrame : public MapAppFrame
{
public:
    explicit RecordingFrame(QWidget* parent) : MapAppFrame(parent) { last() = this; }
    ~RecordingFrame() override
    {
        if (last() == this)
            last() = nullptr;
    }
    void start(const QUrl& url, QObject*, QObject* model) override
    {
        startedUrl = url;
        this->model = model;
    }
    void callJs(const QString& call) override { calls.append(call); }
    void reload() override { ++reloads; }
    void showMissingWebapp(const QString& entry) override { missingWebapp = entry; }
    void showMapFolder(const QString& folder) override { shownFolders.append({folder, int(calls.size())}); }

    QStringList calls;
    // Each map folder the editor was let reach, with the number of calls sent before.
    QList<std::pair<QString, int>> shownFolders;
    QUrl startedUrl;
    QString missingWebapp;
    QObject* model = nullptr;
    int reloads = 0;

    // The frame made last (the one of the window under test).
    static RecordingFrame*& last()
    {
        static RecordingFrame* frame = nullptr;
        return frame;
    }
    static void install()
    {
        MapAppFrame::setFactory([](QWidget* parent) { return new RecordingFrame(parent); });
    }
};

// Records the map creations reported.
class CreationListener : public analytics::IEventListener
{
public:
    void mapCreation(const QString& isbn, const ChapterEventInfo&, QString map) override
    {
        creations.append(isbn + QLatin1Char(' ') + map);
    }
    QStringList creations;
};

// A PNG data URL of a picture of that size in that colour.
inline QString pngDataUrl(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

inline QByteArray mapDocument(const QString& title)
{
    const QJsonObject document{
        {"mapProps", QJsonObject{{"mapName", title}, {"author", "Anna"}}},
        {"nodes",
         QJsonArray{QJsonObject{{"id", "k"},
                                {"titleText", "Acqua"},
                                {"geometry", QJsonObject{{"x", 10}, {"y", 20}, {"width", 40}, {"height", 20}}}}}},
        {"edges", QJsonArray{}}};
    return QJsonDocument(document).toJson();
}

// A map archive at `path` whose document is titled `title` (no "mapProps" when empty).
inline bool makeMapArchive(const QString& path, const QString& title)
{
    QTemporaryDir folder;
    QByteArray document = mapDocument(title);
    if (title.isEmpty())
        document = QJsonDocument(QJsonObject{{"nodes", QJsonArray{QJsonObject{{"id", "k"}, {"titleText", "A"}}}},
                                             {"edges", QJsonArray{}}})
                       .toJson();
    return writeBytes(folder.filePath("map.json"), document) && MapConverter().exportSME(folder.path(), path);
}

// Installs the map editor's stand-in page (tests/data/webapps/maps/index_o.html) where
// the program looks for its web apps.
inline bool installMapEditorPage()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/webapps/maps");
    if (!QDir().mkpath(folder))
        return false;
    const QString target = folder + QStringLiteral("/index_o.html");
    QFile::remove(target);
    return QFile::copy(dataPath(QStringLiteral("webapps/maps/index_o.html")), target);
}

} // namespace pgr::test
