/*
 * Builds the floating window of one legend entry and lets the user drag it over the page. The
 * constructor lays out the widgets and takes the texts from LegendController; setup() then adds
 * the colour rows, so a window that is only constructed has an empty container. A save in a row
 * passes through onDataSaved() to the opener's doRefresh(), and the close button asks the opener's
 * destroy(), so the window does not delete itself. The three mouse handlers share pressPoint and
 * dragging, and do nothing once disableDrag() has cleared draggable.
 */
#include "legends/legendwidget.h"

#include "legends/legendslog.h"
#include "foundation/uihelpers.h"
#include "legends/legendcoloritem.h"
#include "legends/legendcontroller.h"
#include "legends/legendindexopener.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_LegendWidget::setupUi(QWidget* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("LegendWidget"));
    window->resize(300, 440);
    window->setMouseTracking(true);
    window->setAutoFillBackground(false);
    // Without a selector these rules also reach the child widgets, borders included, so the header
    // and the labels set their own colours on top.
    window->setStyleSheet(QStringLiteral("background-color: #FFF;border-bottom:1px solid #4a4a4a;border-left:1px solid "
                                         "#4a4a4a;border-right:1px solid #4a4a4a;"));
    window->setWindowTitle(QStringLiteral("Form"));

    verticalLayout_2 = new QVBoxLayout(window);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("frame"));
    // The header and the instructions are both fixed in height, which leaves the spare height of
    // the window to the container.
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame->setStyleSheet(QStringLiteral("background-color: #4a4a4a;"));
    horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(5, 0, 0, 0);

    dragButton = new QPushButton(frame);
    dragButton->setObjectName(QStringLiteral("dragButton"));
    dragButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dragButton->setMinimumSize(10, 10);
    dragButton->setIcon(QIcon(QStringLiteral(":/icons/Miniwindow_drag@2x.png")));
    dragButton->setIconSize(QSize(15, 15));
    dragButton->setFlat(true);
    // The handle only marks where to grab: a press on it is the header's.
    dragButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    horizontalLayout->addWidget(dragButton);

    title = new QLabel(frame);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    title->setMargin(5);
    title->setText(QStringLiteral("Legenda"));
    horizontalLayout->addWidget(title, 0, Qt::AlignHCenter);

    closeButton = new QPushButton(frame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    closeButton->setMaximumSize(30, 30);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel.png")));
    closeButton->setIconSize(QSize(40, 30));
    closeButton->setFlat(true);
    horizontalLayout->addWidget(closeButton);
    verticalLayout_2->addWidget(frame);

    description = new QLabel(window);
    description->setObjectName(QStringLiteral("description"));
    description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The white bottom border replaces the grey one that would otherwise come down from the
    // window's style sheet.
    description->setStyleSheet(QStringLiteral("color:#797878;border-bottom:1px solid #FFF;"));
    description->setLineWidth(0);
    description->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    description->setWordWrap(true);
    description->setMargin(5);
    description->setText(QStringLiteral("Description"));
    verticalLayout_2->addWidget(description);

    container = new QWidget(window);
    container->setObjectName(QStringLiteral("container"));
    verticalLayout = new QVBoxLayout(container);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->addWidget(container);
}

LegendWidget::LegendWidget(QWidget* parent) : QWidget(parent), ui(new Ui_LegendWidget)
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &LegendWidget::on_closeButton_clicked);

    // The two texts treat a missing key differently: the title keeps the "Legenda" set in
    // setupUi(), while the instructions become empty, replacing the "Description" placeholder.
    const QMap<QString, QVariant> texts = LegendController::getInstance().getMetaInfo();
    if (texts.contains(QStringLiteral("legendPanelTitle")))
        ui->title->setText(texts.value(QStringLiteral("legendPanelTitle")).toString());
    // The volume's texts are shown as they are, never as markup.
    ui->title->setTextFormat(Qt::PlainText);
    ui->description->setTextFormat(Qt::PlainText);
    ui->description->setText(texts.value(QStringLiteral("legendInstructions")).toString());
    ui->description->setFont(getPgrRegularFont(12));
    ui->title->setFont(getPgrCondensedBoldFont(14));
}

LegendWidget::~LegendWidget()
{
    // Frees only the struct of pointers. The widgets it points to are children of this window and
    // are deleted with it.
    delete ui;
}

// Appends rows and clears none, so it is meant to run once per window; the opener makes a new
// window for each entry it opens. An empty colour list leaves just the header and the
// instructions.
void LegendWidget::setup(int legendId)
{
    // The rows stack from the top of the window.
    ui->verticalLayout->setAlignment(Qt::AlignTop);
    const QList<QString> colours = LegendController::getInstance().getColors();
    for (int i = 0; i < colours.size(); ++i) {
        qCDebug(lcLegends) << "legend colour" << i;
        auto* row = new LegendColorItem(colours.at(i), legendId, ui->container);
        connect(row, &LegendColorItem::dataSaved, this, &LegendWidget::onDataSaved);
        ui->verticalLayout->addWidget(row);
        row->show();
    }
}

// Called by the opener for a window placed at a given point. There is no way back: draggable stays
// false for the life of the window.
void LegendWidget::disableDrag()
{
    ui->dragButton->hide();
    draggable = false;
}

void LegendWidget::onDataSaved(int legendId)
{
    // The opener holds its skip mark during this call, so a close request made by the redraw
    // leaves this window, and the row that has just saved, in place.
    LegendIndexOpener::getInstance().doRefresh(legendId);
}

void LegendWidget::on_closeButton_clicked()
{
    LegendIndexOpener::getInstance().destroy();
}

void LegendWidget::mousePressEvent(QMouseEvent* event)
{
    if (!draggable)
        return;
    // Kept in window coordinates, as the offset of the pointer from the window's top left corner.
    // Presses that a child ignores, such as those on the title label, arrive here already mapped
    // to the window.
    pressPoint = event->position().toPoint();
    dragging = true;
}

void LegendWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so moves also arrive with no button down; dragging filters those out.
    if (!draggable || !dragging || pressPoint.isNull())
        return;
    setCursor(Qt::ClosedHandCursor);
    // move() expects parent coordinates, and the window shifts under the pointer during a drag, so
    // the position is taken from the global one. Without a parent, global coordinates are already
    // the right ones.
    const QPoint inParent = parentWidget() ? parentWidget()->mapFromGlobal(event->globalPosition().toPoint())
                                           : event->globalPosition().toPoint();
    // With a press at (40, 12) and the pointer now at (200, 100) in the parent, the window goes to
    // (160, 88), which keeps the grabbed spot under the pointer.
    move(inParent - pressPoint);
}

void LegendWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (!draggable)
        return;
    setCursor(Qt::ArrowCursor);
    dragging = false;
    pressPoint = QPoint();
}
