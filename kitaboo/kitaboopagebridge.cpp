/*
 * Passes the page app's calls on to the page widget. Each slot first asks target() for the page,
 * giving it the texts of the call, and goes on only if it gets one back. A refused call therefore
 * has no effect, and since the slots return nothing, the page app is not told. The operation's
 * name serves the log alone.
 */
#include "kitaboo/kitaboopagebridge.h"

#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"

// The page is the parent as well as the target, so the bridge is deleted with it. The guarded
// pointer turns null by itself once the page is destroyed.
KitabooPageBridge::KitabooPageBridge(KitabooPageWidget* page) : QObject(page), m_page(page)
{
    // The channel does not take its name from here: "plugin" is given again when the object is
    // registered there.
    setObjectName(QStringLiteral("plugin"));
}

KitabooPageWidget* KitabooPageBridge::target(const char* operation, const QStringList& texts) const
{
    if (!m_page)
        return nullptr;
    // One text over the limit refuses the whole call. Sizes count UTF-16 units: 4096 still passes,
    // 4097 does not. The log gets the length and not the text.
    for (const QString& text : texts) {
        if (text.size() > maxArgumentLength) {
            qCWarning(lcKitaboo) << "The page app's" << operation << "refused: an argument of" << text.size()
                                 << "characters";
            return nullptr;
        }
    }
    return m_page;
}

void KitabooPageBridge::openAudio(const QString& path, const QString& side)
{
    // Leads to the page's two-argument form, so the content is looked for in the chapter that is
    // open.
    if (KitabooPageWidget* page = target("openAudio", {path, side}))
        page->openAudio(path, side);
}

void KitabooPageBridge::openVideo(const QString& path, const QString& side)
{
    if (KitabooPageWidget* page = target("openVideo", {path, side}))
        page->openVideo(path, side);
}

void KitabooPageBridge::openImage(const QString& path, const QString& side, const QString& caption)
{
    if (KitabooPageWidget* page = target("openImage", {path, side, caption}))
        page->openImage(path, side, caption);
}

// The type may be left out by the page app; it then arrives empty, and the page opens a plain html
// activity.
void KitabooPageBridge::openHtml(const QString& path, const QString& side, const QString& type)
{
    if (KitabooPageWidget* page = target("openHtml", {path, side, type}))
        page->openHtml(path, side, type);
}

void KitabooPageBridge::openExternalDocument(const QString& path, const QString& side)
{
    if (KitabooPageWidget* page = target("openExternalDocument", {path, side}))
        page->openExternalDocument(path, side);
}

void KitabooPageBridge::openHttpLink(const QString& url, const QString& frameId)
{
    if (KitabooPageWidget* page = target("openHttpLink", {url, frameId}))
        page->openHttpLink(url, frameId);
}

void KitabooPageBridge::openTokenedHttpLink(const QString& url, const QString& frameId)
{
    if (KitabooPageWidget* page = target("openTokenedHttpLink", {url, frameId}))
        page->openTokenedHttpLink(url, frameId);
}

void KitabooPageBridge::openTokenedHttpLinkDownload(const QString& url, const QString& frameId)
{
    if (KitabooPageWidget* page = target("openTokenedHttpLinkDownload", {url, frameId}))
        page->openTokenedHttpLinkDownload(url, frameId);
}

void KitabooPageBridge::openYoutubeVideo(const QString& videoId, const QString& side)
{
    if (KitabooPageWidget* page = target("openYoutubeVideo", {videoId, side}))
        page->openYoutubeVideo(videoId, side);
}

void KitabooPageBridge::openUnsupportedContent(const QString& type)
{
    if (KitabooPageWidget* page = target("openUnsupportedContent", {type}))
        page->openUnsupportedContent(type);
}

void KitabooPageBridge::openMap(const QString& path, const QString& frameId)
{
    if (KitabooPageWidget* page = target("openMap", {path, frameId}))
        page->openMap(path, frameId);
}

void KitabooPageBridge::openMapAndAddNodes(const QString& pgrid, const QList<QString>& textForNewNodes)
{
    // The id and the node texts are put in one list for the check, but each is measured alone:
    // three texts of 4000 characters pass.
    if (KitabooPageWidget* page = target("openMapAndAddNodes", QStringList{pgrid} + textForNewNodes))
        page->openMapAndAddNodes(pgrid, textForNewNodes);
}

void KitabooPageBridge::openLaOMappe(const QString& mapUuid, const QString& side)
{
    if (KitabooPageWidget* page = target("openLaOMappe", {mapUuid, side}))
        page->openLaOMappe(mapUuid, side);
}

void KitabooPageBridge::jumpToPage(const QString& pageName)
{
    if (KitabooPageWidget* page = target("jumpToPage", {pageName}))
        page->jumpToPage(pageName);
}

void KitabooPageBridge::domChanged(const QString& pageKey, const QString& mode)
{
    if (KitabooPageWidget* page = target("domChanged", {pageKey, mode}))
        page->domChanged(pageKey, mode);
}

void KitabooPageBridge::openSupportLink()
{
    // With no texts to measure, only the page's existence is checked.
    if (KitabooPageWidget* page = target("openSupportLink", {}))
        page->openSupportLink();
}
