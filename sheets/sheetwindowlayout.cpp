// The geometry of the sheet window at every resize and page change, its scrolling,
// zoom and audio controls.
#include "media/pgaudioplayer.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"

#include <QFrame>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <algorithm>

using namespace pgr;

// The bottom bar is laid out from the new width before the base class handles the event, and the
// sheet and QTI blocks are measured after it.
void SheetViewWidget::resizeEvent(QResizeEvent* event)
{
    updateBottomBar();
    SheetViewInterface::resizeEvent(event);
    resizeQtiBlocks();
}

void SheetViewWidget::updateBottomBar()
{
    const QList<QPushButton*> buttons{ui.correctButton, ui.resolveButton, ui.resetButton};
    int shown = 0;
    for (QPushButton* button : buttons) {
        button->setText(QString());
        // isHidden() reads the button's own flag, so a button still counts while only the window
        // around it is off screen; isVisible() would be false then.
        shown += !button->isHidden();
    }
    ui.timeFrame->hide();
    ui.timeTrack->hide();
    ui.mediaStopButton->hide();
    // Three buttons shown give 123 pixels, none gives 3.
    ui.exercisesFrame->setFixedWidth(40 * shown + 3);
    for (QPushButton* button : buttons) {
        button->resize(40, 40);
        // The selectors on the property pick the small pictures once it is set.
        button->setProperty("mandatoryField", true);
        // Setting a property does not restyle a widget by itself; assigning the same style sheet
        // again makes Qt match its selectors anew.
        button->setStyleSheet(button->styleSheet());
    }
    // Centres the page controls and ends the left frame where they begin: a window 1000 wide with
    // a pages frame of 200 puts both at 400.
    const int w = width() / 2 - ui.pagesFrame->width() / 2;
    ui.leftFrame->resize(w, ui.leftFrame->height());
    ui.pagesFrame->move(w, 0);
}

// Gives the views the height of their contents and turns off their own vertical scroll bars, so
// that the scroll area around them does the scrolling. Hidden blocks are skipped and take no room.
void SheetViewWidget::resizeQtiBlocks()
{
    if (ui.scrollArea_2->isVisible()) {
        SheetView* view = ui.sheetView;
        const int h = std::max(ui.scrollArea_2->height(), view->sizeHint().height());
        // In free zoom the view need only fill the area; in the other modes it must also hold its
        // whole content.
        view->setMinimumHeight(view->getPageViewMode() == DOCFreeZoom ? ui.scrollArea_2->height() : h);
        // The view's present height counts as well, so that this maximum never shrinks it.
        view->setMaximumHeight(std::max(h, view->height()));
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // What is left of the QTI area's height after each visible block; the last block may stretch
    // to fill it.
    int room = ui.scrollArea->height();
    if (ui.topSheetView->isVisible()) {
        const int height = ui.topSheetView->sizeHint().height();
        ui.topSheetView->setMinimumHeight(height);
        ui.topSheetView->setMaximumHeight(height);
        room -= height;
    }
    QtiTextEdit* text = ui.qtiTextEdit;
    if (text->isVisible()) {
        const int height = text->sizeHint().height();
        text->setMinimumHeight(height);
        if (ui.bottomSheetView->isVisible()) {
            text->setMaximumHeight(height);
            room -= height;
        } else {
            // With no sheet below, the text is the last block and may take the rest, but never
            // less than its own content needs.
            text->setMaximumHeight(std::max(room, height));
        }
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (ui.bottomSheetView->isVisible()) {
        const int height = ui.bottomSheetView->sizeHint().height();
        ui.bottomSheetView->setMinimumHeight(height);
        // An area of 800 with a top sheet of 200 and a text of 300 leaves 300: a sheet needing 250
        // may grow to 300, one needing 450 gets 450 and the area scrolls.
        ui.bottomSheetView->setMaximumHeight(room < height ? height : room);
    }
    // From the blocks outwards, so that the contents widget and then the area adjust to heights
    // already settled.
    ui.topSheetView->adjustSize();
    text->adjustSize();
    ui.bottomSheetView->adjustSize();
    ui.scrollAreaWidgetContents->adjustSize();
    ui.scrollArea->adjustSize();
}

// Scrolling, cursor and zoom ----------------------------------------------------------

void SheetViewWidget::updateScrollArea(QRect dragged)
{
    // A move of the word: a step now, and more while it stays in the edge band.
    if (scrollStepFor(dragged) != 0)
        edgeScroll->start();
    else
        edgeScroll->stop();
}

void SheetViewWidget::on_edgeScrollTimeout()
{
    // The word let go (or gone with its sheet) ends the scroll; so does the sheet's end.
    QGraphicsTextItem* word = ui.sheetView->getCurrentDraggableItem();
    // The word's rectangle is mapped afresh at each tick, because the last step moved the sheet
    // under it. The null test must come first, and a hidden window takes no step.
    if (!word || !isVisible() ||
        scrollStepFor(ui.sheetView->mapFromScene(word->sceneBoundingRect()).boundingRect()) == 0)
        edgeScroll->stop();
}

// Returns the distance really scrolled, negative upwards. Zero means outside both bands or at the
// end of the range, and both callers stop the timer on it.
int SheetViewWidget::scrollStepFor(QRect dragged)
{
    // A step at a time at most, so that the sheet never runs off under the word; the
    // deeper the word in the band, the longer the step.
    constexpr int edge = 40;
    constexpr int largestStep = 24;
    QWidget* port = ui.scrollArea_2->viewport();
    // The sheet can be taller than the area, so the rectangle is moved into the coordinates of the
    // part that shows before it is compared with the edges.
    const QRect shown(ui.sheetView->viewport()->mapTo(port, dragged.topLeft()), dragged.size());
    int step = 0;
    // In a port 600 high the lower band starts at 560: a bottom at 570 steps 10, one at 700 steps
    // 24. A word reaching into both bands scrolls down, as this test comes first.
    if (shown.bottom() > port->height() - edge)
        step = std::min(largestStep, shown.bottom() - (port->height() - edge));
    else if (shown.top() < edge)
        step = -std::min(largestStep, edge - shown.top());
    QScrollBar* bar = ui.scrollArea_2->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + step);
    // The scroll bar clamps to its range: with 5 pixels left, a step of 24 takes 5, and the word
    // must follow by 5 only.
    const int taken = bar->value() - before;
    ui.sheetView->followScrollWhileDragging(taken);
    return taken;
}

void SheetViewWidget::updateScrollArea(int y)
{
    const QPointF onView = ui.sheetView->Doc2Widget(QPointF(0, y));
    ui.scrollArea_2->verticalScrollBar()->setValue(qRound(onView.y()));
}

void SheetViewWidget::on_cursorChanged(QCursor cursor)
{
    ui.scrollArea_2->setCursor(cursor);
    ui.scrollAreaWidgetContents_2->setCursor(cursor);
}

void SheetViewWidget::on_zoomPlusButton_clicked()
{
    // The slider clamps its value and signals only a real change, so a click at either end does
    // nothing.
    ui.zoomSlider->setValue(ui.zoomSlider->value() + 1);
}

void SheetViewWidget::on_zoomMinusButton_clicked()
{
    ui.zoomSlider->setValue(ui.zoomSlider->value() - 1);
}

void SheetViewWidget::on_zoomSlider_valueChanged(int value)
{
    // Zoom belongs to the sheet area; while the QTI area shows, slider changes are ignored.
    if (ui.scrollArea->isVisible())
        return;
    ui.sheetView->setZoom(value);
}

// The audio bar -------------------------------------------------------------------------

void SheetViewWidget::on_mediaPlayButton_clicked()
{
    PGAudioPlayer::getIstance()->play();
}

void SheetViewWidget::on_mediaPauseButton_clicked()
{
    PGAudioPlayer::getIstance()->pause();
}

void SheetViewWidget::on_mediaStopButton_clicked()
{
    PGAudioPlayer::getIstance()->stop();
    ui.mediaPlayerFrame->hide();
}

void SheetViewWidget::on_timeTrack_sliderPressed()
{
    // Until the release, on_positionChanged() leaves the handle and the time text alone, else
    // playback would pull the handle away from the user.
    seeking = true;
}

void SheetViewWidget::on_timeTrack_sliderReleased()
{
    seeking = false;
    // The track counts whole seconds, the player milliseconds; widening before the multiplication
    // keeps it from overflowing int.
    PGAudioPlayer::getIstance()->seek(qint64(ui.timeTrack->value()) * 1000);
}

QString SheetViewWidget::clockText(qint64 ms)
{
    // An hour or more keeps its minutes: 62:05, not 02:05.
    const qint64 seconds = ms / 1000;
    // Fractions of a second are dropped: 65900 ms gives 01:05.
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void SheetViewWidget::on_positionChanged(qint64 ms)
{
    if (seeking)
        return;
    ui.timeTrack->setValue(int(ms / 1000));
    ui.currentTime->setText(clockText(ms));
}

void SheetViewWidget::on_durationChanged(qint64 ms)
{
    ui.timeTrack->setMaximum(int(ms / 1000));
    ui.duration->setText(clockText(ms));
}

void SheetViewWidget::on_stateChanged(QMediaPlayer::PlaybackState state)
{
    // Paused and stopped look the same here: both offer the play button.
    const bool playing = state == QMediaPlayer::PlayingState;
    ui.mediaPlayButton->setVisible(!playing);
    ui.mediaPauseButton->setVisible(playing);
}

void SheetViewWidget::hideEvent(QHideEvent* event)
{
    SheetViewInterface::hideEvent(event);
    // Audio does not outlive the window's time on screen; the player is a shared instance and
    // would otherwise play on.
    PGAudioPlayer* audio = PGAudioPlayer::getIstance();
    audio->stop();
    audio->closeAll();
}
