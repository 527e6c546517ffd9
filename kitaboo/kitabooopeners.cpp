// The openers of the Kitaboo page: what a click on a page content becomes. Audio
// plays in the main window's player (or becomes a media clip), videos, pictures,
// web activities, documents, web pages and online videos open beside the page,
// archives are offered for saving and other files go to the system's application.
// The teacher's edition shown beside the page opens its contents through the same
// openers.
#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/resourcetypemapper.h"
#include "kitaboo/contenthandler.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"
#include "library/book.h"
#include "library/chapter.h"
#include "reader/contentstack.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"

#include <QFileInfo>
#include <QUrl>

namespace {

bool isWebAddress(const QString& url)
{
    const QUrl parsed(url);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
}

// A fact of the caller's analytics facts as text (empty when missing).
QString fact(const QVariantMap& facts, const char* key)
{
    return facts.value(QLatin1String(key)).toString();
}

} // namespace

// Contents of the teacher's edition come with their own unit and, for some kinds, their own
// analytics facts. The final true tells the openers so: they then skip the link-click report, and
// those that get facts take the content's ids from them instead of from the clicked page.
void KitabooPageWidget::connectTeacherEdition()
{
    connect(contentStack, &ContentStack::openEdiAudioRequested, this,
            [this](QString path, Chapter* unit, QVariantMap facts) {
                openAudio(path, QStringLiteral("left"), unit, facts, true);
            });
    connect(contentStack, &ContentStack::openEdiVideoRequested, this,
            [this](QString path, Chapter* unit, QVariantMap facts) {
                openVideo(path, QStringLiteral("left"), unit, facts, true);
            });
    connect(contentStack, &ContentStack::openEdiDocumentsRequested, this,
            [this](QString path, Chapter* unit, QVariantMap facts) {
                openExternalDocument(path, QStringLiteral("left"), unit, facts, true);
            });
    connect(contentStack, &ContentStack::openEdiImageRequested, this,
            [this](QString path, Chapter* unit) { openImage(path, QStringLiteral("left"), QString(), unit, true); });
    // The type is left empty, so html from the edition never takes the scorm path of openHtml.
    connect(contentStack, &ContentStack::openEdiHtmlWrapRequested, this,
            [this](QString path, Chapter* unit) { openHtml(path, QStringLiteral("left"), QString(), unit, true); });
    // The two web openers have no flag for the edition; the side "edi" does that work and keeps
    // the click out of the reports.
    connect(contentStack, &ContentStack::openEdiYoutubeVideoRequested, this,
            [this](QString videoId) { openYoutubeVideo(videoId, QStringLiteral("edi")); });
    connect(contentStack, &ContentStack::openEdiExternalDocumentRequested, this,
            [this](QString url) { openTokenedHttpLinkDownload(url, QStringLiteral("edi")); });
    connect(contentStack, &ContentStack::openEdiMapRequested, this,
            [this](QString path, Chapter* unit, QVariantMap facts) {
                openMap(path, QStringLiteral("left"), unit, facts, true);
            });
}

// --- The page app's short forms --------------------------------------------------------

void KitabooPageWidget::openAudio(QString path, QString side)
{
    // A click in the page itself belongs to the open chapter and brings no facts. Without an open
    // chapter the pointer is null and the full form returns at once.
    openAudio(path, side, chapter, QVariantMap(), false);
}

void KitabooPageWidget::openVideo(QString path, QString side)
{
    openVideo(path, side, chapter, QVariantMap(), false);
}

void KitabooPageWidget::openImage(QString path, QString side, QString caption)
{
    openImage(path, side, caption, chapter, false);
}

void KitabooPageWidget::openHtml(QString path, QString side, QString type)
{
    openHtml(path, side, type, chapter, false);
}

void KitabooPageWidget::openExternalDocument(QString path, QString side)
{
    openExternalDocument(path, side, chapter, QVariantMap(), false);
}

// --- Book contents ---------------------------------------------------------------------

void KitabooPageWidget::openAudio(QString path, QString side, Chapter* unit, QVariantMap commonEventInfo,
                                  bool openingFromEdi)
{
    // The unit is null when a short form is called with no chapter open, and current is read
    // further down without another test.
    if (!unit || !current)
        return;
    PageContent content;
    // The gate comes before any lookup, report or opening. It is given the empty content to fill;
    // the asset id read from it below names the content in the analytics.
    if (!passesGate(PageContent::Audio, QStringLiteral("audio"), path, side, unit, commonEventInfo, openingFromEdi,
                    content))
        return;
    // An empty result means there is no file to open for this path, and the click ends here
    // without a report.
    const QString file = contentFileInBook(path, unit, openingFromEdi);
    if (file.isEmpty())
        return;
    const CachedPageInfo& info = current->info;
    // With the clipping tool in hand the click makes a clip instead of playing. Returning here
    // also leaves out the click report and the player's event.
    if (Globals::getInstance()->getCurrentTool().getName() == QLatin1String("mediaclipping")) {
        QString label;
        // A full spread of pages 12 and 13 is labelled "12-13"; a single page, or a spread with
        // one side empty, takes the label of the page that is shown.
        if (info.modeLayout == SinglePage || info.pages.first.isEmpty() || info.pages.second.isEmpty())
            label = info.shownPage().label();
        else
            label = info.pages.first.label() + QLatin1Char('-') + info.pages.second.label();
        toolsLayer->captureAudio(file, label, true);
        return;
    }
    // Anything but "left" counts as the right page, provided there is one. A page shown alone in
    // single mode has an empty second, so the first stands whatever the side says.
    pgr::PageInfo page = info.pages.first;
    if (!info.pages.second.isEmpty() && side != QLatin1String("left"))
        page = info.pages.second;
    if (!openingFromEdi)
        reportLinkClicked(page, content.assetId, QStringLiteral("audio"));
    qCInfo(lcKitaboo) << "kitaboo openAudio path" << file;
    const QVariantMap map = ContentHandler::kitabooAudio(unit, file);
    qCInfo(lcKitaboo) << "kitaboo openAudio map 'asset' value:" << map.value(QStringLiteral("asset"));
    const pgr::Unit record = unit->unit();
    // These facts describe the unit and the file for the player's listener; the title is the
    // resolved file, not the path the page sent. The content's id and its page are added below,
    // from a source that depends on where the click came from.
    QVariantMap event{
        {QStringLiteral("chapter_pgrid"), record.getDirName()},
        {QStringLiteral("chapter_displayTitle"), record.getDisplayTitle()},
        {QStringLiteral("chapter_caption"), record.getCaption()},
        {QStringLiteral("title"), file},
        {QStringLiteral("isbn"), record.getVolumeIsbn()},
    };
    if (openingFromEdi) {
        // The page on show is not the page of the edition that was clicked, so id and page come
        // from the edition's facts; a missing fact becomes an empty text.
        event.insert(QStringLiteral("pgrid"), fact(commonEventInfo, "pgrid"));
        event.insert(QStringLiteral("page"), fact(commonEventInfo, "pagePgrid"));
        event.insert(QStringLiteral("page_number"), fact(commonEventInfo, "pageNr"));
    } else {
        // The id found for the file wins; the gate's asset id stands in when the map has none, so
        // that the event still names the content.
        const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
        event.insert(QStringLiteral("pgrid"), pgrid.isEmpty() ? content.assetId : pgrid);
        event.insert(QStringLiteral("page"), page.pgrId());
        event.insert(QStringLiteral("page_number"), page.label());
    }
    // The player gets the address from the map's "asset", while the file path travels only as the
    // event's title.
    Q_EMIT audioRequested(map.value(QStringLiteral("asset")).toString(), event);
}

// Follows the order the other book openers share: guard, gate, file check, parameters, report,
// then the split view. The report sits after the checks so that a refused click is not counted.
void KitabooPageWidget::openVideo(QString path, QString side, Chapter* unit, QVariantMap commonEventInfo,
                                  bool openingFromEdi)
{
    if (!unit || !current)
        return;
    PageContent content;
    if (!passesGate(PageContent::Video, QStringLiteral("video"), path, side, unit, commonEventInfo, openingFromEdi,
                    content))
        return;
    // Used only as a test. The parameters below are built from the path as it came in, not from
    // the resolved file.
    if (contentFileInBook(path, unit, openingFromEdi).isEmpty())
        return;
    qCInfo(lcKitaboo) << "kitaboo openVideo" << path << side;
    QVariantMap map = ContentHandler::videoContentParms(path, unit, openingFromEdi);
    // Replaces any id the parameters already hold with the one in the edition's facts.
    if (openingFromEdi)
        map.insert(QStringLiteral("pgrid"), fact(commonEventInfo, "pgrid"));
    else
        reportLinkClicked(pageOfClick(side), content.assetId, QStringLiteral("video"));
    openSplit(map, side, commonEventInfo, openingFromEdi);
}

// Takes no analytics facts, unlike audio and video, so the gate and the split view get an empty
// map in their place.
void KitabooPageWidget::openImage(QString path, QString side, QString caption, Chapter* unit, bool openingFromEdi)
{
    if (!unit || !current)
        return;
    PageContent content;
    if (!passesGate(PageContent::Image, QStringLiteral("documents"), path, side, unit, QVariantMap(), openingFromEdi,
                    content))
        return;
    if (contentFileInBook(path, unit, openingFromEdi).isEmpty())
        return;
    qCInfo(lcKitaboo) << "kitaboo openImage" << path << side << caption;
    const QVariantMap map = ContentHandler::imageContentParms(path, unit, openingFromEdi);
    if (!openingFromEdi)
        reportLinkClicked(pageOfClick(side), content.assetId, QStringLiteral("image"));
    // An image clicked in the page must have an id to open; one from the edition opens even
    // without it. The remaining case ends in the alert below.
    if (!map.value(QStringLiteral("pgrid")).toString().isEmpty() || openingFromEdi) {
        openSplit(map, side, QVariantMap(), openingFromEdi);
        return;
    }
    qCWarning(lcKitaboo) << "Cannot open Kitaboo image because its UUID could not be found.\n" << path;
    AlertManager::contentCantBeOpen();
}

// Opens two kinds of content: a scorm package when the type says exactly "scorm", and a plain html
// activity for every other type, the empty one included.
void KitabooPageWidget::openHtml(QString path, QString side, QString type, Chapter* unit, bool openingFromEdi)
{
    if (!unit || !current)
        return;
    const bool scorm = type == QLatin1String("scorm");
    PageContent content;
    // A scorm package is put to the gate as content of the page, whatever the origin; the file
    // check and the parameters get the real flag.
    if (!passesGate(scorm ? PageContent::Scorm : PageContent::HtmlWrap, QStringLiteral("documents"), path, side, unit,
                    QVariantMap(), scorm ? false : openingFromEdi, content))
        return;
    // The query is cut off for the file check only, since no file bears it:
    // "quiz/index.html?step=2" is looked up as "quiz/index.html". The parameters still get the
    // whole path.
    if (contentFileInBook(path.section(QLatin1Char('?'), 0, 0), unit, openingFromEdi).isEmpty())
        return;
    qCInfo(lcKitaboo) << "kitaboo openHtml"
                      << "type" << type << path << side;
    QVariantMap map = ContentHandler::htmlContentParms(path, false, unit, openingFromEdi);
    // The inserts overwrite what the parameters already hold under these keys. A unit without a
    // book gives an empty isbn rather than a null pointer read.
    if (scorm) {
        map.insert(QStringLiteral("type"), QStringLiteral("scorm"));
        map.insert(QStringLiteral("pgrid"), content.assetId);
        map.insert(QStringLiteral("unitPgrid"), unit->pgrid());
        map.insert(QStringLiteral("isbn"), unit->book() ? unit->book()->isbn() : QString());
    }
    // An empty type is reported as "htmlActivity"; any other, "scorm" among them, is reported
    // under its own name.
    const QString linkType = type.isEmpty() ? QStringLiteral("htmlActivity") : type;
    qCDebug(lcKitaboo) << "linkType" << linkType;
    if (!openingFromEdi)
        reportLinkClicked(pageOfClick(side), content.assetId, linkType);
    openSplit(map, side);
}

// Picks the way of opening by the file's suffix: a pdf goes beside the page, zip and ggb files to
// the file saver, and any other existing file to an outside application.
void KitabooPageWidget::openExternalDocument(QString path, QString side, Chapter* unit, QVariantMap commonEventInfo,
                                             bool openingFromEdi)
{
    if (!unit || !current)
        return;
    qCInfo(lcKitaboo) << "kitaboo openExternalDocument" << path;
    PageContent content;
    if (!passesGate(PageContent::ExternalDocument, QStringLiteral("documents"), path, side, unit, commonEventInfo,
                    openingFromEdi, content))
        return;
    const QString linkType = ResourceTypeMapper::findLinkTypeFromResourcePath(path);
    qCDebug(lcKitaboo) << "LinkType" << linkType;
    const QString file = contentFileInBook(path, unit, openingFromEdi);
    if (file.isEmpty())
        return;
    // Besides the click report, only the pdf branch uses this page, for its viewing event.
    pgr::PageInfo page;
    if (openingFromEdi) {
        // Only the id and the label are known for a page of the edition; the numbers are left at
        // 0.
        page = pgr::PageInfo(0, 0, 0, fact(commonEventInfo, "pagePgrid"), fact(commonEventInfo, "pageNr"), false,
                             pgr::PageSide::Left);
    } else {
        page = pageOfClick(side);
        reportLinkClicked(page, content.assetId, linkType);
    }
    const QString suffix = QFileInfo(file).completeSuffix();
    if (suffix == QLatin1String("pdf")) {
        QString assetId = content.assetId;
        // Without an id from the gate, the file's name up to its first dot serves:
        // "/docs/sheet7.pdf" gives "sheet7".
        const QStringList parts = file.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (assetId.isEmpty() && !parts.isEmpty())
            assetId = parts.last().section(QLatin1Char('.'), 0, 0);
        Book* book = unit->book();
        // The viewing event is sent for the edition's documents too, unlike the click report
        // above.
        Q_EMIT pdfViewing(book ? book->isbn() : QString(), unit->getChapterEventInfo(), page, assetId);
        QVariantMap map = ContentHandler::kitabooPDF(file);
        if (openingFromEdi)
            map.insert(QStringLiteral("pgrid"), fact(commonEventInfo, "pgrid"));
        openSplit(map, side, commonEventInfo, openingFromEdi);
    } else if (suffix == QLatin1String("zip") || suffix == QLatin1String("ggb")) {
        // The resolved file is handed over, and no view opens beside the page.
        ContentHandler::handleFileSaver(file);
    } else if (QFileInfo(file).isFile()) {
        // Never a program, a script or a desktop entry: the handler refuses them.
        ContentHandler::openWithExternalApplication(file);
    }
}

// --- Web contents ------------------------------------------------------------------------

void KitabooPageWidget::openHttpLink(QString url, QString frameId)
{
    qCInfo(lcKitaboo) << "kitaboo openHttpLink" << url << frameId;
    if (!isWebAddress(url)) {
        qCWarning(lcKitaboo) << "The page's link is no web address, not opened:" << url;
        return;
    }
    const QVariantMap map{{QStringLiteral("type"), QStringLiteral("browser")}, {QStringLiteral("asset"), url}};
    // This choice changes only the type in the report; the view opens as "browser" either way.
    const QString type = url.contains(QLatin1String("ote")) ? QStringLiteral("ote") : QStringLiteral("url");
    reportLinkClicked(pageOfClick(frameId), url, type);
    openSplit(map, frameId);
}

// The content stack signs in only the addresses of the publisher's own sites and
// opens any other web address as it is: the page hands every web address over.
void KitabooPageWidget::openTokenedHttpLink(QString url, QString frameId)
{
    if (!isWebAddress(url)) {
        qCWarning(lcKitaboo) << "The page's signed-in link is no web address, not opened:" << url;
        return;
    }
    // The disc edition leaves out the report but still opens the address.
    if (!Globals::dvdMode)
        reportLinkClicked(pageOfClick(frameId), url, QStringLiteral("autologging"));
    openSplit({{QStringLiteral("type"), QStringLiteral("autologging")}, {QStringLiteral("asset"), url}}, frameId);
}

// Starts a download and puts a modal over the page until it ends. Four connections can end it: the
// stack asks to close the modal, the download finishes, the user stops it, or the network goes.
// Their handles are members so that one ending can cut off the others.
void KitabooPageWidget::openTokenedHttpLinkDownload(QString url, QString frameId)
{
    qCInfo(lcKitaboo) << "kitaboo openTokenedHttpLinkDownload" << url << frameId;
    if (!isWebAddress(url)) {
        qCWarning(lcKitaboo) << "The page's signed-in download is no web address, not started:" << url;
        return;
    }
    // Checked before the report, so an attempt made offline is not counted as a click.
    if (!isOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    // "toc" and "edi" name places outside the page, so there is no clicked page to report for
    // them.
    if (frameId != QLatin1String("toc") && frameId != QLatin1String("edi") && !Globals::dvdMode)
        reportLinkClicked(pageOfClick(frameId), url, QStringLiteral("external_documents"));
    backgroundDownload({{QStringLiteral("type"), QStringLiteral("external_documents")}, {QStringLiteral("asset"), url}},
                       frameId);
    if (Globals::dvdMode)
        return;
    // Any earlier overlay has to go first, because the member that points to it is overwritten on
    // the next line.
    closeOverlay();
    animationOverlay = new ModalManager(this);
    animationOverlay->setupDownloadUI(QStringLiteral("contenuti"));
    // Drops what an earlier download left connected. Otherwise its handlers would still run and
    // act on the new overlay. On a handle that was never connected, disconnect does nothing.
    disconnect(downloadClosed);
    disconnect(downloadFinished);
    disconnect(downloadStopped);
    disconnect(downloadOffline);
    downloadClosed =
        connect(contentStack, &ContentStack::closeDownloadModal, this, &KitabooPageWidget::closeDownloadModal);
    // The flag is ignored: the modal closes in the same way whatever the result. Dropping its own
    // connection makes the handler run once per download.
    downloadFinished = connect(contentStack, &ContentStack::downloadRequestFinished, this, [this](bool) {
        disconnect(downloadFinished);
        disconnect(downloadOffline);
        closeDownloadModal();
    });
    // The finish and offline handlers are cut before the download is stopped, so a signal sent
    // because of the stop cannot close the modal a second time or raise the offline alert.
    downloadStopped = connect(animationOverlay, &ModalManager::stopButton_clicked, this, [this] {
        disconnect(downloadStopped);
        disconnect(downloadOffline);
        disconnect(downloadFinished);
        closeOverlay();
        contentStack->stopDownload();
        contentStack->removeLastOpenedWidget();
    });
    // The manager may be null; the download then runs without watching the network.
    if (Globals::apiManager) {
        downloadOffline = connect(Globals::apiManager, &ApiV5Manager::onlineChanged, this, [this] {
            // The signal also comes when the network returns, so the state is asked again and only
            // a loss ends the download. After that the handler disconnects itself, and the alert
            // appears once.
            if (isOnline())
                return;
            disconnect(downloadFinished);
            closeOverlay();
            contentStack->stopDownload();
            contentStack->removeLastOpenedWidget();
            AlertManager::waitingSyncOrOnline();
            disconnect(downloadOffline);
        });
    }
}

// Needs the network before anything else happens. The video is passed on by its id, with no web
// address to check.
void KitabooPageWidget::openYoutubeVideo(QString videoId, QString side)
{
    qCInfo(lcKitaboo) << "Opening youtube video:" << videoId;
    if (!isOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    const QVariantMap map{{QStringLiteral("videoId"), videoId},
                          {QStringLiteral("type"), QStringLiteral("youtube_video")}};
    // The edition's videos arrive with "edi" as their side, which stands for no page of the
    // current pair.
    if (side != QLatin1String("edi"))
        reportLinkClicked(pageOfClick(side), videoId, QStringLiteral("youtube_video"));
    openSplit(map, side);
}

// Nothing opens: the type goes to the log and the user sees a message.
void KitabooPageWidget::openUnsupportedContent(QString type)
{
    qCWarning(lcKitaboo) << "kitaboo openUnsupportedContent" << type;
    AlertManager::openUnsupportedContent();
}
