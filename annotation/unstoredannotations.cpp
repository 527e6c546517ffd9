/*
 * Holds in memory, by pgrid, the annotations whose store failed, and tries them again on request.
 * Records enter through keep, directly or from an editor's text that its row refused, and leave
 * when stored, forgotten or written by storeAll. The database generation noted when the first one
 * is kept decides whether storeAll may still write them. One flag silences repeated notices to the
 * user and is cleared when the last record goes.
 */
#include "annotation/unstoredannotations.h"

#include "annotation/annotationlog.h"
#include "annotation/editortexts.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace pgr {

void UnstoredAnnotations::keep(const Annotation& record, bool created)
{
    if (m_kept.isEmpty())
        m_database = DbGeneration();
    const auto kept = m_kept.constFind(record.getPgrId());
    // Kept before it had a row, it stays new until it has one.
    const bool isNew = created || (kept != m_kept.cend() && kept->created);
    // The counter only grows: three new records get 0, 1 and 2, and keeping the second again
    // leaves it at 1, while one removed and kept later gets 3.
    const quint64 drawn = kept != m_kept.cend() ? kept->drawn : m_drawn++;
    m_kept.insert(record.getPgrId(), Kept{record, isNew, drawn});
    qCWarning(lcAnnotation) << "Annotation kept on show, not stored:" << record.getPgrId() << record.getAnnotationType()
                            << "-" << m_kept.size() << "not stored";
}

void UnstoredAnnotations::stored(const QString& pgrid)
{
    if (m_kept.remove(pgrid) > 0 && m_kept.isEmpty())
        m_told = false;
}

bool UnstoredAnnotations::forget(const QString& pgrid)
{
    if (m_kept.remove(pgrid) == 0)
        return false;
    qCInfo(lcAnnotation) << "Annotation never stored erased:" << pgrid;
    if (m_kept.isEmpty())
        m_told = false;
    return true;
}

bool UnstoredAnnotations::storeAll(const std::function<void(const Annotation&)>& announce)
{
    if (m_kept.isEmpty())
        return true;
    if (!m_database.current()) {
        // The user's session has ended since (it cannot have while these were kept: an
        // end stores first and stops when it cannot), or the database was replaced under
        // the layer: their rows are not another database's to write.
        qCWarning(lcAnnotation) << m_kept.size()
                                << "annotations never stored are lost: the database they belong to has closed";
        m_kept.clear();
        m_told = false;
        return true;
    }
    // In the order drawn: the rows' order is the order the page draws them in again.
    const QMap<QString, Kept> kept = std::exchange(m_kept, {});
    // The loop walks a local map because failed records go back into m_kept meanwhile; the
    // pointers from inOrderDrawn need a map that does not change.
    for (const Kept* one : inOrderDrawn(kept)) {
        Annotation record = one->record;
        const QString pgrid = record.getPgrId();
        // Only a record that had a row is checked, since a new one has none to find. A missing
        // row, or one with status D, drops the record for good.
        if (!one->created) {
            const QList<Annotation> rows = Annotation().findByPgrId(pgrid);
            if (rows.isEmpty() || rows.first().getRecStatus() == QLatin1String("D"))
                continue;
        }
        if (!record.save()) {
            // Put back directly, with its old number: keep would no longer find it in the emptied
            // map and would give it a new place after the others.
            m_kept.insert(pgrid, Kept{record, one->created, one->drawn});
            continue;
        }
        qCInfo(lcAnnotation) << "Annotation kept on show is stored now:" << pgrid;
        if (one->created && announce)
            announce(record);
    }
    if (!m_kept.isEmpty())
        return false;
    m_told = false;
    return true;
}

bool UnstoredAnnotations::storeEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database)
{
    if (!isTextEditor(editor))
        return true;
    if (Annotation* kept = find(pgrid)) {
        // Its record is owed already: the text goes with it.
        kept->setText(editorText(editor));
        return false;
    }
    Annotation unstored;
    // A failure that leaves `unstored` without a pgrid has nothing to keep, so it counts as done.
    if (storeTypedEditorText(pgrid, editor, database, &unstored) || unstored.getPgrId().isEmpty())
        return true;
    keep(unstored, false);
    return false;
}

void UnstoredAnnotations::addTo(QList<Annotation>& records, const QString& pageRef) const
{
    for (const Kept* kept : inOrderDrawn(m_kept)) {
        const QString pgrid = kept->record.getPgrId();
        // The old row goes even when the kept record now refers to another page; only the append
        // below depends on pageRef.
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&pgrid](const Annotation& row) { return row.getPgrId() == pgrid; }),
                      records.end());
        if (kept->record.getRef() == pageRef)
            records.append(kept->record);
    }
}

Annotation* UnstoredAnnotations::find(const QString& pgrid)
{
    const auto kept = m_kept.find(pgrid);
    return kept != m_kept.end() ? &kept->record : nullptr;
}

const Annotation* UnstoredAnnotations::find(const QString& pgrid) const
{
    const auto kept = m_kept.constFind(pgrid);
    return kept != m_kept.cend() ? &kept->record : nullptr;
}

QList<const UnstoredAnnotations::Kept*> UnstoredAnnotations::inOrderDrawn(const QMap<QString, Kept>& kept)
{
    QList<const Kept*> order;
    order.reserve(kept.size());
    for (const Kept& one : kept)
        order.append(&one);
    // The map is sorted by pgrid, not by drawing. No two numbers are equal, so an unstable sort is
    // enough.
    std::sort(order.begin(), order.end(), [](const Kept* a, const Kept* b) { return a->drawn < b->drawn; });
    return order;
}

QList<Annotation> UnstoredAnnotations::records() const
{
    QList<Annotation> all;
    all.reserve(m_kept.size());
    for (const Kept* kept : inOrderDrawn(m_kept))
        all.append(kept->record);
    return all;
}

void UnstoredAnnotations::tellOnce(QObject* owner, QWidget* parent)
{
    if (m_told || !owner)
        return;
    // The owner holds this object: the call goes with it.
    const QPointer<QWidget> over(parent);
    // Several failures can queue this before the event loop runs it; the first to run sets the
    // flag and the rest return. `over` turns null if the widget is destroyed meanwhile.
    QTimer::singleShot(0, owner, [this, over] {
        if (m_told || m_kept.isEmpty())
            return;
        tell(over);
    });
}

void UnstoredAnnotations::tell(QWidget* parent)
{
    m_told = true;
    tellAnnotationsNotStored(parent);
}

void UnstoredAnnotations::markTold()
{
    // Setting the flag with nothing kept would silence the next failure, as storeAll returns early
    // on an empty map without clearing it.
    if (!m_kept.isEmpty())
        m_told = true;
}

} // namespace pgr
