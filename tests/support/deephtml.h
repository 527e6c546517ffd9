#pragma once

// Small rich texts whose layout held the program for seconds to minutes (nested
// tables, list items in paragraphs, rows after stray row ends, tags written with a
// blank, cells spanning a thousand rows), each at two sizes, beside texts of the same
// size that Qt lays out at once. Every view that shows rich text from outside is tried
// with them: the hostile ones are not shown as they are (a book's views show nothing, the
// guard's views their words), the others are, and each in a moment.

#include <QFont>
#include <QList>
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

// Whether `document` holds `html` as Qt's own reader reads it (for the texts of the
// table that Qt lays out at once).
inline bool holdsAsWritten(const QTextDocument& document, const QString& html)
{
    QTextDocument reference;
    reference.setDefaultFont(document.defaultFont());
    reference.setHtml(html);
    return reference.toHtml() == document.toHtml();
}

} // namespace pgr::test
