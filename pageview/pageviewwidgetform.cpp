/*
 * Builds the page view screen in code: the page view on top and a single bar of controls under it.
 * setupUi creates the widgets and adds them to their layouts as it goes, so the order of the
 * addWidget calls is the order on screen. Small helpers give the bar's buttons and separators a
 * common look. No signal is connected here; the widgets are left in the struct's pointers for the
 * caller to use.
 */
#include "pageview/pageviewwidgetform.h"

#include "pageview/pageview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The parent owns the button, but the caller still has to add it to a layout. An empty icon path
// leaves it bare, for callers that then set a two-state icon, a caption or a style sheet picture.
QPushButton* pageBarButton(QWidget* parent, const char* name, const QString& icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        button->setIcon(QIcon(icon));
    button->setFlat(true);
    return button;
}

QFrame* pageBarSeparator(QWidget* parent, const char* name, const QString& style)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFixedSize(2, 30);
    // With the frame shape off, the line's colour has to come from the style passed in.
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(style);
    return line;
}

// A browse button with its disabled look.
QIcon pageBarBrowseIcon(const QString& normal, const QString& inactive)
{
    QIcon icon;
    // Both pictures go into one QIcon, so Qt swaps them by itself when the button is disabled or
    // enabled again.
    icon.addFile(normal, QSize(), QIcon::Normal);
    icon.addFile(inactive, QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

// The form must not be null and must not have a layout yet, since Qt refuses a second one. Call
// this once per form: another call would build a second set of widgets and overwrite the pointers
// to the first.
void PageViewWidgetForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PageViewWidget"));
    form->resize(800, 540);
    form->setWindowTitle(QStringLiteral("Form"));

    vertticalLayout = new QVBoxLayout(form);
    vertticalLayout->setObjectName(QStringLiteral("vertticalLayout"));
    vertticalLayout->setSpacing(0);
    vertticalLayout->setContentsMargins(0, 0, 0, 0);

    pageView = new PageView(form);
    pageView->setObjectName(QStringLiteral("pageView"));
    pageView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageView->setMouseTracking(true);
    vertticalLayout->addWidget(pageView);

    frame = new QFrame(form);
    frame->setObjectName(QStringLiteral("frame"));
    // The bar stays between 40 and 50 pixels high, so of the initial 540 the page view gets 490 to
    // 500, and it takes any further growth.
    frame->setMinimumSize(300, 40);
    frame->setMaximumHeight(50);
    // Without a selector the white also reaches the bar's child widgets; those that need another
    // colour set their own style sheet.
    frame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    frame->setFrameShape(QFrame::NoFrame);
    vertticalLayout->addWidget(frame);
    horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one added last share the spare width, which keeps the controls centred
    // on the bar.
    horizontalLayout->addStretch();

    backLinkButton = pageBarButton(frame, "backLinkButton", QStringLiteral(":/icons/Browse_left.png"));
    backLinkButton->setMinimumSize(40, 28);
    backLinkButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(backLinkButton);

    // The zoom controls sit in a frame of their own, so hiding zoomFrame takes all three away
    // together.
    zoomFrame = new QFrame(frame);
    zoomFrame->setObjectName(QStringLiteral("zoomFrame"));
    horizontalLayout_2 = new QHBoxLayout(zoomFrame);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    zoomMinusButton = pageBarButton(zoomFrame, "zoomMinusButton", QStringLiteral(":/icons/Zoom_out.png"));
    zoomMinusButton->setMinimumSize(40, 30);
    zoomMinusButton->setIconSize(QSize(40, 30));
    horizontalLayout_2->addWidget(zoomMinusButton);
    zoomSlider = new QSlider(Qt::Horizontal, zoomFrame);
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    // A new slider stands at 0, so setting this range moves it to 1 at once, before anything is
    // connected to hear it.
    zoomSlider->setRange(1, 9);
    zoomSlider->setMinimumWidth(70);
    // The handle becomes a circle: the -4px margins add 4 pixels above and below the 4-pixel
    // groove, 12 in all; its width is 10 plus two 1-pixel borders, also 12; the radius is half of
    // that.
    zoomSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #EFEFEF; }"
                       "QSlider::handle:horizontal { background: #9A9A9A; border: 1px solid #7A7A7A; width: 10px;"
                       " border-radius: 6px; margin: -4px 0; }"));
    horizontalLayout_2->addWidget(zoomSlider);
    zoomPlusButton = pageBarButton(zoomFrame, "zoomPlusButton", QStringLiteral(":/icons/Zoom_in.png"));
    zoomPlusButton->setMinimumSize(40, 30);
    zoomPlusButton->setIconSize(QSize(40, 30));
    horizontalLayout_2->addWidget(zoomPlusButton);
    horizontalLayout->addWidget(zoomFrame);

    line_3 = pageBarSeparator(frame, "line_3",
                              QStringLiteral("background-color: rgb(239, 239, 239); border: none; margin-right: 2px;"));
    horizontalLayout->addWidget(line_3);
    thumbViewButton = pageBarButton(frame, "thumbViewButton", QStringLiteral(":/icons/thumbView@2x.png"));
    thumbViewButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(thumbViewButton);

    prevPageButton = pageBarButton(frame, "prevPageButton", QString());
    prevPageButton->setIcon(pageBarBrowseIcon(QStringLiteral(":/icons/Browse_left.png"),
                                              QStringLiteral(":/icons/Browse_left_inactive.png")));
    prevPageButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(prevPageButton);
    pageLineEdit = new QLineEdit(frame);
    pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
    pageLineEdit->setMinimumSize(85, 30);
    pageLineEdit->setMaximumSize(115, 30);
    pageLineEdit->setStyleSheet(QStringLiteral("border: none; background-color: #F0F0F0; color: #4A4A4A;"));
    // The limit holds for text set by the program too: a twelfth character is cut off.
    pageLineEdit->setMaxLength(11);
    pageLineEdit->setFrame(false);
    pageLineEdit->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(pageLineEdit);
    nextPageButton = pageBarButton(frame, "nextPageButton", QString());
    nextPageButton->setIcon(pageBarBrowseIcon(QStringLiteral(":/icons/Browse_right.png"),
                                              QStringLiteral(":/icons/Browse_right_inactive.png")));
    nextPageButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(nextPageButton);

    line_1 = pageBarSeparator(frame, "line_1", QStringLiteral("background-color: rgb(239, 239, 239); border: none;"));
    horizontalLayout->addWidget(line_1);
    singlePageButton = pageBarButton(frame, "singlePageButton", QStringLiteral(":/icons/Single_page.png"));
    singlePageButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(singlePageButton);
    doublePageButton = pageBarButton(frame, "doublePageButton", QStringLiteral(":/icons/Double_page.png"));
    doublePageButton->setIconSize(QSize(40, 30));
    horizontalLayout->addWidget(doublePageButton);
    xmlButton = pageBarButton(frame, "xmlButton", QString());
    xmlButton->setText(QStringLiteral("Xml"));
    xmlButton->setMaximumSize(40, 30);
    horizontalLayout->addWidget(xmlButton);

    line_2 = pageBarSeparator(frame, "line_2", QStringLiteral("background-color: rgb(236, 236, 236); border: none;"));
    horizontalLayout->addWidget(line_2);
    annotatedButton = pageBarButton(frame, "annotatedButton", QString());
    annotatedButton->setCheckable(true);
    annotatedButton->setChecked(false);
    annotatedButton->setFixedSize(50, 30);
    annotatedButton->setIconSize(QSize(30, 30));
    // The hover rule comes last and so wins over the checked one while the pointer is on the
    // button. Of the fixed 50 pixels, the two 5-pixel margins leave 40 for the picture.
    annotatedButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; image: url(\":/icons/Annotations_toggle-active@2x.png\");"
                       " margin-left: 5px; margin-right: 5px; }"
                       "QPushButton:checked { image: url(\":/icons/Annotations_toggle@2x.png\"); }"
                       "QPushButton:hover { image: url(\":/icons/Annotations_toggle-over@2x.png\"); }"));
    horizontalLayout->addWidget(annotatedButton);
    line_4 = pageBarSeparator(frame, "line_4", QStringLiteral("background-color: rgb(236, 236, 236); border: none;"));
    horizontalLayout->addWidget(line_4);

    // Nothing is put into verticalLayout here, and horizontalLayout_3 keeps the style's default
    // margins, unlike the bar's other two horizontal layouts.
    mediaPlayerFrame = new QFrame(frame);
    mediaPlayerFrame->setObjectName(QStringLiteral("mediaPlayerFrame"));
    horizontalLayout_3 = new QHBoxLayout(mediaPlayerFrame);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    frame_4 = new QFrame(mediaPlayerFrame);
    frame_4->setObjectName(QStringLiteral("frame_4"));
    horizontalLayout_3->addWidget(frame_4);
    verticalLayout = new QVBoxLayout(frame_4);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout->addWidget(mediaPlayerFrame);
    horizontalLayout->addStretch();
}
