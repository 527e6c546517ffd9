// Resolving the legacy page references of older annotations.
#include "content/contentlog.h"
#include "content/contentreference.h"

#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"

#include <QDebug>

namespace pgr {

// A reference without "type." is handed back unchanged. An older one such as "book123/type.2.5" is
// split into ISBN 123, unit 2 and page 5, then looked up in the catalogue; an empty string means
// that some step failed.
QString ContentReference::getPageReference(QString reference) const
{
    if (!reference.contains(QLatin1String("type.")))
        return reference;
    qCDebug(lcContent) << "p_ref:" << reference;
    const QStringList parts = reference.split(QLatin1Char('/'));
    // Splitting "book123" at "book" gives an empty string and "123", so fewer than two pieces
    // means there is no ISBN.
    const QStringList bookParts = parts.at(0).split(QStringLiteral("book"));
    if (parts.size() < 2 || bookParts.size() < 2)
        return {};
    const QString isbn = bookParts.at(1).trimmed();
    qCDebug(lcContent) << "isbn::" << isbn;
    const QStringList positions = parts.at(1).split(QLatin1Char('.'));
    if (positions.size() < 3)
        return {};
    // toInt gives 0 for text that is not a number, so such a position goes on into the lookup as
    // 0.
    const int unitPosition = positions.at(1).toInt();
    const int pagePosition = positions.at(2).toInt();

    const QList<Volume> volumes = Volume().findByIsbn(isbn);
    if (volumes.isEmpty())
        return {};
    qCDebug(lcContent) << "unitRef" << unitPosition << "pageRef" << pagePosition;
    // The parser turns the position into a pgrid, and the loop below matches on that, not on the
    // order of getUnits.
    const QString unitPgrid = VolumeParser(volumes.first()).getUnitPos(unitPosition);
    if (unitPgrid.isEmpty())
        return {};
    for (const Unit& unit : volumes.first().getUnits()) {
        if (unit.getPgrid() != unitPgrid)
            continue;
        qCDebug(lcContent) << "Unit found " << unit.getTitle();
        return UnitConfig(unit).getPagePgr(pagePosition);
    }
    return {};
}

} // namespace pgr
