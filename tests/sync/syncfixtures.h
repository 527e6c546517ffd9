#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Records and files of small books for the sync tests, in the current user's
// database and folder (what did not change: databaseRows(), userFolderEntries()
// of testsupport.h).
namespace pgr::test {

struct BookSpec
{
    explicit BookSpec(const QString& isbn = QStringLiteral("9788800000001")) : isbn(isbn) {}

    QString isbn;
    QString book = QStringLiteral("1"); // "local" for a book of the Local folder
    QString format = QStringLiteral("pagora");
    double version = 3.0;
    QString plusBook;     // selected edition level
    QString plusBookIsbn; // ISBN of the selected edition level
};

pgr::Volume makeVolume(const BookSpec& spec = BookSpec());
pgr::Unit makeUnit(const pgr::Volume& volume, const QString& pgrid, const QString& plusBook = QString());

struct ResourceSpec
{
    ResourceSpec(const QString& name = QStringLiteral("base"), const QString& archives = QString(), qint64 size = 100,
                 bool ready = false, bool enabled = true, const QString& downloadPlus = QString())
        : name(name), archives(archives), size(size), ready(ready), enabled(enabled), downloadPlus(downloadPlus)
    {
    }

    QString name;
    QString archives;     // archive names joined by ":"
    qint64 size;
    bool ready;
    bool enabled;
    QString downloadPlus; // per-archive level tags
};

pgr::UnitResource makeResource(const pgr::Unit& unit, const ResourceSpec& spec);
// Records `child` as depending on `parent` (the child's enabled flag follows).
void addDependency(pgr::UnitResource parent, pgr::UnitResource& child);
pgr::UnitResource reloaded(const pgr::UnitResource& resource);

// The book folder of `isbn` in the current user's folder.
QString bookFolder(const QString& isbn = BookSpec().isbn);

// A zip archive of the given entries (name, bytes) as bytes.
QByteArray zipBytes(const QList<QPair<QString, QByteArray>>& entries);
// A zip archive of a few kilobytes whose entry `name` expands to 20 MiB of
// zeros: past what unpacking any archive of that size may write.
QByteArray expandingArchive(const QString& name);
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
// The relative paths of every file below `folder`, sorted.
QStringList filesBelow(const QString& folder);

} // namespace pgr::test
