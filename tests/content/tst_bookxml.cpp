// The one way every reader parses a book's XML files, and the depth of the HTML of
// their texts: nesting deeper than any book's is refused before a tree is built.
#include "content/bookxml.h"

#include <QDomDocument>
#include <QTest>

using pgr::kMaxBookNesting;
using pgr::kMaxHtmlTableNesting;

namespace {

// `levels` elements nested one in the other, the innermost holding "x".
QByteArray nested(int levels, const QByteArray& tag = "a")
{
    // Two levels give "<a><a>x</a></a>". The end tag repeats `tag` as it stands, so it has to be a
    // bare name without attributes.
    return ("<" + tag + ">").repeated(levels) + "x" + ("</" + tag + ">").repeated(levels);
}

} // namespace

// The first two tests parse XML into a QDomDocument and look at what is left in it. The third
// builds no document and asks for a yes or no about a text, where depth is just one of several
// limits.
class TestBookXml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nesting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        // This row and the next lie directly on either side of the limit, so a count that is off
        // by one fails one of them.
        QTest::newRow("as deep as a book goes") << nested(kMaxBookNesting) << true;
        QTest::newRow("a level deeper") << nested(kMaxBookNesting + 1) << false;
        QTest::newRow("8,000 levels (56 KB)") << nested(8000) << false;
        // This text is not well-formed either, yet nesting() expects the message about depth: the
        // limit has to be noticed before the end of the text is reached.
        QTest::newRow("only the opening tags of 8,000 levels") << QByteArray("<a>").repeated(8000) << false;
        // Depth is what counts, not the number of elements: 20,000 siblings in one root are two
        // levels deep.
        QTest::newRow("siblings do not add up") << "<r>" + QByteArray("<a/>").repeated(20000) + "</r>" << true;
        // Each of the three parts holds 500 opening tags, so counting the tags of just one of them
        // would already refuse the file.
        QTest::newRow("markup in a CDATA, a comment or an instruction is text")
            << "<r><![CDATA[" + QByteArray("<a>").repeated(500) + "]]><!--" + QByteArray("<a>").repeated(500) +
                   "--><?pi " + QByteArray("<a>").repeated(500) + "?></r>"
            << true;
        // The root and 60 prefixed elements make 61 levels, below the limit, so neither the
        // declaration nor the DOCTYPE may get in the way.
        QTest::newRow("a declaration and prefixes")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r><r xmlns:p=\"urn:p\">" + nested(60, "p:a") +
                   "</r>"
            << true;
    }
    void nesting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        // Files are read from bytes and from text already decoded. Both forms have to agree on
        // every row.
        for (const bool text : {false, true}) {
            QDomDocument document;
            pgr::BookXmlError error;
            const bool parsed = text ? pgr::parseBookXml(document, QString::fromUtf8(bytes), &error)
                                     : pgr::parseBookXml(document, bytes, &error);
            QCOMPARE(parsed, read);
            if (read) {
                QVERIFY(error.message.isEmpty());
                QVERIFY(!document.documentElement().isNull());
                continue;
            }
            // Refused as a file that is not well-formed is, with nothing of it kept.
            QVERIFY(error.message.contains(QStringLiteral("nested deeper than 64 levels")));
            // None of the refused rows contains a line break, so the place is on the first line.
            // The allowed levels fill 3 characters each with their "<a>", and the error lies
            // beyond them.
            QCOMPARE(error.line, 1);
            QVERIFY(error.column > kMaxBookNesting * 3);
            // What is left is a document without a root element: it is not null itself, so callers
            // have to look at documentElement() to see that nothing was read.
            QVERIFY(!document.isNull());
            QVERIFY(document.documentElement().isNull());
            QVERIFY(document.toString().isEmpty());
        }
    }

    // What the readers did before stays: a malformed file reads as far as Qt's parser
    // gets, with its message; a shallow tree read earlier is replaced; namespaces on
    // request.
    void asQtParses()
    {
        QDomDocument document;
        // Leaves a tree in `document`, so that the readings after it have something old to
        // replace.
        QVERIFY(pgr::parseBookXml(document, QByteArray("<old><a/></old>")));
        pgr::BookXmlError error;
        // The wrong end tag comes before the 200 levels, and the first error in the file is the
        // one reported: Qt's own message, not the one about depth.
        QVERIFY(!pgr::parseBookXml(document, "<r><b></r>" + nested(200), &error));
        QVERIFY(!error.message.contains(QStringLiteral("nested")));
        QVERIFY(!error.message.isEmpty());
        QVERIFY(!pgr::parseBookXml(document, nested(100)));
        // Nothing of an earlier reading may remain after a refusal, or a caller would take the
        // previous file's tree for this one.
        QVERIFY(document.documentElement().isNull());

        const QByteArray prefixed = "<r xmlns:dc=\"urn:dc\"><dc:title>T</dc:title></r>";
        QVERIFY(pgr::parseBookXml(document, prefixed));
        QCOMPARE(document.documentElement().firstChildElement().tagName(), QStringLiteral("dc:title"));
        // By default the prefix stays part of the tag name. The last argument turns on namespaces,
        // and the name then splits into a local name and a URI.
        QVERIFY(pgr::parseBookXml(document, prefixed, nullptr, true));
        QCOMPARE(document.documentElement().firstChildElement().localName(), QStringLiteral("title"));
        QCOMPARE(document.documentElement().firstChildElement().namespaceURI(), QStringLiteral("urn:dc"));
    }

    // What Qt's rich text nests, and what it does not: each shape at two sizes.
    void htmlNesting_data()
    {
        // Despite its name the column also covers the limits on table cells, font faces and
        // anchors, not just depth.
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("tooDeep");
        const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
        // A table of `cells` cells in a row at each of `levels` levels, the next level in the last.
        const auto tables = [](int levels, int cells) {
            // Each level has `cells` closed cells and one more that stays open for the next level,
            // so tables(2, 2) holds 2 x 3 = 6 cells.
            const QString level =
                QStringLiteral("<table border=1><tr>") + QStringLiteral("<td>parola</td>").repeated(cells) + "<td>";
            return level.repeated(levels) + "x" + QStringLiteral("</td></tr></table>").repeated(levels);
        };
        QTest::newRow("as deep as a book goes") << QString::fromLatin1(nested(kMaxBookNesting, "b")) << false;
        QTest::newRow("a level deeper") << QString::fromLatin1(nested(kMaxBookNesting + 1, "b")) << true;
        // Bold text costs 7 characters a level, which gives the 266 KB.
        QTest::newRow("38,000 bold levels (266 KB)") << QString::fromLatin1(nested(38000, "b")) << true;
        // An element that is never closed stays open to the end of the text, so 65 of them are one
        // level too many.
        QTest::newRow("never closed") << times("<div>x", 65) << true;
        QTest::newRow("in capitals, with attributes") << times("<SPAN style=\"color: red\">", 65) << true;
        // Neither the ">" nor the "</b>" inside the quotes ends anything, and all 65 elements stay
        // open.
        QTest::newRow("a sign in a quoted value") << times("<b title=\"x></b>\">", 65) << true;
        // A quote in the middle of an unquoted value starts no quoted text. The tag ends at the
        // next ">", and the end tag in capitals closes it.
        QTest::newRow("a quote in an unquoted value") << times("<b class=a'b>x</B>", 5000) << false;
        QTest::newRow("closed one by one") << times("<b>x</b>", 5000) << false;
        // The end tag closes the <i> and <u> opened inside as well, so each repeat starts again
        // from no depth at all.
        QTest::newRow("closed with what was opened inside") << times("<b><i><u>x</b>", 5000) << false;
        QTest::newRow("closed in the tag") << times("<b/>", 5000) << false;
        QTest::newRow("holding nothing") << times("<br><img src=\"a.png\"><hr><meta name=x>", 5000) << false;
        // A new paragraph, list item, row or cell ends the one before it. The 1,000 cells also
        // stay below the limit on cells.
        QTest::newRow("closed by the next")
            << times("<p>a", 5000) + "<ul>" + times("<li>a", 5000) + "</ul><table>" + times("<tr><td>a", 1000) << false;
        QTest::newRow("end tags of nothing") << times("</b>", 500) + times("<b>", 60) << false;
        QTest::newRow("comments and declarations")
            << "<!DOCTYPE html><!-- " + times("<b>", 500) + " -->< !-- " + times("<b>", 500) + " --><p>a</p>" << false;
        QTest::newRow("a plain text") << QStringLiteral("Una voce senza markup.") << false;

        // Tables: each level lays out what it holds a few times over.
        QTest::newRow("4 nested tables") << tables(kMaxHtmlTableNesting, 6) << false;
        // One level past the limit on tables, though neither the general depth nor the number of
        // cells would refuse it.
        QTest::newRow("5 nested tables") << tables(kMaxHtmlTableNesting + 1, 6) << true;
        QTest::newRow("11 nested tables (1.5 KB)") << tables(11, 6) << true;
        QTest::newRow("20 nested tables (0.8 KB)") << tables(20, 1) << true;
        QTest::newRow("tables side by side") << tables(2, 2).repeated(170) << false;
        QTest::newRow("a table in each row's table") << times("<table><tr>", 5) << true;
        // This row and the next three hold no <table> at all. Cells that stand after a row end, in
        // a body or in a caption without a table count as nested tables, and five of them are one
        // too many.
        QTest::newRow("a cell after each stray row end") << times("<td>x</tr>", 5) << true;
        QTest::newRow("a cell after each stray row end, doubled") << times("<td>x</tr>", 10) << true;
        QTest::newRow("a cell in each stray table body") << times("<tbody><td>", 5) << true;
        QTest::newRow("a cell in each stray caption") << times("<caption><td>", 5) << true;
        // In this order the cells and tables do not nest in one another, and 1,000 cells are still
        // within the limit.
        QTest::newRow("a cell and a table, one after the other") << times("<td><table>", 1000) << false;
        // Rows without a cell take up no place in a grid, so their number does not matter.
        QTest::newRow("stray rows") << times("<tr>", 24000) << false;
        QTest::newRow("stray rows, doubled") << times("<tr>", 48000) << false;
        QTest::newRow("stray cells") << times("<td>x", 500) + times("<th>x", 500) << false;
        QTest::newRow("stray table parts") << times("<tbody><thead><tfoot><caption><dd><dt>", 5000) << false;
        // Qt lays out every place of a grid; a text's tables hold a page or a few of them.
        QTest::newRow("the most cells of a text") << "<table>" + times("<tr><td>x<td>y", 512) << false;
        // 512 rows of two cells are the 1,024 a text may have; this is the 1,025th.
        QTest::newRow("a cell more") << "<table>" + times("<tr><td>x<td>y", 512) + "<tr><td>z" << true;
        // Cells add up over all tables of a text: 171 times 6 is 1,026, while the 170 repeats
        // further up make 1,020 and pass.
        QTest::newRow("cells of many tables") << tables(2, 2).repeated(171) << true;
        QTest::newRow("cells in a row") << "<table><tr>" + times("<td>x", 80000) << true;
        // Just 300 cells are written, but the grid is 300 columns by 301 rows, or 90,300 places.
        // The next row has 3 columns by 301 rows, or 903, and passes.
        QTest::newRow("empty rows after the cells")
            << "<table><tr>" + times("<td>", 300) + "x" + times("<tr>", 300) << true;
        QTest::newRow("empty rows after a few cells")
            << "<table><tr>" + times("<td>", 3) + "x" + times("<tr>", 300) << false;
        // Where a table ends in the head of the table around it, Qt goes on in its last
        // cell: the next table nests in it.
        QTest::newRow("tables ending in their heads") << times("<td>a<thead><td>b</thead>", 3) << true;
        // Both tables of a repeat are closed again before the next one starts, so nothing nests
        // beyond two, and 600 cells are allowed.
        QTest::newRow("a table ending in the cell around it")
            << times("<table><tr><td>a<table><tr><td>b</td></tr></table>c</td></tr></table>", 300) << false;

        // Paragraphs and list items close only one of their kind, or a paragraph.
        QTest::newRow("a list item in each paragraph") << times("<p><li>", 1000) << true;
        QTest::newRow("a list item in each paragraph, doubled") << times("<p><li>", 2000) << true;
        // Neither kind closes the other here, so 33 pairs make 66 levels, two more than allowed.
        // The other rows with 33 pairs count the same way.
        QTest::newRow("a paragraph in each list item") << times("<li>a<p>b", 33) << true;
        // The next paragraph closes the one before it together with the bold text left open
        // inside.
        QTest::newRow("paragraphs closing bold text") << times("<p><b>x", 5000) << false;
        QTest::newRow("a paragraph in each division") << times("<div><p>", 33) << true;
        QTest::newRow("a paragraph inside a head") << times("<head><p>", 33) << true;
        QTest::newRow("a paragraph inside a style") << times("<style><p>", 33) << true;
        QTest::newRow("options") << times("<option>", 65) << true;
        QTest::newRow("lists in definitions") << times("<dl><dd>", 33) << true;

        // Qt keeps each font and anchor in a format of its own, told from the others one by one.
        const auto distinct = [](const char* piece, int n) {
            // Numbers run from 0 to n - 1, so n pieces carry n different values: 33 faces are f0
            // to f32.
            QString text;
            for (int i = 0; i < n; ++i)
                text += QString::fromUtf8(piece).arg(i);
            return text;
        };
        QTest::newRow("as many faces as a text names") << distinct("<font face=\"f%1\">x</font>", 32) << false;
        // The 33rd different face is refused.
        QTest::newRow("a face more") << distinct("<font face=\"f%1\">x</font>", 33) << true;
        // Different faces are counted, not the places that use them.
        QTest::newRow("one face again and again") << times("<font face=\"f\">x</font>", 5000) << false;
        // Faces named in styles count like those of <font>. The rows that follow name them in the
        // short "font" property, behind a character reference, in a style sheet and with an escape
        // in the property's name.
        QTest::newRow("font families of styles")
            << distinct("<span style=\"color:red; font-family:f%1\">x</span>", 33) << true;
        QTest::newRow("fonts of styles") << distinct("<span style=\"font:italic %1px f\">x</span>", 33) << true;
        // "&#58;" is the colon, so the style has to be decoded before it is searched for
        // properties.
        QTest::newRow("a style written in references")
            << distinct("<span style=\"font-family&#58;f%1\">x</span>", 33) << true;
        QTest::newRow("font families of a style sheet")
            << "<style>" + distinct(".c%1 { font-family: f%1 }", 33) + "</style><p class=c1>x</p>" << true;
        // The text holds a single backslash, as C++ halves the two written here. In CSS
        // "f\ont-family" is another spelling of "font-family".
        QTest::newRow("a property with escapes")
            << "<style>" + distinct(".c%1 { f\\ont-family: f%1 }", 33) + "</style>" << true;
        // Sizes alone name no face, so even 5,000 of them pass.
        QTest::newRow("font sizes of styles") << distinct("<span style=\"font-size:%1px\">x</span>", 5000) << false;
        // Qt's reader applied every style sheet to every element after it (20,000 of them held
        // it for half a minute); the program's own reader applies them, and Qt reads none.
        QTest::newRow("a few style sheets") << times("<style>p { color: red }</style>", 20) << false;
        QTest::newRow("many style sheets") << times("<style>p { color: red }</style>", 20000) << false;
        QTest::newRow("as many anchors as a text names") << distinct("<a name=\"n%1\">x</a>", 2048) << false;
        QTest::newRow("an anchor more") << distinct("<a name=\"n%1\">x</a>", 2049) << true;
        // An id makes a place to jump to just as a named anchor does, and counts towards the same
        // 2,048.
        QTest::newRow("ids") << distinct("<p id=\"n%1\">x</p>", 2049) << true;

        // Tags as Qt reads them.
        QTest::newRow("a blank after <") << times("< b>", 65) << true;
        QTest::newRow("a blank after <, 38,000 times") << times("< b>", 38000) << true;
        QTest::newRow("a tab after <") << times("<\tb>", 65) << true;
        QTest::newRow("a no-break space after <") << times("<\u00a0b>", 65) << true;
        QTest::newRow("an ideographic space after <") << times("<\u3000b>", 65) << true;
        QTest::newRow("a line separator after <") << times("<\u2028b>", 65) << true;
        // After this separator no element is opened, unlike after the other blanks tried here, so
        // even 5,000 repeats have no depth.
        QTest::newRow("a paragraph separator after <") << times("<\u2029b>", 5000) << false;
        QTest::newRow("a zero-width space after <") << times("<\u200bb>", 65) << true;
        // A "<" followed by anything but a letter can open an element too once a ">" comes. Each
        // repeat has one, which makes 70.
        QTest::newRow("signs of the text") << times("1 < 2 <3 <> < b ", 70) << true;
        // Without any ">" no tag is ever complete, and the signs remain text.
        QTest::newRow("a sign with no end") << times("1 < 2 ", 5000) << false;
        // Qt's reader held what follows these; the program's reader closes them at once.
        QTest::newRow("elements that hold nothing") << times("<input><wbr><link><col>", 17) << false;
        // Tags inside a script or a style count like any others, although a browser would take
        // them for plain text.
        QTest::newRow("markup in a script") << "<script>" + times("<b>", 65) + "</script>" << true;
        QTest::newRow("markup in a style") << "<style>" + times("<b>", 65) + "</style>" << true;
        QTest::newRow("instructions") << times("<?x?>", 65) << true;
        // The slash before the ">" closes an instruction at once; the "?" in the row above does
        // not.
        QTest::newRow("instructions closed with a /") << times("<?x/>", 5000) << false;
        // Quotes do not protect a ">" in a declaration. It ends there, and the five tables after
        // it are markup that nests too deep.
        QTest::newRow("a declaration ends at its first >") << "<!x a=\">" + tables(5, 1) + "\">" << true;
        // A blank after the slash keeps the end tag from closing the element, while a blank before
        // the slash, in the next row, does no harm.
        QTest::newRow("an end tag with a blank") << times("<b>x</ b>", 65) << true;
        QTest::newRow("an end tag after a blank") << times("<b>x< /b>", 5000) << false;
        QTest::newRow("an end tag with attributes") << times("<b>x</B x=\">\">", 5000) << false;
        QTest::newRow("quoted names") << times("<\"b\">x</'B'>", 5000) << false;
        // The slash becomes part of the name here, so "</b>" does not match and all 65 stay open.
        QTest::newRow("a name with a slash") << times("<b/x>y</b>", 65) << true;
        // A slash closes a tag only in certain places. Within a quoted value, a quoted name or an
        // unquoted value it does not; right after the "=" or alone among the attributes it does,
        // as the rows down to that one show.
        QTest::newRow("a slash in a quoted value") << times("<b x=\"/\">", 65) << true;
        QTest::newRow("a slash in a quoted name") << times("<b \"x/\">", 65) << true;
        QTest::newRow("a slash in an unquoted value") << times("<b x=a/b>", 65) << true;
        QTest::newRow("a slash after a value") << times("<b x=/>", 5000) << false;
        QTest::newRow("a slash among the attributes") << times("<b / x>", 5000) << false;
        QTest::newRow("a tag in a tag") << times("<b<i>", 65) << true;
        QTest::newRow("a closed tag in a tag") << times("<b<i/>", 5000) << false;
        // "&#116;" is the letter t, so each piece is a cell followed by a stray row end, which
        // nests tables as in the rows above.
        QTest::newRow("an entity in a name") << times("<&#116;d/></tr>", 5) << true;
        // The reader reads the references of an end tag's name: "</&#98;>" closes a <b>.
        QTest::newRow("an entity in an end tag") << times("<b>x</&#98;>", 65) << false;
        // "&#99;" is the letter c, and an end tag of another name leaves the <b> open.
        QTest::newRow("an entity in an end tag of another name") << times("<b>x</&#99;>", 65) << true;
        QTest::newRow("a document start leaves the head")
            << times("<head><qt/>", 5000) + times("<head><body/>", 5000) << false;

        // Spans: a table is laid out on a grid of its rows by its widest row.
        QTest::newRow("a wide cell over a thousand rows")
            << "<table><tr><td colspan=64>x" + times("<tr><td>x", 1000) + "</table>" << true;
        // 64 columns by 1,001 rows make 64,064 places from about a thousand cells. The value " +64
        // " is read as 64 despite its blanks and sign.
        QTest::newRow("a wide cell over a thousand rows, written otherwise")
            << "<table><tr><TD COLSPAN=\" +64 \">x" + times("<tr><td>x", 1000) + "</table>" << true;
        // With the first span the grid would be 1 by 1,001 and pass; it is refused because the
        // last one counts.
        QTest::newRow("the last of two spans")
            << "<table><tr><td colspan=1 colspan=64>x" + times("<tr><td>x", 1000) << true;
        // "&#52;" is the digit 4, so the value is 64 once decoded.
        QTest::newRow("a span written in references")
            << "<table><tr><td colspan=\"6&#52;\">x" + times("<tr><td>x", 1000) << true;
        QTest::newRow("a wide header cell") << "<table><tr><th colspan=64>x" + times("<tr><td>x", 1000) << true;
        QTest::newRow("a wide cell in a table it brings") << "<td colspan=64>x" + times("<tr><td>x", 1000) << true;
        QTest::newRow("wide cells in stray rows") << times("<tr><td colspan=100000>x", 20) << true;
        // The 300 cells alone would pass. Each reaches down through the rows below and pushes
        // their cells one column on, so the last row is 300 wide and the grid has 90,000 places.
        QTest::newRow("cells spanning down") << "<table>" + times("<tr><td rowspan=1000>x", 300) + "</table>" << true;
        // A span of zero, below zero or without a number counts as one: 2 columns by 501 rows are
        // 1,002 places, just within the limit.
        QTest::newRow("spans that do not read")
            << "<table><tr><td colspan=0 rowspan=x>x<td colspan=-5>" + times("<tr><td>x", 500) + "</table>" << false;
        // 5 columns by 201 rows make 1,005 places, so an ordinary table with a title row still
        // passes.
        QTest::newRow("a header over a table")
            << "<table><tr><th colspan=5>titolo" + times("<tr><td>a<td>b<td>c<td>d<td>e", 200) + "</table>" << false;
        // 500 rows of two columns are 1,000 places: the second row of a pair has its first place
        // filled from above.
        QTest::newRow("cells spanning two rows")
            << "<table>" + times("<tr><td rowspan=2>a<td>b<tr><td>c", 250) + "</table>" << false;
        QTest::newRow("a span on no cell") << times("<b colspan=100000>x</b>", 100) << false;

        // The reader takes only what lies between the marks: what comes before does not count.
        QTest::newRow("a fragment") << times("<b>", 4) + "<!--StartFragment-->" + times(R"(<i>x</i><u>)", 50) + "</b>" +
                                           times("<u>", 50)
                                    << true;
        // The end mark does not end the count, so the 65 elements behind it are one too many.
        QTest::newRow("what follows a fragment counts too")
            << "<!--StartFragment-->x<!--EndFragment-->" + times("<b>", 65) << true;
    }
    void htmlNesting()
    {
        QFETCH(QString, html);
        QFETCH(bool, tooDeep);
        QCOMPARE(pgr::htmlNestsTooDeep(html), tooDeep);
    }
};

// No screen or fonts are needed, since the tests parse XML and examine strings without laying out
// any text.
QTEST_GUILESS_MAIN(TestBookXml)
#include "tst_bookxml.moc"
