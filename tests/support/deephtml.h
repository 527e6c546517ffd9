#pragma once

// Small rich texts whose layout held the program for seconds to minutes (nested
// tables, list items in paragraphs, rows after stray row ends, tags written with a
// blank, cells spanning a thousand rows), each at two sizes, beside texts of the same size that Qt lays out at once.
// Every view that shows a book's HTML is tried with them: the hostile ones are not
// shown, the others are, and each in a moment.

#include <QString>
#include <QTest>

namespace pgr::test {

// A table of `cells` cells in a row at each of `levels` levels, the next level in
// the last cell.
inline QString nestedTables(int levels, int cells)
{
    const QString level =
        QStringLiteral("<table border=\"1\"><tr>") + QStringLiteral("<td>parola</td>").repeated(cells) + "<td>";
    return level.repeated(levels) + QStringLiteral("fondo") + QStringLiteral("</td></tr></table>").repeated(levels);
}

// The columns "html" (QString) and "shown" (bool).
inline void addDeepHtmlRows()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("shown");
    const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
    for (const int n : {1, 2}) {
        const QString size = n == 1 ? QString() : QStringLiteral(", doubled");
        const auto row = [&size](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QLatin1String(name) + size));
        };
        row("20 nested tables (0.8 KB)") << nestedTables(20 * n, 1) << false;
        row("11 nested tables (1.5 KB)") << nestedTables(11 * n, 6) << false;
        row("a list item in each paragraph") << times("<p>parola<li>voce", 1000 * n) << false;
        row("a cell after each stray row end") << times("<td>parola</tr>", 20 * n) << false;
        row("a table in each row") << times("<table><tr>parola", 20 * n) << false;
        row("bold written with a blank") << times("< b>parola", 38000 * n) << false;
        row("38,000 bold levels") << times("<b>", 38000 * n) + "parola" + times("</b>", 38000 * n) << false;
        row("a wide cell over a thousand rows")
            << "<table><tr><td colspan=64>parola" + times("<tr><td>x", 1000 * n) + "</table>" << false;
        row("cells spanning down") << "<table>" + times("<tr><td rowspan=1000>parola", 300 * n) + "</table>" << false;
        row("4 nested tables") << nestedTables(4, 6 * n) << true;
        row("paragraphs") << times("<p>parola <b>grassetto", 1000 * n) << true;
        row("a table of rows") << "<table>" + times("<tr><td>parola<td>voce", 100 * n) + "</table>" << true;
        row("stray rows") << "parola" + times("<tr>", 24000 * n) << true;
    }
}

} // namespace pgr::test
