/*
 * Builds the graphics items of an exercise sheet and registers the functions that build them.
 * installSheetItemRows() fills the tables; a row function then gets the controller, the view and
 * one SheetItem, creates the object, connects the signals it takes part in and has it placed at
 * the item's position. It returns the placed item, or null when the object did not get onto the
 * view, after deleting whatever it had created. A picture looks its trigger box up in the scene,
 * so the trigger has to be there before the picture is built.
 */
#include "sheetitems/sheetitemrows.h"

#include "foundation/globals.h"
#include "sheetitems/sheetaudio.h"
#include "sheetitems/sheetdraggable.h"
#include "sheetitems/sheetimage.h"
#include "sheetitems/sheetimgdraggable.h"
#include "sheetitems/sheetinput.h"
#include "sheetitems/sheetlineinput.h"
#include "sheetitems/sheetlink.h"
#include "sheetitems/sheetrect.h"
#include "sheetitems/sheetselect.h"
#include "sheetitems/sheetsvgcheckbox.h"
#include "sheetitems/videoplaceholder.h"
#include "sheets/draggablemoves.h"
#include "sheets/pdfconverter.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

namespace pgr {

namespace {

// A text field takes the commands through the controller, which relays the view's.
template <class Field> void relayCommands(SheetController& controller, Field* field)
{
    // The field is the receiver, so Qt drops these connections by itself when the field is
    // deleted, as placeField() does when it gets no proxy.
    QObject::connect(&controller, &SheetController::doReset, field, &Field::doResetItem);
    QObject::connect(&controller, &SheetController::doCorrect, field, &Field::doCorrectItem);
    QObject::connect(&controller, &SheetController::doResolve, field, &Field::doResolveItem);
}

// Embeds a field in the view and sets focus and stacking on its proxy, which is the item the scene
// knows. The rows create their fields without a parent, so a field that gets no proxy has no other
// owner and is deleted here; a caller must not touch it once this has returned null.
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

// A greater index gives a greater z value, so of two overlapping text fields the one with the
// greater index lies on top: index 0 is at 90, index 5 at 95.
QGraphicsItem* lineInputRow(SheetController& controller, SheetView& view, const SheetItem& item, int index)
{
    auto* field = new SheetLineInput(item, controller.config());
    relayCommands(controller, field);
    // This is the field's own show() slot, which restores the stored answer and its colour.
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
    // Equal minimum and maximum sizes pin the field to the item's size, whatever size hint the
    // text edit has.
    field->setMinimumSize(item.size);
    field->setMaximumSize(item.size);
    return placeField(view, field, item, Qt::StrongFocus, 90 + index);
}

// The choice goes round through the view: the field reports the click on its box, and the view
// answers with the selected entry or with the closing of its list. These answers are signals of
// the view, so they reach all the selects built here, not just the one that was clicked.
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
    // The order counts downwards, so an earlier select lies above a later one: order 0 or no order
    // gives 90, order 3 gives 87.
    const int order = item.properties.value(QStringLiteral("order")).toInt();
    return placeField(view, field, item, Qt::ClickFocus, 90 - order);
}

// The draggable is a graphics item itself and needs no proxy. Whether it was placed is read from
// its scene(), and one without a scene is deleted here.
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
    // Measured after drawing, because the size wanted is the one the draggable has on the scene,
    // not the one of its own bounding rectangle.
    controller.setDragSize(item.pgrid, DraggableMoves::sceneRect(draggable).size().toSize());
    return draggable;
}

// A PDF picture converted to a picture file has its size on the view already (twice
// that on a high-density screen): it is not scaled up by the view's zoom once more.
double convertedScale(bool converted)
{
    // A converted file 800 pixels wide gets the factor 0.5 on a high-density screen and so covers
    // 400; on other screens, or without a converted picture, the factor is 1.
    return converted && Globals::hdpiScreen() ? 0.5 : 1.0;
}

// Like textDraggableRow(), with a conversion before the item is built and a scale set after it is
// drawn.
QGraphicsItem* imageDraggableRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    // The changes go into a copy, so the caller's item keeps the asset it came with.
    SheetItem shown = item;
    // A PDF picture is shown as its first page, converted to a picture file first.
    if (item.properties.value(QStringLiteral("type")).toString() == QLatin1String("pdf")) {
        const QString asset = item.properties.value(QStringLiteral("asset")).toString();
        // Just the asset is replaced. The type stays "pdf", which the choice of scale further down
        // relies on.
        shown.properties.insert(QStringLiteral("asset"), controller.convertPdf(asset, item.pgrid));
    }
    auto* draggable = new SheetImgDraggable(shown, controller.config(), &view);
    QObject::connect(&view, &SheetView::doResetItem, draggable, &SheetImgDraggable::doResetItem);
    QObject::connect(&view, &SheetView::doCorrectItem, draggable, &SheetImgDraggable::doCorrectItem);
    QObject::connect(&view, &SheetView::doResolveItem, draggable, &SheetImgDraggable::doResolveItem);
    const QSize size = draggable->boundingRect().size().toSize();
    view.draw(draggable, item.pos, size, item.pgrid, false);
    if (!draggable->scene()) {
        delete draggable;
        return nullptr;
    }
    // A PDF picture takes the fixed factor. Another picture is scaled from its document width to
    // its width on the view, so 200 that becomes 300 gives 1.5; a width of 0 is left unscaled, as
    // it would be a division by zero.
    if (shown.properties.value(QStringLiteral("type")).toString() == QLatin1String("pdf"))
        draggable->setScale(convertedScale(!draggable->pixmap().isNull()));
    else if (size.width() > 0)
        draggable->setScale(view.Doc2Widget(QSizeF(size)).width() / size.width());
    draggable->show();
    // toAlignedRect() rounds outwards, so the drag size is not smaller than the scaled picture.
    controller.setDragSize(item.pgrid, DraggableMoves::sceneRect(draggable).toAlignedRect().size());
    return draggable;
}

// A box's requests go out through the sheet view.
void relayRequests(SheetView& view, SheetRect* box)
{
    QObject::connect(box, &SheetBox::openSheetItemRequested, &view, &SheetView::on_openSheetItemRequested);
    QObject::connect(box, &SheetBox::openSheetPageRequested, &view, &SheetView::openSheetPageRequested);
    QObject::connect(box, &SheetBox::openPageItemRequested, &view, &SheetView::openPageItemRequested);
}

// Shared by action boxes and triggers, which differ in their z value and in whether the caller
// relays their requests.
SheetRect* placeBox(SheetController& controller, SheetView& view, const SheetItem& item, qreal z)
{
    auto* box = new SheetRect(item, controller.config());
    view.draw(box, item.pos, item.size, item.pgrid, false);
    if (!box->scene()) {
        delete box;
        return nullptr;
    }
    box->setZValue(z);
    return box;
}

QGraphicsItem* boxRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    SheetRect* box = placeBox(controller, view, item, 80);
    if (box)
        relayRequests(view, box);
    return box;
}

// The requests of a trigger are not relayed to the view. What counts is its clicked() signal,
// which wirePicture() connects to the pictures that name it.
QGraphicsItem* triggerRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    return placeBox(controller, view, item, 90);
}

// The box over a picture that opens something ("external" or "browser"): as large as
// the picture on the view; the view deletes it with the page's other items.
void boxOverPicture(SheetController& controller, SheetView& view, const SheetItem& item, QSizeF onView)
{
    // The copy keeps the picture's properties, from which the box reads what to open, and changes
    // just the size, rounded to whole units: 120.6 by 80.2 becomes 121 by 80.
    SheetItem covering = item;
    covering.size = onView.toSize();
    auto* box = new SheetRect(covering, controller.config());
    view.draw(box, item.pos, covering.size, item.pgrid, false);
    if (!box->scene()) {
        delete box;
        return;
    }
    // The size is already the one on the view, so a scale other than 1 would apply the zoom a
    // second time.
    box->setScale(1.0);
    box->setZValue(80);
    relayRequests(view, box);
    view.removeCheckBoxes(box);
}

// The trigger of a picture's hidden group, drawn before the picture.
SheetBox* triggerOf(SheetView& view, const QString& trigger)
{
    // Without a trigger name the search must not run: items with no key have an empty data(0) and
    // would match.
    if (trigger.isEmpty() || !view.scene())
        return nullptr;
    for (QGraphicsItem* drawn : view.scene()->items()) {
        if (drawn->data(0).toString() != trigger)
            continue;
        // An item with the right key that is not a box is passed over, and the search goes on.
        if (auto* box = dynamic_cast<SheetBox*>(drawn))
            return box;
    }
    return nullptr;
}

// Wires a picture to the sheet's commands and its trigger, and shows it as it starts.
template <class Picture>
void wirePicture(SheetController& controller, SheetView& view, const SheetItem& item, Picture* picture, bool raster)
{
    QObject::connect(&view, &SheetView::doResetItem, picture, &Picture::doResetItem);
    QObject::connect(&view, &SheetView::doResolveItem, picture, &Picture::doResolveItem);
    const QString trigger = item.properties.value(QStringLiteral("trigger")).toString();
    // A named trigger that is not found in the scene counts as none, and the picture is then shown
    // at once.
    if (SheetBox* box = triggerOf(view, trigger)) {
        QObject::connect(box, &SheetBox::clicked, picture, &Picture::doToggleItem);
        const int scroll = item.properties.value(QStringLiteral("scrollToY")).toInt();
        if (raster && scroll > 0) {
            box->setScrollToY(scroll);
            // Several pictures may share one trigger. The unique connection keeps a click from
            // scrolling once for each of them.
            QObject::connect(box, &SheetBox::clicked, &controller, &SheetController::scrollToY, Qt::UniqueConnection);
        }
        return;
    }
    if (item.properties.value(QStringLiteral("hasSignal")).toString() == QLatin1String("true"))
        picture->showImmediately();
    else
        picture->show();
}

// Builds a picture in one of three ways: a movie added straight to the scene, a PDF converted to a
// picture file first, or a plain picture file. With "hasSignal" set to "true", a box that opens
// something is added as well.
QGraphicsItem* pictureRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    const QVariantMap& values = item.properties;
    const bool clickable = values.value(QStringLiteral("hasSignal")).toString() == QLatin1String("true");
    if (values.value(QStringLiteral("type")).toString() == QLatin1String("swf")) {
        if (!view.scene())
            return nullptr;
        auto* movie = new SheetSwfImage(item, controller.config(), &view);
        // The movie does not go through the view's draw(), so the key that triggerOf() compares is
        // set here.
        movie->setData(0, item.pgrid);
        movie->setZValue(100);
        movie->show();
        movie->setZValue(200);
        view.scene()->addItem(movie);
        wirePicture(controller, view, item, movie, false);
        // An item without a size has an invalid QSize and gets no box.
        if (clickable && item.size.isValid())
            boxOverPicture(controller, view, item, view.Doc2Widget(QSizeF(item.size)));
        return movie;
    }
    SheetImage* picture = nullptr;
    if (values.value(QStringLiteral("type")).toString() == QLatin1String("pdf")) {
        SheetItem blank = item;
        // The picture starts with an empty "img", so that it does not take the PDF itself for a
        // picture file; updateAsset() supplies the converted one.
        blank.properties.insert(QStringLiteral("img"), QString());
        picture = new SheetImage(blank, controller.config());
        // The converter lives to the end of this block, so its complete() signal has to arrive by
        // then. The size is read after the block and so includes the converted picture.
        PdfConverter converter(&view, values.value(QStringLiteral("img")).toString(), item.pgrid);
        QObject::connect(&converter, &PdfConverter::complete, picture,
                         [picture](const QString& file) { picture->updateAsset(file); });
        converter.convert();
    } else {
        picture = new SheetImage(item, controller.config());
    }
    const QSizeF size = picture->getSize();
    view.draw(picture, item.pos, QSize(qRound(size.width()), qRound(size.height())), item.pgrid, false);
    if (!picture->scene()) {
        delete picture;
        return nullptr;
    }
    if (values.value(QStringLiteral("type")).toString() == QLatin1String("pdf"))
        picture->setScale(convertedScale(!picture->getSize().isEmpty()));
    picture->setZValue(100);
    picture->show();
    wirePicture(controller, view, item, picture, true);
    // The box is measured after setScale(), so that it matches the picture as shown: 800 wide at
    // 0.5 gives a box 400 wide.
    if (clickable)
        boxOverPicture(controller, view, item, picture->sceneBoundingRect().size());
    return picture;
}

} // namespace

// Has to run before a sheet is built, since the tables are what connects an item's kind to its
// row. The entries are plain functions and lambdas without captures, so they hold no state between
// sheets.
void installSheetItemRows()
{
    SheetItemKinds::set(SheetItem::LineInput, lineInputRow);
    SheetItemKinds::set(SheetItem::TextInput, textInputRow);
    SheetItemKinds::set(SheetItem::Select, selectRow);
    SheetItemKinds::set(SheetItem::TextDraggable, textDraggableRow);
    SheetItemKinds::set(SheetItem::Box, boxRow);
    SheetItemKinds::set(SheetItem::Trigger, triggerRow);
    SheetItemKinds::set(SheetItem::Picture, pictureRow);
    SheetItemKinds::set(SheetItem::ImageDraggable, imageDraggableRow);
    // Tick boxes have no row in the table above; they are created through this factory.
    SheetTickBox::setFactory(
        [](const SheetItem& item, SheetConfig* config) { return new SheetSvgCheckbox(item, config); });
    // The audio hot spots, links and video placeholders the sheet view lays over a sheet
    // itself.
    SheetMediaKinds::setLinkRow([](const QDomElement& element, UnitConfig* config, QObject* parent) {
        // SheetLink has several base classes; the cast picks the SheetLinkItem part and makes that
        // the lambda's return type.
        return static_cast<SheetLinkItem*>(new SheetLink(element, config, parent));
    });
    SheetMediaKinds::setAudioRow(
        [](const QDomElement& element, const QString& path, const QString& pgrid, SheetView& view) -> QGraphicsObject* {
            return new SheetAudio(element, path, pgrid, &view);
        });
    SheetMediaKinds::setPlaceholderRow(
        [](const QString& file, QWidget* parent) -> QWidget* { return new VideoPlaceHolder(file, parent); });
}

} // namespace pgr
