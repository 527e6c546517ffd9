/*
 * Turns a unit's page structure into a flat list model with one row per page group, each row a map
 * holding a title and a list of page pairs. setup gathers the bookmarks, last viewed place and
 * last search first, because pair2map reads them while it builds each pair. Thumbnails come later:
 * setThumbnailPath stores a path silently, and refreshThumbnails then tells the view to read the
 * rows again.
 */
#include "library/pageviewgroupmodel.h"

#include "catalog/volume.h"
#include "content/docstructure.h"
#include "content/searchresults.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/statictables.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarylog.h"
#include "userdata/bookmark.h"

#include <QDebug>

namespace pgr {

// Both values are shared by all the models in the process: setup writes them and pair2map compares
// them, so they describe the unit set up last.
int unitId = -1;
int lastViewedUnit = -1;

pageViewGroupModel::pageViewGroupModel(QObject* parent) : QAbstractListModel(parent) {}

pageViewGroupModel::~pageViewGroupModel() = default;

int pageViewGroupModel::rowCount(const QModelIndex& parent) const
{
    // Every group is a row, whatever the parent (a flat list for the view).
    return parent.isValid() ? 0 : int(m_groups.size());
}

int pageViewGroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant pageViewGroupModel::data(const QModelIndex& index, int role) const
{
    // A row outside the groups gives an invalid value instead of reaching at(), which requires a
    // valid position.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_groups.size())
        return {};
    const QVariantMap group = m_groups.at(index.row()).toMap();
    if (role == GroupTitleRole)
        return group.value(QStringLiteral("groupTitle"));
    if (role == PagePairsRole)
        return group.value(QStringLiteral("pagePairs"));
    return {};
}

QHash<int, QByteArray> pageViewGroupModel::roleNames() const
{
    return {{GroupTitleRole, "groupTitle"}, {PagePairsRole, "pagePairs"}};
}

void pageViewGroupModel::setup(Unit const& unit)
{
    Chapter* chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
    // Emptied and filled again before any pair is built, since pair2map looks the page ids up
    // here.
    m_bookmarkedPages.clear();
    for (const Bookmark& b : Bookmark().findByUnitPgrId(unit.getPgrid()))
        m_bookmarkedPages.append(b.getPgrId());
    unitId = unit.getId();
    m_bookTitle = Volume().findById(unit.getVolumeId()).getTitle();
    m_chapterTitle = unit.getTitle();
    PgConfig* config = PgConfig::getInstance();
    try {
        // A setting that cannot be read counts as no last viewed unit and does not stop the setup.
        lastViewedUnit = config->findOne(keys::lastViewedUnit).toInt();
    } catch (...) {
        lastViewedUnit = -1;
    }
    try {
        // Kept as text because pair2map compares it with page numbers turned into text.
        lastViewedPage = config->findOne(keys::lastViewedPage);
    } catch (...) {
        lastViewedPage = QStringLiteral("-1");
    }
    const SearchResults& search = SearchResults::getInstance();
    if (!search.getLastSearch().isNull())
        m_lastSearch = search.getLastSearch();
    m_searchInThisUnit = search.getLastSearchedUnit() == unit.getId();
    if (!chapter) {
        qCWarning(lcLibrary) << "page thumbnails: no chapter for unit" << unit.getId();
        return;
    }
    const DocStructure structure = chapter->docStructure();
    const QList<QPair<PageInfo, PageInfo>> pairs = structure.getPagePairs();
    const QList<QString> titles = structure.getGroups();
    // Groups are appended and no row signals are sent, so call setup once on a new model, before a
    // view is attached.
    for (int i = 0; i < titles.size(); ++i) {
        QVariantList list;
        for (const auto& pair : pairs) {
            // The left page decides the group, or the right one when the left half is empty. A
            // pair 4-5 whose pages lie in different groups is listed once, in the group of page 4.
            const PageInfo& deciding = pair.first.isEmpty() ? pair.second : pair.first;
            if (!deciding.isEmpty() && deciding.groupIndex() == i)
                list.append(pair2map(pair));
            qCDebug(lcLibrary) << "----> " << pair.first.sourcePageNumber() << pair.first.label()
                               << pair.first.chapterPageIndex();
        }
        m_groups.append(QVariantMap{{QStringLiteral("groupTitle"), titles.at(i)}, {QStringLiteral("pagePairs"), list}});
    }
    qCDebug(lcLibrary) << "pageGroupsList" << m_groups;
}

QVariantMap pageViewGroupModel::pair2map(QPair<PageInfo, PageInfo> pair)
{
    const PageInfo& left = pair.first;
    const PageInfo& right = pair.second;
    QVariantMap map;
    // This id is what setThumbnailPath searches for, so whoever delivers a thumbnail has to use
    // the left page's chapter index, even for a pair with one page.
    map.insert(QStringLiteral("id"), left.chapterPageIndex());
    map.insert(QStringLiteral("title"), left.label() + QStringLiteral(" - ") + right.label());
    map.insert(QStringLiteral("bookmarked"),
               m_bookmarkedPages.contains(left.pgrId()) || m_bookmarkedPages.contains(right.pgrId()));
    const QString leftNumber = QString::number(left.sourcePageNumber());
    const QString rightNumber = QString::number(right.sourcePageNumber());
    bool holdsLastViewed = false;
    // Pages 12 and 13 give the number "12-13"; an empty left half beside page 1 gives "1" and
    // marks "left" as empty, and only the real page is compared with the last viewed one.
    if (left.isEmpty()) {
        map.insert(QStringLiteral("empty"), QStringLiteral("left"));
        map.insert(QStringLiteral("page_number"), rightNumber);
        holdsLastViewed = lastViewedPage == rightNumber;
    } else if (right.isEmpty()) {
        map.insert(QStringLiteral("empty"), QStringLiteral("right"));
        map.insert(QStringLiteral("page_number"), leftNumber);
        holdsLastViewed = lastViewedPage == leftNumber;
    } else {
        map.insert(QStringLiteral("empty"), QStringLiteral("none"));
        map.insert(QStringLiteral("page_number"), leftNumber + QLatin1Char('-') + rightNumber);
        holdsLastViewed = lastViewedPage == leftNumber || lastViewedPage == rightNumber;
    }
    const SearchResults& search = SearchResults::getInstance();
    if (!search.getLastSearch().isNull()) {
        // Hits are page numbers of the unit that was searched; elsewhere they mark nothing.
        const QList<int> hits = m_searchInThisUnit ? search.getSearchResult() : QList<int>{};
        // Adds 1 for a hit on the left page and 2 for the right, so the view can tell the halves
        // apart: hits on 12 and 13 give 3 for that pair, a hit on 13 alone gives 2. Without a
        // search the key is absent.
        int found = 0;
        if (hits.contains(left.sourcePageNumber()))
            found += 1;
        if (hits.contains(right.sourcePageNumber()))
            found += 2;
        map.insert(QStringLiteral("search-found"), found);
    }
    // The unit has to match too, as the same page number in another unit is not the last viewed
    // page.
    map.insert(QStringLiteral("isLastViewedPage"), lastViewedUnit == unitId && holdsLastViewed);
    map.insert(QStringLiteral("thumbPath"), QString());
    return map;
}

void pageViewGroupModel::setThumbnailPath(int id, QUrl url)
{
    for (int row = 0; row < m_groups.size(); ++row) {
        QVariantMap group = m_groups.at(row).toMap();
        QVariantList pairs = group.value(QStringLiteral("pagePairs")).toList();
        for (int i = 0; i < pairs.size(); ++i) {
            QVariantMap pair = pairs.at(i).toMap();
            if (pair.value(QStringLiteral("id")).toInt() != id)
                continue;
            // The maps and lists taken out above are copies, so the change is written back from
            // pair to list to group to m_groups; leaving out one step would lose the path.
            pair.insert(QStringLiteral("thumbPath"), url);
            pairs[i] = pair;
            group.insert(QStringLiteral("pagePairs"), pairs);
            m_groups[row] = group;
            return;
        }
    }
}

void pageViewGroupModel::refreshThumbnails(int lastRow)
{
    // lastRow is included and may lie past the end: with 3 groups, 5 refreshes rows 0 to 2. The
    // empty role list tells the view that any role may have changed.
    for (int row = 0; row <= lastRow && row < m_groups.size(); ++row)
        Q_EMIT dataChanged(index(row, 0), index(row, 0), {});
}

} // namespace pgr
