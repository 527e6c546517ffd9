#pragma once

// What the map window's tests share: a frame that records the script calls instead of
// running a web engine, a print gateway that prints into a PDF, a listener of map
// creations, map archives and stored image clips.

#include "analytics/ieventlistener.h"
#include "foundation/resourcemanager.h"
#include "maps/mapappframe.h"
#include "maps/mapconverter.h"
#include "maps/pictureprinting.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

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

    QStringList calls;
    QUrl startedUrl;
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

// Prints into a PDF file, or refuses as a user or a system would.
class PdfPrintGateway : public PrintGateway
{
public:
    explicit PdfPrintGateway(QString path) : m_path(std::move(path)) { PrintGateway::install(this); }
    ~PdfPrintGateway() override { PrintGateway::install(nullptr); }
    bool hasPrinters() const override { return printers; }
    std::unique_ptr<QPagedPaintDevice> choosePrinter() override
    {
        ++asked;
        if (cancel)
            return nullptr;
        auto writer = std::make_unique<QPdfWriter>(m_path);
        writer->setPageSize(QPageSize(QPageSize::A4));
        writer->setPageOrientation(QPageLayout::Portrait);
        writer->setResolution(72);
        return writer;
    }
    bool printers = true;
    bool cancel = false;
    int asked = 0;

private:
    QString m_path;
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

// A stored clip of `type` ("clipping" or "mediaclipping") with its picture in the clips folder.
inline bool storeClip(const QString& pgrid, const QString& type, QColor colour = Qt::darkCyan)
{
    pgr::Annotation clip;
    clip.setPgrId(pgrid);
    clip.setAnnotationType(type);
    clip.setUnitPgrId(QStringLiteral("u1"));
    if (!clip.save())
        return false;
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(pgr::ResourceManager().getClipDir().absoluteFilePath(pgrid + QStringLiteral(".png")));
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
