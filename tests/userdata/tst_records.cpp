// The user-data records one by one: their codecs, map forms, finders and
// removals, and a database that lacks their tables.
#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/annotationsbypgrid.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"
#include "userdata/toggle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include <cmath>

using namespace pgr;

namespace {

// The volume the helpers below use by default. The finders that filter by volume are asked for
// this same value, so a record made with another ISBN falls outside them.
const QString kIsbn = QStringLiteral("9788800000003");
// Saves take this fixed time instead of the clock, so stored times can be compared exactly: a
// bookmark saved again at kT + 10 s must still show kT as its creation time.
const QDateTime kT(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

// Runs one raw statement on the current user's database, past the record classes: this is how the
// tests add triggers, drop tables or insert a row no record object knows of. It needs the user
// that init() opens, and gives false when the statement fails.
bool execSql(const QString& sql)
{
    QSqlQuery q(DbConfig::getInstance()->getDb());
    return q.exec(sql);
}

// Builds a bookmark without saving it. The caller saves it, so the record has no key until then
// and each test picks its own save time.
Bookmark bookmark(const QString& page, const QString& unit = QStringLiteral("U1:a"))
{
    Bookmark b;
    b.setPgrId(page);
    b.setUnitPgrId(unit);
    b.setVolumeIsbn(kIsbn);
    return b;
}

// Builds an unsaved map. The marker goes into the sheet pgrid, the field by which mapTemplates()
// tells a temporary map from one that counts as modified.
Map map(const QString& pgrId, const QString& templ, const QString& marker, const QString& isbn = kIsbn)
{
    Map m;
    m.setPgrId(pgrId);
    m.setTemplateName(templ);
    m.setSheetPgrId(marker);
    m.setVolumeIsbn(isbn);
    return m;
}

} // namespace

// Qt Test runs init() and cleanup() around each test slot, and around each row of a slot fed by a
// _data function. The row counts checked here therefore start from the user made for that run, not
// from what another test has stored.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pointCodecs_data();
    void pointCodecs();
    void pointsTextAsJsonWriterGivesIt_data();
    void pointsTextAsJsonWriterGivesIt();
    void stringToPoint_data();
    void stringToPoint();
    void storedTimes_data();
    void storedTimes();
    void annotationsByPgrId();
    void preparedStatementsReused();
    void annotationLinks();
    void annotationMapForm();
    void annotationUnitFinder_data();
    void annotationUnitFinder();
    void annotationRemovals();
    void bookmarksNewestFirst();
    void bookmarkSoftDeletedAgainstLive();
    void bookmarkNotFound();
    void bookmarkLegacyPgrid();
    void mapTemplates();
    void mapFirstSaveTimes();
    void mapRefusesPathPgrid_data();
    void mapRefusesPathPgrid();
    void stateMeta();
    void intents();
    void boardsAndEmptiness();
    void boardReporter();
    void toggleForms();
    void legendHasColor();
    void missingTables();
    void removeAllReportsFailure();

private:
    // Owns the temporary user, and with it the database the records work on. It has to outlive the
    // record calls of a test, which is why it is a member and not a local of init().
    std::unique_ptr<pgr::test::TempUser> m_user;
};

// A failed check here makes Qt Test skip the test function, so no record is touched without an
// opened user.
void TestRecords::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

// Puts back process-wide state as well as the user. It runs after a failed check too, where the
// rest of a test body is skipped. The reporter set in boardReporter() refers to a local list of
// that test, so keeping it would leave a dangling reference for the next board save.
void TestRecords::cleanup()
{
    m_user.reset();
    Globals::dvdMode = false;
    Blackboard::setSavedReporter({});
}

// Two rules show in these rows: text that is not well-formed JSON gives no points at all, while in
// well-formed text a missing or non-numeric coordinate reads as 0 and the point is kept.
void TestRecords::pointCodecs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("empty") << "" << QList<QPointF>{};
    // The text breaks off after a complete pair of numbers, yet no partial list comes back.
    QTest::newRow("broken") << "[[1,2" << QList<QPointF>{};
    QTest::newRow("short element") << "[[1,2],[3]]" << QList<QPointF>{QPointF(1, 2), QPointF(3, 0)};
    // The outer text is an array, but its element is a bare number. It still counts as one point,
    // at (0, 0), and is not dropped.
    QTest::newRow("not an array") << "[5]" << QList<QPointF>{QPointF(0, 0)};
    QTest::newRow("two") << "[[10.5,20],[30,40.25]]" << QList<QPointF>{QPointF(10.5, 20), QPointF(30, 40.25)};
    // Covers the indented layout and both exponent letters: 2e3 is 2000 and 1E-2 is 0.01.
    QTest::newRow("as written, indented") << "[\n    [\n        -1.5,\n        2e3\n    ],\n    [ 0 , 1E-2 ]\n]\n"
                                          << QList<QPointF>{QPointF(-1.5, 2000), QPointF(0, 0.01)};
    QTest::newRow("empty array") << " [ ] " << QList<QPointF>{};
    QTest::newRow("text where a number goes") << "[[\"a\",2]]" << QList<QPointF>{QPointF(0, 2)};
    // Numbers after the second are ignored.
    QTest::newRow("three numbers") << "[[1,2,3]]" << QList<QPointF>{QPointF(1, 2)};
    QTest::newRow("trailing comma") << "[[1,2],]" << QList<QPointF>{};
    QTest::newRow("bad number") << "[[1-,2]]" << QList<QPointF>{};
    // Anything but white space after the closing bracket spoils the whole text, even though the
    // array before it is complete.
    QTest::newRow("after the end") << "[[1,2]] x" << QList<QPointF>{};
}

// Reads each text, then writes the points and reads them back, so parse and unparse have to agree
// with each other as well as with the expected list.
void TestRecords::pointCodecs()
{
    QFETCH(QString, text);
    QFETCH(QList<QPointF>, points);
    QCOMPARE(Annotation::parse(text), points);
    QCOMPARE(Annotation::parse(Annotation::unparse(points)), points);
    // The single-point form is separate from the JSON list: four decimals for each coordinate and
    // a comma without a space.
    QCOMPARE(Annotation::pointToString(QPointF(3, 4.5)), QStringLiteral("3.0000,4.5000"));
    QCOMPARE(Annotation::stringToPoint(QStringLiteral("3.0000,4.5000")), QPointF(3, 4.5));
}

// The rows aim at number formatting, where a hand-made writer is most likely to differ from Qt's:
// signs of zero, the switch to exponents, large integers and values JSON has no number for.
void TestRecords::pointsTextAsJsonWriterGivesIt_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("none") << QList<QPointF>{};
    QTest::newRow("one") << QList<QPointF>{QPointF(1, 2)};
    QTest::newRow("fractions") << QList<QPointF>{QPointF(799.1234, 0.5), QPointF(-12.75, 1.0 / 3)};
    // Negative zero equals zero in a comparison, so only the compared text can show whether its
    // sign is treated as Qt's writer treats it.
    QTest::newRow("zeros and signs") << QList<QPointF>{QPointF(-0.0, 0), QPointF(-5, 5)};
    QTest::newRow("exponents") << QList<QPointF>{QPointF(1e-5, 1e-7), QPointF(0.0001, 1e21), QPointF(1.5e300, -2e-300)};
    // 9007199254740991 is 2^53 - 1, the end of the range in which doubles hold each integer
    // exactly. The neighbours 2^53 and 1e16 lie just past it.
    QTest::newRow("large integers") << QList<QPointF>{QPointF(1e6, 1e15), QPointF(9007199254740991.0, 1e16),
                                                      QPointF(9007199254740992.0, -9007199254740991.0)};
    // JSON has no infinity or NaN, and Qt's writer puts null in their place. The point stays in
    // the list with two entries.
    QTest::newRow("not finite") << QList<QPointF>{QPointF(1, 2), QPointF(qInf(), qQNaN())};
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    QList<QPointF> many;
    for (int i = 0; i < 500; ++i) {
        const double x = random.bounded(2000.0) - 1000;
        const double y = random.bounded(600);
        // Mixes long and short decimals. For i = 0 the x goes through float, which leaves many
        // digits as a double, and the y is x rounded to four places; for i = 1 both are the
        // doubles as drawn.
        many << QPointF(i % 3 ? x : double(float(x)), i % 2 ? y : std::round(x * 10000) / 10000);
    }
    QTest::newRow("random") << many;
    // Every magnitude, with 1 to 17 digits, as doubles and as floats read back.
    QList<QPointF> magnitudes;
    for (int i = 0; i < 20000; ++i) {
        // From 1 to 17 digits; 17 significant digits are enough to tell any two doubles apart.
        const int digits = 1 + int(random.bounded(17));
        const double mantissa = std::round(random.bounded(1.0) * std::pow(10.0, digits));
        // The digits cancel out of the exponent, so the size is a fraction below 1 times 10^-20 up
        // to 10^13, whatever the number of digits. Odd rows are negative. A small fraction with
        // few digits can round to 0, which then gives a zero of either sign.
        const double value = (i % 2 ? -1 : 1) * mantissa * std::pow(10.0, int(random.bounded(34)) - 20 - digits);
        // The float read back as a double has a long decimal expansion, unlike the rounded value
        // beside it.
        magnitudes << QPointF(value, double(float(value)));
    }
    // Hand-picked edges: 0.0001 and 1.5e-5 lie near the change to exponent form,
    // 4503599627370495.5 is the largest double that still has a fraction, and 5e-324 is the
    // smallest above zero. Each is also written with its sign turned.
    for (const double value : {0.001, 0.0001, 0.00012, 0.00123, 1.5e-5, 0.1, 0.5, 1234.5, 4503599627370495.5,
                               -9007199254740991.0 + 0.5, 1e-300, 5e-324})
        magnitudes << QPointF(value, -value);
    QTest::newRow("magnitudes") << magnitudes;
}

// The stored points text is the indented JSON text of the pairs, as QJsonDocument writes it.
void TestRecords::pointsTextAsJsonWriterGivesIt()
{
    QFETCH(QList<QPointF>, points);
    QJsonArray array;
    for (const QPointF& point : points)
        array.append(QJsonArray{point.x(), point.y()});
    // The texts are compared whole, so indentation, line breaks and the final newline must match
    // as well as the digits.
    QCOMPARE(Annotation::unparse(points), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
}

// Stored times are read in UTC whatever their form; the forms the program writes are read
// without the general parser, to the same time, and nothing else is read by that path.
void TestRecords::storedTimes_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDateTime>("time");
    // A leap day, so the date itself is a check: the same day in 2023 further down must be
    // refused.
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 34, 56), Qt::UTC);
    QTest::newRow("ISO") << QVariant(QStringLiteral("2024-02-29T12:34:56")) << noon;
    QTest::newRow("ISO, Z") << QVariant(QStringLiteral("2024-02-29T12:34:56Z")) << noon;
    QTest::newRow("ISO, ms") << QVariant(QStringLiteral("2024-02-29T12:34:56.789")) << noon.addMSecs(789);
    // The fraction is a decimal part of a second and not a count: .007 is 7 ms, while .5 below is
    // 500 ms.
    QTest::newRow("ISO, ms, Z") << QVariant(QStringLiteral("2024-02-29T12:34:56.007Z")) << noon.addMSecs(7);
    QTest::newRow("space") << QVariant(QStringLiteral("2024-02-29 12:34:56")) << noon;
    QTest::newRow("around spaces") << QVariant(QStringLiteral(" 2024-02-29T12:34:56Z ")) << noon;
    // 13:34:56 at one hour ahead of UTC is 12:34:56 in UTC, so the offset is applied and not just
    // cut off.
    QTest::newRow("offset") << QVariant(QStringLiteral("2024-02-29T13:34:56+01:00")) << noon;
    QTest::newRow("one fraction digit") << QVariant(QStringLiteral("2024-02-29T12:34:56.5Z")) << noon.addMSecs(500);
    // Missing seconds read as zero, which is 56 seconds before the common time.
    QTest::newRow("no seconds") << QVariant(QStringLiteral("2024-02-29T12:34")) << noon.addSecs(-56);
    // From here to the letters, the texts have the right length and separators but wrong values.
    // They must give an invalid time and not one rolled over to the next day or hour.
    QTest::newRow("no leap day") << QVariant(QStringLiteral("2023-02-29T12:34:56")) << QDateTime();
    QTest::newRow("hour 25") << QVariant(QStringLiteral("2024-02-29T25:34:56")) << QDateTime();
    QTest::newRow("letters") << QVariant(QStringLiteral("2024-0x-29T12:34:56")) << QDateTime();
    QTest::newRow("space, Z") << QVariant(QStringLiteral("2024-02-29 12:34:56Z")) << noon;
    QTest::newRow("space, ms") << QVariant(QStringLiteral("2024-02-29 12:34:56.250")) << noon.addMSecs(250);
    QTest::newRow("empty") << QVariant(QString()) << QDateTime();
    QTest::newRow("null") << QVariant() << QDateTime();
    // A value that is already a date time skips the text forms. It is the same instant an hour
    // ahead and must come back in UTC.
    QTest::newRow("date time") << QVariant(noon.toOffsetFromUtc(3600)) << noon;
}

void TestRecords::storedTimes()
{
    QFETCH(QVariant, stored);
    QFETCH(QDateTime, time);
    const QDateTime read = records::readTime(stored);
    // Validity is compared first, because an invalid time has nothing further to compare.
    QCOMPARE(read.isValid(), time.isValid());
    if (!time.isValid())
        return;
    QCOMPARE(read, time);
    // Equality of two QDateTime values is about the instant alone, so the UTC form needs a check
    // of its own.
    QCOMPARE(read.timeSpec(), Qt::UTC);
    // The general parser reads the same texts to the same time.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed();
        // Works out the same time with Qt's parser only, as an independent answer for the text
        // rows.
        QDateTime general = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!general.isValid())
            general = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Text without a zone is taken as local time. Changing the spec keeps the clock reading,
        // so 12:34:56 becomes 12:34:56 UTC; converting it would shift it by the machine's zone.
        if (general.timeSpec() == Qt::LocalTime)
            general.setTimeSpec(Qt::UTC);
        QCOMPARE(general.toUTC(), read);
    }
}

// A row with the point (0, 0) has no fixed value checked: stringToPoint() skips that comparison
// for a null point and leaves the row to the comparison with QString.
void TestRecords::stringToPoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("two") << "3.0000,4.5000" << QPointF(3, 4.5);
    // Coordinates are read as floats and then widened. 0.1f as a double is about 0.1000000015, so
    // the expected values are written as floats too.
    QTest::newRow("float precision") << "0.1,-123.4567" << QPointF(double(0.1f), double(-123.4567f));
    QTest::newRow("three parts") << "1,2,3" << QPointF(1, 2);
    QTest::newRow("one part") << "7" << QPointF(7, 0);
    QTest::newRow("empty") << "" << QPointF(0, 0);
    // An unreadable part gives 0 and does not spoil the other part.
    QTest::newRow("unreadable") << "a,2" << QPointF(0, 2);
    QTest::newRow("spaces") << " 1 , 2 " << QPointF(1, 2);
    QTest::newRow("empty second") << "5," << QPointF(5, 0);
    QTest::newRow("points at the ends") << ".5,5." << QPointF();
    QTest::newRow("minus point") << "-.5,-0" << QPointF();
    QTest::newRow("exponent and plus") << "1e3,+2" << QPointF(1000, 2);
    QTest::newRow("two points") << "1.2.3,--1" << QPointF();
    QTest::newRow("long") << "123456789012345678901234567890,0.000000000000000000000000000001"
                          << QPointF(double(1.2345679e29f), double(1e-30f));
}

// Checks stringToPoint and textToDouble against QString's own conversions, first for the row and
// then for 2000 generated pairs. The row's fixed point is a second check where it is not null.
void TestRecords::stringToPoint()
{
    QFETCH(QString, text);
    QFETCH(QPointF, point);
    const QStringList parts = text.split(QLatin1Char(','));
    // Exactly the floats of the first two parts as QString reads them.
    const QPointF read = Annotation::stringToPoint(text);
    // Compared with == on purpose, as QCOMPARE on floating-point values allows a small difference.
    // For a missing part, value() gives an empty string, which converts to 0.
    QVERIFY(read.x() == double(parts.value(0).toFloat()));
    QVERIFY(read.y() == double(parts.value(1).toFloat()));
    // Read as doubles, each part is exactly what QString reads too.
    for (const QString& part : parts) {
        const double value = records::textToDouble(part);
        // The sign bit is checked apart because -0.0 == 0.0 is true: for the part "-0" a plain
        // zero would otherwise pass.
        QVERIFY2(value == part.toDouble() && std::signbit(value) == std::signbit(part.toDouble()), qPrintable(part));
    }
    if (!point.isNull())
        QCOMPARE(read, point);
    QRandomGenerator random(5);
    for (int i = 0; i < 2000; ++i) {
        // The x values have 0 to 6 decimals; the y values below are under 0.001 with 4 to 12
        // decimals, so their digits begin after a run of zeros.
        const QString x = QString::number(random.bounded(4000.0) - 2000, 'f', i % 7);
        const QString y = QString::number(random.bounded(1e-3), 'f', 4 + i % 9);
        const QPointF p = Annotation::stringToPoint(x + QLatin1Char(',') + y);
        QVERIFY2(p.x() == double(x.toFloat()) && p.y() == double(y.toFloat()), qPrintable(x + QLatin1Char(',') + y));
        QVERIFY2(records::textToDouble(x) == x.toDouble() && records::textToDouble(y) == y.toDouble(),
                 qPrintable(x + QLatin1Char(',') + y));
    }
}

// The lookups by pgrid of a bulk write answer from rows read once, follow the rows
// saved meanwhile and forget those of a rolled-back savepoint.
void TestRecords::annotationsByPgrId()
{
    // This row and the raw one after it share a pgrid, so the lookup has to choose, and the first
    // stored wins.
    Annotation first;
    first.setPgrId(QStringLiteral("p-1"));
    first.setAnnotationType(QStringLiteral("pen"));
    first.setText(QStringLiteral("first"));
    QVERIFY(first.save(kT));
    QVERIFY(execSql(QStringLiteral("INSERT INTO ZANNOTATION (ZPGRID, ZTEXT) VALUES ('p-1', 'second')")));
    QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-1")).getText(), QStringLiteral("first"));
    {
        // The object's lifetime is the scope: the static lookups use rows held in memory until the
        // closing brace, even though the variable is not named again.
        const AnnotationsByPgrId index;
        // The pgrid is cleaned of spaces and braces before the lookup.
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral(" {p-1} ")).getId(), first.getId());
        // A pgrid without a row gives an empty annotation with key -1, and no exception.
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-2")).getId(), -1);
        // Taken before the two saves, so that forgetSince() can undo just what stored() records
        // after it.
        const qsizetype mark = AnnotationsByPgrId::mark();
        Annotation added;
        added.setPgrId(QStringLiteral("p-2"));
        QVERIFY(added.save(kT));
        // Saving alone is not enough here: the code that saves also hands the row to stored(), and
        // the lookups inside the scope then follow it.
        AnnotationsByPgrId::stored(added);
        Annotation changed = AnnotationsByPgrId::first(QStringLiteral("p-1"));
        changed.setText(QStringLiteral("changed"));
        QVERIFY(changed.save(kT));
        AnnotationsByPgrId::stored(changed);
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-2")).getId(), added.getId());
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-1")).getText(), QStringLiteral("changed"));
        // This touches the rows held in memory, not the table. No savepoint is rolled back here,
        // so the index answers "first" again while the table keeps "changed", as the last checks
        // of this test show.
        AnnotationsByPgrId::forgetSince(mark);
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-2")).getId(), -1);
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-1")).getText(), QStringLiteral("first"));
    }
    {
        // Rows stored in the scope are found again whole, clips or not, and a later
        // row of the same pgrid does not replace the first.
        const AnnotationsByPgrId index;
        // A media clip and a pen note go in by the same path, and both must come back with their
        // own fields.
        Annotation clip;
        clip.setPgrId(QStringLiteral("c-1"));
        clip.setAnnotationType(QStringLiteral("mediaclipping"));
        clip.setRef(QStringLiteral("audio"));
        QVERIFY(clip.save(kT));
        AnnotationsByPgrId::stored(clip);
        Annotation pen;
        pen.setPgrId(QStringLiteral("n-1"));
        pen.setAnnotationType(QStringLiteral("pen"));
        pen.setColor(QStringLiteral("00ff00"));
        pen.setPoints({QPointF(1, 2), QPointF(3.5, 4)});
        QVERIFY(pen.save(kT));
        AnnotationsByPgrId::stored(pen);
        // Has the pgrid of the pen note but another colour. Were the later row to win, the key and
        // colour checks below would find this one.
        Annotation again;
        again.setPgrId(QStringLiteral("n-1"));
        again.setColor(QStringLiteral("0000ff"));
        QVERIFY(again.save(kT));
        AnnotationsByPgrId::stored(again);
        QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("c-1")).getRef(), QStringLiteral("audio"));
        const Annotation found = AnnotationsByPgrId::first(QStringLiteral("n-1"));
        QCOMPARE(found.getId(), pen.getId());
        QCOMPARE(found.getColor(), QStringLiteral("00ff00"));
        QCOMPARE(found.getPoints(), pen.getPoints());
        QCOMPARE(found.getAnnotationType(), QStringLiteral("pen"));
    }
    // Outside a scope the table answers.
    QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-2")).getPgrId(), QStringLiteral("p-2"));
    // Shows that the second save had reached the table, although the index was told to forget it.
    QCOMPARE(AnnotationsByPgrId::first(QStringLiteral("p-1")).getText(), QStringLiteral("changed"));
}

// Inside a scope of prepared statements each row is still its own statement: a
// failing row fails alone and reports it, the rows around it are stored with their keys.
void TestRecords::preparedStatementsReused()
{
    // The trigger refuses just the text 'fail' and only on insert. ABORT undoes the refused
    // statement and leaves the earlier rows in place.
    QVERIFY(execSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZANNOTATION WHEN NEW.ZTEXT = 'fail' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QList<int> keys;
    {
        // While this object lives, the saves in the loop run inside a scope of prepared
        // statements, so values or errors left over from the refused row would show up in the row
        // "b".
        const PreparedStatements statements;
        for (const QString& text : {QStringLiteral("a"), QStringLiteral("fail"), QStringLiteral("b")}) {
            Annotation a;
            a.setPgrId(QStringLiteral("s-") + text);
            a.setText(text);
            QCOMPARE(a.save(kT), text != QLatin1String("fail"));
            // The refused annotation still has key -1, which is what a record holds before it is
            // stored.
            keys << a.getId();
            a.setText(text + QStringLiteral("2"));
            // A stored row is saved a second time as an update under its key. The refused one must
            // be left out: its text is now "fail2", which the trigger lets through, and it would
            // then be found at the end.
            if (a.getId() != -1)
                QVERIFY(a.save(kT));
        }
    }
    QCOMPARE(keys.at(1), -1);
    // A key left over from the row before would make these two equal.
    QVERIFY(keys.at(0) != -1 && keys.at(2) != -1 && keys.at(0) != keys.at(2));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("s-a")).value(0).getText(), QStringLiteral("a2"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("s-b")).value(0).getText(), QStringLiteral("b2"));
    QVERIFY(Annotation().findByPgrId(QStringLiteral("s-fail")).isEmpty());
    QVERIFY(execSql(QStringLiteral("DROP TRIGGER refuse")));
}

// A link of a linker annotation that points below the user's home is held relative to that home,
// and getLink() puts the home back in front. Other types keep the text as given.
void TestRecords::annotationLinks()
{
    const QString home = ResourceManager().getPagoraCurrentUserHome().absolutePath();
    Annotation a;
    a.setLink(home + QStringLiteral("/tmp/a.pdf")); // set before the type: unchanged
    // internalGetLink() gives the text as it is held, getLink() the form for use. The type has to
    // be set before the link, since the shortening happens in setLink().
    QCOMPARE(a.internalGetLink(), home + QStringLiteral("/tmp/a.pdf"));
    a.setAnnotationType(QStringLiteral("linker"));
    a.setLink(home + QStringLiteral("/tmp/a.pdf"));
    // The slash after the home goes too: home + "/tmp/a.pdf" is held as "tmp/a.pdf".
    QCOMPARE(a.internalGetLink(), QStringLiteral("tmp/a.pdf"));
    QCOMPARE(a.getLink(), home + QStringLiteral("/tmp/a.pdf"));
    a.setLink(QStringLiteral("https://example.org/a"));
    // A web address does not lie below the home, so it passes both ways unchanged.
    QCOMPARE(a.getLink(), QStringLiteral("https://example.org/a"));
    Annotation pen;
    pen.setAnnotationType(QStringLiteral("pen"));
    pen.setLink(home + QStringLiteral("/x"));
    QCOMPARE(pen.internalGetLink(), home + QStringLiteral("/x"));
}

void TestRecords::annotationMapForm()
{
    Annotation a;
    a.setAnnotationType(QStringLiteral("box"));
    a.setPgrId(QStringLiteral(" {B1} "));
    a.setAngle(12.6);
    a.setPoints({QPointF(1, 2), QPointF(3, 4)});
    a.setVolumeIsbn(kIsbn);
    QVERIFY(a.save(kT));
    const QVariantMap m = a.toQMap();
    // The map form has a fixed number of entries; a field added to or taken from it changes this
    // count.
    QCOMPARE(m.size(), 17);
    QCOMPARE(m.value(QStringLiteral("pgrId")).toString(), QStringLiteral("B1"));
    Annotation copy;
    copy.fromQMap(m);
    // The angle travels as a real number.
    QCOMPARE(copy.getAngle(), 12.6);
    // The database key is not taken over from the map, so saving the copy cannot overwrite the
    // original's row.
    QCOMPARE(copy.getId(), -1);
    // Equality holds although the keys differ, and below although the status differs, but a
    // changed angle breaks it.
    QVERIFY(copy == a);
    copy.setRecStatus(QStringLiteral("D"));
    QVERIFY(copy == a);
    copy.setAngle(12.5);
    QVERIFY(!(copy == a));
}

// A unit finds references equal to it or going on with ":" after it. Of the references stored by
// the test, "U1" finds "U1" and "U1:part", which makes 2, but not "U10".
void TestRecords::annotationUnitFinder_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("expected");
    QTest::newRow("unit pgrid") << "U1" << 2;
    QTest::newRow("cloud name") << "U1:part" << 1;
    QTest::newRow("other unit") << "U10" << 1;
    QTest::newRow("prefix only") << "U" << 0;
    QTest::newRow("percent") << "%" << 0;
    QTest::newRow("underscore") << "U_" << 0;
    QTest::newRow("empty") << "" << 0;
    // ASCII letters match without regard to case.
    QTest::newRow("lower case") << "u1" << 2;
    QTest::newRow("cloud name, other case") << "U1:PART" << 1;
    QTest::newRow("other unit, lower case") << "u10" << 1;
    // Case is folded for ASCII letters alone, so a small u with diaeresis does not find the stored
    // capital one, while the row below with the stored letter does.
    QTest::newRow("other letters are not folded") << "\u00fc2" << 0;
    QTest::newRow("other letters as stored") << "\u00dc2" << 1;
    // "_" and "%" are letters of a unit like any other, never wildcards.
    QTest::newRow("unit with underscore") << "Ux_1" << 2;
    QTest::newRow("unit with underscore, other case") << "UX_1" << 2;
    QTest::newRow("underscore is no wildcard") << "Uxy1" << 0;
    QTest::newRow("unit with percent") << "Uy%2" << 1;
    QTest::newRow("percent is no wildcard") << "Uy%" << 0;
}

void TestRecords::annotationUnitFinder()
{
    QFETCH(QString, unit);
    QFETCH(int, expected);
    // Stores each reference as an annotation, a bookmark and a sheet answer, so the same expected
    // count holds for the finders of all three.
    for (const char* ref : {"U1", "U1:part", "U10", "Ux_1", "Ux_1:p", "Uy%2", "\u00dc2"}) {
        Annotation a;
        a.setUnitPgrId(QString::fromUtf8(ref));
        a.setVolumeIsbn(kIsbn);
        QVERIFY(a.save(kT));
        QVERIFY(bookmark(QStringLiteral("P-%1").arg(QString::fromUtf8(ref)), QString::fromUtf8(ref)).save(kT));
        SheetAnswer sheet;
        sheet.setType(QStringLiteral("sheet"));
        sheet.setPgrId(QStringLiteral("S-%1").arg(QString::fromUtf8(ref)));
        sheet.setUnitPgrId(QString::fromUtf8(ref));
        sheet.setVolumeIsbn(kIsbn);
        QVERIFY(sheet.save(kT));
    }
    // The finders of the three record types must agree on the matching rule. With one ISBN used
    // throughout, the finders that also filter by volume give the same count as those that do not.
    QCOMPARE(Annotation().findByUnitPgrId(unit).size(), expected);
    QCOMPARE(Annotation().findByUnitPgrIdAndVolumeIsbn(unit, kIsbn).size(), expected);
    QCOMPARE(Bookmark().findByUnitPgrId(unit).size(), expected);
    QCOMPARE(Bookmark().findByVolumeAndUnit(kIsbn, unit, true).size(), expected);
    QCOMPARE(SheetAnswer().findByUnitPgrIdAndIsbn(unit, kIsbn).size(), expected);
    QCOMPARE(SheetAnswer().findToChangeUnitPgrId(unit, kIsbn).size(), expected);
}

// Follows one set of clips through the ways of removing them. The order matters, as each count
// builds on the removals before it.
void TestRecords::annotationRemovals()
{
    for (const char* ref : {"trivial-1", "trivial-2", "P1", "P2"}) {
        Annotation a;
        a.setRef(QString::fromLatin1(ref));
        a.setAnnotationType(QStringLiteral("mediaclipping"));
        a.setFlag(QString::fromLatin1(ref) + QStringLiteral(".mp3"));
        QVERIFY(a.save(kT));
    }
    Annotation().findByRef(QStringLiteral("trivial-2")).first().remove();
    QVERIFY(Annotation().mediaExists(QStringLiteral("P1.mp3")));
    // A removed clip no longer keeps its media file in use.
    QVERIFY(!Annotation().mediaExists(QStringLiteral("trivial-2.mp3")));
    QVERIFY(Annotation().removeTrivial());
    // Of the four clips P1 and P2 are left: the trivial one already removed is gone from this
    // listing too, not just the live one.
    QCOMPARE(Annotation().findAll(QString()).size(), 2);
    Annotation().findByRef(QStringLiteral("P2")).first().remove();
    // With false one of the two rows stays listed; with true below none does.
    QVERIFY(Annotation().removeAll(false));
    QCOMPARE(Annotation().findAll(QString()).size(), 1);
    QVERIFY(Annotation().removeAll(true));
    QCOMPARE(Annotation().findAll(QString()).size(), 0);
}

// The three bookmarks are saved at the same time, so the time cannot order them and the order must
// follow the keys, highest first.
void TestRecords::bookmarksNewestFirst()
{
    for (const char* page : {"P1", "P2", "P3"})
        QVERIFY(bookmark(QString::fromLatin1(page)).save(kT));
    const QList<Bookmark> all = Bookmark().findAll();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].getPgrId(), QStringLiteral("P3"));
    QCOMPARE(all[2].getPgrId(), QStringLiteral("P1"));
    QVERIFY(all[0].getId() > all[1].getId());
}

// Two bookmarks of one page, the newer one removed: hasBookmark() then says no, while contains()
// still knows the page and the finder returns the removed one, marked "D".
void TestRecords::bookmarkSoftDeletedAgainstLive()
{
    QVERIFY(bookmark(QStringLiteral("P1")).save(kT));
    Bookmark newer = bookmark(QStringLiteral("P1"));
    QVERIFY(newer.save(kT));
    QVERIFY(newer.remove());
    QVERIFY(!Bookmark().hasBookmark(QStringLiteral("P1")));
    QVERIFY(Bookmark().contains(QStringLiteral("P1")));
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("{P1}")).getRecStatus(), QStringLiteral("D"));
    // Without an argument only the older bookmark is listed; the null string further down lists
    // without regard to status.
    QCOMPARE(Bookmark().findAll().size(), 1);
    // Saved again, the soft-deleted bookmark is live with its old key.
    QVERIFY(newer.save(kT.addSecs(10)));
    QVERIFY(Bookmark().hasBookmark(QStringLiteral("P1")));
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P1")).getId(), newer.getId());
    // Saving again brings back the row with its old key and creation time: kT, not kT + 10 s.
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P1")).getCreated(), kT);
    QVERIFY(Bookmark().removeAll(false));
    QCOMPARE(Bookmark().findAll(QString()).size(), 0);
}

// A missing bookmark is reported by throwing a QString, not by an empty record, so callers of the
// finder must catch it.
void TestRecords::bookmarkNotFound()
{
    bool thrown = false;
    try {
        Bookmark().findByPgrId(QStringLiteral("nope"));
    } catch (const QString& text) {
        thrown = text == QLatin1String("Not found");
    }
    QVERIFY(thrown);
    QCOMPARE(Bookmark().toQMap().value(QStringLiteral("id")).toInt(), -1);
    Bookmark b;
    b.fromQMap({{"pgrId", "x"}});
    // A volume id missing from the map becomes -1. A plain conversion of the missing value would
    // give 0.
    QCOMPARE(b.getVolumeId(), -1);
}

// The string form from the cloud may carry the pgrid in braces and spaces; " {AB-12} " is read as
// "AB-12".
void TestRecords::bookmarkLegacyPgrid()
{
    Bookmark b;
    b.fromCloudQMapFromString({{"bookmark", " {AB-12} "}});
    QCOMPARE(b.getPgrId(), QStringLiteral("AB-12"));
}

// Shows step by step which maps count as modified: live ones of the same template and volume whose
// marker is not "TEMPORARY". "SETTITLE" and an empty marker both count.
void TestRecords::mapTemplates()
{
    QVERIFY(map(QStringLiteral("m1"), QStringLiteral("T"), QStringLiteral("TEMPORARY")).save(kT));
    QVERIFY(!Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    // Has the right template and an empty marker, but belongs to another volume.
    QVERIFY(map(QStringLiteral("m2"), QStringLiteral("T"), QString(), QStringLiteral("other")).save(kT));
    QVERIFY(!Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    Map deleted = map(QStringLiteral("m3"), QStringLiteral("T"), QStringLiteral("SETTITLE"));
    QVERIFY(deleted.save(kT));
    QVERIFY(Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    QVERIFY(deleted.remove());
    // Once removed, m3 no longer counts, and m1 and m2 alone do not either.
    QVERIFY(!Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    QVERIFY(map(QStringLiteral("m4"), QStringLiteral("T"), QString()).save(kT));
    QVERIFY(Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    // Four maps share the template. The removed m3 is left out and the volume plays no part, so
    // m1, m2 and m4 remain.
    QCOMPARE(Map().findByTemplateName(QStringLiteral("T")).size(), 3);
    QCOMPARE(Map().findByPgrId(QStringLiteral("m3")).size(), 1);
    // Map pgrids are compared as they stand: a leading space is not trimmed, unlike the pgrids of
    // bookmarks and annotations. The line before shows that a removed map is still found this way.
    QCOMPARE(Map().findByPgrId(QStringLiteral(" m3")).size(), 0);
}

void TestRecords::mapFirstSaveTimes()
{
    Map m = map(QStringLiteral("m1"), QStringLiteral("T"), QString());
    // Both times set here are overwritten by the first save, which gives creation and update the
    // time of the save. The second save moves only the update time.
    m.setCreationTime(kT.addDays(-3));
    m.setUpdateTime(kT.addDays(-1));
    QVERIFY(m.save(kT));
    Map stored = Map().findByPgrId(QStringLiteral("m1")).first();
    QCOMPARE(stored.getCreationTime(), kT);
    QCOMPARE(stored.getUpdateTime(), kT);
    // In the map form "id" is the pgrid and not the database key; a map without a pgrid gives an
    // empty text there.
    QCOMPARE(stored.toQMap().value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
    QVERIFY(stored.save(kT.addSecs(30)));
    stored = Map().findByPgrId(QStringLiteral("m1")).first();
    QCOMPARE(stored.getCreationTime(), kT);
    QCOMPARE(stored.getUpdateTime(), kT.addSecs(30));
    QCOMPARE(Map().toQMap().value(QStringLiteral("id")).toString(), QString());
    // Removing a map that was never stored still reports success.
    QVERIFY(Map().removeMap());
}

// A map's pgrid becomes the name of a folder, so one that is empty, has a separator or points
// upwards is refused at saving.
void TestRecords::mapRefusesPathPgrid_data()
{
    QTest::addColumn<QString>("pgrId");
    QTest::newRow("parent") << "../x";
    QTest::newRow("dots") << "..";
    QTest::newRow("nested") << "a/b";
    QTest::newRow("absolute") << "/tmp/x";
    QTest::newRow("empty") << "";
}

void TestRecords::mapRefusesPathPgrid()
{
    QFETCH(QString, pgrId);
    // Has to be set before the save. Qt Test fails the test if the expected warning does not come,
    // so this also checks that the refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot name a folder")));
    QVERIFY(!map(pgrId, QString(), QString()).save(kT));
    QCOMPARE(Map().findAll(QString()).size(), 0);
}

void TestRecords::stateMeta()
{
    StateMeta older;
    // Braces go wherever they stand, not just at the ends: " {S-1}{x} " becomes "S-1x".
    older.setPgrId(QStringLiteral(" {S-1}{x} "));
    QCOMPARE(older.getPgrId(), QStringLiteral("S-1x"));
    older.setUpdatedAt(kT);
    older.setCurrent(true);
    older.setSyncedAt(kT);
    QVERIFY(older.save());
    // The second save updates the same row; otherwise the list below would hold three records and
    // not two.
    QVERIFY(older.save());
    StateMeta newer;
    newer.setPgrId(QStringLiteral("S-2"));
    newer.setUpdatedAt(kT.addDays(1));
    QVERIFY(newer.save());
    const QList<StateMeta> all = StateMeta().findAll();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().getPgrId(), QStringLiteral("S-1x"));
    // The number of entries depends on what is set: the older state, current and synced, gives one
    // more than the newer one, which is neither.
    QCOMPARE(all.first().toQMap().size(), 8);
    QCOMPARE(all.last().toQMap().size(), 7);
    QCOMPARE(StateMeta().findByPgrId(QStringLiteral("{S-2}")).getId(), newer.getId());
    // Clears the sync time along with the current flag, and does so in the stored rows, which are
    // read afresh here.
    StateMeta().resetCurrentFlags();
    for (const StateMeta& s : StateMeta().findAll()) {
        QVERIFY(!s.isCurrent());
        QVERIFY(s.getSyncedAt().isNull());
    }
    bool thrown = false;
    try {
        StateMeta().findByPgrId(QStringLiteral("none"));
    } catch (const QString&) {
        thrown = true;
    }
    QVERIFY(thrown);
}

// Intents with the same pgrid stay separate rows. The second asks for both directions, so it
// counts among the uploads and the downloads: 2 uploads, 1 download.
void TestRecords::intents()
{
    IntentResource up;
    up.setPgrid(QStringLiteral("F1"));
    up.setIntentToUpload(true);
    QVERIFY(up.save());
    IntentResource both;
    both.setPgrid(QStringLiteral("F1"));
    both.setIntentToUpload(true);
    both.setIntentToDownload(true);
    QVERIFY(both.save());
    QCOMPARE(IntentResource().findById(QStringLiteral("F1")).size(), 2);
    QCOMPARE(IntentResource().getFilesToUpload().size(), 2);
    QCOMPARE(IntentResource().getFilesToDownload().size(), 1);
    // The size was never set and comes back as -1, not as 0.
    QCOMPARE(IntentResource().getFilesToDownload().first().getSize(), -1);
    QVERIFY(IntentResource().hasFilesToUpload());
    QVERIFY(IntentResource().hasFilesToDownload());
    QVERIFY(up.remove());
    // Removing the first intent leaves the second one for the same pgrid, so there is still
    // something to upload.
    QVERIFY(IntentResource().hasFilesToUpload());
    QVERIFY(IntentResource().removeAll());
    QVERIFY(!IntentResource().hasFilesToUpload());
    QVERIFY(!IntentResource().hasFilesToDownload());
    IntentResource down;
    down.setPgrid(QStringLiteral("F2"));
    down.setIntentToDownload(true);
    QVERIFY(down.save());
    QVERIFY(IntentResource().hasFilesToDownload());
    QVERIFY(!IntentResource().hasFilesToUpload());
}

void TestRecords::boardsAndEmptiness()
{
    Blackboard board;
    board.setPgrId(QStringLiteral(" {B1} "));
    board.setVolumeIsbn(kIsbn);
    QVERIFY(board.save(kT));
    // A board counts as empty until an annotation refers to it by pgrid. The annotation's plain
    // "B1" matches because the board's own pgrid was cleaned of spaces and braces when set.
    QCOMPARE(Blackboard().findAllNotEmpty().size(), 0);
    Annotation a;
    a.setRef(QStringLiteral("B1"));
    QVERIFY(a.save(kT));
    QCOMPARE(Blackboard().findAllNotEmpty().size(), 1);
    QVERIFY(a.remove());
    // Removing the annotation makes the board empty again, though the board itself was not
    // touched.
    QCOMPARE(Blackboard().findAllNotEmpty().size(), 0);
    bool thrown = false;
    try {
        // The finder does not clean its argument as setPgrId() does, so the braces keep it from
        // finding the stored "B1".
        Blackboard().findByPgrId(QStringLiteral("{B1}"));
    } catch (const QString&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVariantMap noBook{{"id", "B1"}};
    board.fromCloudQMap(noBook);
    // A cloud map without a book clears the ISBN the board had; the old value is not kept.
    QCOMPARE(board.getVolumeIsbn(), QString());
    // The two map forms use "id" differently: here it is the pgrid, in the form below the numeric
    // database key.
    QCOMPARE(board.toCloudQMap().value(QStringLiteral("id")).toString(), QStringLiteral("B1"));
    QCOMPARE(board.toQMap().value(QStringLiteral("id")).toInt(), board.getId());
    QVERIFY(board.remove());
    QVERIFY(Blackboard().removeAll(true));
    QCOMPARE(Blackboard().findAll(QString()).size(), 1); // the soft-deleted one stays
}

// The reporter is called for each successful save, the first and the repeated one alike, with the
// ISBN before the pgrid: "I" and "B1" give "IB1".
void TestRecords::boardReporter()
{
    QStringList reported;
    Blackboard::setSavedReporter([&reported](const QString& isbn, const QString& pgrId) { reported << isbn + pgrId; });
    Blackboard board;
    board.setPgrId(QStringLiteral("B1"));
    board.setVolumeIsbn(QStringLiteral("I"));
    QVERIFY(board.save());
    QVERIFY(board.save());
    QCOMPARE(reported, (QStringList{"IB1", "IB1"}));
    // In this mode boards are still saved, but the reporter stays silent, so the list keeps its
    // two entries.
    Globals::dvdMode = true;
    QVERIFY(board.save(kT) && board.save());
    QCOMPARE(reported.size(), 2);
}

// Toggles differ from other records: the pgrid is kept with its spaces and braces, so the lookup
// must use exactly the same text, and a missing unit id reads as 0.
void TestRecords::toggleForms()
{
    Toggle t;
    t.fromQMap({{"pgrId", " {T1} "}});
    QCOMPARE(t.getUnitId(), 0);
    QCOMPARE(t.getPgrId(), QStringLiteral(" {T1} "));
    t.setVolumeIsbn(kIsbn);
    t.setIsVisible(true);
    QVERIFY(t.save(kT));
    Toggle stored = Toggle().findByPgrAndVolumeIsbn(QStringLiteral(" {T1} "), kIsbn);
    QVERIFY(stored.isVisible());
    // The cloud form has these two entries and nothing else, so the volume is not part of it.
    QCOMPARE(stored.toCloudQMap(), (QVariantMap{{"toggle_id", " {T1} "}, {"state", true}}));
    QVERIFY(stored.remove());
    QVERIFY(stored.save());
    // The row says "U" while the record still reads "D".
    QCOMPARE(stored.getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Toggle().findAll().first().getRecStatus(), QStringLiteral("U"));
    QVERIFY(Toggle().removeAll());
    QCOMPARE(Toggle().findAll().size(), 0);
}

void TestRecords::legendHasColor()
{
    // hasColor() takes just a legend id, so the book comes from this process-wide selection. It is
    // emptied again at the end so that later tests do not see it.
    ContentReference::getInstance().setSelectedBook(kIsbn);
    // With no legend stored the answer is already true. It stays true for one without text and
    // turns false once a legend with this id carries a text.
    QVERIFY(Legend().hasColor(QStringLiteral("7")));
    Legend red;
    red.setPgrId(Model::newPgrId());
    red.setLegendId(QStringLiteral("7"));
    red.setIsbn(kIsbn);
    red.setColor(QStringLiteral("ff0000"));
    QVERIFY(red.save());
    QVERIFY(Legend().hasColor(QStringLiteral("7")));
    Legend blue = red;
    // Replaces the copy of red by a blank record, so blue has no key of its own yet and its save
    // does not write over red's row.
    blue = Legend();
    blue.setLegendId(QStringLiteral("7"));
    blue.setIsbn(kIsbn);
    blue.setColor(QStringLiteral("0000ff"));
    blue.setText(QStringLiteral("nomi"));
    QVERIFY(blue.save());
    QVERIFY(!Legend().hasColor(QStringLiteral("7")));
    blue.setText(QString());
    QVERIFY(blue.save());
    // Emptying the text is enough to turn the answer back, though the blue row is still stored.
    QVERIFY(Legend().hasColor(QStringLiteral("7")));
    QCOMPARE(Legend().findAll(QString()).last().getRecStatus(), QStringLiteral("U"));
    Legend copy;
    copy.fromQMap(red.toQMap());
    // As with annotations, the key in the map form is not taken over by the copy.
    QCOMPARE(copy.getId(), -1);
    QCOMPARE(red.toQMap().value(QStringLiteral("bookref")).toString(), kIsbn);
    ContentReference::getInstance().setSelectedBook(QString());
}

// Without their tables the finders log a message and give an empty list or false; they do not
// throw. A removal has to report the failure instead.
void TestRecords::missingTables()
{
    for (const char* table : {"ZANNOTATION", "ZSHEETANSWER", "ZBOOKMARK", "ZMAP", "ZSTATEMETA", "ZBLACKBOARD",
                              "ZTOGGLE", "ZINTENT", "ZLEGEND"})
        QVERIFY(execSql(QStringLiteral("DROP TABLE ") + QString::fromLatin1(table)));
    const QRegularExpression error(QStringLiteral("error querying for"));
    // One expected message for each of the twelve finder calls below. Adding or dropping such a
    // call means changing this number too, since an expected message that does not come fails the
    // test.
    for (int i = 0; i < 12; ++i)
        QTest::ignoreMessage(QtDebugMsg, error);
    // A state that was never saved, needed only as the argument of the legend finder.
    const StateMeta state;
    QCOMPARE(Annotation().findAll().size(), 0);
    QCOMPARE(Annotation().findByUnitPgrId(QStringLiteral("U1")).size(), 0);
    QCOMPARE(SheetAnswer().findAll().size(), 0);
    QCOMPARE(Bookmark().findAll().size(), 0);
    QVERIFY(!Bookmark().hasBookmark(QStringLiteral("P")));
    QCOMPARE(Map().findAll().size(), 0);
    QVERIFY(!Map().existsModifiedMapsForTemplateAndIsbn(QStringLiteral("T"), kIsbn));
    QCOMPARE(StateMeta().findAll().size(), 0);
    QCOMPARE(Blackboard().findAll().size(), 0);
    QCOMPARE(Toggle().findAll().size(), 0);
    QCOMPARE(IntentResource().findAll(QString()).size(), 0);
    QCOMPARE(Legend().findChangedAfterSync(state).size(), 0);
    // False here keeps a failed removal apart from one that found nothing to delete.
    QVERIFY(!Annotation().removeAll(true));
}

void TestRecords::removeAllReportsFailure()
{
    Annotation a;
    QVERIFY(a.save(kT));
    // One row in each table is needed, as a row trigger does not fire on an empty table and the
    // removal would succeed.
    QVERIFY(bookmark(QStringLiteral("P1")).save(kT));
    // A trigger that refuses every delete stands in for a failing disk.
    QVERIFY(execSql(
        QStringLiteral("CREATE TRIGGER nodel BEFORE DELETE ON ZANNOTATION BEGIN SELECT RAISE(ABORT, 'no'); END")));
    QVERIFY(execSql(
        QStringLiteral("CREATE TRIGGER nodelb BEFORE DELETE ON ZBOOKMARK BEGIN SELECT RAISE(ABORT, 'no'); END")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not delete the")));
    // Tried with true for annotations and with false for bookmarks; both must warn and return
    // false.
    QVERIFY(!Annotation().removeAll(true));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not delete the")));
    QVERIFY(!Bookmark().removeAll(false));
    // ABORT undoes the refused delete, so both rows must still be listed.
    QCOMPARE(Annotation().findAll().size(), 1);
    QCOMPARE(Bookmark().findAll().size(), 1);
}

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
