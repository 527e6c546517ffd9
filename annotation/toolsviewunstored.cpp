// The annotation layer's side of the user's work that its records do not hold: drawings,
// icons and editor texts whose store failed (a full disk, a database that refuses
// writes) stay on show and come back with their pages, the user hears of it once, and
// they are stored at the next chance: the next press on the layer, a page update, the
// store a screen asks for before it goes or the user's session ends.

#include "annotation/toolsview.h"

void ToolsView::annotationStored(const pgr::Annotation& annotation, bool created, bool stored)
{
    if (!stored) {
        keepUnstored(annotation, created);
        return;
    }
    unstoredWork.stored(annotation.getPgrId());
}

void ToolsView::keepUnstored(const pgr::Annotation& record, bool created)
{
    unstoredWork.keep(record, created);
    // The pages read again draw it from what is kept.
    reloadAnnotations = true;
    unstoredWork.tellOnce(this, this);
}

bool ToolsView::storeUnstoredWork()
{
    if (unstoredWork.isEmpty())
        return true;
    // The items on show have their rows from now on.
    reloadAnnotations = true;
    return unstoredWork.storeAll([this](const pgr::Annotation& record) { annotationCreated(record); });
}

bool ToolsView::forgetUnstored(const QString& pgrid)
{
    if (!unstoredWork.forget(pgrid))
        return false;
    reloadAnnotations = true;
    return true;
}

bool ToolsView::storeOpenEditorTexts()
{
    bool stored = true;
    for (auto it = overlayByAnnotation.cbegin(); it != overlayByAnnotation.cend(); ++it)
        stored = unstoredWork.storeEditorText(it.key(), it.value(), editorsDatabase) && stored;
    if (!stored) {
        reloadAnnotations = true;
        unstoredWork.tellOnce(this, this);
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
    unstoredWork.tell(this);
    return false;
}

QList<pgr::Annotation> ToolsView::recordsOf(const QString& pgrid) const
{
    if (const pgr::Annotation* kept = unstoredWork.find(pgrid))
        return {*kept};
    return pgr::Annotation().findByPgrId(pgrid);
}

void ToolsView::addUnstoredToDraw()
{
    const QList<pgr::Annotation> kept = unstoredWork.records();
    for (const pgr::Annotation& record : kept) {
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
