#pragma once

// The descriptions of the exercises that the program corrects: the "sheet" element
// of the interactive sheet, which the unit configuration holds inside the link of
// its icon, and the QTI file of the colour exercise.

#include "bookdata.h"
#include "sheetpage.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QXmlStreamWriter;

namespace samplebook {

// File names of the exercises' files inside the unit folder.
QString sheetPictureFile(const SheetPicture& picture);

// The "sheet" element, its fields placed on the spots its page was drawn with.
void writeSheetElement(QXmlStreamWriter& w, const Unit& unit, const QList<SheetSpot>& spots);

// The QTI item of the exercise, as the program reads it.
QByteArray qtiXml(const QtiExercise& qti);

} // namespace samplebook
