// Contents beside the Kitaboo page: the split screen with the page's own content
// stack, the book's concept maps (with the callout that offers the user's maps made
// from a template), maps from selected text, the maps list, the publisher's web
// maps, and the info popups with the two archives of additional contents (teacher's
// edition and extra activities) fetched into the book's folder on first use.
#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/volume.h"
#include "content/infopopup.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "dialogs/textandpicturedialog.h"
#include "download/downloadanalytics.h"
#include "events/eventsink.h"
#include "foundation/dbwork.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/statictables.h"
#include "foundation/userstrings.h"
#include "foundation/zipmanager.h"
#include "kitaboo/contenthandler.h"
#include "kitaboo/kitabooleftbarwidget.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"
#include "pageview/mapscalloutwidget.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "userdata/map.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QNetworkReply>
#include <QSplitter>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Both ways to the maps list use this width: sendToMap() from selected text and toggleMapsPanel()
// from the left bar.
constexpr int mapsPanelWidth = 430;
// The archive's body is written in blocks of 30 MiB.
constexpr int writeBlock = 31457280;

} // namespace

// --- The split screen ---------------------------------------------------------------------

void KitabooPageWidget::openSplit(QVariantMap map, QString side)
{
    openSplit(map, side, QVariantMap(), false);
}

// Opens the content stack beside the page, or reuses it when it is already open, and hands it the
// content. The side only chooses which page of a spread stays visible. With no page on show
// nothing happens.
void KitabooPageWidget::openSplit(QVariantMap map, QString side, QVariantMap commonEventInfo, bool openingFromEdi)
{
    if (!current)
        return;
    const int w = width();
    // A first size of 0 means that the content stack is collapsed, so this block runs only on the
    // way from closed to open. A widget 1200 wide is then divided 600 and 600; a later content
    // leaves the sizes as the user dragged them.
    if (splitter->sizes().value(0) == 0) {
        navigationBar->setSplitMode(true);
        splitter->setSizes({w / 2, w / 2});
        // Recorded only when the split opens, because gotoPage() below puts one page on show. A
        // second content opened in the split would otherwise overwrite DoublePage, and
        // closeSplit() could no longer bring the spread back.
        layoutBeforeSplit = current->info.modeLayout;
    }
    const KitabooPagePair pages = current->info.pages;
    // On a spread of pages 10 and 11, "right" gives 11, while "left" or an empty side gives 10. If
    // the right side is empty, "right" falls back to the first page.
    pgr::PageInfo page =
        current->info.modeLayout == DoublePage && side == QLatin1String("right") && !pages.second.isEmpty()
            ? pages.second
            : pages.first;
    // A spread may have its first side empty, and the second is then the one page there is to
    // show.
    if (page.isEmpty())
        page = pages.second;
    gotoPage(page, FitPage);
    if (openingFromEdi) {
        commonEventInfo.insert(QStringLiteral("pagePgrid"), page.pgrId());
        commonEventInfo.insert(QStringLiteral("pageNr"), page.label());
    }
    contentStack->openContent(page, map, false);
    setupScrollbar(true);
    navigationBar->showZoomSliderForEdiContent(w);
}

void KitabooPageWidget::closeSplit()
{
    // The navigation bar's split flag is what tells whether a split is open, so a repeated call
    // ends here and does not navigate again.
    if (!navigationBar->splitMode())
        return;
    navigationBar->setSplitMode(false);
    // The width of 0 is also what openSplit() tests to recognise a closed split, so the two must
    // stay in step.
    splitter->setSizes({0, splitter->width()});
    if (!current)
        return;
    // Taken before any navigation, since gotoPair() and gotoPage() change the page on show. The
    // reader stays on the page that was beside the content, not on the one from which the split
    // was opened.
    const pgr::PageInfo shown = current->info.shownPage();
    // The page may no longer belong to the unit's structure. The exception is caught here so that
    // the scrollbar and the zoom slider are still reset below.
    try {
        if (layoutBeforeSplit == DoublePage)
            gotoPair(structure.completePair(shown));
        else
            gotoPage(shown, FitWidth);
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcKitaboo) << "The page" << shown.sourcePageNumber() << "left the unit while split";
    }
    setupScrollbar(false);
    navigationBar->showZoomSliderForEdiContent(width());
}

// --- Concept maps ---------------------------------------------------------------------------

void KitabooPageWidget::openMap(QString path, QString frameId)
{
    // The page app's form: the map belongs to the open unit, has no analytics facts and does not
    // come from the teacher's edition.
    openMap(path, frameId, chapter, QVariantMap(), false);
}

// Opens a concept map of the book in three stages: the unit's documents must be ready, the file
// must lie in the book's folder, and then the user's own maps made from this template decide
// between offering a choice and opening the template directly.
void KitabooPageWidget::openMap(QString path, QString side, Chapter* unit, QVariantMap commonEventInfo,
                                bool openingFromEdi)
{
    qCInfo(lcKitaboo) << "kitaboo openMap" << path << side;
    if (!unit || !current || !unit->book())
        return;
    PageContent content;
    Resource* resource = unit->resource(QStringLiteral("documents"));
    content.setup(PageContent::Map, path, resource, side, commonEventInfo, openingFromEdi);
    // Maps below this folder skip the readiness test, so they can open while the unit's documents
    // are not downloaded.
    const bool additional = path.contains(QLatin1String("resources/der/"));
    // Whatever the gate answers, this call ends. The content carries the path, side, event facts
    // and origin, so that executeCallBack() can carry the click out again later.
    if (resource && resource->status() != Resource::Ready && !additional) {
        handleClick(content);
        return;
    }
    // The teacher's edition (and the table of contents) name the file by its whole path.
    const bool absolute = openingFromEdi || QDir::isAbsolutePath(path);
    // The "./" is dropped only for this check, so "./maps/a.xml" is tested as "maps/a.xml", while
    // the parameters below are built from the path as it came. A refused path ends the click
    // before anything is opened.
    if (contentFileInBook(path.startsWith(QLatin1String("./")) ? path.mid(2) : path, unit, absolute).isEmpty())
        return;
    QVariantMap map = ContentHandler::bookMapContentParms(path, unit, absolute);
    const QString isbn = unit->book()->isbn();
    const QString templateId = map.value(QStringLiteral("templateId")).toString();
    // The choice is offered only when the user has changed maps from this template for this book.
    // A click from the table of contents skips it and opens the book's template.
    if (pgr::Map().existsModifiedMapsForTemplateAndIsbn(templateId, isbn) &&
        !commonEventInfo.value(QStringLiteral("fromToc")).toBool()) {
        deleteMapsCallout();
        pgr::PageInfo page;
        // Content of the teacher's edition was not clicked on the page, so there is no press
        // position for a callout. The page is rebuilt from the facts the caller passed, and the
        // content stack shows the choice as a modal.
        if (openingFromEdi) {
            page =
                pgr::PageInfo(0, 0, 0, commonEventInfo.value(QStringLiteral("pagePgrid")).toString(),
                              commonEventInfo.value(QStringLiteral("pageNr")).toString(), false, pgr::PageSide::Left);
            contentStack->showMapsModal(map, page);
        } else {
            page = pageOfClick(side);
            const QRectF R = scene->sceneRect();
            const QRect V = view->viewport()->rect();
            const QPoint P = toolsLayer->getPanValue();
            const QPointF L = lastPressPosition;
            // The press is turned into a scene position by taking off the margin around the
            // centred scene, then the pan is added before Widget2Doc() converts it. With a
            // viewport 1000 wide, a scene of 800, a press at x 300 and a pan of 20, the margin is
            // 100 and x becomes 220.
            const QPointF at = toolsLayer->Widget2Doc(QPointF(L.x() - (V.width() - R.width()) * 0.5 + P.x(),
                                                              L.y() - (V.height() - R.height()) * 0.5 + P.y()));
            const QMap<QString, QVariant> description{
                {QStringLiteral("page"), side},
                {QStringLiteral("pgrid"), templateId},
                {QStringLiteral("absolutePath"), map.value(QStringLiteral("absolutePath"))},
                {QStringLiteral("x"), at.x()},
                {QStringLiteral("y"), at.y()},
            };
            auto* callout = new MapsCalloutWidget(description, toolsLayer.get());
            // Copied out because the handlers below run after this method has returned, when the
            // local content is gone.
            const QString assetId = content.assetId;
            // One of the user's own maps was chosen: its id is added and the template mark is
            // cleared on a copy of the parameters, so the captured map stays unchanged for another
            // choice.
            connect(callout, &MapsCalloutWidget::mapRequested, this,
                    [this, map, side, assetId](pgr::PageInfo chosen, QString mapId) {
                        reportLinkClicked(chosen, assetId, QStringLiteral("map"));
                        QVariantMap user = map;
                        user.insert(QStringLiteral("mapId"), mapId);
                        user.insert(QStringLiteral("isTemplate"), false);
                        openSplit(user, side);
                    });
            // The book's template was chosen instead, so the two strings of the signal are not
            // needed and the parameters keep the template's data.
            connect(callout, &MapsCalloutWidget::mapTemplateRequested, this,
                    [this, map, side, assetId](pgr::PageInfo chosen, QString, QString) {
                        reportLinkClicked(chosen, assetId, QStringLiteral("map"));
                        QVariantMap book = map;
                        book.insert(QStringLiteral("isTemplate"), true);
                        openSplit(book, side);
                    });
            callout->setup(current->info.modeLayout == SinglePage, current->info.pages, current->info.pageSize,
                           QSize(qRound(R.width()), qRound(R.height())));
            // Held by a QPointer, which becomes null by itself if the item is deleted elsewhere. A
            // failed cast also leaves it null.
            mapsCallout = qobject_cast<QGraphicsProxyWidget*>(callout->draw(view));
        }
        // Sent for the modal and the callout alike. The unit's event info is worked out here and
        // captured by value, so the event holds no pointer to the unit.
        analytics::post([isbn, info = unit->getChapterEventInfo(), page, templateId](analytics::IEventListener& l) {
            l.calloutView(isbn, info, page, templateId);
        });
        return;
    }
    // Reached when there is no changed map to offer, or from the table of contents.
    map.insert(QStringLiteral("isTemplate"), true);
    openSplit(map, side);
}

void KitabooPageWidget::openMapAndAddNodes(QString pgrid, QList<QString> textForNewNodes)
{
    if (!current)
        return;
    const QVariantMap map = ContentHandler::userMapWithTextContentParms(pgrid, textForNewNodes);
    // When only the right side of the pair holds a page, naming "left" would be wrong; otherwise
    // the left page stays beside the map.
    const QString side = current->info.pages.first.isEmpty() ? QStringLiteral("right") : QStringLiteral("left");
    openSplit(map, side);
}

void KitabooPageWidget::openMapAndAddNodes(QList<QString> textForNewNodes)
{
    // The request for a new map names no existing one, so the id is passed on empty.
    openMapAndAddNodes(QString(), textForNewNodes);
}

void KitabooPageWidget::sendToMap(QList<QString> selectedText)
{
    if (contentStack->addMapNode(selectedText))
        return;
    if (!chapter || !chapter->book())
        return;
    ResourceViewQml* maps = ResourceViewQml::getInstance(parentWidget());
    // The list is obtained through getInstance() and may still be connected from an earlier
    // selection. Without this, one choice would call openMapAndAddNodes() once for each earlier
    // call and open the map several times.
    disconnect(maps, nullptr, this, nullptr);
    maps->showMaps(chapter->book()->isbn(), selectedText, QString());
    connect(maps, qOverload<QString, QList<QString>>(&ResourceViewQml::mapRequested), this,
            qOverload<QString, QList<QString>>(&KitabooPageWidget::openMapAndAddNodes));
    connect(maps, qOverload<QList<QString>>(&ResourceViewQml::newMapRequested), this,
            qOverload<QList<QString>>(&KitabooPageWidget::openMapAndAddNodes));
    connect(maps, &ResourceViewQml::resourcesViewClosed, maps, &QWidget::hide);
    placeLeftPanel(maps, mapsPanelWidth);
}

void KitabooPageWidget::manageSelection(pgr::PageInfo, QString selectedText)
{
    // Without a REST client or a session the user counts as an ordinary one, and the text goes
    // straight to sendToMap().
    Session* session = Globals::apiManager ? Globals::apiManager->session() : nullptr;
    if (session && session->isUserBES())
        showBesWidget(selectedText);
    else
        sendToMap({selectedText});
}

void KitabooPageWidget::showBesWidget(QString text)
{
    // The member holds one overlay at a time, so the previous one is closed before the pointer is
    // overwritten. The same order is kept in downloadAdditionalContent().
    closeOverlay();
    animationOverlay = new ModalManager(this);
    animationOverlay->setupBesWidgetUI(text);
    // The texts the user picks in the overlay take the same way as a plain selection: to the map
    // in front, or to the maps list.
    connect(animationOverlay, &ModalManager::createNodesRequested, this, &KitabooPageWidget::sendToMap,
            Qt::UniqueConnection);
    connect(animationOverlay, &ModalManager::finished, this, &KitabooPageWidget::closeOverlay);
}

void KitabooPageWidget::toggleMapsPanel()
{
    ResourceViewQml* maps = ResourceViewQml::getInstance(parentWidget());
    const QString type = maps->getResourcesType().toString();
    // Read before the panels are closed, so that a second press ends as a close. The panel is
    // shared with other resource types, hence the test of its type as well as its visibility.
    const bool showingMaps = maps->isVisible() && (type == QLatin1String("map") || type == QLatin1String("maps"));
    closeLeftPanels();
    connect(maps, &ResourceViewQml::resourcesViewClosed, maps, &QWidget::hide);
    if (showingMaps || !chapter || !chapter->book())
        return;
    placeLeftPanel(maps, mapsPanelWidth);
    // Here the list gets the open unit's id and no texts, while sendToMap() passes the selected
    // texts and an empty id.
    maps->showMaps(chapter->book()->isbn(), {}, QString::number(chapter->unitID()));
    leftBar->highlightButton(KitabooLeftBarWidget::Maps);
}

// An id such as "a/b" goes out as "a%2Fb", so it cannot add a path level to the address.
void KitabooPageWidget::openLaOMappe(QString mapUuid, QString side)
{
    // The id is one path segment of the address, whatever it holds.
    const QString address =
        WEB_MAPS_URL + QStringLiteral("/mappa/") + QString::fromLatin1(QUrl::toPercentEncoding(mapUuid));
    // In DVD mode the click is not reported, but the map is still opened.
    if (!Globals::dvdMode)
        reportLinkClicked(pageOfClick(side), address, QStringLiteral("lao-mappe"));
    openSplit({{QStringLiteral("type"), QStringLiteral("maps")}, {QStringLiteral("asset"), address}}, side);
}

// --- Info popups and additional contents ------------------------------------------------

void KitabooPageWidget::openInfoPopupCallback(InfoPopup popup, QString additionalContentZipFile)
{
    // Help popups, popups without contents and a page without a unit are passed over without a
    // message. Of several contents, only the first is opened.
    if (popup.type() == QLatin1String("aiuto") || !chapter || popup.contents().isEmpty())
        return;
    const QVariantMap map = ContentHandler::htmlContentParms(popup.contents().first(), true, chapter, false);
    const QString path = map.value(QStringLiteral("assetAbsolutePath")).toString();
    // A path out of the book names nothing an archive of the book could bring.
    if (path.isEmpty() || contentFileInBook(path, chapter, true).isEmpty()) {
        AlertManager::contentCantBeOpen();
        return;
    }
    // The presence of the first content's file decides whether the archive counts as downloaded.
    // If it exists, nothing is fetched and the network state does not matter.
    if (QFileInfo::exists(path)) {
        openAdditionalBookContent(additionalContentZipFile, popup, map);
    } else if (isOnline()) {
        Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
        // A book waiting for its synchronisation is turned away before the question, so the user
        // does not agree to a download that will not start.
        if (book && book->awaitingForSync())
            AlertManager::appIsWaitingForSync();
        else if (AlertManager::askYesOrNoQuestion(UserStrings::ASK_FOR_DOWNLOAD_MESSAGE))
            downloadAdditionalContent(additionalContentZipFile, popup, map);
    } else {
        AlertManager::networkIsDownMessage();
    }
}

// Both the popup click and the end of a download come here. The archive's name chooses the way,
// and any other name opens nothing.
void KitabooPageWidget::openAdditionalBookContent(QString archive, InfoPopup popup, QVariantMap map)
{
    if (archive == QLatin1String("edi.zip")) {
        qCInfo(lcKitaboo) << "Additional Content EDI selected";
        openEdiAction(map);
    } else if (archive == QLatin1String("extraActivities.zip")) {
        qCInfo(lcKitaboo) << "Additional Content extraActivity selected";
        openInfoPopupAction(popup, map);
    }
}

void KitabooPageWidget::openEdiAction(QVariantMap map)
{
    map.insert(QStringLiteral("isbn"), currentIsbn());
    map.insert(QStringLiteral("chapter"), chapter ? chapter->pgrid() : QString());
    // These inserts replace values already in the map, so the content goes to the stack as type
    // "EDI" whatever type it arrived with.
    map.insert(QStringLiteral("type"), QStringLiteral("EDI"));
    openSplit(map, getCurrentPageSide());
}

void KitabooPageWidget::openInfoPopupAction(InfoPopup popup, QVariantMap map)
{
    qCDebug(lcKitaboo) << "popup.type()" << popup.type() << popup.text() << map;
    Q_EMIT infoPopupView(currentIsbn(), popup.type());
    // The text is put in lower case first, so "Glossario" matches. A glossary sends both signals,
    // the general one and its own.
    if (popup.text().toLower().contains(QLatin1String("glossar")))
        Q_EMIT glossaryView(currentIsbn());
    openSplit(map, getCurrentPageSide());
}

// Fetches the archive, unpacks it below the book's "OPS/resources" and opens the popup's content.
// It returns once the request is under way, and the rest happens in the handlers below. Three
// events can end it: the reply finishes, the online state changes, or the user's database closes.
void KitabooPageWidget::downloadAdditionalContent(QString archive, InfoPopup popup, QVariantMap map)
{
    // Fixed at the start and captured, so the request, the target folder and the final report all
    // concern the same book even if another is opened meanwhile.
    const QString isbn = currentIsbn();
    // Worked out now: the archive goes into the book folder of the user who asked for
    // it (and only into a book's own folder, whatever the book list named).
    const QString bookFolder = pgr::ResourceManager().getBookFolderFromIsbn(isbn);
    if (!Globals::apiManager || bookFolder.isEmpty()) {
        qCWarning(lcKitaboo) << "The additional contents" << archive << "cannot be downloaded: no"
                             << (isbn.isEmpty()         ? "book open"
                                 : bookFolder.isEmpty() ? "book folder"
                                                        : "REST client");
        AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
        return;
    }
    closeOverlay();
    animationOverlay = new ModalManager(this);
    animationOverlay->setupDownloadUI(QStringLiteral("contenuti"));
    animationOverlay->hideStopButton();
    QNetworkReply* reply = Globals::apiManager->downloadResource(isbn, archive);
    if (!reply) {
        closeOverlay();
        AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
        return;
    }
    // The connections are held through shared pointers because each handler must cut connections
    // that may be made only after it. The lambdas copy the pointers now and find the handles
    // filled in when they run.
    auto progress = std::make_shared<QMetaObject::Connection>();
    auto watcher = std::make_shared<QMetaObject::Connection>();
    auto finished = std::make_shared<QMetaObject::Connection>();
    *progress = connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The transfer fills the first 70 points of the bar: 50 of 200 bytes give 50 * 70 / 200,
        // shown as 17. Qt reports a total of -1 when the size is unknown, and the bar then stays
        // where it is.
        if (total > 0 && animationOverlay)
            animationOverlay->downloadProgress(int(received * 70 / total));
    });
    *watcher = connect(Globals::apiManager, &ApiV5Manager::onlineChanged, this, [this, progress, watcher] {
        // Only the progress and this watcher are cut. The finished handler stays connected, so the
        // reply's outcome is still dealt with there, without the overlay.
        disconnect(*progress);
        disconnect(*watcher);
        closeOverlay();
    });
    // Nowhere once that user's database has closed (a sign-out, another user's
    // sign-in): the download then goes without a word.
    additionalWork = std::make_unique<pgr::DbWork>(
        pgr::DbWork::Download, [this, held = QPointer<QNetworkReply>(reply), progress, watcher, finished] {
            // Cut before the abort below, because abort() makes the reply emit finished, and the
            // handler would then show a download error for what should end silently.
            disconnect(*finished);
            disconnect(*progress);
            disconnect(*watcher);
            additionalWork.reset();
            if (held) {
                held->abort();
                held->deleteLater();
            }
            closeOverlay();
        });
    *finished = connect(reply, &QNetworkReply::finished, this, [=, this] {
        disconnect(*finished);
        disconnect(*progress);
        disconnect(*watcher);
        reply->deleteLater();
        // Kept while the archive unpacks: the database may close meanwhile.
        const std::unique_ptr<pgr::DbWork> work = std::move(additionalWork);
        // Every failing path closes the overlay before its alert, so that the message does not
        // appear with the download still displayed over the page.
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(lcKitaboo) << "The additional contents" << archive << "did not download:" << reply->errorString();
            closeOverlay();
            AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
            return;
        }
        // The folder and the archive in it are removed when this handler returns, on success and
        // failure alike. The unpacking must therefore be complete before then.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            closeOverlay();
            AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
            return;
        }
        const QString file = folder.path() + QLatin1Char('/') + archive;
        QByteArray body = reply->readAll();
        bool ok = writeFile(file, body, writeBlock);
        if (ok) {
            auto* unzipper = new ZipManager(file, this);
            connect(unzipper, &ZipManager::unzipProgress, this, [this](int p) {
                if (animationOverlay)
                    animationOverlay->downloadProgress(p + 70);
            });
            qCInfo(lcKitaboo) << "Start unzipping file: " << QFileInfo(file).absoluteFilePath();
            // Nothing announces what the package unpacks to: bounded by its own size.
            ok = unzipper->unzipBounded(bookFolder + QStringLiteral("/OPS/resources"));
            disconnect(unzipper, nullptr, this, nullptr);
            unzipper->deleteLater();
        }
        closeOverlay();
        // Tested before the result of the unpacking, so a failure is not reported either once the
        // database has closed.
        if (!work || !work->current()) {
            // Its user's database closed while it unpacked: nothing is opened.
            qCInfo(lcKitaboo) << "The database closed while" << archive << "unpacked: not opened";
            return;
        }
        if (!ok) {
            qCInfo(lcKitaboo) << "Unzip Error on:" << file;
            AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
            return;
        }
        qCDebug(lcKitaboo) << "Unzip finished ok for: " << file;
        openAdditionalBookContent(archive, popup, map);
        // The report names the archive without its extension: "edi.zip" becomes "edi".
        pgr::download::reportChapterPackageDownload(isbn, QString(), QString(),
                                                    archive.section(QLatin1Char('.'), 0, 0));
    });
}

void KitabooPageWidget::showFirstTimeEdiDialog()
{
    auto* dialog = new TextAndPictureDialog(this, QStringLiteral("edi"), false);
    // The dialog is shown without blocking, so nobody waits to delete it; it frees itself when
    // closed. The notice below is therefore marked as shown while the dialog is still open, not
    // when the user dismisses it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(QStringLiteral("Edizione Digitale per l'Insegnante"));
    // The address stands inside a quoted attribute, so it is escaped to keep a quote or an
    // ampersand from breaking the link.
    dialog->setMessage(QStringLiteral("Scopri l'Edizione Digitale per l'Insegnante, trasforma l'ebook in un archivio "
                                      "ordinato di risorse per insegnare: clicca sul pulsante EDI nel menu.<br /><br />"
                                      "Guarda il <a href=\"%1\">video</a> per vedere come funziona.")
                           .arg(EDI_HELP_URL.toHtmlEscaped()));
    dialog->setPicture(QStringLiteral(":/images/ediButtonLocation.png"));
    dialog->show();
    // The library's current book comes first, and the open unit's book is the fallback. With
    // neither, the dialog is shown but nothing is recorded.
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    if (!book && chapter)
        book = chapter->book();
    if (!book)
        return;
    // The mark is set and saved on a local volume, so the book has to reload its own to see it.
    // The reload also runs after a failed save, which is only logged.
    pgr::Volume volume = book->volume();
    volume.setEdiAlertShown(true);
    if (!volume.save())
        qCWarning(lcKitaboo) << "The teacher's edition notice could not be marked as shown for" << book->isbn();
    book->reloadVolume();
}
