/*
 * Answers questions about books, units and assets by finding the library's Book or Chapter and
 * passing the question on. Units are resolved through the private chapter lookup, and the asset
 * paths through a second one that first makes the chapter read its configuration. When no book or
 * chapter is found the answer is an empty value, so callers need no null checks but have to
 * recognise a blank result.
 */
#include "library/librarybooksource.h"

#include "catalog/bookpaths.h"
#include "foundation/model.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"

bool LibraryBookSource::hasBook(const QString& isbn)
{
    // An empty ISBN is turned down before the lookup, so a volume stored without one cannot match.
    return !isbn.isEmpty() && m_library->getBook(isbn);
}

QDir LibraryBookSource::bookDirectory(const QString& isbn)
{
    if (Book* book = m_library->getBook(isbn))
        return book->directory();
    return pgr::missingFolder();
}

QString LibraryBookSource::bookIsbn(int volumeId)
{
    Book* book = m_library->getBook(volumeId);
    return book ? book->isbn() : QString();
}

pgr::Unit LibraryBookSource::chapterUnit(const QString& isbn, const QString& unitPgrid)
{
    Book* book = m_library->getBook(isbn);
    // The id is cleaned before the book is asked, so callers may pass it in its raw form.
    Chapter* found = book ? book->chapter(pgr::Model::cleanPgrId(unitPgrid)) : nullptr;
    return found ? found->unit() : pgr::Unit();
}

pgr::Unit LibraryBookSource::chapterUnit(const QString& isbn, int unitId)
{
    Book* book = m_library->getBook(isbn);
    Chapter* found = book ? book->chapter(unitId) : nullptr;
    return found ? found->unit() : pgr::Unit();
}

Chapter* LibraryBookSource::chapter(const pgr::Unit& unit) const
{
    // An id of -1 marks a unit without a record, for which the library is not asked.
    return unit.getId() == -1 ? nullptr : m_library->findChapter(unit);
}

Chapter* LibraryBookSource::openedChapter(const pgr::Unit& unit) const
{
    Chapter* found = chapter(unit);
    // Called for its effect, not its result: without it the lookups that follow would search a
    // files map not yet filled.
    if (found)
        found->getUnitPgrid(); // reads the configuration on the first call only
    return found;
}

QList<pgr::ChapterResource> LibraryBookSource::chapterResources(const pgr::Unit& unit)
{
    QList<pgr::ChapterResource> list;
    if (Chapter* found = chapter(unit)) {
        for (const Resource* resource : found->resourceList())
            list.append({resource->name(), resource->title(), resource->archiveFileName(),
                         resource->archiveAbsolutePath()});
    }
    return list;
}

bool LibraryBookSource::chapterReady(const pgr::Unit& unit)
{
    Chapter* found = chapter(unit);
    return found && found->ready();
}

QList<QVariant> LibraryBookSource::findResource(const pgr::Unit& unit, const QString& kind)
{
    Chapter* found = chapter(unit);
    return found ? found->findResource(kind) : QList<QVariant>();
}

QPair<QString, QString> LibraryBookSource::assetAbsolutePath(const pgr::Unit& unit, const QString& name)
{
    // Needs the files map, hence openedChapter here and in the suffix variant, while the other
    // answers make do with chapter.
    Chapter* found = openedChapter(unit);
    return found ? found->assetAbsolutePath(name) : QPair<QString, QString>();
}

QPair<QString, QString> LibraryBookSource::assetAbsolutePathWithSuffix(const pgr::Unit& unit, const QString& name,
                                                                       const QList<QString>& suffixes)
{
    Chapter* found = openedChapter(unit);
    return found ? found->assetAbsolutePathWithSuffix(name, suffixes) : QPair<QString, QString>();
}

QString LibraryBookSource::toggleForPage(const pgr::Unit& unit, const pgr::PageInfo& page, const QString& boxId)
{
    Chapter* found = chapter(unit);
    return found ? found->toggleForPage(page, boxId) : QString();
}
