// The widgets of the sheet window: the sheet area, the QTI area and the bottom bar.
#include "sheets/qtitextedit.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Makes a borderless button whose object name lets `findChild()` and `#name` style rules reach it.
// The icon path and `iconSize` go together: with an empty path both are ignored, so a caller that
// builds its own `QIcon` afterwards gets no icon size from here. The parent owns the button, but
// placing it in a layout is left to the caller.
QPushButton* flatButton(QWidget* parent, const char* name, const QString& icon, QSize iconSize)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(icon));
        button->setIconSize(iconSize);
    }
    return button;
}

// Draws the line as the background of a frame fixed at 2 by 30 pixels, so no layout can stretch
// it. Its own style sheet is needed inside the bottom bar, whose white background passes down to
// its children and would otherwise hide the line.
QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFixedSize(2, 30);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("border: none; background: #f2f2f2;"));
    return line;
}

// Makes an empty scroll area whose content widget follows the viewport's size, as
// `setWidgetResizable(true)` asks; without that the content would keep its own size and leave the
// rest of the viewport bare. The caller still has to call `setWidget()`.
QScrollArea* scrollAreaNamed(QWidget* parent, const char* name)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setLineWidth(0);
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    area->setWidgetResizable(true);
    return area;
}

// Handing `parent` to the constructor installs the layout on that widget at once, so use it a
// single time per widget: Qt refuses a second layout on the same parent. Margins start at zero,
// and a caller that wants others sets them after this call, as `horizontalLayout_9` does.
template <class Layout> Layout* tightLayout(QWidget* parent, const char* name, int spacing = 0)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The style of an exercise button: the big picture until "mandatoryField" is set,
// the small one after, each with its hover picture.
QString exerciseStyle(const QString& name)
{
    // One `arg()` call fills every `%1`, so "Solve" needs four pictures in the resources:
    // Solve_big.png, Solve.png, Solve_big_over.png and Solve_over.png. The selectors compare the
    // property's value with "false" or "true". Qt does not re-evaluate them by itself when a
    // dynamic property changes, so code that changes `mandatoryField` must also have the button's
    // style recomputed.
    return QStringLiteral("QPushButton { border: none; margin: 0px; }"
                          "QPushButton[mandatoryField=\"false\"] { image: url(:/icons/%1_big.png); }"
                          "QPushButton[mandatoryField=\"true\"] { image: url(:/icons/%1.png); }"
                          "QPushButton[mandatoryField=\"false\"]:hover { image: url(:/icons/%1_big_over.png); "
                          "background: #9A9A9A; }"
                          "QPushButton[mandatoryField=\"true\"]:hover { image: url(:/icons/%1_over.png); "
                          "background: #9A9A9A; }")
        .arg(name);
}

// Fixes the height at 40, since minimum and maximum agree, and lets the width run from 40 to
// `maxWidth`. `picture` is the base name used by `exerciseStyle()`, not a path.
QPushButton* exerciseButton(QWidget* parent, const char* name, const QString& picture, int maxWidth)
{
    // The empty icon path is deliberate in effect: the picture comes from the style sheet's
    // `image`, which can change with the property and on hover, and an icon would be drawn as
    // well.
    QPushButton* button = flatButton(parent, name, QString(), QSize());
    button->setMinimumSize(40, 40);
    button->setMaximumSize(maxWidth, 40);
    button->setIconSize(QSize(30, 30));
    button->setStyleSheet(exerciseStyle(picture));
    return button;
}

} // namespace

// Builds the whole widget tree under `window` and leaves pointers to the parts in the members. The
// window's column holds three rows: the sheet area, the QTI area and the bottom bar. Ownership
// lies with the Qt parents, so the members are valid only while `window` lives. Call it once per
// window, because it installs the window's layout. It connects no signals and hides nothing, so
// both areas are laid out until a caller hides one.
void Ui_SheetViewWidget::setupUi(QWidget* window)
{
    // A name given earlier is kept. The border rule below selects `#SheetViewWidget`, so a window
    // that came with another name shows no white border.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("SheetViewWidget"));
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    window->setStyleSheet(QStringLiteral("#SheetViewWidget { border: 1px solid white; }"));
    auto* verticalLayout_3 = tightLayout<QVBoxLayout>(window, "verticalLayout_3");

    // The sheet area.
    scrollArea_2 = scrollAreaNamed(window, "scrollArea_2");
    // Created without a parent because `setWidget()` below hands it to the scroll area, which then
    // owns it.
    scrollAreaWidgetContents_2 = new QWidget();
    scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    scrollAreaWidgetContents_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* verticalLayout_5 = tightLayout<QVBoxLayout>(scrollAreaWidgetContents_2, "verticalLayout_5");
    // One of three `SheetView` objects in the window, with `topSheetView` and `bottomSheetView`.
    // Each has its own open sheet, controller and zoom, so a call on one does not reach the
    // others.
    sheetView = new SheetView(scrollAreaWidgetContents_2);
    sheetView->setObjectName(QStringLiteral("sheetView"));
    sheetView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_5->addWidget(sheetView);
    // Has to follow the creation of the content's layout: Qt does not show a scroll area's widget
    // that gets its layout only after `setWidget()`.
    scrollArea_2->setWidget(scrollAreaWidgetContents_2);
    verticalLayout_3->addWidget(scrollArea_2);

    // The QTI area: header, top sheet, title and text, bottom sheet.
    scrollArea = scrollAreaNamed(window, "scrollArea");
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* verticalLayout_4 = tightLayout<QVBoxLayout>(scrollAreaWidgetContents, "verticalLayout_4");
    qtiHeader = new QFrame(scrollAreaWidgetContents);
    qtiHeader->setObjectName(QStringLiteral("qtiHeader"));
    qtiHeader->setMinimumSize(50, 50);
    qtiHeader->setStyleSheet(QStringLiteral("#qtiHeader { background: #DDDCDB; border-bottom: 3px solid #C1300E; }"));
    auto* horizontalLayout_9 = tightLayout<QHBoxLayout>(qtiHeader, "horizontalLayout_9", 6);
    // Replaces the zero margins from `tightLayout()` to keep the first chip 10 pixels off the left
    // edge.
    horizontalLayout_9->setContentsMargins(10, 0, 0, 0);
    // Object name and background colour of each chip, in the order they stand from left to right.
    // The names are out of numeric order, so look a chip up by name and not by position.
    const QList<QPair<const char*, const char*>> chips{
        {"widget", "#C1300E"}, {"widget_3", "#07B4D5"}, {"widget_2", "#7AC943"}};
    for (const auto& [name, colour] : chips) {
        auto* chip = new QWidget(qtiHeader);
        chip->setObjectName(QLatin1String(name));
        chip->setFixedSize(35, 25);
        // Tells Qt to paint the styled background on this otherwise empty widget; the chip has no
        // other content to show.
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(QLatin1String(colour)));
        horizontalLayout_9->addWidget(chip);
    }
    // Takes all the spare width of the header, which packs the chips against the left edge.
    horizontalLayout_9->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_4->addWidget(qtiHeader);

    topSheetView = new SheetView(scrollAreaWidgetContents);
    topSheetView->setObjectName(QStringLiteral("topSheetView"));
    // A declaration without a selector applies to the view and also to its descendants, unless
    // they carry a style of their own.
    topSheetView->setStyleSheet(QStringLiteral("border:none;"));
    verticalLayout_4->addWidget(topSheetView);

    qtiContainer = new QFrame(scrollAreaWidgetContents);
    qtiContainer->setObjectName(QStringLiteral("qtiContainer"));
    auto* verticalLayout_2 = tightLayout<QVBoxLayout>(qtiContainer, "verticalLayout_2");
    frame_2 = new QFrame(qtiContainer);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    // The fixed vertical policy holds the title row at the height its label asks for, so spare
    // height in `qtiContainer` does not go to it.
    frame_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame_2->setStyleSheet(QStringLiteral("background: white;"));
    // Built by hand rather than with `tightLayout()`: it keeps the style's default spacing and has
    // a margin of 20 on each side.
    auto* horizontalLayout_8 = new QHBoxLayout(frame_2);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setContentsMargins(20, 20, 20, 20);
    qtiTitleLabel = new QLabel(frame_2);
    qtiTitleLabel->setObjectName(QStringLiteral("qtiTitleLabel"));
    // The label reads its text as markup even when it looks plain, so a literal `<` or `&` in a
    // title must be escaped before `setText()`.
    qtiTitleLabel->setTextFormat(Qt::RichText);
    qtiTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    qtiTitleLabel->setWordWrap(true);
    qtiTitleLabel->setStyleSheet(
        QStringLiteral("color: #4481e2; background: rgb(246, 246, 246); border: 2px solid #eaeaea; "
                       "border-radius: 3px; padding-left: 20px; padding-right: 20px; padding-top: 0px; "
                       "padding-bottom: 0px;"));
    horizontalLayout_8->addWidget(qtiTitleLabel);
    verticalLayout_2->addWidget(frame_2);
    qtiTextEdit = new QtiTextEdit(qtiContainer);
    qtiTextEdit->setObjectName(QStringLiteral("qtiTextEdit"));
    qtiTextEdit->setFrameShape(QFrame::NoFrame);
    verticalLayout_2->addWidget(qtiTextEdit);
    verticalLayout_4->addWidget(qtiContainer);

    bottomSheetView = new SheetView(scrollAreaWidgetContents);
    bottomSheetView->setObjectName(QStringLiteral("bottomSheetView"));
    bottomSheetView->setStyleSheet(QStringLiteral("border:none;"));
    verticalLayout_4->addWidget(bottomSheetView);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_3->addWidget(scrollArea);

    // The bottom bar.
    frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumSize(300, 50);
    frame->setMaximumHeight(40);
    // With no selector, the white background passes down to everything in the bar. Children that
    // need another colour, such as the separators and `pageLineEdit`, set it in their own style
    // sheet.
    frame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* horizontalLayout = tightLayout<QHBoxLayout>(frame, "horizontalLayout");
    horizontalLayout->setContentsMargins(6, 0, 6, 0);

    leftFrame = new QFrame(frame);
    leftFrame->setObjectName(QStringLiteral("leftFrame"));
    auto* horizontalLayout_6 = tightLayout<QHBoxLayout>(leftFrame, "horizontalLayout_6");
    pdfButton = flatButton(leftFrame, "pdfButton", QStringLiteral(":/icons/Pdf.png"), QSize(40, 30));
    pdfButton->setMinimumSize(40, 30);
    printButton = flatButton(leftFrame, "printButton", QStringLiteral(":/icons/Print.png"), QSize(26, 26));
    printButton->setMinimumSize(40, 30);
    horizontalLayout_6->addWidget(pdfButton);
    horizontalLayout_6->addWidget(printButton);
    horizontalLayout_6->addWidget(separator(leftFrame, "separator_1"));

    // The player controls share one frame, with their closing separator in it, so showing or
    // hiding this frame alone handles them all and leaves no stray line.
    mediaPlayerFrame = new QFrame(leftFrame);
    mediaPlayerFrame->setObjectName(QStringLiteral("mediaPlayerFrame"));
    auto* horizontalLayout_3 = tightLayout<QHBoxLayout>(mediaPlayerFrame, "horizontalLayout_3");
    mediaPlayButton = flatButton(mediaPlayerFrame, "mediaPlayButton", QString(), QSize(40, 30));
    QIcon play(QStringLiteral(":/icons/Play.png"));
    // The second picture belongs to the On state, which Qt draws while a button is checked, not
    // while the pointer is over it. It must be added before `setIcon()`, because the button keeps
    // its own copy of the icon and would not see a later addition.
    play.addFile(QStringLiteral(":/icons/Play_over.png"), QSize(), QIcon::Normal, QIcon::On);
    mediaPlayButton->setIcon(play);
    mediaPlayButton->setFixedSize(40, 40);
    mediaPlayButton->setCursor(Qt::PointingHandCursor);
    mediaPauseButton = flatButton(mediaPlayerFrame, "mediaPauseButton", QString(), QSize(40, 30));
    QIcon pause(QStringLiteral(":/icons/Pause.png"));
    pause.addFile(QStringLiteral(":/icons/Pause_over.png"), QSize(), QIcon::Normal, QIcon::On);
    mediaPauseButton->setIcon(pause);
    mediaPauseButton->setMaximumSize(40, 40);
    mediaPauseButton->setCursor(Qt::PointingHandCursor);
    timeTrack = new QSlider(Qt::Horizontal, mediaPlayerFrame);
    timeTrack->setObjectName(QStringLiteral("timeTrack"));
    timeTrack->setCursor(Qt::PointingHandCursor);
    timeFrame = new QFrame(mediaPlayerFrame);
    timeFrame->setObjectName(QStringLiteral("timeFrame"));
    auto* verticalLayout = tightLayout<QVBoxLayout>(timeFrame, "verticalLayout");
    currentTime = new QLabel(timeFrame);
    currentTime->setObjectName(QStringLiteral("currentTime"));
    duration = new QLabel(timeFrame);
    duration->setObjectName(QStringLiteral("duration"));
    verticalLayout->addWidget(currentTime);
    verticalLayout->addWidget(duration);
    mediaStopButton =
        flatButton(mediaPlayerFrame, "mediaStopButton", QStringLiteral(":/icons/Close_player.png"), QSize(40, 30));
    mediaStopButton->setMinimumSize(40, 30);
    mediaStopButton->setCursor(Qt::PointingHandCursor);
    horizontalLayout_3->addWidget(mediaPlayButton);
    horizontalLayout_3->addWidget(mediaPauseButton);
    horizontalLayout_3->addWidget(timeTrack);
    horizontalLayout_3->addWidget(timeFrame);
    horizontalLayout_3->addWidget(mediaStopButton);
    horizontalLayout_3->addWidget(separator(mediaPlayerFrame, "separator_2"));
    horizontalLayout_6->addWidget(mediaPlayerFrame);

    zoomFrame = new QFrame(leftFrame);
    zoomFrame->setObjectName(QStringLiteral("zoomFrame"));
    auto* horizontalLayout_2 = tightLayout<QHBoxLayout>(zoomFrame, "horizontalLayout_2");
    zoomMinusButton = flatButton(zoomFrame, "zoomMinusButton", QStringLiteral(":/icons/Zoom_out.png"), QSize(40, 30));
    zoomMinusButton->setFixedSize(40, 30);
    zoomSlider = new QSlider(Qt::Horizontal, zoomFrame);
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    // A new slider stands at 0, which this range pulls up to 1, so the slider starts at its lowest
    // step until a caller sets a value.
    zoomSlider->setRange(1, 9);
    zoomSlider->setFixedWidth(50);
    zoomSlider->setMaximumHeight(50);
    // The negative margin lets the handle stand out of the groove: 4 pixels of groove plus 4 above
    // and 4 below make it 12 high. Changing the groove's height changes the handle with it.
    zoomSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #EFEFEF; }"
                       "QSlider::handle:horizontal { width: 10px; background: #9A9A9A; border: 1px solid #7A7A7A; "
                       "border-radius: 6px; margin: -4px 0; }"));
    zoomPlusButton = flatButton(zoomFrame, "zoomPlusButton", QStringLiteral(":/icons/Zoom_in.png"), QSize(40, 30));
    zoomPlusButton->setFixedSize(40, 30);
    horizontalLayout_2->addWidget(zoomMinusButton);
    horizontalLayout_2->addWidget(zoomSlider);
    horizontalLayout_2->addWidget(zoomPlusButton);
    horizontalLayout_6->addWidget(zoomFrame);
    // The frame is widened to centre the page controls; its buttons stay packed left.
    horizontalLayout_6->addStretch();
    horizontalLayout->addWidget(leftFrame);
    // This spacer and its twin after `pagesFrame` share the spare width equally. That centres the
    // page controls between their neighbours, not in the bar: with 200 pixels on the left and 410
    // on the right they would sit 105 left of the middle, unless `leftFrame` is widened to match.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    pagesFrame = new QFrame(frame);
    pagesFrame->setObjectName(QStringLiteral("pagesFrame"));
    auto* horizontalLayout_5 = tightLayout<QHBoxLayout>(pagesFrame, "horizontalLayout_5");
    prevPageButton = flatButton(pagesFrame, "prevPageButton", QString(), QSize(40, 30));
    QIcon left(QStringLiteral(":/icons/Browse_left.png"));
    // Qt switches to this picture by itself when the button is disabled, so callers need only
    // `setEnabled()`. As with the play icon, it is added before `setIcon()` copies the icon.
    left.addFile(QStringLiteral(":/icons/Browse_left_inactive.png"), QSize(), QIcon::Disabled);
    prevPageButton->setIcon(left);
    prevPageButton->setMinimumSize(40, 30);
    pageLineEdit = new QLineEdit(pagesFrame);
    pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
    pageLineEdit->setMaximumSize(80, 30);
    pageLineEdit->setAlignment(Qt::AlignCenter);
    pageLineEdit->setStyleSheet(QStringLiteral("border: none; background: #F0F0F0; color: #4A4A4A;"));
    nextPageButton = flatButton(pagesFrame, "nextPageButton", QString(), QSize(40, 30));
    QIcon right(QStringLiteral(":/icons/Browse_right.png"));
    right.addFile(QStringLiteral(":/icons/Browse_right_inactive.png"), QSize(), QIcon::Disabled);
    nextPageButton->setIcon(right);
    nextPageButton->setMinimumSize(40, 30);
    horizontalLayout_5->addWidget(separator(pagesFrame, "separator_3"));
    horizontalLayout_5->addWidget(prevPageButton);
    horizontalLayout_5->addWidget(pageLineEdit);
    horizontalLayout_5->addWidget(nextPageButton);
    horizontalLayout_5->addWidget(separator(pagesFrame, "separator_4"));
    horizontalLayout->addWidget(pagesFrame);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // A direct child of the bar, not of one of its frames, which lets it be stacked against them
    // at the end of this method.
    xmlButton = flatButton(frame, "xmlButton", QString(), QSize());
    horizontalLayout->addWidget(xmlButton);

    exercisesFrame = new QFrame(frame);
    exercisesFrame->setObjectName(QStringLiteral("exercisesFrame"));
    // Wide enough for the row at full size: the separator's 2, the buttons' 103, 197 and 90, and
    // three gaps of 5 make 407. Raise this minimum along with any button's maximum width.
    exercisesFrame->setMinimumWidth(410);
    exercisesFrame->setMaximumWidth(550);
    auto* horizontalLayout_4 = tightLayout<QHBoxLayout>(exercisesFrame, "horizontalLayout_4", 5);
    correctButton = exerciseButton(exercisesFrame, "correctButton", QStringLiteral("Correct"), 103);
    resolveButton = exerciseButton(exercisesFrame, "resolveButton", QStringLiteral("Solve"), 197);
    resetButton = exerciseButton(exercisesFrame, "resetButton", QStringLiteral("Reset"), 90);
    horizontalLayout_4->addWidget(separator(exercisesFrame, "separator_5"));
    horizontalLayout_4->addWidget(correctButton);
    horizontalLayout_4->addWidget(resolveButton);
    horizontalLayout_4->addWidget(resetButton);
    horizontalLayout->addWidget(exercisesFrame);
    // The vertical alignment gives the bar its own height, centred in its row, instead of
    // stretching it to fill the row. No horizontal alignment is given, so it still spans the
    // window's width.
    verticalLayout_3->addWidget(frame, 0, Qt::AlignVCenter);

    // Stacking order from the top: the XML button, the left frame, the page controls,
    // the exercise buttons.
    exercisesFrame->lower();
    // Each `raise()` puts its widget above all its siblings, so the last one called ends on top
    // and the order of these calls matters. It shows only where the parts overlap, as they may
    // when the bar is too narrow.
    pagesFrame->raise();
    leftFrame->raise();
    xmlButton->raise();

    // Comes last because it writes through label and button pointers that are set only by the code
    // above.
    retranslateUi(window);
}

// Touches only the members, so `setupUi()` must have run, and the argument is not used. A later
// call also overwrites the title and both times with these starting texts, so whoever makes one
// has to fill them in again.
void Ui_SheetViewWidget::retranslateUi(QWidget*)
{
    qtiTitleLabel->setText(QStringLiteral("TextLabel"));
    currentTime->setText(QStringLiteral("00:00"));
    duration->setText(QStringLiteral("00:00"));
    xmlButton->setText(QStringLiteral("Xml"));
    correctButton->setText(QStringLiteral("Verifica"));
    resolveButton->setText(QStringLiteral("Mostra soluzione"));
    resetButton->setText(QStringLiteral("Reset"));
}
