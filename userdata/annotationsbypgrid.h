#pragma once

#include "userdata/annotation.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace pgr {

// The annotations by pgrid while a bulk write runs (GUI thread): read once, so that
// each row written does not ask the table for its pgrid. While one is alive,
// first() answers from it; the rows saved meanwhile are told with stored() (a new
// row, or the first row of its pgrid updated), and the changes of a rolled-back
// savepoint are undone with forgetSince(mark()).
// Scopes nest; the innermost answers.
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
    static inline AnnotationsByPgrId* s_current = nullptr;
    AnnotationsByPgrId* m_previous;
    QHash<QString, Annotation> m_rows;
    // What each stored() changed: the pgrid and the row it replaced (key -1: none).
    QList<QPair<QString, Annotation>> m_changes;
};

} // namespace pgr
