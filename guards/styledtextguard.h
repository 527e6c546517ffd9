#pragma once

#include <QString>

namespace pgr {

// How many lists a styled text holds one inside the other at most. The reader indents
// each item of a list by blanks for every list around it, in one run of blanks that no
// line breaks: the time of a text of lists in lists grows with the square of their
// number (10 KB of them held the program for a second; 60 KB ended it inside Qt's text
// layout), while a title or a cue holds a list in a list at most.
constexpr int kMaxStyledListNesting = 8;

// The longest word a styled text shows without a place to break its line: the reader
// lays out a word too long for its line again for each line it fills.
constexpr int kMaxStyledWordLength = 1000;

// `text` as a QML text item in styled format may show it, read tag by tag the way Qt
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
// Within what a short text may cost: a list past kMaxStyledListNesting open ones is left
// out with its end tag, a word longer than kMaxStyledWordLength gets a place to break its
// line (a zero-width space) after each kMaxStyledWordLength characters (a character
// reference counts as one), and no more than the first `most` characters of `text` are
// read: what follows, from the tag or the character that would pass them, is an ellipsis.
QString styledTextShown(const QString& text, qsizetype most);

} // namespace pgr
