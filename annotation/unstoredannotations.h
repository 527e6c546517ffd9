#pragma once

#include "foundation/dbwork.h"
#include "userdata/annotation.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace pgr {

// The user's annotations a layer has on show that their records could not take (a full
// disk, a database that refuses writes): drawings, icons, links and editor texts. The
// layer keeps them here, draws them from here when their page comes back, stores them
// at the next chance, and tells the user once, until all are stored; then a later
// failure is told again. They belong to the database open when the first was kept:
// once it has closed they are written nowhere (and their loss is logged).
class UnstoredAnnotations
{
public:
    // Kept as `record` holds it now (replacing what was kept of the same pgrid);
    // `created`: it has no row yet, and is announced once it has.
    void keep(const Annotation& record, bool created);
    // Its row holds it now: what was kept of it, older, goes.
    void stored(const QString& pgrid);
    // Let go without a store (the eraser took it); true when it was kept.
    bool forget(const QString& pgrid);
    // Stores every one kept, in the order drawn; `announce` runs for each new one stored. One whose row was
    // taken away meanwhile (erased) is not brought back. True when none is left.
    bool storeAll(const std::function<void(const Annotation&)>& announce);
    // What was typed into `editor`, a note's or text area's of the annotation `pgrid`
    // (any other widget holds nothing to store): stored into its row
    // (pgr::storeTypedEditorText), or, when its record is kept or its row refuses it,
    // kept with the rest; false then. An editor of a database closed since has nowhere
    // to store (and says so): true.
    bool storeEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database);
    // All that is kept, added to `records` (the rows of the page `pageRef` as read),
    // in place of the rows they replace, in the order drawn.
    void addTo(QList<Annotation>& records, const QString& pageRef) const;

    bool isEmpty() const { return m_kept.isEmpty(); }
    qsizetype size() const { return m_kept.size(); }
    bool contains(const QString& pgrid) const { return m_kept.contains(pgrid); }
    // The record kept of `pgrid`, or null; one the layer may change (an editor's text).
    Annotation* find(const QString& pgrid);
    const Annotation* find(const QString& pgrid) const;
    // In the order drawn: the first kept first (one kept again keeps its place).
    QList<Annotation> records() const;

    // Tells the user over `parent`, once: queued on `owner`, which holds this object (a
    // store fails inside a mouse handler), and only while something is still kept then.
    void tellOnce(QObject* owner, QWidget* parent);
    // Tells the user now, whatever was told before (an end that stops on it says why).
    void tell(QWidget* parent);
    // The screen told the user itself: not told again until all are stored.
    void markTold();

private:
    struct Kept
    {
        Annotation record;
        bool created = false;
        // Where it was drawn among the others kept: a drawing over another is stored,
        // and so drawn again, after it.
        quint64 drawn = 0;
    };
    // The kept ones in the order drawn.
    static QList<const Kept*> inOrderDrawn(const QMap<QString, Kept>& kept);

    QMap<QString, Kept> m_kept;
    quint64 m_drawn = 0;
    DbGeneration m_database;
    bool m_told = false;
};

} // namespace pgr
