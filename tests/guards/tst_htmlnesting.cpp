// The nesting check and the form against Qt's own reader: on texts made of the pieces a
// hostile book writes, the check refuses every text whose document, as Qt reads it, holds
// tables nested deeper or grids larger than a view lays out in time, and the form the
// program writes of any of them holds no such tables when Qt reads it.
#include "guards/htmlform.h"
#include "guards/htmlnesting.h"
#include "guards/htmlreference.h"
#include "tests/support/hangbound.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace pgr;
using pgr::test::WorkClock;

namespace {

// A document Qt's reader fills, which reads nothing the text names.
class ReadNothing : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The tables of a document as Qt's reader made them: how deep they nest one in the other
// and how many places their grids hold in all.
struct QtTables
{
    int depth = 0;
    qint64 places = 0;
};

QtTables tablesOf(const QTextDocument& document)
{
    QtTables tables;
    QList<std::pair<const QTextFrame*, int>> frames{{document.rootFrame(), 0}};
    while (!frames.isEmpty()) {
        const auto [frame, depth] = frames.takeLast();
        tables.depth = std::max(tables.depth, depth);
        for (const QTextFrame* child : frame->childFrames()) {
            const auto* table = qobject_cast<const QTextTable*>(child);
            if (table)
                tables.places += qint64(table->rows()) * table->columns();
            frames.append({child, table ? depth + 1 : depth});
        }
    }
    return tables;
}

QtTables qtTables(const QString& html)
{
    ReadNothing document;
    document.setHtml(html);
    return tablesOf(document);
}

// The pieces the generated texts are made of: the tables' and the blocks' tags Qt's reader
// places by their kind, and what a hostile book writes so that a guard reads them
// otherwise: names and spans in character references (by number, in hexadecimal, with
// zeros and signs, past the reader's length, without their ";"), references by name, tags
// of no name, blanks of every kind before and inside names, capitals, control bytes and
// quotes inside tags, tags closed with a "/", tables closed in their heads, cells outside
// rows, comments, declarations, CDATA, processing instructions, fragment marks, stray
// end tags and signs of the text.
const QStringList& pieces()
{
    static const QStringList all{
        // The structure.
        QStringLiteral("<table>"), QStringLiteral("</table>"), QStringLiteral("<tr>"), QStringLiteral("</tr>"),
        QStringLiteral("<td>"), QStringLiteral("</td>"), QStringLiteral("<th>"), QStringLiteral("</th>"),
        QStringLiteral("<thead>"), QStringLiteral("</thead>"), QStringLiteral("<tbody>"), QStringLiteral("</tbody>"),
        QStringLiteral("<tfoot>"), QStringLiteral("<caption>"), QStringLiteral("</caption>"),
        QStringLiteral("<td colspan=3>"), QStringLiteral("<td rowspan=3>"), QStringLiteral("<th colspan=2 rowspan=2>"),
        QStringLiteral("<p>"), QStringLiteral("</p>"), QStringLiteral("<li>"), QStringLiteral("<ul>"),
        QStringLiteral("</ul>"), QStringLiteral("<dl>"), QStringLiteral("<dt>"), QStringLiteral("<dd>"),
        QStringLiteral("<div>"), QStringLiteral("</div>"), QStringLiteral("<b>"), QStringLiteral("</b>"),
        QStringLiteral("<br>"), QStringLiteral("<img>"), QStringLiteral("<hr>"), QStringLiteral("<head>"),
        QStringLiteral("</head>"), QStringLiteral("<body>"), QStringLiteral("<qt>"), QStringLiteral("<pre>"),
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("<td/>"), QStringLiteral("<tr/>"),
        QStringLiteral("<table/>"), QStringLiteral("<title>"), QStringLiteral("</title>"), QStringLiteral("<script>"),
        QStringLiteral("</script>"), QStringLiteral("<caption><table>"), QStringLiteral("<li><table>"),
        QStringLiteral("<dd><table>"), QStringLiteral("<td colspan=99999999999>"), QStringLiteral("<td colspan=0>"),
        QStringLiteral("<col>"), QStringLiteral("<font size=3>"), QStringLiteral("<center>"), QStringLiteral("<h1>"),
        QStringLiteral("<html>"), QStringLiteral("</body>"),
        // Names, spans and end tags in references.
        QStringLiteral("<x&>"), QStringLiteral("<&#116;d>"), QStringLiteral("<&#116;r>"), QStringLiteral("<t&#x72;>"),
        QStringLiteral("<&#X54;ABLE>"), QStringLiteral("<t&#0000100;>"), QStringLiteral("<t&#00000100;>"),
        QStringLiteral("<t&#+100;>"), QStringLiteral("<t&#x0x72;>"), QStringLiteral("<t&#0x72;>"),
        QStringLiteral("<t&amp;d>"), QStringLiteral("<t&d;>"), QStringLiteral("<&#116;d&#32;>"),
        QStringLiteral("<td&>"), QStringLiteral("<x&#0;>"), QStringLiteral("<&#8490;>"), QStringLiteral("<&;>"),
        QStringLiteral("<&#;>"), QStringLiteral("<t&#100>"), QStringLiteral("<&#116;h colspan=&#51;>"),
        QStringLiteral("<td c&#111;lspan=\"&#52;\">"), QStringLiteral("<td rowspan=&amp;>"),
        QStringLiteral("</&#116;able>"), QStringLiteral("</t&#100;>"), QStringLiteral("</&#116;r>"),
        QStringLiteral("</x&>"), QStringLiteral("</&#98;>"), QStringLiteral("<&#x1F600;>"),
        QStringLiteral("<t&#55357;d>"), QStringLiteral("<td&#x9;>"), QStringLiteral("<&#116;&#100;>"),
        QStringLiteral("<td&#138;>"), QStringLiteral("<&#x74;&#x72;/>"),
        QStringLiteral("<t") + QChar(0xd800) + QStringLiteral("d>"), QStringLiteral("<td") + QChar(0xdc00) + u'>',
        QStringLiteral("<bloc\u212Aquote>"), QStringLiteral("<lin\u212A>"), QStringLiteral("<l\u0130>"),
        // Tags of no name.
        QStringLiteral("<>"), QStringLiteral("< >"), QStringLiteral("<\"\">"), QStringLiteral("<''>"),
        QStringLiteral("<=x>"), QStringLiteral("<<>"), QStringLiteral("</>"), QStringLiteral("<\"\" colspan=9>"),
        QStringLiteral("<\"\"/>"),
        // Blanks of every kind, capitals, bytes and quotes inside tags.
        QStringLiteral("<\u00a0tr>"), QStringLiteral("<\u3000td>"), QStringLiteral("<\u2029tr>"),
        QStringLiteral("<\u2028td>"), QStringLiteral("<\u200btr>"), QStringLiteral("<\ttd>"),
        QStringLiteral("<tr\u00a0x>"), QStringLiteral("<td\u2029>"), QStringLiteral("<TR>"), QStringLiteral("<Td>"),
        QStringLiteral("</TABLE>"), QStringLiteral("<TaBlE>"), QStringLiteral("<tr\"x>"), QStringLiteral("<td\"a>b\">"),
        QStringLiteral("<b\"x>\""), QStringLiteral("<tr/x>"), QStringLiteral("<td x=\">\">"),
        QString::fromUtf16(u"<tr\u0000>", 5), QStringLiteral("<td\u0001>"), QStringLiteral("<tr x='>'>"),
        QStringLiteral("<td x=<tr>>"), QStringLiteral("<td x=\"a\"y=\"b\">"), QStringLiteral("<td / >"),
        QStringLiteral("<tr x=1/>"), QStringLiteral("<td x=/>"),
        // Comments, declarations and instructions.
        QStringLiteral("<!-- <tr><td> -->"), QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<![CDATA[<tr>]]>"),
        QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<!x <td>>"), QStringLiteral("<!---->"),
        QStringLiteral("<!--StartFragment-->"), QStringLiteral("<!--EndFragment-->"),
        // Text.
        QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("&nbsp;"), QStringLiteral("&#32;"),
        QStringLiteral("\n"), QStringLiteral("1 > 2"), QStringLiteral("&"), QStringLiteral("&amp;"),
        QStringLiteral("parola ")};
    return all;
}

// A text of a few dozen pieces, some repeated (grids grow by repetition), some with a
// stray byte put into them; a few of those texts one after the other, for the bound of a
// few pages; some of them torn (a run cut out, a run written again and again).
QString generated(QRandomGenerator& random)
{
    const QStringList& all = pieces();
    static const QString stray = QString::fromUtf16(u"<>\"'=/&#; \u00a0\u3000\u2028\u2029\u200b\u0001-!?tdr");
    const auto some = [&random, &all] {
        QString html;
        const int count = int(random.bounded(4, 48));
        for (int i = 0; i < count; ++i) {
            QString piece = all.at(int(random.bounded(qsizetype(all.size()))));
            if (random.bounded(6) == 0)
                piece.insert(int(random.bounded(piece.size() + 1)), stray.at(int(random.bounded(stray.size()))));
            const int times = random.bounded(4) == 0 ? int(random.bounded(2, 14)) : 1;
            html += piece.repeated(times);
        }
        return html;
    };
    QString html = some();
    for (int more = random.bounded(5) == 0 ? int(random.bounded(1, 7)) : 0; more > 0; --more)
        html += some();
    if (random.bounded(5) == 0 && !html.isEmpty()) {
        const int at = int(random.bounded(html.size()));
        const int length = int(random.bounded(1, 12));
        if (random.bounded(2) == 0)
            html.remove(at, length);
        else
            html.insert(int(random.bounded(html.size() + 1)),
                        html.mid(at, length).repeated(int(random.bounded(1, 30))));
    }
    return html;
}

// `html` written so that a failure message shows it: control bytes and blanks other than
// the space as references.
QString shown(const QString& html)
{
    QString out;
    for (const QChar c : html) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || (c.isSpace() && c != u' '))
            out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

QString times(const char* text, int n)
{
    return QString::fromUtf8(text).repeated(n);
}

} // namespace

class TestHtmlNesting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many generated texts: wherever Qt's document of one holds tables nested deeper than
    // kMaxHtmlTableNesting or more places than a view of a title or of a few pages lays
    // out, the walk refuses it already, and so does the check. The seed is fixed: a
    // failure shows again, with its text.
    void theCheckIsNoLaxerThanQtsReader()
    {
        QRandomGenerator random(20240115);
        QStringList laxer;
        int beyond = 0;
        int within = 0;
        for (int i = 0; i < 4000; ++i) {
            const QString html = generated(random);
            const QtTables tables = qtTables(html);
            for (const int mostCells : {kMaxHtmlTitleCells, kMaxHtmlTableCells}) {
                const bool beyondQt = tables.depth > kMaxHtmlTableNesting || tables.places > mostCells;
                (beyondQt ? beyond : within) += 1;
                if (beyondQt && !htmlNestsTooDeep(html, mostCells) && laxer.size() < 8)
                    laxer.append(QStringLiteral("%1 places, %2 deep, bound %3: %4")
                                     .arg(tables.places)
                                     .arg(tables.depth)
                                     .arg(mostCells)
                                     .arg(shown(html)));
            }
        }
        QVERIFY2(laxer.isEmpty(), qPrintable(laxer.join(QLatin1String("\n"))));
        // The texts try both sides of the bounds.
        QVERIFY(beyond > 100);
        QVERIFY(within > 100);
    }

    // The same generated texts, each written again in the program's form: Qt's reading of
    // the form holds no table nested deeper than kMaxHtmlTableNesting and no more places
    // than the view's bound, whatever Qt made of the text as it was written.
    void theFormIsWithinTheBounds()
    {
        QRandomGenerator random(20240115);
        QStringList beyond;
        for (int i = 0; i < 4000; ++i) {
            const QString html = generated(random);
            for (const int mostCells : {kMaxHtmlTitleCells, kMaxHtmlTableCells}) {
                HtmlFormBounds bounds;
                bounds.mostCells = mostCells;
                const QtTables tables = qtTables(htmlForm(html, bounds));
                if ((tables.depth > kMaxHtmlTableNesting || tables.places > mostCells) && beyond.size() < 8)
                    beyond.append(QStringLiteral("%1 places, %2 deep, bound %3: %4")
                                      .arg(tables.places)
                                      .arg(tables.depth)
                                      .arg(mostCells)
                                      .arg(shown(html)));
            }
        }
        QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1String("\n"))));
    }

    // The shapes that parted the check from Qt's reader before, each small, and beside them
    // the same grids within the bounds: the check refuses the first in a moment, before Qt's
    // reader builds anything, and lets the others through.
    void shapesQtReadsOtherwise_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("tooDeep");
        QTest::newRow("an entity in a tag's name before rows")
            << times("<td>", 300) + "<x&>" + times("<tr>", 300) + "x" << true;
        QTest::newRow("a cell written in references") << times("<&#116;d>", 300) + times("<tr>", 300) + "x" << true;
        QTest::newRow("empty tags before a row")
            << "<table>" + times("<>", 300) + "<tr>" + times("<td>", 300) + "x" << true;
        QTest::newRow("empty tags before cells")
            << "<table><tr>" + times("<>", 300) + "<td>" + times("<tr>", 300) << true;
        QTest::newRow("three runs of empty tags and cells")
            << ("<table>" + times("<>", 200) + "<tr>" + times("<td>", 200) + "x").repeated(3) << true;
        QTest::newRow("empty tags with a blank after a comment")
            << "<table>" + times("<><!-- -->  ", 300) + "<tr>" + times("<td>", 300) + "x" << true;
        QTest::newRow("a table closed in references")
            << "<table><tr>" + times("<td>", 300) + "<td><table></&#116;able>" + times("<tr>", 300) << true;
        QTest::newRow("a span in references")
            << "<table><tr><td colspan=&#49;&#48;&#48;&#48;>x" + times("<tr>", 300) << true;
        QTest::newRow("a tag of no name as a sign of the text")
            << "<table><tr><td>se a <> b" + times("<td>x", 30) + times("<tr><td>y", 30) << false;
        QTest::newRow("a cell written in references, within the bounds")
            << times("<&#116;d>", 30) + times("<tr>", 30) + "x" << false;
        QTest::newRow("an entity in a tag's name, within the bounds") << "<table><tr><td>a<x&>b</x&><td>c" << false;
    }
    void shapesQtReadsOtherwise()
    {
        QFETCH(QString, html);
        QFETCH(bool, tooDeep);
        WorkClock clock;
        QCOMPARE(htmlNestsTooDeep(html), tooDeep);
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed())));
        const QtTables tables = qtTables(html);
        QCOMPARE(tables.places > kMaxHtmlTableCells, tooDeep);
    }

    // A character reference is read as Qt's reader reads it in the text: a number (in
    // decimal, in hexadecimal, with zeros and signs, at the text's end without its ";", of
    // the code page's numbers and past the surrogates' range), and not past nine characters,
    // a blank or anything a name or a number does not hold; a name to its ";", as it is
    // written (the reader gives one character for it, or reads it as it stands).
    void referencesReadAsQtReads_data()
    {
        QTest::addColumn<QString>("reference");
        for (const char* reference : {"&#116;",     "&#x74;",        "&#X74;",    "&#000116;",
                                      "&#0000116;", "&#00000116;",   "&#+116;",   "&#-116;",
                                      "&#x+74;",    "&#x0x74;",      "&#0x74;",   "&#116",
                                      "&#116x",     "&amp;",         "&AMP;",     "&nbsp;",
                                      "&apos;",     "&lt;",          "&#138;",    "&#65536;",
                                      "&#1114112;", "&#4294967297;", "&amp",      "& amp;",
                                      "&#116 ;",    "&#;",           "&;",        "&#x;",
                                      "&Kappa;",    "&#8490;",       "&#x1F600;", "&#55357;",
                                      "&abcdefgh;", "&abcdefghi;",   "&ab>c;",    "&#1 1;",
                                      "&#32;",      "&lcub;",        "&#123;",    "&x",
                                      "&"})
            QTest::newRow(reference) << QString::fromLatin1(reference);
        QTest::newRow("a no-break space inside") << QStringLiteral("&#11\u00a06;");
    }
    void referencesReadAsQtReads()
    {
        QFETCH(QString, reference);
        for (const QString& text :
             {QStringLiteral("[") + reference + QStringLiteral("]"), QStringLiteral("[") + reference}) {
            ReadNothing document;
            document.setHtml(text);
            const QString qt = document.toRawText();
            const HtmlReference read = htmlReferenceAt(text, 1);
            const QString rest = text.mid(read.end);
            if (!read.named) {
                QCOMPARE(QStringLiteral("[") + read.chars + rest, qt);
                continue;
            }
            QCOMPARE(read.chars + rest, text.mid(1));
            QVERIFY2(qt == text || (qt.size() == rest.size() + 2 && qt.endsWith(rest)), qPrintable(qt));
        }
    }

    // Texts whose style sheets cost Qt's reader most when it read them as written: a few
    // rules, Qt's own sheet of the text areas on a long text, rules that climb, class rules
    // over many elements, a sheet read again at every end tag, many style elements. The
    // check and the form each read them at once, and Qt reads the form at once (the form
    // applies the sheets itself, its plain selectors alone, and hands Qt none).
    void styleSheetsCount_data()
    {
        QTest::addColumn<QString>("html");
        const auto numbered = [](const char* piece, int n) {
            QString text;
            for (int i = 0; i < n; ++i)
                text += QString::fromUtf8(piece).arg(i);
            return text;
        };
        const QString deep = times("<b>", 60) + "x" + times("</b>", 60);
        const QString qtSheet =
            QStringLiteral("p, li { white-space: pre-wrap; }\nhr { height: 1px; border-width: 0; }\n"
                           "li.unchecked::marker { content: \"\\2610\"; }\n"
                           "li.checked::marker { content: \"\\2612\"; }\n");
        QTest::newRow("a few rules") << "<style>p { color: red } .nota { font-weight: bold }</style>" + deep;
        QTest::newRow("Qt's own sheet on a long text area")

            << "<html><head><style>" + qtSheet + "</style></head><body>" +
                   times("<p style=\"margin:0\"><span style=\"color:#ff0000\">parola</span> voce</p>", 8000) +
                   "</body></html>";
        QTest::newRow("a rule that climbs, over a short text")
            << "<style>.z1 * { color: red }</style>" + deep.repeated(5);
        QTest::newRow("rules that climb, 16 KB")
            << "<style>" + numbered(".z%1 * { color: red }", 100) + "</style>" + deep.repeated(40);
        QTest::newRow("rules that climb, written in references")

            << "<style>" + numbered(".z%1&#32;*&#32;&#123; color: red &#125;", 100) + "</style>" + deep.repeated(40);
        QTest::newRow("class rules over many elements")
            << "<style>" + numbered(".c%1 { color: red }", 2000) + "</style>" + times("<b>x</b>", 4000);
        QTest::newRow("a style element read again at every end tag")
            << "<style>.z * { color: red }" + times("</x>", 20) + "</style>" + deep.repeated(40);
        QTest::newRow("many style elements") << times("<style>p { color: red }</style>", 2000) + "x";
    }
    void styleSheetsCount()
    {
        QFETCH(QString, html);
        WorkClock clock;
        static_cast<void>(htmlNestsTooDeep(html));
        ReadNothing document;
        document.setHtml(htmlForm(html, HtmlFormBounds()));
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(document.toPlainText().contains(u'x') || document.toPlainText().contains(QLatin1String("parola")));
    }
};

QTEST_MAIN(TestHtmlNesting)
#include "tst_htmlnesting.moc"
