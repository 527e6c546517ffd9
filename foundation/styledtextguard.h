#pragma once

#include <QString>

namespace pgr {

// `text` as a QML text item in styled format may show it: read tag by tag the way Qt
// Quick's styled-text reader reads it (a tag runs from "<" to the next ">" outside a
// quoted value, blanks of any kind may stand before its name and its attributes, a
// tag left open runs to the end, a value ends at either quote), and written out again
// in a form of our own. What is not a tag goes as it came (entities stay entities:
// the reader makes words of them, never tags); a picture tag goes away; every other
// tag is written anew as "<name>", "</name>" or "<name/>", with only the attributes
// the styled format gives it meaning (a font's colour and size, a link's address, a
// list's type), their values in double quotes and free of quotes and angle brackets.
// No "<" of the result is one the text wrote, so however a text nests, breaks or
// spells its tags, the reader finds no picture in the result.
QString styledTextWithoutPictures(const QString& text);

} // namespace pgr
