// What a load stores, column by column: each row a state document gives (every
// kind of annotation, clip and pending download, in the current and in the
// older layout) is stored with exactly these values and SQL types, text as
// text. The expected rows are those the reader has always stored; a faster
// reader or writer must not change a byte of them.
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace pgr;

namespace {

// Feeds whole state documents to CloudSync::loadStateFromString and checks what the load leaves in
// the database. Two builders wrap one shared set of annotations in the current and in the older
// layout. A free function then prints a table as one text line a row, and these lines are compared
// with a file of expected rows. The second test reuses the current layout to check that the
// connection's temp_store setting is the same after a load, accepted or refused. Both tests work
// on the database of the TempUser that init makes before each data row.
const QString kBook = QStringLiteral("9788800000001");
// The 89 milliseconds set this stamp apart from the document's own updated_at, which is the same
// second without them. storedRows leaves only 2026-03-04T05:06:07.089Z as it is, so a row stamped
// from updated_at would print as <now> and differ from one stamped with this value.
const QDateTime kStamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

// The pair type lets callers write keys and values as plain literals, which are read as UTF-8.
// QJsonObject keeps its keys sorted, so the order of the pairs in a call doesn't reach the
// document, and a key given twice keeps its last value.
QJsonObject entry(std::initializer_list<QPair<QString, QJsonValue>> values)
{
    QJsonObject object;
    for (const auto& [key, value] : values)
        object.insert(key, value);
    return object;
}

// One annotation of every cloud kind, with values of the other JSON types where
// the writers of older versions put them (numbers and words for texts, texts for
// numbers and flags) and non-ASCII text.
QJsonArray everyKind()
{
    // The fractions .5, .25 and .125 are exact in binary floating point, so no rounding can blur
    // the comparison of stored coordinates.
    const QJsonArray ink{QStringLiteral("10.5,20.25"), QStringLiteral("30,40"), QStringLiteral("50.125,20")};
    // Both layouts take this array, so a change here can alter both expected files. The id "note"
    // must stay, because the trigger in temporaryStorageRestored waits for it. Some values are
    // deliberately the wrong length: the frames "1,2" and "4,3" have two numbers instead of four,
    // and the point "7,8,9" has three instead of two.
    return QJsonArray{
        entry({{"id", "pen"},
               {"annotation_type", "ink"},
               {"ref", "P1"},
               {"color", "255,0,0,1"},
               {"line_width", "3"},
               {"points", ink},
               {"dashed", false}}),
        entry({{"id", "hiliter"},
               {"annotation_type", "ink"},
               {"ref", "P1"},
               {"color", "255,149,0,0.5"},
               {"points", ink}}),
        entry({{"id", "line"},
               {"annotation_type", "ink"},
               {"ref", "P2"},
               {"color", "0,255,0,1"},
               {"line_width", 6},
               {"points", QJsonArray{QStringLiteral("1,2"), QStringLiteral("3,4")}}}),
        entry({{"id", "dashed"},
               {"annotation_type", "ink"},
               {"ref", "P2"},
               {"color", "0,0,0,1.0"},
               {"dashed", 1},
               {"points", QJsonArray{QStringLiteral("1,2"), QStringLiteral("1,9"), QStringLiteral("1,20")}}}),
        entry({{"id", "arrow2"},
               {"annotation_type", "arrow"},
               {"ref", "P3"},
               {"arrow_type", "twoway"},
               {"from_point", "1.5,2.5"},
               {"to_point", "100,200"},
               {"color", "60,204,255,1"}}),
        entry({{"id", "arrow1"},
               {"annotation_type", "arrow"},
               {"ref", "P3"},
               {"arrow_type", "oneway"},
               {"from_point", "5,6"},
               {"to_point", "7,8,9"}}),
        entry({{"id", "rect"},
               {"annotation_type", "shape"},
               {"shape_type", "rect"},
               {"ref", "P4"},
               {"frame", "10,20,30,40"},
               {"rotation", 0.5},
               {"line_color", "0,0,255,1"},
               {"line_width", 0},
               {"color", "255,125,0,0.3"}}),
        entry({{"id", "oval"},
               {"annotation_type", "shape"},
               {"shape_type", "oval"},
               {"ref", "P4"},
               {"frame", "1,2"},
               {"rotation", "0.25"},
               {"line_width", "6"}}),
        entry({{"id", "thin"},
               {"annotation_type", "shape"},
               {"shape_type", "rect"},
               {"ref", "P4"},
               {"frame", "1,2,3,4"},
               {"rotation", 90},
               {"line_width", "grosso"},
               {"line_color", 7}}),
        entry({{"id", "note"},
               {"annotation_type", "note"},
               {"ref", "P5"},
               {"position", "12,34"},
               {"text", "Perché è così — “citazione” 😀"},
               {"minimized", true},
               {"color", "255,255,0,1"}}),
        entry({{"id", "note2"},
               {"annotation_type", "note"},
               {"ref", "P5"},
               {"position", "1,1"},
               {"text", 42},
               {"minimized", "true"}}),
        entry({{"id", "text"},
               {"annotation_type", "text"},
               {"ref", "P6"},
               {"content_html4", "<p style=\"x\">Testo àèì</p>"},
               {"content", "ignorato"},
               {"frame", "1,2,300,400"},
               {"minimized", false},
               {"color", "0,0,0,1"}}),
        entry({{"id", "text2"},
               {"annotation_type", "text"},
               {"ref", "P6"},
               {"content", "<b>solo</b>\nriga \\ due"},
               {"frame", "5,6,7,8"}}),
        entry({{"id", "linkres"},
               {"annotation_type", "link"},
               {"ref", "P7"},
               {"position", "3,4"},
               {"src", entry({{"href", "x.pdf"}, {"resource", true}, {"id", "res1"}, {"mime_type", "pdf"}})}}),
        entry({{"id", "linkweb"},
               {"annotation_type", "link"},
               {"ref", "P7"},
               {"position", "5,6"},
               {"src", entry({{"href", "https://example.org/a?b=1&c=è"}, {"resource", false}})}}),
        entry({{"id", "linkbad"},
               {"annotation_type", "link"},
               {"ref", "P7"},
               {"position", "5,6"},
               {"src", entry({{"href", "/etc/passwd"}})}}),
        entry({{"id", "image"},
               {"annotation_type", "image"},
               {"ref", "P8"},
               {"image_id", "img1"},
               {"frame", "1,2,3,4"},
               {"color", "1,2,3,0.75"}}),
        entry({{"id", "media"},
               {"annotation_type", "media"},
               {"ref", "P9"},
               {"image_id", "clipV"},
               {"frame", "1,2,3,4"}}),
        entry({{"id", "audio"},
               {"annotation_type", "media"},
               {"ref", "P9"},
               {"image_id", "clipS"},
               {"frame", "4,3,2,1"}}),
        entry(
            {{"id", "orphan"}, {"annotation_type", "media"}, {"ref", "P9"}, {"image_id", "nowhere"}, {"frame", "4,3"}}),
        entry({{"id", "sym"},
               {"annotation_type", "symbol_triangle"},
               {"ref", "P10"},
               {"s_id", "s1"},
               {"shape_type", "triangle"},
               {"frame", "1,2,3,4"},
               {"rotation", 1.25},
               {"line_width", 2},
               {"line_color", "ff0000"},
               {"color", "255,0,0,1"},
               {"show_height", true},
               {"show_medians", "true"}}),
        entry({{"id", "{ braces }"},
               {"annotation_type", "ink"},
               {"ref", "P11"},
               {"color", 5},
               {"points", QJsonArray{1, QStringLiteral("2,3"), true}}}),
        entry({{"id", "unknown"}, {"annotation_type", "scribble"}, {"ref", "P12"}, {"color", "9,8,7,0.5"}}),
        entry({{"id", "clipI"}, {"annotation_type", "clipping"}}),
    };
}

// Clips and units stand side by side under "save", and an annotation reaches its clip by id:
// image_id "clipV" names the video/mp4 crop and "clipS" the audio/mpeg one, while "nowhere" names
// none. Book and unit are given once for all the annotations of a unit.
QJsonObject currentLayout()
{
    // The crops differ in what they give: the file of clipV is a full URL where the others have a
    // bare name, and clipS has no width or height. The id clipI also belongs to the "clipping"
    // annotation of everyKind, so it arrives by two ways.
    const QJsonArray crops{
        entry({{"id", "clipI"},
               {"ref", kBook},
               {"mime_type", "image/png"},
               {"meta", entry({{"file", "clipI.png"}, {"title", "Ritaglio è"}, {"width", 120}, {"height", 80}})}}),
        entry({{"id", "clipV"},
               {"ref", kBook},
               {"mime_type", "video/mp4"},
               {"meta", entry({{"file", "http://host/v.mp4"}, {"title", "Video"}, {"width", 640}, {"height", 360}})}}),
        entry({{"id", "clipS"},
               {"ref", kBook},
               {"mime_type", "audio/mpeg"},
               {"meta", entry({{"file", "suono.mp3"}, {"title", "Suono"}})}}),
    };
    // The unit ids carry one and two colon suffixes. Rows of "U1:board" are stored under "U1",
    // which the last query of temporaryStorageRestored relies on. The annotation "second" repeats
    // the ref P1 under another unit.
    const QJsonArray units{
        entry({{"book", kBook}, {"pgrid", "U1:board"}, {"annotations", everyKind()}}),
        entry({{"book", kBook},
               {"pgrid", "U2:part:x"},
               {"annotations", QJsonArray{entry({{"id", "second"},
                                                 {"annotation_type", "ink"},
                                                 {"ref", "P1"},
                                                 {"color", "0,0,255,1"},
                                                 {"points", QJsonArray{"1,1", "2,2", "3,3"}}})}}}),
    };
    return QJsonObject{
        {QStringLiteral("save"), entry({{"updated_at", "2026-03-04T05:06:07Z"}, {"crops", crops}, {"units", units}})}};
}

// The older layout is one flat list without units or crops. Each wrapper repeats the unit, the
// book and the kind, and holds the annotation itself whole under "metadata", so an image_id here
// finds no clip in the document.
QJsonObject olderLayout()
{
    QJsonArray annotations;
    for (const QJsonValue& value : everyKind()) {
        annotations.append(entry({{"status", "new"},
                                  {"annotation_type", value.toObject().value(QStringLiteral("annotation_type"))},
                                  {"unit_id", "U9"},
                                  {"isbn", kBook},
                                  {"metadata", value}}));
    }
    // This entry has no unit_id or isbn, and its image_id matches no crop. What kind of media it
    // is comes from its own meta, through clippingType.
    annotations.append(entry({{"status", "new"},
                              {"annotation_type", "media"},
                              {"metadata", entry({{"id", "oldmedia"},
                                                  {"annotation_type", "media"},
                                                  {"image_id", "c1"},
                                                  {"frame", "1,2,3,4"},
                                                  {"meta", entry({{"clippingType", "mediaClipping.type.audio"}})}})}}));
    return QJsonObject{{QStringLiteral("_annotations"), annotations}};
}

// Every row of `table`, each column as "NAME=type:value" (values quoted as SQL
// literals, the user's folder written "<home>", times other than the load's
// "<now>"), ordered by key.
QStringList storedRows(const QString& table, const QString& home)
{
    QStringList rows;
    QSqlQuery columns(DbConfig::getInstance()->getDb());
    // LIMIT 0 returns no rows but still describes every column, so the list follows the table's
    // schema and a new column shows up in the comparison. A failed query gives a line of text
    // instead of an empty list, which would look like an empty table.
    if (!columns.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table)))
        return {QStringLiteral("no table ") + table};
    const QSqlRecord record = columns.record();
    QStringList parts;
    // For the column ZPGRID this makes 'ZPGRID=' || typeof(ZPGRID) || ':' || quote(ZPGRID), which
    // prints as ZPGRID=text:'note'. typeof tells the number 3 from the text '3'. quote turns NULL
    // into the word NULL; without it, one NULL column would make the whole joined row NULL.
    for (int c = 0; c < record.count(); ++c)
        parts << QStringLiteral("'%1=' || typeof(%1) || ':' || quote(%1)").arg(record.fieldName(c));
    // The parts are joined into a single expression, so a row comes back as one text in value(0).
    // Ordering by the key keeps the lines in the same order from run to run.
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY Z_PK").arg(parts.join(QStringLiteral(" || ' ' || ")), table)))
        return {QStringLiteral("no rows of ") + table};
    // Rows the older layout stores are stamped with the time of the load.
    static const QRegularExpression now(QStringLiteral("'(?!2026-03-04T05:06:07.089Z)\\d{4}-\\d\\d-\\d\\dT[0-9:.]+Z'"));
    // One line a row: line breaks and backslashes inside values are escaped.
    while (query.next())
        rows << query.value(0)
                    .toString()
                    .replace(home, QStringLiteral("<home>"))
                    .replace(now, QStringLiteral("'<now>'"))
                    .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                    .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // Backslashes were doubled before line breaks became \n; the other way round, the backslash of
    // each new \n would be doubled too. No line holds a raw line break now, which the split of the
    // expected file depends on.
    return rows;
}

} // namespace

// Qt Test pairs the slots by name: a function ending in _data fills the table for the one without
// the ending, and init and cleanup run around each row of that table. Renaming only one of a pair
// breaks the link.
class TestLoadRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storedRows_data();
    void storedRows();
    void temporaryStorageRestored_data();
    void temporaryStorageRestored();

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
};

// If a check fails here, Qt Test doesn't run the test function, so the tests can use DbConfig's
// database without checking that it is open.
void TestLoadRows::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

void TestLoadRows::cleanup()
{
    // The old user must be gone before init builds the next one. Assigning over it there would
    // create the new user while the old one still existed.
    m_user.reset();
}

// The first and third rows share one expected file, because the size of the text must not change
// what is stored.
void TestLoadRows::storedRows_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("expected");
    // White space before the document (none, or enough to make the text one of
    // several megabytes, which is encoded apart).
    QTest::addColumn<int>("padding");
    QTest::newRow("current layout") << currentLayout() << QStringLiteral("cloud/loadrows-current.txt") << 0;
    QTest::newRow("older layout") << olderLayout() << QStringLiteral("cloud/loadrows-older.txt") << 0;
    // This puts 5,242,880 spaces before the document. JSON ignores leading white space, so the
    // content is unchanged.
    QTest::newRow("current layout, large text")
        << currentLayout() << QStringLiteral("cloud/loadrows-current.txt") << 5 * 1024 * 1024;
}

void TestLoadRows::storedRows()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, expected);
    QFETCH(int, padding);
    const QString text =
        QString(padding, QLatin1Char(' ')) + QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    // The load must succeed as a whole even though the document holds an unknown kind, a link to a
    // local path and a media annotation without its clip.
    QVERIFY(CloudSync::getInstance()->loadStateFromString(text, kStamp));
    const QString home = m_user->home();
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class. The expected file holds the rows of both tables in this order, with no
    // divider between them.
    const QStringList stored =
        ::storedRows(QStringLiteral("ZANNOTATION"), home) + ::storedRows(QStringLiteral("ZINTENT"), home);
    // PGR_WRITE_ROWS=<folder> writes the rows stored now into <folder>, to be
    // looked at (never to replace the expected rows without reason).
    const QString folder = qEnvironmentVariable("PGR_WRITE_ROWS");
    // Writing comes before the comparison, so a run that fails still leaves its rows to look at.
    // The folder must already exist, since opening a file doesn't create it. Both rows of the
    // current layout write to the same file name, so the later one remains.
    if (!folder.isEmpty()) {
        QFile out(folder + QLatin1Char('/') + QFileInfo(expected).fileName());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write((stored.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    QFile file(pgr::test::dataPath(expected));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Skipping empty parts drops the piece after the final line break. No stored row can be lost
    // this way, since each begins with a column name.
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The sizes are compared first so that stored.at(i) stays in range below. Comparing row by row
    // makes a failure show the first pair that differs.
    QCOMPARE(stored.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(stored.at(i), rows.at(i));
}

void TestLoadRows::temporaryStorageRestored_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("loads");
    QTest::newRow("default, loaded") << QStringLiteral("DEFAULT") << true;
    QTest::newRow("file, loaded") << QStringLiteral("FILE") << true;
    QTest::newRow("file, refused") << QStringLiteral("FILE") << false;
    // The other rows catch a load that leaves the setting on MEMORY. This one catches a load that
    // puts back a fixed value instead of the one it found.
    QTest::newRow("memory, loaded") << QStringLiteral("MEMORY") << true;
}

// A load keeps its savepoints' journals in memory, then gives the database its
// own setting back, whether the document loads or not.
void TestLoadRows::temporaryStorageRestored()
{
    QFETCH(QString, setting);
    QFETCH(bool, loads);
    // temp_store belongs to the connection, not to the database file, so it is set and read back
    // through DbConfig's own connection.
    QSqlQuery query(DbConfig::getInstance()->getDb());
    QVERIFY(query.exec(QStringLiteral("PRAGMA temp_store = ") + setting));
    // SQLite answers with a number, 0 for DEFAULT, 1 for FILE and 2 for MEMORY, so the test keeps
    // that number and not the word it set.
    QVERIFY(query.exec(QStringLiteral("PRAGMA temp_store")) && query.next());
    const int before = query.value(0).toInt();
    // A failing statement in the middle of the document: the load is refused.
    if (!loads)
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZANNOTATION WHEN NEW.ZPGRID = 'note' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const QString text = QString::fromUtf8(QJsonDocument(currentLayout()).toJson());
    // In the refused row the trigger aborts at "note", the tenth annotation of unit U1, after nine
    // others have come before it in the document.
    QCOMPARE(CloudSync::getInstance()->loadStateFromString(text, kStamp), loads);
    QVERIFY(query.exec(QStringLiteral("PRAGMA temp_store")) && query.next());
    QCOMPARE(query.value(0).toInt(), before);
    // After a refused load the count must be zero, which shows that annotations stored ahead of
    // "note" were undone too. After an accepted one, a single row is enough here; storedRows
    // checks the exact values.
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM ZANNOTATION WHERE ZUNITPGRID = 'U1'")) && query.next());
    QCOMPARE(query.value(0).toInt() > 0, loads);
}

QTEST_MAIN(TestLoadRows)
#include "tst_loadrows.moc"
