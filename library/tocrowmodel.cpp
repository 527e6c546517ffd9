/*
 * Flattens a tree of contents entries into one list of rows, each with its level, indent and gap.
 * setEntries() rebuilds the whole list, while a change of one entry's fold leads to refold(),
 * which replaces only the rows below that entry. m_entries and m_counts run in step, one place per
 * object given, and the counts add up to the number of rows, so an entry's first row is the sum of
 * the counts before it.
 */
#include "library/tocrowmodel.h"

#include "library/tocentry.h"

namespace {

constexpr quint8 kGapBetween = 3;
constexpr quint8 kGapAfterLast = 5;
constexpr quint8 kGapFolded = 8;

} // namespace

TocRowModel::TocRowModel(QObject* parent) : QAbstractListModel(parent) {}

TocRowModel::Row TocRowModel::entryRow(TocEntry* entry)
{
    const bool nested = !entry->children().isEmpty() || !entry->resources().isEmpty();
    // The gap depends on what follows: 8 for a folded entry with something nested, 3 for an open
    // one, 5 for an entry with nothing below it.
    return {entry, Kind::Entry, 0, 10, nested ? (entry->collapsed() ? kGapFolded : kGapBetween) : kGapAfterLast};
}

// Headings come first, down to three levels, and then the entry's own resources. Only this entry's
// fold is looked at: the flags of the headings and any resources of theirs play no part.
void TocRowModel::appendNested(const TocEntry& entry, QList<Row>& into)
{
    if (entry.collapsed())
        return;
    const qsizetype first = into.size();
    for (QObject* one : entry.children()) {
        auto* heading = qobject_cast<TocEntry*>(one);
        if (!heading)
            continue;
        into.append({heading, Kind::Header, 1, 20, kGapBetween});
        for (QObject* two : heading->children()) {
            auto* second = qobject_cast<TocEntry*>(two);
            if (!second)
                continue;
            into.append({second, Kind::Header, 2, 45, kGapBetween});
            // A second-level heading without an index puts its children at 90, one with an index
            // at 75.
            const quint8 thirdIndent = 45 + (second->entryIndex().isEmpty() ? 45 : 30);
            for (QObject* three : second->children()) {
                if (auto* third = qobject_cast<TocEntry*>(three))
                    into.append({third, Kind::Header, 3, thirdIndent, kGapBetween});
            }
        }
    }
    for (QObject* one : entry.resources()) {
        if (auto* resource = qobject_cast<TocEntry*>(one))
            into.append({resource, Kind::Resource, 0, 20, kGapBetween});
    }
    // Only if rows were added here: otherwise the last row belongs to someone else, such as the
    // entry's own row in setEntries().
    if (into.size() > first)
        into.last().gap = kGapAfterLast;
}

QList<QObject*> TocRowModel::entries() const
{
    QList<QObject*> entries;
    entries.reserve(m_entries.size());
    // An entry destroyed meanwhile comes out as null, so the positions stay those of the list
    // given.
    for (const QPointer<TocEntry>& entry : m_entries)
        entries.append(entry.data());
    return entries;
}

void TocRowModel::setEntries(const QList<QObject*>& entries)
{
    // The old connections carry positions in the old list; left alive, they would refold the wrong
    // entry or run twice for one kept in the new list.
    for (const QMetaObject::Connection& fold : std::as_const(m_folds))
        disconnect(fold);
    m_folds.clear();
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(entries.size());
    m_rows.clear();
    m_counts.clear();
    m_counts.reserve(entries.size());
    for (QObject* object : entries) {
        auto* entry = qobject_cast<TocEntry*>(object);
        m_entries.append(entry);
        if (!entry) {
            // An object that is no TocEntry gets no row but keeps its place: an entry with two
            // nested rows, a null and a plain entry give counts 3, 0, 1, and the last starts at
            // row 3.
            m_counts.append(0);
            continue;
        }
        const qsizetype before = m_rows.size();
        m_rows.append(entryRow(entry));
        appendNested(*entry, m_rows);
        m_counts.append(int(m_rows.size() - before));
        const int index = int(m_counts.size() - 1);
        m_folds.append(connect(entry, &TocEntry::collapsedChanged, this, [this, index] { refold(index); }));
    }
    endResetModel();
    Q_EMIT entriesChanged();
}

// Works from the current collapsed flag, not by toggling: the old nested rows go and whatever
// appendNested() yields now comes in.
void TocRowModel::refold(int index)
{
    TocEntry* entry = m_entries.value(index).data();
    if (!entry || index >= m_counts.size() || m_counts.at(index) == 0)
        return;
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += m_counts.at(i);
    const int nestedBefore = m_counts.at(index) - 1;
    if (nestedBefore > 0) {
        // Both ends are inclusive: an entry at row 4 with three nested rows removes 5 to 7.
        beginRemoveRows({}, start + 1, start + nestedBefore);
        m_rows.remove(start + 1, nestedBefore);
        endRemoveRows();
    }
    QList<Row> nested;
    appendNested(*entry, nested);
    if (!nested.isEmpty()) {
        beginInsertRows({}, start + 1, start + int(nested.size()));
        // Room is made in one step with empty rows and then filled, so the rows behind move only
        // once.
        m_rows.insert(start + 1, nested.size(), Row());
        std::move(nested.begin(), nested.end(), m_rows.begin() + start + 1);
        endInsertRows();
    }
    m_counts[index] = 1 + int(nested.size());
    // The entry's own row stays in place, but its gap changes with the fold, between 8 and 3, so
    // only that role is announced.
    m_rows[start] = entryRow(entry);
    const QModelIndex row = createIndex(start, 0);
    Q_EMIT dataChanged(row, row, {GapRole});
}

int TocRowModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TocRowModel::data(const QModelIndex& index, int role) const
{
    // Refuses an index that is out of range, has a parent or comes from another model, so the
    // lookup below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case EntryRole:
        return QVariant::fromValue<QObject*>(row.entry.data());
    case KindRole:
        return row.kind == Kind::Entry    ? QStringLiteral("entry")
               : row.kind == Kind::Header ? QStringLiteral("header")
                                          : QStringLiteral("resource");
    case LevelRole:
        return int(row.level);
    case IndentRole:
        return int(row.indent);
    case GapRole:
        return int(row.gap);
    default:
        return {};
    }
}

QHash<int, QByteArray> TocRowModel::roleNames() const
{
    return {{EntryRole, "entry"}, {KindRole, "kind"}, {LevelRole, "level"}, {IndentRole, "indent"}, {GapRole, "gap"}};
}
