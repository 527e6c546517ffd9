/*
 * Puts the sample book's files in the book folder and creates the catalogue records that go with
 * them. install() keeps a fixed order: files, the volume record, then the units added through that
 * saved volume. It stops at the first step that fails and leaves the earlier ones in place.
 * folder() is the root on which unitFolder() and write() build their paths.
 */
#include "samplebook.h"

#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace pgr::test {

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy() refuses to overwrite, so an older copy goes first. That restores files a
        // test has changed, while extra files a test wrote stay.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

QString SampleBook::folder() const
{
    return DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(isbn());
}

QString SampleBook::unitFolder(const QString& pgrid) const
{
    return folder() + QLatin1Char('/') + pgrid;
}

bool SampleBook::write(const QString& relative, const QByteArray& content) const
{
    const QString path = folder() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure, as does the -1 of a write error.
    return file.write(content) == content.size();
}

bool SampleBook::install(double version, const QString& book)
{
    if (!copyTree(dataPath(QStringLiteral("content/sample")), folder()))
        return false;
    volume = Volume();
    volume.setIsbn(isbn());
    volume.setVersion(version);
    volume.setBook(book);
    volume.setBookFormat(QStringLiteral("pagora"));
    volume.setTitle(QStringLiteral("Scienze in pratica"));
    if (!volume.save())
        return false;
    const auto makeUnit = [this](Unit& unit, const QString& pgrid, const QString& name, int order) {
        unit = Unit();
        unit.setPgrid(pgrid);
        unit.setDirName(pgrid);
        unit.setName(name);
        unit.setTitle(QStringLiteral("Unità ") + QString::number(order));
        unit.setArchiveFileName(name + QStringLiteral(".zip"));
        unit.setUnitOrder(order);
        return volume.addUnit(unit);
    };
    if (!makeUnit(a, unitA(), QStringLiteral("u01"), 1) || !makeUnit(b, unitB(), QStringLiteral("u02"), 2))
        return false;
    // Unit B belongs to edition level 2 only.
    b.setPlusBook(QStringLiteral("2"));
    // addUnit() ran before the level was set, so the unit needs this second save.
    return b.save();
}

} // namespace pgr::test
