// The gated data migrations: what a new and an old database run, a step that
// fails, and the work of each step on small fixtures.
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/migrations.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>

using namespace pgr;

namespace {

// Used both as the ZISBN value of the main fixture volume and as the name of that volume's folder
// under the user's home, so a row and the files written for it agree.
const QString kIsbn = QStringLiteral("9788811111111");

// Runs one statement on the application's own open connection. The error is logged and turned into
// false instead of being checked here, so that the QVERIFY around the call reports the line of the
// test that failed.
bool sql(const QString& statement)
{
    QSqlQuery q(DbConfig::getInstance()->getDb());
    if (!q.exec(statement)) {
        qWarning() << statement << q.lastError().text();
        return false;
    }
    return true;
}

QString scalar(const QString& statement)
{
    QSqlQuery q(DbConfig::getInstance()->getDb());
    if (!q.exec(statement) || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

// Reads a setting with a default that is never stored, so a key that was not written ("<absent>")
// can be told from one that holds "true" or "false". In the steps tested here "true" means still
// to do and "false" means done.
QString gate(const QString& key)
{
    return PgConfig::getInstance()->findOne(key, QStringLiteral("<absent>"));
}

// Asks a new ResourceManager at each call instead of keeping the path, because each test runs
// under a temporary user of its own.
QString home()
{
    return ResourceManager().getPagoraCurrentUserHome().absolutePath();
}

// Creates the missing parent folders, then succeeds only if the file opens and accepts all the
// bytes. The QFile is destroyed on return, which flushes and closes it, so the step under test
// reads the complete content.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the volume's folder under the user's home as well as its row. The texts are pasted into
// the statement, so they must not hold a quote. Tests that need the unit configuration read pass
// version 2.0 instead of the default 3.0.
bool addVolume(int key, const QString& isbn, bool favorite = false, double version = 3.0,
               const QString& format = QStringLiteral("pagora"))
{
    QDir(home()).mkpath(isbn);
    return sql(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, ZISBN, ZFAVORITE, ZVERSION, ZFORMAT, ZHIDDEN, ZISINVALID) "
                              "VALUES (%1, '%2', %3, %4, '%5', 0, 0)")
                   .arg(key)
                   .arg(isbn)
                   .arg(favorite ? 1 : 0)
                   .arg(version)
                   .arg(format));
}

// The unit is tied to its volume twice, by key and by ISBN, and nothing checks that the two agree
// or that the volume exists. An omitted name or configuration is stored as an empty text, not as
// NULL, because it is pasted between quotes.
bool addUnit(int key, int volume, const QString& isbn, const QString& pgrid, const QString& name = QString(),
             const QString& config = QString())
{
    // The two numbers are filled in first; the four texts then go into the remaining places in a
    // single pass, so a percent sign within one of them is not taken for the place of another.
    return sql(QStringLiteral("INSERT INTO ZUNIT (Z_PK, ZVOLUMEID, ZVOLUMEISBN, ZPGRID, ZNAME, ZCONFIGFILENAME) "
                              "VALUES (%1, %2, '%3', '%4', '%5', '%6')")
                   .arg(key)
                   .arg(volume)
                   .arg(isbn, pgrid, name, config));
}

// Every settings row and user-data row, for "the second run changes nothing".
QStringList dump()
{
    QStringList rows;
    for (const char* table :
         {"ZCONFIG", "ZANNOTATION", "ZBOOKMARK", "ZSHEETANSWER", "ZTOGGLE", "ZINTENT", "ZVOLUME", "ZUNIT"}) {
        QSqlQuery q(DbConfig::getInstance()->getDb());
        q.exec(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table));
        // All columns are taken, dates included, so a row that is merely saved again with a new
        // date makes two dumps differ even if its content is the same.
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            // The table name leads each line, so equal values in two tables stay distinct and a
            // failing comparison shows where the change is.
            rows << QString::fromLatin1(table) + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// Builds the record without saving it, so a test can still set the link, the points or another ref
// first. An empty ISBN makes a record of the kind the back-fill step has to complete. The ref is
// "P1" unless the caller replaces it.
Annotation annotation(const QString& pgrId, const QString& type, const QString& unit, const QString& isbn)
{
    Annotation a;
    a.setPgrId(pgrId);
    a.setAnnotationType(type);
    a.setUnitPgrId(unit);
    a.setVolumeIsbn(isbn);
    a.setRef(QStringLiteral("P1"));
    return a;
}

// Builds an unsaved exercise row. No parent is set, which matters for type "sheet": a header saved
// without a parent is what the 4.15 step turns into a "scorm" row. Leaving out the ISBN makes a
// row for the back-fill.
SheetAnswer sheetAnswer(const QString& pgrId, const QString& sheet, const QString& type, const QString& unit,
                        const QString& isbn = {})
{
    SheetAnswer a;
    a.setPgrId(pgrId);
    a.setSheetPgrId(sheet);
    a.setType(type);
    a.setUnitPgrId(unit);
    a.setVolumeIsbn(isbn);
    return a;
}

Bookmark bookmarkOf(const QString& pgrId, const QString& unit, const QString& isbn)
{
    Bookmark b;
    b.setPgrId(pgrId);
    b.setUnitPgrId(unit);
    b.setVolumeIsbn(isbn);
    return b;
}

// SQLite does not nest transactions, so starting one fails while another is open on the same
// connection. The probe is rolled back at once to leave the connection as it was found.
bool noOpenTransaction()
{
    QSqlDatabase db = DbConfig::getInstance()->getDb();
    const bool began = db.transaction();
    if (began)
        db.rollback();
    return began;
}

// Counts the rows SQLite hands out on the open database while it lives: what a
// step reads, whatever the record classes do with it.
class RowCounter
{
public:
    // Registers this object with the connection that is open now. If the driver gives no SQLite
    // handle, m_db stays null and nothing is counted, so a test must check tracing() before it
    // trusts a low count.
    RowCounter()
    {
        // The driver wraps its raw handle in a QVariant. The type name is compared before the
        // cast, because reading the data of another driver's handle as a sqlite3 pointer would be
        // undefined.
        const QVariant handle = DbConfig::getInstance()->getDb().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<sqlite3* const*>(handle.constData());
        if (m_db)
            sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW, &RowCounter::onRow, this);
    }
    // Switches the trace off, since SQLite would otherwise go on calling onRow with the address of
    // a destroyed object. The connection must still be open here, so the counter has to go before
    // the temporary user does.
    ~RowCounter()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }
    // SQLite holds the address of this very object, so a copy would never be counted into, and its
    // destructor would end the trace of the original.
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;

    bool tracing() const { return m_db != nullptr; }
    int rows() const { return m_rows; }

private:
    // A plain static function, as the C interface requires; the object comes back through the
    // context argument given at registration. It is called once for each row that a statement on
    // the connection produces, including the rows the settings look-ups read.
    static int onRow(unsigned, void* context, void*, void*)
    {
        ++static_cast<RowCounter*>(context)->m_rows;
        return 0;
    }

    sqlite3* m_db = nullptr;
    int m_rows = 0;
};

} // namespace

// Qt Test runs the private slots in the order of declaration, with init before and cleanup after
// each one, and for a data-driven test around each data row. No test relies on rows or files left
// by another, as the temporary user is made anew each time.
class TestMigrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newDatabaseDoesNoWork();
    void oldDatabaseRunsEachStepOnce();
    void failingStepStaysPending();
    void failingStepInTheRunIsUndoneAlone();
    void isbnBackFill();
    void unitIdentifiers();
    void emptyConfigurationPgridNamesNoUnit();
    void linksAndClipsFrom10to11();
    void exercisesKeptWhenLookupFails();
    void cloudNamesFromConfiguration();
    void oldBoardFiles();
    void leftOverArchives();
    void mediaLinksRelative_data();
    void mediaLinksRelative();
    void mediaLinksReadOnlyLinkRows();
    void symbolsScormAndLists();
    void earlierDataFolder();
    void earlierDataFolderNeverReplacesData();
    void kitabooStepWaitsForItsReader();

private:
    // Owns the temporary user whose database and folders the helpers above reach through the
    // singletons. The two data folder tests release it early to set up a root of their own;
    // cleanup then resets an empty pointer, which does nothing.
    std::unique_ptr<pgr::test::TempUser> m_user;
};

// If the database does not open, the QVERIFY fails here and Qt Test skips the test function, so
// the tests may take an open connection for granted.
void TestMigrations::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

void TestMigrations::cleanup()
{
    m_user.reset();
    // The reader is kept outside the test object, and the tests install lambdas that hold
    // references to local lists. Left in place, it would write to a dead list in a later test, and
    // kitabooStepWaitsForItsReader needs to start with none.
    setKitabooTocReloader({});
}

// On a new database the gates of the older steps are already "false", so those steps have nothing
// to do. The test then follows the later gates through a run with false, a first run with true,
// and a second run with true that must leave the rows as they are.
void TestMigrations::newDatabaseDoesNoWork()
{
    for (const char* key : {"highLevelMigration", "highLevelMigration11", "highLevelMigration15",
                            "highLevelMigration16", "highLevelMigration17", "highLevelMigration44"})
        QCOMPARE(gate(QString::fromLatin1(key)), QStringLiteral("false"));
    // With false the 4.x steps do not run: the 4.1 gate is not even written and the 4.12 gate
    // keeps its "true".
    applyMigrations(false);
    QCOMPARE(gate(QStringLiteral("highLevelMigration41")), QStringLiteral("<absent>"));
    QCOMPARE(gate(QStringLiteral("highLevelMigration412")), QStringLiteral("true"));

    applyMigrations(true);
    QCOMPARE(gate(QStringLiteral("highLevelMigration41")), QStringLiteral("false"));
    QCOMPARE(gate(QStringLiteral("highLevelMigration412")), QStringLiteral("false"));
    QCOMPARE(gate(QStringLiteral("highLevelMigration413")), QStringLiteral("false"));
    QCOMPARE(gate(QStringLiteral("highLevelMigration415")), QStringLiteral("false"));
    // Without annotations the 4.6 step stays pending.
    QCOMPARE(gate(QStringLiteral("highLevelMigration46")), QStringLiteral("true"));
    // This list is written by the step behind highLevelMigration16. That gate was "false" from the
    // beginning, so the key must not appear.
    QCOMPARE(gate(QStringLiteral("bookshelf_booklist_favorites")), QStringLiteral("<absent>"));
    const QStringList after = dump();
    applyMigrations(true);
    QCOMPARE(dump(), after);
    QVERIFY(noOpenTransaction());
}

// Gives each group of steps something to work on, opens the five old gates by hand, and checks the
// combined result of one run. The annotation and the sheet row have no ISBN; it can only come from
// unit U1, which belongs to volume 1.
void TestMigrations::oldDatabaseRunsEachStepOnce()
{
    QVERIFY(addVolume(1, kIsbn, true));
    QVERIFY(addUnit(10, 1, kIsbn, QStringLiteral("U1")));
    QVERIFY(annotation(QStringLiteral("A1"), QStringLiteral("pen"), QStringLiteral("U1"), QString()).save());
    QVERIFY(
        sheetAnswer(QStringLiteral("S1"), QStringLiteral("S1"), QStringLiteral("sheet"), QStringLiteral("U1")).save());
    Toggle toggle;
    toggle.setPgrId(QStringLiteral("T1"));
    QVERIFY(toggle.save());
    // The temporary database is created as a new one, with these gates at "false". Setting them to
    // "true" makes it look like an old database whose steps have not run yet.
    for (const char* key : {"highLevelMigration", "highLevelMigration11", "highLevelMigration15",
                            "highLevelMigration16", "highLevelMigration17"})
        PgConfig::getInstance()->setConfig(QString::fromLatin1(key), QStringLiteral("true"));

    applyMigrations(true);
    for (const char* key : {"highLevelMigration", "highLevelMigration11", "highLevelMigration15",
                            "highLevelMigration16", "highLevelMigration17", "highLevelMigration46"})
        QCOMPARE(gate(QString::fromLatin1(key)), QStringLiteral("false"));
    QCOMPARE(Annotation().findAll().first().getIsbn(), kIsbn);
    // The header row without a parent became a SCORM row in 4.15.
    QCOMPARE(SheetAnswer().findAll().first().getType(), QStringLiteral("scorm"));
    QCOMPARE(SheetAnswer().findAll().first().getVolumeIsbn(), kIsbn);
    QCOMPARE(Toggle().findAll().size(), 0);
    QCOMPARE(gate(QStringLiteral("bookshelf_booklist_favorites")), QStringLiteral("1"));
    const QString stamped = scalar(QStringLiteral("SELECT ZLASTUPDATEFAVORITE FROM ZVOLUME"));
    QVERIFY(!stamped.isEmpty());

    const QStringList after = dump();
    // Waits for more than a second, so that a favourite stamp written again would differ from the
    // first one even if the stamps are kept in whole seconds. Without the wait a repeated step
    // could pass unnoticed.
    QTest::qWait(1100);
    applyMigrations(true);
    QCOMPARE(dump(), after);
    QCOMPARE(scalar(QStringLiteral("SELECT ZLASTUPDATEFAVORITE FROM ZVOLUME")), stamped);
}

// Makes the 12-to-15 step fail after it has had something to change. Volume 1 is a favourite and
// would get its stamp, but the last viewed volume, 404, has no row. The gate must stay "true" and
// the stamp must be gone, so the step can be repeated in full later.
void TestMigrations::failingStepStaysPending()
{
    QVERIFY(addVolume(1, kIsbn, true));
    PgConfig::getInstance()->setConfig(QStringLiteral("highLevelMigration15"), QStringLiteral("true"));
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_volume"), 404);
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit"), 1);
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_page"), 0);
    // This does more than silence the output: Qt Test fails the test if the announced warning does
    // not appear. The failure must therefore be reported as well as undone.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("highLevelMigration15 failed")));
    migrateFrom12to15();
    QCOMPARE(gate(QStringLiteral("highLevelMigration15")), QStringLiteral("true"));
    // The favourite stamp of the failed run was taken back with it.
    QCOMPARE(scalar(QStringLiteral("SELECT IFNULL(ZLASTUPDATEFAVORITE, '') FROM ZVOLUME")), QString());
    QVERIFY(noOpenTransaction());

    // Once the last volume exists the step completes.
    QVERIFY(addVolume(404, QStringLiteral("978other")));
    // The unit's key 1 matches last_viewed_unit. With volume 404 and unit 1 both found, the last
    // visited page is built from the unit's pgrid, a colon and the page part; here that part is
    // empty, which gives "UX:".
    QVERIFY(addUnit(1, 404, QStringLiteral("978other"), QStringLiteral("UX")));
    migrateFrom12to15();
    QCOMPARE(gate(QStringLiteral("highLevelMigration15")), QStringLiteral("false"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZLASTVISITEDPAGE FROM ZVOLUME WHERE Z_PK=404")), QStringLiteral("UX:"));
}

void TestMigrations::failingStepInTheRunIsUndoneAlone()
{
    // The run's steps share one transaction; the failing one goes back alone, the
    // ones before and after it are kept.
    QVERIFY(addVolume(1, kIsbn, true));
    // Opens the gate of the step that fails and those of the two steps that follow it, so the test
    // can see that the later ones still do their work and close.
    for (const char* key : {"highLevelMigration15", "highLevelMigration16", "highLevelMigration17"})
        PgConfig::getInstance()->setConfig(QString::fromLatin1(key), QStringLiteral("true"));
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_volume"), 404);
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit"), 1);
    PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_page"), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("highLevelMigration15 failed")));
    applyMigrations(true);
    QVERIFY(noOpenTransaction());
    QCOMPARE(gate(QStringLiteral("highLevelMigration15")), QStringLiteral("true"));
    // IFNULL makes an unset stamp an empty text. Only one volume exists here, so the single value
    // read is that of the favourite whose stamp was undone.
    QCOMPARE(scalar(QStringLiteral("SELECT IFNULL(ZLASTUPDATEFAVORITE, '') FROM ZVOLUME")), QString());
    for (const char* key : {"highLevelMigration16", "highLevelMigration17", "highLevelMigration41",
                            "highLevelMigration412", "highLevelMigration413", "highLevelMigration415"})
        QCOMPARE(gate(QString::fromLatin1(key)), QStringLiteral("false"));

    // What was committed is on disk: a new connection to the file reads it.
    const QString path = DbConfig::getInstance()->getDb().databaseName();
    {
        // The second connection has a name of its own, so the default connection is not replaced.
        // Being separate, it cannot see changes that the first one has not committed, which
        // reading through the application's connection would not show.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("migrationsReader"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='highLevelMigration16'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("false"));
    }
    // The block above ends first so that the query and the database object are destroyed; Qt warns
    // and leaves queries unusable if a connection is removed while they still refer to it.
    QSqlDatabase::removeDatabase(QStringLiteral("migrationsReader"));
}

// Covers the outcomes of looking up the ISBN through the unit, whose pgrid is the part before the
// colon. "SHARED:p" names a unit found in three volumes, so one annotation becomes three. An
// unknown unit removes the annotation, and a unit without its volume keeps it with an empty ISBN.
void TestMigrations::isbnBackFill()
{
    QVERIFY(addVolume(1, QStringLiteral("978a")));
    QVERIFY(addVolume(2, QStringLiteral("978b")));
    QVERIFY(addVolume(3, QStringLiteral("978c")));
    QVERIFY(addUnit(10, 1, QStringLiteral("978a"), QStringLiteral("SHARED")));
    QVERIFY(addUnit(11, 2, QStringLiteral("978b"), QStringLiteral("SHARED")));
    QVERIFY(addUnit(12, 3, QStringLiteral("978c"), QStringLiteral("SHARED")));
    // Unit 13 points to volume 9, which has no row and no folder. It is the case between the other
    // two: the unit is known, but no volume can supply an ISBN.
    QVERIFY(sql(
        QStringLiteral("INSERT INTO ZUNIT (Z_PK, ZVOLUMEID, ZVOLUMEISBN, ZPGRID) VALUES (13, 9, '978gone', 'LOST')")));
    QVERIFY(annotation(QStringLiteral("A-shared"), QStringLiteral("pen"), QStringLiteral("SHARED:p"), {}).save());
    QVERIFY(annotation(QStringLiteral("A-unknown"), QStringLiteral("pen"), QStringLiteral("NOPE"), {}).save());
    QVERIFY(annotation(QStringLiteral("A-nofolder"), QStringLiteral("pen"), QStringLiteral("LOST"), {}).save());
    // This record has an ISBN already. Its unit "X" does not exist, so it would be removed like
    // A-unknown if the step did not pass over records that need no back-fill.
    QVERIFY(annotation(QStringLiteral("A-kept"), QStringLiteral("pen"), QStringLiteral("X"), QStringLiteral("978a"))
                .save());
    QVERIFY(
        sheetAnswer(QStringLiteral("H1"), QStringLiteral("H1"), QStringLiteral("sheet"), QStringLiteral("SHARED:part"))
            .save());

    migrateAnnotationFrom09to10();
    migrateSheetAnswerFrom09to10();
    QStringList isbns;
    for (const Annotation& a : Annotation().findByPgrId(QStringLiteral("A-shared")))
        isbns << a.getIsbn();
    QCOMPARE(isbns, (QStringList{"978a", "978b", "978c"}));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A-unknown")).size(), 0);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A-nofolder")).size(), 1);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A-nofolder")).first().getIsbn(), QString());
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A-kept")).size(), 1);
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("H1")).size(), 3);

    // The three copies of H1 now have their ISBN. A second call must not copy them again, which
    // would turn three rows into nine.
    const QStringList after = dump();
    migrateSheetAnswerFrom09to10();
    QCOMPARE(dump(), after);
}

// A unit takes the pgrid its configuration file declares, and the records pointing to the old one
// follow. The pgrids "ab1" and "ab12" are chosen because the first begins the second: replacing by
// prefix would wrongly turn "ab12:y" into "NEW12:y".
void TestMigrations::unitIdentifiers()
{
    QVERIFY(addVolume(1, kIsbn, false, 2.0));
    QVERIFY(addUnit(10, 1, kIsbn, QStringLiteral("ab1"), QStringLiteral("uno"), QStringLiteral("uno/config.xml")));
    QVERIFY(addUnit(11, 1, kIsbn, QStringLiteral("ab12"), QStringLiteral("dodici")));
    QVERIFY(writeFile(home() + QLatin1Char('/') + kIsbn + QStringLiteral("/uno/config.xml"),
                      "<unit pgrid=\"NEW1\"><pages/></unit>"));
    QVERIFY(annotation(QStringLiteral("A1"), QStringLiteral("pen"), QStringLiteral("ab1:x:extra"), kIsbn).save());
    QVERIFY(annotation(QStringLiteral("A2"), QStringLiteral("pen"), QStringLiteral("ab12:y"), kIsbn).save());
    Bookmark live;
    live.setPgrId(QStringLiteral("P1"));
    live.setUnitPgrId(QStringLiteral("ab1"));
    live.setVolumeIsbn(kIsbn);
    QVERIFY(live.save());
    Bookmark gone;
    gone.setPgrId(QStringLiteral("P2"));
    gone.setUnitPgrId(QStringLiteral("ab1:z"));
    // Removing marks the bookmark but leaves its row, which is still found further down. It keeps
    // "ab1:z", as the step rewrites live bookmarks only.
    QVERIFY(gone.save() && gone.remove());

    UnitCacheMigration cache;
    // The single steps find the units through this global pointer, so it must be set before the
    // call. It points to a local object and is therefore cleared right after, before that object
    // can go out of scope.
    unitCache = &cache;
    migrateUnitsFrom10to11();
    unitCache = nullptr;
    QCOMPARE(scalar(QStringLiteral("SELECT ZPGRID FROM ZUNIT WHERE Z_PK=10")), QStringLiteral("NEW1"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZDIRNAME FROM ZUNIT WHERE Z_PK=10")), QStringLiteral("uno"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZPGRID FROM ZUNIT WHERE Z_PK=11")), QStringLiteral("ab12"));
    // Of "ab1:x:extra" the first part is replaced and the second kept, while the third is dropped,
    // which leaves "NEW1:x".
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A1")).first().getUnitPgrId(), QStringLiteral("NEW1:x"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A2")).first().getUnitPgrId(), QStringLiteral("ab12:y"));
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P1")).getUnitPgrId(), QStringLiteral("NEW1"));
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P2")).getUnitPgrId(), QStringLiteral("ab1:z"));

    // Look-ups of a unit the volume does not have answer the empty text.
    UnitCacheMigration second;
    unitCache = &second;
    QCOMPARE(addCloudNameFromPage(QStringLiteral("none"), kIsbn, QStringLiteral("P1")), QString());
    // NEW1 does exist by now, but in the volume with kIsbn. Asking for it under another ISBN must
    // find nothing, so the look-up depends on the volume and the unit together.
    QCOMPARE(addCloudNameFromElement(QStringLiteral("NEW1"), QStringLiteral("978other"), QStringLiteral("S"),
                                     QStringLiteral("sheet")),
             QString());
    unitCache = nullptr;
}

// A configuration whose root declares an empty pgrid names no unit: the unit and
// the records that point to it keep the pgrid they had.
void TestMigrations::emptyConfigurationPgridNamesNoUnit()
{
    QVERIFY(addVolume(1, kIsbn, false, 2.0));
    QVERIFY(addUnit(10, 1, kIsbn, QStringLiteral("ab1"), QStringLiteral("uno"), QStringLiteral("uno/config.xml")));
    QVERIFY(writeFile(home() + QLatin1Char('/') + kIsbn + QStringLiteral("/uno/config.xml"),
                      "<unit pgrid=\"\"><pages/></unit>"));
    QVERIFY(annotation(QStringLiteral("A1"), QStringLiteral("pen"), QStringLiteral("ab1:x"), kIsbn).save());
    QVERIFY(bookmarkOf(QStringLiteral("P1"), QStringLiteral("ab1"), kIsbn).save());
    QVERIFY(sheetAnswer(QStringLiteral("I1"), QStringLiteral("S1"), QStringLiteral("inputable"),
                        QStringLiteral("ab1:y"), kIsbn)
                .save());

    UnitCacheMigration cache;
    unitCache = &cache;
    migrateUnitsFrom10to11();
    unitCache = nullptr;
    QCOMPARE(scalar(QStringLiteral("SELECT ZPGRID FROM ZUNIT WHERE Z_PK=10")), QStringLiteral("ab1"));
    // If the empty pgrid were taken over, "ab1:x" would become ":x" and the annotation would no
    // longer lead to any unit.
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A1")).first().getUnitPgrId(), QStringLiteral("ab1:x"));
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P1")).getUnitPgrId(), QStringLiteral("ab1"));
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("I1")).first().getUnitPgrId(), QStringLiteral("ab1:y"));
}

// Runs the whole 10-to-11 migration over the kinds of link an annotation can hold. Only a local
// file that exists is copied into the user's tmp folder and queued as an intent; web addresses,
// with or without a scheme, and missing files keep their link.
void TestMigrations::linksAndClipsFrom10to11()
{
    const QString outsideFile = m_user->path() + QStringLiteral("/outside.pdf");
    QVERIFY(writeFile(outsideFile, "pdf bytes"));
    // The clip's file is named after the annotation's pgrId, which is how the step finds it. Its
    // five bytes come back below as the size of the intent.
    QVERIFY(writeFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("C1.png")), "12345"));
    Annotation clip = annotation(QStringLiteral("C1"), QStringLiteral("clipping"), QStringLiteral("U:p"), kIsbn);
    QVERIFY(clip.save());
    Annotation local = annotation(QStringLiteral("L1"), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
    local.setLink(QStringLiteral("file://") + outsideFile);
    QVERIFY(local.save());
    Annotation missing = annotation(QStringLiteral("L2"), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
    missing.setLink(QStringLiteral("file:///no/such/file.pdf"));
    QVERIFY(missing.save());
    Annotation web = annotation(QStringLiteral("L3"), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
    web.setLink(QStringLiteral("https://example.org/x.pdf"));
    QVERIFY(web.save());
    Annotation bare = annotation(QStringLiteral("L5"), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
    bare.setLink(QStringLiteral("www.esempio.it/pagina"));
    QVERIFY(bare.save());
    // Local files in folders whose names hold "www" are local files all the same.
    const QStringList inWwwFolders{m_user->path() + QStringLiteral("/www/scheda.pdf"),
                                   m_user->path() + QStringLiteral("/www.esempio.it/mappa.pdf")};
    for (int i = 0; i < inWwwFolders.size(); ++i) {
        QVERIFY(writeFile(inWwwFolders.at(i), "pdf bytes"));
        Annotation inWww =
            annotation(QStringLiteral("W%1").arg(i), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
        inWww.setLink(QStringLiteral("file://") + inWwwFolders.at(i));
        QVERIFY(inWww.save());
    }
    Annotation deleted = annotation(QStringLiteral("D1"), QStringLiteral("pen"), QStringLiteral("U:p"), kIsbn);
    // Marks the annotation as removed but leaves the row; the migration then deletes such rows for
    // good, so not even a search by pgrId finds it.
    QVERIFY(deleted.save() && deleted.remove());
    Toggle toggle;
    QVERIFY(toggle.save());

    migrateAllFrom10to11();
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("D1")).size(), 0);
    QCOMPARE(Toggle().findAll().size(), 0);
    const QList<IntentResource> clipIntents = IntentResource().findById(QStringLiteral("C1"));
    QCOMPARE(clipIntents.size(), 1);
    QCOMPARE(clipIntents.first().getSize(), 5);
    // The copy takes its name from the annotation's pgrId and its suffix from the source, so
    // outside.pdf becomes L1.pdf. The stored link is relative to the user's folder.
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("L1")).first().internalGetLink(), QStringLiteral("tmp/L1.pdf"));
    QVERIFY(QFileInfo::exists(ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("L1.pdf"))));
    QCOMPARE(IntentResource().findById(QStringLiteral("L1")).first().getType(), QStringLiteral("resources"));
    // A copy that fails keeps the link and queues nothing.
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("L2")).first().internalGetLink(),
             QStringLiteral("file:///no/such/file.pdf"));
    QCOMPARE(IntentResource().findById(QStringLiteral("L2")).size(), 0);
    QCOMPARE(IntentResource().findById(QStringLiteral("L3")).size(), 0);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("L5")).first().internalGetLink(),
             QStringLiteral("www.esempio.it/pagina"));
    QCOMPARE(IntentResource().findById(QStringLiteral("L5")).size(), 0);
    for (const QString& name : {QStringLiteral("W0"), QStringLiteral("W1")}) {
        QCOMPARE(Annotation().findByPgrId(name).first().internalGetLink(), QStringLiteral("tmp/%1.pdf").arg(name));
        QCOMPARE(IntentResource().findById(name).size(), 1);
    }

    // Imported data reads nothing outside the user's folder.
    Annotation imported = annotation(QStringLiteral("L4"), QStringLiteral("linker"), QStringLiteral("U:p"), kIsbn);
    // This is the same existing file that L1 could copy above, so the only difference is the
    // argument true, which marks the data as imported. Now the file must be neither copied nor
    // queued.
    imported.setLink(QStringLiteral("file://") + outsideFile);
    QVERIFY(imported.save());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside the user folder")));
    migrateAnnotationFrom10to11(true);
    QCOMPARE(IntentResource().findById(QStringLiteral("L4")).size(), 0);
    QVERIFY(!QFileInfo::exists(ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("L4.pdf"))));
}

// No volume or unit exists, so the parent of this exercise item cannot be found. A failed look-up
// must leave the user's answer in place and not be taken as a reason to delete it.
void TestMigrations::exercisesKeptWhenLookupFails()
{
    QVERIFY(sheetAnswer(QStringLiteral("I1"), QStringLiteral("S1"), QStringLiteral("hidden"), QStringLiteral("UNKNOWN"))
                .save());
    UnitCacheMigration cache;
    unitCache = &cache;
    migrateExercisesFrom10to11();
    unitCache = nullptr;
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("I1")).size(), 1);
}

// Checks what the 10-to-11 run reads from a unit's configuration. Each record is found in the XML
// by its page, sheet or item pgrid, and its unit reference gains the unit's name, so "U1" becomes
// "U1:uno".
void TestMigrations::cloudNamesFromConfiguration()
{
    QVERIFY(addVolume(1, kIsbn, false, 2.0));
    QVERIFY(addUnit(10, 1, kIsbn, QStringLiteral("U1"), QStringLiteral("uno"), QStringLiteral("uno/config.xml")));
    QVERIFY(writeFile(home() + QLatin1Char('/') + kIsbn + QStringLiteral("/uno/config.xml"), R"(<unit pgrid="U1"><pages>
        <page pgrid="PG1"><sheet pgrid="SH1">
          <selectable pgrid="SEL"><select pgrid="I1"><option>blu</option><option correct="true">rosso</option></select></selectable>
          <hidden pgrid="HID"><item pgrid="I2"/></hidden>
        </sheet></page>
        <page pgrid="PG2"/></pages></unit>)"));
    QVERIFY(bookmarkOf(QStringLiteral("PG2"), QStringLiteral("U1"), kIsbn).save());
    Annotation onSheet = annotation(QStringLiteral("A1"), QStringLiteral("pen"), QStringLiteral("U1"), kIsbn);
    onSheet.setRef(QStringLiteral("SH1"));
    QVERIFY(onSheet.save());
    SheetAnswer choice = sheetAnswer(QStringLiteral("I1"), QStringLiteral("SH1"), QStringLiteral("selectable"),
                                     QStringLiteral("U1"), kIsbn);
    // The stored answer is an index counted from 0: "1" stands for the second option, since "blu"
    // is 0 and "rosso" is 1. The migration adds the option's text to the row.
    choice.setUserAnswer(QStringLiteral("1"));
    QVERIFY(choice.save());
    QVERIFY(
        sheetAnswer(QStringLiteral("I2"), QStringLiteral("SH1"), QStringLiteral("hidden"), QStringLiteral("U1"), kIsbn)
            .save());

    // unitCache is not set here, unlike in the tests that call a single step; the complete run
    // must work without the caller preparing it.
    migrateAllFrom10to11();
    QCOMPARE(Bookmark().findByPgrId(QStringLiteral("PG2")).getUnitPgrId(), QStringLiteral("U1:uno"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("A1")).first().getUnitPgrId(), QStringLiteral("U1:uno"));
    const SheetAnswer migratedChoice = SheetAnswer().findByPgrId(QStringLiteral("I1")).first();
    QCOMPARE(migratedChoice.getUnitPgrId(), QStringLiteral("U1:uno"));
    QCOMPARE(migratedChoice.getTextAnswer(), QStringLiteral("rosso"));
    // The item had no parent; it gets the pgrid of the "hidden" element that encloses it in the
    // configuration.
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("I2")).first().getParentPgrId(), QStringLiteral("HID"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZDIRNAME FROM ZUNIT WHERE Z_PK=10")), QStringLiteral("uno"));
}

// A board file is taken as the full list of the board's math symbols. SY-1 is only in the file and
// is added, SY-2 is in both and is updated, and SY-old is only in the database and is marked
// deleted. The pen stroke is no math symbol, so its absence from the file means nothing.
void TestMigrations::oldBoardFiles()
{
    Blackboard board;
    board.setPgrId(QStringLiteral("B1"));
    board.setVolumeIsbn(kIsbn);
    QVERIFY(board.save());
    Annotation oldSymbol =
        annotation(QStringLiteral("SY-old"), QStringLiteral("math_symbol"), QStringLiteral("B1"), kIsbn);
    oldSymbol.setRef(QStringLiteral("B1"));
    QVERIFY(oldSymbol.save());
    Annotation pen = annotation(QStringLiteral("PEN"), QStringLiteral("pen"), QStringLiteral("B1"), kIsbn);
    pen.setRef(QStringLiteral("B1"));
    QVERIFY(pen.save());
    Annotation listed = annotation(QStringLiteral("SY-2"), QStringLiteral("math_symbol"), QStringLiteral("B1"), kIsbn);
    listed.setRef(QStringLiteral("B1"));
    // The board file knows nothing of this field. Its value shows afterwards whether the existing
    // row was updated or replaced by a new one.
    listed.setOverflowRef(QStringLiteral("kept"));
    QVERIFY(listed.save());

    const QString boards = ResourceManager().getBoardsDir().absolutePath();
    QVERIFY(writeFile(boards + QStringLiteral("/b1.json"), R"({"id":"B1","background":"squares","annotation":[
        {"id":"SY-1","s_id":"tri","shape_type":"triangle","annotation_type":"math_symbol","frame":"1,2,3.5,4",
         "rotation":30,"lineWidth":2,"lineColor":255,"alpha":0.5,"fillColor":16711680,
         "show_bisector":false,"show_medians":true,"show_height":false},
        {"id":"SY-2","annotation_type":"math_symbol","frame":"0,0,1,1","alpha":1,"fillColor":1}]})"));
    // Neither this file nor the next may stop the step or leave anything behind. The first cannot
    // be parsed and the second names a board that does not exist; the board count at the end shows
    // that none was created for it.
    QVERIFY(writeFile(boards + QStringLiteral("/broken.json"), "{not json"));
    QVERIFY(writeFile(boards + QStringLiteral("/orphan.json"), R"({"id":"NOBOARD","annotation":[]})"));

    migrateOldBoardFiles();
    const Annotation shape = Annotation().findByPgrId(QStringLiteral("SY-1")).first();
    QCOMPARE(shape.getRef(), QStringLiteral("B1"));
    QCOMPARE(shape.getUnitPgrId(), QStringLiteral("B1"));
    QCOMPARE(shape.getIsbn(), kIsbn);
    QCOMPARE(shape.getText(), QStringLiteral("tri"));
    QCOMPARE(shape.internalGetLink(), QStringLiteral("triangle"));
    // The four numbers of the frame become two points: "1,2,3.5,4" gives (1, 2) and (3.5, 4).
    QCOMPARE(shape.getPoints(), (QList<QPointF>{QPointF(1, 2), QPointF(3.5, 4)}));
    QCOMPARE(shape.getAngle(), 30.0);
    QCOMPARE(shape.getLineWidth(), QStringLiteral("2"));
    QCOMPARE(shape.getLineColor(), QStringLiteral("255"));
    // Colour and opacity share one field, joined by a colon: fillColor 16711680 and alpha 0.5 give
    // "16711680:0.5".
    QCOMPARE(shape.getFill(), QStringLiteral("16711680:0.5"));
    // Three switches in one text, in the order bisector, medians, height.
    QCOMPARE(shape.getFlag(), QStringLiteral("false:true:false"));
    const Annotation updated = Annotation().findByPgrId(QStringLiteral("SY-2")).first();
    // The same row key proves that SY-2 was updated in place.
    QCOMPARE(updated.getId(), listed.getId());
    QCOMPARE(updated.getOverflowRef(), QStringLiteral("kept"));
    QCOMPARE(updated.getFill(), QStringLiteral("1:1"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("SY-old")).first().getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("PEN")).first().getRecStatus(), QStringLiteral("C"));
    QCOMPARE(Blackboard().findByPgrId(QStringLiteral("B1")).getBackground(), QStringLiteral("squares"));
    QCOMPARE(Blackboard().findAll().size(), 1);
}

// Archives are removed from the volume's folder and from the folders directly in it, no deeper:
// "sub/b.zip" goes and "sub/deeper/c.zip" stays. The suffix is matched by case, so "A.ZIP" stays
// too.
void TestMigrations::leftOverArchives()
{
    QVERIFY(addVolume(1, kIsbn));
    const QString book = home() + QLatin1Char('/') + kIsbn;
    for (const char* file : {"a.zip", "A.ZIP", "keep.txt", "sub/b.zip", "sub/deeper/c.zip"})
        QVERIFY(writeFile(book + QLatin1Char('/') + QString::fromLatin1(file), "x"));
    migrateFrom4to41();
    QCOMPARE(gate(QStringLiteral("highLevelMigration41")), QStringLiteral("false"));
    QVERIFY(!QFileInfo::exists(book + QStringLiteral("/a.zip")));
    QVERIFY(!QFileInfo::exists(book + QStringLiteral("/sub/b.zip")));
    QVERIFY(QFileInfo::exists(book + QStringLiteral("/A.ZIP")));
    QVERIFY(QFileInfo::exists(book + QStringLiteral("/keep.txt")));
    QVERIFY(QFileInfo::exists(book + QStringLiteral("/sub/deeper/c.zip")));
    // The archive is put back after the gate has closed. It survives the second call, so the step
    // does not search the folders again.
    QVERIFY(writeFile(book + QStringLiteral("/a.zip"), "x"));
    migrateFrom4to41();
    QVERIFY(QFileInfo::exists(book + QStringLiteral("/a.zip")));
}

// Qt Test calls this before init, when the temporary user does not exist yet. The rows therefore
// use marks for the paths, "~" for the user folder and "#" for its bare name, and the test fills
// them in.
void TestMigrations::mediaLinksRelative_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("link"); // "~" is the user folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "media"
                            << "~/clips/a.mp4"
                            << "clips/a.mp4";
    QTest::newRow("file url") << "linker"
                              << "file://~/tmp/b.pdf"
                              << "tmp/b.pdf";
    // The link was stored while the data lay elsewhere. What follows the user folder's name in the
    // path, "clips/c.mp3", is still right and is kept.
    QTest::newRow("older data root") << "audio"
                                     << "/old/root/#/clips/c.mp3"
                                     << "clips/c.mp3";
    // Here the rest after the folder name would be "../../etc/passwd", which leaves the user
    // folder, so the link stays as it was.
    QTest::newRow("climbing out") << "audio"
                                  << "/old/#/../../etc/passwd"
                                  << "/old/#/../../etc/passwd";
    QTest::newRow("elsewhere") << "media"
                               << "/elsewhere/x.mp4"
                               << "/elsewhere/x.mp4";
    // The user folder's name has to be a whole part of the path; being the beginning of a longer
    // name is not enough.
    QTest::newRow("name inside a name") << "media"
                                        << "/x/#extra/y.mp4"
                                        << "/x/#extra/y.mp4";
    QTest::newRow("already relative") << "media"
                                      << "clips/d.mp4"
                                      << "clips/d.mp4";
    // The path lies in the user folder, but a pen stroke has no file link, so its field is not
    // touched.
    QTest::newRow("not a link type") << "pen"
                                     << "~/clips/e"
                                     << "~/clips/e";
}

void TestMigrations::mediaLinksRelative()
{
    QFETCH(QString, type);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    const QString folderName = QFileInfo(home()).fileName();
    // The expected text is expanded in the same way as the link, so a row whose link must stay
    // unchanged can simply repeat it.
    auto expand = [&](QString text) {
        return text.replace(QLatin1Char('~'), home()).replace(QLatin1Char('#'), folderName);
    };
    Annotation a = annotation(QStringLiteral("M1"), type, QStringLiteral("U"), kIsbn);
    a.internalSetLink(expand(link));
    QVERIFY(a.save());
    migrateFrom45To46();
    QCOMPARE(gate(QStringLiteral("highLevelMigration46")), QStringLiteral("false"));
    QCOMPARE(Annotation().findAll().first().internalGetLink(), expand(expected));
}

// The step runs at the first start that finds annotations, on the GUI thread before
// the shelf shows: a shelf of pen strokes is neither read nor parsed, only the rows
// that can hold a file link are. Annotations deleted meanwhile keep it pending.
void TestMigrations::mediaLinksReadOnlyLinkRows()
{
    // The only annotation is removed again, so its row is there but no live annotation is left.
    // The step must judge this as having found none and keep its gate at "true".
    Annotation gone = annotation(QStringLiteral("G1"), QStringLiteral("pen"), QStringLiteral("U"), kIsbn);
    QVERIFY(gone.save());
    QVERIFY(gone.remove());
    migrateFrom45To46();
    QCOMPARE(gate(QStringLiteral("highLevelMigration46")), QStringLiteral("true"));

    // One transaction around all the saves, because SQLite would otherwise commit each of the 502
    // rows to disk by itself.
    QVERIFY(sql(QStringLiteral("BEGIN")));
    const QList<QPointF> stroke{{10, 20}, {30, 40}, {50, 60}};
    for (int i = 0; i < 500; ++i) {
        Annotation pen = annotation(QStringLiteral("P%1").arg(i), QStringLiteral("pen"), QStringLiteral("U"), kIsbn);
        pen.setPoints(stroke);
        QVERIFY(pen.save());
    }
    Annotation clip = annotation(QStringLiteral("C1"), QStringLiteral("mediaclipping"), QStringLiteral("U"), kIsbn);
    clip.internalSetLink(home() + QStringLiteral("/clips/a.mp4"));
    QVERIFY(clip.save());
    Annotation linker = annotation(QStringLiteral("L1"), QStringLiteral("linker"), QStringLiteral("U"), kIsbn);
    linker.internalSetLink(QStringLiteral("tmp/b.pdf"));
    QVERIFY(linker.save());
    QVERIFY(sql(QStringLiteral("COMMIT")));

    // Created after the fixtures are saved, so only the rows read from here on count. It lives to
    // the end of the test, but the count is compared before the look-ups further down add to it.
    RowCounter counter;
    // Without a working trace the count would stay at 0 and the limit below would be met for the
    // wrong reason.
    QVERIFY(counter.tracing());
    migrateFrom45To46();
    QCOMPARE(gate(QStringLiteral("highLevelMigration46")), QStringLiteral("false"));
    // The two link rows, the gate and whether any annotation is left: a few rows,
    // not one per stroke.
    QVERIFY2(counter.rows() < 20, qPrintable(QStringLiteral("%1 rows read").arg(counter.rows())));
    const QList<Annotation> clips = Annotation().findByPgrId(QStringLiteral("C1"));
    QCOMPARE(clips.size(), 1);
    QCOMPARE(clips.first().internalGetLink(), QStringLiteral("clips/a.mp4"));
    // For this type the flag holds the file's path as well, and it must agree with the relative
    // link.
    QCOMPARE(clips.first().getFlag(), QStringLiteral("clips/a.mp4"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("L1")).first().internalGetLink(), QStringLiteral("tmp/b.pdf"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("P7")).first().getPoints(), stroke);
}

// Checks three steps on small fixtures: 4.11 to 4.12 removes the types "symbol" and "math_symbol",
// 4.13 to 4.15 converts sheet headers without a parent, and the last part covers the Kitaboo
// reload and the list of favourites.
void TestMigrations::symbolsScormAndLists()
{
    for (const char* type : {"symbol", "math_symbol", "my_symbol"})
        QVERIFY(annotation(QString::fromLatin1(type), QString::fromLatin1(type), QStringLiteral("U"), kIsbn).save());
    migrateBoardsFrom411To412();
    QCOMPARE(Annotation().findAll().size(), 1);
    QCOMPARE(Annotation().findAll().first().getAnnotationType(), QStringLiteral("my_symbol"));

    SheetAnswer item;
    item.setPgrId(QStringLiteral("I1"));
    item.setSheetPgrId(QStringLiteral("S1"));
    item.setParentPgrId(QStringLiteral("E1"));
    item.setType(QStringLiteral("inputable"));
    QVERIFY(item.save()); // and its header, whose parent is the sheet
    SheetAnswer orphanHeader;
    orphanHeader.setPgrId(QStringLiteral("X"));
    orphanHeader.setSheetPgrId(QStringLiteral("A1"));
    orphanHeader.setType(QStringLiteral("sheet"));
    QVERIFY(orphanHeader.save());
    migrateFrom413To415();
    // The converted header is found under A1, the pgrId of its sheet, and no longer under the X it
    // was given. S1 has a parent, so it remains a plain sheet.
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("A1")).first().getType(), QStringLiteral("scorm"));
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("S1")).first().getType(), QStringLiteral("sheet"));
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("I1")).first().getType(), QStringLiteral("inputable"));

    QVERIFY(addVolume(1, QStringLiteral("978k"), false, 3.0, QStringLiteral("kitaboo")));
    QVERIFY(addVolume(2, QStringLiteral("978p"), true));
    QStringList reloaded;
    // The lambda only records which volumes it is called for. Of the two volumes only the one in
    // kitaboo format may appear.
    setKitabooTocReloader([&reloaded](const Volume& v) { reloaded << v.getIsbn(); });
    migrateFrom412To413();
    QCOMPARE(reloaded, QStringList{"978k"});
    PgConfig::getInstance()->setConfig(QStringLiteral("highLevelMigration16"), QStringLiteral("true"));
    migrateFrom15to16();
    // The list holds keys of volumes, not their number: one favourite exists, with Z_PK 2, and the
    // value is "2". In oldDatabaseRunsEachStepOnce the favourite has key 1 and the value is "1".
    QCOMPARE(gate(QStringLiteral("bookshelf_booklist_favorites")), QStringLiteral("2"));
    QCOMPARE(gate(QStringLiteral("bookshelf_booklist_downloaded")), QStringLiteral("<absent>"));
}

// Follows the move of an earlier edition's folder. The content of noValt/PagoraX becomes the
// current working folder, and what lies beside PagoraX ends up beside that folder. The check must
// answer no before the earlier folder exists and again once it has been moved.
void TestMigrations::earlierDataFolder()
{
    // The user of init is released first, so that its database is closed and the new temporary
    // root is the one in force when the paths are asked for.
    m_user.reset();
    pgr::test::TempDataRoot root;
    QDir working = ResourceManager().getPagoraWorkingDir(false);
    QDir dataRoot = working;
    // The working folder lies two levels below the data root, so going up twice gives the place
    // where both editions keep their folders.
    dataRoot.cdUp();
    dataRoot.cdUp();
    QVERIFY(!checkOrvessazzation());
    QVERIFY(writeFile(dataRoot.absoluteFilePath(QStringLiteral("noValt/PagoraX/old.txt")), "old"));
    QVERIFY(writeFile(dataRoot.absoluteFilePath(QStringLiteral("noValt/other.txt")), "other"));
    // The current folder holds only the folders made before the move.
    QVERIFY(working.mkpath(QStringLiteral("YW5vbnltb3Vz/tmp")));
    QVERIFY(checkOrvessazzation());
    makeOrvessazation();
    QVERIFY(QFileInfo::exists(working.absoluteFilePath(QStringLiteral("old.txt"))));
    // The empty folders made in advance are replaced by the earlier data, not merged with it.
    QVERIFY(!QFileInfo::exists(working.absoluteFilePath(QStringLiteral("YW5vbnltb3Vz"))));
    // The section from -2 to -2 is the last but one part of the path: for "/r/A/B" it is "A", the
    // folder that takes the place of noValt.
    QVERIFY(QFileInfo::exists(dataRoot.absoluteFilePath(working.absolutePath().section(QLatin1Char('/'), -2, -2) +
                                                        QStringLiteral("/other.txt"))));
    QVERIFY(!QFileInfo::exists(dataRoot.absoluteFilePath(QStringLiteral("noValt"))));
    // The replaced folder may be set aside during the move, but no "before" folder may remain
    // after it succeeds.
    QCOMPARE(QDir(dataRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("before")).size(), 0);
    QVERIFY(!checkOrvessazzation());
}

// The earlier edition's folder comes back whenever that edition runs again: it never
// takes the place of a current folder that holds the user's data.
void TestMigrations::earlierDataFolderNeverReplacesData()
{
    m_user.reset();
    pgr::test::TempUser user(QStringLiteral("anonymous"));
    QVERIFY(user.opened());
    const QDir working = ResourceManager().getPagoraWorkingDir(false);
    QDir dataRoot = working;
    dataRoot.cdUp();
    dataRoot.cdUp();
    const QString database = user.home() + QStringLiteral("/pagora.sqlite");
    const QString book = user.home() + QStringLiteral("/9788800000017/OPS/page1.xhtml");
    const QString settings = ResourceManager().getOrvessaSettingsDir().filePath(QStringLiteral("settings.json"));
    QVERIFY(sql(QStringLiteral("INSERT INTO ZCONFIG (ZKEY, ZVALUE) VALUES ('kept', 'yes')")));
    QVERIFY(writeFile(book, "<html/>"));
    QVERIFY(writeFile(settings, "{\"scale_factor\": \"1.25\"}"));
    const QString earlier = dataRoot.absoluteFilePath(QStringLiteral("noValt/PagoraX"));
    // The earlier database is given a content of three bytes, which makes it easy to tell by its
    // size from a real SQLite file.
    QVERIFY(writeFile(earlier + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite"), "old"));

    QVERIFY(!checkOrvessazzation());
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^earlier data folder not moved: the current one holds data")));
    // Called although the check has just said no: the move must refuse by itself and say why, not
    // depend on its caller having asked first.
    makeOrvessazation();
    // More than three bytes means that the file is still the current database and not the earlier
    // one holding "old".
    QVERIFY(QFileInfo(database).size() > 3);
    QCOMPARE(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY = 'kept'")), QStringLiteral("yes"));
    QVERIFY(QFileInfo::exists(book));
    QVERIFY(QFileInfo::exists(settings));
    QVERIFY(QFileInfo::exists(earlier + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite")));

    // A later start says that both are kept.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^earlier data folder left in place: the current one")));
    tidyOrvessazation();

    // What an older program set aside is kept while it holds files, and removed once
    // it holds none.
    const QString aside = working.absolutePath().section(QLatin1Char('/'), 0, -2) + QStringLiteral(".before-noValt");
    QVERIFY(writeFile(aside + QStringLiteral("/PagoraX/YW5vbnltb3Vz/pagora.sqlite"), "set aside"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^a data folder set aside by an earlier move is kept")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^earlier data folder left in place")));
    tidyOrvessazation();
    QVERIFY(QFileInfo::exists(aside + QStringLiteral("/PagoraX/YW5vbnltb3Vz/pagora.sqlite")));
    // Only the file is removed; the empty folders around it stay. The next call must see that no
    // file is left in the tree and delete the whole of it.
    QVERIFY(QFile::remove(aside + QStringLiteral("/PagoraX/YW5vbnltb3Vz/pagora.sqlite")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^earlier data folder left in place")));
    tidyOrvessazation();
    QVERIFY(!QFileInfo::exists(aside));
    QVERIFY(QFileInfo::exists(book));
}

// The step needs a function set from outside. Without one it must warn and keep its gate at
// "true", so that the volume is not counted as done; with one it reloads the volume and closes the
// gate, and a third call reloads nothing.
void TestMigrations::kitabooStepWaitsForItsReader()
{
    QVERIFY(addVolume(1, QStringLiteral("978k"), false, 3.0, QStringLiteral("kitaboo")));
    QCOMPARE(gate(QStringLiteral("highLevelMigration413")), QStringLiteral("true"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no reader for the table of contents")));
    migrateFrom412To413();
    QCOMPARE(gate(QStringLiteral("highLevelMigration413")), QStringLiteral("true"));

    QStringList reloaded;
    setKitabooTocReloader([&reloaded](const Volume& v) { reloaded << v.getIsbn(); });
    migrateFrom412To413();
    QCOMPARE(reloaded, QStringList{"978k"});
    QCOMPARE(gate(QStringLiteral("highLevelMigration413")), QStringLiteral("false"));
    migrateFrom412To413();
    QCOMPARE(reloaded.size(), 1);
}

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMigrations)
#include "tst_migrations.moc"
