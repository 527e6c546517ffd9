/*
 * Holds the indexes in flat lists that grow in the order of the add calls. An item carries copies
 * of its index type and unit, so the lookups are plain scans that compare those copies and no list
 * points into another. The lists have two lifetimes: create() and clearVolumeIndexes() deal with
 * the indexes of the volume description, clear() with what the spine gave. Nothing here locks the
 * shared store.
 */
#include "content/automaticindexes.h"

#include "catalog/volume.h"
#include "content/contentlog.h"
#include "content/contentreference.h"
#include "content/domhelpers.h"
#include "content/volumeparser.h"
#include "foundation/globals.h"

#include <QDebug>

namespace pgr {

AutoMaticIndexes* AutoMaticIndexes::getInstance()
{
    static AutoMaticIndexes store;
    return &store;
}

void AutoMaticIndexes::create(int volumeId)
{
    // Emptied before the lookup, so an unknown volume or one without automatic indexes leaves no
    // entries of the book before it.
    volumeIndexList.clear();
    Volume volume;
    try {
        volume = Volume().findById(volumeId);
    } catch (...) {
        qCWarning(lcContent) << "automatic indexes: no volume with id" << volumeId;
        return;
    }
    VolumeParser parser(volume);
    if (!parser.hasAutomaticIndexes())
        return;
    for (const QDomElement& e : dom::elementsNamed(parser.getAutomaticIndexes(), QStringLiteral("automaticIndex"))) {
        // An element without a "device" attribute reads as an empty text and is kept.
        if (e.attribute(QStringLiteral("device")) == QLatin1String("desktop"))
            continue;
        // The ISBN comes from the current selection and not from the volume found above, so the
        // book has to be selected before this call.
        Indexes::VolumeIndex index{ContentReference::getInstance().getSelectedBook(),
                                   e.attribute(QStringLiteral("type")), e.attribute(QStringLiteral("label")),
                                   e.attribute(QStringLiteral("plusbook"))};
        addVolumeIndex(index);
    }
}

void AutoMaticIndexes::clear()
{
    // The volume-wide indexes stay; they have their own clearVolumeIndexes().
    posterList.clear();
    automaticIndexList.clear();
    resourceIndexTypeList.clear();
    resourceItemList.clear();
}

void AutoMaticIndexes::clearVolumeIndexes()
{
    volumeIndexList.clear();
}

void AutoMaticIndexes::addAutomaticIndex(Indexes::AutoMaticIndex& index)
{
    automaticIndexList.append(index);
}

void AutoMaticIndexes::addResourceIndexType(Indexes::ResourceIndexType& type)
{
    resourceIndexTypeList.append(type);
}

QString AutoMaticIndexes::highDensityName(const QString& name)
{
    // Only a dot of the file name counts: a poster is a path, and a dot in one
    // of its folders is no extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot == -1 || dot < name.lastIndexOf(QLatin1Char('/')))
        return name;
    return name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
}

void AutoMaticIndexes::addResourceItem(Indexes::ResourceItem item)
{
    if (!item.poster.isEmpty()) {
        if (!item.resourceIndexType.type.startsWith(QLatin1String("map")) && Globals::hdpiScreen())
            item.poster = highDensityName(item.poster);
        posterList.append(item.resourceIndexType.automaticIndex.unitPgrid + QLatin1Char('/') + item.poster);
    }
    resourceItemList.append(item);
}

void AutoMaticIndexes::addVolumeIndex(Indexes::VolumeIndex& index)
{
    volumeIndexList.append(index);
}

QString AutoMaticIndexes::getTitle(QString type) const
{
    // With several indexes of one type, the label of the first one added is returned.
    for (const Indexes::VolumeIndex& index : volumeIndexList) {
        if (index.type == type)
            return index.label;
    }
    return {};
}

QString AutoMaticIndexes::getResTypeByAsset(QString assetPath) const
{
    for (const Indexes::ResourceItem& item : resourceItemList) {
        if (item.assetPath == assetPath)
            return item.resourceType;
    }
    return {};
}

QString AutoMaticIndexes::getResTypeByPgrId(QString pgrid) const
{
    for (const Indexes::ResourceItem& item : resourceItemList) {
        if (item.pgrid == pgrid)
            return item.resourceType;
    }
    return {};
}

QList<Indexes::ResourceItem> AutoMaticIndexes::searchResourceItems(Indexes::ResourceIndexType type) const
{
    QList<Indexes::ResourceItem> list;
    for (const Indexes::ResourceItem& item : resourceItemList) {
        // Only the unit index is compared, so items of other types in the same unit are returned
        // too.
        if (item.resourceIndexType.automaticIndex.unitIndex == type.automaticIndex.unitIndex)
            list.append(item);
    }
    return list;
}

QList<Indexes::ResourceItem> AutoMaticIndexes::getResourceItemForType(QString type, Indexes::AutoMaticIndex unit) const
{
    QList<Indexes::ResourceItem> list;
    for (const Indexes::ResourceItem& item : resourceItemList) {
        if (item.resourceIndexType.type == type && item.resourceIndexType.automaticIndex.unitIndex == unit.unitIndex)
            list.append(item);
    }
    return list;
}

QList<Indexes::AutoMaticIndex> AutoMaticIndexes::getAutomaticIndexesForType(QString type) const
{
    QList<Indexes::AutoMaticIndex> list;
    // A unit appears once for each of its index elements of this type, so it can be in the result
    // twice.
    for (const Indexes::ResourceIndexType& index : resourceIndexTypeList) {
        if (index.type == type)
            list.append(index.automaticIndex);
    }
    return list;
}

} // namespace pgr
