#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The resources panel's lookup of one kind of index in one book: from the
// automatic-index store for spines above version 1.0, else from the unit's own
// resources.
class ResourceIndex
{
public:
    ResourceIndex(const QString& indexType, const QString& isbn);

    // At most one element: the list of entries of the unit.
    QList<QVariant> getResources(int unitId, bool fromIndexes);

private:
    QString indexType;
    QString isbn;
};
