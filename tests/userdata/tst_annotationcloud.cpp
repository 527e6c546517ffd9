// The annotation's cloud-state entry: colours, widths, ink kinds, shapes, arrows,
// symbols, notes, links and the crops of the older cloud document.
#include "foundation/resourcemanager.h"
#include "tests/support/hostiletext.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

using namespace pgr;

namespace {

// Builds the local record the export tests start from, in memory and without a save. The id "A1"
// and ref "P1" are what colourText looks for in the entry, and "A1" is also the id linkToCloud
// gives its intent. The default points (10,20) and (30,60) are two corners: a box sends them as
// origin and size, "10,20,20,40", while a symbol or a text area sends both corners, "10,20,30,60".
Annotation make(const QString& type, const QList<QPointF>& points = {QPointF(10, 20), QPointF(30, 60)})
{
    Annotation a;
    a.setAnnotationType(type);
    a.setPgrId(QStringLiteral("A1"));
    a.setRef(QStringLiteral("P1"));
    a.setPoints(points);
    return a;
}

// Loads an entry into a blank record, so a field the entry lacks shows what the load itself puts
// there. The map passes through QJsonObject, which turns numbers, lists and nested maps into JSON
// values before the load sees them. With fromMigration set, a text entry is converted to the
// editor's form.
Annotation fromEntry(const QVariantMap& entry, bool fromMigration = false)
{
    Annotation a;
    a.fromCloudJson(QJsonObject::fromVariantMap(entry), fromMigration);
    return a;
}

} // namespace

// Most tests come as a pair: the _data function adds the rows and the function of the same name
// runs once for each of them. Exports are checked key by key in the entry, and loads through the
// getters of the record.
class TestAnnotationCloud : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not once for a test function, so a
    // row starts with a user of its own. The counts of intents in linkFromCloud are absolute and
    // rely on this.
    void init();
    void cleanup();

    void colourText_data();
    void colourText();
    void inkFromCloud_data();
    void inkFromCloud();
    void boxRoundTrip_data();
    void boxRoundTrip();
    void arrowRoundTrip();
    void symbolRoundTrip();
    void noteAndText();
    void olderTextReadsNothing_data();
    void olderTextReadsNothing();
    void linkToCloud();
    void linkFromCloud_data();
    void linkFromCloud();
    void refusedLinkKeepsNoPath_data();
    void refusedLinkKeepsNoPath();
    void linkSendsNothingOfTheUserFolder_data();
    void linkSendsNothingOfTheUserFolder();
    void legacyCrops_data();
    void legacyCrops();
    void mediaFindsItsClip();

private:
    // Owned for the length of one row. The tests that save a clip or an intent, or create files
    // under the user's folder, need it alive while they run.
    std::unique_ptr<pgr::test::TempUser> m_user;
};

void TestAnnotationCloud::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    // A check that fails in init() makes Qt Test skip the test body, so no row goes on without an
    // opened user.
    QVERIFY(m_user->opened());
}

void TestAnnotationCloud::cleanup()
{
    // Let go here and not by the assignment in init(): there the new user would be built before
    // the old one is destroyed, and the two would overlap.
    m_user.reset();
}

void TestAnnotationCloud::colourText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("lineWidth");
    QTest::addColumn<QString>("expectedColor");
    QTest::addColumn<int>("expectedWidth");
    // The colour is read as hexadecimal pairs: ff is 255, 7d is 125, 00 is 0. With no fill a pen
    // gets the opacity "1.0", and an empty line width is sent as 3.
    QTest::newRow("pen, no fill") << "pen"
                                  << "ff7d00"
                                  << ""
                                  << ""
                                  << "255,125,0,1.0" << 3;
    // With no fill a highlighter gets "0.5" where a pen gets "1.0". The width "thick" is sent as
    // 6.
    QTest::newRow("hiliter, no fill") << "hiliter"
                                      << "0000ff"
                                      << ""
                                      << "thick"
                                      << "0,0,255,0.5" << 6;
    // A fill is a percentage: 50 becomes 0.5000, with four decimals, unlike the fixed "1.0" and
    // "0.5" used when there is no fill. The width "no" is sent as 0.
    QTest::newRow("fill 50") << "box"
                             << "00ff00"
                             << "50"
                             << "no"
                             << "0,255,0,0.5000" << 0;
    // Text that is not hexadecimal gives black, and the entry is still produced. "thin" is sent as
    // 3, the same as an empty width.
    QTest::newRow("not a colour") << "line"
                                  << "zz"
                                  << ""
                                  << "thin"
                                  << "0,0,0,1.0" << 3;
}

void TestAnnotationCloud::colourText()
{
    QFETCH(QString, type);
    QFETCH(QString, color);
    QFETCH(QString, fill);
    QFETCH(QString, lineWidth);
    Annotation a = make(type);
    a.setColor(color);
    a.setFill(fill);
    a.setLineWidth(lineWidth);
    const QVariantMap entry = a.toCloudQMap();
    // QTEST compares with the named column of the current row, which is why the expected columns
    // are not fetched. The colour is compared as text, so "0.5" and "0.5000" count as different.
    QTEST(entry.value(QStringLiteral("color")).toString(), "expectedColor");
    QTEST(entry.value(QStringLiteral("line_width")).toInt(), "expectedWidth");
    QCOMPARE(entry.value(QStringLiteral("id")).toString(), QStringLiteral("A1"));
    QCOMPARE(entry.value(QStringLiteral("ref")).toString(), QStringLiteral("P1"));
}

// The cloud has one "ink" type for several local ones. The rows show what tells them apart: the
// opacity first, then the dashed flag, then the number of points.
void TestAnnotationCloud::inkFromCloud_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("lineType");
    QTest::addColumn<QString>("localColor");
    QTest::addColumn<QString>("fill");
    const QStringList two{"10.0000,20.0000", "30.0000,40.0000"};
    const QStringList three{"10.0000,20.0000", "30.0000,40.0000", "50.0000,60.0000"};
    // Three points would make a pen at opacity 1, but 0.5 makes this a highlighter. The colour is
    // replaced as well: 255,125,0 is ff7d00 in hexadecimal, yet the record gets ff6f20. The fill
    // is the opacity as a percentage, 0.5 giving 50.
    QTest::newRow("opacity 0.5 is a highlighter") << "255,125,0,0.5" << three << false << "hiliter"
                                                  << ""
                                                  << "ff6f20"
                                                  << "50";
    // This row and the next differ in the number of points alone: two make a line, three make a
    // pen.
    QTest::newRow("two points are a line") << "255,0,0,1" << two << false << "line"
                                           << ""
                                           << "ff0000"
                                           << "100";
    QTest::newRow("three points are a pen") << "255,0,0,1" << three << false << "pen"
                                            << ""
                                            << "ff0000"
                                            << "100";
    // The dashed flag keeps a stroke of two points a pen, where without it the same count gives a
    // line. Both points have x 10, and equal x values give "horizontal_dashed".
    QTest::newRow("dashed, same x") << "0,0,0,1" << QStringList{"10.0000,1.0000", "10.0000,90.0000"} << true << "pen"
                                    << "horizontal_dashed"
                                    << "000000"
                                    << "100";
    // The points are those of the line row above, with x 10 and 30. The flag makes the stroke a
    // pen, and the different x values give "vertical_dashed".
    QTest::newRow("dashed, other x") << "0,0,0,1" << two << true << "pen"
                                     << "vertical_dashed"
                                     << "000000"
                                     << "100";
    // Highlighters and pens do not share their colour replacements: 0,0,255 becomes 0096db here
    // and stays 0000ff for the pen in the next row.
    QTest::newRow("highlighter blue") << "0,0,255,0.5" << two << false << "hiliter"
                                      << ""
                                      << "0096db"
                                      << "50";
    QTest::newRow("pen blue stays") << "0,0,255,1" << three << false << "pen"
                                    << ""
                                    << "0000ff"
                                    << "100";
    // A colour with no replacement is converted digit by digit: 61 is 3d, 204 is cc, 255 is ff.
    QTest::newRow("highlighter in no map") << "61,204,255,0.5" << two << false << "hiliter"
                                           << ""
                                           << "3dccff"
                                           << "50";
    // Without a replacement this would read 3cccff. The expected 0000ff shows that the pen's own
    // replacement was applied.
    QTest::newRow("pen light blue mapped") << "60,204,255,1" << three << false << "pen"
                                           << ""
                                           << "0000ff"
                                           << "100";
}

void TestAnnotationCloud::inkFromCloud()
{
    QFETCH(QString, color);
    QFETCH(QStringList, points);
    QFETCH(bool, dashed);
    // The id is given in braces on purpose, since the load has to strip them: "{A2}" is checked
    // below as "A2".
    const Annotation a = fromEntry({{"annotation_type", "ink"},
                                    {"id", "{A2}"},
                                    {"ref", "P9"},
                                    {"color", color},
                                    {"points", points},
                                    {"dashed", dashed}});
    QTEST(a.getAnnotationType(), "type");
    QTEST(a.getLineType(), "lineType");
    QTEST(a.getColor(), "localColor");
    QTEST(a.getFill(), "fill");
    QCOMPARE(a.getPgrId(), QStringLiteral("A2"));
    QCOMPARE(a.getRef(), QStringLiteral("P9"));
    QCOMPARE(a.getPoints().size(), points.size());
    // The expected point comes from the same text parser, so "10.0000,20.0000" has to give (10,20)
    // exactly. The later points are checked by their count alone.
    QCOMPARE(a.getPoints().first(), Annotation::stringToPoint(points.first()));
}

// The negative angle has to keep its sign through the conversion of the rotation and back, and
// zero has to stay zero.
void TestAnnotationCloud::boxRoundTrip_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("90 degrees") << 90.0;
    QTest::newRow("none") << 0.0;
    QTest::newRow("negative") << -45.0;
}

// Sends a box and reads its own entry back. The outline (line colour and width) and the interior
// (colour and fill) are set to different values, so a mix-up of the two pairs would show.
void TestAnnotationCloud::boxRoundTrip()
{
    QFETCH(double, angle);
    Annotation box = make(QStringLiteral("box"));
    box.setAngle(angle);
    box.setLineColor(QStringLiteral("ff7d00"));
    box.setLineWidth(QStringLiteral("thick"));
    box.setColor(QStringLiteral("00ff00"));
    box.setFill(QStringLiteral("50"));
    const QVariantMap entry = box.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("annotation_type")).toString(), QStringLiteral("shape"));
    QCOMPARE(entry.value(QStringLiteral("shape_type")).toString(), QStringLiteral("rect"));
    // The frame is origin and size, not two corners: from (10,20) to (30,60) the width is 30 - 10
    // = 20 and the height is 60 - 20 = 40.
    QCOMPARE(entry.value(QStringLiteral("frame")).toString(), QStringLiteral("10,20,20,40"));
    QCOMPARE(entry.value(QStringLiteral("line_color")).toString(), QStringLiteral("255,125,0,1"));
    // The factor equals 3.1415 / 180, slightly less than pi / 180, so 90 degrees is sent as
    // 1.57075. The tolerance of 1e-12 is tight enough to reject a factor built from a more precise
    // pi, which at 90 degrees would differ by about 0.00005.
    QVERIFY(qAbs(entry.value(QStringLiteral("rotation")).toDouble() - angle * 0.01745277777777778) < 1e-12);

    const Annotation back = fromEntry(entry);
    QCOMPARE(back.getAnnotationType(), QStringLiteral("box"));
    // Multiplying by the factor and dividing again can leave a rounding error, so the angle is not
    // compared for equality. The load has to use the same factor as the export to stay within
    // 1e-9.
    QVERIFY(qAbs(back.getAngle() - angle) < 1e-9);
    QCOMPARE(back.getPoints(), box.getPoints());
    QCOMPARE(back.getLineColor(), QStringLiteral("ff7d00"));
    QCOMPARE(back.getLineWidth(), QStringLiteral("thick"));
    // The interior colour does not survive the trip as it was: 00ff00 at half opacity comes back
    // as 33cc00, while the opaque line colour above returns unchanged.
    QCOMPARE(back.getColor(), QStringLiteral("33cc00"));
    QCOMPARE(back.getFill(), QStringLiteral("50"));

    // A rotation outside one turn is taken as degrees already.
    const Annotation degrees = fromEntry({{"annotation_type", "shape"}, {"shape_type", "oval"}, {"rotation", 10}});
    QCOMPARE(degrees.getAnnotationType(), QStringLiteral("circle"));
    QCOMPARE(degrees.getAngle(), 10.0);
    // The entry has no "line_color", and ff00ff is the colour the load gives in that case.
    QCOMPARE(degrees.getLineColor(), QStringLiteral("ff00ff"));
}

// An arrow keeps its direction in the line type and in the order of its points. The cloud has
// "oneway" with a start and an end, or "twoway", so a round trip need not return the same record.
void TestAnnotationCloud::arrowRoundTrip()
{
    Annotation arrow = make(QStringLiteral("arrow"));
    arrow.setLineType(QStringLiteral("right"));
    QVariantMap entry = arrow.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("arrow_type")).toString(), QStringLiteral("oneway"));
    // A "right" arrow is sent with its ends exchanged: the second point (30,60) becomes the start
    // and the first point (10,20) the end.
    QCOMPARE(entry.value(QStringLiteral("from_point")).toString(), QStringLiteral("30.0000,60.0000"));
    QCOMPARE(entry.value(QStringLiteral("to_point")).toString(), QStringLiteral("10.0000,20.0000"));
    Annotation back = fromEntry(entry);
    // The load puts the start first and names the type "left". Type and point order have both
    // turned round, so the record still describes the arrow ending at (10,20).
    QCOMPARE(back.getLineType(), QStringLiteral("left"));
    QCOMPARE(back.getPoints(), (QList<QPointF>{QPointF(30, 60), QPointF(10, 20)}));

    arrow.setLineType(QStringLiteral("both"));
    entry = arrow.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("arrow_type")).toString(), QStringLiteral("twoway"));
    QCOMPARE(fromEntry(entry).getLineType(), QStringLiteral("both"));

    arrow.setLineType(QStringLiteral("none"));
    // With no head the arrow is sent as plain ink. It would not come back as an arrow, since an
    // ink entry loads as a line, a pen or a highlighter.
    QCOMPARE(arrow.toCloudQMap().value(QStringLiteral("annotation_type")).toString(), QStringLiteral("ink"));
}

// A symbol puts general fields to its own use: the link holds the shape's name, the flag holds
// three switches and the fill holds a whole colour. The round trip has to leave these texts as
// they are.
void TestAnnotationCloud::symbolRoundTrip()
{
    Annotation symbol = make(QStringLiteral("math_symbol"));
    // internalSetLink() stores the text as given. setLink() is for paths and rewrites them
    // relative to the user's folder, as linkToCloud shows.
    symbol.internalSetLink(QStringLiteral("triangle"));
    symbol.setText(QStringLiteral("s1"));
    // The three parts are, in order, the height, the medians and the bisector. The middle one
    // differs from the others, so an exchange with either neighbour would show in the checks
    // below.
    symbol.setFlag(QStringLiteral("true:false:true"));
    symbol.setAngle(33.5);
    symbol.setLineWidth(QStringLiteral("2"));
    symbol.setLineColor(QStringLiteral("123"));
    // For a symbol the fill is already in the cloud's colour form and is sent under "color"
    // unchanged. It is not read as a percentage, as the fill of a box is.
    symbol.setFill(QStringLiteral("255,0,0,1"));
    const QVariantMap entry = symbol.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("show_height")).toBool(), true);
    QCOMPARE(entry.value(QStringLiteral("show_medians")).toBool(), false);
    QCOMPARE(entry.value(QStringLiteral("show_bisector")).toBool(), true);
    QCOMPARE(entry.value(QStringLiteral("frame")).toString(), QStringLiteral("10,20,30,60"));
    QCOMPARE(entry.value(QStringLiteral("color")).toString(), QStringLiteral("255,0,0,1"));
    const Annotation back = fromEntry(entry);
    QCOMPARE(back.getFlag(), QStringLiteral("true:false:true"));
    QCOMPARE(back.getAnnotationType(), QStringLiteral("math_symbol"));
    QCOMPARE(back.internalGetLink(), QStringLiteral("triangle"));
    // The angle is compared for equality here, unlike that of a box, which is converted on the
    // way.
    QCOMPARE(back.getAngle(), 33.5);
    QCOMPARE(back.getFill(), QStringLiteral("255,0,0,1"));
    QCOMPARE(back.getLineWidth(), QStringLiteral("2"));
    QCOMPARE(back.getPoints(), symbol.getPoints());
}

void TestAnnotationCloud::noteAndText()
{
    Annotation note = make(QStringLiteral("note"));
    note.setText(QStringLiteral("ciao"));
    note.setFlag(QStringLiteral("true"));
    const Annotation back = fromEntry(note.toCloudQMap());
    // A note keeps just its first point. The second one, (30,60) before the export, comes back as
    // the fixed (200,200).
    QCOMPARE(back.getPoints(), (QList<QPointF>{QPointF(10, 20), QPointF(200, 200)}));
    QCOMPARE(back.getText(), QStringLiteral("ciao"));
    QCOMPARE(back.getFlag(), QStringLiteral("true"));

    Annotation area = make(QStringLiteral("textarea"));
    // The newlines and the style block are there to be removed: "content_html4" loses the newlines
    // and keeps the style, while "content" loses both.
    area.setText(QStringLiteral("<html>\n<style>p{}</style><p>x</p>\n</html>"));
    const QVariantMap entry = area.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("content_html4")).toString(),
             QStringLiteral("<html><style>p{}</style><p>x</p></html>"));
    QCOMPARE(entry.value(QStringLiteral("content")).toString(), QStringLiteral("<html><p>x</p></html>"));
    QCOMPARE(entry.value(QStringLiteral("frame")).toString(), QStringLiteral("10,20,30,60"));
    QCOMPARE(fromEntry(entry).getPoints(), area.getPoints());
    // The same entry was read without the migration flag in the line above. With the flag its text
    // gets the document type that the editor's form begins with.
    QVERIFY(fromEntry(entry, true).getText().contains(QLatin1String("<!DOCTYPE")));
}

// An older state's text area is converted to the editor's form: what its fragment
// names (a picture, a background or a style sheet outside, the endless device) is
// never read, and the backgrounds and style sheets are not even asked for.
void TestAnnotationCloud::olderTextReadsNothing_data()
{
    // The argument names the column and has to match the name that the test fetches.
    pgr::test::addRefusedRows("html");
}

void TestAnnotationCloud::olderTextReadsNothing()
{
    QFETCH(QString, html);
    const pgr::test::HostilePictures pictures;
    // The fragment is completed with the names held by the helper object. This has to come before
    // the load, and the same text is used again below to learn what a plain parse asks for.
    html = pictures.named(html);
    // Created before the load, so that the messages written during the conversion are caught.
    const pgr::test::LogCapture log;
    const Annotation area = fromEntry({{"annotation_type", "text"}, {"id", "T1"}, {"content", html}}, true);
    QCOMPARE(area.getAnnotationType(), QStringLiteral("textarea"));
    QVERIFY(area.getText().contains(QLatin1String("<!DOCTYPE")));
    // The visible word of the fragment has to survive, so an empty document would not pass as a
    // refusal.
    QVERIFY(area.getText().contains(QLatin1String("testo")));
    // The backgrounds and style sheets Qt's reader asked for while it parsed the fragment as
    // written are not in the form it is given: nothing asks for them.
    const QString asked = pictures.askedWhileParsed(html);
    // Rows whose fragment makes a plain parse ask for nothing leave this empty, and there is then
    // no name to look for.
    if (!asked.isEmpty()) {
        QVERIFY(!area.getText().contains(asked));
        // A style sheet it links is asked for by the program's reader alone, and refused.
        QVERIFY2(!log.contains(asked) || log.contains(QStringLiteral("without folders: not read: \"") + asked),
                 qPrintable(log.lines().join('|')));
    }
}

void TestAnnotationCloud::linkToCloud()
{
    const QString tmp = ResourceManager().getTmpDir().absolutePath();
    QFile file(tmp + QStringLiteral("/doc.pdf"));
    // Opening for writing creates an empty file. It has to exist: a temporary file is sent by its
    // bare name when it is there, while a missing one keeps its "tmp/" folder, as the row "file
    // not yet there" shows.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Annotation link = make(QStringLiteral("linker"), {QPointF(12.5, 7)});
    link.setLink(tmp + QStringLiteral("/doc.pdf"));
    // setLink() takes the absolute path and keeps it relative to the user's folder, so the stored
    // value does not depend on where that folder lies.
    QCOMPARE(link.internalGetLink(), QStringLiteral("tmp/doc.pdf"));
    QVariantMap entry = link.toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("annotation_type")).toString(), QStringLiteral("link"));
    QCOMPARE(entry.value(QStringLiteral("position")).toString(), QStringLiteral("12.5,7"));
    QVariantMap src = entry.value(QStringLiteral("src")).toMap();
    QCOMPARE(src.value(QStringLiteral("href")).toString(), QStringLiteral("doc.pdf"));
    // No intent has been saved for this id yet, so the link is sent as a plain file name, with
    // "resource" false and an empty id.
    QCOMPARE(src.value(QStringLiteral("resource")).toBool(), false);
    QCOMPARE(src.value(QStringLiteral("id")).toString(), QString());

    IntentResource intent;
    // The intent is tied to the link by the id "A1" that make() gives. The link itself is not
    // touched, and the second export has to find the saved intent on its own.
    intent.setPgrid(QStringLiteral("A1"));
    intent.setIntentToUpload(true);
    QVERIFY(intent.save());
    src = link.toCloudQMap().value(QStringLiteral("src")).toMap();
    QCOMPARE(src.value(QStringLiteral("resource")).toBool(), true);
    QCOMPARE(src.value(QStringLiteral("id")).toString(), QStringLiteral("A1"));
    // Despite the key's name the value is the file's suffix, "pdf", not a type such as
    // "application/pdf". The load below joins it to the id to form a file name.
    QCOMPARE(src.value(QStringLiteral("mime_type")).toString(), QStringLiteral("pdf"));
}

void TestAnnotationCloud::linkFromCloud_data()
{
    QTest::addColumn<QVariantMap>("src");
    QTest::addColumn<QString>("storedLink");
    QTest::addColumn<int>("intents");
    // The stored path is made of "tmp/", the id, a dot and the type. The file is not there yet, so
    // the load also records one intent to download it.
    QTest::newRow("resource") << QVariantMap{{"resource", true}, {"id", "0a1b-22"}, {"mime_type", "pdf"}}
                              << "tmp/0a1b-22.pdf" << 1;
    QTest::newRow("web address") << QVariantMap{{"href", "https://example.org/x"}} << "https://example.org/x" << 0;
    QTest::newRow("relative in folder") << QVariantMap{{"href", "clips/a.png"}} << "clips/a.png" << 0;
    // The id becomes part of a file name, so one with path steps is refused. The link stays empty
    // and no download is recorded.
    QTest::newRow("id climbing out") << QVariantMap{{"resource", true}, {"id", "../../x"}, {"mime_type", "pdf"}} << ""
                                     << 0;
    // Here the id is plain and the path steps are in the type. Both parts end up in the file name,
    // so each has to be checked.
    QTest::newRow("suffix with a path") << QVariantMap{{"resource", true}, {"id", "ok"}, {"mime_type", "pdf/../../x"}}
                                        << "" << 0;
    QTest::newRow("href climbing out") << QVariantMap{{"href", "../../etc/passwd"}} << "" << 0;
    QTest::newRow("absolute href outside") << QVariantMap{{"href", "/etc/passwd"}} << "" << 0;
}

void TestAnnotationCloud::linkFromCloud()
{
    QFETCH(QVariantMap, src);
    QFETCH(QString, storedLink);
    QFETCH(int, intents);
    if (storedLink.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    const Annotation a = fromEntry({{"annotation_type", "link"}, {"id", "L1"}, {"position", "5,6"}, {"src", src}});
    QCOMPARE(a.getAnnotationType(), QStringLiteral("linker"));
    QCOMPARE(a.internalGetLink(), storedLink);
    QCOMPARE(a.getPoints(), QList<QPointF>{QPointF(5, 6)});
    // A new object asks the user's store, so the count shows what the load saved and not something
    // held by the annotation.
    QCOMPARE(IntentResource().getFilesToDownload().size(), intents);
    if (intents) {
        const IntentResource intent = IntentResource().getFilesToDownload().first();
        QCOMPARE(intent.getType(), QStringLiteral("resources"));
        QCOMPARE(intent.getMimeType(), QStringLiteral("pdf"));
    }
}

// A link the load refuses (a resource id or type that is not plain, an address
// out of the user's folder) keeps no path, whether the record is new or had a link:
// it does not resolve to the user's folder, and the next save sends no "href".
void TestAnnotationCloud::refusedLinkKeepsNoPath_data()
{
    QTest::addColumn<QVariantMap>("src");
    QTest::addColumn<QString>("earlier");
    // Each refused source is run twice, once on a record without a link and once on a record that
    // had one, which makes eight rows from these four.
    const QList<QPair<const char*, QVariantMap>> refused{
        {"id climbing out", {{"resource", true}, {"id", "../../x"}, {"mime_type", "pdf"}}},
        {"type with a path", {{"resource", true}, {"id", "ok"}, {"mime_type", "pdf/../../x"}}},
        {"href climbing out", {{"href", "../../etc/passwd"}}},
        {"absolute href outside", {{"href", "/etc/passwd"}}}};
    for (const auto& [name, src] : refused) {
        QTest::addRow("%s, new record", name) << src << QString();
        QTest::addRow("%s, record with a link", name) << src << QStringLiteral("tmp/vecchio.pdf");
    }
}

void TestAnnotationCloud::refusedLinkKeepsNoPath()
{
    QFETCH(QVariantMap, src);
    QFETCH(QString, earlier);
    // The load has to report the refusal with the word "skipped": if no such message comes, the
    // test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("skipped")));
    Annotation link = make(QStringLiteral("linker"), {QPointF(1, 2)});
    // Set before the load. In the rows with an earlier link, a load that merely left the field
    // alone would keep "tmp/vecchio.pdf", so the refusal has to clear it.
    link.internalSetLink(earlier);
    link.fromCloudJson(
        QJsonObject::fromVariantMap({{"annotation_type", "link"}, {"id", "L1"}, {"position", "5,6"}, {"src", src}}),
        false);
    QCOMPARE(link.internalGetLink(), QString());
    // The public getter is checked as well as the stored text, because it turns a relative link
    // into a full path, and an empty link has to stay empty there.
    QCOMPARE(link.getLink(), QString());
    const QString href =
        link.toCloudQMap().value(QStringLiteral("src")).toMap().value(QStringLiteral("href")).toString();
    QCOMPARE(href, QString());
}

// The "href" a save sends names no path of the user's folder: a file of the
// temporary folder by its name, another file of the user's folder from the folder
// (read back to the same file), an address as it is.
void TestAnnotationCloud::linkSendsNothingOfTheUserFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("href");
    // The test creates this file, so its name alone is sent. The next row names a file that is not
    // created, and the "tmp/" is kept.
    QTest::newRow("file of the temporary folder") << "tmp/doc.pdf"
                                                  << "doc.pdf";
    QTest::newRow("file not yet there") << "tmp/manca.pdf"
                                        << "tmp/manca.pdf";
    // This file exists too, but outside the temporary folder, so its folder stays in the "href".
    QTest::newRow("file of the clips") << "clips/foto.png"
                                       << "clips/foto.png";
    // A link to the folder itself has no name inside it to send, so the "href" is empty.
    QTest::newRow("the folder itself") << "."
                                       << "";
    QTest::newRow("no link") << ""
                             << "";
    QTest::newRow("web address") << "https://example.org/x"
                                 << "https://example.org/x";
}

void TestAnnotationCloud::linkSendsNothingOfTheUserFolder()
{
    QFETCH(QString, stored);
    const QString home = ResourceManager().getPagoraCurrentUserHome().absolutePath();
    for (const QString& name : {QStringLiteral("tmp/doc.pdf"), QStringLiteral("clips/foto.png")}) {
        // Opening a file for writing does not create missing folders, so they are made first. Both
        // files are created in each row, and "tmp/manca.pdf" is left out on purpose.
        QDir(home).mkpath(QFileInfo(name).path());
        QFile file(home + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Annotation link = make(QStringLiteral("linker"), {QPointF(1, 2)});
    link.internalSetLink(stored);
    const QString href =
        link.toCloudQMap().value(QStringLiteral("src")).toMap().value(QStringLiteral("href")).toString();
    QTEST(href, "href");
    // Checked apart from the expected text, so that a row added later with a wrong expected value
    // still cannot let the folder's full path through.
    QVERIFY(!href.contains(home));
    // A path from the user's folder reads back to the same file.
    if (href.contains(QLatin1Char('/')) && !href.startsWith(QLatin1String("https:"))) {
        const Annotation back = fromEntry(
            {{"annotation_type", "link"}, {"id", "L1"}, {"position", "1,2"}, {"src", QVariantMap{{"href", href}}}});
        QCOMPARE(back.getLink(), link.getLink());
    }
}

void TestAnnotationCloud::legacyCrops_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ref");
    // Video and audio crops share one type, and the ref tells them apart. An image crop has a type
    // of its own and an empty ref.
    QTest::newRow("video") << "video/mp4"
                           << "mediaclipping"
                           << "video";
    QTest::newRow("audio") << "audio/mpeg"
                           << "mediaclipping"
                           << "audio";
    QTest::newRow("image") << "image/png"
                           << "clipping"
                           << "";
    // A kind the load does not know gets this marker as its type, while an entry with no kind at
    // all, in the next row, leaves the type empty.
    QTest::newRow("other") << "text/plain"
                           << "CROP UNDEFINED from LEGACY"
                           << "";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

void TestAnnotationCloud::legacyCrops()
{
    QFETCH(QString, mime);
    QVariantMap metadata{{"id", "{C1}"},
                         {"ref", "P4"},
                         {"mime_type", mime},
                         {"meta", QVariantMap{{"file", "https://example.org/v.mp4"}, {"title", "Clip"}}}};
    Annotation a;
    a.fromLegacy(metadata);
    QCOMPARE(a.getPgrId(), QStringLiteral("C1"));
    // The entry's "ref" goes to the fill, because the record's own ref is taken by "video" or
    // "audio".
    QCOMPARE(a.getFill(), QStringLiteral("P4"));
    QTEST(a.getAnnotationType(), "type");
    QTEST(a.getRef(), "ref");
    const bool media = a.getAnnotationType() == QLatin1String("mediaclipping");
    QCOMPARE(a.getText(), media ? QStringLiteral("Clip") : QString());
    // The file of the computer that saved it comes down into the temporary folder.
    const QString placed = ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("C1.mp4"));
    // For video and audio the flag holds the full local path, the same as the link. For the others
    // it is the text "false".
    QCOMPARE(a.getFlag(), media ? placed : QStringLiteral("false"));
    QCOMPARE(a.getLink(), media ? placed : QString());
}

void TestAnnotationCloud::mediaFindsItsClip()
{
    Annotation clip;
    clip.setAnnotationType(QStringLiteral("mediaclipping"));
    clip.setPgrId(QStringLiteral("C9"));
    clip.setRef(QStringLiteral("audio"));
    clip.setFill(QStringLiteral("978X"));
    clip.setVolumeIsbn(QStringLiteral("978X"));
    clip.setLink(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("C9.mp3")));
    // The clip has to be saved before the entry is loaded, because the load looks it up by
    // "image_id". The record is enough: no sound file is created here.
    QVERIFY(clip.save());

    const Annotation media =
        fromEntry({{"annotation_type", "media"}, {"id", "M1"}, {"image_id", "C9"}, {"frame", "1,2,3,4"}});
    // The type comes from the ref of the clip found, "audio", and not from the entry, which says
    // "media". The link and the ISBN checked below are the clip's too.
    QCOMPARE(media.getAnnotationType(), QStringLiteral("audio"));
    QCOMPARE(media.getText(), QStringLiteral("C9"));
    QCOMPARE(media.internalGetLink(), QStringLiteral("clips/C9.mp3"));
    QCOMPARE(media.getIsbn(), QStringLiteral("978X"));
    // The frame of a media entry is two corners, "1,2,3,4" giving (1,2) and (3,4), not an origin
    // and a size.
    QCOMPARE(media.getPoints(), (QList<QPointF>{QPointF(1, 2), QPointF(3, 4)}));

    // A clip that has not come down keeps the entry's own values.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("names no clip")));
    const Annotation orphan =
        fromEntry({{"annotation_type", "media"}, {"id", "M2"}, {"image_id", "C404"}, {"frame", "1,2,3,4"}});
    QCOMPARE(orphan.getAnnotationType(), QStringLiteral("media"));
    // The text still holds the id of the clip that was not found, as it does when the clip is
    // there.
    QCOMPARE(orphan.getText(), QStringLiteral("C404"));
}

QTEST_MAIN(TestAnnotationCloud)
#include "tst_annotationcloud.moc"
