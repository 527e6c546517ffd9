#pragma once

#include "sheets/sheetitem.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

// What the two text answer fields share: the alternatives of a solution, the check
// of an answer against them and the look of each check state.
namespace pgr::textanswer {

// The alternatives of a solution text: trimmed, split at every "|" (empty
// alternatives included).
QStringList alternatives(const QString& solution);

// Whether `answer` matches any alternative of `solution`: line breaks of the
// answer and "\n" sequences of the solution are dropped, both are trimmed and their
// inner runs of white space made single, and letter case counts only when asked.
bool matches(const QString& solution, const QString& answer, bool caseSensitive);

// The word a correction of `answer` stores for the item: "OK" or "KO"; empty when
// nothing is to be stored (no solution, or a blank answer).
QString correction(const SheetItem& item, const QString& answer);

// The colour of a field's answer for a stored word: "S" blue, "OK" green, "KO" red,
// any other black (the drop-down fields show their choice in it too).
QColor ink(const QString& flag);

// Gives a field the colours of a stored word: its text, cursor and frame role in the
// word's ink on a white ground. Setting the colours it already has does nothing.
void applyInk(QWidget& field, const QString& flag);

// The field's border: a one-pixel grey line along its edge, drawn over whatever the
// widget painted there, or over white ground when `ground` is set.
void drawBorder(QWidget& field, bool ground = false);

} // namespace pgr::textanswer
