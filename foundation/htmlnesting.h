#pragma once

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

// Whether an HTML text nests its elements deeper than kMaxHtmlNesting levels, or its
// tables deeper than kMaxHtmlTableNesting, as Qt's rich text reads it: a "<" followed
// by blanks and a name is a tag; only <img>, <br>, <hr>, <meta> and tags written with a
// "/" are closed at once; an end tag closes the nearest open element of its name and
// what was opened inside it; a paragraph closes the paragraph it is in, a list item or
// a paragraph does not go into one of its kind, a cell, a row or a table's part closes
// what lies between it and its row or table (a cell or a row outside any table brings
// its own); comments and declarations are passed over, but the content of <script> and
// <style> is read as markup. Where the walk cannot tell how Qt reads a tag (an entity
// in its name) it counts it as a table. A table whose grid (its rows by its widest row,
// with the columns and rows its cells span) outgrows the cells it writes counts as too
// deep too. Rich text is laid out in a time that grows with the square of the depth,
// with a power of the tables' depth and with the place of their grids: such a text is
// not shown. One walk of the text: the time grows with its length.
bool htmlNestsTooDeep(QStringView html);

} // namespace pgr
