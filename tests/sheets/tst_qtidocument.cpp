// The QTI document: kinds, colours, texts and the solution ranges of the fixture's
// files and edge bodies, on Qt 6's DOM.
#include "manyhottexts.h"
#include "sheets/qtidocument.h"
#include "tests/support/deephtml.h"
#include "tests/support/hangbound.h"
#include "tests/support/testsupport.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>

using pgr::test::dataPath;

namespace {

// A file of `dir` holding `content`; empty when it cannot be written.
QString qtiFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("item.xml"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path : QString();
}

} // namespace

class TestQtiDocument : public QObject
{
    Q_OBJECT

private slots:
    void domOfThisQt();
    void preparedText();
    void solutions_data();
    void solutions();
    void solutionsTwice();
    void deepBody_data();
    void deepBody();
    void rgbaToHex_data();
    void rgbaToHex();
    void colours();
    void textsAndTitle();
    void deepTitle_data();
    void deepTitle();
    void readOnce();
    void unreadable_data();
    void unreadable();
    void manyPieces_data();
    void manyPieces();
};

void TestQtiDocument::domOfThisQt()
{
    // What Qt 6.4's DOM keeps: whitespace-only text goes (as the format expects)...
    QDomDocument spaces;
    QVERIFY(spaces.setContent(QStringLiteral("<p><b>a</b> <i>b</i>\n  <c/></p>")));
    QCOMPARE(spaces.documentElement().childNodes().size(), 3);
    // ...and a reference to an undeclared entity makes the whole file unreadable:
    // the text is prepared before parsing.
    QDomDocument entity;
    QVERIFY(!entity.setContent(QStringLiteral("<p>a&nbsp;<b>b</b></p>")));
    QDomDocument prepared;
    QVERIFY(prepared.setContent(QtiDocument::prepareForDom(QStringLiteral("<p>a&nbsp;<b>b</b></p>"))));
    const QDomNodeList children = prepared.documentElement().childNodes();
    QCOMPARE(children.size(), 3);
    QCOMPARE(children.at(1).toElement().tagName(), QtiDocument::entityElementName());
    QCOMPARE(children.at(1).toElement().attribute(QStringLiteral("name")), QStringLiteral("nbsp"));
}

void TestQtiDocument::preparedText()
{
    // Declared and XML's own entities, character references, comments, CDATA and
    // attribute values keep their meaning.
    const QString text = QStringLiteral("<!DOCTYPE r [<!ENTITY io \"me\">]><r a=\"x&nbsp;y&amp;\" b='&copy;'>"
                                        "&io;&amp;&#160;<!-- &nbsp; --><![CDATA[&nbsp;]]>&copy;</r>");
    QDomDocument doc;
    QVERIFY(doc.setContent(QtiDocument::prepareForDom(text)));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.attribute(QStringLiteral("a")), QStringLiteral("x\u00a0y&"));
    QCOMPARE(root.attribute(QStringLiteral("b")), QStringLiteral("&copy;"));
    QCOMPARE(root.text(), QStringLiteral("me&\u00a0&nbsp;"));
    QCOMPARE(root.lastChild().toElement().tagName(), QtiDocument::entityElementName());
}

void TestQtiDocument::solutions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("solutions");
    QTest::newRow("worked example") << "esempio.xml" << 0 << QStringList{"3,8", "19,25"};
    QTest::newRow("colour choices") << "colori.xml" << 1 << QStringList{"c1:3,8", "c2:19,25"};
    QTest::newRow("text entries") << "scrittura.xml" << 2 << QStringList{"3,8:gatto", "19,25:letto: grande"};
    QTest::newRow("paragraph ends") << "edges/paragraphs.xml" << 0 << QStringList{"3,5"};
    QTest::newRow("span") << "edges/span.xml" << 0 << QStringList{"0,2-4,6"};
    QTest::newRow("bold run after a span") << "edges/bold-after-span.xml" << 0 << QStringList{"0,10"};
    QTest::newRow("nbsp between") << "edges/nbsp-between.xml" << 0 << QStringList{"2,3"};
    QTest::newRow("nbsp first") << "edges/nbsp-first.xml" << 0 << QStringList{"0,1"};
    QTest::newRow("space between tags") << "edges/space-between.xml" << 0 << QStringList{"0,1", "2,3"};
    QTest::newRow("leading space of an only child") << "edges/leading-space.xml" << 0 << QStringList{"11,12"};
    QTest::newRow("ul and li") << "edges/list.xml" << 0 << QStringList{"0,2", "7,8"};
    QTest::newRow("br") << "edges/line-break.xml" << 0 << QStringList{"3,5"};
    QTest::newRow("only an element inside") << "edges/only-element.xml" << 0 << QStringList{""};
    QTest::newRow("entry suffixes") << "edges/entry-suffixes.xml" << 2 << QStringList{"0,1:gatto", "2,3:", "4,5"};
    QTest::newRow("one choice is no colour exercise") << "edges/one-choice.xml" << 0 << QStringList{"0,1"};
    QTest::newRow("two choices and entries") << "edges/two-choices-entries.xml" << 1 << QStringList{"0,1"};
    QTest::newRow("no interaction") << "edges/no-interaction.xml" << 0 << QStringList();
}

void TestQtiDocument::solutions()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QStringList, solutions);
    QtiDocument document(QFileInfo(dataPath(QStringLiteral("qti/") + file)));
    QCOMPARE(document.getType(), kind);
    QCOMPARE(document.getSolutions(), solutions);
    QCOMPARE(document.getQTextEditSolutions(), solutions);
}

void TestQtiDocument::solutionsTwice()
{
    QtiDocument document(QFileInfo(dataPath(QStringLiteral("qti/colori.xml"))));
    const QStringList first = document.getSolutions();
    QCOMPARE(document.getSolutions(), first);
    QCOMPARE(document.getQTextEditSolutions(), first);
    document.clearSolutions();
    QCOMPARE(document.getQTextEditSolutions(), first);
}

void TestQtiDocument::deepBody_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("a passage under 50 bold levels") << 50;
    QTest::newRow("under 5,000 (35 KB)") << 5000;
    QTest::newRow("under 10,000") << 10000;
    QTest::newRow("under 50,000 (350 KB)") << 50000;
}

void TestQtiDocument::deepBody()
{
    // A hostile exercise: its passage lies under a pile of inline elements. As deep as
    // an exercise may go the passage is found; deeper, the exercise is not read at all,
    // nor its passage shown (Qt's parser alone took half a minute on 50,000 levels).
    QFETCH(int, levels);
    QTemporaryDir dir;
    const QString path =
        qtiFile(dir, "<assessmentItem><itemBody><hottextInteraction><p>" + QByteArray("<b>").repeated(levels) +
                         "<hottext identifier=\"t1\">gatto</hottext>" + QByteArray("</b>").repeated(levels) +
                         "</p></hottextInteraction></itemBody></assessmentItem>");
    QVERIFY(!path.isEmpty());
    QtiDocument document{QFileInfo(path)};
    const bool read = levels < 60;
    QCOMPARE(document.findOriginalText(), read ? QStringList{QStringLiteral("gatto")} : QStringList());
    QCOMPARE(document.getSolutions(), read ? QStringList{QStringLiteral("0,5")} : QStringList());
    QCOMPARE(document.getBody().isEmpty(), !read);
}

void TestQtiDocument::rgbaToHex_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("hex");
    QTest::newRow("rgba") << "rgba(255,237,0,1)"
                          << "#ffed00";
    QTest::newRow("spaces, alpha ignored") << "rgba(255, 237, 0, 0.5)"
                                           << "#ffed00";
    QTest::newRow("rgb is no rgba") << "rgb(10,20,30)"
                                    << "#001400";
    QTest::newRow("missing parts") << "rgba(16"
                                   << "#100000";
    QTest::newRow("empty") << ""
                           << "#000000";
}

void TestQtiDocument::rgbaToHex()
{
    QFETCH(QString, colour);
    QFETCH(QString, hex);
    QCOMPARE(QtiDocument::rgbaToHex(colour), hex);
}

void TestQtiDocument::colours()
{
    QtiDocument document(QFileInfo(dataPath(QStringLiteral("qti/colori.xml"))));
    QCOMPARE(document.getIdentifierByColor(QStringLiteral("#FFED00")), QStringLiteral("c1"));
    QCOMPARE(document.getIdentifierByColor(QStringLiteral("#ffed00")), QStringLiteral("c1"));
    QCOMPARE(document.getIdentifierByColor(QStringLiteral("#123456")), QString());
    QCOMPARE(document.getColorByIdentifier(QStringLiteral("c2")), QStringLiteral("#00beff"));
    QCOMPARE(document.getColorByIdentifier(QStringLiteral("C2")), QString());
    const QList<QVariant> interactions = document.getInteractions();
    QCOMPARE(interactions.size(), 2);
    QCOMPARE(interactions.at(0).toMap(),
             (QVariantMap{{"identifier", "c1"}, {"color", "#ffed00"}, {"text", "Soggetto"}}));
    QCOMPARE(interactions.at(1).toMap().value("text").toString(), QStringLiteral("Luogo"));
}

void TestQtiDocument::textsAndTitle()
{
    QtiDocument document(QFileInfo(dataPath(QStringLiteral("qti/esempio.xml"))));
    QCOMPARE(document.findOriginalText(), QStringList({"gatto", "divano"}));
    const QString body = document.getBody();
    // The markup as the file writes it.
    QCOMPARE(body, QStringLiteral("<hottextInteraction responseIdentifier=\"RESPONSE\" maxChoices=\"0\"><p>Il <hottext "
                                  "identifier=\"t1\">gatto</hottext> dorme sul <hottext identifier=\"t2\">divano"
                                  "</hottext>.</p></hottextInteraction>"));
    QCOMPARE(document.getTitle(), QStringLiteral("<rubricBlock view=\"candidate\">\n<p>Evidenzia i <b>nomi</b>.</p>\n"
                                                 "</rubricBlock>\n"));
    // An undeclared entity of the file is kept in the body as the file writes it.
    QtiDocument nbsp(QFileInfo(dataPath(QStringLiteral("qti/edges/nbsp-between.xml"))));
    QVERIFY(nbsp.getBody().contains(QStringLiteral("a&nbsp;<hottext")));
    QCOMPARE(nbsp.findOriginalText(), QStringList({"b"}));
}

// The file is read when the document opens: a body asked for later (the view's
// reset, the solutions) is the one the user sees, whatever happens to the file.
void TestQtiDocument::deepTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shown");
    QTest::newRow("20 nested tables") << pgr::test::nestedTables(20, 1) << false;
    QTest::newRow("5 nested tables") << pgr::test::nestedTables(5, 6) << false;
    QTest::newRow("4 nested tables") << pgr::test::nestedTables(4, 6) << true;
    QTest::newRow("a plain title") << QStringLiteral("<p>Evidenzia i <b>nomi</b>.</p>") << true;
}

void TestQtiDocument::deepTitle()
{
    // The title is rich text in the sheet window's label: one whose tables Qt would
    // lay out for seconds is not shown, as the passage is not.
    QFETCH(QString, title);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString path = qtiFile(
        dir, "<assessmentItem><rubricBlock>" + title.toUtf8() +
                 "</rubricBlock><itemBody><hottextInteraction><p>Il <hottext identifier=\"t1\">gatto</hottext>.</p>"
                 "</hottextInteraction></itemBody></assessmentItem>");
    QVERIFY(!path.isEmpty());
    QtiDocument document{QFileInfo(path)};
    QCOMPARE(document.findOriginalText(), QStringList{QStringLiteral("gatto")});
    QCOMPARE(document.getTitle().contains(QStringLiteral("rubricBlock")), shown);
}

void TestQtiDocument::readOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("item.xml"));
    QVERIFY(QFile::copy(dataPath(QStringLiteral("qti/esempio.xml")), path));
    QtiDocument document{QFileInfo(path)};
    const QString body = document.getBody();
    QVERIFY(body.startsWith(QStringLiteral("<hottextInteraction")));
    QVERIFY(QFile::remove(path));
    QCOMPARE(document.getBody(), body);
    QCOMPARE(document.getSolutions(), QStringList({"3,8", "19,25"}));
}

void TestQtiDocument::unreadable_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not well-formed") << QByteArray("<assessmentItem><hottextInteraction><p>a</hottextInteraction>");
    QTest::newRow("not XML") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
}

void TestQtiDocument::unreadable()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = content.isEmpty() ? dir.filePath(QStringLiteral("item.xml")) : qtiFile(dir, content);
    QVERIFY(!path.isEmpty());
    QtiDocument document{QFileInfo(path)};
    QCOMPARE(document.getType(), 0);
    QVERIFY(document.getInteractions().isEmpty());
    QCOMPARE(document.getTitle(), QString());
    QCOMPARE(document.getSolutions(), QStringList());
    QCOMPARE(document.findOriginalText(), QStringList());
    if (content.isEmpty())
        QCOMPARE(document.getBody(), QString());
}

void TestQtiDocument::manyPieces_data()
{
    using pgr::test::HotTexts;
    using pgr::test::qtiOfHotTexts;
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("solutions"); // the first and the last; none when the file does not read
    // Hot text i of "Il gatto dorme. " repeated stands at 3 + 16 i; each reference of
    // "a&nbsp;b " counts one character.
    const auto last = [](int n) { return QStringLiteral("%1,%2").arg(3 + 16 * (n - 1)).arg(8 + 16 * (n - 1)); };
    QTest::newRow("8,000 marked hot texts") << qtiOfHotTexts(8000, HotTexts::Marked) << QStringList{"3,8", last(8000)};
    QTest::newRow("8,000 coloured hot texts")
        << qtiOfHotTexts(8000, HotTexts::Coloured) << QStringList{"c2:3,8", "c1:" + last(8000)};
    // An identifier "t 7" is the part of the answer "t 7 c1" before its second blank,
    // and the answer's second word is its choice, as the format has it read.
    QTest::newRow("8,000 coloured hot texts of identifiers with a blank")
        << qtiOfHotTexts(8000, HotTexts::Coloured, 1) << QStringList{"0:3,8", "7999:" + last(8000)};
    QTest::newRow("3,000 hot texts to rewrite")
        << qtiOfHotTexts(3000, HotTexts::Rewritten) << QStringList{"3,8:cane", last(3000) + ":cane"};
    QTest::newRow("24,000 references to an undeclared entity")
        << pgr::test::qtiOfReferences(24000) << QStringList{"96000,96005", "96000,96005"};
    QTest::newRow("60,000 document types")
        << "<assessmentItem><itemBody><hottextInteraction><p>" + QByteArray("<!DOCTYPE x>").repeated(60000) +
               "<hottext identifier=\"t1\">a</hottext></p></hottextInteraction></itemBody></assessmentItem>"
        << QStringList();
    QTest::newRow("20,000 passages without an end")
        << "<assessmentItem><itemBody>" + QByteArray("<hottextInteraction>x").repeated(20000) << QStringList();
}

void TestQtiDocument::manyPieces()
{
    // A hostile exercise of many pieces is read, and its solutions found, in a time
    // linear in it: each hot text's answer, each reference, each document type and each
    // passage's start is looked at once.
    QFETCH(QByteArray, content);
    QFETCH(QStringList, solutions);
    QTemporaryDir dir;
    const QString path = qtiFile(dir, content);
    QVERIFY(!path.isEmpty());
    pgr::test::WorkClock clock;
    QtiDocument document{QFileInfo(path)};
    const QStringList found = document.getSolutions();
    const qint64 spent = clock.elapsed();
    if (solutions.isEmpty()) {
        QVERIFY(found.isEmpty());
    } else {
        QVERIFY(!found.isEmpty());
        QCOMPARE(QStringList({found.first(), found.last()}), solutions);
    }
    QVERIFY2(spent < pgr::test::hangBoundMs(), qPrintable(QString::number(spent)));
}

QTEST_MAIN(TestQtiDocument)
#include "tst_qtidocument.moc"
