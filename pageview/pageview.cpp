// The page view: opening a unit, navigation, the reader position, the replay of a
// request after a download, keys and the unit contents check.
#include "pageview/pageview.h"

#include "catalog/toolconfig.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "docview/plugins/pdfplugin.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "legends/mapimporter.h"
#include "legends/resourceschecker.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pagetextloader.h"
#include "pageview/pageviewlog.h"
#include "pageview/textclipboard.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QRegularExpression>

PageView::PageView(QWidget* parent) : ToolsView(parent), texts(std::make_unique<PageTextLoader>())
{
    setMouseTracking(true);
    // openUnit reads pageChosen as soon as openDocument returns, so this slot has to run inside
    // that call; a queued connection would make every opening look failed.
    connect(this, &DOCView::openDocumentOk, this, &PageView::on_documentOpened);
}

PageView::~PageView()
{
    // Closing comes first because it moves an open window into releasedCallouts, where the loop
    // below deletes it along with windows whose deleteLater has not run yet. Entries already
    // deleted have become null, and deleting null does nothing.
    closeCallout(false);
    for (const QPointer<QGraphicsWidget>& proxy : std::as_const(releasedCallouts))
        delete proxy.data();
    showHandCursor(false);
    removeDrawn();
}

// Looked up afresh from the unit on every call, so no pointer to a chapter is kept between calls.
// The result is null without a library, and callers check for that.
Chapter* PageView::chapter() const
{
    return Globals::library ? Globals::library->findChapter(unit) : nullptr;
}

bool PageView::openUnit(const pgr::Unit& _unit, int _page)
{
    qCDebug(lcPageview) << "PageView::openUnit" << _unit.getVolumeIsbn() << _unit.getPgrid();
    // Set before anything else, because chapter() and the slot that runs during openDocument both
    // work from this member.
    unit = _unit;
    Chapter* found = chapter();
    if (!found) {
        qCWarning(lcPageview) << "PageView::openUnit: no chapter for unit" << _unit.getPgrid();
        return false;
    }
    // The document's path comes from the unit's own lookups, which keep it inside the
    // unit's folder.
    const QPair<QString, QString> document = found->documentAbsolutePath(true);
    requestedPage = _page;
    pageChosen = false;
    // The reading of the former document ends before the new one opens. The flag set next makes
    // setPage start a new reading at the first picture that follows.
    texts->stop();
    textsPending = true;
    ToolsView::openDocument(document.first, found->docStructure(), document.second, false);
    // Only showFirstPage sets this flag, so it is still false both when the document did not open
    // and when the requested page is not in the unit.
    if (!pageChosen) {
        qCWarning(lcPageview) << "cannot open unit" << _unit.getPgrid() << "at page" << _page;
        return false;
    }
    qCDebug(lcPageview) << "openUnitok";
    return true;
}

// Reads the items of all the unit's pages at once, unlike itemsOfPage. Clearing the pending flag
// first means that itemsOfPage answers from the map alone from then on, and a page that is not in
// it has no items.
void PageView::fillPageItems(Chapter* found)
{
    pageItemsPending = false;
    pageItems.clear();
    if (!found)
        return;
    for (pgr::PageInfo page : found->docStructure().getPages())
        pageItems.insert(page.pgrId(), found->pageItemsForPage(page));
}

QList<pgr::PageItem> PageView::itemsOfPage(const pgr::PageInfo& page) const
{
    const QString pgrid = page.pgrId();
    const auto kept = pageItems.constFind(pgrid);
    // A page is read from the chapter only while items are pending; otherwise an unknown page
    // gives an empty list. An empty page is never looked up.
    if (kept != pageItems.cend() || !pageItemsPending || page.isEmpty())
        return kept != pageItems.cend() ? kept.value() : QList<pgr::PageItem>();
    Chapter* found = chapter();
    pgr::PageInfo asked = page;
    const QList<pgr::PageItem> items = found ? found->pageItemsForPage(asked) : QList<pgr::PageItem>();
    // An empty result is kept too, so a page without items is not asked for again at every redraw.
    pageItems.insert(pgrid, items);
    return items;
}

QMap<QString, QList<pgr::PageItem>> PageView::unitPageItems() const
{
    // Completes the map on first demand: itemsOfPage skips the pages already kept and reads the
    // rest. The flag is cleared even when there is no chapter, and the map is then returned as it
    // stands.
    if (pageItemsPending) {
        if (Chapter* found = chapter()) {
            for (const pgr::PageInfo& page : found->docStructure().getPages())
                itemsOfPage(page);
        }
        pageItemsPending = false;
    }
    return pageItems;
}

void PageView::on_documentOpened()
{
    qCDebug(lcPageview) << "on_documentOpened";
    Chapter* found = chapter();
    // The items of the unit's pages are read as the pages show: the first page cycle
    // reads those of the pages on show only, while their render is under way.
    pageItems.clear();
    pageItemsPending = true;
    showFirstPage(found);
}

// Picks the page in this order: the one requested, the one last read if the stored unit is this
// one, then the first. Only a requested page that is missing counts as a failure; trouble with the
// stored position falls back to the first page.
void PageView::showFirstPage(Chapter* found)
{
    const pgr::DocStructure structure = getDocStructure();
    if (requestedPage != -1) {
        // The document view never throws on a missing page: look the page up first,
        // so that a page the unit lacks is reported to openUnit's caller.
        try {
            structure.getPageWithPhysIndex(requestedPage);
        } catch (const pgr::PageNotFound&) {
            qCWarning(lcPageview) << "requested page" << requestedPage << "is not a page of unit" << unit.getPgrid();
            return;
        }
        // The call goes to this class's own goToPhys, which also writes the reader position; the
        // fallbacks below call ToolsView directly and skip that step.
        goToPhys(requestedPage);
        pageChosen = true;
        return;
    }
    // Set before the stored position is tried, since each path from here on ends with a page
    // shown, the catch branches included.
    pageChosen = true;
    try {
        pgr::PgConfig* config = pgr::PgConfig::getInstance();
        const int lastUnit = config->findOne(QString::fromLatin1(pgr::keys::lastViewedUnit)).toInt();
        if (found && lastUnit == found->unitID()) {
            const int lastPage = config->findOne(QString::fromLatin1(pgr::keys::lastViewedPage)).toInt();
            // Called only for its exception. If the stored page is 12 and the unit has pages 20 to
            // 40, the lookup throws PageNotFound and the first page is shown instead.
            structure.getPageWithPhysIndex(lastPage);
            ToolsView::goToPhys(lastPage);
        } else {
            ToolsView::goToFirst();
        }
    } catch (const QString&) {
        qCInfo(lcPageview) << "CATCH";
        ToolsView::goToFirst();
    } catch (const pgr::PageNotFound&) {
        qCInfo(lcPageview) << "CATCH";
        ToolsView::goToFirst();
    }
}

void PageView::goToPhys(int sourcePageNumber)
{
    // Closing with false also forgets the callout's stored map, so refreshCallout has nothing to
    // put back on the new page. The other navigation and mode overrides below close it first for
    // the same reason.
    closeCallout(false);
    // The page is shown first: the reader position is written while its picture renders.
    ToolsView::goToPhys(sourcePageNumber);
    if (Chapter* found = chapter()) {
        const pgr::Unit record = found->unit();
        pgr::PgConfig* config = pgr::PgConfig::getInstance();
        storeReaderPosition(true);
        config->setConfig(QString::fromLatin1(pgr::keys::lastViewedVolume), record.getVolumeId());
        // The lookup serves only to find out whether the key exists. When it throws a QString,
        // both first-view keys are written as "true"; otherwise neither is touched, so a stored
        // value is not overwritten.
        try {
            config->findOne(QString::fromLatin1(pgr::keys::lastViewedPageFirstView));
        } catch (const QString&) {
            config->setConfig(QString::fromLatin1(pgr::keys::lastViewedPageFirstView), QStringLiteral("true"));
            config->setConfig(QString::fromLatin1(pgr::keys::lastViewedUnitFirstView), QStringLiteral("true"));
        }
    }
}

void PageView::goToPgrId(QString pgrid)
{
    closeCallout(false);
    ToolsView::goToPgrId(pgrid);
}

void PageView::goToLabel(QString label)
{
    closeCallout(false);
    ToolsView::goToLabel(label);
}

void PageView::goToNext()
{
    closeCallout(false);
    ToolsView::goToNext();
}

void PageView::goToPrev()
{
    closeCallout(false);
    ToolsView::goToPrev();
}

void PageView::goToFirst()
{
    closeCallout(false);
    ToolsView::goToFirst();
}

void PageView::goToLast()
{
    closeCallout(false);
    ToolsView::goToLast();
}

void PageView::setPagePresentationMode(DOCPagePresentationMode mode)
{
    closeCallout(false);
    ToolsView::setPagePresentationMode(mode);
}

void PageView::setPageViewMode(DOCPageViewMode mode)
{
    closeCallout(false);
    ToolsView::setPageViewMode(mode);
}

QPair<int, int> PageView::getCurrentPages()
{
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    return {pair.first.sourcePageNumber(), pair.second.sourcePageNumber()};
}

// Swaps the document for the annotated or plain one of the same unit. Without a chapter or a path
// the open document stays, its text reading goes on, and only the page is refreshed.
void PageView::reopen(bool annotated)
{
    qCInfo(lcPageview) << "reopening annotated";
    if (Chapter* found = chapter()) {
        const QString path = found->documentAbsolutePath(annotated).first;
        if (!path.isEmpty()) {
            texts->stop();
            textsPending = true;
            DOCView::reopen(path);
        }
    }
    refreshCurrentPage(true);
}

void PageView::setPage(QPixmap pixmap)
{
    ToolsView::setPage(pixmap);
    if (!textsPending)
        return;
    // Used up by the first picture after an opening, whatever the plugin, so later pictures of the
    // same document return above and do not restart the reading.
    textsPending = false;
    auto* pdf = qobject_cast<PDFPlugin*>(getPlugin());
    if (!pdf)
        return;
    // Read after the first picture, once its event is over, so that neither the reading
    // nor starting its thread delays the picture. A document opened again meanwhile
    // reads its own texts after its own picture.
    std::weak_ptr<pgr::pdflib::Document> document = pdf->pdfDocument();
    // The queued call holds only a weak pointer, so it does not keep a closed document alive. It
    // starts the reading only if no newer opening is pending, the document still exists and the
    // plugin still shows that same one.
    QMetaObject::invokeMethod(
        this,
        [this, document] {
            const auto* now = qobject_cast<PDFPlugin*>(getPlugin());
            const auto opened = document.lock();
            if (!textsPending && opened && now && now->pdfDocument() == opened)
                texts->start(opened);
        },
        Qt::QueuedConnection);
}

bool PageView::waitForPageTexts(int milliseconds)
{
    return texts->wait(milliseconds);
}

void PageView::on_UpdateLegendIcon(int)
{
    // Raised before the refresh, so that the status is already on while the page is drawn again.
    refreshLegendStatus = true;
    refreshCurrentPage(true);
}

void PageView::setRefreshStatus(bool)
{
    refreshLegendStatus = false;
}

void PageView::addResouceMissing(QString name)
{
    missingResources.append(name);
}

void PageView::askFromMissingResourcesRequest()
{
    // The names stay in the list after the signal; refreshPageView empties it once the request has
    // been replayed.
    Q_EMIT resource404NotFound(missingResources, unit);
}

void PageView::setPendingAction(const QString& type, const QMap<QString, QVariant>& data)
{
    actionType = type;
    // A named action and a click are alternative requests to replay. The named one is tested first
    // in refreshPageView, and dropping the click here leaves just one of them stored.
    pendingClick.reset();
    actionData = data;
}

// Carries on after a download in a fixed order: read the items again, redraw the page, then replay
// the stored request. The redraw comes before the replay because freshCalloutMap takes the new
// item from itemData.
void PageView::refreshPageView()
{
    // The download may have brought new page items.
    fillPageItems(chapter());
    qCInfo(lcPageview) << "actionType" << actionType;
    refreshCurrentPage(true);
    if (actionType == QLatin1String("audio")) {
        QMap<QString, QVariant> info;
        info.insert(QStringLiteral("chapter_pgrid"), unit.getDirName());
        info.insert(QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle());
        info.insert(QStringLiteral("title"), actionData.value(QStringLiteral("asset")));
        info.insert(QStringLiteral("pgrid"), actionData.value(QStringLiteral("pgrid")));
        info.insert(QStringLiteral("isbn"), unit.getVolumeIsbn());
        Q_EMIT openAudioRequested(actionData.value(QStringLiteral("assetAbsolutePath")).toString(),
                                  actionData.value(QStringLiteral("pgrid")).toString(), info);
    } else if (actionType == QLatin1String("map")) {
        on_mapTemplateRequested(getPage(), actionData.value(QStringLiteral("pgrid")).toString(),
                                actionData.value(QStringLiteral("assetAbsolutePath")).toString());
    } else if (actionType == QLatin1String("callout")) {
        openCallout(QStringLiteral("callout"), freshCalloutMap(actionData), QPoint(0, 0));
    } else if (const std::optional<QPointF> click = pendingClick) {
        // The click that found files missing, at the same view point.
        handlePageItemClicked(click->x(), click->y());
    }
    // Cleared after the replay, which still needs the action type and click. A request is thus
    // replayed once: names or actions recorded again during the replay are dropped here too.
    actionType.clear();
    pendingClick.reset();
    missingResources.clear();
}

QMap<QString, QVariant> PageView::freshCalloutMap(QMap<QString, QVariant> map)
{
    // The callout's files were looked up before the download: a file that was missing
    // then has no path with its ending. The item as read again finds them.
    const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
    // An item that is no longer among those drawn cannot be refreshed, so its map goes back
    // unchanged.
    if (!itemData.contains(pgrid))
        return map;
    const QMap<QString, QVariant> fresh = itemData.value(pgrid);
    // Only the callout's items and the image path and suffix are replaced; the other entries, such
    // as the page side and link, stay as they were at the first opening.
    map.insert(QStringLiteral("calloutItems"), fresh.value(QStringLiteral("calloutItems")));
    Chapter* found = chapter();
    const QString img = fresh.value(QStringLiteral("img")).toString();
    if (found && !img.isEmpty()) {
        // The image name is looked up with three possible endings, and the pair that comes back
        // gives the path first and the suffix found second.
        const QPair<QString, QString> document = found->assetAbsolutePathWithSuffix(
            img, {QStringLiteral("pdf"), QStringLiteral("swf"), QStringLiteral("jpg")});
        map.insert(QStringLiteral("imgAbsolutePath"), document.first);
        map.insert(QStringLiteral("imgSuffix"), document.second);
    }
    return map;
}

void PageView::on_mapTemplateRequested(pgr::PageInfo page, QString pgrid, QString path)
{
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    qCDebug(lcPageview) << "volumeIsbn" << isbn << path << pgrid;
    const QString mapId = pgr::MapImporter::importMap(path, isbn, pgrid);
    qCDebug(lcPageview) << "Map Id" << mapId;
    // An empty id means that no map was imported. The asset name of the stored request is then
    // recorded as missing without its ending: "europe.sme" becomes "europe".
    if (!mapId.isEmpty()) {
        Q_EMIT mapRequested(page, mapId, pgrid);
        return;
    }
    static const QRegularExpression smeEnding(QStringLiteral(".sme$"));
    addResouceMissing(actionData.value(QStringLiteral("asset")).toString().remove(smeEnding));
}

// Gathers the contents of all drawn items and has them checked against the current unit. The
// answer arrives through checkFinished and is kept in contentsCheck.
void PageView::previewContentsReady()
{
    QList<QPair<QString, QString>> contents;
    for (auto it = itemData.cbegin(); it != itemData.cend(); ++it) {
        const QList<QVariant> lists = it.value().value(QStringLiteral("contents")).toList();
        for (const QVariant& entry : lists) {
            const QList<QVariant> values = entry.toList();
            // The first two values of an entry form the pair. value() gives an empty string where
            // an entry is too short, and a pair named by several items is checked once.
            const QPair<QString, QString> pair(values.value(0).toString(), values.value(1).toString());
            if (!contents.contains(pair))
                contents.append(pair);
        }
    }
    if (contents.isEmpty())
        return;
    pgr::Unit current;
    try {
        current = pgr::Unit().findById(pgr::ContentReference::getInstance().getUnit());
    } catch (const QString&) {
        qCWarning(lcPageview) << "contents check: no unit" << pgr::ContentReference::getInstance().getUnit();
        return;
    }
    auto* checker = new ResourcesChecker();
    // Connected before check() is called, so a check that finishes within the call is not missed.
    // The checker has no parent and is still emitting when the lambda runs, hence deleteLater
    // rather than delete.
    connect(checker, &ResourcesChecker::checkFinished, this, [this, checker](QMap<QString, QVariant> missing) {
        contentsCheck = missing;
        checker->deleteLater();
    });
    checker->check(contents, current);
}

// Decides whether an open callout survives a view update. It stays if the item at the view's top
// left corner carries the callout's own id, or while the media clipping tool is active; otherwise
// it is closed and forgotten.
void PageView::doUpdateView()
{
    QGraphicsItem* corner = itemAt(0, 0);
    const QString cornerId = corner ? corner->data(0).toString() : QString();
    if (!calloutProxy)
        return;
    if (!cornerId.isEmpty() && cornerId == calloutProxy->data(0).toString())
        return;
    if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("mediaclipping"))
        closeCallout(false);
}

QPoint PageView::pagePoint(const QPoint& viewPoint)
{
    QPointF scenePoint = mapToScene(viewPoint);
    // The half is judged in scene units, before the conversion, and a point exactly in the middle
    // counts as left. With a zoomed width of 1000, x 700 is on the right; if Widget2Doc turns it
    // into 840 and a page is 600 wide, the result is 240.
    const bool right = !isSinglePageMode() && scenePoint.x() > zoomedSize().width() / 2.0;
    QPointF doc = Widget2Doc(scenePoint);
    if (right)
        doc.setX(doc.x() - getCurrentPageSize().width());
    return doc.toPoint();
}

void PageView::keyPressEvent(QKeyEvent* event)
{
    // Every key stops here: none reaches the annotation layer or the document view.
    event->accept();
    try {
        handleKey(event);
    } catch (const pgr::PageNotFound&) {
        // No document open yet: there is no page to turn.
    }
}

void PageView::handleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        goToFirst();
        break;
    case Qt::Key_End:
        goToLast();
        break;
    case Qt::Key_Left:
        // Without this test a key press on the first page would still close an open callout,
        // because goToPrev does so before it turns the page. The Right key is guarded in the same
        // way on the last page.
        if (!isFirst())
            goToPrev();
        break;
    case Qt::Key_Right:
        if (!isLast())
            goToNext();
        break;
    case Qt::Key_Control:
        ctrlPressed = true;
        break;
    case Qt::Key_C:
        // Either sign of Control is enough: the state tracked from its own key events, or the
        // modifier sent with this event, which also covers a Control press that went to another
        // widget.
        if (ctrlPressed || event->modifiers().testFlag(Qt::ControlModifier))
            pgr::copyToEveryClipboard(getSelectedText());
        break;
    default:
        break;
    }
}

void PageView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlPressed = false;
    event->accept();
}
