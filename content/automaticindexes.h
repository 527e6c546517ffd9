#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pgr {

namespace Indexes {

// One unit of the spine that a reader showed.
struct AutoMaticIndex
{
    int unitIndex = 0;
    QString unitPgrid;
    QString unitTitle;
};

// One "resourceIndex" element of a unit.
struct ResourceIndexType
{
    QString type;
    QString label;
    AutoMaticIndex automaticIndex;
};

// One resource listed under a "resourceIndex" element.
struct ResourceItem
{
    QString resourceType;
    QString pagePgrid;
    QString pageLabel;
    QString pgrid;
    QString assetPath;
    QString title;
    QString poster;
    QString zipResources;
    ResourceIndexType resourceIndexType;
    QString icon;
    QString subtitles;
};

// One "automaticIndex" element of the volume description.
struct VolumeIndex
{
    QString isbn;
    QString type;
    QString label;
    QString plusbook;
};

} // namespace Indexes

// The automatic resource indexes of the book being read: the unit entries,
// resource index types, resource items and posters read from its spine, and
// the volume-wide indexes of its volume description. One store per process,
// filled by the spine readers; a copyable value, so views take a copy.
class AutoMaticIndexes
{
public:
    static AutoMaticIndexes* getInstance();

    void create(int volumeId);
    void clear();
    void clearVolumeIndexes();
    void addAutomaticIndex(Indexes::AutoMaticIndex& index);
    void addResourceIndexType(Indexes::ResourceIndexType& type);
    void addResourceItem(Indexes::ResourceItem item);
    void addVolumeIndex(Indexes::VolumeIndex& index);

    bool hasIndexes() const { return !volumeIndexList.isEmpty(); }
    bool hasAutoMaticIndex() const { return !resourceItemList.isEmpty() && !automaticIndexList.isEmpty(); }
    QList<QString> getPosters() const { return posterList; }
    QList<Indexes::VolumeIndex> getVolumeIndexList() const { return volumeIndexList; }
    QString getTitle(QString type) const;
    QString getResTypeByAsset(QString assetPath) const;
    QString getResTypeByPgrId(QString pgrid) const;
    QList<Indexes::ResourceItem> searchResourceItems(Indexes::ResourceIndexType type) const;
    QList<Indexes::ResourceItem> getResourceItemForType(QString type, Indexes::AutoMaticIndex unit) const;
    QList<Indexes::AutoMaticIndex> getAutomaticIndexesForType(QString type) const;

    // Entries for the views.
    QList<QVariant> toModel(QString type, QString title) const;
    QVariantMap toTocModel(QString pgrid) const;
    // The resources panel's entries of one kind of index in one unit of the book
    // `isbn` (the one asked about, not necessarily the selected one).
    QList<QVariant> getResources(QString type, QString unitPgrid, QString isbn) const;

    // The high-density name of a picture: "@2x" before the last dot of its file
    // name; a file name without a dot is returned as it is.
    static QString highDensityName(const QString& name);

private:
    QList<QString> posterList;
    QList<Indexes::AutoMaticIndex> automaticIndexList;
    QList<Indexes::ResourceIndexType> resourceIndexTypeList;
    QList<Indexes::ResourceItem> resourceItemList;
    QList<Indexes::VolumeIndex> volumeIndexList;
};

} // namespace pgr
