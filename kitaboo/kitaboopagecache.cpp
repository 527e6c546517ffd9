// The cache of the Kitaboo page: the web views of the page on show and of the
// pages or spreads read ahead, each keyed by its page numbers and mode, the least
// recently used given up first but never the one on show.
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagebridge.h"
#include "kitaboo/kitaboopagewidget.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QGraphicsProxyWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

using kitaboopages::CacheKey;

CachedPage* KitabooPageWidget::buildPage(const CacheKey& key, const CachedPageInfo& info)
{
    auto* page = new CachedPage(this);
    pageCache.insert(key, page);
    page->setupUI();
    page->info = info;
    page->timestamp = QDateTime::currentDateTimeUtc();
    page->channel.registerObject(QStringLiteral("plugin"), pageBridge);
    loadPageSizeJS(page);
    // Without the page app the page shows the program's message about it instead, and
    // nothing is handed to it; navigation, left bar and annotations go on as usual.
    const QString entry = QStringLiteral("kitaboo/index.html");
    const QString app = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
    const QUrl address = Globals::resolveInternalUrl(app);
    // The message stands where the page would: a page shown alone in a spread takes its
    // own half, so that what is drawn over the message lies on that page.
    QRectF place(0, 0, 1, 1);
    if (info.modeLayout == DoublePage && info.pages.second.isEmpty() != info.pages.first.isEmpty())
        place = info.pages.second.isEmpty() ? QRectF(0, 0, 0.5, 1) : QRectF(0.5, 0, 0.5, 1);
    // The page app and the book's pages reach this book and the web apps alone.
    pgr::web::reachServer(page->webPage, pgr::web::bookReach(pageFolder));
    if (pgr::webapps::load(page->webPage, entry, address, place)) {
        // Every load of the page app (a reload too) gets the page files again.
        // The program's page of a failed load has no page app to fill.
        connect(page->webView, &QWebEngineView::loadFinished, page, [this, page](bool) {
            if (!pgr::showsLoadFailure(page->webPage))
                loadPageJS(page);
        });
    }
    syncPage(page);
    return page;
}

CachedPage* KitabooPageWidget::cachePage(pgr::PageInfo page)
{
    CachedPageInfo info;
    info.viewLayout = FitWidth;
    info.modeLayout = SinglePage;
    info.pages = {page, pgr::PageInfo()};
    info.leftPagePath = kitaboopages::pageFile(pageFolder, page);
    return buildPage(kitaboopages::pageKey(page), info);
}

CachedPage* KitabooPageWidget::cachePair(KitabooPagePair pair)
{
    CachedPageInfo info;
    info.viewLayout = FitPage;
    info.modeLayout = DoublePage;
    info.pages = pair;
    if (!pair.first.isEmpty())
        info.leftPagePath = kitaboopages::pageFile(pageFolder, pair.first);
    if (!pair.second.isEmpty())
        info.rightPagePath = kitaboopages::pageFile(pageFolder, pair.second);
    return buildPage(kitaboopages::pairKey(pair), info);
}

bool KitabooPageWidget::isPageCached(pgr::PageInfo page) const
{
    return pageCache.contains(kitaboopages::pageKey(page));
}

bool KitabooPageWidget::isPairCached(KitabooPagePair pair) const
{
    return pageCache.contains(kitaboopages::pairKey(pair));
}

void KitabooPageWidget::loadPageJS(CachedPage* page)
{
    const QString script = kitaboopages::loadScript(
        page->info, [](const QString& path) { return Globals::resolveInternalUrl(path).toString(); });
    page->webPage->runJavaScript(script);
}

void KitabooPageWidget::loadPageSizeJS(CachedPage* page)
{
    qCInfo(lcKitaboo) << "Scanning Kitaboo page" << page->info.leftPagePath;
    const QString file = page->info.leftPagePath.isEmpty() ? page->info.rightPagePath : page->info.leftPagePath;
    page->info.pageSize = kitaboopages::readPageSize(file);
}

void KitabooPageWidget::refreshCacheNearCurrentPage()
{
    if (maxCachedPages > 1 && current) {
        try {
            if (current->info.modeLayout == SinglePage) {
                pgr::PageInfo page = current->info.pages.first;
                for (int step = 0; step < readAhead && structure.isNextPagePresent(page); ++step) {
                    page = structure.nextValidPage(page);
                    if (!isPageCached(page))
                        cachePage(page);
                }
            } else {
                KitabooPagePair pair = current->info.pages;
                for (int step = 0; step < readAhead && structure.isNextPagePairPresent(pair); ++step) {
                    pair = structure.nextValidPair(pair);
                    if (!isPairCached(pair))
                        cachePair(pair);
                }
            }
        } catch (const pgr::PageNotFound&) {
            qCWarning(lcKitaboo) << "Reading ahead stopped at the end of the unit";
        }
    }
    refineCache();
    qCDebug(lcKitaboo) << "V4 Pages cache size:" << pageCache.size();
}

void KitabooPageWidget::reorderPagesTimestamp()
{
    if (!current)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto touch = [&](const CacheKey& key) {
        if (CachedPage* page = pageCache.value(key))
            page->timestamp = now;
    };
    try {
        if (current->info.modeLayout == SinglePage) {
            const pgr::PageInfo page = current->info.pages.first;
            if (structure.isPreviousPagePresent(page))
                touch(kitaboopages::pageKey(structure.prevValidPage(page)));
            if (structure.isNextPagePresent(page))
                touch(kitaboopages::pageKey(structure.nextValidPage(page)));
        } else {
            const KitabooPagePair pair = current->info.pages;
            if (structure.isPreviousPagePairPresent(pair))
                touch(kitaboopages::pairKey(structure.prevValidPair(pair)));
            if (structure.isNextPagePairPresent(pair))
                touch(kitaboopages::pairKey(structure.nextValidPair(pair)));
        }
    } catch (const pgr::PageNotFound&) {
        // A neighbour the structure cannot name keeps its age.
    }
    current->timestamp = now;
}

void KitabooPageWidget::refineCache()
{
    if (pageCache.size() <= maxCachedPages)
        return;
    QList<CacheKey> keys = pageCache.keys();
    reorderPagesTimestamp();
    std::stable_sort(keys.begin(), keys.end(), [this](const CacheKey& a, const CacheKey& b) {
        CachedPage* pa = pageCache.value(a);
        CachedPage* pb = pageCache.value(b);
        // Newest first; the page on show before any other of its age.
        if (pa->timestamp != pb->timestamp)
            return pa->timestamp > pb->timestamp;
        return pa == current && pb != current;
    });
    for (qsizetype i = qMax(0, maxCachedPages); i < keys.size(); ++i) {
        CachedPage* page = pageCache.value(keys.at(i));
        if (page == current)
            continue;
        pageCache.remove(keys.at(i));
        releasePage(page);
    }
}

void KitabooPageWidget::releasePage(CachedPage* page)
{
    page->channel.deregisterObject(pageBridge);
    page->deleteLater();
}

void KitabooPageWidget::cachePageSizeChanged(int cachedPageNewValue)
{
    qCInfo(lcKitaboo) << "changed cachedPageNewValue from" << maxCachedPages << "to" << cachedPageNewValue;
    maxCachedPages = cachedPageNewValue;
    refreshCacheNearCurrentPage();
}

void KitabooPageWidget::cleanChapterPagesAndCache()
{
    if (!chapter)
        return;
    if (current) {
        disconnectCurrentPage();
        current = nullptr;
    }
    for (CachedPage* page : std::as_const(pageCache))
        releasePage(page);
    pageCache.clear();
    for (const QMetaObject::Connection& connection : std::as_const(chapterConnections))
        disconnect(connection);
    chapterConnections.clear();
    chapter = nullptr;
}
