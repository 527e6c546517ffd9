// The annotation layer's side of the user's work that its records do not hold: drawings,
// icons and editor texts whose store failed (a full disk, a database that refuses
// writes) stay on show and come back with their pages, the user hears of it once, and
// they are stored at the next chance: the next press on the layer, a page update, the
// store a screen asks for before it goes or the user's session ends.

#include "annotation/annotationlog.h"
#include "annotation/editortexts.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "annotation/toolsview.h"

#include <QDebug>
#include <QTimer>

#include <utility>

void ToolsView::annotationStored(const pgr::Annotation& annotation, bool created, bool stored)
{
    if (!stored) {
        keepUnstored(annotation, created);
        return;
    }
    // What was kept of it is older than what its record holds now.
    if (unstoredWork.remove(annotation.getPgrId()) > 0 && unstoredWork.isEmpty())
        toldNotStored = false;
}

void ToolsView::keepUnstored(const pgr::Annotation& record, bool created)
{
    if (unstoredWork.isEmpty())
        unstoredDatabase = pgr::DbGeneration();
    const auto kept = unstoredWork.constFind(record.getPgrId());
    // Kept before it had a record, it stays new until it has one.
    const bool isNew = created || (kept != unstoredWork.cend() && kept->created);
    unstoredWork.insert(record.getPgrId(), Unstored{record, isNew});
    // The pages read again draw it from what is kept.
    reloadAnnotations = true;
    qCWarning(lcAnnotation) << "Annotation kept on show, not stored:" << record.getPgrId() << record.getAnnotationType()
                            << "-" << unstoredWork.size() << "not stored";
    tellNotStoredOnce();
}

bool ToolsView::storeUnstoredWork()
{
    if (unstoredWork.isEmpty())
        return true;
    if (!unstoredDatabase.current()) {
        // The user's session has ended since (it could not have, with this kept: an end
        // stores first and stops when it cannot), or the database was replaced under the
        // layer: its rows are not another database's to write.
        qCWarning(lcAnnotation) << unstoredWork.size()
                                << "annotations never stored are lost: the database they belong to has closed";
        unstoredWork.clear();
        toldNotStored = false;
        return true;
    }
    const QMap<QString, Unstored> kept = std::exchange(unstoredWork, {});
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        pgr::Annotation record = it->record;
        // Erased since (the eraser took its stored row away): nothing to bring back.
        if (!it->created) {
            const QList<pgr::Annotation> rows = pgr::Annotation().findByPgrId(it.key());
            if (rows.isEmpty() || rows.first().getRecStatus() == QLatin1String("D"))
                continue;
        }
        if (!record.save()) {
            unstoredWork.insert(it.key(), Unstored{record, it->created});
            continue;
        }
        qCInfo(lcAnnotation) << "Annotation kept on show is stored now:" << it.key();
        reloadAnnotations = true;
        if (it->created)
            annotationCreated(record);
    }
    if (!unstoredWork.isEmpty())
        return false;
    toldNotStored = false;
    return true;
}

bool ToolsView::forgetUnstored(const QString& pgrid)
{
    if (unstoredWork.remove(pgrid) == 0)
        return false;
    qCInfo(lcAnnotation) << "Annotation never stored erased:" << pgrid;
    reloadAnnotations = true;
    if (unstoredWork.isEmpty())
        toldNotStored = false;
    return true;
}

bool ToolsView::storeOpenEditorTexts()
{
    bool stored = true;
    for (auto it = overlayByAnnotation.cbegin(); it != overlayByAnnotation.cend(); ++it) {
        QWidget* editor = it.value();
        const bool textEditor = qobject_cast<NoteEditorWidget*>(editor) || qobject_cast<TextEditorWidget*>(editor);
        if (!textEditor)
            continue;
        const auto kept = unstoredWork.find(it.key());
        if (kept != unstoredWork.end()) {
            // Its record is owed already: the text goes with it.
            kept->record.setText(pgr::editorText(editor));
            stored = false;
            continue;
        }
        pgr::Annotation unstored;
        // An editor of a database closed since has nowhere to store (and says so).
        if (!pgr::storeTypedEditorText(it.key(), editor, editorsDatabase, &unstored) &&
            !unstored.getPgrId().isEmpty()) {
            keepUnstored(unstored, false);
            stored = false;
        }
    }
    return stored;
}

bool ToolsView::storePendingWork()
{
    // The kept records first: an editor's text joins its record as kept, and goes with it.
    const bool drawings = storeUnstoredWork();
    const bool texts = storeOpenEditorTexts();
    return drawings && texts && unstoredWork.isEmpty();
}

bool ToolsView::storePendingWorkOrTell()
{
    if (storePendingWork())
        return true;
    tellNotStored();
    return false;
}

void ToolsView::tellNotStoredOnce()
{
    if (toldNotStored)
        return;
    QTimer::singleShot(0, this, [this] {
        if (toldNotStored || unstoredWork.isEmpty())
            return;
        tellNotStored();
    });
}

void ToolsView::tellNotStored()
{
    toldNotStored = true;
    pgr::tellAnnotationsNotStored(this);
}

QList<pgr::Annotation> ToolsView::recordsOf(const QString& pgrid) const
{
    const auto kept = unstoredWork.constFind(pgrid);
    if (kept != unstoredWork.cend())
        return {kept->record};
    return pgr::Annotation().findByPgrId(pgrid);
}

void ToolsView::addUnstoredToDraw()
{
    for (const Unstored& kept : std::as_const(unstoredWork)) {
        const pgr::Annotation& record = kept.record;
        const QString pgrid = record.getPgrId();
        // Its row, read with the page, holds less than what is on show.
        leftAnnotations.remove(pgrid);
        pageAnnotations.remove(pgrid);
        rightAnnotations.remove(pgrid);
        const QString ref = record.getRef();
        if (!isSinglePageMode()) {
            if (!currentPair.first.isEmpty() && ref == currentPair.first.pgrId())
                pageAnnotations.insert(pgrid, record);
            else if (!currentPair.second.isEmpty() && ref == currentPair.second.pgrId())
                rightAnnotations.insert(pgrid, record);
            continue;
        }
        if (currentPage.isEmpty())
            continue;
        if (ref == currentPage.pgrId()) {
            pageAnnotations.insert(pgrid, record);
            continue;
        }
        // The part of a neighbour's drawing that runs onto the page shown alone.
        if (record.getOverflowRef() != currentPage.pgrId())
            continue;
        const std::optional<pgr::PageInfo> before = neighbour(-1);
        const std::optional<pgr::PageInfo> after = neighbour(1);
        if (before && before->pgrId() == ref)
            leftAnnotations.insert(pgrid, record);
        else if (after && after->pgrId() == ref)
            rightAnnotations.insert(pgrid, record);
    }
}
