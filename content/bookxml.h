#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringView>

namespace pgr {

// How deep the elements of a book's files go at most: its descriptions, tables of
// contents, glossaries, exercises and the HTML of their texts are a handful of levels
// deep. Qt's document tree is written out, searched for text and freed recursively, its
// parser slows down with every level, and many searches walk everything below an
// element: a file nested thousands of levels deep overflows the stack or holds the
// program for minutes. Such a file is refused before it becomes a tree.
constexpr int kMaxBookNesting = 64;

// Why a book file was not read, as Qt's parser reports it.
struct BookXmlError
{
    QString message;
    int line = 0;
    int column = 0;
};

// QDomDocument::setContent for the files of a book (namespace processing only when
// `namespaces`), every reader's way in. Bytes that nest their elements deeper than
// kMaxBookNesting are refused before any tree is built: false, as for a file that is
// not well-formed, with the document left empty and `error` saying where. A file that
// is not well-formed gives what Qt's parser gives (false, the tree read up to the fault).
bool parseBookXml(QDomDocument& document, const QByteArray& bytes, BookXmlError* error = nullptr,
                  bool namespaces = false);
bool parseBookXml(QDomDocument& document, const QString& text, BookXmlError* error = nullptr, bool namespaces = false);

// How many tables Qt's rich text lays out one inside the other at most. Each level
// lays out what it holds again, a few times over: the time grows as a power of the
// depth (a short text of 20 nested tables holds the program for half a minute), while
// a book's texts put a table in a table at most.
constexpr int kMaxHtmlTableNesting = 4;

// Whether the HTML of a book's text (a glossary entry, an exercise's passage, a title)
// nests its elements deeper than kMaxBookNesting levels, or its tables deeper than
// kMaxHtmlTableNesting, as Qt's rich text reads it: a "<" followed by blanks and a name
// is a tag; only <img>, <br>, <hr>, <meta> and tags written with a "/" are closed at
// once; an end tag closes the nearest open element of its name and what was opened
// inside it; a paragraph closes the paragraph it is in, a list item or a paragraph
// does not go into one of its kind, a cell, a row or a table's part closes what lies
// between it and its row or table (a cell or a row outside any table brings its own);
// comments and declarations are passed over, but the content of <script> and <style>
// is read as markup. Where the walk cannot tell how Qt reads a tag (an entity in its
// name) it counts it as a table. A table whose grid (its rows by its widest row, with
// the columns and rows its cells span) outgrows the cells it writes counts as too deep
// too. Rich text is laid out in a time that grows with the square of the depth, with a
// power of the tables' depth and with the place of their grids: such a text is not shown.
bool htmlNestsTooDeep(QStringView html);

} // namespace pgr
