// The program's own reader of outside rich text and the form it writes again for Qt.
#include "guards/htmlform.h"
#include "tests/support/hostiletext.h"
#include "tests/support/sameformats.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using pgr::htmlForm;
using pgr::HtmlFormBounds;
using namespace pgr::test;

namespace {

// The bounds of a view of pages that shows every picture under its own name.
HtmlFormBounds pages()
{
    // Only the picture callback is set here; it hands back the name it is given. A test that needs
    // another bound, such as widestWord or linkedSheet, takes this value and changes its own copy.
    HtmlFormBounds bounds;
    bounds.picture = [](const QString& name) { return name; };
    return bounds;
}

// A text area's text as the program's editors write it (Qt's own writing of a document).
QString writtenByTheEditor()
{
    // The text is built through a cursor so that one document holds runs of several formats, an
    // aligned block, a numbered list and a table. The order of the calls matters, because each
    // insertion starts where the cursor was left by the one before.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Appunti "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("in grassetto"), bold);
    QTextCharFormat coloured;
    coloured.setForeground(QColor(0x12, 0x34, 0x56));
    coloured.setFontItalic(true);
    coloured.setFontPointSize(18);
    cursor.insertText(QStringLiteral(" e colorati"), coloured);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    underlined.setFontFamilies({QStringLiteral("DejaVu Serif")});
    cursor.insertText(QStringLiteral("al centro"), underlined);
    // createList turns the block the cursor stands in into the first item, so a new block comes
    // first. Its fresh format also keeps the centring of "al centro" out of the list.
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(QTextListFormat::ListDecimal);
    // The empty character format stops the underline and the face of "al centro" from running on
    // into the items.
    cursor.insertText(QStringLiteral("primo"), QTextCharFormat());
    // Without a format of its own the new block takes that of the block before, list included, so
    // "secondo" becomes the second item.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("secondo"));
    // A fresh block format belongs to no list, so the table stands after the list and not inside
    // its last item. insertTable then leaves the cursor in the first cell, where "cella" goes.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertTable(2, 2);
    cursor.insertText(QStringLiteral("cella"));
    return document.toHtml();
}

// The rich texts of the XML files of `data`.
QList<QPair<QString, QString>> carriedTextsIn(const QString& data)
{
    QList<QPair<QString, QString>> texts;
    // The greedy match runs from the first opening tag of a file to its last closing one, so a
    // file gives at most one passage, with whatever lies between. The rubric and CDATA patterns
    // are lazy and give one text for each block. In all three the dot must match line ends too, as
    // the blocks may span many lines.
    static const QRegularExpression passage(QStringLiteral("<hottextInteraction.*</hottextInteraction>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rubric(QStringLiteral("<rubricBlock.*?</rubricBlock>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cdata(QStringLiteral("<!\\[CDATA\\[(.*?)\\]\\]>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QDirIterator it(data, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString name = QDir(data).relativeFilePath(path);
        for (const QRegularExpression* pattern : {&passage, &rubric}) {
            // Passages and rubrics keep their own outer tags (capture 0), so the form is also
            // tried on elements that are not HTML. A CDATA section gives only its inside (capture
            // 1), without the XML wrapping.
            for (auto match = pattern->globalMatch(text); match.hasNext();)
                texts.append({name, match.next().captured(0)});
        }
        for (auto match = cdata.globalMatch(text); match.hasNext();)
            texts.append({name, match.next().captured(1)});
    }
    return texts;
}

// The passages and titles of the QTI exercises and the glossaries' entries and
// introductions the tests and the sample book carry.
QList<QPair<QString, QString>> carriedTexts()
{
    QList<QPair<QString, QString>> texts;
    for (const QString& data : {dataPath(QString()), SampleBookFacts::source()})
        texts += carriedTextsIn(data);
    return texts;
}

qint64 laidOutHeight(const QString& html, int width)
{
    // A new document is used for each call, so nothing of an earlier layout counts. The width must
    // be set before the size is read: it decides where lines wrap, and so the height. The fraction
    // of a pixel is cut off.
    QTextDocument document;
    document.setHtml(html);
    document.setTextWidth(width);
    return qint64(document.size().height());
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, and once
// alone when there is none. QFETCH finds a column by its name and type, so a variable fetched in a
// test must keep both in step with addColumn.
class TestHtmlForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts a book, a server or a user writes show in the form as Qt showed them: the
    // same words in the same blocks, lists and tables, each run in the same format.
    void formShowsWhatQtShowed_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("bold, italics, underline")
            << QStringLiteral("<p>Il <b>gatto</b> e la <i>volpe</i>, <u>sotto</u> <s>no</s> <strong>sì</strong> "
                              "<em>forse</em></p>");
        QTest::newRow("colours and sizes")
            << QStringLiteral("<p><font color=\"#ff0000\" size=\"5\">rosso</font> <span style=\"color:blue; "
                              "font-size:14pt; background-color:#ffff00\">blu</span> <font size=+1>più</font></p>");
        QTest::newRow("faces") << QStringLiteral("<p><span style=\"font-family:'DejaVu Sans', serif\">a</span> "
                                                 "<font face=\"Liberation Serif\">b</font></p>");
        QTest::newRow("headings and alignment")
            << QStringLiteral("<h1>Titolo</h1><h3 align=\"center\">Sotto</h3><p style=\"text-align:right\">destra"
                              "</p><div align=\"justify\">giusto</div>");
        // The list and table rows leave out some closing tags on purpose: a new li or td has to
        // end the one before it, and a closing ul or table has to end what is still open inside.
        QTest::newRow("lists") << QStringLiteral(
            "<ul><li>uno<li>due<ul><li>dentro</ul></ul><ol type=\"a\"><li>a</li><li>b</li></ol>"
            "<ol style=\"list-style-type:upper-roman\"><li>I</li></ol>");
        QTest::newRow("tables") << QStringLiteral(
            "<table border=\"1\" cellpadding=\"4\" width=\"80%\"><tr><th>A</th><th>B</th></tr><tr><td "
            "colspan=\"2\" bgcolor=\"#eeeeee\">unita</td></tr><tr><td>1<td>2</table>");
        QTest::newRow("pictures") << QStringLiteral("<p>Un <img src=\"immagini/gatto.png\" width=\"40\" "
                                                    "height=\"30\"> gatto</p>");
        QTest::newRow("links and anchors")
            << QStringLiteral("<p><a name=\"inizio\"></a>Vai <a href=\"#fine\">alla fine</a>, <a "
                              "href=\"http://example.invalid/a?b=1&amp;c=2\">fuori</a></p>");
        QTest::newRow("line breaks and entities")
            << QStringLiteral("<p>uno<br>due<br/>tre &amp; quattro &lt;cinque&gt; &egrave; &#233; &nbsp;x</p>");
        QTest::newRow("sub and sup") << QStringLiteral("<p>H<sub>2</sub>O e x<sup>2</sup></p>");
        QTest::newRow("a hot text passage")
            << QStringLiteral("<hottextInteraction responseIdentifier=\"R\"><p>Il <hottext identifier=\"t1\">gatto"
                              "</hottext> dorme</p></hottextInteraction>");
        // Three kinds of selector meet here: an element with a class, a class alone and an element
        // alone. The bold word also lies inside the coloured paragraph, so its own red has to win
        // over the inherited green.
        QTest::newRow("a style element by element and class")
            << QStringLiteral("<style>p.nota { color: #00aa00 } .forte { font-weight: bold } b { color: red }"
                              "</style><p class=\"nota\">verde <b>rosso</b> <span class=\"forte\">forte</span></p>");
        QTest::newRow("a style by id") << QStringLiteral("<style>#x { font-style: italic }</style><p id=\"x\">a</p>");
        QTest::newRow("a message") << QStringLiteral("Nuova versione disponibile: <b>2.1</b>. <a "
                                                     "href=\"https://example.invalid\">Scarica</a>");
        QTest::newRow("plain text") << QStringLiteral("Senza tag, con a < b e c > d");
        QTest::newRow("written by the editor") << writtenByTheEditor();
        // The tag is the file's path and the text's first 40 characters with line ends and runs of
        // spaces made single spaces, enough to find a failing text again. Both go in as arguments,
        // so a percent sign in a text is not read as a format.
        for (const auto& [name, text] : carriedTexts())
            QTest::addRow("%s: %s", qPrintable(name), qPrintable(text.left(40).simplified())) << text;
    }
    void formShowsWhatQtShowed()
    {
        QFETCH(QString, html);
        // Qt's reading of the untouched text is the measure, so no row needs an expected result
        // written by hand. The documents are compared and not the markup, because the form may
        // write the same look with other tags.
        QTextDocument before;
        before.setHtml(html);
        QTextDocument after;
        const QString form = htmlForm(html, pages());
        after.setHtml(form);
        const QString difference = firstDifference(before, after);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QStringLiteral("\nform: ") + form));
    }

    // Every length is clamped to what a page shows, and the text's height is bounded as a
    // whole: no block lies anywhere near the 2^23 pixels where Qt's layout loops.
    void lengthsAndHeightAreBounded_data()
    {
        // Most lengths here are above 2^23 (8,388,608) by themselves. Every row ends with the
        // letter y, which the test looks for after the oversized part.
        QTest::addColumn<QString>("html");
        QTest::newRow("margin-top") << QStringLiteral("x<p style=\"margin-top:17000000px\">y");
        QTest::newRow("margin-bottom") << QStringLiteral("<p style=\"margin-bottom:17000000px\">x</p><p>y</p>");
        QTest::newRow("a division") << QStringLiteral("x<div style=\"margin-top:17000000px\">y</div>");
        QTest::newRow("a heading") << QStringLiteral("x<h1 style=\"margin-top:17000000px\">y</h1>");
        // The number alone is under 2^23 and passes it only once multiplied by the letter size: at
        // 8 pixels to the em it is already 8,800,000. A clamp on the bare number would not be
        // enough.
        QTest::newRow("in ems") << QStringLiteral("x<p style=\"margin-top:1100000em\">y");
        QTest::newRow("the margin shorthand") << QStringLiteral("x<p style=\"margin:17000000px 0\">y");
        QTest::newRow("padding and indent")
            << QStringLiteral("x<p style=\"padding-top:17000000px; text-indent:9000000px\">y");
        QTest::newRow("line height") << QStringLiteral("x<p style=\"line-height:17000000px\">y</p>");
        QTest::newRow("a picture's height") << QStringLiteral("x<img src=\"a.png\" height=\"17000000\">y");
        // No single length is huge here, only their sum: 3000 lines of at least 256 x 10 = 2560
        // pixels ask for 7,680,000 or more, well over the 4,194,304 the test allows. This row
        // needs the bound on the whole height.
        QTest::newRow("tall lines") << QStringLiteral("<p style=\"font-size:256px; line-height:1000%\">") +
                                           QStringLiteral("x<br>").repeated(3000) + QStringLiteral("</p><p>y</p>");
        QTest::newRow("a sheet's margins") << QStringLiteral("<style>p { margin-top: 17000000px }</style>") +
                                                  QStringLiteral("<p>x</p>").repeated(10) + QStringLiteral("<p>y</p>");
    }
    void lengthsAndHeightAreBounded()
    {
        QFETCH(QString, html);
        // The guard stands before the work because a layout that never ends would never reach the
        // check of the clock below.
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        WorkClock time;
        time.start();
        const QString form = htmlForm(html, pages());
        const qint64 height = laidOutHeight(form, 400);
        QVERIFY2(time.elapsed() < hangBoundMs(), qPrintable(QString::number(time.elapsed())));
        // 2^22 is 4,194,304, half of the height where Qt's layout loops, so a text that passes
        // keeps a wide distance from it.
        QVERIFY2(height < (qint64(1) << 22), qPrintable(QString::number(height)));
        QTextDocument read;
        read.setHtml(form);
        // The y comes last in each row, so finding it shows that bounding the height did not cut
        // off the text after the tall part.
        QVERIFY(read.toPlainText().contains(u'y'));
    }

    // A word gets a place to break its line once it is as wide as the widest a word may be,
    // in letters of the base font: a word of large letters sooner, by the size of each
    // letter; none for a text an editor stores again (no widest word).
    void wordsAreBoundedByTheirWidth_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("widest");
        QTest::addColumn<int>("longestRun");
        // The 2500 letters fall into runs of 1000, 1000 and 500, so the longest is 1000. The next
        // row, one letter short of the bound, must stay whole.
        QTest::newRow("letters of the base font") << QStringLiteral("x").repeated(2500) << 1000 << 1000;
        QTest::newRow("a word just narrower") << QStringLiteral("x").repeated(999) << 1000 << 999;
        // If 79 letters fit in 1000 and 80 do not, each letter of 256 pixels counts as a little
        // over 12.5 letters of the base font. By the same sum a heading's letter, with 625 to a
        // run, counts as about 1.6.
        QTest::newRow("the largest letters") << QStringLiteral("<span style=\"font-size:256px\">") +
                                                    QStringLiteral("x").repeated(2500) + QStringLiteral("</span>")
                                             << 1000 << 79;
        // Each span holds only two letters, yet the result is the 79 of the row above: the width
        // is added up across the borders of elements. Counted span by span, the 2000 letters would
        // never get a break.
        QTest::newRow("large letters in spans and bold")
            << QStringLiteral("<span style=\"font-size:256px\">p<b>q</b></span>").repeated(1000) << 1000 << 79;
        QTest::newRow("a heading's letters")
            << QStringLiteral("<h1>") + QStringLiteral("x").repeated(2500) << 1000 << 625;
        // The space ends each word at 6 letters, far below 79, so no word is broken although the
        // whole text is much wider than the bound.
        QTest::newRow("words of large letters")
            << QStringLiteral("<span style=\"font-size:256px\">parola </span>").repeated(500) << 1000 << 6;
        // A widest word of 0 means no bound, not a bound of nothing: all 2500 letters stay in one
        // run.
        QTest::newRow("a word kept whole") << QStringLiteral("<span style=\"font-size:256px\">") +
                                                  QStringLiteral("x").repeated(2500) + QStringLiteral("</span>")
                                           << 0 << 2500;
    }
    void wordsAreBoundedByTheirWidth()
    {
        QFETCH(QString, html);
        QFETCH(int, widest);
        QFETCH(int, longestRun);
        HtmlFormBounds bounds = pages();
        bounds.widestWord = widest;
        QTextDocument read;
        read.setHtml(htmlForm(html, bounds));
        int longest = 0;
        int run = 0;
        for (const QChar c : read.toPlainText()) {
            // A zero width space (U+200B) is not a space to isSpace, so it is tested by itself;
            // without that a word broken by one would still count as a single run.
            run = c.isSpace() || c == QChar(0x200B) || c == QChar::ParagraphSeparator ? 0 : run + 1;
            // The longest run is brought up to date at each letter, so the last word needs no step
            // after the loop.
            longest = std::max(longest, run);
        }
        QCOMPARE(longest, longestRun);
    }

    // Style sheets are applied for plain selectors alone: an element, a class, an id, with
    // an element, and lists of them; any other selector (siblings, descendants, compounds
    // of classes, attributes, pseudo-classes) is left out.
    void onlyPlainSelectorsApply_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("applies");
        QTest::newRow("element") << QStringLiteral("span") << true;
        QTest::newRow("element in capitals") << QStringLiteral("SPAN") << true;
        QTest::newRow("class") << QStringLiteral(".q") << true;
        QTest::newRow("element and class") << QStringLiteral("span.q") << true;
        QTest::newRow("id") << QStringLiteral("#x") << true;
        // One entry of the list that matches is enough: .q reaches the span. The row below repeats
        // it 15,001 times, which must neither stop the rule from applying nor change its result.
        QTest::newRow("a list") << QStringLiteral("p, .q, b") << true;
        QTest::newRow("a list written again and again")
            << QStringLiteral(".q, ").repeated(15000) + QStringLiteral(".q") << true;
        QTest::newRow("siblings") << QStringLiteral(".q0 ~ *") << false;
        QTest::newRow("next sibling") << QStringLiteral("p + span") << false;
        // In CSS this selector would match the span, as would the child, the two classes, the
        // universal, the attribute and the pseudo-class rows. An uncoloured word therefore shows
        // that the rule was left out, not that it found nothing.
        QTest::newRow("descendant") << QStringLiteral("p span") << false;
        QTest::newRow("child") << QStringLiteral("p > span") << false;
        QTest::newRow("two classes") << QStringLiteral(".q.r") << false;
        QTest::newRow("a class written 50,000 times") << QStringLiteral(".q").repeated(50000) << false;
        QTest::newRow("universal") << QStringLiteral("*") << false;
        QTest::newRow("attribute") << QStringLiteral("span[class]") << false;
        QTest::newRow("pseudo-class") << QStringLiteral("span:first-child") << false;
    }
    void onlyPlainSelectorsApply()
    {
        QFETCH(QString, selector);
        QFETCH(bool, applies);
        // The span carries two classes, an id and a paragraph around it, so that each kind of
        // selector has something to match. The colour is one that no default gives, so finding it
        // proves that the sheet was applied.
        const QString html = QStringLiteral("<style>%1 { color: #123456 }</style><p><span class=\"q r\" id=\"x\">"
                                            "parola</span></p>")
                                 .arg(selector);
        QTextDocument read;
        read.setHtml(htmlForm(html, pages()));
        bool coloured = false;
        // The text is a single paragraph, so the fragments of the first block are all there is to
        // look at.
        for (auto it = read.begin().begin(); !it.atEnd(); ++it)
            coloured = coloured || it.fragment().charFormat().foreground().color() == QColor(0x12, 0x34, 0x56);
        QCOMPARE(coloured, applies);
    }

    // A sheet linked many times is asked for once per address, and no more sheets than
    // the bound are read.
    void linkedSheetsAreAskedForOnce()
    {
        QStringList asked;
        HtmlFormBounds bounds = pages();
        // The list is captured by reference and records each call, so it has to outlive the
        // htmlForm call below.
        bounds.linkedSheet = [&asked](const QString& href) {
            asked.append(href);
            return QStringLiteral(".z { color: #123456 }");
        };
        QString html;
        // The remainder gives three addresses, a.css?0 to a.css?2, each linked 900 times; a
        // callback asked for every link would be called 2700 times, not 3.
        for (int i = 0; i < 2700; ++i)
            html += QStringLiteral("<link rel=\"stylesheet\" href=\"a.css?%1\"/>").arg(i % 3);
        html += QStringLiteral("<p class=\"z\">parola</p>");
        QTextDocument read;
        read.setHtml(htmlForm(html, bounds));
        QCOMPARE(asked.size(), 3);
        // Asking once must not mean applying nothing: the rule the callback returned has to colour
        // the paragraph after the links.
        QCOMPARE(read.begin().begin().fragment().charFormat().foreground().color(), QColor(0x12, 0x34, 0x56));
    }

    // The layout of the whole is bounded: lists are split, their depth bounded, tables
    // within their depth and places, elements within their depth; each form is read by Qt
    // in a moment, and keeps its words.
    void structureIsBounded_data()
    {
        QTest::addColumn<QString>("html");
        // The number of letters x in the row's text. Each repeated element holds one, so the count
        // shows whether flattening or splitting lost or doubled any words.
        QTest::addColumn<int>("most");
        QTest::newRow("a long list") << QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(12000) << 12000;
        QTest::newRow("a long numbered list")
            << QStringLiteral("<ol>") + QStringLiteral("<li>x</li>").repeated(20000) + QStringLiteral("</ol>") << 20000;
        // Nothing is closed, so each list opens inside the item before it and the text asks for a
        // depth of 5000. The bold row does the same with 40,000 inline elements.
        QTest::newRow("lists in lists") << QStringLiteral("<ul><li>x").repeated(5000) << 5000;
        QTest::newRow("tables in tables")
            << QStringLiteral("<table><tr><td>x").repeated(50) + QStringLiteral("</td></tr></table>").repeated(50)
            << 50;
        QTest::newRow("cells in a row") << QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(20000)
                                        << 20000;
        QTest::newRow("bold in bold") << QStringLiteral("<b>x").repeated(40000) << 40000;
        // One short rule is enough here, as the work lies in the class attributes: 20 spans with
        // 6000 names each make 120,000 names to look up.
        QTest::newRow("classes of an element")
            << QStringLiteral("<style>.q { color: red }</style>") +
                   (QStringLiteral("<span class=\"") + QStringLiteral("q ").repeated(6000) +
                    QStringLiteral("\">x</span>"))
                       .repeated(20)
            << 20;
        // This row's text is only a mark: the test sees the %1 in it and builds the anchors anew.
        // Numbering the repeated text with one arg call would put the same number in all of them.
        QTest::newRow("anchors") << QStringLiteral("<a name=\"n%1\">x</a> ").repeated(20000) << 20000;
    }
    void structureIsBounded()
    {
        QFETCH(QString, html);
        QFETCH(int, most);
        // The names run from n0 to n19999, so no two anchors are alike. They are built before the
        // clock starts, so their making is not counted in the time.
        if (html.contains(QLatin1String("%1"))) {
            QString numbered;
            for (int i = 0; i < most; ++i)
                numbered += QStringLiteral("<a name=\"n%1\">x</a> ").arg(i);
            html = numbered;
        }
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        WorkClock time;
        time.start();
        const QString form = htmlForm(html, pages());
        QTextDocument read;
        read.setHtml(form);
        read.setTextWidth(400);
        // Asking for the size makes Qt finish the layout, so that its time falls within the
        // measure; the value itself is of no use here.
        static_cast<void>(read.size());
        QVERIFY2(time.elapsed() < hangBoundMs(), qPrintable(QString::number(time.elapsed())));
        QCOMPARE(read.toPlainText().count(u'x'), most);
    }
};

// QTEST_MAIN also creates the application object, which Qt needs before it can use fonts and lay
// out text. The moc file is included after it because the Q_OBJECT class is declared in this
// source and not in a header.
QTEST_MAIN(TestHtmlForm)
#include "tst_htmlform.moc"
