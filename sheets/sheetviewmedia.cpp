// What the sheet view lays over a sheet itself (audio hot spots, links, videos), the
// video page, frame captures of the sheet's videos, audio requests, the requests of
// action boxes and links, and the info popups of a volume.
#include "annotation/cliptool.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/guides.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "media/mediafilestorage.h"
#include "players/videoplayer.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsObject>
#include <QLabel>
#include <QScrollBar>
#include <QSysInfo>
#include <QVBoxLayout>

using namespace pgr;

namespace {

// The reference lets setCpuArchitecture write the same string plays32Bit reads. It is one string
// for the whole process, so it holds for each view at once; while it is empty, the real
// architecture counts.
QString& cpuArchitecture()
{
    static QString name;
    return name;
}

bool plays32Bit()
{
    // A set name wins over the machine's own. Only the exact text "i386" answers true: "x86_64"
    // and "arm64" both take the ordinary player. It is worked out anew at each call, so a changed
    // name counts from the next video placed.
    const QString name = cpuArchitecture().isEmpty() ? QSysInfo::currentCpuArchitecture() : cpuArchitecture();
    return name == QLatin1String("i386");
}

QPoint pointOf(const QDomElement& element)
{
    // A missing attribute and one that is no whole number both give 0: x="12" y="3.5" becomes the
    // point (12, 0).
    return {element.attribute(QStringLiteral("x"), QStringLiteral("0")).toInt(),
            element.attribute(QStringLiteral("y"), QStringLiteral("0")).toInt()};
}

} // namespace

void SheetView::setCpuArchitecture(const QString& name)
{
    cpuArchitecture() = name;
}

QList<VideoPlayer*> SheetView::getVideoPlayers() const
{
    QList<VideoPlayer*> players;
    // An entry outlives its player: the key stays in the map while the pointer turns null once the
    // player is destroyed. Such entries are passed over here, not removed.
    for (const QPointer<VideoPlayer>& player : videoPlayers) {
        if (player)
            players.append(player.data());
    }
    return players;
}

QList<QWidget*> SheetView::getVideoPlaceholders() const
{
    QList<QWidget*> placeholders;
    for (const QPointer<QWidget>& placeholder : videoPlaceholders) {
        if (placeholder)
            placeholders.append(placeholder.data());
    }
    return placeholders;
}

// The view's own items ------------------------------------------------------------

void SheetView::setupSheetItems(QDomElement sheet)
{
    // Only the direct children are looked at, in document order; tags not named here are left
    // alone.
    for (QDomElement child = sheet.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("hidden")) {
            parseHidden(child);
        } else if (tag == QLatin1String("audio")) {
            parseAudio(child);
        } else if (tag == QLatin1String("video")) {
            // Without a unit's configuration there is no metadata to place a video by. Only this
            // child is skipped, the ones after it are still read.
            if (!unitConfig)
                continue;
            VideoMetadata video = unitConfig->videoMetadata(child.attribute(QStringLiteral("pgrid")));
            video.setUnit(openedUnit);
            video.setPage(QVariant::fromValue(pageInfo));
            if (plays32Bit())
                parse32BitVideo(video);
            else
                parseVideo(video);
        } else if (tag == QLatin1String("link")) {
            parseNestedLinks(child);
        }
    }
}

// Draws an icon that takes up 29 by 29 units of the page whatever the size of its picture, and
// marks it with the pgrid. Gives null when nothing could be drawn, so callers must check before
// storing it.
QGraphicsItem* SheetView::drawMediaIcon(const QString& file, QPoint at, const QString& pgrid)
{
    QGraphicsItem* icon = draw(file, at, QSize(29, 29), pgrid, false, true);
    if (!icon)
        return nullptr;
    const double width = icon->boundingRect().width();
    // The difference of two converted points gives the length of 29 page units on the view, free
    // of any offset of the page. If they span 58 on the view and the picture is 116 wide, the
    // scale is 0.5. A picture without width is left unscaled, as it would divide by zero.
    if (width > 0)
        icon->setScale((Doc2Widget(QPointF(29, 29)).x() - Doc2Widget(QPointF(0, 0)).x()) / width);
    // This is the key pgridOf reads under the pointer: without it a press on the icon would find
    // no link and the cursor would not change.
    icon->setData(0, pgrid);
    return icon;
}

// Lays two items on the same place: the visible icon, and over it a nearly transparent spot made
// from the element and its file, which is there to take the pointer.
void SheetView::parseAudio(QDomElement audio)
{
    if (!unitConfig)
        return;
    const QString file = unitConfig->getAssetAbsolutePath(audio.text()).first;
    const QString pgrid = audio.attribute(QStringLiteral("pgrid"));
    const QPoint at = pointOf(audio);
    QGraphicsItem* icon = drawMediaIcon(QStringLiteral(":images/icons/audio.svg"), at, pgrid);
    QGraphicsObject* spot = SheetMediaKinds::createAudio(audio, file, pgrid, *this);
    if (spot) {
        draw(spot, at, QSize(29, 29), pgrid, false);
        spot->setAcceptHoverEvents(true);
        spot->setVisible(true);
        // Faint enough for the icon below to show through, but not 0: the scene passes over fully
        // transparent items when it looks for the one under the pointer.
        spot->setOpacity(0.1);
    }
    if (icon)
        sheetItems.append(icon);
    // clipAudioAt accepts only items found in this list, so a spot left out of it could not be
    // clipped.
    if (spot)
        sheetItems.append(spot);
}

void SheetView::parseNestedLinks(QDomElement link)
{
    const QString pgrid = link.attribute(QStringLiteral("pgrid"));
    QGraphicsItem* icon = drawMediaIcon(QStringLiteral(":images/icons/open.svg"), pointOf(link), pgrid);
    // The link object is kept apart from its icon, and the shared pgrid joins them: a press hits
    // the icon, and its pgrid finds the object in sheetLinks.
    SheetLinkItem* object = SheetMediaKinds::createLink(link, unitConfig, this);
    if (icon)
        sheetItems.append(icon);
    // A null object is ignored there: the icon then stays without a target, or with that of an
    // earlier link of the same pgrid.
    addSheetLink(pgrid, object);
}

void SheetView::parseVideo(VideoMetadata video)
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    const QPoint at(video.getX(), video.getY());
    const QSize size(video.getWidth(), video.getHeight());
    // Gives null both for a video not met before and for one whose player has been destroyed; in
    // the second case the insert below overwrites the stale entry.
    QPointer<VideoPlayer> player = videoPlayers.value(video.getPgrid());
    if (player) {
        // A repeated call for the same video, as at a page update, only places the player again.
        // The media is not loaded a second time and the signals are not connected twice.
        moveAndSize(player, at, size);
        return;
    }
    player = new VideoPlayer(this);
    videoPlayers.insert(video.getPgrid(), player);
    // A play is reported to the listener from here alone, once.
    if (analytics::IEventListener* listener = analytics::reportingListener())
        connect(player, &VideoPlayer::playEvent, listener, &analytics::IEventListener::videoPlay);
    connect(player, &VideoPlayer::capture, this, &SheetView::on_videoClicked);
    moveAndSize(player, at, size);
    // While the page's picture is still on its way, the video waits, neither loaded nor shown. Its
    // player is already in videoPlayers, so a page update in the meantime moves it and does not
    // queue it twice. pagePictureSettled sets the loading going.
    if (getPlugin() && getPlugin()->pagePictureComing()) {
        waitingVideos.append({player, video});
        return;
    }
    player->playMedia(video);
    player->show();
}

void SheetView::pagePictureSettled()
{
    // Comes before the check for videos, since a page without any may have had a paint held back
    // too.
    releaseHeldPaint();
    if (waitingVideos.isEmpty())
        return;
    // On show, the page is painted first; a view off show has nothing to paint.
    pictureSettled = true;
    // The update leads to paintEvent, which queues loadWaitingVideos once the page is drawn. A
    // hidden view gets no paint event, so waiting for one would leave the videos unloaded.
    if (isVisible())
        viewport()->update();
    else
        loadWaitingVideos();
}

// Answers whether this paint is to be left out because a new page picture is coming and the one at
// hand is not current. Once paintHoldSpent is set, painting goes on even if the picture has not
// come.
bool SheetView::paintHeld()
{
    if (paintHoldSpent || !getPlugin() || !getPlugin()->pagePictureComing() || pictureIsCurrent())
        return false;
    // Started only when it is not running: restarting it at each held paint would push the limit
    // further off with every request.
    if (!paintHoldLimit->isActive())
        paintHoldLimit->start();
    // Remembered so that releaseHeldPaint asks for a repaint only if one was really left out.
    paintSkipped = true;
    return true;
}

void SheetView::releaseHeldPaint()
{
    paintHoldLimit->stop();
    // The flag is cleared as it is read, so a second release without a held paint in between asks
    // for nothing.
    if (std::exchange(paintSkipped, false))
        viewport()->update();
}

void SheetView::paintEvent(QPaintEvent* event)
{
    // A held paint returns before the videos are considered, so they cannot start ahead of the
    // page.
    if (paintHeld())
        return;
    ToolsView::paintEvent(event);
    if (pictureSettled && !waitingVideos.isEmpty()) {
        // Cleared before the call is queued, or another paint arriving first would queue it again.
        // The call is queued because players should not be loaded and shown from inside a paint
        // event.
        pictureSettled = false;
        QMetaObject::invokeMethod(this, &SheetView::loadWaitingVideos, Qt::QueuedConnection);
    }
}

void SheetView::loadWaitingVideos()
{
    // Needed for the direct call from pagePictureSettled, where no paint has cleared the flag.
    pictureSettled = false;
    // The list is emptied before the loop, so a video added while the players load goes to a fresh
    // list and does not disturb this one. If dropVideoPlayers ran after the call was queued, there
    // is nothing left to do.
    const auto waiting = std::exchange(waitingVideos, {});
    for (const auto& [player, video] : waiting) {
        if (!player)
            continue;
        player->playMedia(video);
        player->show();
    }
}

// Stands in for parseVideo on a 32-bit machine: the video is copied to a temporary .mp4 file and a
// panel for that copy is laid where the player would be.
void SheetView::parse32BitVideo(VideoMetadata video)
{
    const QPoint at(video.getX(), video.getY());
    const QSize size(video.getWidth(), video.getHeight());
    // A video that has its panel already is only placed again: the copy it opens was
    // made with the panel, not at every page update.
    if (QWidget* placeholder = videoPlaceholders.value(video.getPgrid())) {
        moveAndSize(placeholder, at, size);
        return;
    }
    const QString copy =
        Globals::mediaFiles
            ? Globals::mediaFiles->setupTemporaryFile(video.getVideoUrl().toLocalFile(), QStringLiteral(".mp4"))
            : QString();
    const QString file = QUrl(copy).isLocalFile() ? QUrl(copy).toLocalFile() : copy;
    QWidget* placeholder = SheetMediaKinds::createPlaceholder(file, this);
    // Nothing is stored without a panel, so the next page update makes a copy and tries again.
    if (!placeholder)
        return;
    videoPlaceholders.insert(video.getPgrid(), placeholder);
    moveAndSize(placeholder, at, size);
    placeholder->show();
}

void SheetView::dropVideoPlayers(bool placeholders)
{
    // The waiting entries go first: they refer to the players dropped below, and a loading already
    // queued must find nothing.
    waitingVideos.clear();
    pictureSettled = false;
    for (const QPointer<VideoPlayer>& player : std::as_const(videoPlayers)) {
        // Deleted through the event loop, as a player may still be in the middle of one of its own
        // signals. The map is emptied at once, so the same video gets a new player even before the
        // old one is gone.
        if (player)
            player->deleteLater();
    }
    videoPlayers.clear();
    if (!placeholders)
        return;
    for (const QPointer<QWidget>& placeholder : std::as_const(videoPlaceholders)) {
        if (placeholder)
            placeholder->deleteLater();
    }
    videoPlaceholders.clear();
}

QUrl SheetView::getVideoUrl()
{
    // On the video page the sheet element is the video itself.
    QDomElement video = sheetElement;
    // On a sheet the first video at any depth counts. Without one, item(0) is a null node, the
    // element stays null and the answer is an empty URL.
    if (!sheetElement.isNull() && sheetElement.tagName() != QLatin1String("video"))
        video = sheetElement.elementsByTagName(QStringLiteral("video")).item(0).toElement();
    if (video.isNull() || !unitConfig)
        return {};
    const QString path = unitConfig->getAssetAbsolutePath(video.text()).first;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return QUrl::fromLocalFile(path);
}

// The video page ---------------------------------------------------------------------

void SheetView::openVideo(const Unit& unit, const QString& videoPgrId)
{
    // Comes before any change: if the controller can't be retired, the view keeps what it shows.
    if (!retireController())
        return;
    viewMode = QStringLiteral("video");
    dropMissingGuide();
    show();
    sheetPgrId = videoPgrId;
    clearSheetItems();
    noCorrectionFlag = false;
    noSolutionFlag = false;
    noResetFlag = false;
    pdfHidden = pdfLinkHidden;
    hideComboListWidget();
    dropVideoPlayers(true);
    delete unitConfig;
    // The view owns this object, so the earlier one is deleted just above and replaced before
    // anything reads it again.
    unitConfig = new UnitConfig(unit);
    unitConfig->openConfig();
    openedUnit = unit;
    try {
        sheetElement = unitConfig->getGenerigTagConfig(QStringLiteral("video"), videoPgrId);
        VideoMetadata video = unitConfig->videoMetadata(videoPgrId);
        video.setUnit(unit);
        video.setPage(QVariant::fromValue(pageInfo));
        // A video whose file is not on disk is asked for, and nothing opens.
        missingResources.clear();
        // The list was emptied just before, so what it holds after this call concerns this video
        // alone and decides whether the page opens.
        if (!sheetElement.isNull())
            parseVideoResources(unitConfig, sheetElement);
        if (!missingResources.isEmpty()) {
            askFromMissingResourcesRequest();
            return;
        }
        setPagePresentationMode(DOCSinglePage);
        // The video page is a document of a single page whose pgrid is the video's own; that is
        // why page 1 is the one gone to below.
        openDocument(DocStructure(unit.getPgrid(), QList<QString>{videoPgrId}));
        setBackgroundColor(255, 255, 255);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setPageViewMode(DOCFitWidth);
        goToPhys(1);
        if (plays32Bit())
            parse32BitVideo(video);
        else
            parseVideo(video);
    } catch (const QString& error) {
        qCWarning(lcSheets) << "could not open video" << videoPgrId << error;
    } catch (const char* error) {
        qCWarning(lcSheets) << "could not open video" << videoPgrId << error;
    }
}

// Runs on a player's capture signal and finds the player through sender(). Called directly it has
// no sender and does nothing.
void SheetView::on_videoClicked()
{
    if (getToolName() != QLatin1String("mediaclipping"))
        return;
    auto* player = qobject_cast<VideoPlayer*>(sender());
    auto* clips = dynamic_cast<ClipTool*>(getCurrentTool());
    if (!player || !clips)
        return;
    // The clip's picture is what the player's widget draws at this moment, over its whole area.
    const QPixmap picture = player->grab(player->rect());
    clips->saveVideoWithAnimation(player->pos(), picture, QStringLiteral("video"),
                                  player->metadata().getVideoUrl().toString(), QString(), getPage().label());
}

// Requests -------------------------------------------------------------------------

void SheetView::on_openAudioRequested(QString first, QString second)
{
    QVariantMap map;
    try {
        // This may throw, and then the chapter entries are missing from the map. The title and
        // page entries are added outside the try, so receivers can count on those only.
        const Unit& unit = getUnit();
        map.insert(QStringLiteral("chapter_pgrid"), unit.getDirName());
        map.insert(QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle());
        map.insert(QStringLiteral("chapter_caption"), unit.getCaption());
    } catch (const QString& error) {
        // An info popup has no unit of its own: the audio plays without one.
        qCDebug(lcSheets) << "audio without a unit:" << error;
    }
    map.insert(QStringLiteral("title"), first);
    map.insert(QStringLiteral("page"), pageInfo.pgrId());
    map.insert(QStringLiteral("page_number"), pageInfo.label());
    Q_EMIT openAudioRequested(first, second, map);
}

// Sends a request on or stops it. Index requests, web requests with an asset and requests without
// "u" go out at once. The others name a unit, which must be found and have its configuration
// present; otherwise its missing resources are reported instead.
void SheetView::on_openSheetItemRequested(QVariantMap request)
{
    const QString asset = request.value(QStringLiteral("asset")).toString();
    if (unitConfig)
        request.insert(QStringLiteral("assetAbsolutePath"), unitConfig->getAssetAbsolutePath(asset).first);
    const QString type = request.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("openAutomaticIndex")) {
        // Builds a new map: only the type and the asset go out, the asset under the name of the
        // type, and the other entries are left behind.
        Q_EMIT openSheetItemRequested(
            getPage(), QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("openAutomaticIndex"), asset}});
        return;
    }
    // Goes out even if it carries a "u", without a look at the unit. With an empty asset it falls
    // through to the checks below.
    if ((type == QLatin1String("browser") || type == QLatin1String("external")) && !asset.isEmpty()) {
        Q_EMIT openSheetItemRequested(getPage(), request);
        return;
    }
    const QString u = request.value(QStringLiteral("u")).toString();
    if (u.isEmpty()) {
        Q_EMIT openSheetItemRequested(getPage(), request);
        return;
    }
    bool ok = false;
    int index = u.toInt(&ok);
    // Text that is no number is looked up as -1, so it ends like an index without a unit, with its
    // text in the log.
    if (!ok)
        index = -1;
    int target = -1;
    if (index == -100) {
        // The sheet's own unit; an info popup has none, and the request goes nowhere.
        if (!unitConfig) {
            qCWarning(lcSheets) << "a request for the sheet's own unit without a unit:" << request;
            return;
        }
        target = openedUnit.getId();
        request.insert(QStringLiteral("u"), QStringLiteral("-100"));
    } else {
        // The index counts in the book the reader has selected, which is not read from openedUnit.
        target = VolumeParser(ContentReference::getInstance().getSelectedBook()).getUnitByTagIndex(index);
    }
    if (target == -1) {
        // No such unit in the volume: the request is not carried out.
        qCWarning(lcSheets) << "Invalid unit" << u << "in the request" << request;
        return;
    }
    Unit unit;
    try {
        unit = Unit().findById(target);
    } catch (...) {
        qCWarning(lcSheets) << "Invalid unit" << target << "in the request" << request;
        return;
    }
    UnitConfig config(unit);
    if (config.isPresent()) {
        Q_EMIT openSheetItemRequested(getPage(), request);
        return;
    }
    missingResources.append(QStringLiteral("base"));
    Q_EMIT cacheVariantMap(request);
    // The list is taken and emptied before the signal goes out, so a receiver that comes back into
    // this view finds no leftover names. The request itself was handed out just before, so it is
    // already known when the missing unit is reported.
    const QStringList names = std::exchange(missingResources, {});
    Q_EMIT resource404NotFound(names, unit);
}

// Info popups ----------------------------------------------------------------------

bool SheetView::canHazPeriodicTable(QString name)
{
    // Matches part of a name and minds the case: "img/tavola-periodica.png" counts,
    // "Tavolaperiodica" does not. openInfoPopup makes no controller for such a page.
    return name.contains(QLatin1String("tavolaperiodica")) || name.contains(QLatin1String("tavola-periodica"));
}

// Works out the path of a page's background, below the guides' folder for a help page and below
// the selected book's folder otherwise. It does not check that the file exists; an empty answer
// means that no usable path came out.
QString SheetView::infoPopupBackground(const QDomElement& page, bool help, const QString& name)
{
    Q_UNUSED(page)
    QString base;
    if (help) {
        base = guides::folder();
    } else {
        const ResourceManager resources;
        const QString selected = ContentReference::getInstance().getSelectedBook();
        const QList<Volume> volumes = Volume().findByIsbn(selected);
        base = volumes.isEmpty() ? QString() : resources.getBookFolderFromIsbn(volumes.first().getIsbn());
        // Without a volume record or a folder there is nothing to stay below, so the name is not
        // even tried.
        if (base.isEmpty())
            return {};
    }
    // The name comes from the book's description: it stays below its folder.
    return safeChildPath(base, name);
}

void SheetView::showMissingGuide(const QString& name)
{
    dropMissingGuide();
    // The document shown before goes, or it would still be drawn by the view behind the note.
    deletePlugin();
    qCWarning(lcSheets) << "the help's guide is not installed:" << name << "looked for in" << guides::folder();
    // Laid over the view like the message of a missing web app over its page: the view
    // stays blank under it.
    auto* note = new QFrame(this);
    // The style sheets select by object name, so the frame's grey stays off the label inside it.
    // Renaming either object means changing its selector too.
    note->setObjectName(QStringLiteral("missingGuide"));
    note->setAttribute(Qt::WA_StyledBackground);
    note->setStyleSheet(QStringLiteral("QFrame#missingGuide { background: #f2f2f2; }"));
    auto* layout = new QVBoxLayout(note);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* text = new QLabel(note);
    text->setObjectName(QStringLiteral("missingGuideText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setMaximumWidth(600);
    text->setStyleSheet(QStringLiteral("QLabel#missingGuideText { background: #ffffff; color: #333333; "
                                       "border: 1px solid #d4d4d4; border-radius: 6px; padding: 18px 22px; }"));
    QFont font(QStringLiteral("IBM Plex Sans"));
    font.setPixelSize(15);
    text->setFont(font);
    text->setText(QStringLiteral("<html><head><style>h1 { font-size: 18px; } li { font-family: 'DejaVu Sans Mono', "
                                 "monospace; font-size: 13px; }</style></head><body>") +
                  guides::missingMessage(name) + QStringLiteral("</body></html>"));
    layout->addWidget(text, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Covers the view as it is now; resizeEvent gives it the new size later, through missingGuide.
    note->setGeometry(rect());
    note->show();
    note->raise();
    missingGuide = note;
}

void SheetView::dropMissingGuide()
{
    // The guarded pointer turns null by itself and deleting null does nothing, so this may be
    // called whether or not a note is shown.
    delete missingGuide.data();
}

QList<QPair<QString, QString>> SheetView::openInfoPopup(Volume volume, InfoPopup popup, int pageIndex)
{
    if (!retireController())
        return {};
    dropMissingGuide();
    show();
    clearSheetItems();
    clearSheetLinks();
    dropVideoPlayers(false);
    viewMode = QStringLiteral("infopopup");
    delete unitConfig;
    // Must be null from here on, not merely deleted: audio, videos and the coordinates note test
    // it and step aside, and a request for the sheet's own unit is refused.
    unitConfig = nullptr;
    hideComboListWidget();

    QList<QPair<QString, QString>> answer;
    Unit unit;
    try {
        // The controller wants a unit. If the reader's can't be found, it gets the empty one made
        // above and the popup still opens.
        unit = Unit().findById(ContentReference::getInstance().getUnit());
    } catch (...) {
        qCDebug(lcSheets) << "the info popup's fields have no unit of the reader";
    }
    VolumeParser parser(volume);
    const QList<QDomElement> pages =
        popup.type() == QLatin1String("aiuto") ? parser.createHelpXml() : parser.getSheetConfig(QVariant(popup.type()));
    // An info popup has no exercises of its own and can't be saved as a PDF.
    noCorrectionFlag = noSolutionFlag = noResetFlag = true;
    pdfHidden = true;
    if (pages.isEmpty())
        return answer;
    // A page outside the popup shows the first.
    if (pageIndex < 0 || pageIndex >= pages.size())
        pageIndex = 0;
    const QDomElement page = pages.at(pageIndex);
    QString name = page.attribute(QStringLiteral("img"));
    // The picture's name may stand in an attribute or as the text of a leading img child:
    // <page><img>a.png</img></page> gives "a.png".
    if (name.isEmpty() && page.firstChildElement().tagName() == QLatin1String("img"))
        name = page.firstChildElement().text();
    const bool help = page.attribute(QStringLiteral("help")) == QLatin1String("true");
    const QString path = infoPopupBackground(page, help, name);
    sheetElement = page;
    sheetPgrId.clear();
    if (!canHazPeriodicTable(name)) {
        // Made before the file is checked, so a page whose background is missing has its
        // controller all the same.
        controller = new SheetController(page, unit, this);
        connect(this, &SheetView::doCorrectItem, controller, &SheetController::doCorrect);
        connect(this, &SheetView::doResetItem, controller, &SheetController::doReset);
        connect(this, &SheetView::doResolveItem, controller, &SheetController::doResolve);
    }
    // The answer covers each page of the popup, not only the one shown, and is filled before the
    // checks below, so the caller gets it even when this page can't be opened.
    for (const QDomElement& each : pages) {
        const bool eachHelp = each.attribute(QStringLiteral("help")) == QLatin1String("true");
        answer.append({infoPopupBackground(each, eachHelp, each.attribute(QStringLiteral("img"))), QString()});
    }
    // A name that leaves its folder is a missing page, help or not.
    if (path.isEmpty() || (!help && !QFileInfo(path).isFile())) {
        qCWarning(lcSheets) << "the info popup page is missing:" << name;
        // Without a path the bare name is reported, so the receiver should not take the text for a
        // full path.
        Q_EMIT sheetNotFoundError(path.isEmpty() ? name : path);
        return answer;
    }
    // The publisher's guides are not part of the program: the page names the one missing.
    if (help && !QFileInfo(path).isFile()) {
        showMissingGuide(name);
        return answer;
    }
    openDocument(path, QFileInfo(path).suffix(), QString());
    setPagePresentationMode(DOCSinglePage);
    setPageViewMode(DOCFitWidthTop);
    setBackgroundColor(255, 255, 255);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    goToPhys(1);
    return answer;
}
