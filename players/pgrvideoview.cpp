/*
 * Shows a unit's video on a page with a side bar, a button for the desktop player and a close
 * button. A selected resource leads to its unit and volume, then either to the video record with
 * the given pgrid or, without one, to the video file named in the book's spine. Both routes load
 * the player and prepare a temporary copy for the desktop player. The resource map is kept,
 * because play events are completed from it on their way out. The player is dropped when the
 * program hides the page, so code that uses it checks the pointer first.
 */
#include "players/pgrvideoview.h"

#include "catalog/unit.h"
#include "content/contentreference.h"
#include "content/spineparser.h"
#include "content/unitconfig.h"
#include "foundation/globals.h"
#include "media/mediafilestorage.h"
#include "media/medialog.h"
#include "players/videoplayerwidget.h"
#include "panels/leftbarwidget.h"

#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PGRVideoView::PGRVideoView(QWidget* parent) : VideoPage(parent)
{
    // Must run before the connections, which need the widgets it creates.
    buildForm();
    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &PGRVideoView::bookshelfRequested);
    connect(m_destroyButton, &QPushButton::clicked, this, &PGRVideoView::videoViewclosed);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &PGRVideoView::do_backAction);
    connect(m_externalButton, &QPushButton::clicked, this, &PGRVideoView::on_externalButton_clicked);
    connect(m_player, &VideoPlayerWidget::playEvent, this, &PGRVideoView::on_player_playEvent);
}

PGRVideoView::~PGRVideoView() = default;

void PGRVideoView::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PGRVideoView"));
    setWindowTitle(QStringLiteral("Form"));
    resize(635, 572);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_leftBar = new LeftBarWidget(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    m_leftBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_leftBar->setFixedWidth(50);
    row->addWidget(m_leftBar);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    row->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    m_topFrame = new QFrame(frame);
    m_topFrame->setObjectName(QStringLiteral("topFrame"));
    m_topFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_topFrame->setFixedHeight(50);
    m_topFrame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    m_topFrame->setFrameShape(QFrame::StyledPanel);
    m_topFrame->setFrameShadow(QFrame::Plain);
    auto* strip = new QHBoxLayout(m_topFrame);
    strip->setObjectName(QStringLiteral("horizontalLayout_5"));
    strip->setSpacing(0);
    strip->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the free width and pushes both buttons to the right end of the
    // strip.
    strip->addItem(new QSpacerItem(122, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_externalButton = new QPushButton(m_topFrame);
    m_externalButton->setObjectName(QStringLiteral("externalButton"));
    m_externalButton->setMinimumSize(198, 30);
    m_externalButton->setIcon(QIcon(QStringLiteral(":/icons/open-player.png")));
    m_externalButton->setIconSize(QSize(198, 30));
    m_externalButton->setFlat(true);
    strip->addWidget(m_externalButton);
    m_destroyButton = new QPushButton(m_topFrame);
    m_destroyButton->setObjectName(QStringLiteral("destroyButton"));
    m_destroyButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_destroyButton->setMinimumSize(50, 50);
    m_destroyButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel.png")));
    m_destroyButton->setIconSize(QSize(40, 30));
    m_destroyButton->setFlat(true);
    strip->addWidget(m_destroyButton);
    column->addWidget(m_topFrame);

    m_player = new VideoPlayerWidget(frame);
    m_player->setObjectName(QStringLiteral("player"));
    column->addWidget(m_player);
}

void PGRVideoView::on_resourceSelected(int unitId, const QString& pgrid, QVariantMap resource)
{
    // Replaces the map of the previous resource before anything can fail, so later play events
    // never mix in its page or chapter.
    resourceMap = resource;
    qCInfo(lcMedia) << "Video" << pgrid << unitId;
    // A record or a configuration that cannot be read ends the opening quietly:
    // the page keeps what it had reached.
    try {
        const pgr::Unit unit = pgr::Unit().findById(unitId);
        // Holds the unit's pgrid, not its numeric id; on_player_playEvent sends it out as
        // chapter_pgrid.
        resourceMap.insert(QStringLiteral("unit"), unit.getPgrid());
        // Kept in the page because do_backAction later reports this volume's id.
        volume = pgr::Volume().findById(unit.getVolumeId());
        pgr::UnitConfig config(unit);
        m_leftBar->setVolume(volume);
        if (!pgrid.isEmpty()) {
            const VideoMetadata video = config.videoMetadata(pgrid);
            if (m_player)
                m_player->setupAndLoadVideoView(video);
            setupExternalBrowsing(video.getVideoUrl());
            // The single argument picks the QString overload, which ignores the text and only
            // closes the side bar's panels.
            on_resourceSelected(video.getVideoUrl().toString());
            return;
        }
        qCInfo(lcMedia) << "Cannot open video file. Is it without a PGR ID (karaoke video) ?";
        pgr::SpineParser spine;
        // Only an empty pgrid gets this far, so the lookup asks for a video tag with an empty id
        // and takes its href.
        const QString href =
            spine.getTagAttributeByPgrId(volume, QStringLiteral("video"), QString(), QStringLiteral("href"));
        if (href.isEmpty()) {
            qCInfo(lcMedia) << "ERROR. Could not find video file path.";
            return;
        }
        const QString path = config.getAssetAbsolutePath(href).first;
        qCInfo(lcMedia) << "Opening karaoke video:" << path;
        // The panels close even when the path turns out empty; in that case nothing is loaded.
        on_resourceSelected(path);
        if (!path.isEmpty())
            playFile(path, unit.getVolumeIsbn());
    } catch (const QString& error) {
        // Errors thrown as a QString are logged with their text, and the handler below takes the
        // rest. Neither lets an exception leave the slot, since Qt does not support exceptions
        // passing through its signal and slot calls.
        qCWarning(lcMedia) << "video" << pgrid << "of unit" << unitId << "not opened:" << error;
    } catch (...) {
        qCWarning(lcMedia) << "video" << pgrid << "of unit" << unitId << "not opened";
    }
}

// The karaoke video has no record of its own: the page plays the spine's file.
void PGRVideoView::playFile(const QString& path, const QString& isbn)
{
    VideoMetadata video;
    // Stored as a file url, which setupExternalBrowsing turns back into a path with toLocalFile.
    video.setVideoUrl(QUrl::fromLocalFile(path));
    video.setIsbn(isbn);
    if (m_player)
        m_player->setupAndLoadVideoView(video);
    setupExternalBrowsing(video.getVideoUrl());
}

void PGRVideoView::on_resourceSelected(QString unused)
{
    Q_UNUSED(unused);
    m_leftBar->closeAll();
}

void PGRVideoView::setupExternalBrowsing(QUrl video)
{
    // Without a media storage the source and the button's path stay as they were.
    if (!Globals::mediaFiles)
        return;
    // Remembered before the copy is attempted, so that a click on the button can try again from
    // the same source.
    externalSource = video;
    // toLocalFile gives an empty string for a url that is not a local file, so only local videos
    // pass a real path to the storage.
    const QString copy = Globals::mediaFiles->setupTemporaryFile(video.toLocalFile(), QStringLiteral(".mp4"));
    // The dynamic property "open" carries the copy's path from here to on_externalButton_clicked.
    m_externalButton->setProperty("open", copy);
}

void PGRVideoView::on_externalButton_clicked()
{
    // A copy that failed at loading is tried again (the storage keeps one per source).
    if (!externalSource.isEmpty() && !QFile::exists(m_externalButton->property("open").toString()))
        setupExternalBrowsing(externalSource);
    // Read only after the retry above, which may have written a new path into the property.
    const QString path = m_externalButton->property("open").toString();
    const QUrl url = QUrl::fromLocalFile(path);
    qCDebug(lcMedia) << "open in the desktop player" << path << url;
    // A page whose video never loaded has nothing to open.
    if (path.isEmpty())
        return;
    QDesktopServices::openUrl(url);
}

void PGRVideoView::do_backAction()
{
    Q_EMIT bookSelected(volume.getId());
}

void PGRVideoView::on_blackboardButton_clicked()
{
    // Goes by the ISBN of the book selected in ContentReference, not by the volume this page has
    // loaded. When several volumes share it, the first in the list is used.
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(pgr::ContentReference::getInstance().getSelectedBook());
    if (volumes.isEmpty()) {
        qCWarning(lcMedia) << "no volume of the selected book for its boards";
        return;
    }
    Q_EMIT blackboardSelected(volumes.first().getId());
}

void PGRVideoView::on_player_playEvent(QVariantMap event)
{
    // The event arrives by value, so these additions do not touch the sender's map. insert()
    // overwrites a key already present, and a key absent from resourceMap is still added, with an
    // invalid QVariant.
    event.insert(QStringLiteral("page"), resourceMap.value(QStringLiteral("page")));
    event.insert(QStringLiteral("page_number"), resourceMap.value(QStringLiteral("page_number")));
    event.insert(QStringLiteral("chapter_caption"), resourceMap.value(QStringLiteral("chapter_caption")));
    event.insert(QStringLiteral("chapter_displayTitle"), resourceMap.value(QStringLiteral("chapter_displayTitle")));
    event.insert(QStringLiteral("chapter_pgrid"), resourceMap.value(QStringLiteral("unit")));
    Q_EMIT playEvent(event);
}

void PGRVideoView::hideEvent(QHideEvent* event)
{
    // A minimised window hides its children too: the page keeps its player for the
    // restore and drops it only when the program hides it.
    if (m_player && !event->spontaneous()) {
        // spontaneous() is true when the window system caused the hide, as with minimising, and
        // false when the program did.
        m_player->hide();
        // Deletion waits for the event loop, so a player that is still handling an event is not
        // destroyed under it.
        m_player->deleteLater();
        // Cleared at once, so a second hide does not delete the player again and a later load
        // skips it.
        m_player = nullptr;
    }
    QWidget::hideEvent(event);
}
