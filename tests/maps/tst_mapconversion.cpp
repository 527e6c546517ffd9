// The value conversions of the map converter, GraphML to map document and map
// document to GraphML, with the element files in a temporary map folder.
#include "guards/guardedtextdocument.h"
#include "maps/mapconverter.h"

#include "tests/foundation/scratchfiles.h"
#include "tests/support/hostiletext.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <QTest>

namespace {

// An element file as the export writes it, with the given body style.
QByteArray elementFile(const QByteArray& bodyStyle)
{
    // The style is spliced in as it stands, so it may hold single quotes but no double quote,
    // which would end the attribute. The page is well-formed XML, and its text is fixed: a reader
    // that turns the line break tag into a line feed gets "Title", a line feed and "second".
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
           "<html><head><meta name=\"qrichtext\" content=\"1\" /></head><body style=\"" +
           bodyStyle + "\">\n<p style=\" margin-top:0px;\">Title<br />second</p></body></html>";
}

// Every field of the GraphML main document, with a node nested deeper and one of
// nothing but its id.
QString importFixture()
{
    // A file that cannot be opened gives an empty string, not a failure here. The calling test
    // then fails at its first comparison, so look at the data path first when many import tests
    // break at once.
    QFile file(pgr::test::dataPath(QStringLiteral("maps/fields.graphml")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject findById(const QJsonArray& list, const QString& id)
{
    // The first match wins. An entry that is no object, or has no id, counts as having the id "".
    for (const QJsonValue& value : list) {
        if (value.toObject().value(QStringLiteral("id")).toString() == id)
            return value.toObject();
    }
    // Without a match the caller gets an empty object, whose values are all undefined, so its own
    // comparisons fail.
    return {};
}

// The element file and plain text of a title as a text document renders them, in the
// font its text properties give: what the export writes for every title.
QPair<QByteArray, QString> renderedByDocument(const QString& title, const QJsonObject& textProperties)
{
    // The plain default is 20 pixels, which is title size 3. It is what a title without text
    // properties must be written in.
    QFont font(QStringLiteral("IBM Plex Sans"));
    font.setPixelSize(20);
    if (!textProperties.isEmpty()) {
        // DemiBold is weight 600, the one weight that parseStyle reads back as bold. A missing
        // "bold" or "italic" reads as false, so it gives normal weight and an upright font.
        font.setWeight(textProperties.value("bold").toBool() ? QFont::DemiBold : QFont::Normal);
        font.setItalic(textProperties.value("italic").toBool());
        if (textProperties.contains("size"))
            font.setPixelSize(MapConverter::sizeToPixelSize(textProperties.value("size").toInt()));
    }
    // As the guard's document shows it: Qt's reader is given the program's form of it.
    pgr::GuardedTextDocument document;
    // The HTML that the document writes carries its default font in the style of the body, which
    // is where the import looks for size, weight and slant. Without this line the expected bytes
    // would name another font.
    document.setDefaultFont(font);
    // The title is taken as HTML, so markup in it takes effect. A line feed would count as a mere
    // blank there, hence the break tags; the replacement works on a copy because the title is
    // const.
    document.setHtml(QString(title).replace('\n', QStringLiteral("<br>")));
    // The HTML is returned as UTF-8 bytes to be compared with a file byte for byte. In the plain
    // text the breaks are line feeds again.
    return {document.toHtml().toUtf8(), document.toPlainText()};
}

// The text with the attributes of every tag in name order: the DOM writes them in an
// order of its own, which the format leaves open.
QString attributesSorted(const QString& xml)
{
    // Capture 1 is the tag name, 2 the whole run of attributes, 3 the slash of an empty element.
    // Closing tags, the XML declaration and a document type do not match, as their second
    // character is no letter or colon, and are copied unchanged. A value may hold a greater-than
    // sign but no double quote.
    static const QRegularExpression tag(QStringLiteral(R"re(<([A-Za-z:]+)((?:\s+[^\s=<>]+="[^"]*")*)(/?)>)re"));
    static const QRegularExpression attribute(QStringLiteral(R"re(\s+([^\s=<>]+="[^"]*"))re"));
    QString sorted;
    // End of the last tag already copied, as an offset into the input. Matches come from left to
    // right without overlap, so the text between two tags is copied exactly once.
    qsizetype done = 0;
    for (auto tags = tag.globalMatch(xml); tags.hasNext();) {
        const QRegularExpressionMatch match = tags.next();
        QStringList attributes;
        for (auto it = attribute.globalMatch(match.captured(2)); it.hasNext();)
            attributes << it.next().captured(1);
        // Each entry is a name with its quoted value, so attributes b="2" a="1" become a="1"
        // b="2". Values are not changed, and a different value still shows as a difference.
        attributes.sort();
        // The text before the tag goes in first, then the tag is rebuilt with one blank before
        // each attribute, whatever white space stood there.
        sorted += xml.mid(done, match.capturedStart() - done) + QLatin1Char('<') + match.captured(1);
        for (const QString& text : std::as_const(attributes))
            sorted += QLatin1Char(' ') + text;
        sorted += match.captured(3) + QLatin1Char('>');
        done = match.capturedEnd();
    }
    // The rest after the last tag. If no tag matched, the offset is still 0 and the whole input
    // comes back.
    return sorted + xml.mid(done);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot once for each row
// of its data slot. Tests share nothing but the temporary folder, and that is replaced before each
// run, so none may rely on files left by another.
class TestMapConversion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this slot by its name and calls it before each test function and each data
    // row; it is no test itself.
    void init();

    // Values
    void hundredthsWritten_data();
    // A test gets its rows from the slot of the same name with "_data" added. Rename both
    // together, or QFETCH finds no column to read.
    void hundredthsWritten();
    void coloursWritten_data();
    void coloursWritten();
    void coloursRead_data();
    void coloursRead();
    void titleSizes_data();
    void titleSizes();
    void styles_data();
    void styles();

    // GraphML to map document
    void importReadsEveryField();
    void importDefaults();
    void importElementFiles();
    void elementFileStyleReadAlike_data();
    void elementFileStyleReadAlike();
    void importMapName();
    void importBrokenText();

    // Map document to GraphML
    void exportNodesAndEdges();
    void exportElementFilesAndText();
    void exportWritesTheDomsText_data();
    void exportWritesTheDomsText();
    void exportElementFilesAsRendered_data();
    void exportElementFilesAsRendered();
    void exportUnsafeTitles_data();
    void exportUnsafeTitles();
    void exportIdLeadingOutside();
    void exportBrokenDocument();
    void exportHostileTitles_data();
    void exportHostileTitles();

private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only joins the names, so a relative path with ".." can point outside the temporary folder;
    // exportIdLeadingOutside uses that to look above it. It needs the folder that init() makes.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
};

void TestMapConversion::init()
{
    // The new folder is made before the old one is released, so the two never share a path, and
    // element files of an earlier row cannot be read by the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, which would otherwise work with paths
    // in a folder that does not exist.
    QVERIFY(m_dir->isValid());
}

void TestMapConversion::hundredthsWritten_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("123.45") << 123.45 << "12345";
    QTest::newRow("-1.5") << -1.5 << "-150";
    // 0.29 times 100 is just below 29 in binary floating point. Cutting off the fraction would
    // write "28", so the conversion has to round.
    QTest::newRow("0.29 (28.999... hundredths)") << 0.29 << "29";
    QTest::newRow("1.15 (114.999... hundredths)") << 1.15 << "115";
    // Rounding has to work away from zero as well: cutting off would give "-28" here.
    QTest::newRow("-0.29") << -0.29 << "-29";
    QTest::newRow("a third") << 1.0 / 3 << "33";
    QTest::newRow("zero") << 0.0 << "0";
    // Neither of the two last values has a whole number to stand for it, so both are written as
    // "0" and the file keeps a readable number.
    QTest::newRow("not a number") << qQNaN() << "0";
    QTest::newRow("infinite") << qInf() << "0";
}

void TestMapConversion::hundredthsWritten()
{
    QFETCH(double, value);
    QFETCH(QString, written);
    QCOMPARE(MapConverter::doubleToString(value), written);
    // Reading the hundredths and writing them again must give the same text. A third shows the
    // difference from a lossless conversion: it becomes "33", then 0.33, then "33" again, though
    // the third itself is gone.
    if (std::isfinite(value))
        QCOMPARE(MapConverter::doubleToString(MapConverter::toDouble(written.toInt())), written); // stable
}

void TestMapConversion::coloursWritten_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("written");
    QTest::newRow("rgb") << "rgb(1,2,3)"
                         << "#010203";
    // The written form has no place for the alpha, so even a fully transparent white comes out as
    // a plain white.
    QTest::newRow("rgba, alpha ignored") << "rgba(255,255,255,0)"
                                         << "#ffffff";
    QTest::newRow("blanks") << "rgba(1, 2, 3, 0.5)"
                            << "#010203";
    // A colour that already has the hash form is passed through unchanged, its alpha digits and
    // its capitals included.
    QTest::newRow("hash kept") << "#80FF0000"
                               << "#80FF0000";
    // Each channel is clamped by itself: 300 becomes 255 or ff, -5 becomes 00, and 12 is 0c.
    QTest::newRow("out of range clamps") << "rgb(300,-5,12)"
                                         << "#ff000c";
    // With fewer than three channels nothing is taken over; the result is black and not a colour
    // made of 1, 2 and a zero.
    QTest::newRow("two values") << "rgba(1,2)"
                                << "#000000";
    QTest::newRow("missing") << ""
                             << "#000000";
    // Names of colours are not looked up, so "red" gives the same black as a missing colour.
    QTest::newRow("words") << "red"
                           << "#000000";
}

void TestMapConversion::coloursWritten()
{
    QFETCH(QString, colour);
    QFETCH(QString, written);
    QCOMPARE(MapConverter::rgbaColorToHtml(colour), written);
}

void TestMapConversion::coloursRead_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("read");
    // Eight digits are alpha, red, green, blue. The alpha 80 is not carried over as a fraction:
    // the colour reads as fully opaque.
    QTest::newRow("alpha first") << "#80FF0000"
                                 << "rgba(255,0,0,1.0)";
    // Alpha 00 is the one that is kept, and then the channels are dropped: 12, 34 and 56 come out
    // as zeros.
    QTest::newRow("transparent") << "#00123456"
                                 << "rgba(0,0,0,0)";
    // Hexadecimal 12, 34 and 56 are 18, 52 and 86. Without alpha digits the colour is opaque.
    QTest::newRow("six digits") << "#123456"
                                << "rgba(18,52,86,1.0)";
    QTest::newRow("lower case") << "#80ff00aa"
                                << "rgba(255,0,170,1.0)";
    QTest::newRow("missing") << ""
                             << "rgba(0,0,0,1.0)";
}

void TestMapConversion::coloursRead()
{
    QFETCH(QString, colour);
    QFETCH(QString, read);
    QCOMPARE(MapConverter::htmlColorToRgba(colour), read);
}

void TestMapConversion::titleSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("readBack");
    // The five title sizes and their pixel sizes map one to one, so these come back unchanged.
    QTest::newRow("1") << 1 << 14 << 1;
    QTest::newRow("2") << 2 << 17 << 2;
    QTest::newRow("3") << 3 << 20 << 3;
    QTest::newRow("4") << 4 << 24 << 4;
    QTest::newRow("5") << 5 << 28 << 5;
    // A size outside 1 to 5 falls back to 20 pixels and therefore reads back as 3, not as the
    // number that was given.
    QTest::newRow("0") << 0 << 20 << 3;
    QTest::newRow("7") << 7 << 20 << 3;
}

void TestMapConversion::titleSizes()
{
    QFETCH(int, size);
    QFETCH(int, pixels);
    QFETCH(int, readBack);
    QCOMPARE(MapConverter::sizeToPixelSize(size), pixels);
    QCOMPARE(MapConverter::pixelSizeToSize(pixels), readBack);
    // Pixel sizes are matched exactly and not rounded to the nearest: 15 reads as 3 although 14 is
    // size 1, and 23 reads as 3 although 24 is size 4.
    for (int other : {15, 16, 18, 23, 25, 27, 13, 29})
        QCOMPARE(MapConverter::pixelSizeToSize(other), 3);
}

void TestMapConversion::styles_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QJsonObject>("properties");
    QTest::newRow("all three") << " font-family:'IBM Plex Sans'; font-size:24px; font-weight:600; font-style:italic;"
                               << QJsonObject{{"size", 4}, {"bold", true}, {"italic", true}};
    // Only 600 counts as bold. Any weight given still sets the key, here to false, which is not
    // the same as a style without a weight.
    QTest::newRow("700 is not bold") << "font-weight:700" << QJsonObject{{"bold", false}};
    QTest::newRow("normal weight and style")
        << "font-weight:400; font-style:normal" << QJsonObject{{"bold", false}, {"italic", false}};
    QTest::newRow("15px") << "font-size:15px" << QJsonObject{{"size", 3}};
    // What the style does not name is left out of the result and gets no default, so a caller can
    // tell "not bold" from "not said".
    QTest::newRow("only the size") << "font-size:24px;" << QJsonObject{{"size", 4}};
    // 14px alone would be size 1; the second declaration replaces it with 28px, size 5.
    QTest::newRow("later wins") << "font-size:14px; font-size:28px" << QJsonObject{{"size", 5}};
    // A size without a number still sets the key, to the fallback 3.
    QTest::newRow("no digits") << "font-size:large" << QJsonObject{{"size", 3}};
    // Property names are compared as written, so a style in capitals gives no properties at all.
    QTest::newRow("case matters") << "FONT-WEIGHT:600" << QJsonObject{};
    QTest::newRow("empty") << "" << QJsonObject{};
}

void TestMapConversion::styles()
{
    QFETCH(QString, style);
    QFETCH(QJsonObject, properties);
    QCOMPARE(MapConverter::parseStyle(style), properties);
}

void TestMapConversion::importReadsEveryField()
{
    // The file has to be in place before the conversion, which looks for it under the map folder
    // by the id of the element. Its 24px is the size 4 that is expected for n1 below.
    QVERIFY(pgr::test::writeBytes(path("resources/n1/title/element.html"), elementFile("font-size:24px;")));
    MapConverter converter;
    // The converter returns JSON as text, so the test parses it back. The empty last argument is
    // the map name, which is why "mapName" is expected to be empty.
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson(importFixture(), m_dir->path(), {}).toUtf8()).object();

    const QJsonObject props = map.value("mapProps").toObject();
    // Objects are compared whole here and below: a key too many fails the test just as a missing
    // or wrong one does.
    QCOMPARE(props,
             (QJsonObject{{"mapName", ""}, {"author", "Anna"}, {"className", "3B"}, {"date", ""}, {"comments", ""}}));

    const QJsonObject structure = map.value("structure").toObject();
    QCOMPARE(structure.value("hasStructure"), QJsonValue(true));
    QCOMPARE(structure.value("edited"), QJsonValue(false)); // only "true" is true
    // The second entry holds only the defaults, zeros and empty strings. An entry without values
    // keeps its place in the list and is not dropped.
    QCOMPARE(structure.value("readOrder").toArray(),
             (QJsonArray{QJsonObject{{"id", 4}, {"item", "n1"}, {"type", "node"}, {"level", 2}},
                         QJsonObject{{"id", 0}, {"item", ""}, {"type", ""}, {"level", 0}}}));

    const QJsonArray nodes = map.value("nodes").toArray();
    QCOMPARE(nodes.size(), 3); // the nested node included, in document order
    QCOMPARE(nodes.at(2).toObject().value("id"), QJsonValue("nested"));

    const QJsonObject n1 = nodes.at(0).toObject();
    const QJsonObject data = n1.value("nodeData").toObject();
    QVERIFY(!data.contains("mode")); // "TRUE" is neither "true" nor "false"
    QCOMPARE(data.value("frame"), QJsonValue(false));
    QCOMPARE(data.value("nodeType"), QJsonValue("concept"));
    QCOMPARE(data.value("textLayout"), QJsonValue("center"));
    QCOMPARE(data.value("penColor"), QJsonValue("rgba(255,0,0,1.0)"));
    // A transparent brush reads as all zeros; see the "transparent" row of coloursRead.
    QCOMPARE(data.value("brushColor"), QJsonValue("rgba(0,0,0,0)"));
    QCOMPARE(data.value("deepFillColor"), QJsonValue("rgba(18,52,90,1.0)"));
    // The pen width stays a string while the number of children becomes a number. Code that reads
    // the JSON depends on these types.
    QCOMPARE(data.value("penWidth"), QJsonValue("2.5"));
    QCOMPARE(data.value("children"), QJsonValue(3));
    QCOMPARE(data.value("language"), QJsonValue("it"));
    // Only the size is there, because the element file names nothing else: the defaults for bold
    // and italic are not merged in.
    QCOMPARE(data.value("textProperties").toObject(), (QJsonObject{{"size", 4}}));
    QCOMPARE(nodes.at(2).toObject().value("nodeData").toObject().value("mode"), QJsonValue(false));

    const QJsonObject geometry = n1.value("geometry").toObject();
    // Coordinates are kept in hundredths in the GraphML and are plain numbers here. QCOMPARE
    // allows for rounding in doubles, so a value such as 123.45 may be compared directly.
    QCOMPARE(geometry.value("x").toDouble(), 123.45);
    QCOMPARE(geometry.value("y").toDouble(), -2.5);
    QCOMPARE(geometry.value("width").toDouble(), 0.0); // "12.5" is no whole number
    QCOMPARE(geometry.value("height").toDouble(), 4.0);
    QCOMPARE(geometry.value("x2").toDouble(), 0.03);
    QCOMPARE(geometry.value("imgW").toDouble(), 1.0);
    QCOMPARE(geometry.value("txtH").toDouble(), 4.01);

    QCOMPARE(n1.value("image").toObject(),
             (QJsonObject{{"name", "resources/m1/image.png"}, {"transparent", true}, {"custom", false}}));
    QCOMPARE(n1.value("titleText"), QJsonValue("First"));
    QCOMPARE(n1.value("deepText"), QJsonValue("deep"));
    QCOMPARE(n1.value("nodeTable").toObject(), (QJsonObject{{"tableId", "t"}, {"tableRow", 2}, {"tableCol", 0}}));
    QCOMPARE(n1.value("links").toArray(),
             (QJsonArray{QJsonObject{{"id", 7}, {"name", "site"}, {"type", "url"}, {"uri", "http://example.org"}}}));

    // Edges are looked up by id, so this part does not depend on their order.
    const QJsonObject e1 = findById(map.value("edges").toArray(), "e1");
    QCOMPARE(e1.value("directed"), QJsonValue(true));
    QCOMPARE(e1.value("source"), QJsonValue("n1"));
    QCOMPARE(e1.value("target"), QJsonValue("nested"));
    QCOMPARE(e1.value("titleText"), QJsonValue("link"));
    const QJsonObject edgeData = e1.value("edgeData").toObject();
    // This edge has no element file in the folder, so it shows the default text properties. Those
    // of an edge have no "size", unlike those of a node, which start with size 3.
    QCOMPARE(edgeData, (QJsonObject{{"type", "arrow"},
                                    {"penColor", "rgba(255,0,0,1.0)"},
                                    {"penWidth", "1"},
                                    {"drawOver", true},
                                    {"curve", false},
                                    {"ctrlPx", 1.5},
                                    {"ctrlPy", -0.5},
                                    {"language", "en"},
                                    {"textProperties", QJsonObject{{"bold", false}, {"italic", false}}}}));
}

void TestMapConversion::importDefaults()
{
    MapConverter converter;
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson(importFixture(), m_dir->path(), {}).toUtf8()).object();
    // The comparison that follows also shows that "mode" has no default: the key is missing from
    // the node data, so a reader must allow for its absence.
    const QJsonObject empty = findById(map.value("nodes").toArray(), "empty");
    // Every key is there, with its default.
    QCOMPARE(empty.value("nodeData").toObject(),
             (QJsonObject{{"nodeType", ""},
                          {"frame", false},
                          {"textLayout", ""},
                          {"brushColor", "rgba(0,0,0,1.0)"},
                          {"penColor", "rgba(0,0,0,1.0)"},
                          {"penWidth", ""},
                          {"children", 0},
                          {"language", ""},
                          {"deepFillColor", "rgba(0,0,0,1.0)"},
                          {"textProperties", QJsonObject{{"bold", false}, {"italic", false}, {"size", 3}}}}));
    // The twelve are the position, the size, the two corners, and the width and height of image
    // and text.
    QCOMPARE(empty.value("geometry").toObject().size(), 12);
    QCOMPARE(empty.value("geometry").toObject().value("y2"), QJsonValue(0.0));
    QCOMPARE(empty.value("image").toObject(), (QJsonObject{{"name", ""}, {"transparent", false}, {"custom", false}}));
    QCOMPARE(empty.value("nodeTable").toObject(), (QJsonObject{{"tableId", ""}, {"tableRow", 0}, {"tableCol", 0}}));
    QCOMPARE(empty.value("titleText"), QJsonValue(""));
    QCOMPARE(empty.value("deepText"), QJsonValue(""));
    // The list is there and empty, not missing, so a reader can go through it without a check.
    QCOMPARE(empty.value("links"), QJsonValue(QJsonArray()));

    const QJsonObject e2 = findById(map.value("edges").toArray(), "e2");
    QCOMPARE(e2.value("directed"), QJsonValue(false));
    QCOMPARE(e2.value("edgeData").toObject().value("penColor"), QJsonValue("rgba(0,0,0,1.0)"));
    QCOMPARE(e2.value("edgeData").toObject().value("textProperties").toObject(),
             (QJsonObject{{"bold", false}, {"italic", false}}));
}

void TestMapConversion::importElementFiles()
{
    // An element file replaces the properties as a whole; a node id leading outside
    // the folder has none, even when a file lies there.
    QVERIFY(pgr::test::writeBytes(path("map/resources/e1/title/element.html"),
                                  elementFile(" font-size:28px; font-weight:600; font-style:italic;")));
    // From map/resources, the id "../../outside" leads exactly to this file. If the converter
    // followed it, the node would come out bold and with size 1 instead of with the defaults.
    QVERIFY(pgr::test::writeBytes(path("outside/title/element.html"), elementFile("font-size:14px; font-weight:600;")));
    // The second node also has ".." in its id but stays inside: resources/resources/../x is
    // resources/x. Only the first id is to be refused.
    const QString graphml = QStringLiteral("<graphml><graph>"
                                           "<node id=\"../../outside\"><titletext>t</titletext></node>"
                                           "<node id=\"resources/../x\"/>"
                                           "<edge id=\"e1\"><titletext>e</titletext></edge></graph></graphml>");
    MapConverter converter;
    // The warning has to be announced before the conversion, and Qt Test fails the function if it
    // never comes, so this line checks the refusal as well as keeping the log quiet.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refused path \"resources/../../outside/title\""));
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson(graphml, path("map"), {}).toUtf8()).object();
    QCOMPARE(
        map.value("nodes").toArray().at(0).toObject().value("nodeData").toObject().value("textProperties").toObject(),
        (QJsonObject{{"bold", false}, {"italic", false}, {"size", 3}}));
    // The edge shows the replacement as a whole: 28px is size 5, and bold and italic come from the
    // file too.
    QCOMPARE(
        map.value("edges").toArray().at(0).toObject().value("edgeData").toObject().value("textProperties").toObject(),
        (QJsonObject{{"bold", true}, {"italic", true}, {"size", 5}}));

    const auto [text, properties] = MapConverter::parseHtmlElementFile(path("map/resources/e1/title/element.html"));
    QCOMPARE(text, QStringLiteral("Title\nsecond"));
    QCOMPARE(properties, (QJsonObject{{"bold", true}, {"italic", true}, {"size", 5}}));
    // A file that does not exist gives no properties and no error, which leaves the caller free to
    // keep its defaults.
    QCOMPARE(MapConverter::parseHtmlElementFile(path("missing.html")).second, QJsonObject());
}

void TestMapConversion::elementFileStyleReadAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QJsonObject>("properties");
    // 17px is size 2 and 600 is bold. No slant is named, so no "italic" key may appear.
    const QByteArray style = "font-size:17px; font-weight:600;";
    QTest::newRow("well-formed") << elementFile(style) << QJsonObject{{"size", 2}, {"bold", true}};
    // XML 1.0 does not allow this character, yet the style stands before it and must still be
    // found by both readers. The escape ends after 01 only because the letter that follows is no
    // hexadecimal digit.
    QTest::newRow("control character in the text")
        << elementFile(style).replace("second", "sec\x01ond") << QJsonObject{{"size", 2}, {"bold", true}};
    // The element x is never closed, so the text stops being well-formed at the closing head tag.
    // The body comes after that point, and its style must not be reported.
    QTest::newRow("fault before the body")
        << QByteArray("<html><head><x></head><body style=\"font-size:17px\"/></html>") << QJsonObject{};
    QTest::newRow("no body") << QByteArray("<html/>") << QJsonObject{};
    QTest::newRow("body without style") << QByteArray("<html><body><p>t</p></body></html>") << QJsonObject{};
    QTest::newRow("not XML") << QByteArray("plain text") << QJsonObject{};
    QTest::newRow("empty") << QByteArray() << QJsonObject{};
}

// The import reads the style alone; it finds what the whole element-file parse finds.
void TestMapConversion::elementFileStyleReadAlike()
{
    QFETCH(QByteArray, content);
    QFETCH(QJsonObject, properties);
    QVERIFY(pgr::test::writeBytes(path("element.html"), content));
    // The file is handed over without being opened; opening it is left to readElementFileStyle.
    QFile file(path("element.html"));
    // Both readers are held to the same expected value. A change to one of them that alters what
    // it accepts has to be made in the other too.
    QCOMPARE(MapConverter::readElementFileStyle(file), properties);
    QCOMPARE(MapConverter::parseHtmlElementFile(path("element.html")).second, properties);
}

void TestMapConversion::importMapName()
{
    MapConverter converter;
    // The same fixture gives an empty name when the argument is empty, as importReadsEveryField
    // shows, so "Named" can only come from the argument.
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson(importFixture(), m_dir->path(), "Named").toUtf8()).object();
    QCOMPARE(map.value("mapProps").toObject().value("mapName"), QJsonValue("Named"));
}

void TestMapConversion::importBrokenText()
{
    MapConverter converter;
    // Given as a plain string, the message has to match in full, not just at its start.
    QTest::ignoreMessage(QtWarningMsg, "[MapConverter] cannot parse xml");
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson("<graphml><graph>", m_dir->path(), "Kept").toUtf8())
            .object();
    // A text that cannot be parsed still gives a complete document, with all sections present and
    // empty, and the name passed in is kept. Callers need no separate case for a failed import.
    QCOMPARE(map.value("mapProps").toObject(),
             (QJsonObject{{"mapName", "Kept"}, {"author", ""}, {"className", ""}, {"date", ""}, {"comments", ""}}));
    QCOMPARE(map.value("structure").toObject(),
             (QJsonObject{{"hasStructure", false}, {"edited", false}, {"readOrder", QJsonArray()}}));
    QCOMPARE(map.value("nodes"), QJsonValue(QJsonArray()));
    QCOMPARE(map.value("edges"), QJsonValue(QJsonArray()));
}

void TestMapConversion::exportNodesAndEdges()
{
    // Several values have the wrong type on purpose, such as the number 5 as author and the string
    // "5" as children, and many keys are missing, so that the export has to fall back to its
    // defaults.
    const QJsonObject document{
        {"mapProps", QJsonObject{{"mapName", "Mappa"}, {"author", 5}}},
        {"structure", QJsonObject{{"hasStructure", true}}},
        {"nodes",
         QJsonArray{
             QJsonObject{{"id", "a"},
                         {"nodeData", QJsonObject{{"mode", false},
                                                  {"nodeType", "concept"},
                                                  {"frame", true},
                                                  {"penColor", "rgb(1,2,3)"},
                                                  {"brushColor", "#80FF0000"},
                                                  {"penWidth", "2"},
                                                  {"children", "5"},
                                                  {"language", "it"}}},
                         {"geometry", QJsonObject{{"x", 10}, {"y", 20}, {"width", 4}, {"height", 2}, {"imgW", 0.29}}},
                         {"image", QJsonObject{{"name", ""}, {"transparent", true}}},
                         {"nodeTable", QJsonObject{{"tableId", "t"}}}},
             QJsonObject{{"id", "b"},
                         {"nodeData", QJsonObject{{"mode", true}, {"children", 2}}},
                         {"image", QJsonObject{{"name", "resources/m1/image.png"}, {"custom", true}}},
                         {"deepText", "deep"}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e"}, {"directed", true}, {"source", "a"}, {"target", "b"}},
                             QJsonObject{{"id", "f"},
                                         {"edgeData", QJsonObject{{"type", "arrow"},
                                                                  {"penColor", "rgba(255,255,255,0)"},
                                                                  {"curve", true},
                                                                  {"ctrlPx", 1.15},
                                                                  {"ctrlPy", -1.5}}}}}}};
    MapConverter converter;
    // The folder must be set before the conversion, because convertJsonToXml does not only return
    // the GraphML but also writes files into this folder.
    converter.mapFolder = m_dir->path();
    const QString xml = converter.convertJsonToXml(QJsonDocument(document).toJson());
    // The template's declaration leads, with no byte-order mark before it.
    QVERIFY2(xml.startsWith("<?xml version='1.0'?>\n<graphml "), qPrintable(xml.left(200)));

    QDomDocument dom;
    // From here on the result is read through a DOM, so the order of attributes and the quoting do
    // not matter to the checks.
    QVERIFY(dom.setContent(xml));
    const QDomElement graph = dom.documentElement().firstChildElement("graph");
    QCOMPARE(graph.attribute("id"), QStringLiteral("map"));
    const QDomElement props = graph.firstChildElement("mapprops");
    QCOMPARE(props.firstChildElement("mapname").text(), QStringLiteral("Mappa"));
    QCOMPARE(props.firstChildElement("author").text(), QString()); // not a string
    // The attribute stays at "0" although two nodes are exported: it is not a count taken from the
    // document.
    QCOMPARE(props.attribute("nodes"), QStringLiteral("0"));
    // The document says that it has a structure, but the export does not carry this over: the
    // element has no children and says "false".
    QVERIFY(graph.firstChildElement("structure").firstChildElement().isNull());
    QCOMPARE(graph.firstChildElement("structure").attribute("hasstructure"), QStringLiteral("false"));

    // In order: mapprops, structure, the nodes, the edges.
    QStringList order;
    // The id is appended to the tag name, so node a is listed as "nodea"; elements without an id
    // appear under the bare tag name.
    for (QDomElement child = graph.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        order << child.tagName() + child.attribute("id");
    QCOMPARE(order, (QStringList{"mapprops", "structure", "nodea", "nodeb", "edgee", "edgef"}));

    const QDomElement a = graph.firstChildElement("node");
    const QDomElement aData = a.firstChildElement("nodedata");
    // Note the direction: node a has mode false and is written as "true", while node b below has
    // true and is written as "false".
    QCOMPARE(aData.attribute("mode"), QStringLiteral("true"));
    QCOMPARE(aData.attribute("objtype"), QStringLiteral("concept"));
    QCOMPARE(aData.attribute("frame"), QStringLiteral("true"));
    QCOMPARE(aData.attribute("pencolor"), QStringLiteral("#010203"));
    QCOMPARE(aData.attribute("brushcolor"), QStringLiteral("#80FF0000"));
    QCOMPARE(aData.attribute("deepfillcolor"), QStringLiteral("#000000"));
    QCOMPARE(aData.attribute("children"), QStringLiteral("0")); // given as a string
    // The language of the node is given as "it" but is not written to its data.
    QVERIFY(!aData.hasAttribute("language"));
    const QDomElement aGeometry = a.firstChildElement("geometry");
    // All values are in hundredths. The corners are worked out from x and y as the centre: x1 is
    // 10 - 4/2 = 8, written 800, and y2 is 20 + 2/2 = 21, written 2100. Sizes that are not given
    // are written as 0.
    const QStringList expected{"x=1000",  "y=2000",  "width=400", "height=200", "x1=800", "y1=1900",
                               "x2=1200", "y2=2100", "imgw=29",   "imgh=0",     "txtw=0", "txth=0"};
    // The expected text is split at the equals sign to get the attribute, then compared as a whole
    // pair, so a failure names the attribute concerned.
    for (const QString& pair : expected)
        QCOMPARE(pair.section('=', 0, 0) + '=' + aGeometry.attribute(pair.section('=', 0, 0)), pair);
    QVERIFY(a.firstChildElement("image").isNull()); // empty name
    QVERIFY(a.firstChildElement("titletext").isNull());
    // A table is given for this node, but the export writes no element for it.
    QVERIFY(a.firstChildElement("nodetable").isNull());

    const QDomElement b = a.nextSiblingElement("node");
    QCOMPARE(b.firstChildElement("nodedata").attribute("mode"), QStringLiteral("false"));
    QCOMPARE(b.firstChildElement("nodedata").attribute("children"), QStringLiteral("2"));
    QCOMPARE(b.firstChildElement("image").attribute("name"), QStringLiteral("resources/m1/image.png"));
    QCOMPARE(b.firstChildElement("image").attribute("transparent"), QStringLiteral("false"));
    QCOMPARE(b.firstChildElement("image").attribute("custom"), QStringLiteral("true"));
    QCOMPARE(b.firstChildElement("deeptext").text(), QStringLiteral("deep"));

    const QDomElement e = graph.firstChildElement("edge");
    QCOMPARE(e.attribute("directed"), QStringLiteral("true"));
    QCOMPARE(e.attribute("source"), QStringLiteral("a"));
    // An edge without "edgeData" gets no element for it, rather than one full of defaults.
    QVERIFY(e.firstChildElement("edgedata").isNull());
    const QDomElement f = e.nextSiblingElement("edge").firstChildElement("edgedata");
    QCOMPARE(f.attribute("pencolor"), QStringLiteral("#ffffff"));
    QCOMPARE(f.attribute("curve"), QStringLiteral("true"));
    QCOMPARE(f.attribute("drawover"), QStringLiteral("false"));
    QCOMPARE(f.attribute("ctrlpx"), QStringLiteral("115"));
    QCOMPARE(f.attribute("ctrlpy"), QStringLiteral("-150"));

    // No title: no element file and no text file; "properties.ini" is written all the same.
    QVERIFY(!QFileInfo::exists(path("resources")));
    QVERIFY(!QFileInfo::exists(path("text.txt")));
    QVERIFY(QFileInfo::exists(path("properties.ini")));
}

void TestMapConversion::exportElementFilesAndText()
{
    const QJsonObject document{
        {"nodes", QJsonArray{QJsonObject{{"id", "k"},
                                         {"titleText", "two\nwords"},
                                         {"nodeData",
                                          QJsonObject{{"textProperties",
                                                       QJsonObject{{"bold", true}, {"italic", true}, {"size", 7}}}}}},
                             QJsonObject{{"id", "u"}, {"titleText", ""}},
                             QJsonObject{{"id", "s"},
                                         {"titleText", "small"},
                                         {"nodeData", QJsonObject{{"textProperties", QJsonObject{{"size", 1}}}}}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e"}, {"titleText", "plain edge"}}}}};
    MapConverter converter;
    converter.mapFolder = m_dir->path();
    converter.convertJsonToXml(QJsonDocument(document).toJson());

    // The text holds the titles of the nodes in document order, then those of the edges, each
    // ended by a line feed. The empty title of node u adds no line, while the title of two lines
    // takes two.
    QCOMPARE(pgr::test::readBytes(path("text.txt")), QByteArray("two\nwords\nsmall\nplain edge\n"));
    QVERIFY(!QFileInfo::exists(path("resources/u")));

    // Size 7 renders at 20 pixels and reads back as 3; bold is written as 600.
    const QString k = QString::fromUtf8(pgr::test::readBytes(path("resources/k/title/element.html")));
    QVERIFY2(k.contains("font-size:20px") && k.contains("font-weight:600") && k.contains("font-style:italic"),
             qPrintable(k));
    // Reading the file back checks the export against the import: the line break returns as a line
    // feed, and the size comes back as 3, not as the 7 that was given.
    QCOMPARE(MapConverter::parseHtmlElementFile(path("resources/k/title/element.html")),
             qMakePair(QStringLiteral("two\nwords"), QJsonObject{{"size", 3}, {"bold", true}, {"italic", true}}));
    // Properties without "bold" or "italic" are normal and upright.
    QCOMPARE(MapConverter::parseHtmlElementFile(path("resources/s/title/element.html")).second,
             (QJsonObject{{"size", 1}, {"bold", false}, {"italic", false}}));
    // An edge without "edgeData": the plain default font.
    QCOMPARE(MapConverter::parseHtmlElementFile(path("resources/e/title/element.html")).second,
             (QJsonObject{{"size", 3}, {"bold", false}, {"italic", false}}));
}

void TestMapConversion::exportWritesTheDomsText_data()
{
    QTest::addColumn<QByteArray>("json");
    // One string with the characters that need care: markup, both quotes, the end mark of a CDATA
    // section, tab, line feed, carriage return, accents, a character outside the basic plane and a
    // control character.
    const QString odd = QStringLiteral("a <&> \"b\" 'c' d]]>e\tf\ng\rh \u00e0\u00e8 \U0001F600 \u0002");
    // The odd string is used as an id, as other attributes and as element text, since attributes
    // and CDATA sections need different escaping.
    const QJsonObject rich{
        {"mapProps", QJsonObject{{"mapName", odd}, {"author", "Anna"}, {"className", "3B"}, {"comments", "]]>"}}},
        {"nodes",
         QJsonArray{QJsonObject{{"id", "n1"},
                                {"titleText", "Primo\nconcetto"},
                                {"deepText", "approfondimento"},
                                {"nodeData", QJsonObject{{"nodeType", "concept"},
                                                         {"frame", true},
                                                         {"textLayout", "center"},
                                                         {"penColor", "rgba(1,2,3,0.5)"},
                                                         {"brushColor", "#80FF0000"},
                                                         {"penWidth", "2"},
                                                         {"children", 3},
                                                         {"textProperties", QJsonObject{{"bold", true}}}}},
                                {"geometry", QJsonObject{{"x", 10.25}, {"y", -3.5}, {"width", 4}, {"height", 2}}},
                                {"image", QJsonObject{{"name", "pic 1.png"}, {"transparent", true}}}},
                    QJsonObject{{"id", odd},
                                {"titleText", odd},
                                {"deepText", odd},
                                {"nodeData", QJsonObject{{"nodeType", odd}, {"textLayout", odd}, {"penWidth", odd}}},
                                {"image", QJsonObject{{"name", odd}}}},
                    QJsonObject{{"id", "bare"}},
                    QJsonObject{{"id", "untitled"}, {"titleText", ""}, {"image", QJsonObject{{"name", ""}}}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e1"},
                                         {"directed", true},
                                         {"source", "n1"},
                                         {"target", odd},
                                         {"titleText", "<b>arco</b>"},
                                         {"edgeData", QJsonObject{{"type", "arrow"},
                                                                  {"penColor", "rgb(0,0,0)"},
                                                                  {"curve", true},
                                                                  {"ctrlPx", 1.15},
                                                                  {"ctrlPy", -0.29},
                                                                  {"language", "it"}}}},
                             QJsonObject{{"id", "e2"}, {"edgeData", QJsonObject{}}},
                             QJsonObject{{"id", "e3"}, {"titleText", "solo"}}}}};
    QTest::newRow("every field") << QJsonDocument(rich).toJson();
    // The edges still name their source and target though no nodes are there; the export does not
    // need the nodes to write them.
    QTest::newRow("edges only") << QJsonDocument(QJsonObject{{"edges", rich.value("edges")}}).toJson();
    QTest::newRow("no nodes or edges")
        << QJsonDocument(QJsonObject{{"mapProps", rich.value("mapProps")}, {"nodes", QJsonArray{}}}).toJson();
    QTest::newRow("not JSON") << QByteArray("{ not json");
}

void TestMapConversion::exportWritesTheDomsText()
{
    QFETCH(QByteArray, json);
    MapConverter converter;
    // The two converters get folders of their own, so the element files and text of one cannot
    // overwrite or feed the other.
    converter.mapFolder = path("text");
    QVERIFY(QDir().mkpath(converter.mapFolder));
    const QString text = converter.convertJsonToXml(QString::fromUtf8(json));
    MapConverter dom;
    dom.mapFolder = path("dom");
    QVERIFY(QDir().mkpath(dom.mapFolder));
    // jsonToXml builds the DOM and serves as the reference for the text that convertJsonToXml
    // returns. The indent of 1 is part of the comparison: white space between elements has to
    // agree as well.
    const QString expected = dom.jsonToXml(QJsonDocument::fromJson(json)).toString(1);
    // Only the order of attributes is evened out, on both sides alike. Differences in escaping,
    // element order or indentation still fail.
    QCOMPARE(attributesSorted(text), attributesSorted(expected));
    QVERIFY(!text.contains(QLatin1String("<!--"))); // no mark left behind
}

void TestMapConversion::exportElementFilesAsRendered_data()
{
    QTest::addColumn<QString>("title");
    // Whether it is plain text, written without a text document.
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "Concetto" << true;
    QTest::newRow("words") << "il ciclo dell'acqua" << true;
    QTest::newRow("bold") << "<b>Grassetto</b> e no" << false;
    QTest::newRow("coloured") << "<span style=\"color:#ff0000;\">rosso</span>" << false;
    QTest::newRow("accented") << QStringLiteral("perché la città è più già") << true;
    // A less-than sign or an ampersand may start a tag or an entity, so only a text document can
    // tell what the title will look like.
    QTest::newRow("markup characters") << "a <&> b" << false;
    QTest::newRow("comparison") << "1 < 2 & 3 > 2" << false;
    // The document turns entities into the characters they name, so copying the title as it stands
    // would give another text.
    QTest::newRow("entities") << "&lt;&amp;&gt; &egrave;" << false;
    // Quotes and a greater-than sign start nothing in HTML text. They do not need a document,
    // although the bytes must still match its output.
    QTest::newRow("quotes and greater") << "\"detto\" > 'scritto'" << true;
    QTest::newRow("multi-line") << "prima riga\nseconda\nterza" << true;
    QTest::newRow("empty line") << "a\n\nb" << true;
    QTest::newRow("leading line break") << "\na" << true;
    QTest::newRow("trailing line break") << "a\n" << true;
    // HTML folds runs of blanks and drops those at the edges, so such a title is not written out
    // as it stands. The same holds for blanks beside a line break in the next row.
    QTest::newRow("spaces") << "  due  spazi " << false;
    QTest::newRow("space at a line break") << "a \n b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << false;
    QTest::newRow("soft hyphen") << QStringLiteral("a\u00adb") << false;
    QTest::newRow("emoji") << QStringLiteral("mappa \U0001F600") << false;
    QTest::newRow("control") << QStringLiteral("a\u0002b") << false;
    // Being outside ASCII is no obstacle, as the euro sign here and the accents above show.
    QTest::newRow("symbols") << QStringLiteral("1+1=2 \u20ac 50% #3 {x} [y] \\ / | ~ ^") << true;
}

void TestMapConversion::exportElementFilesAsRendered()
{
    QFETCH(QString, title);
    QFETCH(bool, plain);
    // This pins down which titles take the short way. The comparisons below then demand the same
    // bytes from both ways, so isPlainTitle may only accept what can be written exactly as a
    // document would write it.
    QCOMPARE(MapConverter::isPlainTitle(title), plain);
    // The title in every font an element file takes (each twice), on nodes and an edge.
    const QList<QJsonObject> fonts{{},
                                   {{"bold", true}},
                                   {{"italic", true}, {"size", 1}},
                                   {{"bold", true}, {"italic", true}, {"size", 5}},
                                   {{"size", 7}}};
    QJsonArray nodes;
    // Five fonts on ten nodes: n5 has the font of n0 again, n6 that of n1, and so on. A title and
    // font met a second time must give the same file as the first time.
    for (int i = 0; i < 2 * fonts.size(); ++i) {
        nodes.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                 {"titleText", title},
                                 {"nodeData", QJsonObject{{"textProperties", fonts.at(i % fonts.size())}}}});
    }
    const QJsonObject document{
        {"nodes", nodes},
        {"edges", QJsonArray{QJsonObject{{"id", "e"}, {"titleText", title}, {"edgeData", QJsonObject{}}}}}};
    MapConverter converter;
    converter.mapFolder = m_dir->path();
    converter.convertJsonToXml(QJsonDocument(document).toJson());

    QString text;
    for (int i = 0; i < 2 * fonts.size(); ++i) {
        const auto [html, plainText] = renderedByDocument(title, fonts.at(i % fonts.size()));
        QCOMPARE(pgr::test::readBytes(path(QStringLiteral("resources/n%1/title/element.html").arg(i))), html);
        // The expected text grows in the order of the export: the nodes as they stand in the
        // document, then the edge, each with a line feed after it.
        text += plainText + QLatin1Char('\n');
    }
    // The edge has empty data, so its title is rendered in the default font, as for empty text
    // properties.
    const auto [html, plainText] = renderedByDocument(title, {});
    QCOMPARE(pgr::test::readBytes(path("resources/e/title/element.html")), html);
    text += plainText + QLatin1Char('\n');
    QCOMPARE(pgr::test::readBytes(path("text.txt")), text.toUtf8());
}

void TestMapConversion::exportUnsafeTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("readBack");
    // These three characters end a CDATA section, so written as they are they would cut the title
    // short and leave b outside the section.
    QTest::newRow("end of CDATA") << "a]]>b"
                                  << "a]]>b";
    QTest::newRow("two ends") << "]]>]]>"
                              << "]]>]]>";
    // Two brackets at the very end meet the end mark of the section itself and must not be taken
    // for a part of it.
    QTest::newRow("brackets") << "x]]"
                              << "x]]";
    // XML 1.0 has no way to hold these characters, not even as references, so they are dropped and
    // the rest of the title stays together.
    QTest::newRow("control characters") << QStringLiteral("bell\u0007 and\u0001 nul") << "bell and nul";
    // Half of a surrogate pair is no character and cannot be written as UTF-8. It is built from a
    // QChar because a string literal cannot name it. The emoji row shows that a complete pair is
    // kept.
    QTest::newRow("lone surrogate") << QString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << "ab";
    QTest::newRow("emoji kept") << QStringLiteral("map \U0001F600") << QStringLiteral("map \U0001F600");
    QTest::newRow("tab and line feed kept") << "a\tb\nc"
                                            << "a\tb\nc";
}

void TestMapConversion::exportUnsafeTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, readBack);
    // The title goes through four kinds of place: map name, id attribute, title and deep text. The
    // id is the strict one: an XML reader turns a bare tab or line feed in an attribute into a
    // blank, so these must be written as references to come back.
    const QJsonObject document{
        {"mapProps", QJsonObject{{"mapName", title}}},
        {"nodes", QJsonArray{QJsonObject{{"id", "n" + title}, {"titleText", title}, {"deepText", title}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e"}, {"titleText", title}}}}};
    MapConverter converter;
    converter.mapFolder = m_dir->path();
    const QString xml = converter.convertJsonToXml(QJsonDocument(document).toJson());
    // The import uses the folder that the export has just written to, so it also meets the element
    // files made for these ids.
    const QJsonObject map =
        QJsonDocument::fromJson(converter.convertXmlToJson(xml, m_dir->path(), {}).toUtf8()).object();
    QCOMPARE(map.value("mapProps").toObject().value("mapName").toString(), readBack);
    const QJsonObject node = map.value("nodes").toArray().at(0).toObject();
    QCOMPARE(node.value("id").toString(), "n" + readBack);
    QCOMPARE(node.value("titleText").toString(), readBack);
    QCOMPARE(node.value("deepText").toString(), readBack);
    QCOMPARE(map.value("edges").toArray().at(0).toObject().value("titleText").toString(), readBack);
    // The element file reads too: its properties come back.
    QCOMPARE(node.value("nodeData").toObject().value("textProperties").toObject().value("size"), QJsonValue(3));
}

void TestMapConversion::exportIdLeadingOutside()
{
    // The map folder lies one level below the temporary folder, so a file that leaves it lands
    // where the test can see it: from map/resources, "../../x" is x beside the map folder.
    QVERIFY(QDir().mkpath(path("map")));
    const QJsonObject document{{"nodes", QJsonArray{QJsonObject{{"id", "../../x"}, {"titleText", "out"}},
                                                    QJsonObject{{"id", "/tmp/abs"}, {"titleText", "abs"}}}},
                               {"edges", QJsonArray{QJsonObject{{"id", "../../../e"}, {"titleText", "edge"}}}}};
    MapConverter converter;
    converter.mapFolder = path("map");
    // Both refusals are expected, for the node and for the edge. The absolute id has none, because
    // it is appended to "resources/" and so remains below it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refused path \"resources/../../x/title\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refused path \"resources/../../../e/title\""));
    converter.convertJsonToXml(QJsonDocument(document).toJson());
    // No element file anywhere outside the map folder; the titles are still in the text.
    QVERIFY(!QFileInfo::exists(path("x")));
    // The edge's id climbs one level further than the node's and would end up above the temporary
    // folder, which the listing below does not cover.
    QVERIFY(!QFileInfo::exists(path("../e")));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"map"});
    QVERIFY(QFileInfo::exists(path("map/resources/tmp/abs/title/element.html"))); // "resources//tmp/abs" stays inside
    QCOMPARE(pgr::test::readBytes(path("map/text.txt")), QByteArray("out\nabs\nedge\n"));
}

// A map archive may carry any title markup: the export converts it without reading
// what it names (a picture outside, the endless device, as a picture, a background
// or a style sheet), and writes the title's element file and text.
void TestMapConversion::exportHostileTitles_data()
{
    // The rows are shared with other tests. The argument names the column and must stay the same
    // as the name fetched in the test.
    pgr::test::addRefusedRows("title");
}

void TestMapConversion::exportHostileTitles()
{
    QFETCH(QString, title);
    const pgr::test::HostilePictures pictures;
    // The row's title is replaced by the form with the names filled in. The export and the later
    // call to askedWhileParsed must both use this one, or they would speak of different names.
    title = pictures.named(title);
    const QJsonObject document{
        {"nodes", QJsonArray{QJsonObject{{"id", "n"}, {"titleText", title}, {"nodeData", QJsonObject{}}}}},
        {"edges", QJsonArray{}}};
    // Has to exist before the conversion starts, since the checks at the end look for messages
    // logged during it.
    const pgr::test::LogCapture log;
    MapConverter converter;
    converter.mapFolder = m_dir->path();
    converter.convertJsonToXml(QJsonDocument(document).toJson());
    // The word is part of each title's visible text. Finding it in both files shows that the title
    // was converted and not just discarded for its markup.
    QVERIFY(pgr::test::readBytes(path("resources/n/title/element.html")).contains("testo"));
    QVERIFY(pgr::test::readBytes(path("text.txt")).contains("testo"));
    // The backgrounds and style sheets Qt's reader asked for while it parsed the title as
    // written are not in the form it is given: nothing asks for them.
    const QString asked = pictures.askedWhileParsed(title);
    // Empty when reading this title asks for nothing of the kind; then there is no name to look
    // for, and an empty one would be found in any text.
    if (!asked.isEmpty()) {
        QVERIFY(!pgr::test::readBytes(path("resources/n/title/element.html")).contains(asked.toUtf8()));
        // A style sheet it links is asked for by the program's reader alone, and refused.
        QVERIFY2(!log.contains(asked) || log.contains(QStringLiteral("without folders: not read: \"") + asked),
                 qPrintable(log.lines().join('|')));
    }
}

void TestMapConversion::exportBrokenDocument()
{
    MapConverter converter;
    converter.mapFolder = m_dir->path();
    // A text that is not JSON still gives a complete GraphML document, filled from the template
    // with empty values.
    const QString xml = converter.convertJsonToXml("{ not json");
    QDomDocument dom;
    QVERIFY(dom.setContent(xml));
    const QDomElement props = dom.documentElement().firstChildElement("graph").firstChildElement("mapprops");
    for (const char* name : {"mapname", "author", "classname", "date", "comments"}) {
        // Each property has to hold an empty CDATA section and not just be an empty element, so
        // the text alone would not be enough to check: it is "" in both cases.
        const QDomNode section = props.firstChildElement(name).firstChild();
        QVERIFY2(section.isCDATASection() && section.nodeValue().isEmpty(), name);
    }
    QVERIFY(dom.elementsByTagName("node").isEmpty());
    const QByteArray ini = pgr::test::readBytes(path("properties.ini"));
    // The file is written for a broken document too. The comparison covers the order of the lines
    // and the bare line feeds at their ends.
    QVERIFY(ini.startsWith("[Info]\nversion=2\ndocname=Title\n"));
}

// Supplies the main function with an application object, which text documents and fonts need. The
// class is declared in a source file and not in a header, so the output of moc for it has to be
// included below.
QTEST_MAIN(TestMapConversion)
#include "tst_mapconversion.moc"
