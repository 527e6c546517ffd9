#pragma once

// The printed page of the interactive sheet: its title, instructions and the text
// of every exercise, with blanks, tick columns, drop boxes and columns left where
// the program lays the answer fields. Drawing it reports where each field goes, so
// that the sheet's description places the fields exactly over their blanks.

#include "bookdata.h"

#include <QList>
#include <QRectF>

class QPainter;

namespace samplebook {

// One place of the sheet's page that its description refers to.
struct SheetSpot
{
    enum Kind {
        FillIn,       // the text field of a sentence (index: the sentence)
        HintButton,   // the help button of the fill-ins
        HintText,     //   and where its text shows
        Choice,       // the drop-down of a sentence (index: the sentence)
        TickTrue,     // the "V" box of a statement (index: the statement)
        TickFalse,    // the "F" box of a statement
        WordStart,    // where a word lies before it is dragged (index: the match)
        WordTarget,   // the box where the word belongs (index: the match)
        PictureStart, // where a picture lies before it is dragged (index: the picture)
        Column,       // the box of a column that takes pictures (index: the column)
        List,         // the text field of several lines
    };
    Kind kind;
    int index = 0;
    QRectF rect;
};

// The size in points of the sheet's pictures that the pupil drags.
constexpr int kSheetPictureSize = 44;

QList<SheetSpot> drawInteractiveSheet(QPainter& p, const Unit& unit);

// The first spot of that kind and index; a null rectangle when there is none.
QRectF sheetSpot(const QList<SheetSpot>& spots, SheetSpot::Kind kind, int index = 0);

} // namespace samplebook
