/*
 * Builds contents entries of five kinds through one factory each and tells listeners when an
 * entry's fold, ready or busy state changes. A factory fills only the fields its kind uses and
 * leaves the others at their defaults. The tree itself is put together afterwards by the caller,
 * with addChild() and addResource().
 */
#include "library/tocentry.h"

#include "catalog/unit.h"
#include "content/unitconfig.h"

#include <QDebug>

TocEntry::TocEntry(QObject* parent) : QObject(parent) {}

// As with the other factories, the parent owns the new entry; with a null parent the caller does.
TocEntry* TocEntry::createFromSection(QString unitPgrid, QString title, QObject* parent)
{
    auto* e = new TocEntry(parent);
    e->m_type = Section;
    e->m_unitPgrid = std::move(unitPgrid);
    e->m_title = std::move(title);
    return e;
}

TocEntry* TocEntry::createFromUnit(QString isbn, QString unitPgrid, QString title, QObject* parent)
{
    auto* e = new TocEntry(parent);
    e->m_type = Unit;
    // Copied, not moved, because the lookup below still needs it. The isbn serves that lookup only
    // and is not kept.
    e->m_unitPgrid = unitPgrid;
    e->m_title = std::move(title);
    try {
        // Set directly, without a signal, as nobody can be connected to the new entry yet. Only a
        // thrown QString is caught; other exceptions reach the caller.
        e->m_ready = pgr::UnitConfig::isPresent(pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn));
    } catch (const QString&) {
        // A listed unit without a record: the chapter's state decides right after.
        e->m_ready = false;
    }
    return e;
}

TocEntry* TocEntry::createFromHeader(QString unitPgrid, QString title, QString label, QString entryIndex,
                                     QString page, QObject* parent)
{
    auto* e = new TocEntry(parent);
    e->m_type = Header;
    e->m_unitPgrid = std::move(unitPgrid);
    e->m_title = std::move(title);
    e->m_label = std::move(label);
    e->m_entryIndex = std::move(entryIndex);
    e->m_page = std::move(page);
    return e;
}

TocEntry* TocEntry::createFromResource(QString pgrid, QString unitPgrid, QString title, QString icon,
                                       QString itemType, QObject* parent)
{
    auto* e = new TocEntry(parent);
    e->m_type = Resource;
    e->m_pgrid = std::move(pgrid);
    e->m_unitPgrid = std::move(unitPgrid);
    e->m_title = std::move(title);
    e->m_icon = std::move(icon);
    e->m_itemType = std::move(itemType);
    return e;
}

TocEntry* TocEntry::createFromSeparator(QObject* parent)
{
    auto* e = new TocEntry(parent);
    e->m_type = Separator;
    return e;
}

void TocEntry::setCollapsed(bool value)
{
    // Emitting only on a real change matters here: TocRowModel rebuilds the entry's nested rows on
    // each collapsedChanged.
    if (value == m_collapsed)
        return;
    m_collapsed = value;
    Q_EMIT collapsedChanged();
}

void TocEntry::setReady(bool value)
{
    if (value == m_ready)
        return;
    m_ready = value;
    Q_EMIT readyChanged();
}

void TocEntry::setBusy(bool value)
{
    if (value == m_busy)
        return;
    m_busy = value;
    Q_EMIT busyChanged();
}

QList<QObject*> TocEntry::children() const
{
    // The list is copied with each pointer converted to its base, since a list of TocEntry
    // pointers is not itself a list of QObject pointers.
    return QList<QObject*>(m_children.cbegin(), m_children.cend());
}

QList<QObject*> TocEntry::resources() const
{
    return QList<QObject*>(m_resources.cbegin(), m_resources.cend());
}
