/*
 * Checks each navigation of a page's top frame against the folder of its home address.
 * keepInAppFolder() finds or makes the page's fence and gives it the home; the handler connected
 * in the constructor then asks isInAppFolder() about each request. The home has to be set before
 * the app loads, since with an empty home only "about:blank" passes.
 */
#include "web/appfolder.h"

#include "web/weblog.h"

#include <QDebug>
#include <QDir>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>

namespace {

// The folder part of an address (its path without the file name when `folderOnly`),
// cleaned, ending in "/"; empty without a path.
QString appFolderPath(const QUrl& url, bool folderOnly)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return {};
    if (folderOnly)
        path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    // cleanPath() drops a trailing slash, so it is put back: "/srv/app/" must not match
    // "/srv/app2/x".
    path = QDir::cleanPath(path);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

namespace pgr::web {

bool isInAppFolder(const QUrl& url, const QUrl& home)
{
    if (url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"))
        return true;
    if (!url.isValid() || !home.isValid())
        return false;
    // port() is -1 when none is written, so an address with ":80" does not match a home without a
    // port.
    if (url.scheme().compare(home.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(home.host(), Qt::CaseInsensitive) != 0 || url.port() != home.port())
        return false;
    const QString folder = appFolderPath(home, true);
    const QString path = appFolderPath(url, false);
    return !folder.isEmpty() && path.startsWith(folder);
}

AppFolderFence::AppFolderFence(QWebEnginePage* page) : QObject(page)
{
    // The base class's acceptNavigationRequest asks this signal, for every frame,
    // before anything of the new address is fetched.
    connect(page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& request) {
        if (!request.isMainFrame() || isInAppFolder(request.url(), m_home))
            return;
        const QUrl url = request.url();
        qCWarning(lcWeb) << "A page with native objects stays in its web app; navigation refused:"
                         << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
        // Refused before the signal, so listeners hear of a settled decision.
        request.reject();
        Q_EMIT navigationRefused(url);
    });
}

AppFolderFence* keepInAppFolder(QWebEnginePage* page, const QUrl& home)
{
    if (!page)
        return nullptr;
    // The constructor makes the fence a direct child, so a second call finds it and connects no
    // second handler.
    auto* fence = page->findChild<AppFolderFence*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fence)
        fence = new AppFolderFence(page);
    fence->setHome(home);
    return fence;
}

} // namespace pgr::web
