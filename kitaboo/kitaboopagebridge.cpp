#include "kitaboo/kitaboopagebridge.h"

#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"
#include "shell/alertmanager.h"

KitabooPageBridge::KitabooPageBridge(KitabooPageWidget* page) : QObject(page), m_page(page)
{
    setObjectName(QStringLiteral("plugin"));
}

KitabooPageWidget* KitabooPageBridge::target(const char* operation, const QStringList& texts) const
{
    if (!m_page)
        return nullptr;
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
    if (KitabooPageWidget* page = target("openSupportLink", {}))
        page->openSupportLink();
}

// --- The page's openers ---------------------------------------------------------------------
// The contents of a page (audio, videos, pictures, documents, web activities, links,
// concept maps) open beside the page once their openers exist; until then a click
// on one says so.

void KitabooPageWidget::openAudio(QString path, QString)
{
    notAvailable(QStringLiteral("audio ") + path);
}

void KitabooPageWidget::openVideo(QString path, QString)
{
    notAvailable(QStringLiteral("video ") + path);
}

void KitabooPageWidget::openImage(QString path, QString, QString)
{
    notAvailable(QStringLiteral("picture ") + path);
}

void KitabooPageWidget::openHtml(QString path, QString, QString)
{
    notAvailable(QStringLiteral("web activity ") + path);
}

void KitabooPageWidget::openExternalDocument(QString path, QString)
{
    notAvailable(QStringLiteral("document ") + path);
}

void KitabooPageWidget::openHttpLink(QString url, QString)
{
    notAvailable(QStringLiteral("web link ") + url);
}

void KitabooPageWidget::openTokenedHttpLink(QString url, QString)
{
    notAvailable(QStringLiteral("web link ") + url);
}

void KitabooPageWidget::openTokenedHttpLinkDownload(QString url, QString)
{
    notAvailable(QStringLiteral("download ") + url);
}

void KitabooPageWidget::openYoutubeVideo(QString videoId, QString)
{
    notAvailable(QStringLiteral("online video ") + videoId);
}

void KitabooPageWidget::openUnsupportedContent(QString type)
{
    qCInfo(lcKitaboo) << "Unsupported content on the page:" << type;
    AlertManager::openUnsupportedContent();
}

void KitabooPageWidget::openMap(QString path, QString)
{
    notAvailable(QStringLiteral("concept map ") + path);
}

void KitabooPageWidget::openMap(QString path, QString, Chapter*, QVariantMap, bool)
{
    notAvailable(QStringLiteral("concept map ") + path);
}

void KitabooPageWidget::openMapAndAddNodes(QString pgrid, QList<QString>)
{
    notAvailable(QStringLiteral("concept map ") + pgrid);
}

void KitabooPageWidget::openLaOMappe(QString mapUuid, QString)
{
    notAvailable(QStringLiteral("web concept map ") + mapUuid);
}
