// The content stack's videos, exercise and info popups and the media navigator's
// documents.

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/infopopup.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "contentwindows/sheetviewinterface.h"
#include "contentwindows/videoplayerinterface.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "reader/toolsviewwidget.h"
#include "rightbar/clipswidget.h"
#include "ui_contentstack.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QStackedWidget>

// Adds windows at the end of the content stack and opens videos, exercise and info popups and
// media documents. appendWindow makes the new window current unless joinRunningClose returns true
// for it. A video window is loaded and appended in one call, while popups and media documents
// start hidden; a media document enters the stack only when on_mediaNavigator_mediaOpened runs
// with that window as the sender. Video and media windows carry a contentMap property that
// describes their content.
void ContentStack::appendWindow(QWidget* window)
{
    ui->stackedWidget->addWidget(window);
    if (joinRunningClose(window))
        return;
    ui->stackedWidget->setCurrentWidget(window);
}

void ContentStack::openVideoPlayerWebApp(QVariantMap contentMap, pgr::PageInfo page)
{
    const QString path = contentMap.value(QStringLiteral("assetAbsolutePath")).toString();
    pgr::Unit unit = m_unit;
    const QString chapter = contentMap.value(QStringLiteral("chapter_uuid")).toString();
    // A video may belong to another chapter of the same volume. If the lookup throws, the
    // assignment never happens and unit keeps the stack's own.
    if (!chapter.isEmpty() && chapter != m_unit.getPgrid()) {
        try {
            unit = pgr::Unit().findByPgrIdAndVolumeISBN(chapter, m_unit.getVolumeIsbn());
        } catch (const QString&) {
            // The video still plays; it counts as one of the stack's unit.
            qCWarning(lcReader) << "The video's unit is not in the book:" << chapter;
        }
    }
    VideoMetadata video;
    video.setVideoUrl(QUrl::fromLocalFile(path));
    video.setPgrid(contentMap.value(QStringLiteral("pgrid")).toString());
    video.setSubtitlesPath(contentMap.value(QStringLiteral("subtitles")).toString());
    // The presence of the key counts, not its value: even a false under kitaboovideo marks the
    // video.
    video.setKitabooVideo(contentMap.contains(QStringLiteral("kitaboovideo")));
    // Only the one who made a copy for the player says so (the resources' route); a
    // page's link names the book's own file, which the player must leave alone.
    video.setPlayerOwnsFile(contentMap.value(QStringLiteral("playerOwnsFile")).toBool());
    video.setIsbn(m_unit.getVolumeIsbn());
    video.setPage(QVariant::fromValue(page));
    video.setUnit(unit);

    VideoPlayerInterface* window = VideoPlayerInterface::createWindow(this);
    if (!window) {
        showNotImplemented(contentMap.value(QStringLiteral("type")).toString());
        return;
    }
    doRemoveUselessSheet();
    if (analytics::IEventListener* listener = analytics::reportingListener())
        connect(window, &VideoPlayerInterface::playEvent, listener, &analytics::IEventListener::videoPlay);
    // Windows are compared by pointer, and findChildren also searches nested widgets, so a player
    // inside another window of the stack pauses too.
    connect(window, &VideoPlayerInterface::playTriggered, this, [this, window] {
        // Every other video pauses, also one of a file with the same name.
        for (VideoPlayerInterface* other : ui->stackedWidget->findChildren<VideoPlayerInterface*>()) {
            if (other != window)
                other->pauseVideo();
        }
    });
    window->setupAndLoadVideoView(video);
    window->setProperty("contentMap", contentMap);
    appendWindow(window);
    setupExternalBrowsing(QUrl::fromLocalFile(path), QStringLiteral("video"));
    Q_EMIT requestExpandSplit();
    Q_EMIT contentLoaded();
}

// Goes by name, so videos that share the name are all left alone, and a name that matches none
// pauses them all.
void ContentStack::pauseAllOpenedVideosExcept(const QString& name)
{
    for (VideoPlayerInterface* video : ui->stackedWidget->findChildren<VideoPlayerInterface*>()) {
        if (video->getVideoName() != name)
            video->pauseVideo();
    }
}

// Opens an exercise when the link names an item and a subitem and its unit has a configuration;
// otherwise asks for the unit itself at page p. A link with only u 2 and p 14 leads to the third
// unit in the volume's list, with page 14.
void ContentStack::openPopupWidget(QVariantMap contentMap)
{
    const int u = contentMap.value(QStringLiteral("u"), -1).toInt();
    const int p = contentMap.value(QStringLiteral("p"), -1).toInt();
    const int item = contentMap.value(QStringLiteral("item"), -1).toInt();
    const int subitem = contentMap.value(QStringLiteral("subitem"), -1).toInt();
    qCDebug(lcReader) << "unit" << u;
    qCDebug(lcReader) << "page" << p;
    qCDebug(lcReader) << "link" << item;
    const QList<pgr::Volume> volumes =
        pgr::Volume().findByIsbn(pgr::ContentReference::getInstance().getSelectedBook());
    if (volumes.isEmpty())
        return;
    const pgr::Unit unit = pgr::VolumeParser(volumes.first()).getUnit(u);
    if (item != -1 && subitem != -1 && pgr::UnitConfig::isPresent(unit)) {
        const QVariantMap pageItem = pgr::UnitConfig::getOpenPopupPageItem(u, p, item).second.getQMap();
        const QVariantList contents = pageItem.value(QStringLiteral("contents")).toList();
        // subitem counts from 0: with three contents, 2 is the last that opens and 3 ends the
        // call.
        if (subitem >= contents.size())
            return;
        SheetViewInterface* window = SheetViewInterface::createWindow(this);
        if (!window) {
            showNotImplemented(contentMap.value(QStringLiteral("type")).toString());
            return;
        }
        doRemoveUselessSheet();
        window->hide();
        wireToolsViewToRightBar(window);
        connectSheetWindow(window, SheetWindowKind::ExercisePopup);
        QList<QPair<QString, QString>> pairs;
        for (const QVariant& entry : contents) {
            // A missing part becomes an empty string, so a short entry still takes its place in
            // the list and subitem keeps pointing at the same content.
            const QVariantList pair = entry.toList();
            pairs.append({pair.value(0).toString(), pair.value(1).toString()});
        }
        // A lone content is opened through the item's own pgrid and type, not through its pair;
        // two or more are handed over as a list with subitem as the index.
        if (pairs.size() < 2) {
            window->openContent(unit,
                                {pageItem.value(QStringLiteral("pgrid")).toString(),
                                 pageItem.value(QStringLiteral("type")).toString()},
                                QString());
        } else {
            int index = subitem;
            window->openContents(unit, pairs, index);
        }
        return;
    }
    // findById can fail by throwing a QString; the first volume with the selected ISBN then stands
    // in.
    const pgr::Volume volume = [&] {
        try {
            return pgr::Volume().findById(unit.getVolumeId());
        } catch (const QString&) {
            return volumes.first();
        }
    }();
    const QList<pgr::Unit> units = volume.getUnits();
    // u is a position in the unit list, while the signal carries the unit's id. A missing u is -1
    // and fails the check, so nothing is requested; p goes on as it is, -1 included when the link
    // has none.
    if (u >= 0 && u < units.size())
        Q_EMIT requestOpenUnit(units.at(u).getId(), p);
}

// The popup is opened against the first volume found for the selected ISBN; with none, nothing
// opens, though the external button is already hidden.
void ContentStack::infopopupAction(const InfoPopup& popup, const int& width, const int& height)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    ui->openExternalButton->hide();
    const QList<pgr::Volume> volumes =
        pgr::Volume().findByIsbn(pgr::ContentReference::getInstance().getSelectedBook());
    if (volumes.isEmpty())
        return;
    SheetViewInterface* window = SheetViewInterface::createWindow(this);
    if (!window) {
        showNotImplemented(QStringLiteral("infopopup"));
        return;
    }
    window->hide();
    connectSheetWindow(window, SheetWindowKind::InfoPopup);
    window->openInfopopup(volumes.first(), popup, 0);
}

// The navigator names a medium by its file (the pgrid it hands over is its unit's,
// shared by every medium of the unit), so the file is the "pgrid" of the medium's
// content map, what the stack's lookup finds it by.
void ContentStack::on_mediaNavigator_mediaSelected(QString title, QString file, QString pgrid)
{
    // The medium picked is in the stack already: it comes to front. Any other opens.
    if (checkAlreadyOpened(file))
        return;
    // Reached only when the lookup found no open window, so bringing a medium to the front does
    // not replace the cached map here.
    m_cachedContentMap = {{QStringLiteral("pgrid"), file}};
    mediaNavigator_mediaSelected(title, file, pgrid);
}

// Starts the opening without appending the window, which is hidden until
// on_mediaNavigator_mediaOpened puts it on the stack. The document type passed is jpg whatever the
// file's ending.
void ContentStack::mediaNavigator_mediaSelected(const QString& title, const QString& file, const QString& pgrid)
{
    ui->openExternalButton->hide();
    pgr::Annotation().removeTrivial();
    auto* window = new ToolsViewWidget(this);
    window->hide();
    // The window is known by its own medium, whatever is asked for while it opens.
    window->setProperty("contentMap", QVariantMap{{QStringLiteral("pgrid"), file}});
    wireToolsViewExternalToRightBar(window, true);
    window->openDocument(file, QStringLiteral("jpg"), pgrid);
    window->setTitle(title);
}

// Meant to be reached through a signal of the window: it finds the window by sender(), and does
// nothing when that is null or of another type.
void ContentStack::on_mediaNavigator_mediaOpened()
{
    auto* window = qobject_cast<ToolsViewWidget*>(sender());
    if (!window)
        return;
    Q_EMIT mediaNavigator_close();
    hideClipsPanels();
    qCDebug(lcReader) << "contentReference" << window->property("contentMap");
    appendWindow(window);
    Q_EMIT callMaximizeButtonAction(false);
    window->hideBottomBar();
    window->setDocumentBackgroundColor(255, 255, 255);
    Q_EMIT contentLoaded();
    updateLeftTopBar(true);
}
