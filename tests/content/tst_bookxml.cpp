// The one way every reader parses a book's XML files, and the depth of the HTML of
// their texts: nesting deeper than any book's is refused before a tree is built.
#include "content/bookxml.h"

#include <QDomDocument>
#include <QTest>

using pgr::kMaxBookNesting;

namespace {

// `levels` elements nested one in the other, the innermost holding "x".
QByteArray nested(int levels, const QByteArray& tag = "a")
{
    return ("<" + tag + ">").repeated(levels) + "x" + ("</" + tag + ">").repeated(levels);
}

} // namespace

class TestBookXml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nesting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("as deep as a book goes") << nested(kMaxBookNesting) << true;
        QTest::newRow("a level deeper") << nested(kMaxBookNesting + 1) << false;
        QTest::newRow("8,000 levels (56 KB)") << nested(8000) << false;
        QTest::newRow("only the opening tags of 8,000 levels") << QByteArray("<a>").repeated(8000) << false;
        QTest::newRow("siblings do not add up") << "<r>" + QByteArray("<a/>").repeated(20000) + "</r>" << true;
        QTest::newRow("markup in a CDATA, a comment or an instruction is text")
            << "<r><![CDATA[" + QByteArray("<a>").repeated(500) + "]]><!--" + QByteArray("<a>").repeated(500) +
                   "--><?pi " + QByteArray("<a>").repeated(500) + "?></r>"
            << true;
        QTest::newRow("a declaration and prefixes")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r><r xmlns:p=\"urn:p\">" + nested(60, "p:a") +
                   "</r>"
            << true;
    }
    void nesting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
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
            QCOMPARE(error.line, 1);
            QVERIFY(error.column > kMaxBookNesting * 3);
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
        QVERIFY(pgr::parseBookXml(document, QByteArray("<old><a/></old>")));
        pgr::BookXmlError error;
        QVERIFY(!pgr::parseBookXml(document, "<r><b></r>" + nested(200), &error));
        QVERIFY(!error.message.contains(QStringLiteral("nested")));
        QVERIFY(!error.message.isEmpty());
        QVERIFY(!pgr::parseBookXml(document, nested(100)));
        QVERIFY(document.documentElement().isNull());

        const QByteArray prefixed = "<r xmlns:dc=\"urn:dc\"><dc:title>T</dc:title></r>";
        QVERIFY(pgr::parseBookXml(document, prefixed));
        QCOMPARE(document.documentElement().firstChildElement().tagName(), QStringLiteral("dc:title"));
        QVERIFY(pgr::parseBookXml(document, prefixed, nullptr, true));
        QCOMPARE(document.documentElement().firstChildElement().localName(), QStringLiteral("title"));
        QCOMPARE(document.documentElement().firstChildElement().namespaceURI(), QStringLiteral("urn:dc"));
    }

    void htmlNesting_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("tooDeep");
        const auto times = [](const char* text, int n) { return QString::fromLatin1(text).repeated(n); };
        QTest::newRow("as deep as a book goes") << QString::fromLatin1(nested(kMaxBookNesting, "b")) << false;
        QTest::newRow("a level deeper") << QString::fromLatin1(nested(kMaxBookNesting + 1, "b")) << true;
        QTest::newRow("38,000 bold levels (266 KB)") << QString::fromLatin1(nested(38000, "b")) << true;
        QTest::newRow("never closed") << times("<div>x", 65) << true;
        QTest::newRow("in capitals, with attributes") << times("<SPAN style=\"color: red\">", 65) << true;
        QTest::newRow("a sign in a quoted value") << times("<b title=\"x></b>\">", 65) << true;
        QTest::newRow("a quote in an unquoted value") << times("<b class=a'b>x</B>", 5000) << false;
        QTest::newRow("closed one by one") << times("<b>x</b>", 5000) << false;
        QTest::newRow("closed with what was opened inside") << times("<b><i><u>x</b>", 5000) << false;
        QTest::newRow("closed in the tag") << times("<b/>", 5000) << false;
        QTest::newRow("holding nothing") << times("<br><img src=\"a.png\"><hr><wbr>", 5000) << false;
        QTest::newRow("closed by the next")
            << times("<p>a", 5000) + "<ul>" + times("<li>a", 5000) + "</ul><table>" + times("<tr><td>a", 5000) << false;
        QTest::newRow("end tags of nothing") << times("</b>", 500) + times("<b>", 60) << false;
        QTest::newRow("comments, declarations, scripts")
            << "<!DOCTYPE html><!-- " + times("<b>", 500) + " --><script>" + times("<b>", 500) + "</script><style>" +
                   times("<b>", 500) + "</style><p>a</p>"
            << false;
        QTest::newRow("signs of the text") << times("1 < 2 <3 <> < b ", 5000) << false;
        QTest::newRow("a plain text") << QStringLiteral("Una voce senza markup.") << false;
    }
    void htmlNesting()
    {
        QFETCH(QString, html);
        QFETCH(bool, tooDeep);
        QCOMPARE(pgr::htmlNestsTooDeep(html), tooDeep);
    }
};

QTEST_GUILESS_MAIN(TestBookXml)
#include "tst_bookxml.moc"
