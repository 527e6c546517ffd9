// The pointer on an open sheet: presses on tick boxes, SWF draggables and links, the
// dragging of SWF draggables, the choice list of drop-down fields, the coordinates
// note of locally placed books, the audio clips of the media-clipping tool, drops,
// scrolling and resizing. Every other press and move goes to the annotation tools.
#include "annotation/cliptool.h"
#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "pageview/localsync.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QComboBox>
#include <QGraphicsObject>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWheelEvent>

using namespace pgr;

namespace {

QString pgridOf(const QGraphicsItem* item)
{
    return item ? item->data(0).toString() : QString();
}

} // namespace

QSize SheetView::getDragSize(QString pgrid)
{
    return controller ? controller->getDragSize(pgrid) : QSize(-1, -1);
}

void SheetView::setCurrentDraggableItem(QGraphicsTextItem* item)
{
    currentDraggableItem = item;
}

void SheetView::resetCurrentDraggableItem()
{
    currentDraggableItem = nullptr;
}

QListWidget* SheetView::getComboList() const
{
    return comboList.data();
}

namespace {

void dropSheetLink(SheetLinkItem* link)
{
    // A page update may run while the view shows its children (a resize on show), and
    // a link object is a child of the view: such a link goes through the event loop.
    if (auto* object = dynamic_cast<QObject*>(link))
        object->deleteLater();
    else
        delete link;
}

} // namespace

void SheetView::addSheetLink(const QString& pgrid, SheetLinkItem* link)
{
    if (!link)
        return;
    // A later link with the same pgrid takes the place of the earlier one.
    SheetLinkItem* replaced = sheetLinks.value(pgrid);
    sheetLinks.insert(pgrid, link);
    if (replaced && replaced != link)
        dropSheetLink(replaced);
}

void SheetView::clearSheetLinks()
{
    for (SheetLinkItem* link : std::exchange(sheetLinks, {}))
        dropSheetLink(link);
}

// Pressing -----------------------------------------------------------------------

void SheetView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QString pgrid = pgridOf(itemAt(at));
    bool taken = false;
    if (controller && !pgrid.isEmpty()) {
        try {
            if (SheetTickBox* box = controller->getCheckBox().value(pgrid)) {
                box->saveState();
                controller->repaintCheckBoxes();
                taken = true;
            } else if (QGraphicsProxyWidget* proxy = controller->draggables().value(pgrid)) {
                movingDraggable = proxy;
                taken = true;
            }
        } catch (const QString& error) {
            qCWarning(lcSheets).noquote() << "the press on sheet item" << pgrid << "was not stored -" << error;
        }
    }
    // A link opens whatever else the sheet holds.
    if (SheetLinkItem* link = pgrid.isEmpty() ? nullptr : sheetLinks.value(pgrid)) {
        // A link whose target could not be worked out (its book has no volume record)
        // opens nothing.
        const QVariantMap target = link->getMousePressEvent();
        if (!target.isEmpty())
            on_openSheetItemRequested(target);
    }
    hideComboListWidget();
    if (getToolName() == QLatin1String("mediaclipping")) {
        // The press is the clip's, not the tools'.
        clipAudioAt(at);
        return;
    }
    showLocalNote(at);
    if (event->buttons() == Qt::NoButton)
        QGraphicsView::mousePressEvent(event);
    else
        ToolsView::mousePressEvent(event);
    if (taken)
        event->accept();
}

void SheetView::showLocalNote(QPoint at)
{
    // For the authors who lay out sheets, while they asked for the coordinates of presses.
    if (!unitConfig || !DeveloperMode::getInstance()->isClickCoordsEnabled())
        return;
    try {
        if (Volume().findById(openedUnit.getVolumeId()).getBook() != QLatin1String("local"))
            return;
    } catch (const QString& error) {
        qCDebug(lcSheets) << "no volume for the coordinates note:" << error;
        return;
    }
    QPointF point = Widget2Doc(mapToScene(at));
    const double pageWidth = getCurrentPageSize().width();
    // A point on the right page of a spread is given on that page.
    if (point.x() >= pageWidth)
        point.rx() -= pageWidth;
    // A press on a sheet also answers: the note lies over the sheet, where it takes no
    // focus from the field just pressed, and goes with the sheet.
    localSync::getInstance()->showNoteOver(this, viewport()->mapTo(this, at), point.toPoint());
}

void SheetView::clipAudioAt(QPoint at)
{
    QGraphicsItem* item = itemAt(at);
    if (!item || !sheetItems.contains(item))
        return;
    const QGraphicsObject* object = item->toGraphicsObject();
    // Only the audio hot spots carry a file; a press on anything else clips nothing.
    const QString path = object ? object->property("assetPath").toString() : QString();
    if (path.isEmpty())
        return;
    if (auto* clips = dynamic_cast<ClipTool*>(getCurrentTool()))
        clips->saveVideoWithAnimation(at, QPixmap(QStringLiteral(":/icons/cattura-audio.png")), QStringLiteral("audio"),
                                      path, getPage().label(), QString());
}

// Moving and releasing -----------------------------------------------------------

void SheetView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The web view in the proxy cannot move itself: the pointer carries it.
    if (movingDraggable)
        movingDraggable->setPos(mapToScene(at));
    if (event->buttons() == Qt::NoButton)
        QGraphicsView::mouseMoveEvent(event);
    else if (viewMode != QLatin1String("infopopup"))
        ToolsView::mouseMoveEvent(event);
    if (currentDraggableItem)
        Q_EMIT updateScollContent(mapFromScene(currentDraggableItem->sceneBoundingRect()).boundingRect());
    updateLinkCursor(pgridOf(itemAt(at)));
    if (movingDraggable || currentDraggableItem)
        event->accept();
}

void SheetView::followScrollWhileDragging(int dy)
{
    if (!currentDraggableItem || dy == 0)
        return;
    // The pointer stays where it is on the screen, over a part of the sheet `dy` further
    // on: the word goes there too. Its next move starts from the same place.
    currentDraggableItem->moveBy(0, (mapToScene(QPoint(0, dy)) - mapToScene(QPoint(0, 0))).y());
}

void SheetView::updateLinkCursor(const QString& pgrid)
{
    if (!pgrid.isEmpty() && sheetLinks.contains(pgrid)) {
        if (!linkCursorShown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
        linkCursorShown = true;
        return;
    }
    dropLinkCursor();
    if (getToolName() != QLatin1String("select"))
        updateCursor();
}

void SheetView::dropLinkCursor()
{
    if (!linkCursorShown)
        return;
    QGuiApplication::restoreOverrideCursor();
    linkCursorShown = false;
}

void SheetView::leaveEvent(QEvent* event)
{
    // The pointer may leave the view over a link: the hand goes with it.
    dropLinkCursor();
    ToolsView::leaveEvent(event);
}

void SheetView::hideEvent(QHideEvent* event)
{
    dropLinkCursor();
    ToolsView::hideEvent(event);
}

void SheetView::mouseReleaseEvent(QMouseEvent* event)
{
    if (movingDraggable) {
        const QString pgrid = movingDraggable->property("pgrid").toString();
        movingDraggable = nullptr;
        if (controller)
            controller->saveDraggablePosition(pgrid);
    }
    ToolsView::mouseReleaseEvent(event);
}

// The choice list ----------------------------------------------------------------

void SheetView::on_boxClicked(const QString& pgrid, const QStringList& options, int currentIndex, int fontSize)
{
    const auto* field = qobject_cast<const QComboBox*>(sender());
    if (!field)
        return;
    const QSizeF fieldSize(field->geometry().width(), field->geometry().height());
    if (fontSize == -1)
        fontSize = 10;
    if (!comboList) {
        comboList = new QListWidget(this);
        connect(comboList, &QListWidget::itemClicked, this, &SheetView::on_comboItemSelected);
        comboList->installEventFilter(this);
    }
    comboField = const_cast<QComboBox*>(field);
    const QString spacing(36, QLatin1Char(' '));
    comboList->setStyleSheet(QStringLiteral("QListWidget {alternate-background-color: yellow;}") + spacing +
                             QStringLiteral("QListWidget::item {padding-top: 1px;padding-bottom: 2px}") + spacing +
                             QStringLiteral("QListWidget::item:hover {padding-top: 1px;padding-bottom: 2p; "
                                            "background-color:grey;}"));
    comboList->setProperty("pgrid", pgrid);
    comboList->clear();
    comboList->addItems(options);

    const QSizeF onView = Doc2Widget(fieldSize);
    QFont font(QStringLiteral("IBM Plex Sans"));
    if (fieldSize.height() > 0)
        font.setPointSizeF(float(fontSize * onView.height() / fieldSize.height()));
    comboList->setFont(font);
    comboList->setFixedWidth(int(onView.width()));
    const int rowHeight = comboList->sizeHintForRow(0);
    comboList->setMinimumHeight(rowHeight);
    comboList->setMaximumHeight(rowHeight * int(options.size()) + 3);
    comboList->adjustSize();

    comboList->setCurrentRow(currentIndex - 1);
    comboList->show();
    comboList->raise();
    // The keys go to the list while it is open, not to the field behind it: Down moves
    // the list's highlight instead of the stored choice.
    comboList->setFocus(Qt::PopupFocusReason);

    // The field's place in the scene (its proxy's), on the view.
    const QGraphicsProxyWidget* proxy = field->graphicsProxyWidget();
    const QPointF inScene = proxy ? proxy->scenePos() : QPointF(field->pos());
    QPoint place = viewport()->mapTo(this, mapFromScene(inScene));
    // Near the bottom the list opens upwards, its bottom at the field's; near the
    // right edge it ends at the view's.
    if (place.y() + comboList->height() > height())
        place.ry() += int(onView.height()) - comboList->height();
    if (place.x() + comboList->width() > width())
        place.setX(int(width() - onView.width()));
    comboList->move(place);
}

void SheetView::hideComboListWidget()
{
    const QString pgrid = comboList ? comboList->property("pgrid").toString() : QString();
    if (comboList) {
        giveKeysBackToField();
        comboList->hide();
    }
    Q_EMIT comboListHidden(pgrid);
}

void SheetView::on_comboItemSelected()
{
    if (!comboList)
        return;
    Q_EMIT comboItemselected(comboList->property("pgrid").toString(), comboList->currentRow() + 1);
    giveKeysBackToField();
    comboList->hide();
}

void SheetView::giveKeysBackToField()
{
    // Before the list hides: a focused widget that hides hands the keys to the next
    // one of the window (a button of the left bar).
    if (!comboList || !comboList->hasFocus())
        return;
    setFocus(Qt::PopupFocusReason);
    if (comboField)
        comboField->setFocus(Qt::PopupFocusReason);
}

bool SheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != comboList || !comboList->isVisible())
        return ToolsView::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The highlighted row, as a click on it; no row highlighted chooses nothing.
            if (comboList->currentRow() >= 0)
                on_comboItemSelected();
            else
                hideComboListWidget();
            return true;
        case Qt::Key_Escape:
            hideComboListWidget();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Tab took the keys to the next field: the list closes, as a press beside it
        // closes it (a press closes it itself, before the field pressed may open it again).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QMetaObject::invokeMethod(this, &SheetView::hideComboListWidget, Qt::QueuedConnection);
    }
    return ToolsView::eventFilter(watched, event);
}

// Drops, scrolling and resizing --------------------------------------------------

void SheetView::dropEvent(QDropEvent* event)
{
    // An info popup takes no clips.
    if (viewMode == QLatin1String("infopopup")) {
        event->ignore();
        return;
    }
    ToolsView::dropEvent(event);
}

void SheetView::wheelEvent(QWheelEvent* event)
{
    // A multi-line field's text area takes every wheel handed to it (its own handler
    // answers for the area it scrolls, which here shows the whole text): the sheet
    // under it would stand still. Such a wheel skips the field and goes on to the
    // window, which scrolls the sheet.
    const auto* proxy = dynamic_cast<const QGraphicsProxyWidget*>(itemAt(event->position().toPoint()));
    if (proxy && qobject_cast<const QTextEdit*>(proxy->widget())) {
        event->ignore();
        return;
    }
    ToolsView::wheelEvent(event);
}

void SheetView::scrollContentsBy(int dx, int dy)
{
    ToolsView::scrollContentsBy(dx, dy);
}

void SheetView::resizeEvent(QResizeEvent* event)
{
    hideComboListWidget();
    if (controller)
        controller->cacheClean();
    DOCView::resizeEvent(event);
    if (missingGuide)
        missingGuide->setGeometry(rect());
    if (sheetElement.attribute(QStringLiteral("explorable"), QStringLiteral("false")).toLower() ==
        QLatin1String("true"))
        Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
}
