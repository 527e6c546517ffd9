#include "web/webappload.h"

#include "foundation/resourcemanager.h"
#include "foundation/webapps.h"
#include "web/appfolder.h"
#include "web/serverreach.h"
#include "web/weblog.h"

#include <QDebug>
#include <QWebEnginePage>

namespace pgr::webapps {

namespace {

// Which message a page shows, kept on the page itself: it lives as long as the page.
constexpr char missingProperty[] = "missingWebapp";

} // namespace

bool load(QWebEnginePage* page, const QString& entry, const QUrl& url, const QRectF& place)
{
    if (!page)
        return false;
    if (!isInstalled(entry)) {
        showMissing(page, entry, place);
        return false;
    }
    page->setProperty(missingProperty, QVariant());
    // The channel's objects are the app's alone: no page outside its folder is shown
    // with them.
    if (page->webChannel())
        pgr::web::keepInAppFolder(page, url);
    // The app's requests reach the program's server with the run's key; a window that
    // shows a book's content in it confined the page to that book before.
    pgr::web::reachWholeServer(page);
    page->load(url);
    return true;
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
