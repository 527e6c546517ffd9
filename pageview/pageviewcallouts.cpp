// The callout windows of the page view: opening them over the page, closing them, and
// putting the open one back after every redraw.
#include "pageview/pageview.h"
#include "pageview/pageviewlog.h"

#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/calloutwidget.h"
#include "pageview/mapscalloutwidget.h"

#include <QDebug>
#include <QGraphicsScene>

void PageView::openCallout(const QString& kind, QMap<QString, QVariant> map, QPoint iconPos)
{
    // Only a zoomed view records the side, by comparing the icon's place in the panned picture
    // with the zoomed width. With a width of 800, pan 300 and icon 200 give 500, so left; pan 700
    // gives 900, so right.
    if (getZoom() > 1)
        map.insert(QStringLiteral("page"), getPanValue().x() + iconPos.x() <= zoomedSize().width()
                                               ? QStringLiteral("left")
                                               : QStringLiteral("right"));
    if (kind == QLatin1String("maps")) {
        openCallouts.insert(QStringLiteral("maps"), map);
        drawMapsCallout(map);
    } else if (kind == QLatin1String("callout")) {
        // Stored before the window is drawn, because openContent may close the callout again and
        // closeCallout then has to find this entry to remove it. Stored afterwards, the closed
        // window would return at the next refresh.
        openCallouts.insert(QStringLiteral("callout"), map);
        if (CalloutWidget* window = drawCallout(map, iconPos, true)) {
            window->configure(getUnit(), getPage());
            // A missing file closes the window from inside this call.
            window->openContent();
            showHandCursor(false);
        }
    }
    pgr::PageInfo page = getPage();
    // In a spread the signal carries the left page, or the right one when the left is empty. It is
    // emitted even if no window could be drawn.
    if (!isSinglePageMode()) {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
        page = !pair.first.isEmpty() ? pair.first : pair.second;
    }
    Chapter* found = chapter();
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    Q_EMIT calloutView(book ? book->isbn() : QString(), found ? found->getChapterEventInfo() : ChapterEventInfo(),
                       page, map.value(QStringLiteral("linkPgrid")).toString());
}

// Takes the pointer by reference and clears it first, so the view no longer counts the window as
// open while it is being taken down. A null pointer is accepted.
void PageView::releaseCallout(QPointer<QGraphicsWidget>& proxy)
{
    QGraphicsWidget* item = proxy;
    proxy = nullptr;
    if (!item)
        return;
    undraw(item);
    if (item->scene())
        item->scene()->removeItem(item);
    item->hide();
    // The window may be closing from inside its own click: it goes once that is over.
    item->deleteLater();
    // Entries whose window has since been deleted read as null and are dropped, so the list holds
    // just the windows that the destructor may still have to delete.
    releasedCallouts.removeAll(nullptr);
    releasedCallouts.append(item);
}

void PageView::closeCallout(bool _tmp)
{
    releaseCallout(calloutProxy);
    releaseCallout(mapsCalloutProxy);
    // With _tmp true the stored maps stay, which lets refreshCallout draw the same callouts again
    // after the page is redrawn.
    if (!_tmp) {
        openCallouts.remove(QStringLiteral("maps"));
        openCallouts.remove(QStringLiteral("callout"));
    }
    callout = nullptr;
    qCDebug(lcPageview) << "Callout Closed";
}

void PageView::drawMapsCallout(const QMap<QString, QVariant>& map)
{
    auto* maps = new MapsCalloutWidget(map, this);
    connect(maps, &MapsCalloutWidget::mapRequested, this, qOverload<pgr::PageInfo, QString>(&PageView::mapRequested));
    connect(maps, &MapsCalloutWidget::mapTemplateRequested, this, &PageView::on_mapTemplateRequested);
    // In single page mode the second page of the pair is an empty PageInfo. The layout is set
    // before draw, which needs somewhere to place the window.
    maps->setup(isSinglePageMode(), isSinglePageMode() ? qMakePair(getPage(), pgr::PageInfo()) : getPagePair(),
                getCurrentPageSize(), zoomedSize());
    mapsCalloutProxy = maps->draw(this);
    if (!mapsCalloutProxy)
        delete maps;
}

CalloutWidget* PageView::drawCallout(const QMap<QString, QVariant>& map, QPoint iconPos, bool reportsMissing)
{
    auto* window = new CalloutWidget(map, this, iconPos);
    connect(window, &CalloutWidget::openPageItemRequested, this, &PageView::handleCalloutItemRequest);
    connect(window, &CalloutWidget::cropSelected, this, &PageView::on_mediaCaptureClicked);
    if (reportsMissing)
        connect(window, &CalloutWidget::calloutResourceNotFound, this, &PageView::on_calloutResourceMissing);
    connect(window, &CalloutWidget::openAudioRequested, this, &PageView::openAudioRequested);
    calloutProxy = window->draw();
    // Without a proxy the window is not on the page, so it is deleted here and the caller gets
    // null; callout is set only for a window that was drawn.
    if (!calloutProxy) {
        delete window;
        return nullptr;
    }
    callout = window;
    return window;
}

// Draws from the maps kept in openCallouts. The proxy pointers are overwritten, not released, so
// the former windows have to be taken off beforehand, as closeCallout(true) does.
void PageView::refreshCallout()
{
    if (openCallouts.contains(QStringLiteral("maps")))
        drawMapsCallout(openCallouts.value(QStringLiteral("maps")).toMap());
    if (openCallouts.contains(QStringLiteral("callout"))) {
        const QMap<QString, QVariant> map = openCallouts.value(QStringLiteral("callout")).toMap();
        // Put back as it was drawn; it is not given the unit and page again, nor does it
        // report a missing file a second time.
        if (CalloutWidget* window = drawCallout(map, map.value(QStringLiteral("iconPos")).toPoint(), false))
            window->openContent();
    }
}

void PageView::on_calloutResourceMissing(QString name, QMap<QString, QVariant> map)
{
    actionData = map;
    // Makes refreshPageView open this callout again after the download; a named action takes
    // precedence there over a pending click.
    actionType = QStringLiteral("callout");
    closeCallout(false);
    addResouceMissing(name);
}
