/*
 * Builds a text item from its sheet item's properties and leaves targets, answers and the glide to
 * a DraggableMoves, to which the commands and slots pass on. A press lifts the word and names it
 * to the view as the current draggable; the release undoes both and then has the drop judged.
 * show() records the z value that a release puts back, which is 0 until then.
 */
#include "sheetitems/sheetdraggable.h"

#include "sheets/sheetview.h"

#include <QColor>
#include <QFont>

using namespace pgr;

SheetDraggable::SheetDraggable(const SheetItem& item, SheetConfig* config, SheetView* sheetView)
    : view(sheetView), sheetConf(config), sheetItem(item)
{
    moves = std::make_unique<DraggableMoves>(view, sheetConf, sheetItem, this, this, DraggableMoves::Measure::Position);
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);

    const QVariant size = item.properties.value(QStringLiteral("fontSize"));
    QFont font(QStringLiteral("IBM Plex Sans"), size.isValid() ? size.toString().toInt() : 8);
    // One property carries both styles, so a word is bold or italic, not both; other values leave
    // the font regular.
    const QString weight = item.properties.value(QStringLiteral("fontWeight")).toString();
    if (weight == QLatin1String("bold"))
        font.setWeight(QFont::Bold);
    else if (weight == QLatin1String("italic"))
        font.setItalic(true);
    setFont(font);
    QString colour = item.properties.value(QStringLiteral("fontColor")).toString();
    if (!colour.isEmpty()) {
        // "0x336699" becomes "#336699", which QColor can read; text that is still no colour keeps
        // the default one.
        const QColor named = QColor::fromString(colour.replace(QLatin1String("0x"), QLatin1String("#")));
        if (named.isValid())
            setDefaultTextColor(named);
    }
    // The word goes in last, laid out once in its own font.
    setPlainText(item.properties.value(QStringLiteral("text")).toString());
}

SheetDraggable::~SheetDraggable() = default;

void SheetDraggable::show()
{
    savedZValue = zValue();
    // Written back in full: an answer of a target or a point alone becomes "target,x,y".
    moves->restore(true);
}

void SheetDraggable::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setZValue(10000);
    QGraphicsTextItem::mousePressEvent(event);
    if (view)
        view->setCurrentDraggableItem(this);
}

void SheetDraggable::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    setZValue(savedZValue);
    QGraphicsTextItem::mouseReleaseEvent(event);
    if (view)
        view->resetCurrentDraggableItem();
    // Comes last: the base class is done with the drag by now, and the view has been told to let
    // go of the item.
    moves->drop();
}

void SheetDraggable::moveToStart()
{
    moves->moveToStart();
}

void SheetDraggable::doSaveAnswer()
{
    moves->save();
}

void SheetDraggable::doSaveAnswer(int target)
{
    moves->save(target);
}

void SheetDraggable::doResetItem()
{
    moves->moveToStart();
}

void SheetDraggable::doCorrectItem()
{
    moves->correct();
}

void SheetDraggable::doResolveItem()
{
    moves->solve();
}
