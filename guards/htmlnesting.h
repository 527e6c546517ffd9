#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

namespace pgr {

// How deep the elements of a rich text from outside the program go at most (a book's
// texts, a server's news, the user's text areas and map titles are a handful of levels
// deep). Qt's rich-text reader slows down with every level it holds open: a short text
// of thousands of open tags holds the program for seconds.
constexpr int kMaxHtmlNesting = 64;

// How many tables Qt's rich text lays out one inside the other at most. Each level
// lays out what it holds again, a few times over: the time grows as a power of the
// depth (a short text of 20 nested tables holds the program for half a minute), while
// a book's texts put a table in a table at most.
constexpr int kMaxHtmlTableNesting = 4;

// How many places the grids of a text's tables hold in all. Qt lays out every place of a
// grid, written or not, as a cell of its own: a glossary entry, a note or an exercise
// shows a page or a few, whose tables hold a few hundred cells, while a short text of
// empty rows or of many cells in a row makes tens of thousands of them.
constexpr int kMaxHtmlTableCells = 1024;
// The same of a title, a line or two: a table of a row or two at most.
constexpr int kMaxHtmlTitleCells = 64;

// How many distinct fonts (faces of <font>, font families and fonts of styles) and
// anchors (names and ids) a text may name. Qt keeps each in a format of its own, which it
// tells from the others by comparing it with every format that differs from it only
// there: a text of thousands of them is read for seconds, while a book's texts name a
// handful of fonts and an anchor for each of their parts.
constexpr int kMaxHtmlFontNames = 32;
constexpr int kMaxHtmlAnchors = 2048;

// Adds to `fonts` the fonts the declarations of the style sheet or the style `css` name
// (a "font-family" or "font" property, or one written with escapes, by its value); false
// once they are more than kMaxHtmlFontNames. A document reading the style sheets of a
// text notes the fonts of all of them in one set.
bool noteStyleFonts(QStringView css, QSet<QString>* fonts);

// Whether an HTML text's markup is beyond any text a book, a server or a user writes: its
// elements nested deeper than kMaxHtmlNesting levels, its tables deeper than
// kMaxHtmlTableNesting, more than `mostCells` places in the grids of its tables (kMaxHtmlTitleCells
// for a view of a title), or more than kMaxHtmlFontNames fonts or kMaxHtmlAnchors anchors
// named. Such a text shows its words alone; one within them is read by the program's own
// reader (htmlForm()), which bounds all Qt is given whatever the text is. A second line of
// the views that show rich text from outside, decided by one walk of the text, whose time
// grows with its length, reading its markup as the forgiving readers of HTML read it: a "<"
// followed by blanks and a name is a tag (its name and attributes with their character
// references read, its attributes only after a blank); only <img>, <br>, <hr>, <meta> and
// tags written with a "/" are closed at once; an end tag closes the nearest open element of
// its name and what was opened inside it; a paragraph closes the paragraph it is in, a list
// item or a paragraph does not go into one of its kind, a cell, a row or a table's part
// closes what lies between it and its row or table (a cell or a row outside any table
// brings its own); a row, a cell or a table's part right after tags of no name ("<>")
// counts as too deep; comments and declarations are passed over, but the content of
// <script> and <style> is read as markup. A table whose grid (its rows by its widest row,
// with the columns and rows its cells span) outgrows the cells it writes counts as too deep
// too; where a table ends outside any cell of the table around it, the next table counts as
// nested in it however the text closed the first. Where it cannot tell, the walk counts
// more, never less.
bool htmlNestsTooDeep(QStringView html, int mostCells = kMaxHtmlTableCells);

} // namespace pgr
