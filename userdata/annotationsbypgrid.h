#pragma once

#include "userdata/annotation.h"

#include <QHash>
#include <QList>
#include <QString>

namespace pgr {

// The annotations by pgrid while a bulk write runs (GUI thread): read once, so that
// each row written does not ask the table for its pgrid. While one is alive,
// first() answers from it; the rows saved meanwhile are told with stored() (a new
// row, or the first row of its pgrid updated), and the changes of a rolled-back
// savepoint are undone with forgetSince(mark()).
// Scopes nest; the innermost answers.
//
// A load stores tens of thousands of rows: of those only the key is kept, and the
// row is read again by its key in the rare case its pgrid comes back. Clips are
// kept whole, as the media annotations that follow look theirs up by id, and so
// are the rows read when the scope opened.
class AnnotationsByPgrId
{
public:
    AnnotationsByPgrId();
    ~AnnotationsByPgrId();
    AnnotationsByPgrId(const AnnotationsByPgrId&) = delete;
    AnnotationsByPgrId& operator=(const AnnotationsByPgrId&) = delete;

    // The first row (lowest key, any status) with the pgrid, or a new annotation
    // (key -1); without an open scope, the table is asked.
    static Annotation first(const QString& pgrid);
    static void stored(const Annotation& annotation);
    static qsizetype mark();
    static void forgetSince(qsizetype mark);

private:
    // What one stored() changed, to undo it.
    struct Change
    {
        QString pgrid;
        // The key the pgrid had before (-1: none).
        int previousKey = -1;
        // Whether a whole row of the pgrid was set aside (the last of m_replaced).
        bool replaced = false;
    };

    static inline AnnotationsByPgrId* s_current = nullptr;
    AnnotationsByPgrId* m_previous;
    // The key of the first row of each pgrid.
    QHash<QString, int> m_keys;
    // The rows kept whole, by pgrid.
    QHash<QString, Annotation> m_rows;
    QList<Change> m_changes;
    // The whole rows that stored() replaced, in the order of m_changes.
    QList<Annotation> m_replaced;
};

} // namespace pgr
