#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The rows of one automatic index of the volume (all its videos, audio tracks, maps
// or links, grouped by unit) for the index view: a header row, one row per unit and
// one per resource, as the automatic-index store gives them. Each key of a row is a
// role of the same name.
class AutoMaticIndexModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        TitleRole = Qt::UserRole + 1,
        UnitTitleRole,
        UnitPgridRole,
        ResourceTypeRole,
        ResourcePgridRole,
        PagePgridRole,
        PageLabelRole,
        AssetPathRole,
        PosterRole,
        HeaderRole,
        PackageNameRole,
        IconRole,
        SubtitlesRole,
    };

    explicit AutoMaticIndexModel(QString name, QObject* parent = nullptr);
    ~AutoMaticIndexModel() override;

    // The index type whose rows are shown; rebuilds the rows.
    void setFilterName(QString type);
    void create();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the row; empty out of range.
    QVariantMap getModelAt(int row) const;

private:
    QList<QVariant> rows;
    QString filterName;
    QString name;
};
