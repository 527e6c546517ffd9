// Clicks on the page items of the page view: the mouse handling that tells a click
// from a stroke, what a clicked item opens, the media-clip tool on page items and the
// requests that come from inside a callout.
#include "pageview/pageview.h"
#include "pageview/pageviewlog.h"

#include "annotation/cliptool.h"
#include "catalog/toolconfig.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/resourcetypemapper.h"
#include "library/book.h"
#include "library/chapter.h"
#include "pageview/calloutwidget.h"
#include "userdata/map.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// The opener sits in a function-local static, built on first use, so no initialisation order
// between source files matters. All page views share it, and it stays empty until
// installLegendWindowOpener() stores one, which is why dispatchItem() tests it before calling.
PageView::LegendWindowOpener& legendWindowOpener()
{
    static PageView::LegendWindowOpener opener;
    return opener;
}

// The name is taken by value because remove() edits the string in place. The match is anchored at
// the end: "track01.mp3" becomes "track01", and a name without that ending comes back unchanged.
QString withoutMp3(QString name)
{
    static const QRegularExpression mp3(QStringLiteral(".mp3$"));
    return name.remove(mp3);
}

// A null tool gives an empty name, which matches neither "select" nor "mediaclipping", so callers
// can compare names without a null test of their own.
QString toolNameOf(const pgr::ToolBase* tool)
{
    return tool ? tool->toolName() : QString();
}

} // namespace

// Replaces the opener for every page view at once. Storing an empty one brings back the state in
// which a click on a legend only logs a warning.
void PageView::installLegendWindowOpener(LegendWindowOpener opener)
{
    legendWindowOpener() = std::move(opener);
}

void PageView::showHandCursor(bool shown)
{
    // Mouse moves call this again and again. Without the early return each call with false would
    // reset the viewport's cursor, even one that something else had set there in the meantime.
    if (shown == handCursorShown)
        return;
    handCursorShown = shown;
    // On the viewport, so that it shows only over the page and a callout keeps its own.
    // Taken back, the viewport shows the tool's cursor again (the layer's, or the open
    // hand the view's own drag mode gives it).
    if (shown)
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (dragMode() == QGraphicsView::ScrollHandDrag)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    qCInfo(lcPageview) << "Press event";
    const QPoint point = event->position().toPoint();
    if (pgr::DeveloperMode::getInstance()->isClickCoordsEnabled())
        Q_EMIT on_mousePressEvent(pagePoint(point));
    // With the clipping tool active and a crop waiting in the callout, the press itself saves the
    // clip. on_mediaCaptureClicked() then resets the tool, so the tool is read here, before that
    // call.
    if (callout && !callout->getCropProperties().isEmpty() &&
        toolNameOf(getCurrentTool()) == QLatin1String("mediaclipping"))
        on_mediaCaptureClicked(callout->getCropProperties(), point);
    // Kept for mouseReleaseEvent(), which compares it with the point of release. The value (0, 0)
    // stands for "no press pending".
    pressPosition = point;
    ToolsView::mousePressEvent(event);
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Read once, before the click is handled, so that the cursor test further down still refers to
    // the tool the click was made with, even if handling the click changes it.
    const QString tool = toolNameOf(getCurrentTool());
    Chapter* found = chapter();
    // Press and release must fall on exactly the same pixel: a press at (120, 80) released at
    // (121, 80) counts as a stroke and opens nothing. The chapter is tested before its book and
    // the book before its format, so the short circuit keeps null pointers from being followed.
    const bool click = event->button() == Qt::LeftButton && found &&
                       (tool == QLatin1String("select") || tool == QLatin1String("mediaclipping")) &&
                       !pressPosition.isNull() && pressPosition == point && found->book() &&
                       found->book()->format() == QLatin1String("pagora");
    if (click) {
        handlePageItemClicked(point.x(), point.y());
        // The hand is taken back once the item has been handled; the next mouse move over an item
        // sets it again. With the clipping tool the cursor is left alone.
        if (tool == QLatin1String("select"))
            showHandCursor(false);
    }
    // Reset whether or not this was a click, so that a later release without a press of its own
    // cannot match an old position.
    pressPosition = QPoint(0, 0);
    ToolsView::mouseReleaseEvent(event);
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    const QString tool = toolNameOf(getCurrentTool());
    // A tool other than "select" keeps its own cursor, so no item is looked up for it. Having no
    // tool at all goes on below, just as "select" does.
    if (getCurrentTool() && tool != QLatin1String("select")) {
        showHandCursor(false);
        event->setAccepted(false);
        ToolsView::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // On a move event button() is always NoButton, so the held buttons are read instead. The
    // equality holds only while the left button is the sole one held.
    if (event->buttons() == Qt::LeftButton) {
        // Authors lay items out in books imported from a local folder.
        try {
            // A QString thrown in this block only suppresses the position signal; the cursor and
            // the base class are still served afterwards.
            const pgr::Volume volume = pgr::Volume().findById(unit.getVolumeId());
            if (volume.getBook() == QLatin1String("local"))
                Q_EMIT on_mouseMoveEvent(pagePoint(point));
        } catch (const QString&) {
        }
    }
    // The hand over an item; over a callout window the cursor is the window's.
    if (QGraphicsItem* item = itemAt(point); item && item->data(1).toString().isEmpty()) {
        // data(0) carries the item's pgrid. An item without one, or with one that itemData does
        // not know, takes the hand away again.
        const QString pgrid = item->data(0).toString();
        showHandCursor(!pgrid.isEmpty() && itemData.contains(pgrid));
    }
    event->setAccepted(false);
    ToolsView::mouseMoveEvent(event);
}

// Takes viewport coordinates, finds the item under them and sends the click one of three ways: to
// the clipping tool, to the request for missing contents, or to dispatchItem().
void PageView::handlePageItemClicked(double x, double y)
{
    // What an earlier click left waiting is dropped first, even when this one hits nothing, so a
    // stale action cannot be mixed up with the new click.
    actionType.clear();
    pendingClick.reset();
    missingResources.clear();
    QGraphicsItem* item = itemAt(QPoint(qRound(x), qRound(y)));
    if (!item)
        return;
    const QString pgrid = item->data(0).toString();
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    Chapter* found = chapter();
    const QRectF bounds = item->boundingRect();
    // The middle of the item, not the clicked point: an item at (100, 50) with bounds of 40 by 20
    // gives (120, 60). Callouts and the choice of page use it, so the result does not depend on
    // where in the icon the user clicked.
    const QPoint iconPoint = (item->pos() + QPointF(bounds.width() / 2, bounds.height() / 2)).toPoint();
    pgr::PageInfo page;
    if (!pgrid.isEmpty()) {
        if (!Globals::dvdMode)
            previewContentsReady();
        qCInfo(lcPageview) << "User Clicked" << pgrid << "of Type" << itemData.value(pgrid).value(QStringLiteral("type"))
                << "Icon(" << iconPoint << ").";
        page = pageAt(QPointF(iconPoint));
    }
    // The clipping tool takes the click over before the callouts are touched, so an open callout
    // stays open while clips are collected.
    if (toolNameOf(getCurrentTool()) == QLatin1String("mediaclipping")) {
        mediaClipClicked(item, pgrid, x, y);
        return;
    }
    // A click on the open callout, or on the item that opened it, leaves it open.
    if (calloutProxy && (pgrid.isEmpty() || calloutProxy->data(0).toString() != pgrid))
        closeCallout(false);
    if (mapsCalloutProxy && (pgrid.isEmpty() || mapsCalloutProxy->data(0).toString() != pgrid))
        closeCallout(false);

    // Both tests are needed. The proxy of an open callout carries a pgrid in data(0) too, so a
    // known pgrid alone does not prove that a page item was hit.
    if (pageItemGraphics.contains(item) && itemData.contains(pgrid)) {
        qCInfo(lcPageview) << "opening link with pgrid" << pgrid;
        // contentsCheck lists, per pgrid, the resources to ask for. Such an item is not opened:
        // the point is remembered in pendingClick and the request goes out instead, before
        // pageLinkClicked could report a link as opened.
        if (contentsCheck.contains(pgrid)) {
            pendingClick = QPointF(x, y);
            Q_EMIT resource404NotFound(contentsCheck.value(pgrid).toStringList(), found ? found->unit() : unit);
            return;
        }
        // A copy, so the icon position, resolved path and side added below travel with this click
        // only and do not end up in itemData.
        QMap<QString, QVariant> map = itemData.value(pgrid);
        map.insert(QStringLiteral("iconPos"), iconPoint);
        qCDebug(lcPageview) << "pageItemVariantMap - " << map;
        Book* book = found ? found->book() : nullptr;
        // Sent before the item is opened. The version is written with up to six significant digits
        // and no trailing zeros, so 2.0 goes out as "2".
        Q_EMIT pageLinkClicked(isbn, found ? found->getChapterEventInfo() : ChapterEventInfo(), page, pgrid,
                               ResourceTypeMapper::findLinkTypeFromPageGraphicItem(map),
                               book ? book->format() : QString(),
                               book ? QString::number(book->version(), 'g', 6) : QString());
        // Stays empty when there is no chapter. dispatchItem() takes an empty path as a missing
        // file for audio, and does not offer the map choices for it.
        map.insert(QStringLiteral("assetAbsolutePath"),
                   found ? found->assetAbsolutePath(map.value(QStringLiteral("asset")).toString()).first : QString());
        QString side = QStringLiteral("single");
        // The side comes from the clicked point. audioInfo() reads it back later to choose between
        // the two pages of the pair.
        if (!isSinglePageMode())
            side = onRightPage(QPointF(x, y)) ? QStringLiteral("right") : QStringLiteral("left");
        map.insert(QStringLiteral("page"), side);
        dispatchItem(pgrid, map, iconPoint, x, y);
    }
    // dispatchItem() may have added names to missingResources. They are asked for together after
    // it returns, then cleared so the next click does not ask for them again.
    if (!missingResources.isEmpty()) {
        askFromMissingResourcesRequest();
        missingResources.clear();
    }
}

void PageView::dispatchItem(const QString& pgrid, QMap<QString, QVariant> map, QPoint iconPoint, double x, double y)
{
    Chapter* found = chapter();
    const QString type = map.value(QStringLiteral("type")).toString();
    // Tested before the type, so an audio item that has a callout opens the callout instead of
    // playing. The branches after it are exclusive too: the first that fits wins.
    if (itemData.value(pgrid).value(QStringLiteral("hasCallout")).toBool()) {
        closeCallout(false);
        // The picture may be any of three kinds, so the suffix is handed on beside the path. Both
        // stay empty without a chapter.
        const QPair<QString, QString> document =
            found ? found->assetAbsolutePathWithSuffix(map.value(QStringLiteral("img")).toString(),
                                                       {QStringLiteral("pdf"), QStringLiteral("swf"),
                                                        QStringLiteral("jpg")})
                  : QPair<QString, QString>();
        map.insert(QStringLiteral("imgAbsolutePath"), document.first);
        map.insert(QStringLiteral("imgSuffix"), document.second);
        openCallout(QStringLiteral("callout"), map, iconPoint);
    } else if (type == QLatin1String("audio")) {
        const QString path = map.value(QStringLiteral("assetAbsolutePath")).toString();
        // A resolved path is not enough, as the file itself may be absent. Both cases end in the
        // branch that asks for the resource.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            Q_EMIT openAudioRequested(path, map.value(QStringLiteral("pgrid")).toString(),
                                      audioInfo(map, map.value(QStringLiteral("page")).toString()));
        } else {
            // Records what was to be opened, type and data, while the file is missing. The name
            // goes into the list without its ending, and handlePageItemClicked() sends the request
            // once this method returns.
            actionType = QStringLiteral("audio");
            actionData = map;
            addResouceMissing(withoutMp3(map.value(QStringLiteral("asset")).toString()));
        }
    } else if (type == QLatin1String("map") && !map.value(QStringLiteral("pgrid")).toString().isEmpty() &&
               !map.value(QStringLiteral("assetAbsolutePath")).toString().isEmpty()) {
        // A map lacking its pgrid or its path never gets here; it falls through to the last branch
        // and is opened like other content.
        closeCallout(false);
        const QString templateName = map.value(QStringLiteral("pgrid")).toString();
        const QString path = map.value(QStringLiteral("assetAbsolutePath")).toString();
        const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
        // With no modified map for this template and book there is nothing to choose from, so the
        // template is requested directly. Otherwise the maps callout opens, except in DVD mode,
        // which goes straight to the template.
        if (!pgr::Map().existsModifiedMapsForTemplateAndIsbn(templateName, isbn)) {
            actionType = QStringLiteral("map");
            actionData = map;
            on_mapTemplateRequested(pageAt(QPointF(x, y)), templateName, path);
        } else if (!Globals::dvdMode) {
            openCallout(QStringLiteral("maps"), map, iconPoint);
        } else {
            on_mapTemplateRequested(pageAt(QPointF(x, y)), templateName, path);
        }
    } else if (type == QLatin1String("toggle")) {
        // The asset of a toggle is a comma-separated list of box ids, which toggleBox() splits.
        toggleBox(map.value(QStringLiteral("asset")).toString());
    } else if (type == QLatin1String("legend")) {
        // The opener takes the legend's number; toInt() yields 0 for a pgrid that is not a number.
        if (legendWindowOpener())
            legendWindowOpener()(map.value(QStringLiteral("pgrid")).toInt());
        else
            qCWarning(lcPageview) << "legend window for" << pgrid << "not available yet";
    } else if (type == QLatin1String("openAutomaticIndex")) {
        const QVariant asset = map.value(QStringLiteral("asset"));
        const QString title = pgr::AutoMaticIndexes::getInstance()->getTitle(asset.toString()).toUpper();
        Q_EMIT autoMaticIndexActionRequest(asset, title);
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
        if (!pair.first.pgrId().isEmpty())
            qCInfo(lcPageview) << "automatic index pages" << pair.first.pgrId() << pair.second.pgrId();
        Q_EMIT openPageItemRequested(automaticIndexPage(iconPoint), map);
    } else {
        Q_EMIT openPageItemRequested(contentPage(iconPoint), map);
    }
}

QMap<QString, QVariant> PageView::audioInfo(const QMap<QString, QVariant>& map, const QString& side) const
{
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    // Only "right" selects the second page. Both "left" and "single" give the first one of the
    // pair.
    const pgr::PageInfo& page = side == QLatin1String("right") ? pair.second : pair.first;
    return {{QStringLiteral("chapter_pgrid"), unit.getDirName()},
            {QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle()},
            {QStringLiteral("title"), map.value(QStringLiteral("asset"))},
            {QStringLiteral("pgrid"), map.value(QStringLiteral("pgrid"))},
            {QStringLiteral("page"), page.pgrId()},
            {QStringLiteral("page_number"), page.label()}};
}

pgr::PageInfo PageView::contentPage(QPoint iconPoint)
{
    // A spread without a left page opens everything on its right page.
    if (!isSinglePageMode() && getPagePair().first.pgrId().isEmpty())
        return getPagePair().second;
    // Takes the middle of the icon, so an icon near the fold belongs to the page its centre lies
    // on.
    return pageAt(QPointF(iconPoint));
}

pgr::PageInfo PageView::automaticIndexPage(QPoint iconPoint)
{
    // The pair decides whatever the presentation mode.
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    if (pair.first.pgrId().isEmpty())
        return pair.first;
    return onRightPage(QPointF(iconPoint)) ? pair.second : pair.first;
}

// Saves the audio behind the clicked item as a clip. Anything that is not a known audio item is
// ignored without a message.
void PageView::mediaClipClicked(QGraphicsItem* item, const QString& pgrid, double x, double y)
{
    if (!pageItemGraphics.contains(item) || !itemData.contains(pgrid))
        return;
    QMap<QString, QVariant> map = itemData.value(pgrid);
    if (map.value(QStringLiteral("type")).toString() != QLatin1String("audio"))
        return;
    Chapter* found = chapter();
    const QString asset = map.value(QStringLiteral("asset")).toString();
    const QString path = found ? found->assetAbsolutePath(asset).first : QString();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        map.insert(QStringLiteral("assetAbsolutePath"), path);
        // The cast gives null when the current tool is not a ClipTool; nothing is saved then, and
        // the method still returns as done.
        if (auto* clips = dynamic_cast<pgr::ClipTool*>(getCurrentTool()))
            clips->saveVideoWithAnimation(QPoint(int(x), int(y)), QPixmap(QStringLiteral(":/icons/cattura-audio.png")),
                                          QStringLiteral("audio"), path, getPage().label(), QString());
        return;
    }
    actionType.clear();
    pendingClick.reset();
    actionData = map;
    addResouceMissing(withoutMp3(asset));
    // Sent from here because handlePageItemClicked() returns straight after this method and does
    // not reach its own request for missing resources. The list is cleared afterwards for the same
    // reason.
    Q_EMIT resource404NotFound(missingResources, found ? found->unit() : unit);
    missingResources.clear();
}

void PageView::on_mediaCaptureClicked(QString file, QPoint pos)
{
    if (file.isEmpty())
        return;
    // Takes out the relative prefix: "./audio/one.mp3" becomes "audio/one.mp3".
    file.remove(QStringLiteral("./"));
    qCInfo(lcPageview) << "file audio" << file;
    if (auto* clips = dynamic_cast<pgr::ClipTool*>(getCurrentTool()))
        clips->saveVideoWithAnimation(pos, QPixmap(QStringLiteral(":/icons/cattura-audio.png")),
                                      QStringLiteral("audio"), file, getPage().label(), QString());
    // Runs for every non-empty file, even when the tool was no ClipTool and nothing was saved.
    resetToolAfterCrop();
}

void PageView::handleCalloutItemRequest(pgr::PageInfo page, QMap<QString, QVariant> request)
{
    qCDebug(lcPageview) << "handleCalloutItemRequest()";
    Chapter* found = chapter();
    // One row pairs the key looked up in the request with the type sent on, so "pdf" can go out as
    // "external" without a branch of its own.
    struct LinkKey
    {
        const char* key;
        const char* type;
        const char* log;
    };
    // The order is the priority: the loop stops at the first key with a non-empty value, so a
    // request holding both "browser" and "pdf" goes out as "browser".
    static const LinkKey keys[] = {{"browser", "browser", "handleCalloutItemRequest.BROWSER"},
                                   {"external", "external", "handleCalloutItemRequest.EXTERNAL"},
                                   {"pdf", "external", "handleCalloutItemRequest.EXTERNAL_PDF"},
                                   {"openpage", "openpage", "handleCalloutItemRequest.OPEN_PAGE"},
                                   {"openpopup", "openpopup", "handleCalloutItemRequest.OPEN_POPUP"}};
    QString type;
    QString asset;
    for (const LinkKey& link : keys) {
        const QString value = request.value(QLatin1String(link.key)).toString();
        if (value.isEmpty())
            continue;
        qCDebug(lcPageview) << link.log;
        type = QLatin1String(link.type);
        asset = value;
        break;
    }
    if (type == QLatin1String("openpage")) {
        // The zoom goes back to 1 before the page is requested. This branch and the popup one
        // return early, so neither closes the callout here.
        setZoom(1, false);
        Q_EMIT openPageItemRequested(page, {{QStringLiteral("type"), type}, {QStringLiteral("asset"), asset}});
        return;
    }
    if (type == QLatin1String("openpopup")) {
        const QStringList parts = asset.split(QLatin1Char(','));
        if (parts.size() < 3) {
            qCWarning(lcPageview) << "callout popup address" << asset << "has fewer than three parts: not opened";
            return;
        }
        // With four or more parts the leading one is skipped. "3,12,5" gives u 3, p 12, item 5 and
        // subitem 0; "x,3,12,5.2" gives u 3, p 12, item 5 and subitem 2. The size test above keeps
        // at() within the list in both cases.
        const int first = parts.size() < 4 ? 0 : 1;
        const QString itemPart = parts.at(first + 2);
        QString item = itemPart;
        QString subitem = QStringLiteral("0");
        if (itemPart.contains(QLatin1Char('.'))) {
            // Only the first two pieces count: "5.2.7" gives item 5 and subitem 2, and the rest is
            // dropped.
            item = itemPart.section(QLatin1Char('.'), 0, 0);
            subitem = itemPart.section(QLatin1Char('.'), 1, 1);
        }
        Q_EMIT openPageItemRequested(page, {{QStringLiteral("type"), type},
                                            {QStringLiteral("asset"), asset},
                                            {QStringLiteral("u"), parts.at(first)},
                                            {QStringLiteral("p"), parts.at(first + 1)},
                                            {QStringLiteral("item"), item},
                                            {QStringLiteral("subitem"), subitem}});
        return;
    }
    // Looked up apart from the table, so the index signal goes out in addition to the request at
    // the end, not in place of it.
    const QString index = request.value(QStringLiteral("openAutomaticIndex")).toString();
    if (!index.isEmpty())
        Q_EMIT autoMaticIndexActionRequest(index, pgr::AutoMaticIndexes::getInstance()->getTitle(index).toUpper());
    closeCallout(false);
    // "browser", "external" and "pdf" values go as they are: the content stack checks them.
    Q_EMIT openPageItemRequested(page, {{QStringLiteral("type"), type},
                                        {QStringLiteral("asset"), asset},
                                        {QStringLiteral("assetAbsolutePath"),
                                         found ? found->assetAbsolutePath(asset).first : QString()}});
}

// Opens an item by its pgrid alone, without the steps of a click: no callout is closed,
// contentsCheck is not consulted and dispatchItem() is not involved. The coordinates only decide
// the page.
void PageView::handlePageItemRequest(double x, double y, QString _pgrid)
{
    QMap<QString, QVariant> map = itemData.value(_pgrid);
    Chapter* found = chapter();
    map.insert(QStringLiteral("assetAbsolutePath"),
               found ? found->assetAbsolutePath(map.value(QStringLiteral("asset")).toString()).first : QString());
    Q_EMIT openPageItemRequested(pageAt(QPointF(x, y)), map);
}
