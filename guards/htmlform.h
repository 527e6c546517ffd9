#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace pgr {

// What a text's form may hold at most, and where what it names comes from.
struct HtmlFormBounds
{
    // The places of the grids of all its tables (a title's are fewer).
    int mostCells = 1024;
    // The height its blocks, lines and pictures may reach in all, in pixels: margins,
    // paddings and a line for each block and line break, each picture's height, and for its
    // words as many lines as a narrow line of wide letters takes (a line of 1000 pixels'
    // worth of font sizes). Qt lays a document out in pages of 2^23 pixels and loops on a
    // block placed below that: a view of pages stays within an eighth of it.
    qint64 mostHeight = qint64(1) << 20;
    // The widest run of characters without a place to break a line, in characters of the
    // text's base font (a letter twice as large counts twice): past it the form writes a
    // place to break (a zero-width space). Qt lays out a word wider than its line again
    // for each line it fills, and a word of a thousand letters 256 pixels high fills
    // hundreds. None (0) for a text an editor stores again as it shows it.
    int widestWord = 0;
    // The style sheet a <link> names, by its address as written: the text of the file it
    // resolves to the first time that file is named (each file read once, however its
    // address is spelt), empty after and when refused. Each address is asked for once, and
    // no more than 64 addresses nor 8 sheets of a text.
    std::function<QString(const QString&)> linkedSheet;
    // What a picture's address becomes in the form: the address to write, or nothing to
    // leave the picture out.
    std::function<QString(const QString&)> picture;
};

// The one reader of rich text from outside the program (a book's texts, a server's
// messages, the user's text areas), whose time is linear in the text, and the small form
// it writes the text again in, which is all that Qt's rich-text reader is ever given.
//
// The text is read tag by tag (a tag from "<" and a name to the ">" outside a quoted
// value; comments, declarations, <script>, <title> and what an element left open holds
// left out) into a tree of elements closed as HTML closes them (a paragraph ends at the
// next block, an item at the next item, a cell at the next cell or row), and written again
// with only:
// - the elements a book's, a message's or a text area's text uses: paragraphs, headings,
//   blocks, line breaks and rules, bold, italics, underline, struck and small text, fonts,
//   spans, links and anchors, pictures, lists and their items, tables with their rows and
//   cells; any other element's content goes on as the text around it (a QTI passage's hot
//   texts, marks and interactions), in a span when a style gives it a format;
// - the attributes Qt gives those meaning (a link's address and name, a picture's address
//   and size, a font's colour, size and face, alignment, a list's type, a table's border,
//   spacing, widths and spans), their values checked and written quoted;
// - the style properties of characters and blocks (colours, sizes, fonts, weight, slant,
//   decoration, vertical alignment, alignment, indents, margins, paddings, line heights,
//   white space, list types and Qt's own indents), every length in pixels and clamped to
//   what a page shows;
// - the style sheets of the text's <style> elements and of its links applied by this
//   reader to each element as inline styles, for plain selectors alone (an element, a
//   class, an id, an element with a class or an id, and lists of them; any other selector
//   is left out), the most specific and then the last winning; an element's first eight
//   classes are looked at.
// And within bounds of the whole: elements open 64 deep, tables 4 deep with `mostCells`
// places, lists 8 deep of 256 items each (a longer list goes on as another, Qt's reader
// takes the square of a list's items), 256 anchors' names (Qt's reader compares the
// format of a named anchor with every other of the same look, whatever its name), 32 font
// faces and 64 fonts (face, size, weight and slant), 128 pictures, `mostHeight` (past it,
// the rest of the text goes on as its words in one paragraph of the text's own format)
// and words of `widestWord`. Character references
// go as they came, every other "<", ">" or "&" as a reference of its own.
QString htmlForm(QStringView html, const HtmlFormBounds& bounds);

} // namespace pgr
