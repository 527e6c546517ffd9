#pragma once

#include "guards/htmlstylecost.h"

#include <QSet>
#include <QString>
#include <QStringView>

class QTextDocument;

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

// Whether an HTML text nests its elements deeper than kMaxHtmlNesting levels, or its
// tables deeper than kMaxHtmlTableNesting, or makes more than kMaxHtmlTableCells places in
// the grids of its tables, or names more than kMaxHtmlFontNames fonts or kMaxHtmlAnchors
// anchors, or styles its elements with sheets that cost Qt's reader more than
// kMaxHtmlStyleWork to apply. Rich text is laid out in a time that grows with the square
// of the depth, with a power of the tables' depth and with the places of their grids, and
// read in a time that grows with its fonts and with rules by elements by depth: such a
// text is not shown. The one decision of every view that shows rich text from outside.
// It is made in two steps. First a walk of the markup (htmlMarkupTooDeep()), which reads
// the tags as Qt's reader does and bounds what the second may build; then, for a text the
// walk lets through, the document Qt's own reader makes of it, which nothing lays out
// (htmlDocumentTooDeep()): a guard that predicted the reader's tables would part from it
// where the prediction is wrong, while the document is what every view lays out.
// `mostCells` bounds the places of the grids in place of kMaxHtmlTableCells, for a view
// that shows less (a title). `elements`, when given, receives what the walk counted of the
// text's elements, for the style sheets a view gives the text besides its own (those it
// links or imports); `parsed`, when given, is the document Qt's reader fills in the second
// step (the caller's, which reads what the text links as the view will read it, and keeps
// the parse for what it looks at next), and the work of its default style sheet counts
// with the text's own.
bool htmlNestsTooDeep(QStringView html, int mostCells = kMaxHtmlTableCells, HtmlElements* elements = nullptr,
                      QTextDocument* parsed = nullptr);

// The first step of htmlNestsTooDeep(): one walk of the text, whose time grows with its
// length, reading it as Qt's rich-text reader reads it: a "<" followed by blanks and a
// name is a tag (its name and attributes with their character references read as the
// reader reads them, its attributes only after a blank); only <img>, <br>, <hr>, <meta>
// and tags written with a "/" are closed at once; an end tag closes the nearest open
// element of its name and what was opened inside it; a paragraph closes the paragraph it
// is in, a list item or a paragraph does not go into one of its kind, a cell, a row or a
// table's part closes what lies between it and its row or table (a cell or a row outside
// any table brings its own); a row, a cell or a table's part right after tags of no name
// ("<>") counts as too deep (the reader lists it again where each of them stood, in tables
// that may have ended); comments and declarations are passed over,
// but the content of <script> and <style> is read as markup, and a style element's text is
// its style sheet, read again at every end tag that follows it. A table whose grid (its
// rows by its widest row, with the columns and rows its cells span) outgrows the cells it
// writes counts as too deep too, and so do tables whose grids hold more than `mostCells`
// places in all. The tables' depth is that of the frames Qt's reader makes of them: where
// a table ends outside any cell of the table around it (in its head, its body or after its
// last row), Qt may go on inside the last cell of the table that ended, so that the next
// table nests in it however the text closed the first. Where it cannot tell, the walk
// counts more, never less.
bool htmlMarkupTooDeep(QStringView html, int mostCells = kMaxHtmlTableCells, HtmlElements* elements = nullptr);

// The second step: whether the tables of `document`, as Qt's reader made them, nest one in
// the other deeper than kMaxHtmlTableNesting or hold more than `mostCells` places in their
// grids (each table its rows by its columns, written or not).
bool htmlDocumentTooDeep(const QTextDocument& document, int mostCells = kMaxHtmlTableCells);

} // namespace pgr
