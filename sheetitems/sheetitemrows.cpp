#include "sheetitems/sheetitemrows.h"

#include "sheetitems/sheetdraggable.h"
#include "sheetitems/sheetinput.h"
#include "sheetitems/sheetlineinput.h"
#include "sheetitems/sheetselect.h"
#include "sheetitems/sheetsvgcheckbox.h"
#include "sheets/draggablemoves.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"

#include <QGraphicsProxyWidget>

namespace pgr {

namespace {

// A text field takes the commands through the controller, which relays the view's.
template <class Field> void relayCommands(SheetController& controller, Field* field)
{
    QObject::connect(&controller, &SheetController::doReset, field, &Field::doResetItem);
    QObject::connect(&controller, &SheetController::doCorrect, field, &Field::doCorrectItem);
    QObject::connect(&controller, &SheetController::doResolve, field, &Field::doResolveItem);
}

QGraphicsItem* placeField(SheetView& view, QWidget* field, const SheetItem& item, Qt::FocusPolicy focus, qreal z)
{
    QGraphicsProxyWidget* proxy = view.draw(field, item.pos, item.size, item.pgrid, false);
    if (!proxy) {
        delete field;
        return nullptr;
    }
    proxy->setFocusPolicy(focus);
    proxy->setZValue(z);
    return proxy;
}

QGraphicsItem* lineInputRow(SheetController& controller, SheetView& view, const SheetItem& item, int index)
{
    auto* field = new SheetLineInput(item, controller.config());
    relayCommands(controller, field);
    field->show();
    field->resize(item.size);
    return placeField(view, field, item, Qt::StrongFocus, 90 + index);
}

QGraphicsItem* textInputRow(SheetController& controller, SheetView& view, const SheetItem& item, int index)
{
    auto* field = new SheetInput(item, controller.config());
    relayCommands(controller, field);
    field->show();
    field->setFrameStyle(QFrame::Box);
    field->setMinimumSize(item.size);
    field->setMaximumSize(item.size);
    return placeField(view, field, item, Qt::StrongFocus, 90 + index);
}

QGraphicsItem* selectRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    auto* field = new SheetSelect(item, controller.config());
    QObject::connect(&view, &SheetView::doResetItem, field, &SheetSelect::doResetItem);
    QObject::connect(&view, &SheetView::doCorrectItem, field, &SheetSelect::doCorrectItem);
    QObject::connect(&view, &SheetView::doResolveItem, field, &SheetSelect::doResolveItem);
    QObject::connect(field, &SheetSelect::boxClicked, &view, &SheetView::on_boxClicked);
    QObject::connect(&view, &SheetView::comboItemselected, field, &SheetSelect::on_itemSelected);
    QObject::connect(&view, &SheetView::comboListHidden, field, &SheetSelect::on_comboListHidden);
    field->show();
    const int order = item.properties.value(QStringLiteral("order")).toInt();
    return placeField(view, field, item, Qt::ClickFocus, 90 - order);
}

QGraphicsItem* textDraggableRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    auto* draggable = new SheetDraggable(item, controller.config(), &view);
    QObject::connect(&view, &SheetView::doResetItem, draggable, &SheetDraggable::doResetItem);
    QObject::connect(&view, &SheetView::doCorrectItem, draggable, &SheetDraggable::doCorrectItem);
    QObject::connect(&view, &SheetView::doResolveItem, draggable, &SheetDraggable::doResolveItem);
    const QRectF bounds = draggable->boundingRect();
    view.draw(draggable, item.pos, QSize(int(bounds.width()), int(bounds.height())), item.pgrid, false);
    if (!draggable->scene()) {
        delete draggable;
        return nullptr;
    }
    draggable->show();
    controller.setDragSize(item.pgrid, DraggableMoves::sceneRect(draggable).size().toSize());
    return draggable;
}

} // namespace

void installSheetItemRows()
{
    SheetItemKinds::set(SheetItem::LineInput, lineInputRow);
    SheetItemKinds::set(SheetItem::TextInput, textInputRow);
    SheetItemKinds::set(SheetItem::Select, selectRow);
    SheetItemKinds::set(SheetItem::TextDraggable, textDraggableRow);
    SheetTickBox::setFactory(
        [](const SheetItem& item, SheetConfig* config) { return new SheetSvgCheckbox(item, config); });
}

} // namespace pgr
