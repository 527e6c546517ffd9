// The callout window of a page item.
#include "pageview/calloutwidget.h"
#include "pageview/pageviewlog.h"

#include "pageview/docitemview.h"
#include "pageview/pageview.h"
#include "pageview/pgraudioplayerwidget.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Makes a frame without border or line; a caller that wants another shape sets it afterwards, as
// setupUi does for contentFrame. The parent owns the frame, but it still has to be added to a
// layout.
QFrame* calloutFrame(QWidget* parent, const char* name, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setSizePolicy(horizontal, vertical);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    return frame;
}

// Constructing the layout on the widget also installs it there, so `on` must not have a layout
// yet. Empty margins passed as {} are zero and replace the style's default ones, which would
// otherwise leave gaps between the pointer and the box.
template <typename Layout> Layout* calloutLayout(QWidget* on, const char* name, int spacing, QMargins margins)
{
    auto* layout = new Layout(on);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// The picture keeps its own size and is not stretched with the label. The alignment set here is
// only a start value: showPointer moves the picture to the left or right end of its row.
QLabel* pointerLabel(QWidget* parent, const char* name, const QString& picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(picture));
    label->setMinimumSize(0, 0);
    label->setLineWidth(0);
    label->setMargin(0);
    label->setScaledContents(false);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// Stacks three rows: a pointer row, the content box and a second pointer row. The pointer labels
// are named after the side of the icon on which the callout lies, not after their own row:
// `tbottom` points up from the top row for a callout below its icon, and `ttop` points down from
// the bottom row for one above it. showPointer depends on this pairing. All widgets have `form` as
// an ancestor, which deletes them.
void CalloutWidgetForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CalloutWidget"));
    // Only a starting size; draw() and openContent() fix the size from the content map.
    form->resize(500, 280);
    form->setMinimumSize(0, 30);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form->setWindowTitle(QStringLiteral("Form"));
    verticalLayout_7 = calloutLayout<QVBoxLayout>(form, "verticalLayout_7", 0, {});

    frame_t = calloutFrame(form, "frame_t", QSizePolicy::Expanding, QSizePolicy::Preferred);
    frame_t->setStyleSheet(QStringLiteral("opacity:0;"));
    horizontalLayout_2 = calloutLayout<QHBoxLayout>(frame_t, "horizontalLayout_2", 0, {});
    tbottom = pointerLabel(frame_t, "tbottom", QStringLiteral(":/images/right_triangle-up.png"));
    horizontalLayout_2->addWidget(tbottom);
    verticalLayout_7->addWidget(frame_t);

    frame = calloutFrame(form, "frame", QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout_5 = calloutLayout<QHBoxLayout>(frame, "horizontalLayout_5", 0, {});
    frame_c = calloutFrame(frame, "frame_c", QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame_c->setStyleSheet(QStringLiteral("background-color:#4e4e4e"));
    frame_c->setAutoFillBackground(false);
    verticalLayout_6 = calloutLayout<QVBoxLayout>(frame_c, "verticalLayout_6", 0, {});
    contentFrame = calloutFrame(frame_c, "contentFrame", QSizePolicy::Preferred, QSizePolicy::Preferred);
    contentFrame->setFrameShape(QFrame::Panel);
    contentFrame->setAutoFillBackground(false);
    verticalLayout_5 = calloutLayout<QVBoxLayout>(contentFrame, "verticalLayout_5", 0, {2, 2, 2, 2});

    // The content box holds three areas one above the other: the list of audio strips, a single
    // player and a document view. openContent hides the ones its content type does not use.
    playerWidget = new QWidget(contentFrame);
    playerWidget->setObjectName(QStringLiteral("playerWidget"));
    playerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    playersContainer = calloutLayout<QVBoxLayout>(playerWidget, "playersContainer", 0, {10, 0, 0, 0});
    verticalLayout_5->addWidget(playerWidget);

    mediaPlayer = new PGRAudioPlayerWidget(contentFrame);
    mediaPlayer->setObjectName(QStringLiteral("mediaPlayer"));
    verticalLayout_5->addWidget(mediaPlayer);

    docItemFrame = calloutFrame(contentFrame, "docItemFrame", QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_4 = calloutLayout<QVBoxLayout>(docItemFrame, "verticalLayout_4", 0, {});
    docItemView = new DocItemView(docItemFrame);
    docItemView->setObjectName(QStringLiteral("docItemView"));
    docItemView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    docItemView->setAutoFillBackground(false);
    verticalLayout_4->addWidget(docItemView);
    verticalLayout_5->addWidget(docItemFrame);

    verticalLayout_6->addWidget(contentFrame);
    horizontalLayout_5->addWidget(frame_c);
    verticalLayout_7->addWidget(frame);

    frame_b = calloutFrame(form, "frame_b", QSizePolicy::Expanding, QSizePolicy::Preferred);
    frame_b->setStyleSheet(QStringLiteral("opacity:0;"));
    horizontalLayout = calloutLayout<QHBoxLayout>(frame_b, "horizontalLayout", 0, {});
    ttop = pointerLabel(frame_b, "ttop", QStringLiteral(":/images/right_triangle-down.png"));
    horizontalLayout->addWidget(ttop);
    verticalLayout_7->addWidget(frame_b);
}

// Builds the window hidden, with no parent, since a graphics scene can embed only top-level
// widgets. The size, the place on the page and the content come later, from draw() and
// openContent(). The page view may be null; the methods that use it check for that.
CalloutWidget::CalloutWidget(const QMap<QString, QVariant>& _contentMap, PageView* _pageView, QPoint _iconPos)
    : ui(std::make_unique<CalloutWidgetForm>()), contentMap(_contentMap), pageView(_pageView), iconPos(_iconPos)
{
    ui->setupUi(this);
    connect(ui->docItemView, &DocItemView::openPageItemRequested, this,
            &CalloutWidget::on_docItemView_openPageItemRequested);
    // Together with the switched-off background filling below, this keeps Qt from painting the
    // area beside the pointer picture.
    setAttribute(Qt::WA_NoSystemBackground, true);
    for (QWidget* frame : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->frame),
                           static_cast<QWidget*>(ui->frame_t), static_cast<QWidget*>(ui->frame_b)})
        frame->setAutoFillBackground(false);
    // The wanted corner is only a first choice; checkPos may replace it when the window would not
    // fit on the page.
    mode = getCalloutMode(contentMap.value(QStringLiteral("calloutPosition")).toString());
    if (doubleDensity()) {
        ui->tbottom->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle-up@2x.png")));
        ui->ttop->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle-down@2x.png")));
    }
    hide();
}

CalloutWidget::~CalloutWidget() = default;

// The ratio is cut to a whole number first, so 1.5 counts as single density and 2.0 as double.
// Without a page view the answer is false.
bool CalloutWidget::doubleDensity() const
{
    return pageView && int(pageView->devicePixelRatioF()) > 1;
}

// The fallback is used for a missing key and for a value that is no number. A stored 0 converts
// well and is returned as 0, so callers that need a positive size must test for it themselves, as
// getCalloutSize does.
int CalloutWidget::intOf(const QString& key, int fallback) const
{
    bool ok = false;
    const int value = contentMap.value(key).toInt(&ok);
    return ok ? value : fallback;
}

// Call this before openContent, which copies both values into every audio strip it makes; strips
// that exist already are not updated.
void CalloutWidget::configure(pgr::Unit _unit, pgr::PageInfo _page)
{
    unit = std::move(_unit);
    page = std::move(_page);
}

// TOP and BOTTOM mean that the window lies above or below the icon, LEFT and RIGHT the side to
// which it extends. The comparison is case-sensitive, and an empty or unknown text gives
// TOP_RIGHT.
CalloutWidget::CalloutMode CalloutWidget::getCalloutMode(const QString& text) const
{
    qCDebug(lcPageview) << "xml_position" << text;
    if (text == QLatin1String("top_left") || text == QLatin1String("top-left") || text == QLatin1String("topleft"))
        return TOP_LEFT;
    if (text == QLatin1String("top_right") || text == QLatin1String("top-right") || text == QLatin1String("topright"))
        return TOP_RIGHT;
    if (text == QLatin1String("bottom_left") || text == QLatin1String("bottom-left") ||
        text == QLatin1String("bottomleft"))
        return BOTTOM_LEFT;
    if (text == QLatin1String("bottom_right"))
        return BOTTOM_RIGHT;
    return TOP_RIGHT;
}

// The size is in widget pixels and does not depend on the corner. The 20 extra pixels go to each
// dimension: content of 300 by 150 gives 320 by 170. A missing, zero or negative dimension gives
// 220, each dimension on its own.
QSize CalloutWidget::getCalloutSize(CalloutMode) const
{
    const int width = intOf(QStringLiteral("calloutWidth"), 0);
    const int height = intOf(QStringLiteral("calloutHeight"), 0);
    const QSize size(width > 0 ? width + 20 : 220, height > 0 ? height + 20 : 220);
    qCDebug(lcPageview) << "getCalloutSize" << size.width() << size.height();
    return size;
}

// Gives the point of the icon that the callout's pointer touches: the middle of its top edge for a
// window above, of its bottom edge for one below. An icon of 30 by 30 at (100, 400) gives (115,
// 400) or (115, 430). The half width is an integer division, so a width of 25 adds 12.
QPointF CalloutWidget::getPageItemHandle(CalloutMode corner) const
{
    const int x = intOf(QStringLiteral("x"), 0);
    const int y = intOf(QStringLiteral("y"), 0);
    const int iconWidth = intOf(QStringLiteral("iconWidth"), 30);
    const int iconHeight = intOf(QStringLiteral("iconHeight"), 30);
    qCDebug(lcPageview) << "getPageItemHandle()" << x << y << iconWidth << iconHeight;
    const bool below = corner == BOTTOM_RIGHT || corner == BOTTOM_LEFT;
    return QPointF(x + iconWidth / 2, below ? y + iconHeight : y);
}

// In this class only the width counts: getCalloutPos uses it to find the middle of the pointer.
QSize CalloutWidget::getIconSize() const
{
    return doubleDensity() ? QSize(100, 40) : QSize(50, 20);
}

// Gives the window's top left corner in document units. The size and the pointer width are in
// pixels, so Widget2Doc converts them before they are combined with the item's position; without a
// page view they are used unconverted. In that case a default window of 220 by 220 for a 30 by 30
// icon at (100, 400) goes to (90, 180) for TOP_RIGHT and to (-80, 180) for TOP_LEFT.
QPoint CalloutWidget::getCalloutPos(CalloutMode corner) const
{
    const QPointF a = getPageItemHandle(corner);
    const QSize pixels = getCalloutSize(corner);
    const QSizeF s = pageView ? pageView->Widget2Doc(QSizeF(pixels)) : QSizeF(pixels);
    const double pointer = pageView ? pageView->Widget2Doc(QSizeF(getIconSize().width(), 0)).width()
                                    : double(getIconSize().width());
    // The distance from the window's edge to the pointer's middle. Both densities give the same
    // number of pixels before conversion: 50 / 2 and 100 / 4 are both 25.
    const double p = pointer / (doubleDensity() ? 4 : 2);
    double x = 0;
    double y = 0;
    // For the right-hand corners the window's left edge lies `p` before the icon's middle; for the
    // left-hand ones its right edge lies `p` beyond it. This matches showPointer, which puts the
    // picture at that same end. Changing one without the other would move the pointer off the
    // icon.
    switch (corner) {
    case TOP_RIGHT:
        x = a.x() - p;
        y = a.y() - s.height();
        break;
    case TOP_LEFT:
        x = a.x() + p - s.width();
        y = a.y() - s.height();
        break;
    case BOTTOM_RIGHT:
        x = a.x() - p;
        y = a.y();
        break;
    case BOTTOM_LEFT:
        x = a.x() + p - s.width();
        y = a.y();
        break;
    }
    qCDebug(lcPageview) << "M:" << corner << pixels << "PAGE_CLICK_ITEM" << a << "SIZE" << s;
    return QPoint(int(x), int(y));
}

// Replaces the corner when the window would leave the page. It reads the window's current size, so
// the size must be fixed before the call, as draw() does. Only `mode` and the pointer change here;
// the caller has to ask getCalloutPos again for the new place.
void CalloutWidget::checkPos()
{
    if (!pageView)
        return;
    const QSizeF pageSize = pageView->getCurrentPageSize();
    const int W = qRound(pageSize.width());
    const int H = qRound(pageSize.height());
    const QPoint P = getCalloutPos(mode);
    // The window's size in document units, as the positions and the page are.
    const QSizeF own = pageView->Widget2Doc(QSizeF(size()));
    QString vertical = (mode == BOTTOM_LEFT || mode == BOTTOM_RIGHT) ? QStringLiteral("bottom_") : QStringLiteral("top_");
    QString horizontal = (mode == TOP_LEFT || mode == BOTTOM_LEFT) ? QStringLiteral("left") : QStringLiteral("right");
    // An icon on the right page of a spread: its document x lies past the page width.
    const int f = pageView->Widget2Doc(QPointF(iconPos)).x() > W ? 2 : 1;
    qCDebug(lcPageview) << "CHECK_POS" << pageSize << P << "POSITION" << P.y() + own.height();
    // On a single page 600 wide, a window of 220 starting at 450 would end at 670, so it is turned
    // to the left. The left edge is tested only when the right one fits.
    if ((P.x() + own.width()) * f > W) {
        horizontal = QStringLiteral("left");
        qCDebug(lcPageview) << "1";
    } else if (P.x() < 0) {
        horizontal = QStringLiteral("right");
        qCDebug(lcPageview) << "2";
    }
    if (P.y() - own.height() <= 0) {
        vertical = QStringLiteral("bottom_");
        qCDebug(lcPageview) << "3";
    } else if (P.y() + own.height() > H) {
        vertical = QStringLiteral("top_");
        qCDebug(lcPageview) << "4";
    }
    // The vertical part already ends in an underscore, so the result, such as "bottom_left", is a
    // spelling that getCalloutMode knows.
    const QString joined = vertical + horizontal;
    qCDebug(lcPageview) << "CONFIG" << joined;
    const CalloutMode corner = getCalloutMode(joined);
    // An unchanged corner needs no work here, as openContent sets the pointer anyway.
    if (corner != mode) {
        mode = corner;
        showPointer(mode);
    }
}

// A window above the icon needs its pointer in the bottom row, one below it in the top row. A
// window extending to the right has the icon near its left end, so the picture is aligned left,
// and the other way round. This only shows a row and never hides the other; a caller changing
// sides must hide both first, as openContent does.
void CalloutWidget::showPointer(CalloutMode corner)
{
    const bool top = corner == TOP_RIGHT || corner == TOP_LEFT;
    const bool right = corner == TOP_RIGHT || corner == BOTTOM_RIGHT;
    QFrame* row = top ? ui->frame_b : ui->frame_t;
    QLabel* picture = top ? ui->ttop : ui->tbottom;
    row->show();
    picture->setAlignment((right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
}

// Puts the window on the page through the page view and returns its proxy, or null without a page
// view or when the view gives no proxy, so callers must check the result. The order matters:
// checkPos needs the fixed size, and getCalloutPos needs the corner that checkPos has settled on.
QGraphicsWidget* CalloutWidget::draw()
{
    setFixedSize(getCalloutSize(mode));
    checkPos();
    const bool right = contentMap.value(QStringLiteral("page")).toString() == QLatin1String("right");
    const QString pgrid = contentMap.value(QStringLiteral("pgrid")).toString();
    QGraphicsProxyWidget* proxy = pageView ? pageView->draw(this, getCalloutPos(mode), pgrid, right) : nullptr;
    if (!proxy) {
        // Nothing is open to lay the window on.
        qCWarning(lcPageview) << "callout" << pgrid << "not drawn: no document on show";
        return nullptr;
    }
    // Data slot 0 carries the item's pgrid and slot 1 the kind of item, so code that walks the
    // scene can recognise a callout without knowing this class.
    proxy->setData(0, pgrid);
    proxy->setData(1, QStringLiteral("callout"));
    proxy->setFocusPolicy(Qt::ClickFocus);
    // Stacks the callout above sibling scene items with a lower Value, whatever order they were
    // added in.
    proxy->setZValue(1000);
    // The constructor hid the widget, and a proxy shares its visibility with the embedded widget,
    // so this shows both.
    proxy->setVisible(true);
    qCDebug(lcPageview) << "READY";
    return proxy;
}

// Cuts a path down to the part after the unit's folder: "/books/U12/audio/a.mp3" with the pgrid
// "U12" splits into "/books/" and "/audio/a.mp3", and the result is "audio/a.mp3". An empty pgrid
// must not reach split(), because an empty separator would cut the path between its characters.
QString CalloutWidget::missingName(const QString& path, const QString& unitPgrid) const
{
    const QStringList parts = unitPgrid.isEmpty() ? QStringList{path} : path.split(unitPgrid);
    // A path without the unit's pgrid is reported as it is.
    QString name = parts.size() >= 2 ? parts.at(1) : path;
    if (parts.size() >= 2 && name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    qCDebug(lcPageview) << "RESOURCE TO CHECK" << name;
    return name;
}

// Fills the window and then either shows it or reports a missing file. Audio gets one player strip
// for each entry with a source; other types are opened as a document in the inner view. A map
// without a type counts as audio. The strips take `unit` and `page` from configure(), so that has
// to come first.
void CalloutWidget::openContent()
{
    const QString type = contentMap.value(QStringLiteral("type"), QStringLiteral("audio")).toString();
    const QString unitPgrid = pageView ? pageView->getUnit().getPgrid() : QString();
    QString missing;
    bool complete = true;
    if (type == QLatin1String("audio")) {
        ui->mediaPlayer->hide();
        ui->docItemFrame->hide();
        // Numbers only the strips, not the entries: with three entries of which the second has no
        // source, the strips get the ids 0 and 1.
        int n = 0;
        const QList<QVariant> entries = contentMap.value(QStringLiteral("calloutItems")).toList();
        for (const QVariant& value : entries) {
            const QMap<QString, QVariant> entry = value.toMap();
            if (!entry.contains(QStringLiteral("source")))
                continue;
            const QString source = entry.value(QStringLiteral("source")).toString();
            qCDebug(lcPageview) << "AUDIO" << source;
            // Made without a parent; adding it to playersContainer below hands it to playerWidget,
            // which then owns it.
            auto* strip = new PGRAudioPlayerWidget();
            strip->setMedia(source);
            strip->setId(n);
            strip->setPage(page);
            strip->setUnit(unit);
            strip->setPgrId(entry.value(QStringLiteral("pgrid"), QString()).toString());
            connect(strip, &PGRAudioPlayerWidget::selected, this, &CalloutWidget::openAudioRequested);
            connect(strip, &PGRAudioPlayerWidget::mediaCaptureClicked, this, &CalloutWidget::on_mediaCaptureClicked);
            connect(strip, &PGRAudioPlayerWidget::mediaPlayClicked, this, &CalloutWidget::onMediaStart);
            strip->setCursor(Qt::PointingHandCursor);
            audioPlayers.append(strip);
            ++n;
            ui->playersContainer->addWidget(strip, 0);
            // Taken in while the window may be on show: shown now, not once the loop runs.
            strip->show();
            // The same 10 pixels as the left margin of playersContainer, so the strip already
            // stands at its final left edge before the layout runs.
            QRect geometry = strip->rect();
            geometry.moveLeft(10);
            strip->setGeometry(geometry);
            // Tested after the strip has been added. The first missing file ends the loop, so
            // later entries get no strip and only one name is reported.
            if (!QFileInfo::exists(source)) {
                missing = missingName(source, unitPgrid);
                complete = false;
                break;
            }
        }
    } else {
        const QString path = contentMap.value(QStringLiteral("imgAbsolutePath")).toString();
        if (!path.isEmpty()) {
            if (!QFileInfo::exists(path)) {
                missing = missingName(path, unitPgrid);
                complete = false;
            }
            ui->playersContainer->setGeometry(QRect());
            ui->playerWidget->hide();
            ui->mediaPlayer->hide();
            ui->docItemFrame->show();
            DocItemView* view = ui->docItemView;
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            const int contentHeight = intOf(QStringLiteral("contentHeight"), 0);
            // Content with a height of its own fills the width and can be scrolled vertically.
            // Without one, or with 0, the whole page is fitted into the view and no scroll bar is
            // needed.
            if (contentHeight != 0) {
                view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                qCDebug(lcPageview) << "SET_CONTENT_HEIGHT" << contentHeight;
                view->setPageViewMode(DOCFitWidth);
            } else {
                view->setPageViewMode(DOCFitPage);
            }
            view->setPagePresentationMode(DOCSinglePage);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            QList<QMap<QString, QVariant>> items;
            const QList<QVariant> entries = contentMap.value(QStringLiteral("calloutItems")).toList();
            for (const QVariant& value : entries)
                items.append(value.toMap());
            // Laid out at the window's size before the document sizes its page to the view.
            setFixedSize(getCalloutSize(mode));
            layout()->activate();
            view->openDocument(path, contentMap.value(QStringLiteral("imgSuffix"), QStringLiteral("pdf")).toString(),
                               {items}, false);
        }
    }
    setFixedSize(getCalloutSize(mode));
    // setupUi leaves both pointer rows visible and showPointer only shows one, so both are hidden
    // first; otherwise the callout would point up and down at once.
    ui->frame_t->hide();
    ui->frame_b->hide();
    showPointer(mode);
    // With a file missing the window stays hidden, and the signal takes the place of showing it.
    hide();
    if (complete)
        show();
    else
        emitResourceMissing(missing);
}

// Sends the whole content map along with the name, so the receiver can tell which callout lacks
// the file.
void CalloutWidget::emitResourceMissing(const QString& resource)
{
    Q_EMIT calloutResourceNotFound(resource, contentMap);
}

// Passes on a click on an item inside the callout. The page reported by the inner view is ignored,
// because receivers need the book's page: the current one in single page mode, otherwise the half
// of the spread on which the callout's own icon lies. Without a page view the click is dropped.
void CalloutWidget::on_docItemView_openPageItemRequested(pgr::PageInfo, QMap<QString, QVariant> item)
{
    qCDebug(lcPageview) << "on_docItemView_openPageItemRequested" << item;
    if (!pageView)
        return;
    if (pageView->isSinglePageMode()) {
        Q_EMIT openPageItemRequested(pageView->getPage(), item);
        return;
    }
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = pageView->getPagePair();
    const bool right = contentMap.value(QStringLiteral("page")).toString() == QLatin1String("right");
    Q_EMIT openPageItemRequested(right ? pair.second : pair.first, item);
}

void CalloutWidget::onMediaStart(int) {}

void CalloutWidget::on_mediaCaptureClicked(QString file)
{
    qCDebug(lcPageview) << "AudioFile:" << file;
    if (pageView)
        pageView->viewport()->update();
    // update() only schedules a repaint, so the painting that follows already sees the new value,
    // even though the first call comes before it.
    cropProperties = file;
    if (pageView)
        pageView->viewport()->update();
}

// Works only as a slot of a player strip: called directly, or from another kind of sender, it
// finds no strip and returns.
void CalloutWidget::on_selectionClicked()
{
    qCDebug(lcPageview) << "SELECTION CLICKED";
    auto* strip = qobject_cast<PGRAudioPlayerWidget*>(sender());
    if (!strip)
        return;
    // The member holds the media only while the signal is sent, so directly connected receivers
    // can read it; it is cleared right after.
    cropProperties = strip->getMedia();
    Q_EMIT cropSelected(cropProperties, mapToGlobal(strip->pos()));
    cropProperties.clear();
}

// Only schedules a repaint of the page view; the event is not passed on to the base class.
void CalloutWidget::enterEvent(QEnterEvent*)
{
    if (pageView)
        pageView->viewport()->update();
}
