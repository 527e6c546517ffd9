/*
 * Answers questions about books and chapters from the catalogue, unless another source has been
 * installed in its place. Failed book and chapter lookups end as empty values instead of
 * exceptions: a chapter not found is a Unit with id -1, which the methods taking a unit test for
 * before anything else. Questions about assets, toggles and resources of a kind go on to
 * UnitConfig, and only for books in the "pagora" format.
 */
#include "content/booksource.h"

#include "catalog/bookpaths.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/unitconfig.h"

namespace pgr {

namespace {
BookSource* installed = nullptr;

// The first volume with the unit's ISBN decides; an ISBN without a volume counts as another
// format.
bool isOwnFormat(const Unit& unit)
{
    const QList<Volume> volumes = Volume().findByIsbn(unit.getVolumeIsbn());
    return !volumes.isEmpty() && volumes.first().getBookFormat() == QLatin1String("pagora");
}
} // namespace

BookSource* BookSource::get()
{
    // Built at the first call and kept until the program ends, so this pointer stays valid across
    // later install() calls.
    static CatalogueBookSource catalogue;
    return installed ? installed : &catalogue;
}

void BookSource::install(BookSource* source)
{
    // Only the pointer is kept: the source has to live until another one, or nullptr, is
    // installed.
    installed = source;
}

bool CatalogueBookSource::hasBook(const QString& isbn)
{
    // An empty ISBN is answered without asking the catalogue.
    return !isbn.isEmpty() && !Volume().findByIsbn(isbn).isEmpty();
}

QDir CatalogueBookSource::bookDirectory(const QString& isbn)
{
    const QList<Volume> volumes = Volume().findByIsbn(isbn);
    return volumes.isEmpty() ? missingFolder() : volumes.first().getDirectory();
}

QString CatalogueBookSource::bookIsbn(int volumeId)
{
    try {
        return Volume().findById(volumeId).getIsbn();
    } catch (...) {
        return {};
    }
}

Unit CatalogueBookSource::chapterUnit(const QString& isbn, const QString& unitPgrid)
{
    try {
        return Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
    } catch (...) {
        return Unit();
    }
}

Unit CatalogueBookSource::chapterUnit(const QString& isbn, int unitId)
{
    try {
        const Unit unit = Unit().findById(unitId);
        // A record id alone does not tell the book, so a unit found under another ISBN is returned
        // as not found.
        return unit.getVolumeIsbn() == isbn ? unit : Unit();
    } catch (...) {
        return Unit();
    }
}

QList<ChapterResource> CatalogueBookSource::chapterResources(const Unit& unit)
{
    QList<ChapterResource> list;
    if (unit.getId() == -1)
        return list;
    for (const UnitResource& resource : UnitResource().findByUnitId(unit.getId()))
        list.append({resource.getName(), resource.getTitle(), resource.getArchiveFileName(),
                     resource.getArchiveAbsolutePath()});
    return list;
}

bool CatalogueBookSource::chapterReady(const Unit& unit)
{
    // The id is tested first, so isReady() is not asked of a unit that was not found.
    return unit.getId() != -1 && unit.isReady();
}

QList<QVariant> CatalogueBookSource::findResource(const Unit& unit, const QString& kind)
{
    if (unit.getId() == -1 || !isOwnFormat(unit))
        return {};
    return UnitConfig(unit).getResources(kind);
}

QPair<QString, QString> CatalogueBookSource::assetAbsolutePath(const Unit& unit, const QString& name)
{
    if (unit.getId() == -1 || !isOwnFormat(unit))
        return {};
    // The configuration is opened before the asset lookup, on an object made for this call;
    // nothing is kept between calls.
    UnitConfig config(unit);
    config.openConfig();
    return config.getAssetAbsolutePath(name);
}

QPair<QString, QString> CatalogueBookSource::assetAbsolutePathWithSuffix(const Unit& unit, const QString& name,
                                                                         const QList<QString>& suffixes)
{
    if (unit.getId() == -1 || !isOwnFormat(unit))
        return {};
    UnitConfig config(unit);
    config.openConfig();
    return config.getAssetAbsolutePathWithSuffix(name, suffixes);
}

QString CatalogueBookSource::toggleForPage(const Unit& unit, const PageInfo& page, const QString& boxId)
{
    // An empty pgrid is returned for a missing unit or another book format, just as for a box that
    // no toggle lists.
    if (unit.getId() == -1 || !isOwnFormat(unit))
        return {};
    return UnitConfig(unit).getToggleForPage(page, boxId);
}

} // namespace pgr
