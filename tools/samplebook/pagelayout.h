#pragma once

// The A4 pages of the sample book, drawn with QPainter in points (the painter's
// device must have 72 dots per inch, as the PDF writer is set up). Drawing a unit
// page also reports where its interactive parts lie, so that the unit
// configuration can lay its page items exactly over them.

#include "bookdata.h"
#include "pagetext.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace samplebook {

// One place on a page that the unit configuration refers to.
struct Spot
{
    enum Kind {
        Audio,     // the reading of a lesson
        Box,       // the cover over the answer key
        Toggle,    // the switch that shows and hides the cover
        Worksheet, // the icon that opens the lesson's worksheet
        PageLink,  // the icon of the review link
        Glossary,  // the icon that opens the glossary
        Legend,    // where a legend icon goes
        Sheet,     // the icon that opens the unit's interactive sheet
        Qti,       // the icon that opens the unit's QTI exercise
    };
    Kind kind;
    QRectF rect;
};

// Draws page `index` (0-based) of the unit; the annotated copy adds the teacher's
// answers and notes. Answers the spots of the page.
QList<Spot> drawUnitPage(QPainter& p, const Unit& unit, int index, bool annotated);

// The single page of a worksheet.
void drawWorksheetPage(QPainter& p, const Unit& unit, const Worksheet& sheet);

// The credits popup of the book.
void drawCreditsPage(QPainter& p, const Book& book);

// The cover, filling `r` (portrait).
void drawCover(QPainter& p, const QRectF& r, const Book& book);

} // namespace samplebook
