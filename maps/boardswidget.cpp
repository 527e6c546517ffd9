/*
 * Builds the boards page and passes requests between its bars, its two clips panels and the board
 * window. Opening a unit looks up its volume, hands that to both side bars, opens the board and
 * then refills the panels. The stored unit number decides two things later: where the back action
 * leads, and whether a reload opens the board again or only redraws the page. Storing is left to
 * the board window, and the page turns the outcome into signals for whoever asked. The clips
 * panels float over the page outside its layouts, so they are placed and sized by hand.
 */
#include "maps/boardswidget.h"

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "maps/boardsviewwidget.h"
#include "maps/mapslog.h"
#include "panels/leftbarwidget.h"
#include "panels/sidepanels.h"
#include "rightbar/clipswidget.h"
#include "rightbar/rightbarwidget.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* topButton(QWidget* parent, const char* name, const QString& icon, QSize iconSize)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setIcon(QIcon(icon));
    button->setIconSize(iconSize);
    button->setMinimumSize(50, 50);
    return button;
}

} // namespace

BoardsWidget::BoardsWidget(QWidget* parent) : BoardsPage(parent)
{
    setObjectName(QStringLiteral("BoardsWidget"));
    setWindowTitle(QStringLiteral("Form"));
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
    m_frame->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topFrame = new QFrame(m_frame);
    m_topFrame->setObjectName(QStringLiteral("topFrame"));
    m_topFrame->setFixedHeight(50);
    m_topFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_topFrame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    m_topFrame->setFrameShape(QFrame::StyledPanel);
    m_topFrame->setFrameShadow(QFrame::Plain);
    auto* top = new QHBoxLayout(m_topFrame);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_clipsButton = topButton(m_topFrame, "clipsButton", QStringLiteral(":/icons/Cut.png"), {26, 26});
    m_mediaclipsButton = topButton(m_topFrame, "mediaclipsButton", QStringLiteral(":/icons/Picture.png"), {26, 26});
    // The arrows of the top bar do nothing on this page.
    auto* backward =
        topButton(m_topFrame, "backwardButton", QStringLiteral(":/icons/Browse_left_inactive.png"), {40, 30});
    auto* forward =
        topButton(m_topFrame, "forwardButton", QStringLiteral(":/icons/Browse_right_inactive.png"), {40, 30});
    auto* destroy = topButton(m_topFrame, "destroyButton", QStringLiteral(":/icons/Close_panel.png"), {40, 30});
    // The shortcut clicks the button, so the key also ends in viewClosed.
    destroy->setShortcut(QKeySequence(tr("Ctrl+S")));
    top->addWidget(m_clipsButton);
    top->addWidget(m_mediaclipsButton);
    top->addStretch(1);
    top->addWidget(backward);
    top->addWidget(forward);
    top->addWidget(destroy);
    column->addWidget(m_topFrame);
    m_boards = new BoardsViewWidget(m_frame);
    m_boards->setObjectName(QStringLiteral("boards"));
    column->addWidget(m_boards, 1);
    layout->addWidget(m_frame, 1);

    m_rightBar = new RightBarWidget(this);
    m_rightBar->setObjectName(QStringLiteral("rightBar"));
    m_rightBar->setMinimumWidth(50);
    m_rightBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout->addWidget(m_rightBar);

    connect(m_boards, &BoardViewInterface::performClipAnimation, this, &BoardsWidget::performClipAnimation);
    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &BoardsWidget::bookshelfRequested);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &BoardsWidget::do_backAction);
    connect(m_leftBar, &LeftBarWidget::toggleBlackboardActionRequested, this, &BoardsWidget::viewClosed);
    connect(destroy, &QPushButton::clicked, this, &BoardsWidget::viewClosed);
    connect(m_clipsButton, &QPushButton::clicked, this, &BoardsWidget::on_clipsButton_clicked);
    connect(m_mediaclipsButton, &QPushButton::clicked, this, &BoardsWidget::on_mediaclipsButton_clicked);

    // The panel is a child of the page but in no layout: togglePanel() gives it its place and
    // resizeEvent() its width. The right bar has to exist by now, as the next line connects to it.
    m_clips = new ClipsWidget(false, this, QStringLiteral("clipping"));
    connect(m_clips, &ClipsWidget::clipDeleted, m_rightBar, &RightBarWidget::on_clipsUpdated);
    refillPanel(m_clips, m_clipsButton);
    m_mediaClips = new ClipsWidget(false, this, QStringLiteral("mediaclipping"));
    connect(m_mediaClips, &ClipsWidget::clipDeleted, m_rightBar, &RightBarWidget::on_clipDeleted);
    refillPanel(m_mediaClips, m_mediaclipsButton);
    // A clip deleted from a panel is no longer drawn on the page on show.
    for (ClipsWidget* panel : {m_clips.data(), m_mediaClips.data()})
        connect(panel, &ClipsWidget::clipDeleted, m_boards, &BoardsViewWidget::refreshCurrentPage);
    connect(m_boards, &BoardViewInterface::boardChanged, this, &BoardsWidget::on_boardPageChanged,
            Qt::UniqueConnection);
}

BoardsWidget::~BoardsWidget() = default;

ClipsWidget* BoardsWidget::clipsPanel() const
{
    return m_clips;
}

ClipsWidget* BoardsWidget::mediaClipsPanel() const
{
    return m_mediaClips;
}

// Hiding comes first, so a panel left open for the previous board is closed and the next click on
// its button opens it.
void BoardsWidget::refillPanel(ClipsWidget* panel, QPushButton* button)
{
    panel->hide();
    panel->refreshClips(QString(), QString());
    button->setVisible(panel->count() > 0);
}

// Both lookups come before the first assignment, so an unknown unit or volume leaves the ids, the
// bars and the board as they were. Whatever is thrown ends here with a warning; the caller gets no
// result to test.
void BoardsWidget::openUnitBoard(int unitId)
{
    try {
        const pgr::Unit unit = pgr::Unit().findById(unitId);
        const pgr::Volume volume = pgr::Volume().findById(unit.getVolumeId());
        m_volumeId = volume.getId();
        m_unitId = unitId;
        m_leftBar->setVolume(volume);
        m_rightBar->setVolume(volume);
        m_boards->openBlackboard(unit);
        m_rightBar->refreshInfopopups(volume);
        m_rightBar->hideUselessButton();
        refillPanel(m_clips, m_clipsButton);
        refillPanel(m_mediaClips, m_mediaclipsButton);
    } catch (...) {
        qCWarning(pgr::lcMaps) << "no board opened for the unit" << unitId;
    }
}

void BoardsWidget::reloadUserData()
{
    // With a unit remembered the whole opening is repeated, volume lookup included. After
    // returnToBook(), or before the first opening, the number is -1 and just the page on show and
    // the panels are read again.
    if (m_unitId >= 0) {
        openUnitBoard(m_unitId);
        return;
    }
    m_boards->refreshCurrentPage();
    refillPanel(m_clips, m_clipsButton);
    refillPanel(m_mediaClips, m_mediaclipsButton);
}

// Only the unit is forgotten. m_volumeId stays, since do_backAction() sends it with bookSelected.
void BoardsWidget::returnToBook()
{
    m_unitId = -1;
}

void BoardsWidget::tearDown()
{
    m_boards->tearDown();
}

// The result is dropped: with `false` the user is told nothing, and there is no signal to carry a
// failure.
void BoardsWidget::storeWithoutAsking()
{
    m_boards->storePendingWork(false);
}

// Telling the user may let other events run, and the page may be deleted meanwhile. Hence the
// result is kept in a local and the guard is tested before the signal, which is a member access;
// new code after the call needs the same test.
void BoardsWidget::closeWindows()
{
    // What cannot be stored keeps the page, and the end that asked, where they are: the
    // user has been told why.
    const QPointer<BoardsWidget> self(this);
    const bool stored = m_boards->storePendingWork(true);
    if (self)
        Q_EMIT windowsClosed(stored);
}

// Unlike windowsClosed, windowsSaved carries no result: it is sent after the attempt, whether or
// not everything could be stored.
void BoardsWidget::saveWindows()
{
    const QPointer<BoardsWidget> self(this);
    m_boards->storePendingWork(true);
    if (self)
        Q_EMIT windowsSaved();
}

// After openUnitBoard(12) this asks for the chapter of unit 12; once returnToBook() has run, it
// asks for the book of m_volumeId instead.
void BoardsWidget::do_backAction()
{
    if (m_unitId == -1)
        Q_EMIT bookSelected(m_volumeId);
    else
        Q_EMIT chapterSelected(m_unitId, QString());
}

// A panel that last showed another type is hidden first, so the toggle below opens it with the new
// clips instead of closing it. With the same type a second click closes it. The panel goes right
// of the left bar and under the top bar: with a left bar 50 wide and the top bar's fixed 50 it
// lands at (50, 50), as wide as the middle frame and 200 high. raise() puts it above the board.
void BoardsWidget::togglePanel(ClipsWidget* panel, const QString& type)
{
    if (panel->clipType() != type)
        panel->hide();
    panel->refreshClips(type, QString());
    panel->setVisible(!panel->isVisible());
    panel->move(m_leftBar->width(), m_topFrame->height());
    panel->resize(m_frame->width(), 200);
    panel->adjustWidget();
    panel->raise();
}

void BoardsWidget::on_clipsButton_clicked()
{
    togglePanel(m_clips, QStringLiteral("clipping"));
}

void BoardsWidget::on_mediaclipsButton_clicked()
{
    togglePanel(m_mediaClips, QStringLiteral("mediaclipping"));
}

// The type the board reports is not passed on; listeners get "standard" for each page.
void BoardsWidget::on_boardPageChanged(QString isbn, QString pagePgrid, QString boardType)
{
    Q_UNUSED(boardType);
    Q_EMIT boardsShown(isbn, pagePgrid, QStringLiteral("standard"));
}

void BoardsWidget::showEvent(QShowEvent* event)
{
    BoardsPage::showEvent(event);
    // The side panels the left bar opens leave the board's bottom bar free.
    SidePanels::of(this)->keepClearOf(m_boards->bottomBar());
}

// Just the open panels follow the new width; a hidden one gets its size when togglePanel() shows
// it. The pointers are tested because a QPointer turns null when its panel is deleted.
void BoardsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (ClipsWidget* panel : {m_clips.data(), m_mediaClips.data()}) {
        if (panel && panel->isVisible())
            panel->resize(m_frame->width(), 200);
    }
}
