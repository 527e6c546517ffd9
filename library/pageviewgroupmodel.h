#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace pgr {

// Values of the last setup() of any page thumbnails model. The last viewed page
// it compares the pages with is pgr::lastViewedPage (foundation/statictables.h).
extern int unitId;
extern int lastViewedUnit;

// The page thumbnails screen of one unit: one row per page group, each with the
// group's title and the maps of its two-page spreads.
class pageViewGroupModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY bookTitleChanged)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY chapterTitleChanged)
    Q_PROPERTY(QString lastSearch READ lastSearch NOTIFY lastSearchChanged)

public:
    enum Roles { GroupTitleRole = Qt::UserRole + 1, PagePairsRole = Qt::UserRole + 2 };

    explicit pageViewGroupModel(QObject* parent = nullptr);
    ~pageViewGroupModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString bookTitle() const { return m_bookTitle; }
    QString chapterTitle() const { return m_chapterTitle; }
    QString lastSearch() const { return m_lastSearch; }

    QVariantMap pair2map(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void setThumbnailPath(int id, QUrl url);
    void refreshThumbnails(int lastRow);

public Q_SLOTS:
    void setup(pgr::Unit const& unit);

Q_SIGNALS:
    void bookTitleChanged();
    void chapterTitleChanged();
    void lastSearchChanged();

private:
    QString m_bookTitle;
    QString m_chapterTitle;
    QList<QVariant> m_groups;
    QString m_lastSearch{QLatin1String("")};
    QList<QString> m_bookmarkedPages;
    // Whether the last search was made in this unit: its hits belong to it only.
    bool m_searchInThisUnit = false;
};

} // namespace pgr
