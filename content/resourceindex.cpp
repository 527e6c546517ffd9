/*
 * Fetches the entries of one unit for the index type and book fixed at construction. Both sources
 * require the book source to hold the book; the automatic-index store is asked by the unit's
 * pgrid, the book source by the unit itself.
 */
#include "content/resourceindex.h"

#include "catalog/unit.h"
#include "content/automaticindexes.h"
#include "content/booksource.h"
#include "content/contentlog.h"

#include <QDebug>

ResourceIndex::ResourceIndex(const QString& indexType, const QString& isbn) : indexType(indexType), isbn(isbn) {}

QList<QVariant> ResourceIndex::getResources(int unitId, bool fromIndexes)
{
    qCInfo(lcContent) << "getResources >>" << unitId << (fromIndexes ? "true" : "false");
    QList<QVariant> result;
    if (unitId == -1 && fromIndexes)
        return result;
    qCDebug(lcContent) << "Passed" << fromIndexes << unitId;
    pgr::BookSource* books = pgr::BookSource::get();
    if (!books->hasBook(isbn))
        return result;
    if (fromIndexes) {
        pgr::Unit unit;
        try {
            // An exception from the catalogue lookup ends here as an empty result, so callers need
            // not catch it.
            unit = pgr::Unit().findById(unitId);
        } catch (...) {
            qCWarning(lcContent) << "resource index: no unit with id" << unitId;
            return result;
        }
        // The QVariant wrapper keeps the list as one element; appending the bare list would add
        // its entries one by one.
        result.append(QVariant(pgr::AutoMaticIndexes::getInstance()->getResources(indexType, unit.getPgrid(), isbn)));
    } else {
        const pgr::Unit unit = books->chapterUnit(isbn, unitId);
        // An id of -1 marks a unit that was not found.
        if (unit.getId() != -1 && books->chapterReady(unit)) {
            const QList<QVariant> found = books->findResource(unit, indexType);
            if (!found.isEmpty())
                result.append(QVariant(found));
        }
    }
    qCInfo(lcContent) << result;
    return result;
}
