/*
 * Builds the board window and links its bar to the drawing view above it: buttons, slider and page
 * field call the view, and the view's page signals come back to update the arrows and the page
 * text. openBlackboard() makes a new view each time and swaps it for the placeholder or the view
 * before, so the handlers must cope with m_view being null until then. The groups of the bar have
 * no layout; setupControls() and adjustControls() show and place them after a change of page count
 * or width. Questions to the user may outlive the window, which is why some methods watch it
 * through a QPointer.
 */
#include "maps/boardsviewwidget.h"

#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "maps/mapslog.h"
#include "maps/whiteboardsview.h"

#include <QDebug>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

// The window's widgets, by the object names the rest of the program and the tests know.
struct BoardsViewWidget::Form
{
    // These pointers own nothing: the widgets belong to their Qt parents.
    QVBoxLayout* layout = nullptr;
    QWidget* widget = nullptr; // the place of the drawing view until the first opening
    QFrame* bar = nullptr;     // "frame_2"
    QFrame* leftFrame = nullptr;
    QPushButton* pdfButton = nullptr;
    QPushButton* printButton = nullptr;
    QFrame* mediaPlayerFrame = nullptr;
    QPushButton* mediaPauseButton = nullptr;
    QFrame* zoomFrame = nullptr;
    QPushButton* zoomMinusButton = nullptr;
    QSlider* zoomSlider = nullptr;
    QPushButton* zoomPlusButton = nullptr;
    QFrame* pagesFrame = nullptr;
    QPushButton* removePageButton = nullptr;
    QPushButton* prevPageButton = nullptr;
    QLineEdit* pageLineEdit = nullptr;
    QPushButton* nextPageButton = nullptr;
    QPushButton* addPageButton = nullptr;
};

namespace {

// Without `disabledIcon` Qt derives the greyed picture from the normal one. Placing the button is
// left to the caller.
QPushButton* barButton(QWidget* parent, const char* name, const QString& icon, QSize iconSize,
                       const QString& disabledIcon = QString())
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    QIcon picture(icon);
    if (!disabledIcon.isEmpty())
        picture.addFile(disabledIcon, QSize(), QIcon::Disabled);
    button->setIcon(picture);
    button->setIconSize(iconSize);
    return button;
}

QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(2, 30);
    // With the border off, the background colour is what paints the line, over the fixed 2 by 30
    // pixels.
    line->setStyleSheet(QStringLiteral("border:none;\nbackground-color: #f2f2f2;"));
    return line;
}

// A layout constructed with a parent becomes the layout of that widget, so this is called once for
// a widget at most.
QHBoxLayout* row(QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The media strip of the bar, which a board never shows.
QFrame* mediaStrip(QWidget* parent, QPushButton** pause)
{
    // The strip is returned and its pause button handed out through `pause`, because the
    // constructor hides both.
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("mediaPlayerFrame"));
    QHBoxLayout* layout = row(strip);
    QIcon play(QStringLiteral(":/icons/Play.png"));
    play.addFile(QStringLiteral(":/icons/Play_over.png"), QSize(), QIcon::Normal, QIcon::On);
    // The icon path is left empty here since the picture set next has two states, which
    // barButton() does not provide for.
    auto* playButton = barButton(strip, "mediaPlayButton", QString(), {40, 40});
    playButton->setIcon(play);
    playButton->setFixedSize(40, 40);
    QIcon paused(QStringLiteral(":/icons/Pause.png"));
    paused.addFile(QStringLiteral(":/icons/Pause_over.png"), QSize(), QIcon::Normal, QIcon::On);
    *pause = barButton(strip, "mediaPauseButton", QString(), {40, 40});
    (*pause)->setIcon(paused);
    (*pause)->setMaximumSize(40, 40);
    auto* track = new QSlider(Qt::Horizontal, strip);
    track->setObjectName(QStringLiteral("timeTrack"));
    auto* times = new QFrame(strip);
    times->setObjectName(QStringLiteral("timeFrame"));
    QHBoxLayout* timesRow = row(times);
    for (const char* name : {"currentTime", "duration"}) {
        auto* label = new QLabel(QStringLiteral("00:00"), times);
        label->setObjectName(QLatin1String(name));
        timesRow->addWidget(label);
    }
    auto* stop = barButton(strip, "mediaStopButton", QStringLiteral(":/icons/Close_player.png"), {30, 30});
    stop->setMinimumSize(30, 30);
    stop->setAutoDefault(false);
    for (QWidget* pointing : std::initializer_list<QWidget*>{playButton, *pause, track, stop})
        pointing->setCursor(Qt::PointingHandCursor);
    for (QWidget* part : std::initializer_list<QWidget*>{playButton, *pause, track, times, stop})
        layout->addWidget(part);
    layout->addWidget(separator(strip, "separator_2"));
    return strip;
}

} // namespace

// buildForm() has to come first: until it has run, the pointers of the Form used below are null.
BoardsViewWidget::BoardsViewWidget(QWidget* parent) : BoardViewInterface(parent), m_form(std::make_unique<Form>())
{
    buildForm();
    QFont font(QStringLiteral("IBM Plex Sans Condensed"), 14);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Bold);
    font.setWordSpacing(5.0);
    m_form->pageLineEdit->setFont(font);
    // The page controls stay hidden until setupControls() finds more than one page.
    m_form->pagesFrame->hide();
    m_form->addPageButton->show();
    m_form->mediaPlayerFrame->hide();
    m_form->mediaPauseButton->hide();
}

// setWidgetForPrint() makes the print copy without a parent, so Qt does not delete it along with
// this window.
BoardsViewWidget::~BoardsViewWidget()
{
    if (m_printCopy)
        m_printCopy->deleteLater();
}

WhiteBoardsView* BoardsViewWidget::boardView() const
{
    return m_view;
}

QWidget* BoardsViewWidget::bottomBar() const
{
    return m_form->bar;
}

// Creates the widgets, places them and connects their signals at the end. The window itself has a
// vertical layout, but the three groups inside the bar are placed by coordinates, which
// adjustControls() replaces once the width is known.
void BoardsViewWidget::buildForm()
{
    Form& f = *m_form;
    resize(1025, 460);
    setWindowTitle(QStringLiteral("Form"));
    f.layout = new QVBoxLayout(this);
    f.layout->setObjectName(QStringLiteral("verticalLayout"));
    f.layout->setContentsMargins(0, 0, 0, 0);
    f.layout->setSpacing(0);
    f.widget = new QWidget(this);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch of 1 gives this place all the height that the fixed bar of 40 pixels leaves.
    f.layout->addWidget(f.widget, 1);

    f.bar = new QFrame(this);
    f.bar->setObjectName(QStringLiteral("frame_2"));
    f.bar->setFixedHeight(40);
    f.bar->setMinimumWidth(300);
    f.bar->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    f.bar->setFrameShape(QFrame::NoFrame);
    f.bar->setLineWidth(0);
    f.layout->addWidget(f.bar);

    // The left group: PDF, print, the (hidden) media strip and the zoom.
    f.leftFrame = new QFrame(f.bar);
    f.leftFrame->setObjectName(QStringLiteral("leftFrame"));
    f.leftFrame->setGeometry(6, 0, 250, 40);
    f.leftFrame->setFixedSize(250, 40);
    QHBoxLayout* left = row(f.leftFrame);
    f.pdfButton = barButton(f.leftFrame, "pdfButton", QStringLiteral(":/icons/Pdf.png"), {40, 30});
    f.pdfButton->setMinimumSize(30, 30);
    f.printButton = barButton(f.leftFrame, "printButton", QStringLiteral(":/icons/Print.png"), {26, 26});
    f.printButton->setMinimumSize(30, 30);
    left->addWidget(f.pdfButton);
    left->addWidget(f.printButton);
    left->addWidget(separator(f.leftFrame, "separator_1"));
    f.mediaPlayerFrame = mediaStrip(f.leftFrame, &f.mediaPauseButton);
    left->addWidget(f.mediaPlayerFrame);
    f.zoomFrame = new QFrame(f.leftFrame);
    f.zoomFrame->setObjectName(QStringLiteral("zoomFrame"));
    QHBoxLayout* zoom = row(f.zoomFrame);
    f.zoomMinusButton = barButton(f.zoomFrame, "zoomMinusButton", QStringLiteral(":/icons/Zoom_out.png"), {40, 30});
    f.zoomMinusButton->setFixedSize(40, 30);
    f.zoomSlider = new QSlider(Qt::Horizontal, f.zoomFrame);
    f.zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    f.zoomSlider->setFixedWidth(50);
    // The slider keeps its value within 1 to 9, so the zoom buttons can add or subtract 1 without
    // testing for the ends.
    f.zoomSlider->setRange(1, 9);
    f.zoomSlider->setInvertedAppearance(false);
    f.zoomSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #EFEFEF; }\n"
                       "QSlider::handle:horizontal { background: #9A9A9A; border: 1px solid #7A7A7A; width: 10px; "
                       "border-radius: 6px; margin: -4px 0; }"));
    f.zoomPlusButton = barButton(f.zoomFrame, "zoomPlusButton", QStringLiteral(":/icons/Zoom_in.png"), {40, 30});
    f.zoomPlusButton->setFixedSize(40, 30);
    zoom->addWidget(f.zoomMinusButton);
    zoom->addWidget(f.zoomSlider);
    zoom->addWidget(f.zoomPlusButton);
    left->addWidget(f.zoomFrame);
    left->addStretch(1);

    // The page controls.
    f.pagesFrame = new QFrame(f.bar);
    f.pagesFrame->setObjectName(QStringLiteral("pagesFrame"));
    // The frame spans x from 230 to 477, and the add button starts right behind it at 478;
    // adjustControls() keeps the two adjacent.
    f.pagesFrame->setGeometry(230, 0, 248, 40);
    QHBoxLayout* pages = row(f.pagesFrame);
    f.removePageButton =
        barButton(f.pagesFrame, "removePageButton", QStringLiteral(":/icons/Delete_resource.png"), {16, 16});
    f.removePageButton->setFixedSize(40, 40);
    f.prevPageButton = barButton(f.pagesFrame, "prevPageButton", QStringLiteral(":/icons/Browse_left.png"), {40, 30},
                                 QStringLiteral(":/icons/Browse_left_inactive.png"));
    f.prevPageButton->setMinimumSize(30, 30);
    f.pageLineEdit = new QLineEdit(f.pagesFrame);
    f.pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
    f.pageLineEdit->setMaximumSize(80, 30);
    f.pageLineEdit->setAlignment(Qt::AlignCenter);
    f.pageLineEdit->setStyleSheet(
        QStringLiteral("QLineEdit\n{\nborder: none;\nbackground-color: #F0F0F0;\ncolor: #4A4A4A;\n}"));
    f.nextPageButton = barButton(f.pagesFrame, "nextPageButton", QStringLiteral(":/icons/Browse_right.png"), {40, 30},
                                 QStringLiteral(":/icons/Browse_right_inactive.png"));
    f.nextPageButton->setMinimumSize(30, 30);
    pages->addWidget(f.removePageButton);
    pages->addWidget(separator(f.pagesFrame, "separator_3"));
    pages->addWidget(f.prevPageButton);
    pages->addWidget(f.pageLineEdit);
    pages->addWidget(f.nextPageButton);
    pages->addWidget(separator(f.pagesFrame, "separator_4"));

    f.addPageButton = barButton(f.bar, "addPageButton", QStringLiteral(":/icons/Add_resource.png"), {16, 16});
    f.addPageButton->setGeometry(478, 0, 40, 40);
    f.addPageButton->setFixedSize(40, 40);
    // Siblings placed by hand can overlap: the left frame ends at x 255, while adjustControls()
    // lets the others start at 250. The order of these calls decides what lies on top, the page
    // controls lowest and the add button highest.
    f.pagesFrame->raise();
    f.leftFrame->raise();
    f.addPageButton->raise();

    // The connections come last, so no handler runs during the building: setRange() above already
    // moves the slider from 0 to 1, which emits valueChanged.
    connect(f.addPageButton, &QPushButton::clicked, this, &BoardsViewWidget::on_addPageButton_clicked);
    connect(f.removePageButton, &QPushButton::clicked, this, &BoardsViewWidget::on_removePageButton_clicked);
    connect(f.zoomMinusButton, &QPushButton::clicked, this, &BoardsViewWidget::on_zoomMinusButton_clicked);
    connect(f.zoomPlusButton, &QPushButton::clicked, this, &BoardsViewWidget::on_zoomPlusButton_clicked);
    connect(f.zoomSlider, &QSlider::valueChanged, this, &BoardsViewWidget::on_zoomSlider_valueChanged);
    connect(f.prevPageButton, &QPushButton::clicked, this, &BoardsViewWidget::on_prevPageButton_clicked);
    connect(f.pageLineEdit, &QLineEdit::returnPressed, this, &BoardsViewWidget::on_pageLineEdit_returnPressed);
    connect(f.nextPageButton, &QPushButton::clicked, this, &BoardsViewWidget::on_nextPageButton_clicked);
    connect(f.pdfButton, &QPushButton::clicked, this, &BoardsViewWidget::on_pdfButton_clicked);
    connect(f.printButton, &QPushButton::clicked, this, &BoardsViewWidget::on_printButton_clicked);
}

// Looks up the unit's volume, puts a new view in the place of the present one, opens the board in
// it, and only then makes it m_view and sets the bar to match. The order matters because the
// signal handlers compare their sender with m_view.
void BoardsViewWidget::openBlackboard(const pgr::Unit& unit)
{
    Form& f = *m_form;
    // m_view is still the view before, so if this changes the slider, the new value goes to that
    // view.
    f.zoomSlider->setValue(1);
    try {
        m_volume = pgr::Volume().findById(unit.getVolumeId());
    } catch (...) {
        qCWarning(pgr::lcMaps) << "no board: the volume" << unit.getVolumeId() << "of the unit" << unit.getId()
                               << "is not found";
        // Nothing has been swapped yet: the view on show and m_volume stay as they were, and
        // boardChanged is not emitted.
        return;
    }
    auto* view = new WhiteBoardsView(this);
    QWidget* previous = m_view ? static_cast<QWidget*>(m_view) : f.widget;
    // replaceWidget() hands back the layout item of the old widget, which the caller must delete;
    // the widget itself lives on and is disposed of below.
    delete f.layout->replaceWidget(previous, view, Qt::FindChildrenRecursively);
    // Connected before the opening, so that what the view emits while it opens is passed on. The
    // bar ignores page signals from it until m_view is set.
    connect(view, &DOCView::openDocumentError, this, &BoardsViewWidget::openDocumentError);
    connect(view, &DOCView::openDocumentOk, this, &BoardsViewWidget::openDocumentOk);
    connect(view, &ToolsView::clipsUpdated, this, &BoardViewInterface::clipsUpdated);
    connect(view, &ToolsView::performClipAnimation, this, &BoardViewInterface::performClipAnimation);
    connect(view, &DOCView::pageChanged, this, &BoardsViewWidget::on_pageChanged);
    connect(view, &DOCView::pagePairChanged, this, &BoardsViewWidget::on_pagePairChanged);
    try {
        view->openBlackboard(unit);
    } catch (...) {
        // A failed opening does not undo the swap: the new view still becomes m_view, and the
        // steps below run for it.
        qCWarning(pgr::lcMaps) << "the board of the volume" << m_volume.getIsbn() << "cannot be opened";
    }
    // The placeholder exists for the first opening only; from then on the view to replace is
    // m_view.
    if (previous == f.widget) {
        f.widget->hide();
        f.widget->deleteLater();
        f.widget = nullptr;
    } else {
        // The old view is hidden at once but deleted from the event loop, so a call still running
        // in it can finish. What it emits meanwhile no longer touches the bar, as it is not m_view
        // any more.
        previous->hide();
        previous->deleteLater();
    }
    m_view = view;
    if (view->supportZoom()) {
        // m_view is already the new view, so a change of the slider reaches the right one through
        // on_zoomSlider_valueChanged().
        f.zoomSlider->setValue(view->getZoom());
        f.zoomFrame->show();
    } else {
        f.zoomFrame->hide();
    }
    // Page signals sent during the opening did not reach the bar, so it is set by hand to the
    // first page: a board of 3 pages shows "1 / 3", with the left arrow off and the right one on.
    f.pageLineEdit->setText(QStringLiteral("%1 / %2").arg(1).arg(view->pageCount()));
    f.addPageButton->show();
    f.prevPageButton->setEnabled(false);
    f.nextPageButton->setEnabled(view->pageCount() != 1);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The new view takes its place in the layout now, not at the next event: until then
    // it would keep the size the opening gave it and cover the bar.
    f.layout->activate();
    setupControls();
    Globals::getInstance()->refreshTool();
    Q_EMIT boardChanged(m_volume.getIsbn(), view->getPage().pgrId(), QStringLiteral("standard"));
}

// To be called whenever the number of pages may have changed. The visibility is set before the
// placing, because adjustControls() asks whether the page controls are hidden.
void BoardsViewWidget::setupControls()
{
    m_form->pagesFrame->setVisible(m_view && m_view->pageCount() > 1);
    adjustControls();
}

// Centres the page controls and the add button as one block, but never left of the width of the
// left frame. At a width of 1025, with 248 for the pages and 40 for the button, x is 512 - 124 -
// 20 = 368 and the button goes to 616. At a width of 400 the sum gives 56, so 250 is used.
void BoardsViewWidget::adjustControls()
{
    const Form& f = *m_form;
    const int left = f.leftFrame->width();
    const int add = f.addPageButton->width();
    const int pages = f.pagesFrame->width();
    // isHidden() tells whether the frame itself was hidden; isVisible() would also be false while
    // the window is not shown yet. Alone, the button is centred: 512 - 20 = 492 at a width of
    // 1025.
    if (f.pagesFrame->isHidden()) {
        f.addPageButton->move(std::max(left, width() / 2 - add / 2), 0);
        return;
    }
    const int x = std::max(left, width() / 2 - pages / 2 - add / 2);
    f.pagesFrame->move(x, 0);
    f.addPageButton->move(x + pages, 0);
}

// The print copy uses this so that its pictures show the drawing view without the bar; the layout
// gives the freed height to the view.
void BoardsViewWidget::hideControls()
{
    m_form->bar->hide();
}

void BoardsViewWidget::tearDown()
{
    if (m_view)
        m_view->tearDown();
}

void BoardsViewWidget::refreshCurrentPage()
{
    if (!m_view)
        return;
    m_view->forceReloadAnnotations();
    m_view->refreshCurrentPage(false);
    adjustControls();
}

// True means that nothing is left unsaved, which also holds while no view exists. `tell` selects
// the call of the view that reports a failure to the user.
bool BoardsViewWidget::storePendingWork(bool tell)
{
    if (!m_view)
        return true;
    return tell ? m_view->storePendingWorkOrTell() : m_view->storePendingWork();
}

// The result is dropped: a caller does not learn whether the work was stored.
void BoardsViewWidget::storeWithoutAsking()
{
    storePendingWork(false);
}

void BoardsViewWidget::saveContentAndCloseWidget()
{
    qCDebug(pgr::lcMaps) << "BOARDSWIDGET contentSave";
    // Closing would throw away what could not be stored: the board stays on show with it,
    // and the user has been told why.
    const QPointer<BoardsViewWidget> alive(this);
    if (!storePendingWork(true)) {
        qCWarning(pgr::lcMaps) << "the board's annotations could not be stored: it stays open";
        // The window may have gone during the call above, and then there is nothing left to emit
        // from.
        if (alive)
            Q_EMIT closeDeclined();
        return;
    }
    Q_EMIT contentSaved();
}

// Unlike saveContentAndCloseWidget(), this announces the end whether or not the work could be
// stored, provided the window still exists.
void BoardsViewWidget::saveContent()
{
    const QPointer<BoardsViewWidget> alive(this);
    storePendingWork(true);
    if (alive)
        Q_EMIT contentSaveComplete();
}

// The groups of the bar have no layout that would follow the new width, so they are moved here.
void BoardsViewWidget::resizeEvent(QResizeEvent* event)
{
    BoardViewInterface::resizeEvent(event);
    adjustControls();
}

// Called when adding or removing a page throws: warns the user, opens the unit again in the same
// view, and returns to `position`, which the caller read before its attempt.
void BoardsViewWidget::rebuildAfterMissingRecord(int position)
{
    qCWarning(pgr::lcMaps) << "a board record of the volume" << m_volume.getIsbn() << "is gone";
    AlertManager::contentCantBeOpen();
    // Tested after the message, since the view is used only from here on.
    if (!m_view)
        return;
    m_view->doOpenBlackboard(m_view->openedUnit());
    const int count = m_view->pageCount();
    // Positions count from 1. Page 5 of a board that now has 4 becomes page 4; with no pages there
    // is no valid range for std::clamp(), hence the test.
    if (count > 0)
        m_view->goToPhys(std::clamp(position, 1, count));
    setupControls();
}

void BoardsViewWidget::on_addPageButton_clicked()
{
    if (!m_view)
        return;
    // Read before the attempt, so that a failure can lead back to the page the user was on.
    const int position = m_view->getPage().sourcePageNumber();
    try {
        m_view->addBlackboard();
    } catch (...) {
        rebuildAfterMissingRecord(position);
        return;
    }
    // Going from one page to two makes the page controls appear.
    setupControls();
}

void BoardsViewWidget::on_removePageButton_clicked()
{
    if (!m_view)
        return;
    // The box waits in its own event loop, which may close the window or its view.
    const QPointer<BoardsViewWidget> alive(this);
    // `alive` is tested before m_view, because m_view is a member of the window that may be gone.
    if (!AlertManager::askYesOrNoQuestion(UserStrings::ASK_DELETE_BOARD_MESSAGE) || !alive || !m_view)
        return;
    const int position = m_view->getPage().sourcePageNumber();
    try {
        m_view->removeBlackboard();
    } catch (...) {
        rebuildAfterMissingRecord(position);
        return;
    }
    // Back at a single page, the page controls disappear and the add button moves to the middle.
    setupControls();
}

// Only the slider is moved; its valueChanged signal carries the zoom to the view. At 1 the value
// does not change, so no signal follows.
void BoardsViewWidget::on_zoomMinusButton_clicked()
{
    m_form->zoomSlider->setValue(m_form->zoomSlider->value() - 1);
}

void BoardsViewWidget::on_zoomPlusButton_clicked()
{
    m_form->zoomSlider->setValue(m_form->zoomSlider->value() + 1);
}

void BoardsViewWidget::on_zoomSlider_valueChanged(int value)
{
    if (m_view)
        m_view->setZoom(value, true);
}

// The arrows and the page text are not touched here: they follow when the view reports the new
// page.
void BoardsViewWidget::on_prevPageButton_clicked()
{
    if (m_view)
        m_view->goToPrev();
}

void BoardsViewWidget::on_nextPageButton_clicked()
{
    if (m_view)
        m_view->goToNext();
}

// The field holds the text that the page handlers write, so only the part before the slash is
// used. It is a page label, not a position; with the pair "2 / 3" on show, Enter asks for page 2.
void BoardsViewWidget::on_pageLineEdit_returnPressed()
{
    // "2", "2/7" and " 2 / 7 " all name page 2.
    const QString label = m_form->pageLineEdit->text().trimmed().split(QLatin1Char('/')).first().trimmed();
    if (m_view)
        m_view->goToLabel(label);
}

// Needs a view: both callers have tested m_view before.
void BoardsViewWidget::updateArrows()
{
    m_form->prevPageButton->setEnabled(!m_view->isFirst());
    m_form->nextPageButton->setEnabled(!m_view->isLast());
}

void BoardsViewWidget::on_pageChanged(pgr::PageInfo page)
{
    // A view being opened, or one replaced and waiting for its deletion, is not m_view and must
    // not change the bar. The signal is still passed on below, whichever view sent it.
    if (m_view && sender() == m_view) {
        updateArrows();
        m_form->pageLineEdit->setText(QStringLiteral("%1 / %2").arg(page.label()).arg(m_view->pageCount()));
    }
    Q_EMIT pageChanged(page);
}

void BoardsViewWidget::on_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    if (m_view && sender() == m_view) {
        updateArrows();
        // A side counts only if its page is not empty and has an id. Pages 2 and 3 together give
        // "2 / 3", without the total; page 2 alone in a board of 7 gives "2 / 7". With neither
        // side the text stays as it was.
        const bool left = !pair.first.isEmpty() && !pair.first.pgrId().isEmpty();
        const bool right = !pair.second.isEmpty() && !pair.second.pgrId().isEmpty();
        const int count = m_view->pageCount();
        if (left && right)
            m_form->pageLineEdit->setText(QStringLiteral("%1 / %2").arg(pair.first.label(), pair.second.label()));
        else if (left)
            m_form->pageLineEdit->setText(QStringLiteral("%1 / %2").arg(pair.first.label()).arg(count));
        else if (right)
            m_form->pageLineEdit->setText(QStringLiteral("%1 /%2").arg(pair.second.label()).arg(count));
    }
    Q_EMIT pagePairChanged(pair);
}
