// The click gate of the Kitaboo page: whether a clicked content may open now, the
// download of the unit archive that holds it (after which the click is carried out
// again), the page a click belongs to and the link-clicked report of the openers.
#include "account/apiv5manager.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/resource.h"
#include "reader/contentstack.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QLatin1String kAdditionalContents("resources/der/");

// The canonical form of `path`: its deepest existing folder made canonical, the
// rest appended as it is (cleaned, so it cannot climb).
QString canonicalForm(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    // Moves trailing parts from existing to rest until something on the disk is found. With only
    // "/b/OPS" present, "/b/OPS/x/y.png" ends as existing "/b/OPS" and rest "/x/y.png".
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // No folder is left to try: the path has no slash, or its first part below the root does
        // not exist. The empty result makes contentFileInBook refuse the path.
        if (slash <= 0)
            return QString();
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    // Resolves symbolic links, so a link inside the book that points elsewhere shows its real
    // place to the prefix test in contentFileInBook.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

} // namespace

bool KitabooPageWidget::isOnline()
{
    // Without an API manager the page counts as offline.
    return Globals::apiManager && Globals::apiManager->online();
}

void KitabooPageWidget::PageContent::setup(Type contentType, const QString& contentPath, Resource* contentResource,
                                           const QString& contentSide, const QVariantMap& eventInfo, bool fromEdi)
{
    type = contentType;
    path = contentPath;
    side = contentSide;
    resource = contentResource;
    commonEventInfo = eventInfo;
    openingFromEdi = fromEdi;
    // Cleared before the early returns, so that a content filled a second time does not keep the
    // asset id of its former path.
    assetId.clear();
    if (!contentResource)
        return;
    Chapter* unit = contentResource->chapter();
    if (!unit)
        return;
    QString key = contentPath;
    // The asset list names a page content by its place below "OPS": "./images/a.png".
    if (!key.startsWith(QLatin1Char('/')) && !key.startsWith(QLatin1String("./")))
        key.prepend(QStringLiteral("./"));
    // This key replaces the one built above: "/quiz/index.html" becomes "/OPS/quiz/index.html" and
    // then "/OPS/quiz". The path has to bring its own leading slash, as none is added here.
    if (contentType == HtmlWrap || contentType == Scorm) {
        // A web activity is known by its folder.
        key = QStringLiteral("/OPS") + contentPath;
        key.remove(QStringLiteral("/index.html"));
    }
    assetId = unit->assetIdFromPath(key);
}

// True means the caller may open the content now; false means the click has been dealt with here.
// content is filled before anything is decided, so the caller can use it in both cases. A null
// unit gives a null resource, which handleClick lets through.
bool KitabooPageWidget::passesGate(PageContent::Type type, const QString& kind, const QString& path,
                                   const QString& side, Chapter* unit, const QVariantMap& commonEventInfo,
                                   bool openingFromEdi, PageContent& content)
{
    content.setup(type, path, unit ? unit->resource(kind) : nullptr, side, commonEventInfo, openingFromEdi);
    // Contents of the teacher's edition and the extra activities come from archives
    // of their own, not from a unit archive.
    if (path.contains(kAdditionalContents))
        return true;
    return handleClick(content);
}

// Lets a click through when there is no resource or the resource is Ready. Any other status
// returns false, in most cases after a message, a question or a signal that explains why nothing
// opens.
bool KitabooPageWidget::handleClick(PageContent content)
{
    const bool online = isOnline();
    // A content no unit archive holds is part of the unit as it is on the disk.
    if (!content.resource)
        return true;
    switch (content.resource->status()) {
    case Resource::Ready:
        return true;
    case Resource::NotDownloaded:
        qCDebug(lcKitaboo) << "Resource Need To Be Downloaded";
        // The answer is not used: even after a yes the click stays refused for now, because the
        // archive arrives later and downloadResource then repeats the click through
        // executeCallBack.
        if (online)
            askDownloadConfirmation(content);
        else
            AlertManager::networkIsDownMessage();
        return false;
    case Resource::UpdateAvailable:
        qCDebug(lcKitaboo) << "Resource Need To Be Updated";
        if (online)
            updateRequestedResource(content);
        else
            AlertManager::networkIsDownMessage();
        return false;
    case Resource::Downloading:
        qCDebug(lcKitaboo) << "Resource is still downloading";
        AlertManager::showWaitMessage();
        return false;
    case Resource::AwaitingSync:
        AlertManager::waitingSyncOrOnline();
        return false;
    case Resource::NoDiskSpace: {
        const QDir folder = chapter && chapter->book() ? chapter->book()->directory() : QDir();
        // Reports the shortfall, not the full need: 500 required with 120 free gives 380. Without
        // a chapter or book the default QDir stands for the current directory, and its free space
        // is measured instead.
        Q_EMIT diskSpaceError(content.resource->diskSpace() - freeDiskSpace(folder));
        return false;
    }
    case Resource::ReadOnly:
        AlertManager::resourceIsReadOnly();
        return false;
    default:
        return false;
    }
}

bool KitabooPageWidget::askDownloadConfirmation(PageContent content)
{
    const bool yes = AlertManager::askForDownload();
    if (yes)
        downloadResource(content);
    return yes;
}

// Unlike a confirmed download, a confirmed update is handed on as a signal, with no overlay and no
// repeat of the click set up here. The return value is the user's answer, even if there was no
// resource to report.
bool KitabooPageWidget::updateRequestedResource(PageContent content)
{
    const bool yes = AlertManager::askForUpdateResource();
    if (yes && content.resource) {
        Chapter* unit = content.resource->chapter();
        Book* book = unit ? unit->book() : nullptr;
        // An id of -1 marks a book or unit that could not be reached from the resource.
        Q_EMIT kitabooResourceUpdateRequested(book ? book->bookID() : -1, unit ? unit->unitID() : -1,
                                              content.resource->name());
    }
    return yes;
}

void KitabooPageWidget::closeOverlay()
{
    if (!animationOverlay)
        return;
    animationOverlay->hide();
    // Deletion is deferred because this also runs from the overlay's own stop signal, where
    // deleting the sender at once would pull it away under its emitter. Clearing the pointer makes
    // a second call harmless and lets late progress reports find no overlay.
    animationOverlay->deleteLater();
    animationOverlay = nullptr;
}

// Shows the overlay, wires the resource's signals to it and starts the download last, so that a
// signal sent from within download() already finds its handler. Success, an unzip error, the stop
// button and a refused start each cut the resource's connections to this page and close the
// overlay. A new path out has to do both too, or a later download of the same resource would run
// the old handlers as well.
void KitabooPageWidget::downloadResource(PageContent content)
{
    // The library may build its books again while the archive downloads, taking
    // this resource with them: the overlay's stop must not reach it then.
    const QPointer<Resource> resource = content.resource;
    if (!resource)
        return;
    closeOverlay();
    animationOverlay = new ModalManager(this);
    animationOverlay->setupDownloadUI(resource->title());
    ModalManager* overlay = animationOverlay;

    // Serves both the download and the unzip signal, and reads the figure from the resource rather
    // than from the signal's arguments.
    const auto progress = [this, resource] {
        if (animationOverlay)
            animationOverlay->downloadProgress(resource->downloadProgress());
    };
    connect(resource, &Resource::downloadProgressChanged, this, progress);
    connect(resource, &Resource::unzipProgress, this, progress);
    connect(resource, &Resource::unzipError, this, [this, resource] {
        disconnect(resource, nullptr, this, nullptr);
        closeOverlay();
        AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
    });
    connect(resource, &Resource::unzipFinished, this, [this, resource, content] {
        disconnect(resource, nullptr, this, nullptr);
        closeOverlay();
        // Runs last, when the overlay is gone and the handlers are cut, so the content opens on a
        // free page and a further signal cannot repeat this click.
        executeCallBack(content);
    });
    connect(overlay, &ModalManager::stopButton_clicked, this, [this, resource] {
        if (resource) {
            resource->cancelDownload();
            disconnect(resource, nullptr, this, nullptr);
        }
        closeOverlay();
    });
    // A download that did not start has no end to wait for, so the wiring and the overlay are
    // undone here.
    if (!resource->download()) {
        disconnect(resource, nullptr, this, nullptr);
        closeOverlay();
    }
}

void KitabooPageWidget::closeDownloadModal()
{
    closeOverlay();
    contentStack->removeLastOpenedWidget();
    // Works once per connection: whoever wants this slot called again has to connect it again.
    disconnect(contentStack, &ContentStack::closeDownloadModal, this, &KitabooPageWidget::closeDownloadModal);
}

void KitabooPageWidget::executeCallBack(PageContent content)
{
    // A content without a resource falls back to the page's own chapter.
    Chapter* unit = content.resource ? content.resource->chapter() : chapter.data();
    switch (content.type) {
    case PageContent::PageJump:
        jumpToPage(content.path);
        break;
    case PageContent::Audio:
        openAudio(content.path, content.side, unit, content.commonEventInfo, content.openingFromEdi);
        break;
    case PageContent::Video:
        openVideo(content.path, content.side, unit, content.commonEventInfo, content.openingFromEdi);
        break;
    case PageContent::HtmlWrap:
        openHtml(content.path, content.side, QStringLiteral("htmlwrap"), unit, content.openingFromEdi);
        break;
    case PageContent::Image:
        openImage(content.path, content.side, QString(), unit, content.openingFromEdi);
        break;
    case PageContent::Map:
        openMap(content.path, content.side, unit, content.commonEventInfo, content.openingFromEdi);
        break;
    case PageContent::ExternalDocument:
        openExternalDocument(content.path, content.side, unit, content.commonEventInfo, content.openingFromEdi);
        break;
    case PageContent::Scorm:
        openHtml(content.path, content.side, QStringLiteral("scorm"));
        break;
    case PageContent::None:
        break;
    }
}

// A lone page wins whatever the side says: if just the second page is filled, "left" still gives
// the second. With both filled, "left" or an empty side gives the first page and any other text
// the second.
pgr::PageInfo KitabooPageWidget::getResourceRelatedPageInfo(const CachedPageInfo& info, const QString& side)
{
    if (info.pages.first.isEmpty())
        return info.pages.second;
    if (info.pages.second.isEmpty())
        return info.pages.first;
    if (side == QLatin1String("left") || side.isEmpty())
        return info.pages.first;
    return info.pages.second;
}

pgr::PageInfo KitabooPageWidget::pageOfClick(const QString& side) const
{
    return current ? getResourceRelatedPageInfo(current->info, side) : pgr::PageInfo();
}

void KitabooPageWidget::backgroundDownload(QVariantMap map, QString side)
{
    if (!current)
        return;
    // The second page is taken only in the double-page layout and for an explicit "right"; every
    // other case uses the first.
    const bool right = current->info.modeLayout == DoublePage && side == QLatin1String("right");
    contentStack->openContent(right ? current->info.pages.second : current->info.pages.first, map, false);
}

void KitabooPageWidget::reportLinkClicked(const pgr::PageInfo& page, const QString& id, const QString& type)
{
    Book* book = chapter ? chapter->book() : nullptr;
    if (!book)
        return;
    // Format 'g' drops trailing zeros, so version 2.0 is reported as "2" and 1.25 as "1.25".
    Q_EMIT pageLinkClicked(book->isbn(), currentEventInfo(), page, id, type, book->format(),
                           QString::number(book->version(), 'g', 6));
}

// Turns a content path into a canonical file path inside the unit's book, or an empty string if it
// leads elsewhere. The file itself need not exist, since canonicalForm accepts missing trailing
// parts, so a result is no proof that it can be opened.
QString KitabooPageWidget::contentFileInBook(const QString& path, Chapter* unit, bool absolute) const
{
    if (!unit || !unit->book() || path.isEmpty())
        return QString();
    QString file = path;
    if (!absolute) {
        const QString folder = unit->unit().getAssetsBaseDir().path();
        if (folder.isEmpty())
            return QString();
        // The "OPS/" prefix keeps a path with a leading slash relative to the unit's folder; the
        // doubled slash is cleaned later in canonicalForm.
        file = QDir(folder).absoluteFilePath(QStringLiteral("OPS/") + path);
    }
    const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(unit->book()->isbn());
    const QString book = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QString canonical = canonicalForm(QFileInfo(file).absoluteFilePath());
    // Both sides are canonical, so they compare as text. The added slash keeps a book folder
    // "/books/12" from accepting "/books/123/a.png".
    if (book.isEmpty() || !canonical.startsWith(book + QLatin1Char('/'))) {
        qCWarning(lcKitaboo) << "A content of the page leads out of the book, not opened:" << path;
        return QString();
    }
    return canonical;
}
