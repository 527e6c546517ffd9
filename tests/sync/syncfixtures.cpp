/*
 * Builds the catalog records and archive files that the sync tests start from. Records are
 * chained: a saved volume gives its id and ISBN to a unit, and the unit passes its own id and that
 * ISBN on to a resource, so they have to be made in that order. The file helpers create archives
 * as bytes in memory and read or write whole files.
 */
#include "tests/sync/syncfixtures.h"

#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace pgr::test {

pgr::Volume makeVolume(const BookSpec& spec)
{
    pgr::Volume volume;
    volume.setIsbn(spec.isbn);
    volume.setBook(spec.book);
    volume.setBookFormat(spec.format);
    volume.setVersion(spec.version);
    volume.setPlusBook(spec.plusBook);
    volume.setPlusBookIsbn(spec.plusBookIsbn);
    volume.setIsHidden(false);
    volume.setTitle(QStringLiteral("Libro ") + spec.isbn);
    volume.save();
    return volume;
}

pgr::Unit makeUnit(const pgr::Volume& volume, const QString& pgrid, const QString& plusBook)
{
    pgr::Unit unit;
    unit.setPgrid(pgrid);
    unit.setName(pgrid);
    unit.setDirName(pgrid);
    unit.setTitle(QStringLiteral("Unità ") + pgrid);
    unit.setVolumeId(volume.getId());
    unit.setVolumeIsbn(volume.getIsbn());
    unit.setPlusBook(plusBook);
    unit.save();
    return unit;
}

pgr::UnitResource makeResource(const pgr::Unit& unit, const ResourceSpec& spec)
{
    pgr::UnitResource resource;
    resource.setVolumeIsbn(unit.getVolumeIsbn());
    resource.setUnitId(unit.getId());
    resource.setName(spec.name);
    resource.setTitle(spec.name);
    resource.setArchiveFileName(spec.archives);
    resource.setSize(spec.size);
    resource.setReady(spec.ready);
    resource.setEnabled(spec.enabled);
    resource.setDownloadPlusBooks(spec.downloadPlus);
    resource.save();
    return resource;
}

void addDependency(pgr::UnitResource parent, pgr::UnitResource& child)
{
    parent.addChild(child);
    // The parent arrives by value but the child by reference, so this reload is what lets the
    // caller's own object show the stored state after the link is made.
    child.refresh();
}

pgr::UnitResource reloaded(const pgr::UnitResource& resource)
{
    pgr::UnitResource copy = resource;
    copy.refresh();
    return copy;
}

QString bookFolder(const QString& isbn)
{
    return pgr::DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(isbn);
}

QByteArray zipBytes(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Closing leaves the file on disk under its generated name, so QuaZip can open it by name; the
    // file goes when the QTemporaryFile is destroyed.
    file.close();
    QuaZip zip(file.fileName());
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& entry : entries) {
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)))
            return {};
        out.write(entry.second);
        out.close();
    }
    // The zip directory is written on close, so reading the bytes any earlier would give an
    // unfinished archive.
    zip.close();
    return readBytes(file.fileName());
}

QByteArray expandingArchive(const QString& name)
{
    return zipBytes({{name, QByteArray(20 * 1024 * 1024, '\0')}});
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // The marker keeps an absent file distinct from an empty one in comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesBelow(const QString& folder)
{
    return entriesBelow(folder, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace pgr::test
