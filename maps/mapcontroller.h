#pragma once

#include <QObject>
#include <QString>

namespace pgr {

// The native object "nativeModel" of the map editor's page: the app reads a stored
// map's document and the base address of its pictures through it. Only a plain map id
// (Map::isValidPgrId) names a folder, the one directly below the user's maps folder;
// any other id reads as a missing map.
class MapController : public QObject
{
    Q_OBJECT

public:
    explicit MapController(QObject* parent = nullptr);

    // The whole file as UTF-8 text; empty when it cannot be read.
    static QString fileLoad(const QString& path);
    // The map's folder, or empty for an id that names none.
    static QString mapFolder(const QString& mapId);

public Q_SLOTS:
    // The map's "map.json"; empty when the id names no folder or the file is unreadable.
    QString findMap(QString mapId);
    // The fully encoded address of the map's folder at the program's loopback server
    // (no trailing separator), which sends it to the map window that shows the map.
    QString findAssetBaseUrl(QString mapId);
};

} // namespace pgr
