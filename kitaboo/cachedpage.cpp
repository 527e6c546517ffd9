/*
 * Holds the rules that name, locate and measure a cached page, and builds and tears down the web
 * view that shows it. The hashes serve both as cache keys and as the last argument of the load
 * script, so a change to their form reaches both. A CachedPage starts without a view: setupUI()
 * makes the view, proxy and page, and the destructor takes them down in a fixed order.
 */
#include "kitaboo/cachedpage.h"

#include "content/bookxml.h"
#include "kitaboo/kitaboolog.h"

#include <QDomDocument>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kitaboopages {

namespace {

// A JSON string literal: a page file's URL or a key cannot end the script's argument.
QString jsonString(const QString& text)
{
    // A JSON document holds an array or an object at its top, not a bare string, so the text is
    // wrapped in an array and the two brackets are cut off: ["a"] becomes "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString pageHash(const pgr::PageInfo& page)
{
    return QString::number(page.isEmpty() ? -1 : page.sourcePageNumber());
}

QString pairHash(const KitabooPagePair& pair)
{
    return QStringLiteral("%1-%2").arg(pageHash(pair.first), pageHash(pair.second));
}

CacheKey pageKey(const pgr::PageInfo& page)
{
    return {pageHash(page), SinglePage};
}

CacheKey pairKey(const KitabooPagePair& pair)
{
    return {pairHash(pair), DoublePage};
}

QString pageFile(const QString& folder, const pgr::PageInfo& page)
{
    // Pads with zeros but never shortens: page 12345 gives "page12345.xhtml".
    return QStringLiteral("%1/page%2.xhtml").arg(folder).arg(page.sourcePageNumber(), 4, 10, QLatin1Char('0'));
}

QString loadScript(const CachedPageInfo& info, const std::function<QString(const QString&)>& urlOf)
{
    // An empty side of a spread reaches the page app as an empty string; `urlOf` is not called for
    // it.
    auto url = [&](const QString& path) { return path.isEmpty() ? QString() : urlOf(path); };
    if (info.modeLayout == SinglePage) {
        return QStringLiteral("loadWebPage(%1, %2,%3)")
            .arg(jsonString(url(info.leftPagePath)), jsonString(QStringLiteral("fit_width")),
                 jsonString(pageHash(info.pages.first)));
    }
    return QStringLiteral("loadWebPages(%1,%2, %3,%4)")
        .arg(jsonString(url(info.leftPagePath)), jsonString(url(info.rightPagePath)),
             jsonString(QStringLiteral("fit_page")), jsonString(pairHash(info.pages)));
}

QSizeF parseViewport(const QString& content)
{
    const QStringList parts = content.split(QLatin1Char(','));
    if (parts.size() < 2)
        return {-1, -1};
    // Takes what stands between the first and second "=" of a part. "width=1024,height=768" gives
    // 1024 by 768, while "width=device-width" is no number and makes the whole size unknown.
    auto number = [](const QString& part, bool* ok) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() < 2) {
            *ok = false;
            return 0.0;
        }
        return pieces.at(1).trimmed().toDouble(ok);
    };
    bool widthOk = false;
    bool heightOk = false;
    const double width = number(parts.at(0), &widthOk);
    const double height = number(parts.at(1), &heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0)
        return {-1, -1};
    return {width, height};
}

QSizeF readPageSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKitaboo) << "Cannot open page file." << path;
        return {-1, -1};
    }
    QDomDocument document;
    if (!pgr::parseBookXml(document, file.readAll()))
        return {-1, -1};
    const QDomNodeList metas = document.elementsByTagName(QStringLiteral("meta"));
    for (int i = 0; i < metas.size(); ++i) {
        const QDomElement meta = metas.at(i).toElement();
        const QString name = meta.attribute(QStringLiteral("name"));
        qCDebug(lcKitaboo) << "Reading meta" << name;
        if (name != QLatin1String("viewport"))
            continue;
        const QSizeF size = parseViewport(meta.attribute(QStringLiteral("content")));
        qCInfo(lcKitaboo) << "Page size detected" << size;
        // The first viewport element decides, even when its content gives no usable size; later
        // ones are not tried.
        return size;
    }
    return {-1, -1};
}

} // namespace kitaboopages

CachedPage::CachedPage(QObject* parent) : QObject(parent) {}

CachedPage::~CachedPage()
{
    // registeredObjects() returns a copy, so deregistering does not disturb the loop.
    for (QObject* registered : channel.registeredObjects())
        channel.deregisterObject(registered);
    // The scene owns its items; taking the proxy out hands it back, to be deleted below.
    if (proxy && proxy->scene())
        proxy->scene()->removeItem(proxy);
    // The proxy owns the web view; the view goes before the page it shows.
    delete proxy;
    // Deleted here although it is a child of this object: children go only in the QObject
    // destructor, after the member `channel` the page points to is already gone. Without setupUI()
    // both pointers are null and the deletes do nothing.
    delete webPage;
}

// Call once per object: a second call would overwrite the pointers without freeing what they hold.
void CachedPage::setupUI()
{
    webView = new QWebEngineView;
    webView->setContextMenuPolicy(Qt::NoContextMenu);
    proxy = new QGraphicsProxyWidget;
    // The proxy takes ownership of the view, which must have no parent widget at this point.
    proxy->setWidget(webView);
    // With this object as parent rather than the view, the page survives the view's deletion and
    // is freed separately.
    webPage = new QWebEnginePage(this);
    webView->setPage(webPage);
    // The page app and the book's pages come from the loopback server: they need
    // scripts and local storage, and nothing of plugins, files or remote sites.
    QWebEngineSettings* settings = webPage->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    webPage->setWebChannel(&channel);
}
