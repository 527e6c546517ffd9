/*
 * Exercises the per-user SQLite database behind the DbConfig singleton: how its schema is created
 * and migrated, how users are switched, how a file is reset, and how nested transactions and
 * background work follow the database that is open. Old databases are first written by
 * buildDatabaseAt on a connection of its own, then opened through DbConfig, and the outcome is
 * read back with scalar, configRows and describeTable. The singleton is shared by the whole
 * process, so a test first sets up a temporary user or data root and then opens what it needs.
 * Where it matters what has really been committed, a second connection to the same file does the
 * looking.
 */
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/schema.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

using pgr::DbConfig;

namespace {

// The version a database has once every step of the schema ran.
constexpr int kSchemaVersion = 94;

// Every table of a complete database with its columns in order: "NAME TYPE" or
// "NAME TYPE =DEFAULT", as stored databases declare them.
const QList<QPair<QString, QString>> kTables = {
        {"ZVOLUME", "Z_PK INTEGER,ZHIDDEN INTEGER,ZINDEX INTEGER,ZISINVALID INTEGER,ZUNITORDERENABLED INTEGER,ZBOOK INTEGER,ZLASTUPDATE TIMESTAMP,ZVERSION FLOAT,ZCOVERURL VARCHAR,ZPLUSBOOK VARCHAR,ZPLUSBOOKISBN VARCHAR,ZISBN VARCHAR,ZLINKDEFAULTS VARCHAR,ZPAGEDEFAULTS VARCHAR,ZSHEETDEFAULTS VARCHAR,ZTITLE VARCHAR,ZUNITDEFAULTS VARCHAR,ZAUTHOR VARCHAR,ZCOPYRIGHT VARCHAR,ZPUBLISHER VARCHAR,ZBOOKTITLE VARCHAR,ZFAVORITE INTEGER,ZHASUNIQUEPGRID INTEGER,ZHASTOC INTEGER,ZDASHBOARDTYPE VARCHAR,ZCOVERUPDATED INTEGER =1,ZLASTVISITEDPAGE VARCHAR ='',ZLASTUPDATEFAVORITE TIMESTAMP,ZCREATEDFAVORITE TIMESTAMP,ZFORMAT VARCHAR ='pagora',ZBOOK_REVISION INTEGER,ZPENDING_MIGRATION INTEGER =0,ZRELATED_ISBNS VARCHAR,ZHAS_BASE_SMALL INTEGER =0,ZHAS_EDI INTEGER =0,ZEDI_ALERT_SHOWN INTEGER =0,ZHAS_TEACHER_RESOURCES INTEGER =0,ZIS_PREVIEW INTEGER =0"},
        {"ZUNIT", "Z_PK INTEGER,ZORDER INTEGER,ZPENDINGV2MIGRATION INTEGER,ZPLUSTOUPDATE INTEGER,ZREFRESHTHUMBNAIL INTEGER,ZREQUIRESCREATION INTEGER,ZSTATUS INTEGER,ZVOLUMEID INTEGER,ZVOLUMEISBN VARCHAR,ZPLUSBOOK VARCHAR,ZLASTUPDATE TIMESTAMP,ZARCHIVEFILENAME VARCHAR,ZCONFIGFILENAME VARCHAR,ZPGRID VARCHAR,ZCONTENTFILENAME VARCHAR,ZDISPLAYTITLE VARCHAR,ZNAME VARCHAR,ZTHUMBNAILURL VARCHAR,ZTITLE VARCHAR,ZUNITURL VARCHAR,ZUPTODATE INTEGER,ZDIRNAME VARCHAR,ZCAPTION VARCHAR,ZCHAPTER_GROUP_TITLE VARCHAR"},
        {"ZUNITRESOURCE", "Z_PK INTEGER,ZVOLUMEISBN VARCHAR,ZUNITID INTEGER,ZNAME VARCHAR,ZTITLE VARCHAR,ZPLUSBOOK VARCHAR,ZSIZE INTEGER,ZLASTUPDATE TIMESTAMP,ZARCHIVEFILENAME VARCHAR,ZREADY INTEGER,ZENABLED INTEGER,ZUPDATED INTEGER,ZPIN INTEGER,ZDOWNLOADPLUS VARCHAR,ZFULLSIZE BIGINT =0"},
        {"ZUNITRESOURCEDEPENDENCY", "Z_PK INTEGER,ZUNITID INTEGER,ZPARENTID INTEGER,ZCHILDID INTEGER"},
        {"ZANNOTATION", "Z_PK INTEGER,ZUNITPGRID INTEGER,ZPGRID VARCHAR,ZANNOTATIONTYPE VARCHAR,ZREF VARCHAR,ZOVERFLOWREF VARCHAR,ZTEXT VARCHAR,ZLINK VARCHAR,ZPOINTS VARCHAR,ZANGLE FLOAT,ZFILL VARCHAR,ZCOLOR VARCHAR,ZLINEWIDTH VARCHAR,ZLINECOLOR VARCHAR,ZLINETYPE VARCHAR,ZLASTUPDATE TIMESTAMP,ZRECSTATUS VARCHAR,ZFLAGS VARCHAR,ZVOLUMEISBN VARCHAR,ZCREATED TIMESTAMP"},
        {"ZUSER", "Z_PK INTEGER,ZUSERNAME VARCHAR,ZCREDUSERNAME VARCHAR,ZCREDPASSWORD VARCHAR,ZPGRID VARCHAR,ZLASTUPDATE TIMESTAMP,ZLOGGEDWITH INTEGER,ZROLE VARCHAR,ZCURR_SESSION VARCHAR,ZMYO_USER_ID INTEGER =0,ZPAGORA_USER_ID INTEGER =0,ZMYO_ROLE VARCHAR"},
        {"ZSTATEMETA", "Z_PK INTEGER,ZPGRID VARCHAR,ZTITLE VARCHAR,ZCREATED INTEGER,ZUPDATED INTEGER,ZCURRENT INTEGER,ZSYNCED INTEGER"},
        {"ZSHEETANSWER", "Z_PK INTEGER,ZUNITID INTEGER,ZPGRID VARCHAR,ZSHEETPGRID VARCHAR,ZUSERANSWER VARCHAR,ZFLAGS VARCHAR,ZPARENTPGRID VARCHAR,ZLASTUPDATE TIMESTAMP,ZRECSTATUS VARCHAR,ZTYPE VARCHAR ='',ZUNITPGRID VARCHAR ='',ZVOLUMEISBN VARCHAR,ZCREATED TIMESTAMP,ZTEXTANSWER VARCHAR"},
        {"ZMAP", "Z_PK INTEGER,ZPGRID VARCHAR,ZSHEETPGRID VARCHAR,ZVOLUMEISBN VARCHAR,ZTITLE VARCHAR,ZTEMPLATENAME VARCHAR ='',ZCREATIONTIME TIMESTAMP,ZUPDATETIME TIMESTAMP,ZRECSTATUS VARCHAR ='C'"},
        {"ZCONFIG", "ZKEY VARCHAR,ZVALUE VARCHAR"},
        {"ZTOOLCONFIG", "Z_PK INTEGER,ZVOLUMEID INTEGER,ZNAME VARCHAR,ZCOLORS VARCHAR"},
        {"ZBOOKMARK", "Z_PK INTEGER,ZPGRID VARCHAR,ZUNITPGRID VARCHAR,ZVOLUMEID INTEGER,ZLASTUPDATE TIMESTAMP,ZRECSTATUS VARCHAR,ZCREATED TIMESTAMP,ZVOLUMEISBN VARCHAR"},
        {"ZINFOPOPUP", "Z_PK INTEGER,ZVOLUMEID INTEGER,ZNAME VARCHAR,ZITEMS VARCHAR,ZTEXT VARCHAR"},
        {"ZBLACKBOARD", "Z_PK INTEGER,ZISBN VARCHAR,ZPGRID VARCHAR,ZBACKGROUND VARCHAR,ZLASTUPDATED TIMESTAMP,ZCREATED TIMESTAMP,ZRECSTATUS VARCHAR ='C'"},
        {"ZPLUSBOOK", "Z_PK INTEGER,ZVOLUMEID INTEGER,ZLEVEL VARCHAR,ZISBN VARCHAR,ZUNIT VARCHAR,ZPAGE VARCHAR,ZLINK VARCHAR,ZSHEET VARCHAR"},
        {"ZVOLUMERESOURCE", "Z_PK INTEGER,ZVOLUMEID INTEGER,ZVOLUMEISBN VARCHAR,ZTYPE VARCHAR,ZNAME VARCHAR,ZTITLE VARCHAR,ZLASTUPDATE TIMESTAMP,ZARCHIVEFILENAME VARCHAR,ZREADY INTEGER,ZUPDATED INTEGER"},
        {"ZTOGGLE", "Z_PK INTEGER,ZUNITID INTEGER,ZPGRID VARCHAR,ZVISIBLE INTEGER,ZVOLUMEISBN VARCHAR,ZCREATED TIMESTAMP,ZLASTUPDATED TIMESTAMP,ZRECSTATUS VARCHAR,ZUNITPGRID VARCHAR"},
        {"ZLEGEND", "Z_PK INTEGER,ZLEGENDID VARCHAR,ZVOLUMEISBN VARCHAR,ZPGRID VARCHAR,ZRECSTATUS VARCHAR,ZTEXT VARCHAR,ZCOLORS VARCHAR,ZLASTUPDATED TIMESTAMP,ZCREATED TIMESTAMP"},
        {"ZINTENT", "Z_PK INTEGER,ZSIZE INTEGER,ZPGRID VARCHAR,ZUPLOADED VARCHAR,ZDOWNLOADED VARCHAR,ZMIMETYPE VARCHAR,ZTYPE VARCHAR"},
};

// Rebuilds a table's declaration in the notation of kTables, so the two can be compared as plain
// text. An unknown table gives no rows and therefore an empty string, the same answer as a failed
// query. Nothing about NOT NULL or the primary key enters the text, so a change there is not
// noticed by this comparison.
QString describeTable(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    QStringList columns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return {};
    // The columns of table_info used here are 1 for the name, 2 for the type and 4 for the
    // default. SQLite hands the default back as the SQL text of the declaration, quotes included,
    // which is why kTables spells ='pagora' and =''.
    while (query.next()) {
        QString column = query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString();
        // A column declared without a default reports NULL here, while a declared empty string
        // reports two quote characters. ZTYPE of ZSHEETANSWER therefore ends in ='' and ZTEXT of
        // ZANNOTATION has no suffix.
        if (!query.value(4).isNull())
            column += QStringLiteral(" =") + query.value(4).toString();
        columns << column;
    }
    return columns.join(QLatin1Char(','));
}

// First column of the first row, or an invalid QVariant if the statement fails or finds nothing.
// Since isNull() is true for an invalid value as well as for SQL NULL, a caller can use it both
// for "no such row" and for "column left unset".
QVariant scalar(const QString& sql)
{
    // The connection is fetched again at each call, so after a switch of user the same statement
    // reads the new user's database.
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// Whether SQLite answers `select` through `index` rather than by reading the whole table.
bool usesIndex(const QString& select, const QString& index)
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + select))
        return false;
    QStringList plan;
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, such as "SEARCH ... USING INDEX name
    // (column=?)". A covering index is worded "USING COVERING INDEX" and would not match the text
    // looked for below.
    while (query.next())
        plan << query.value(3).toString();
    const bool indexed = plan.join(QLatin1Char(' ')).contains(QStringLiteral("USING INDEX ") + index);
    // The plan goes to the log because the caller receives just a bool, and a failing QVERIFY
    // would otherwise not show what SQLite chose instead.
    if (!indexed)
        qWarning() << "query plan:" << plan;
    return indexed;
}

// The rows read at every page and every sheet shown are found through an index: a
// teacher may keep tens of thousands of annotations, a student of stored answers.
bool pageAndSheetReadsUseIndexes()
{
    // The statements have to keep the shape of the real reads, because the planner decides by the
    // conditions: the equality on ZREF and the IN list on ZPGRID are what an index can serve,
    // whereas the IFNULL test is a filter on the rows found.
    return usesIndex(QStringLiteral("SELECT Z_PK FROM ZANNOTATION WHERE IFNULL(ZRECSTATUS, '') <> 'D' "
                                    "AND ZREF='p-1' AND ZVOLUMEISBN='978'"),
                     QStringLiteral("ZANNOTATION_ZREF")) &&
           usesIndex(QStringLiteral("SELECT Z_PK, ZFLAGS FROM ZSHEETANSWER WHERE ZPGRID IN ('a', 'b') ORDER BY Z_PK ASC"),
                     QStringLiteral("ZSHEETANSWER_ZPGRID"));
}

// Reads the settings into a sorted map, so comparisons do not depend on the order of the rows.
// Should a key be stored twice, the row read last wins.
QMap<QString, QString> configRows()
{
    QMap<QString, QString> rows;
    QSqlQuery query(DbConfig::getInstance()->getDb());
    query.exec(QStringLiteral("SELECT ZKEY, ZVALUE FROM ZCONFIG"));
    while (query.next())
        rows.insert(query.value(0).toString(), query.value(1).toString());
    return rows;
}

// Builds the database file of `user` at schema version `version` on a private
// connection, the way an older program left it, and lets `fill` add rows.
void buildDatabaseAt(const QString& user, int version, const std::function<void(QSqlQuery&)>& fill = {})
{
    // This has to be the path DbConfig opens for the same user, otherwise open() would create a
    // new database and the migration tests would examine an empty one. SQLite creates a missing
    // file but not a missing folder.
    const QString path = pgr::ResourceManager().getPagoraUserHome(user).absoluteFilePath(QStringLiteral("pagora.sqlite"));
    {
        // The inner block ends the life of db and q before removeDatabase is called below, as Qt
        // complains about a connection removed while still in use. The name "builder" keeps this
        // connection apart from the one DbConfig holds. QVERIFY leaves just the function it stands
        // in, so a failure here is recorded while the calling test goes on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("builder"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // One transaction spans the steps, the version and the rows of `fill`, which spares SQLite
        // a commit to disk for each statement.
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE ZVERSION (VERSION INTEGER)")));
        const QStringList& steps = pgr::schemaSteps();
        // Counting starts at 1 and includes `version`: entry n of the list takes a database from
        // version n - 1 to n, and entry 0 is not run. For version 37 that means entries 1 to 37.
        for (int n = 1; n <= version; ++n) {
            QString sql = steps.at(n);
            // Steps that seed a gate carry a placeholder for its value. Writing "false" here marks
            // gates seeded before the migration under test; those seeded later by DbConfig read
            // "true", and oldDatabasesMigrateKeepingRows tells the two apart by that. The
            // replacement is done on a copy, so the shared list of steps stays intact.
            sql.replace(QLatin1String(pgr::kMigrationPlaceholder), QStringLiteral("false"));
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZVERSION VALUES (%1)").arg(version)));
        // `fill` comes after the steps and after the version row, so it can use the columns that
        // exist at that version, overwrite the version itself, or put a trigger on ZVERSION
        // without tripping it during the build.
        if (fill)
            fill(q);
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("builder"));
}

} // namespace

// Qt Test runs each private slot as a test of its own and repeats it for each row of the slot with
// the same name ending in _data. A slot declared here needs no other registration.
class TestDbConfig : public QObject
{
    Q_OBJECT
private slots:
    void newUserGetsCompleteSchema();
    void newUserFolderIsPrivate();
    void completeDatabaseOpensWithoutMigration();
    void oldDatabasesMigrateKeepingRows_data();
    void oldDatabasesMigrateKeepingRows();
    void stepsThirtyEightToFortyFourFillColumns();
    void stepSeventyDropsEmptyDuplicates();
    void newerDatabaseOpensUnchanged();
    void failedStepRollsBackAndResumes();
    void switchingUserChangesBaseDirectory();
    void resetKeepsBrokenFileAside();
    void emptyUserNameRefused();
    void discEditionUsesMemory();
    void transactionsNest();
    void transactionOfAClosedDatabaseEndsNothing();
    void workGoesWithItsDatabase_data();
    void workGoesWithItsDatabase();
    void workMayEndWorksWhileItStops();
    void waitingAnswersWhetherTheDatabaseStayed_data();
    void waitingAnswersWhetherTheDatabaseStayed();
};

// Covers the database made for a user who has none: its place on disk, its version, the exact
// tables, the seeded settings and the single seeded user.
void TestDbConfig::newUserGetsCompleteSchema()
{
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    auto* db = DbConfig::getInstance();
    // The folder is named after the user in base64 form, not by the plain name;
    // switchingUserChangesBaseDirectory checks the same rule through base64_encode.
    QCOMPARE(db->getBaseDirectory().absolutePath(), user.workingDir() + QStringLiteral("/YW5vbnltb3Vz"));
    QVERIFY(QFile::exists(user.workingDir() + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite")));
    // The version of the open database and the one the schema code reports are both held against
    // the constant at the top, so raising the schema version means updating that constant too.
    QCOMPARE(db->getDbVersion(), kSchemaVersion);
    QCOMPARE(pgr::schemaVersion(), kSchemaVersion);

    // The comparison is by text, so order, type and default all count. SQLite appends a column
    // added by ALTER TABLE at the end, which is why late additions stand last in kTables rather
    // than next to related columns.
    for (const auto& [table, columns] : kTables)
        QCOMPARE(describeTable(db->getDb(), table), columns);
    // and ZVERSION, and SQLite's record of the keys given by ZINTENT
    QCOMPARE(db->getDb().tables().size(), kTables.size() + 2);
    // SQLite makes this table once some table is declared AUTOINCREMENT. Its presence is what lets
    // the migration test expect that a deleted ZINTENT key does not come back.
    QVERIFY(db->getDb().tables().contains(QStringLiteral("sqlite_sequence")));
    QVERIFY(pageAndSheetReadsUseIndexes());

    // The whole map is compared, so an unexpected extra key fails as well as a missing one. Six
    // gates read "false" because a new database has no old data to convert; the same six read
    // "true" when their steps run on an existing database. The gates ending in 46, 412, 413 and
    // 415 start as "true" even here.
    const QMap<QString, QString> expected = {
        {"bookshelf_message", QStringLiteral("Benvenuto nella nuova versione di PagoraX, usa il pulsante login in basso "
                                             "a sinistra per effettuare l\u2018accesso")},
        {"highLevelMigration", "false"},   {"highLevelMigration11", "false"}, {"highLevelMigration15", "false"},
        {"highLevelMigration16", "false"}, {"highLevelMigration17", "false"}, {"highLevelMigration44", "false"},
        {"highLevelMigration46", "true"},  {"highLevelMigration412", "true"}, {"highLevelMigration413", "true"},
        {"highLevelMigration415", "true"}, {"bookshelf_mainFilter", "all"},   {"bookshelf_topics", "Tutte le materie!"},
        {"bookshelf_newest", "true"},
    };
    QCOMPARE(configRows(), expected);

    QSqlQuery q(db->getDb());
    QVERIFY(q.exec(QStringLiteral("SELECT Z_PK, ZUSERNAME, ZCREDUSERNAME, ZCREDPASSWORD, ZPGRID, ZMYO_USER_ID, "
                                  "ZPAGORA_USER_ID, ZROLE FROM ZUSER")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QStringLiteral("anonymous"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("anonymous"));
    // A null and an empty QString compare equal, so this accepts NULL as well as an empty text.
    // ZROLE further down is stricter and has to be NULL.
    QCOMPARE(q.value(3).toString(), QString());
    QCOMPARE(q.value(4).toString(), QString());
    QCOMPARE(q.value(5).toInt(), 0);
    QCOMPARE(q.value(6).toInt(), 0);
    QVERIFY(q.value(7).isNull());
    QVERIFY(!q.next());
    for (const auto& [table, columns] : kTables) {
        // ZUSER and ZCONFIG are the two tables the schema seeds; the rest of kTables must start
        // without rows.
        if (table != QLatin1String("ZUSER") && table != QLatin1String("ZCONFIG"))
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(), 0);
    }
}

// Masks the permission bits that must be absent and expects nothing left. A folder with mode 0700
// gives an empty set, while 0755 leaves group read, other read and other execute; for the file
// 0600 passes and 0644 does not.
void TestDbConfig::newUserFolderIsPrivate()
{
    pgr::test::TempUser user;
    const QFileInfo folder(user.home());
    const QFileInfo file(user.home() + QStringLiteral("/pagora.sqlite"));
    QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TestDbConfig::completeDatabaseOpensWithoutMigration()
{
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    // Set after the first open, since creating the database runs the schema steps and may log this
    // message. From here to the end of the test, a matching warning is a failure, so the second
    // open must find nothing to migrate.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("starting database migration")));
    QVERIFY(DbConfig::getInstance()->open(user.name()));
    QCOMPARE(DbConfig::getInstance()->getDbVersion(), kSchemaVersion);
}

// The versions fall on different sides of the steps that matter below: ZINTENT is present from 54,
// and the gates come with steps 46, 52, 62, 63, 64 and 71. At 37 and 45 no gate exists yet, at 60
// two do, and from 86 on all six do.
void TestDbConfig::oldDatabasesMigrateKeepingRows_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("37") << 37;
    QTest::newRow("45") << 45;
    QTest::newRow("60") << 60;
    QTest::newRow("86") << 86;
    QTest::newRow("87") << 87;
    QTest::newRow("90") << 90;
}

// Migrates a database from the given version and expects the same tables as a new user gets, with
// the rows intact. Old and new databases must end up alike, down to the order of the columns.
void TestDbConfig::oldDatabasesMigrateKeepingRows()
{
    QFETCH(int, version);
    pgr::test::TempDataRoot root;
    buildDatabaseAt(QStringLiteral("mario"), version, [version](QSqlQuery& q) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, ZISBN, ZTITLE, ZVERSION) VALUES (7, '978', 'Storia', 2.5)")));
        // ZINTENT does not exist before step 54, so the insert would fail for versions 37 and 45.
        // The same condition guards the checks on this row further down.
        if (version >= 54)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO ZINTENT (Z_PK, ZSIZE, ZPGRID, ZUPLOADED, ZDOWNLOADED, ZMIMETYPE, "
                                          "ZTYPE) VALUES (5, 12, 'c1', '1', '0', 'image/png', '')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZBLACKBOARD (Z_PK, ZISBN, ZPGRID) VALUES (3, '978', 'b1')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZUNITRESOURCE (Z_PK, ZNAME) VALUES (4, 'a.zip')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('last_viewed_page', '12')")));
    });
    QVERIFY(DbConfig::getInstance()->open(QStringLiteral("mario")));
    QCOMPARE(DbConfig::getInstance()->getDbVersion(), kSchemaVersion);
    for (const auto& [table, columns] : kTables)
        QCOMPARE(describeTable(DbConfig::getInstance()->getDb(), table), columns);
    QVERIFY(pageAndSheetReadsUseIndexes());

    QCOMPARE(scalar(QStringLiteral("SELECT ZTITLE FROM ZVOLUME WHERE Z_PK=7")).toString(), QStringLiteral("Storia"));
    // The row was inserted without these columns, so the values come from column defaults: SQLite
    // applies them at the insert if the column already exists, and also reports them for older
    // rows when ALTER TABLE adds the column later.
    QCOMPARE(scalar(QStringLiteral("SELECT ZFORMAT FROM ZVOLUME WHERE Z_PK=7")).toString(),
             QStringLiteral("pagora"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZIS_PREVIEW FROM ZVOLUME WHERE Z_PK=7")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT ZRECSTATUS FROM ZBLACKBOARD WHERE Z_PK=3")).toString(), QStringLiteral("C"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZFULLSIZE FROM ZUNITRESOURCE WHERE Z_PK=4")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='last_viewed_page'")).toString(),
             QStringLiteral("12"));
    // The waiting transfers stay, and a key once given is never given again: a run
    // of the queue deletes the rows it took by key.
    if (version >= 54) {
        // Joins the fields so one comparison covers the row: 'c1', 12, '1', '0' and 'image/png'
        // give "c11210image/png". If one of them had become NULL, the whole expression would be
        // NULL.
        QCOMPARE(scalar(QStringLiteral("SELECT ZPGRID || ZSIZE || ZUPLOADED || ZDOWNLOADED || ZMIMETYPE FROM ZINTENT "
                                       "WHERE Z_PK=5"))
                     .toString(),
                 QStringLiteral("c11210image/png"));
        QSqlQuery q(DbConfig::getInstance()->getDb());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM ZINTENT")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZINTENT (ZPGRID) VALUES ('c2')")));
        // The deleted row had key 5, so the next is 6. Without AUTOINCREMENT, SQLite would start
        // again at 1 in an emptied table, and a key noted earlier could then hit a different
        // transfer.
        QCOMPARE(scalar(QStringLiteral("SELECT Z_PK FROM ZINTENT")).toInt(), 6);
    }

    // The gates seeded during this run read "true": the data they gate is old.
    const auto rows = configRows();
    struct Gate { const char* key; int step; };
    for (const Gate gate : {Gate{"highLevelMigration", 46}, Gate{"highLevelMigration11", 52},
                            Gate{"highLevelMigration15", 62}, Gate{"highLevelMigration16", 63},
                            Gate{"highLevelMigration17", 64}, Gate{"highLevelMigration44", 71}}) {
        // A step above the starting version was run by open(), the others by buildDatabaseAt. From
        // version 60, the gates of steps 46 and 52 stay "false" and those of 62, 63, 64 and 71
        // read "true".
        if (gate.step > version)
            QCOMPARE(rows.value(QLatin1String(gate.key)), QStringLiteral("true"));
        else
            QCOMPARE(rows.value(QLatin1String(gate.key)), QStringLiteral("false"));
    }
    // Closes the database while `root` still exists; its destructor runs when the function ends.
    DbConfig::getInstance()->close();
}

// Starts at 37, the last version before these steps, with rows whose new columns can be worked out
// from other rows and with rows that point nowhere. Bookmark 2 names volume 99 and toggle 2 names
// unit 42, neither of which exists.
void TestDbConfig::stepsThirtyEightToFortyFourFillColumns()
{
    pgr::test::TempDataRoot root;
    buildDatabaseAt(QStringLiteral("old"), 37, [](QSqlQuery& q) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, ZISBN) VALUES (1, '111')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZUNIT (Z_PK, ZVOLUMEISBN, ZPGRID) VALUES (5, '111', 'u-5')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZBOOKMARK (Z_PK, ZVOLUMEID, ZLASTUPDATE) VALUES (1, 1, '2020-01-02T03:04:05')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZBOOKMARK (Z_PK, ZVOLUMEID) VALUES (2, 99)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZTOGGLE (Z_PK, ZUNITID) VALUES (1, 5)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZTOGGLE (Z_PK, ZUNITID) VALUES (2, 42)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZANNOTATION (Z_PK, ZLASTUPDATE) VALUES (1, '2021-05-06T07:08:09')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZSHEETANSWER (Z_PK, ZLASTUPDATE) VALUES (1, '2019-01-01T00:00:00')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZBLACKBOARD (Z_PK, ZISBN) VALUES (1, '111')")));
    });
    QVERIFY(DbConfig::getInstance()->open(QStringLiteral("old")));
    // ZCREATED takes over the time of the last update where the row has one. ZVOLUMEISBN is found
    // through the row's ZVOLUMEID, here volume 1 with '111'.
    QCOMPARE(scalar(QStringLiteral("SELECT ZCREATED FROM ZBOOKMARK WHERE Z_PK=1")).toString(), QStringLiteral("2020-01-02T03:04:05"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZVOLUMEISBN FROM ZBOOKMARK WHERE Z_PK=1")).toString(), QStringLiteral("111"));
    // A reference that leads to no volume leaves the column NULL, and the bookmark itself is kept.
    QVERIFY(scalar(QStringLiteral("SELECT ZVOLUMEISBN FROM ZBOOKMARK WHERE Z_PK=2")).isNull());
    // Toggle 1 is resolved through unit 5, which supplies both its own ZPGRID and the ZVOLUMEISBN
    // of its volume.
    QCOMPARE(scalar(QStringLiteral("SELECT ZUNITPGRID FROM ZTOGGLE WHERE Z_PK=1")).toString(), QStringLiteral("u-5"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZVOLUMEISBN FROM ZTOGGLE WHERE Z_PK=1")).toString(), QStringLiteral("111"));
    QVERIFY(scalar(QStringLiteral("SELECT ZUNITPGRID FROM ZTOGGLE WHERE Z_PK=2")).isNull());
    // The status and the times do not depend on the unit, so they are filled even for the toggle
    // without one. ZTOGGLE has no earlier time to copy at this point, hence the test asks just for
    // some value.
    QCOMPARE(scalar(QStringLiteral("SELECT ZRECSTATUS FROM ZTOGGLE WHERE Z_PK=2")).toString(), QStringLiteral("C"));
    QVERIFY(!scalar(QStringLiteral("SELECT ZCREATED FROM ZTOGGLE WHERE Z_PK=2")).toString().isEmpty());
    QVERIFY(!scalar(QStringLiteral("SELECT ZLASTUPDATED FROM ZBLACKBOARD WHERE Z_PK=1")).toString().isEmpty());
    QCOMPARE(scalar(QStringLiteral("SELECT ZCREATED FROM ZANNOTATION WHERE Z_PK=1")).toString(), QStringLiteral("2021-05-06T07:08:09"));
    QCOMPARE(scalar(QStringLiteral("SELECT ZCREATED FROM ZSHEETANSWER WHERE Z_PK=1")).toString(), QStringLiteral("2019-01-01T00:00:00"));
    DbConfig::getInstance()->close();
}

// Step 70 looks at volumes sharing a ZISBN and removes those with version 0.0. Of the two 'A'
// rows, 1 goes and 2 stays for its 2.5; both 'B' rows go, as neither has a version; 'C' stays
// although it is 0.0, because it has no duplicate. That leaves 2 and 5.
void TestDbConfig::stepSeventyDropsEmptyDuplicates()
{
    pgr::test::TempDataRoot root;
    buildDatabaseAt(QStringLiteral("dups"), 69, [](QSqlQuery& q) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, ZISBN, ZVERSION) VALUES (1, 'A', 0.0), (2, 'A', 2.5), "
                                      "(3, 'B', 0.0), (4, 'B', 0.0), (5, 'C', 0.0)")));
    });
    QVERIFY(DbConfig::getInstance()->open(QStringLiteral("dups")));
    QSqlQuery q(DbConfig::getInstance()->getDb());
    QVERIFY(q.exec(QStringLiteral("SELECT Z_PK FROM ZVOLUME ORDER BY Z_PK")));
    QList<int> left;
    while (q.next())
        left << q.value(0).toInt();
    QCOMPARE(left, (QList<int>{2, 5}));
    DbConfig::getInstance()->close();
}

// A database from a later program must be opened as it is, neither migrated nor refused. It is
// built with 88 steps but claims version 96 (94 + 2), so open() has to go by the stored number and
// leave steps 89 to 94 alone.
void TestDbConfig::newerDatabaseOpensUnchanged()
{
    pgr::test::TempDataRoot root;
    buildDatabaseAt(QStringLiteral("future"), 88, [](QSqlQuery& q) {
        QVERIFY(q.exec(QStringLiteral("UPDATE ZVERSION SET VERSION=%1").arg(kSchemaVersion + 2)));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE ZFUTURE (Z_PK INTEGER PRIMARY KEY)")));
    });
    QVERIFY(DbConfig::getInstance()->open(QStringLiteral("future")));
    QCOMPARE(DbConfig::getInstance()->getDbVersion(), kSchemaVersion + 2);
    QVERIFY(DbConfig::getInstance()->getDb().tables().contains(QStringLiteral("ZFUTURE")));
    DbConfig::getInstance()->close();
}

// Each migration step and its version number must be stored together or not at all. Starting at
// 50, steps 51 to 71 succeed and stay, 72 is undone, and a later open continues from there.
void TestDbConfig::failedStepRollsBackAndResumes()
{
    pgr::test::TempDataRoot root;
    // Step 72 adds ZFULLSIZE; a trigger makes the version update of step 72 fail
    // after the step itself has run, the worst place for a failure to happen.
    buildDatabaseAt(QStringLiteral("broken"), 50, [](QSqlQuery& q) {
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block72 BEFORE UPDATE ON ZVERSION WHEN NEW.VERSION = 72 "
                                      "BEGIN SELECT RAISE(ABORT, 'blocked'); END")));
    });
    auto* db = DbConfig::getInstance();
    // open() reports the failure but leaves the connection usable, which the checks below rely on
    // when they read the database through getDb().
    QVERIFY(!db->open(QStringLiteral("broken")));
    QCOMPARE(db->getDbVersion(), 71);
    // SQLite includes schema changes in a transaction, so the column added by the step disappears
    // along with the refused version. Were it left behind, the next attempt would try to add a
    // column that already exists.
    QVERIFY(!db->getDb().record(QStringLiteral("ZUNITRESOURCE")).contains(QStringLiteral("ZFULLSIZE")));
    QVERIFY(db->getDb().record(QStringLiteral("ZUSER")).contains(QStringLiteral("ZCURR_SESSION"))); // step 66 kept
    // This gate belongs to step 71, the last one before the failure, so its value shows that the
    // step just ahead was committed.
    QCOMPARE(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='highLevelMigration44'")).toString(),
             QStringLiteral("true"));
    // SQLite allows no transaction inside another, so this call would fail if the broken step had
    // left its own open.
    QVERIFY(db->getDb().transaction()); // no transaction was left open
    QVERIFY(db->getDb().rollback());

    QSqlQuery q(db->getDb());
    QVERIFY(q.exec(QStringLiteral("DROP TRIGGER block72")));
    // With the trigger gone, the same call picks up at step 72 and runs to the end.
    QVERIFY(db->open(QStringLiteral("broken")));
    QCOMPARE(db->getDbVersion(), kSchemaVersion);
    QVERIFY(db->getDb().record(QStringLiteral("ZUNITRESOURCE")).contains(QStringLiteral("ZFULLSIZE")));
    db->close();
}

// Writes a setting for one user, opens another and returns. The setting must be absent from the
// second database and present again in the first, which shows that each user has a separate file
// and that switching keeps what was written.
void TestDbConfig::switchingUserChangesBaseDirectory()
{
    pgr::test::TempUser first(QStringLiteral("anna"));
    QVERIFY(first.opened());
    auto* db = DbConfig::getInstance();
    QSqlQuery(db->getDb()).exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('mine', 'anna')"));
    QVERIFY(db->open(QStringLiteral("bruno")));
    QCOMPARE(db->getBaseDirectory().dirName(), pgr::base64_encode(QStringLiteral("bruno")));
    QVERIFY(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='mine'")).isNull());
    QVERIFY(db->open(QStringLiteral("anna")));
    QCOMPARE(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='mine'")).toString(), QStringLiteral("anna"));
}

// A reset starts a fresh database but must not destroy the old file: it is renamed beside the new
// one, and its rows can still be read.
void TestDbConfig::resetKeepsBrokenFileAside()
{
    pgr::test::TempUser user;
    auto* db = DbConfig::getInstance();
    QSqlQuery(db->getDb()).exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('precious', 'yes')"));
    QVERIFY(db->reset());
    QCOMPARE(db->getDbVersion(), kSchemaVersion);
    QVERIFY(scalar(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='precious'")).isNull());
    const QStringList aside = QDir(user.home()).entryList({QStringLiteral("pagora.sqlite.broken-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The renamed file is opened on a separate connection, since DbConfig is by now on the fresh
    // one.
    QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aside"));
    old.setDatabaseName(QDir(user.home()).absoluteFilePath(aside.first()));
    QVERIFY(old.open());
    QSqlQuery q(old);
    QVERIFY(q.exec(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY='precious'")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("yes"));
    old.close();
    // The handle has to let go of the connection before its name is removed, or Qt warns that it
    // is still in use.
    old = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("aside"));
}

// The folder of a user is named from the user name, so an empty name stands for no folder of its
// own. Both opening it and removing it must answer false.
void TestDbConfig::emptyUserNameRefused()
{
    pgr::test::TempDataRoot root;
    QVERIFY(!DbConfig::getInstance()->open(QString()));
    QVERIFY(!pgr::ResourceManager().removeUserFolder(QString()));
}

void TestDbConfig::discEditionUsesMemory()
{
    pgr::test::TempDataRoot root;
    Globals::dvdMode = true;
    // A QVERIFY that fails returns at once. The guard resets the flag on that path too, so later
    // tests do not run in disc mode.
    auto restore = qScopeGuard([] { Globals::dvdMode = false; });
    // Must be set before open(), because the base directory expected below lies under this path.
    QCoreApplication::instance()->setProperty("cdModePath", root.path() + QStringLiteral("/disc"));
    QVERIFY(DbConfig::getInstance()->open(QStringLiteral("whoever")));
    QCOMPARE(DbConfig::getInstance()->getDb().databaseName(), QStringLiteral(":memory:"));
    // The name passed to open() has no effect on the folder here: "whoever" was asked for, yet the
    // directory is the one a default TempUser gets.
    QCOMPARE(DbConfig::getInstance()->getBaseDirectory().absolutePath(),
             root.path() + QStringLiteral("/disc/cdWorkingDir/YW5vbnltb3Vz"));
    QCOMPARE(DbConfig::getInstance()->getDbVersion(), kSchemaVersion);
    QVERIFY(!QFile::exists(DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(QStringLiteral("pagora.sqlite"))));
    DbConfig::getInstance()->close();
    // Setting a dynamic property to an invalid QVariant removes it, so later tests find the
    // application without a disc path.
    QCoreApplication::instance()->setProperty("cdModePath", QVariant());
}

// A pair of calls inside another commits nothing: another connection sees the
// rows of both only when the outermost pair ends. A transaction that someone
// else opened on the connection is theirs to commit.
void TestDbConfig::transactionsNest()
{
    pgr::test::TempUser user;
    auto* db = DbConfig::getInstance();
    // A connection sees its own uncommitted rows, so looking through DbConfig's would prove
    // nothing. This second one on the same file sees what has been committed.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(db->getDb().databaseName());
    QVERIFY(other.open());
    // Counts the rows whose keys begin with "nest". A failed query gives -1, so it cannot pass for
    // the 0 expected before a commit. The query is local, which ends the read on return; in
    // SQLite's rollback-journal mode an unfinished read would hold up the other connection's
    // commit.
    const auto seen = [&other] {
        QSqlQuery q(other);
        return q.exec(QStringLiteral("SELECT count(*) FROM ZCONFIG WHERE ZKEY LIKE 'nest%'")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    const auto write = [db](const char* key) {
        QSqlQuery(db->getDb()).exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('%1', '1')").arg(QLatin1String(key)));
    };

    // The outer pair opens here and the scope of `inner` nests a second one. Ending the inner pair
    // leaves the count at 0, and ending the outer one makes both rows visible together.
    db->beginTransaction();
    write("nest-outer");
    {
        pgr::DbTransaction inner;
        write("nest-inner");
    }
    QCOMPARE(seen(), 0);
    db->endTransaction();
    QCOMPARE(seen(), 2);
    db->endTransaction(); // one end too many changes nothing
    QCOMPARE(seen(), 2);

    // This transaction is begun directly on the connection, past DbConfig's own counting. The pair
    // below must notice it and leave it open: the count stays at 2 until commit() brings it to 3.
    QVERIFY(db->getDb().transaction());
    write("nest-theirs");
    db->beginTransaction();
    db->endTransaction();
    QCOMPARE(seen(), 2);
    // The commit succeeds just because the transaction is still open, which is a second proof that
    // endTransaction() did not end it.
    QVERIFY(db->getDb().commit());
    QCOMPARE(seen(), 3);

    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// The code under test reads application properties through qApp, a QGuiApplication
// pointer, as the program always runs one: a guiless application would make that cast
// undefined.
QTEST_MAIN(TestDbConfig)
#include "tst_dbconfig.moc"

// Work begun on a user's database is told when that database closes (another
// user's opens, a sign-out, a reset), while it is still the open one; from then
// on neither it nor a generation taken with it is current, and it no longer
// counts as a download. Work begun afterwards is current.
void TestDbConfig::workGoesWithItsDatabase_data()
{
    // "reset" and "close" select those calls in the test; other values are user names handed to
    // open(), so a sign-out is simply opening "anonymous".
    QTest::addColumn<QString>("how");
    QTest::newRow("another user") << "luigi";
    QTest::newRow("sign-out") << "anonymous";
    QTest::newRow("reset") << "reset";
    QTest::newRow("close") << "close";
}

void TestDbConfig::workGoesWithItsDatabase()
{
    QFETCH(QString, how);
    pgr::test::TempUser user(QStringLiteral("mario"));
    QVERIFY(user.opened());
    auto* db = DbConfig::getInstance();
    // Noted before the change, since the callback has to report the old directory even though
    // another may be in place by the time of the check.
    const QString home = db->getBaseDirectory().absolutePath();
    QStringList told;
    const pgr::DbGeneration generation;
    // The callback records the directory and whether the connection is open at the moment it is
    // told. The text " open" after the old path shows that work can still write to its own
    // database while being stopped.
    pgr::DbWork download(pgr::DbWork::Download, [&] {
        told << db->getBaseDirectory().absolutePath() + (db->getDb().isOpen() ? QStringLiteral(" open") : QString());
    });
    // Background work has no callback and is not what downloadsRunning() asks about, but it goes
    // out of date like the download.
    pgr::DbWork background(pgr::DbWork::Background);
    QVERIFY(generation.current() && download.current() && background.current());
    QVERIFY(pgr::DbWork::downloadsRunning());
    // Nothing else changes the generation: a transaction, a setting.
    QSqlQuery(db->getDb()).exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('k', 'v')"));
    db->beginTransaction();
    QVERIFY(db->endTransaction());
    QVERIFY(generation.current() && download.current());

    if (how == QLatin1String("reset"))
        QVERIFY(db->reset());
    else if (how == QLatin1String("close"))
        db->close();
    else
        QVERIFY(db->open(how));
    // The list must hold exactly one entry, so being told twice during a single open() or reset()
    // fails here.
    QCOMPARE(told, QStringList{home + QStringLiteral(" open")});
    QVERIFY(!generation.current() && !download.current() && !background.current());
    // `download` still exists as an object at this point; the closing of its database is what
    // takes it out of the count.
    QVERIFY(!pgr::DbWork::downloadsRunning());
    // After a plain close no database is open, so there is nothing for new work to belong to, and
    // this part is skipped.
    if (how != QLatin1String("close")) {
        const pgr::DbGeneration later;
        QVERIFY(later.current());
        pgr::DbWork next(pgr::DbWork::Download);
        QVERIFY(next.current() && pgr::DbWork::downloadsRunning());
    }
    // Told once: a later close is another database's.
    db->close();
    QCOMPARE(told.size(), 1);
}

// A step that lets events run learns from that very call whether its database is
// still open: what ran meanwhile (a sign-out, another user's sign-in, a reset)
// answers false, anything else true.
void TestDbConfig::waitingAnswersWhetherTheDatabaseStayed_data()
{
    // An empty value means the event touches no database; the others work as in
    // workGoesWithItsDatabase.
    QTest::addColumn<QString>("how");
    QTest::newRow("nothing of the database") << "";
    QTest::newRow("another user") << "luigi";
    QTest::newRow("sign-out") << "anonymous";
    QTest::newRow("reset") << "reset";
}

void TestDbConfig::waitingAnswersWhetherTheDatabaseStayed()
{
    QFETCH(QString, how);
    pgr::test::TempUser user(QStringLiteral("mario"));
    QVERIFY(user.opened());
    auto* db = DbConfig::getInstance();
    const pgr::DbGeneration generation;
    QObject context;
    bool ran = false;
    // With an interval of 0 the lambda waits in the event queue and runs inside processEvents()
    // below. It captures locals by reference; tying it to `context` cancels it should the function
    // return before it has run.
    QTimer::singleShot(0, &context, [&] {
        ran = true;
        if (how == QLatin1String("reset"))
            QVERIFY(db->reset());
        else if (!how.isEmpty())
            QVERIFY(db->open(how));
    });
    QCOMPARE(generation.processEvents(), how.isEmpty());
    // Without this check, the row where nothing happens would pass even if no event had been
    // delivered.
    QVERIFY(ran);
    // The generation gives the same verdict afterwards as the call that waited, so a caller may
    // ask either way.
    QCOMPARE(generation.current(), how.isEmpty());
}

// A work that stops may end itself and other works, and start new ones: each
// gone is told nothing more, a new one belongs to the next database.
void TestDbConfig::workMayEndWorksWhileItStops()
{
    pgr::test::TempUser user(QStringLiteral("mario"));
    auto* db = DbConfig::getInstance();
    QStringList told;
    // Declared before the callbacks that refer to them, because the first one resets or fills all
    // three while the database is closing.
    std::unique_ptr<pgr::DbWork> second;
    std::unique_ptr<pgr::DbWork> started;
    std::unique_ptr<pgr::DbWork> first;
    first = std::make_unique<pgr::DbWork>(pgr::DbWork::Download, [&] {
        told << QStringLiteral("first");
        // The callback destroys the very work it was given to and then goes on using its captures,
        // so DbWork has to keep the callable alive until it returns.
        first.reset();
        // `second` has not been told yet when it is destroyed, so its name must not turn up in
        // `told`. This relies on works being told in the order they were started.
        second.reset();
        // Started in the middle of the closing, this work must not be told by that same round. It
        // is current once luigi's database is open and is told when that one closes.
        started = std::make_unique<pgr::DbWork>(pgr::DbWork::Download, [&] { told << QStringLiteral("started"); });
    });
    second = std::make_unique<pgr::DbWork>(pgr::DbWork::Download, [&] { told << QStringLiteral("second"); });
    QVERIFY(db->open(QStringLiteral("luigi")));
    QCOMPARE(told, QStringList{"first"});
    QVERIFY(!first && !second);
    QVERIFY(started && started->current());
    db->close();
    QCOMPARE(told, (QStringList{"first", "started"}));
}

// A scope's transaction whose database closed inside it (another user's opened;
// events ran there): the close took it along, and the scope's end leaves the next
// database's transaction alone instead of committing half of it.
void TestDbConfig::transactionOfAClosedDatabaseEndsNothing()
{
    pgr::test::TempUser user(QStringLiteral("mario"));
    auto* db = DbConfig::getInstance();
    // Held by pointer so that the test can choose the moment the scope ends, namely after the
    // database has changed beneath it.
    auto scope = std::make_unique<pgr::DbTransaction>();
    QVERIFY(db->open(QStringLiteral("luigi")));
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(db->getDb().databaseName());
    QVERIFY(other.open());
    const auto seen = [&other] {
        QSqlQuery q(other);
        return q.exec(QStringLiteral("SELECT count(*) FROM ZCONFIG WHERE ZKEY='theirs'")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    // This begins luigi's own transaction, the one the stale scope must not touch.
    db->beginTransaction();
    // The end of the scope must not reach DbConfig as one end too many either, which is what a
    // warning with this text would reveal.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("never begun")));
    // If the old scope were counted against the new database, the depth would drop from 1 to 0 and
    // commit here. The insert below would then be written at once and seen as 1 instead of 0.
    scope.reset();
    QVERIFY(QSqlQuery(db->getDb()).exec(QStringLiteral("INSERT INTO ZCONFIG VALUES ('theirs', 'x')")));
    QCOMPARE(seen(), 0);
    // The transaction is still there to be ended, and only now does the second connection see the
    // row.
    QVERIFY(db->endTransaction());
    QCOMPARE(seen(), 1);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}
