/*
 * Hosts the map view between a left and a right bar, with a strip of buttons above it and two clip
 * panels floating over it. Every way of opening a map ends in openGeneric(), which keeps the ids
 * in members and opens at once or waits until the view has closed its current map. Saving and
 * closing are requests to the view, answered by signals, so the listeners are connected before the
 * request is made. m_mapOpen tells whether there is a map to store; without one, requests from
 * outside are answered at once or do nothing.
 */
#include "maps/mapsstandalonewidget.h"

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "maps/mapslog.h"
#include "maps/mapswebview.h"
#include "panels/leftbarwidget.h"
#include "panels/sidepanels.h"
#include "rightbar/clipswidget.h"
#include "rightbar/rightbarwidget.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace {

// The parent owns the button, so callers need not delete it.
QPushButton* topButton(QWidget* parent, const QString& name, const QString& icon, QSize iconSize)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setIcon(QIcon(icon));
    button->setIconSize(iconSize);
    // Clicking the button leaves the keyboard focus where it was, for instance in the map.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Builds the page from left to right and then wires it up. The clip panels come after the map
// view, the buttons and the right bar because their connections and the first refill use all of
// these.
MapsStandaloneWidget::MapsStandaloneWidget(QWidget* parent) : MapsPage(parent)
{
    setObjectName(QStringLiteral("MapsStandaloneWidget"));
    resize(903, 687);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_leftBar = new LeftBarWidget(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    m_leftBar->setMinimumWidth(50);
    m_leftBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(m_leftBar);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topFrame = new QFrame(m_frame);
    m_topFrame->setObjectName(QStringLiteral("topFrame"));
    m_topFrame->setFixedHeight(50);
    // The selector names this one frame, so the white background does not spread to the buttons
    // inside it.
    m_topFrame->setStyleSheet(QStringLiteral("QFrame#topFrame{background-color: rgb(255, 255, 255);}"));
    auto* top = new QHBoxLayout(m_topFrame);
    top->setContentsMargins(0, 0, 0, 0);
    m_clipsButton = topButton(m_topFrame, QStringLiteral("clipsButton"), QStringLiteral(":/icons/Cut.png"), {26, 26});
    m_clipsButton->setMinimumSize(50, 50);
    m_mediaclipsButton =
        topButton(m_topFrame, QStringLiteral("mediaclipsButton"), QStringLiteral(":/icons/Picture.png"), {26, 26});
    auto* backward = topButton(m_topFrame, QStringLiteral("backwardButton"),
                               QStringLiteral(":/icons/Browse_left_inactive.png"), {40, 30});
    auto* forward = topButton(m_topFrame, QStringLiteral("forwardButton"),
                              QStringLiteral(":/icons/Browse_right_inactive.png"), {40, 30});
    auto* destroy =
        topButton(m_topFrame, QStringLiteral("destroyButton"), QStringLiteral(":/icons/Close_panel.png"), {40, 30});
    top->addWidget(m_clipsButton);
    top->addWidget(m_mediaclipsButton);
    // The stretch takes the free width, keeping the clip buttons at the left end and the others at
    // the right.
    top->addStretch(1);
    top->addWidget(backward);
    top->addWidget(forward);
    top->addWidget(destroy);
    column->addWidget(m_topFrame);
    m_mapsWebView = new MapsWebView(m_frame);
    m_mapsWebView->setObjectName(QStringLiteral("mapswebview"));
    // The stretch factor gives the map all the height that the fixed strip above leaves over.
    column->addWidget(m_mapsWebView, 1);
    layout->addWidget(m_frame, 1);

    m_rightBar = new RightBarWidget(this);
    m_rightBar->setObjectName(QStringLiteral("rightBar"));
    m_rightBar->setMinimumWidth(50);
    m_rightBar->setMaximumWidth(50);
    layout->addWidget(m_rightBar);
    m_rightBar->configureForMaps();

    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &MapsStandaloneWidget::do_homeAction);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &MapsStandaloneWidget::do_backAction);
    connect(m_leftBar, &LeftBarWidget::toggleBlackboardActionRequested, this,
            &MapsStandaloneWidget::on_blackboardButton_clicked);
    connect(m_clipsButton, &QPushButton::clicked, this, &MapsStandaloneWidget::on_clipsButton_clicked);
    connect(m_mediaclipsButton, &QPushButton::clicked, this, &MapsStandaloneWidget::on_mediaclipsButton_clicked);
    connect(destroy, &QPushButton::clicked, this, &MapsStandaloneWidget::on_destroyButton_clicked);

    // The panels are children of the page but belong to no layout. They lie over the map, and
    // placePanel() and resizeEvent() set their geometry by hand.
    m_clips = new ClipsWidget(false, this, QStringLiteral("clipping"));
    m_mediaClips = new ClipsWidget(false, this, QStringLiteral("mediaclipping"));
    for (ClipsWidget* panel : {m_clips.data(), m_mediaClips.data()}) {
        connect(panel, &ClipsWidget::clipDeleted, m_rightBar, &RightBarWidget::on_clipsUpdated);
        connect(panel, &ClipsWidget::startClipDrag, m_mapsWebView, &MapsWebView::on_startClipDrag);
        // A drag refused by the map or dropped elsewhere leaves no overlay behind.
        connect(panel, &ClipsWidget::stopClipDrag, m_mapsWebView, &MapsWebView::endClipDrag);
        panel->hide();
    }
    refillClipPanels();
    // Passes the signal of the view straight on as the page's own.
    connect(m_mapsWebView, &MapViewInterface::printEvent, this, &MapsStandaloneWidget::printEvent);
}

MapsStandaloneWidget::~MapsStandaloneWidget() = default;

ClipsWidget* MapsStandaloneWidget::clipsPanel() const
{
    return m_clips;
}

// Brings the panels back to a closed, freshly loaded state, both at construction and after each
// opened map. The clips button shows only if there is at least one clip, so the count is read
// after the refresh.
void MapsStandaloneWidget::refillClipPanels()
{
    m_clips->hide();
    m_clips->refreshClips(QString(), QString());
    m_clipsButton->setVisible(m_clips->count() > 0);
    m_mediaClips->hide();
    m_mediaClips->refreshClips(QString(), QString());
    m_mediaclipsButton->hide();
}

// A unit id of -1 marks a map opened from a volume; do_backAction() uses it to choose where to
// return.
void MapsStandaloneWidget::openVolumeMap(int volumeId, QString mapId)
{
    openGeneric(volumeId, -1, mapId);
}

void MapsStandaloneWidget::openUnitMap(int unitId, QString mapId)
{
    pgr::Unit unit;
    // An unknown id makes the lookup throw. Returning here leaves the members and the map on show
    // as they were.
    try {
        unit = pgr::Unit().findById(unitId);
    } catch (...) {
        qCWarning(pgr::lcMaps) << "unit not found: " << unitId;
        return;
    }
    openGeneric(unit.getVolumeId(), unitId, mapId);
}

// The given isbn counts only when the call comes from the bookshelf; otherwise the currently
// selected book replaces it. If the book has several volumes, the first one is used.
void MapsStandaloneWidget::openFlipbarMap(QString isbn, QString mapId, bool fromBookshelf)
{
    if (!fromBookshelf)
        isbn = pgr::ContentReference::getInstance().getSelectedBook();
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
    if (volumes.isEmpty()) {
        qCWarning(pgr::lcMaps) << "no volume for the map's book" << isbn;
        return;
    }
    // A true result can also mean that the opening has only been deferred until the current map is
    // closed.
    if (openGeneric(volumes.first().getId(), -1, mapId) && fromBookshelf) {
        m_leftBar->hideBookshelfMapButtons();
        m_rightBar->hideBookshelfMapButtons();
    }
}

// Stores the request in members because openGenericMapInner() may run later from a signal, which
// carries none of these values. Returns false only if an immediate opening fails; the failure of a
// deferred one is just logged.
bool MapsStandaloneWidget::openGeneric(int volumeId, int unitId, QString mapId)
{
    m_volumeId = volumeId;
    m_unitId = unitId;
    m_mapId = mapId;
    qCInfo(pgr::lcMaps) << "opening map" << mapId << volumeId;
    if (m_mapsWebView->getCurrentMapId().isEmpty())
        return openGenericMapInner();
    // Drops a deferral that is still waiting. Two requests in quick succession then lead to a
    // single opening, with the ids of the latest.
    disconnect(m_deferredOpen);
    // Connected before the close is requested, so that the signal cannot be missed.
    m_deferredOpen = connect(m_mapsWebView, &MapsWebView::appLoaded, this, &MapsStandaloneWidget::openGenericMapInner);
    m_mapsWebView->saveContentAndCloseWidget();
    return true;
}

bool MapsStandaloneWidget::openGenericMapInner()
{
    // Makes the deferred opening happen once. Otherwise each later appLoaded would open the map
    // again.
    disconnect(m_deferredOpen);
    pgr::Volume volume;
    try {
        volume = pgr::Volume().findById(m_volumeId);
    } catch (...) {
        // Leaves before m_mapOpen is touched, so a failed lookup does not make the page claim an
        // open map.
        qCWarning(pgr::lcMaps) << "volume not found: " << m_volumeId;
        return false;
    }
    m_leftBar->setVolume(volume);
    m_rightBar->setVolume(volume);
    m_mapsWebView->openMap(m_mapId, volume.getIsbn());
    m_mapOpen = true;
    refillClipPanels();
    m_rightBar->hideUselessButton();
    m_leftBar->closeAll();
    return true;
}

void MapsStandaloneWidget::contentSave()
{
    saveBeforeLeaving();
}

// Asks the view to store and close its map and reports the outcome through windowsClosed(): true
// once the content is saved, false if closing was declined. Without an open map the answer is an
// immediate true, so the caller need not check first.
void MapsStandaloneWidget::closeWindows()
{
    if (!m_mapOpen) {
        Q_EMIT windowsClosed(true);
        return;
    }
    // One answer: whichever of the map's two comes first ends both connections.
    auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    // The handler has to end two connections that do not exist yet when it is created. It
    // therefore holds a shared pair, which is filled in below before the view is asked.
    const auto answer = [this, connections](bool closed) {
        disconnect(connections->first);
        disconnect(connections->second);
        // After a declined close the map still counts as open, so the next call asks the view
        // again.
        if (closed)
            m_mapOpen = false;
        Q_EMIT windowsClosed(closed);
    };
    connections->first = connect(m_mapsWebView, &ContentWidget::contentSaved, this, [answer] { answer(true); });
    connections->second = connect(m_mapsWebView, &ContentWidget::closeDeclined, this, [answer] { answer(false); });
    m_mapsWebView->saveContentAndCloseWidget();
}

// Sends no signal back, with or without an open map.
void MapsStandaloneWidget::storeWithoutAsking()
{
    if (m_mapOpen)
        m_mapsWebView->storeWithoutAsking();
}

// Stores the map but keeps it open, unlike closeWindows(). With no map it answers directly, so a
// caller waiting for windowsSaved() is not left hanging.
void MapsStandaloneWidget::saveWindows()
{
    if (!m_mapOpen) {
        Q_EMIT windowsSaved();
        return;
    }
    // Ends after one signal, so that later saves do not send further answers.
    connect(m_mapsWebView, &ContentWidget::contentSaveComplete, this, &PagoraPage::windowsSaved,
            Qt::SingleShotConnection);
    m_mapsWebView->saveContent();
}

// Starts the save and returns at once; onLeavingSaved() reports the end through
// tearDownFinished(). The pending flag stays set in between.
void MapsStandaloneWidget::saveBeforeLeaving()
{
    m_savePending = true;
    // Repeated calls before the save finishes share one connection, so tearDownFinished() is sent
    // once. The uniqueness check works for a member function but would not for a lambda.
    connect(m_mapsWebView, &ContentWidget::contentSaved, this, &MapsStandaloneWidget::onLeavingSaved,
            Qt::ConnectionType(Qt::SingleShotConnection | Qt::UniqueConnection));
    m_mapsWebView->saveContentAndCloseWidget();
}

void MapsStandaloneWidget::onLeavingSaved()
{
    // Cleared before the signal, so a receiver already finds the page without a pending save.
    m_savePending = false;
    Q_EMIT tearDownFinished();
}

void MapsStandaloneWidget::reload()
{
    m_mapsWebView->reload();
}

// Home, back and the boards ask the main window to leave: its page switch has the map
// store itself first (closeWindows()) and leaves only once it has; a map that cannot
// be stored keeps the page on show with its changes.
void MapsStandaloneWidget::do_homeAction()
{
    Q_EMIT bookshelfRequested();
}

void MapsStandaloneWidget::do_backAction()
{
    // A map opened from a volume returns to its book, one opened from a unit to that chapter.
    if (m_unitId == -1)
        Q_EMIT bookSelected(m_volumeId);
    else
        Q_EMIT chapterSelected(m_unitId, QString());
}

void MapsStandaloneWidget::on_blackboardButton_clicked()
{
    qCInfo(pgr::lcMaps) << "blackboardSelected";
    Q_EMIT blackboardSelected(m_volumeId);
}

void MapsStandaloneWidget::on_destroyButton_clicked()
{
    // A second click before the save is done replaces the waiting connection instead of adding
    // one, so the view is closed only once.
    disconnect(m_savedAndClose);
    m_savedAndClose =
        connect(m_mapsWebView, &ContentWidget::contentSaved, this, &MapsStandaloneWidget::on_contentSavedAndClose);
    m_mapsWebView->saveContentAndCloseWidget();
}

void MapsStandaloneWidget::on_contentSavedAndClose()
{
    // The view also reports contentSaved for closeWindows() and saveBeforeLeaving(). Left
    // connected, this slot would close the page after those as well.
    disconnect(m_savedAndClose);
    // Reset before viewClosed() goes out, so a receiver that calls closeWindows() gets its answer
    // at once instead of starting another save.
    m_mapOpen = false;
    m_mapsWebView->cleanTemplateMaps();
    Q_EMIT viewClosed();
}

void MapsStandaloneWidget::togglePanel(ClipsWidget* panel, const QString& type)
{
    // A panel showing another type is hidden first, so the toggle below opens it with the new type
    // instead of closing it. The comparison has to come before refreshClips() is given the new
    // type.
    if (panel->clipType() != type)
        panel->hide();
    panel->refreshClips(type, QString());
    panel->setVisible(!panel->isVisible());
    // Placed on every toggle, because the width of the bar and the frame may have changed since
    // the last time.
    placePanel(panel);
    panel->adjustWidget();
    // The panel overlaps the map view, so it has to be on top of its siblings to be seen.
    panel->raise();
}

// Puts the panel directly under the button strip and right of the left bar, in page coordinates:
// with a bar 50 wide and the strip 50 high it starts at (50, 50). It spans the frame and is 200
// high.
void MapsStandaloneWidget::placePanel(ClipsWidget* panel)
{
    panel->move(m_leftBar->width(), m_topFrame->height());
    panel->resize(m_frame->width(), 200);
}

void MapsStandaloneWidget::on_clipsButton_clicked()
{
    togglePanel(m_clips, QStringLiteral("clipping"));
}

void MapsStandaloneWidget::on_mediaclipsButton_clicked()
{
    togglePanel(m_mediaClips, QStringLiteral("mediaclipping"));
}

void MapsStandaloneWidget::mapMousePressEvent()
{
    m_clips->hide();
    m_mediaClips->hide();
}

void MapsStandaloneWidget::showEvent(QShowEvent* event)
{
    MapsPage::showEvent(event);
    // The side panels the left bar opens leave the map's bottom bar free.
    SidePanels::of(this)->keepClearOf(m_mapsWebView->bottomBar());
}

void MapsStandaloneWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the panels, so their width has to follow the frame here. The check covers
    // a resize that arrives while a panel does not exist.
    for (ClipsWidget* panel : {m_clips.data(), m_mediaClips.data()}) {
        if (panel)
            panel->resize(m_frame->width(), 200);
    }
}
