#pragma once

// Small rich texts whose layout held the program for seconds to minutes (nested
// tables, list items in paragraphs, rows after stray row ends, tags written with a
// blank, cells spanning a thousand rows), each at two sizes, beside texts of the same
// size that Qt lays out at once. Every view that shows rich text from outside is tried
// with them: the hostile ones are not shown as they are (a book's views show nothing, the
// guard's views their words), the others are, and each in a moment.

#include "tests/support/sameformats.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

namespace pgr::test {

// A table of `cells` cells in a row at each of `levels` levels, the next level in
// the last cell.
inline QString nestedTables(int levels, int cells)
{
    const QString level =
        QStringLiteral("<table border=\"1\"><tr>") + QStringLiteral("<td>parola</td>").repeated(cells) + "<td>";
    return level.repeated(levels) + QStringLiteral("fondo") + QStringLiteral("</td></tr></table>").repeated(levels);
}

// One text of the table: its name, the text, and whether a view shows it as it is.
struct DeepHtmlRow
{
    QString name;
    QString html;
    bool shown = false;
};

// The texts, each at its size and at twice that.
inline QList<DeepHtmlRow> deepHtmlRows()
{
    QList<DeepHtmlRow> rows;
    const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
    for (const int n : {1, 2}) {
        const QString size = n == 1 ? QString() : QStringLiteral(", doubled");
        const auto row = [&rows, &size](const char* name, const QString& html, bool shown) {
            rows.append({QLatin1String(name) + size, html, shown});
        };
        row("20 nested tables (0.8 KB)", nestedTables(20 * n, 1), false);
        row("11 nested tables (1.5 KB)", nestedTables(11 * n, 6), false);
        row("a list item in each paragraph", times("<p>parola<li>voce", 1000 * n), false);
        row("a cell after each stray row end", times("<td>parola</tr>", 20 * n), false);
        row("a table in each row", times("<table><tr>parola", 20 * n), false);
        row("bold written with a blank", times("< b>parola", 38000 * n), false);
        row("38,000 bold levels", times("<b>", 38000 * n) + "parola" + times("</b>", 38000 * n), false);
        row("a wide cell over a thousand rows",
            "<table><tr><td colspan=64>parola" + times("<tr><td>x", 1000 * n) + "</table>", false);
        row("cells spanning down", "<table>" + times("<tr><td rowspan=1000>parola", 300 * n) + "</table>", false);
        row("4 nested tables", nestedTables(4, 6 * n), true);
        row("paragraphs", times("<p>parola <b>grassetto", 1000 * n), true);
        row("a table of rows", "<table>" + times("<tr><td>parola<td>voce", 100 * n) + "</table>", true);
        row("stray rows", "parola" + times("<tr>", 24000 * n), true);
    }
    return rows;
}

// Texts of one word of a hundred thousand characters and more, each at two sizes: Qt
// lays out a word longer than its line again for each line it fills. Views through the
// guard show them with places to break the word.
inline QList<DeepHtmlRow> longWordRows()
{
    QList<DeepHtmlRow> rows;
    const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
    for (const int n : {1, 2}) {
        const QString size = n == 1 ? QString() : QStringLiteral(", doubled");
        const auto row = [&rows, &size](const char* name, const QString& html) {
            rows.append({QLatin1String(name) + size, html, true});
        };
        row("one long word", "<p>" + times("parola", 5000 * n) + "</p>");
        row("a long word in bold pieces", "<p>" + times("<b>paro</b>la", 1000 * n) + "</p>");
        row("a long word of character references", "<p>parola" + times("&#97;", 15000 * n) + "</p>");
        row("a long word joined by no-break spaces", "<p>parola" + times("ab\u00a0", 8000 * n) + "</p>");
        row("a long word joined by no-break space references", "<p>parola" + times("ab&nbsp;", 8000 * n) + "</p>");
    }
    return rows;
}

// Texts from outside whose layout cost grows faster than their length, each as long as
// `size` characters (or near it), beyond every bound of the guards, and beside each the
// largest of its kind that the guards let through as it is: lists in lists (styled text
// indents each item by every list around it), tables of empty rows, tables whose ends in
// their heads nest the next ones in them, cells in a row, one long word with and without
// a tag and one of the largest letters a text shows (a word as many characters long is
// far wider), spans of distinct font sizes, of distinct faces and of distinct anchors; the rows
// of a table widened by a tag whose name holds an entity, or made again by tags of no
// name (Qt's reader reads both otherwise than a guard that predicted it did); style rules
// that climb the ancestors of bold nested 60 deep, and many class rules over many elements
// (rules by elements by depth). Each starts with the word "parola", which every view
// shows. Every view that shows words from outside is tried with them: it returns in a
// moment, within a bound of memory.
inline QList<QPair<QString, QString>> costlyTextRows(qsizetype size)
{
    const QString start = QStringLiteral("parola ");
    const auto grown = [&start, size](const QString& head, const QString& piece, const QString& tail = QString()) {
        const qsizetype times =
            std::max<qsizetype>(1, (size - start.size() - head.size() - tail.size()) / piece.size());
        return start + head + piece.repeated(times) + tail;
    };
    const auto numbered = [&start, size](const QString& piece, int modulo) {
        QString text = start;
        for (int i = 0; text.size() < size; ++i)
            text += piece.arg(i % modulo + 1);
        return text;
    };
    // A style element of `rules` numbered rules, then `content` to the size.
    const auto styled = [&start, size](const QString& rule, int rules, const QString& content) {
        QString sheet;
        for (int i = 0; i < rules; ++i)
            sheet += rule.arg(i);
        QString text = start + QStringLiteral("<style>") + sheet + QStringLiteral("</style>");
        const qsizetype times = std::max<qsizetype>(1, (size - text.size()) / content.size());
        return text + content.repeated(times);
    };
    return {
        {QStringLiteral("lists in lists"), grown(QString(), QStringLiteral("<ul><li>x"))},
        {QStringLiteral("lists in lists, as deep as a title goes"),
         start + QStringLiteral("<ul><li>x").repeated(8) + QStringLiteral("<li>x").repeated(400)},
        {QStringLiteral("a wide table of empty rows"),
         grown(QStringLiteral("<table><tr>") + QStringLiteral("<td>").repeated(300) + QStringLiteral("x"),
               QStringLiteral("<tr>"), QStringLiteral("x"))},
        {QStringLiteral("tables ending in their heads"), grown(QString(), QStringLiteral("<td>a<thead><td>b</thead>"))},
        {QStringLiteral("cells in a row"), grown(QStringLiteral("<table><tr>"), QStringLiteral("<td>x"))},
        {QStringLiteral("the most cells of a text"),
         start + QStringLiteral("<table>") +
             (QStringLiteral("<tr>") + QStringLiteral("<td>x").repeated(32)).repeated(32)},
        {QStringLiteral("one long word"), grown(QString(), QStringLiteral("parola"))},
        {QStringLiteral("one long word and a tag"),
         grown(QString(), QStringLiteral("parola"), QStringLiteral("<b>y</b>"))},
        {QStringLiteral("one long word of the largest letters"),
         grown(QString(), QStringLiteral("<span style=\"font-size:256px\">p<b>q</b></span>"))},
        {QStringLiteral("spans of distinct sizes"),
         numbered(QStringLiteral("<span style=\"font-size:%1px\">x</span>"), 20000)},
        {QStringLiteral("spans of as many sizes as a text shows"),
         numbered(QStringLiteral("<span style=\"font-size:%1px\">x </span>"), 64)},
        {QStringLiteral("distinct faces"), numbered(QStringLiteral("<font face=\"f%1\">x </font>"), 1000000)},
        {QStringLiteral("distinct anchors"), numbered(QStringLiteral("<a name=\"n%1\">x</a> "), 1000000)},
        {QStringLiteral("an entity in a tag's name before rows"),
         grown(QStringLiteral("<td>").repeated(300) + QStringLiteral("<x&>"), QStringLiteral("<tr>"),
               QStringLiteral("x"))},
        {QStringLiteral("tags of no name before a row"),
         grown(QStringLiteral("<table>"), QStringLiteral("<>"),
               QStringLiteral("<tr>") + QStringLiteral("<td>").repeated(300) + QStringLiteral("x"))},
        {QStringLiteral("style rules that climb"),
         styled(QStringLiteral(".z%1 * { color: red }"), 800,
                QStringLiteral("<b>").repeated(60) + QStringLiteral("x") + QStringLiteral("</b>").repeated(60))},
        {QStringLiteral("class rules over many elements"),
         styled(QStringLiteral(".c%1 { color: red }"), int(size / 48), QStringLiteral("<b class=\"c7\">x</b>"))},
    };
}

// Texts that Qt's reader and layout took minutes for, or for good, when they were handed
// Qt as written: a block placed past the 2^23 pixels where Qt's layout loops (a margin in
// pixels or in ems, a margin below the block before, on a division or a heading, and 15 KB
// of ordinary tall lines), a sibling rule over 20,000 elements, a rule of 15,000 selectors
// over spans of 6,000 classes, one selector of a class 50,000 times over 10,000 elements,
// lists of 12,000 and 20,000 items, and a style sheet linked 2,700 times under as many
// spellings of `sheet` (a sheet of the text's folder; the row is left out without one).
// Each shows the word "parola", before what a view that reads a text's start may cut.
inline QList<QPair<QString, QString>> rewrittenTextRows(const QString& sheet = QString())
{
    const auto times = [](const QString& text, int n) { return text.repeated(n); };
    const QString word = QStringLiteral("<p>parola</p>");
    const QString huge = QStringLiteral("17000000px");
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("a margin of 17,000,000 pixels"),
         QStringLiteral("x<p style=\"margin-top:%1\">parola").arg(huge)},
        {QStringLiteral("a margin of 1,100,000 ems"), QStringLiteral("x<p style=\"margin-top:1100000em\">parola")},
        {QStringLiteral("a margin below the block before"),
         QStringLiteral("<p style=\"margin-bottom:%1\">x</p>").arg(huge) + word},
        {QStringLiteral("a division's margin"), QStringLiteral("x<div style=\"margin-top:%1\">parola</div>").arg(huge)},
        {QStringLiteral("a heading's margin"), QStringLiteral("x<h1 style=\"margin-top:%1\">parola</h1>").arg(huge)},
        {QStringLiteral("15 KB of tall lines"), QStringLiteral("<p style=\"font-size:256px; line-height:1000%\">") +
                                                    times(QStringLiteral("x<br>"), 3000) + QStringLiteral("</p>") +
                                                    word},
        {QStringLiteral("a sibling rule over 20,000 elements"), QStringLiteral("<style>.q0 ~ *{color:red}</style>") +
                                                                    word + times(QStringLiteral("<b></b>"), 4000) +
                                                                    times(QStringLiteral("<br>"), 16000)},
        {QStringLiteral("15,000 selectors over spans of 6,000 classes"),
         word + QStringLiteral("<style>") + times(QStringLiteral(".q, "), 15000) +
             QStringLiteral(".q {color:red}</style>") +
             times(QStringLiteral("<span class=\"") + times(QStringLiteral("q "), 6000) + QStringLiteral("\">x</span>"),
                   20)},
        {QStringLiteral("one selector of a class 50,000 times"),
         word + QStringLiteral("<style>") + times(QStringLiteral(".a"), 50000) +
             QStringLiteral(" {color:red}</style>") + times(QStringLiteral("<b class=\"a\">x</b>"), 10000)},
        {QStringLiteral("12,000 list items"), word + QStringLiteral("<ul>") + times(QStringLiteral("<li>x"), 12000)},
        {QStringLiteral("20,000 list items"),
         word + QStringLiteral("<ol>") + times(QStringLiteral("<li>x</li>"), 20000) + QStringLiteral("</ol>")},
    };
    if (!sheet.isEmpty()) {
        QString links;
        for (int i = 0; i < 2700; ++i)
            links += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1?%2\">").arg(sheet).arg(i);
        rows.append({QStringLiteral("a sheet linked 2,700 times"), word + links});
    }
    return rows;
}

// A style sheet of 150 KB of rules a text's elements match (those of rewrittenTextRows()).
inline QByteArray largeStyleSheet()
{
    QByteArray sheet;
    for (int i = 0; sheet.size() < 150 * 1024; ++i)
        sheet += "p.c" + QByteArray::number(i) + ", b { color: #123456; margin-top: 2px }\n";
    return sheet;
}

// A text of one word of 400 KB, which held an editor for over a minute (Qt lays out a word
// longer than its line again for each line it fills), for the editors of the user's
// texts, which keep it whole: with the column "pasted" (bool) of the rows trying it stored
// (from a cloud state or an export file) and pasted.
inline QString longEditorWord()
{
    return QStringLiteral("parola").repeated(400 * 1024 / 6);
}
inline void addLongEditorWordRows()
{
    QTest::addColumn<bool>("pasted");
    QTest::newRow("a long word stored") << false;
    QTest::newRow("a long word pasted") << true;
}

// The longest run of characters in `text` (as a document's raw text gives it) that a line
// may not break: no blank but the no-break space, no zero-width space.
inline int longestWord(const QString& text)
{
    int longest = 0;
    int run = 0;
    for (const QChar c : text) {
        if ((c.isSpace() && c != QChar::Nbsp) || c == QChar(0x200B)) {
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return longest;
}

// The columns "html" (QString) and "shown" (bool), a row for each text.
inline void addDeepHtmlRows()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("shown");
    for (const DeepHtmlRow& row : deepHtmlRows())
        QTest::newRow(qPrintable(row.name)) << row.html << row.shown;
}

// Whether `shown` (a view's text, the form the guard wrote) shows `html` as Qt showed it as
// written, as a view that reads no more than its first `most` characters hands it on: the
// same blocks, runs and formats, or for a longer text, its start and an ellipsis.
inline bool handedOnWithin(const QString& shown, const QString& html, qsizetype most)
{
    QTextDocument before;
    before.setHtml(html);
    QTextDocument after;
    after.setHtml(shown);
    if (html.size() <= most)
        return firstDifference(before, after).isEmpty();
    QString start = after.toPlainText();
    start.remove(QChar(0x200B));
    return start.endsWith(QChar(0x2026)) && before.toPlainText().startsWith(start.chopped(1));
}

// Whether the raw text `shown` (without its places to break a line) is the whole of
// `reference`'s raw text, or for a text longer than `most`, its start and an ellipsis.
inline bool wordsWithin(QString shown, const QString& html, qsizetype most)
{
    QTextDocument reference;
    reference.setHtml(html);
    shown.remove(QChar(0x200B));
    if (html.size() <= most)
        return shown == reference.toRawText();
    return shown.endsWith(QChar(0x2026)) && shown.size() > most / 8 &&
           reference.toRawText().startsWith(shown.chopped(1));
}

// Whether `document` holds words alone, as a guard shows a text it refuses: one
// paragraph (its lines broken within it), no table, no bold or italic. Each refused text
// of the table, as Qt reads it, has more paragraphs, a table or bold words.
inline bool holdsWordsOnly(const QTextDocument& document)
{
    if (!document.rootFrame()->childFrames().isEmpty() || document.blockCount() != 1)
        return false;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.fontWeight() > QFont::Normal || format.fontItalic())
            return false;
    }
    return true;
}
// The same of a rich text.
inline bool holdsWordsOnly(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return holdsWordsOnly(document);
}

// Whether `document` shows `html` as Qt's own reader showed it as written (for the texts of
// the table that Qt lays out at once): the same blocks, runs and formats.
inline bool holdsAsWritten(const QTextDocument& document, const QString& html)
{
    QTextDocument reference;
    reference.setDefaultFont(document.defaultFont());
    reference.setHtml(html);
    return firstDifference(reference, document).isEmpty();
}

} // namespace pgr::test
