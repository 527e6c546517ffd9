// The maps callout of a map item.
#include "pageview/mapscalloutwidget.h"
#include "pageview/pageviewlog.h"

#include "content/contentreference.h"
#include "docview/toolslayerinterface.h"
#include "userdata/map.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QtMath>

namespace {

QFrame* pointerFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return frame;
}

// The pointer pictures are shown at 20 × 50 whatever their own size.
QPixmap pointerPicture(const QString& path)
{
    // At a device ratio of 2 the picture is scaled to 40 × 100 pixels and then marked with that
    // ratio, so it still takes up 20 × 50 in the layout but stays sharp.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap picture = QPixmap(path).scaled(QSize(20, 50) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QLabel* pointerLabel(QWidget* parent, const char* name, const QString& path, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(pointerPicture(path));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setMargin(0);
    return label;
}

} // namespace

// Builds three columns: a pointer frame, the dark panel and a second pointer frame. Both pointers
// are created here; the constructor then shows only the one on the item's side.
void MapsCalloutWidgetForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("MapsCalloutWidget"));
    form->resize(300, 240);
    form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    form->setAutoFillBackground(false);
    form->setWindowTitle(QStringLiteral("Form"));
    horizontalLayout_2 = new QHBoxLayout(form);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(12, 0, 12, 0);

    frame_l = pointerFrame(form, "frame_l");
    verticalLayout = new QVBoxLayout(frame_l);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    triangle_l = pointerLabel(frame_l, "triangle_l", QStringLiteral(":/images/left_triangle.png"), Qt::AlignRight);
    verticalLayout->addWidget(triangle_l, 0, Qt::AlignRight);
    horizontalLayout_2->addWidget(frame_l, 0, Qt::AlignTop);

    frameCenter = new QFrame(form);
    frameCenter->setObjectName(QStringLiteral("frameCenter"));
    frameCenter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frameCenter->setMinimumSize(0, 0);
    frameCenter->setAutoFillBackground(false);
    frameCenter->setStyleSheet(QStringLiteral("background-color:#4e4e4e;\nborder:none;"));
    frameCenter->setFrameShape(QFrame::NoFrame);
    verticalLayout_3 = new QVBoxLayout(frameCenter);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(4);
    verticalLayout_3->setContentsMargins(4, 4, 4, 4);
    topFrame = new QFrame(frameCenter);
    topFrame->setObjectName(QStringLiteral("topFrame"));
    topFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout = new QHBoxLayout(topFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(6, 0, 0, 0);
    verticalLayout_3->addWidget(topFrame);
    // A plain label, which has no click signal of its own; mousePressEvent compares the press with
    // its rectangle instead.
    openTemplateMapButton = new QLabel(QStringLiteral("Apri la mappa del libro"), frameCenter);
    openTemplateMapButton->setObjectName(QStringLiteral("openTemplateMapButton"));
    openTemplateMapButton->setCursor(Qt::PointingHandCursor);
    openTemplateMapButton->setStyleSheet(QStringLiteral("color:#FFF;\nmargin-left:5px\n"));
    verticalLayout_3->addWidget(openTemplateMapButton);
    mapsList = new QListWidget(frameCenter);
    mapsList->setObjectName(QStringLiteral("mapsList"));
    mapsList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mapsList->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    mapsList->setFrameShape(QFrame::NoFrame);
    mapsList->setLineWidth(0);
    mapsList->setSpacing(4);
    verticalLayout_3->addWidget(mapsList);
    horizontalLayout_2->addWidget(frameCenter);

    frame_r = pointerFrame(form, "frame_r");
    verticalLayout_2 = new QVBoxLayout(frame_r);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    triangle_r = pointerLabel(frame_r, "triangle_r", QStringLiteral(":/images/right_triangle.png"), Qt::AlignLeft);
    verticalLayout_2->addWidget(triangle_r, 0, Qt::AlignLeft);
    horizontalLayout_2->addWidget(frame_r, 0, Qt::AlignTop);
}

// The list is filled before the mode and the size are worked out, because the height depends on
// the number of entries. The layer may be null: sizes then stay unconverted and draw returns null.
MapsCalloutWidget::MapsCalloutWidget(const QMap<QString, QVariant>& item, ToolsLayerInterface* _layer)
    : ui(std::make_unique<MapsCalloutWidgetForm>()), itemMap(item), layer(_layer),
      templateName(item.value(QStringLiteral("pgrid"), QString()).toString()),
      templatePath(item.value(QStringLiteral("assetAbsolutePath"), QString()).toString())
{
    ui->setupUi(this);
    connect(ui->mapsList, &QListWidget::itemClicked, this, &MapsCalloutWidget::on_mapsList_itemClicked);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"), 10, QFont::Bold);
    font.setStyle(QFont::StyleNormal);
    ui->openTemplateMapButton->setFont(font);
    ui->mapsList->setFont(font);
    ui->mapsList->setSpacing(5);
    // The window and the pointer frames paint no background, so that only the panel and the
    // pointer picture show over the page.
    for (QWidget* part : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->frame_l),
                          static_cast<QWidget*>(ui->frame_r)}) {
        part->setAttribute(Qt::WA_NoSystemBackground, true);
        part->setAutoFillBackground(false);
    }
    if (qApp->devicePixelRatio() > 1.0) {
        ui->triangle_l->setPixmap(pointerPicture(QStringLiteral(":/images/left_triangle@2x.png")));
        ui->triangle_r->setPixmap(pointerPicture(QStringLiteral(":/images/right_triangle@2x.png")));
    }
    ui->triangle_l->raise();
    ui->triangle_r->raise();

    ui->mapsList->clear();
    mapIds.clear();
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    // Counts only the maps that are listed. It is stored as the entry's type and must equal the
    // map's position in mapIds: if the second of three maps is skipped, the third gets index 1 and
    // its pgrid is at mapIds[1]. Entries and ids must therefore be added together.
    int index = 0;
    for (const pgr::Map& map : pgr::Map().findByTemplateName(templateName)) {
        // A template unpacked but not yet saved as the user's own, or a map of another book.
        if (map.getSheetPgrId() == QLatin1String("TEMPORARY") || map.getVolumeIsbn() != isbn)
            continue;
        auto* entry = new QListWidgetItem(map.getTitle(), nullptr, index);
        entry->setFlags(Qt::NoItemFlags);
        ui->mapsList->addItem(entry);
        mapIds.append(map.getPgrId());
        ++index;
    }

    calloutMode = getCalloutMode();
    setFixedSize(getCalloutSize());
    ui->frame_l->hide();
    ui->frame_r->hide();
    // The pointer sits on the edge that faces the item, so a callout to the left of it shows the
    // right pointer.
    if (calloutMode == LeftOfItem) {
        ui->frame_r->show();
    } else {
        ui->frame_l->show();
        ui->triangle_l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

MapsCalloutWidget::~MapsCalloutWidget() = default;

// The fallback applies only when the key is absent. A value that is present but not a number gives
// 0.
int MapsCalloutWidget::intOf(const QString& key, int fallback) const
{
    return itemMap.value(key, QString::number(fallback)).toInt();
}

bool MapsCalloutWidget::onRightPage() const
{
    return itemMap.value(QStringLiteral("page"), QStringLiteral("left")).toString() == QLatin1String("right");
}

// Only stores the values, so it has to be called before draw, which uses the page width and the
// view width to place items of a right page. The pages are needed later, when a choice is
// reported.
void MapsCalloutWidget::setup(bool _singlePage, const QPair<pgr::PageInfo, pgr::PageInfo>& _pages, QSizeF _pageSize,
                              QSize _viewSize)
{
    singlePage = _singlePage;
    pages = _pages;
    pageSize = _pageSize;
    viewSize = _viewSize;
}

// The width is fixed and the height grows with the list: three maps give 24 * 3 + 50 = 122, an
// empty list 50.
QSize MapsCalloutWidget::getCalloutSize() const
{
    return QSize(300, 24 * ui->mapsList->count() + 50);
}

// Converts a size as the difference of two converted points, so that an offset in the layer's
// conversion cancels out. If (0, 0) becomes (-10, -5) and (300, 100) becomes (140, 45), the result
// is 150 × 50.
QSizeF MapsCalloutWidget::Widget2Doc(QSizeF size) const
{
    if (!layer)
        return size;
    const QPointF far = layer->Widget2Doc(QPointF(size.width(), size.height()));
    const QPointF origin = layer->Widget2Doc(QPointF(0, 0));
    return QSizeF(far.x() - origin.x(), far.y() - origin.y());
}

MapsCalloutWidget::CalloutMode MapsCalloutWidget::getCalloutMode() const
{
    // Adding 0.5 before the floor rounds the width to the nearest whole document unit. With a
    // width of 300 and an icon width of 30, x 400 leaves 400 - 15 - 300 = 85 and the callout goes
    // left; x 315 leaves 0 and it goes right.
    const int w = qFloor(Widget2Doc(QSizeF(getCalloutSize())).width() + 0.5);
    const int x = intOf(QStringLiteral("x"), 0);
    const int iconWidth = intOf(QStringLiteral("iconWidth"), 30);
    // Left of the item whenever it fits there.
    return x - iconWidth / 2 - w <= 0 ? RightOfItem : LeftOfItem;
}

// For a right page the page width is taken off, which makes x relative to that page. With pages
// 600 wide and a callout 150 wide in document units, an item at (900, 100) gives x 300 on its
// right side, or 150 on its left, and y 80 in both cases. The icon width counts only in the choice
// of side.
QPoint MapsCalloutWidget::getCalloutPos(CalloutMode mode) const
{
    int x = intOf(QStringLiteral("x"), 0);
    const int y = intOf(QStringLiteral("y"), 0);
    if (onRightPage())
        x -= qRound(pageSize.width());
    if (mode == LeftOfItem)
        x -= qFloor(Widget2Doc(QSizeF(getCalloutSize())).width() + 0.5);
    return QPoint(x, y - 20);
}

QGraphicsWidget* MapsCalloutWidget::draw(QGraphicsView* view)
{
    setFixedSize(getCalloutSize());
    ui->triangle_l->raise();
    ui->triangle_r->raise();
    ui->triangle_l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString id = itemMap.value(QStringLiteral("pgrid"), QString()).toString();
    QGraphicsWidget* proxy = draw(view, this, getCalloutPos(getCalloutMode()), QSize(0, 0), id, onRightPage());
    // Null when there is no view, scene or layer; the widget has then not been embedded.
    if (!proxy)
        return nullptr;
    // Slot 0 holds the item's pgrid and slot 1 the kind of callout, so code that walks the scene
    // can recognise this proxy.
    proxy->setData(0, id);
    proxy->setData(1, QStringLiteral("maps_callout"));
    proxy->setFocusPolicy(Qt::ClickFocus);
    // Keeps the callout above scene items with a lower z value.
    proxy->setZValue(1000);
    return proxy;
}

QGraphicsWidget* MapsCalloutWidget::draw(QGraphicsView* view, QWidget* widget, QPoint docPos, QSize, const QString&,
                                         bool rightPage)
{
    if (!view || !view->scene() || !layer)
        return nullptr;
    // The widget must have no parent here, since Qt embeds only top-level widgets. From now on the
    // scene owns the proxy, and the proxy and the widget are destroyed together.
    QGraphicsProxyWidget* proxy = view->scene()->addWidget(widget);
    QPointF at = layer->Doc2Widget(QPointF(docPos));
    // The right page starts at the middle of the view, so only the distance from the converted
    // origin is kept and half the view width added. If the origin lands at 40 and the position at
    // 190 in a view 1000 wide, x becomes 190 - 40 + 500 = 650.
    if (rightPage)
        at.setX(at.x() - layer->Doc2Widget(QPointF(0, 0)).x() + viewSize.width() / 2.0);
    proxy->setPos(at);
    proxy->setScale(1);
    return proxy;
}

pgr::PageInfo MapsCalloutWidget::itemPage() const
{
    // With a single page on show the item's side does not matter: the page is held in the first
    // half of the pair.
    if (singlePage)
        return pages.first;
    return onRightPage() ? pages.second : pages.first;
}

void MapsCalloutWidget::on_mapsList_itemClicked(QListWidgetItem* item)
{
    qCDebug(lcPageview) << "on_mapsList_itemClicked";
    // The entry's type is the index given to it in the constructor. A null entry becomes -1 and
    // requests nothing, but the callout is hidden all the same.
    const int i = item ? item->type() : -1;
    if (i >= 0 && i < mapIds.size())
        Q_EMIT mapRequested(itemPage(), mapIds.at(i));
    hide();
}

void MapsCalloutWidget::on_openTemplateMapButton_mousePressEvent()
{
    // The template is named by the item's pgrid, the same value that selected the listed maps.
    Q_EMIT mapTemplateRequested(itemPage(), templateName, templatePath);
    hide();
}

void MapsCalloutWidget::mousePressEvent(QMouseEvent* event)
{
    // The label lies inside the panel, so its corner is mapped to this widget's coordinates, in
    // which the press is given. A label without interactive text ignores presses, which is how
    // they travel up to this handler. The mouse button is not checked.
    const QRect line(ui->openTemplateMapButton->mapTo(this, QPoint(0, 0)), ui->openTemplateMapButton->size());
    if (line.contains(event->position().toPoint()))
        on_openTemplateMapButton_mousePressEvent();
}
