/*
 * Turns one index of the automatic-index store into a flat list model. Setting the filter name
 * rebuilds the rows at once from that name and the model's own; each row is a map, and data finds
 * a value by the name of the role, so the role table also decides which keys a view can read. The
 * rows are a snapshot that changes only when create runs again.
 */
#include "legends/automaticindexmodel.h"

#include "legends/legendslog.h"
#include "content/automaticindexes.h"


AutoMaticIndexModel::AutoMaticIndexModel(QString name, QObject* parent)
    : QAbstractListModel(parent), name(std::move(name))
{
}

AutoMaticIndexModel::~AutoMaticIndexModel() = default;

void AutoMaticIndexModel::setFilterName(QString type)
{
    filterName = std::move(type);
    create();
}

void AutoMaticIndexModel::create()
{
    // Views attached to the model are told of every change: the old rows go, the new
    // ones arrive as one insertion.
    if (!rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, int(rows.size()) - 1);
        rows.clear();
        endRemoveRows();
    }
    qCDebug(lcLegends) << "resourceFilter" << filterName << "name" << name;
    const QList<QVariant> found = pgr::AutoMaticIndexes::getInstance()->toModel(filterName, name);
    // An empty result is announced by no insertion, since 0 to -1 is no valid row range; three
    // rows go in as 0 to 2.
    if (!found.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(found.size()) - 1);
        rows = found;
        endInsertRows();
    }
    qCDebug(lcLegends) << "elementList" << name << rows.size();
}

int AutoMaticIndexModel::rowCount(const QModelIndex&) const
{
    return int(rows.size());
}

QVariant AutoMaticIndexModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= rows.size())
        return {};
    // A role without a name here, Qt::DisplayRole among them, gives an invalid value.
    const QByteArray key = roleNames().value(role);
    if (key.isEmpty())
        return {};
    return rows.at(index.row()).toMap().value(QString::fromLatin1(key));
}

QHash<int, QByteArray> AutoMaticIndexModel::roleNames() const
{
    return {{TitleRole, "title"},
            {UnitTitleRole, "unitTitle"},
            {UnitPgridRole, "unitPgrid"},
            {ResourceTypeRole, "resourceType"},
            {ResourcePgridRole, "resourcePgrid"},
            {PagePgridRole, "pagePgrid"},
            {PageLabelRole, "pageLabel"},
            {AssetPathRole, "assetPath"},
            {PosterRole, "poster"},
            {HeaderRole, "header"},
            {PackageNameRole, "packageName"},
            {IconRole, "icon"},
            {SubtitlesRole, "subtitles"}};
}

QVariantMap AutoMaticIndexModel::getModelAt(int row) const
{
    return rows.value(row).toMap();
}
