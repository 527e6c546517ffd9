#include "web/webappload.h"

#include "foundation/globals.h"
#include "foundation/lentpaths.h"
#include "foundation/resourcemanager.h"
#include "foundation/webapps.h"
#include "web/appfolder.h"
#include "web/serverreach.h"
#include "web/weblog.h"

#include <QDebug>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace pgr::webapps {

namespace {

// Which message a page shows, kept on the page itself: it lives as long as the page.
constexpr char missingProperty[] = "missingWebapp";

// The server's address for a local file's, with its query and fragment; any other
// address as it is.
QUrl servedUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    QUrl served = Globals::resolveInternalUrl(url.toLocalFile());
    if (url.hasQuery())
        served.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (url.hasFragment())
        served.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return served;
}

} // namespace

bool load(QWebEnginePage* page, const QString& entry, const QUrl& url, const QRectF& place)
{
    if (!page)
        return false;
    if (!isInstalled(entry)) {
        showMissing(page, entry, place);
        return false;
    }
    open(page, url);
    return true;
}

void open(QWebEnginePage* page, const QUrl& url)
{
    if (!page)
        return;
    page->setProperty(missingProperty, QVariant());
    // Served pages are no local content, and the app's own frames may be: neither reads
    // a local file or a remote address as such.
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    const QUrl address = servedUrl(url);
    // The channel's objects are the app's alone: no page outside its folder is shown
    // with them.
    if (page->webChannel())
        pgr::web::keepInAppFolder(page, address);
    // The app's requests reach the program's server with the run's key; a window that
    // hands it more (a book, a player's copy, a map) confined the page before.
    if (!pgr::web::serverReachOf(page))
        pgr::web::reachServer(page, pgr::web::bookReach(QString()));
    page->load(address);
}

void confine(QWebEnginePage* page, const QString& book, const QStringList& lent)
{
    if (!page)
        return;
    QStringList reach = pgr::web::bookReach(book);
    QStringList shown;
    for (const QString& path : lent) {
        if (path.isEmpty())
            continue;
        // What is lent is the program's own file or folder, never a link in its place.
        if (QFileInfo(path).isSymLink()) {
            qCWarning(lcWeb) << "not lent to a page, a link:" << path;
            continue;
        }
        shown.append(path);
    }
    reach.append(shown);
    pgr::lent::lend(page, shown);
    pgr::web::reachServer(page, reach);
}

QString servedAddress(const QString& path)
{
    return path.isEmpty() ? QString() : QString::fromLatin1(Globals::resolveInternalUrl(path).toEncoded());
}

void showMissing(QWebEnginePage* page, const QString& entry, const QRectF& place)
{
    if (!page)
        return;
    qCWarning(lcWeb) << "web app not installed:" << entry << "looked for in"
                     << ResourceManager().getWebappsSearchFolders();
    page->setProperty(missingProperty, entry);
    // The message is the program's own page, without scripts: the fence that keeps a
    // web app's page in its folder would refuse it.
    delete page->findChild<pgr::web::AppFolderFence*>(QString(), Qt::FindDirectChildrenOnly);
    page->setHtml(missingPage(entry, place));
}

QString missingEntry(const QWebEnginePage* page)
{
    return page ? page->property(missingProperty).toString() : QString();
}

} // namespace pgr::webapps
