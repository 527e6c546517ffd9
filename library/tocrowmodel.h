#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class TocEntry;

// The rows of one tab of the table of contents, as its list shows them: an entry's row,
// then, while it is unfolded, its headings (three levels) and its resources. Made in one
// pass over the entries, and an entry folded or unfolded takes its rows out or puts them
// in at once, so a view of the rows costs the rows in view whatever the entries hold.
class TocRowModel : public QAbstractListModel
{
    Q_OBJECT
    // The entries (TocEntry) of the tab.
    Q_PROPERTY(QList<QObject*> entries READ entries WRITE setEntries NOTIFY entriesChanged)

public:
    enum Role { EntryRole = Qt::UserRole + 1, KindRole, LevelRole, IndentRole, GapRole };

    explicit TocRowModel(QObject* parent = nullptr);

    QList<QObject*> entries() const;
    void setEntries(const QList<QObject*>& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void entriesChanged();

private:
    enum class Kind : quint8 { Entry, Header, Resource };
    struct Row
    {
        QPointer<TocEntry> entry;
        Kind kind = Kind::Entry;
        quint8 level = 0;
        quint8 indent = 0;
        quint8 gap = 0;
    };

    // The headings and resources of `entry` while it is unfolded, appended to `into`.
    static void appendNested(const TocEntry& entry, QList<Row>& into);
    static Row entryRow(TocEntry* entry);
    // Shows or hides the headings and resources of the entry at `index`.
    void refold(int index);

    QList<QPointer<TocEntry>> m_entries;
    QList<QMetaObject::Connection> m_folds;
    QList<Row> m_rows;
    // The rows of each entry, its own and its nested ones.
    QList<int> m_counts;
};
