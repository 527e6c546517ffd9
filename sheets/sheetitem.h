#pragma once

#include <QMetaType>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantMap>

namespace pgr {

// One item of an exercise sheet as its description reads it: an answer field, an
// action or trigger box, a hidden text, a picture or a draggable. A plain value:
// every item widget keeps its own copy.
struct SheetItem
{
    // What the item is; the sheet controller builds its widget from this.
    enum Kind : int {
        LineInput = 0,     // "input" lower than 50
        TextInput = 1,     // "input" 50 or higher
        Box = 2,           // "box"
        Trigger = 3,       // "trigger" of a hidden group
        HiddenLabel = 4,   // "label" of a hidden group
        Picture = 5,       // "img" of the sheet or of a hidden group
        Checkbox = 6,      // "checkbox" of a "tickable"
        Select = 7,        // "select" of a "selectable"
        TextDraggable = 9, // "label" source of a "draggable"
        ImageDraggable = 10,
        SwfDraggable = 11,
    };

    int kind = 0;
    QString pgrid;
    // Position and size in the coordinates of the sheet's background document;
    // (-1, -1) when the element gives no size.
    QPoint pos;
    QSize size;
    // The expected answer, by kind (input alternatives, correct option number,
    // tick-box "correct", draggable target index, hidden text).
    QString solution;
    int scrollToY = 0;
    QString fontSize;
    // The kind's own values (see the sheet description's readers).
    QVariantMap properties;

    bool isDraggable() const { return kind > 8; }
};

} // namespace pgr

Q_DECLARE_METATYPE(pgr::SheetItem)
