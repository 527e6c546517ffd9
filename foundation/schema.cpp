/*
 * Holds the database layout as an ordered list of SQLite statements, one per entry, that leads
 * from an empty database to the newest tables. buildSteps puts the list together, schemaSteps
 * keeps the one copy that callers share, and schemaVersion derives the newest step number from its
 * length. Later steps rely on tables, columns and rows of earlier ones, so they must run in order,
 * each once: a repeated CREATE TABLE or ADD COLUMN fails. A new step belongs at the end, as one
 * put in between would shift the number of those after it.
 */
#include "foundation/schema.h"

namespace pgr {

namespace {

// `column` is the whole definition, name, type and any default, as in "ZSYNCED INTEGER". Both
// texts go into the SQL unquoted, so they have to be fixed names from this list. Rows already in
// the table read the new column as its DEFAULT, or as NULL when it has none.
QString addColumn(const char* table, const char* column)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), QLatin1String(column));
}

QStringList buildSteps()
{
    QStringList s;
    // Entry 0 and steps 1 to 94 make 95. This only spares reallocations while the list grows; the
    // version comes from the entries really added, so a stale number here would not change it.
    s.reserve(95);
    // Takes up index 0, so that a step's number is also its index: the creation of ZVOLUME is at
    // 1, the last rename at 94. Without it each step would sit one below the number in its
    // comment.
    s << QString(); // 0: nothing applied

    // 1
    s << QStringLiteral("CREATE TABLE ZVOLUME ( Z_PK INTEGER PRIMARY KEY, ZHIDDEN INTEGER, ZINDEX INTEGER, "
                        "ZISINVALID INTEGER, ZUNITORDERENABLED INTEGER, ZBOOK INTEGER, ZLASTUPDATE TIMESTAMP, "
                        "ZVERSION FLOAT, ZCOVERURL VARCHAR, ZPLUSBOOK VARCHAR, ZPLUSBOOKISBN VARCHAR, ZISBN VARCHAR, "
                        "ZLINKDEFAULTS VARCHAR, ZPAGEDEFAULTS VARCHAR, ZSHEETDEFAULTS VARCHAR, ZTITLE VARCHAR, "
                        "ZUNITDEFAULTS VARCHAR, ZAUTHOR VARCHAR, ZCOPYRIGHT VARCHAR, ZPUBLISHER VARCHAR, "
                        "ZBOOKTITLE VARCHAR, ZFAVORITE INTEGER, ZHASUNIQUEPGRID INTEGER, ZHASTOC INTEGER, "
                        "ZDASHBOARDTYPE VARCHAR, ZCOVERUPDATED INTEGER DEFAULT 1 )");
    // 2
    s << QStringLiteral("CREATE TABLE ZUNIT ( Z_PK INTEGER PRIMARY KEY, ZORDER INTEGER, ZPENDINGV2MIGRATION INTEGER, "
                        "ZPLUSTOUPDATE INTEGER, ZREFRESHTHUMBNAIL INTEGER, ZREQUIRESCREATION INTEGER, "
                        "ZSTATUS INTEGER, ZVOLUMEID INTEGER, ZVOLUMEISBN VARCHAR, ZPLUSBOOK VARCHAR, "
                        "ZLASTUPDATE TIMESTAMP, ZARCHIVEFILENAME VARCHAR, ZCONFIGFILENAME VARCHAR, ZPGRID VARCHAR, "
                        "ZCONTENTFILENAME VARCHAR, ZDISPLAYTITLE VARCHAR, ZNAME VARCHAR, ZTHUMBNAILURL VARCHAR, "
                        "ZTITLE VARCHAR, ZUNITURL VARCHAR, ZUPTODATE INTEGER )");
    // 3
    s << QStringLiteral("CREATE TABLE ZUNITRESOURCE ( Z_PK INTEGER PRIMARY KEY, ZVOLUMEISBN VARCHAR, ZUNITID INTEGER, "
                        "ZNAME VARCHAR, ZTITLE VARCHAR, ZPLUSBOOK VARCHAR, ZSIZE INTEGER, ZLASTUPDATE TIMESTAMP, "
                        "ZARCHIVEFILENAME VARCHAR, ZREADY INTEGER, ZENABLED INTEGER, ZUPDATED INTEGER, "
                        "ZPIN INTEGER, ZDOWNLOADPLUS VARCHAR )");
    // 4
    s << QStringLiteral("CREATE TABLE ZUNITRESOURCEDEPENDENCY ( Z_PK INTEGER PRIMARY KEY, ZUNITID INTEGER, "
                        "ZPARENTID INTEGER, ZCHILDID INTEGER )");
    // 5: ZUNITPGRID keeps its historical INTEGER declaration although it holds text.
    s << QStringLiteral("CREATE TABLE ZANNOTATION ( Z_PK INTEGER PRIMARY KEY, ZUNITPGRID INTEGER, ZPGRID VARCHAR, "
                        "ZANNOTATIONTYPE VARCHAR, ZREF VARCHAR, ZOVERFLOWREF VARCHAR, ZTEXT VARCHAR, ZLINK VARCHAR, "
                        "ZPOINTS VARCHAR, ZANGLE FLOAT, ZFILL VARCHAR, ZCOLOR VARCHAR, ZLINEWIDTH VARCHAR, "
                        "ZLINECOLOR VARCHAR, ZLINETYPE VARCHAR, ZLASTUPDATE TIMESTAMP, ZRECSTATUS VARCHAR, "
                        "ZFLAGS VARCHAR )");
    // 6
    s << QStringLiteral("CREATE TABLE ZUSER ( Z_PK INTEGER PRIMARY KEY, ZUSERNAME VARCHAR, ZCREDUSERNAME VARCHAR, "
                        "ZCREDPASSWORD VARCHAR, ZPGRID VARCHAR, ZLASTUPDATE TIMESTAMP, ZLOGGEDWITH INTEGER )");
    // 7
    s << QStringLiteral("INSERT INTO ZUSER (Z_PK,ZUSERNAME,ZCREDUSERNAME,ZCREDPASSWORD,ZPGRID) "
                        "VALUES (1,'anonymous','anonymous','','')");
    // 8
    s << QStringLiteral("CREATE TABLE ZSTATEMETA ( Z_PK INTEGER PRIMARY KEY, ZPGRID VARCHAR, ZTITLE VARCHAR, "
                        "ZCREATED INTEGER, ZUPDATED INTEGER, ZCURRENT INTEGER )");
    // 9
    s << QStringLiteral("CREATE TABLE ZSHEETANSWER ( Z_PK INTEGER PRIMARY KEY, ZUNITID INTEGER, ZPGRID VARCHAR, "
                        "ZSHEETPGRID VARCHAR, ZUSERANSWER VARCHAR, ZFLAGS VARCHAR, ZPARENTPGRID VARCHAR, "
                        "ZLASTUPDATE TIMESTAMP, ZRECSTATUS VARCHAR, ZTYPE VARCHAR DEFAULT '', "
                        "ZUNITPGRID VARCHAR DEFAULT '' )");
    // 10
    s << QStringLiteral("CREATE TABLE ZMAP ( Z_PK INTEGER PRIMARY KEY, ZPGRID VARCHAR, ZSHEETPGRID VARCHAR, "
                        "ZVOLUMEISBN VARCHAR, ZTITLE VARCHAR, ZTEMPLATENAME VARCHAR DEFAULT '', "
                        "ZCREATIONTIME TIMESTAMP, ZUPDATETIME TIMESTAMP )");
    // 11
    s << QStringLiteral("CREATE TABLE ZCONFIG ( ZKEY VARCHAR PRIMARY KEY, ZVALUE VARCHAR )");
    // 12, 13
    s << QStringLiteral("DELETE FROM ZCONFIG WHERE ZKEY='bookshelf_message';");
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('bookshelf_message','Benvenuto nella nuova versione di PagoraX, "
                        "usa il pulsante login in basso a sinistra per effettuare l\u2018accesso');");
    // 14
    s << QStringLiteral("CREATE TABLE ZTOOLCONFIG ( Z_PK INTEGER PRIMARY KEY, ZVOLUMEID INTEGER, ZNAME VARCHAR, "
                        "ZCOLORS VARCHAR )");
    // 15
    s << QStringLiteral("CREATE TABLE ZBOOKMARK ( Z_PK INTEGER PRIMARY KEY, ZPGRID VARCHAR, ZUNITPGRID VARCHAR, "
                        "ZVOLUMEID INTEGER, ZLASTUPDATE TIMESTAMP, ZRECSTATUS VARCHAR )");
    // 16
    s << QStringLiteral("CREATE TABLE ZINFOPOPUP ( Z_PK INTEGER PRIMARY KEY, ZVOLUMEID INTEGER, ZNAME VARCHAR, "
                        "ZITEMS VARCHAR, ZTEXT VARCHAR )");
    // 17
    s << QStringLiteral("CREATE TABLE ZBLACKBOARD ( Z_PK INTEGER PRIMARY KEY, ZISBN VARCHAR, ZPGRID VARCHAR, "
                        "ZBACKGROUND VARCHAR )");
    // 18
    s << QStringLiteral("CREATE TABLE ZPLUSBOOK ( Z_PK INTEGER PRIMARY KEY, ZVOLUMEID INTEGER, ZLEVEL VARCHAR, "
                        "ZISBN VARCHAR, ZUNIT VARCHAR, ZPAGE VARCHAR, ZLINK VARCHAR, ZSHEET VARCHAR )");
    // 19
    s << QStringLiteral("CREATE TABLE ZVOLUMERESOURCE ( Z_PK INTEGER PRIMARY KEY, ZVOLUMEID INTEGER, "
                        "ZVOLUMEISBN VARCHAR, ZTYPE VARCHAR, ZNAME VARCHAR, ZTITLE VARCHAR, ZLASTUPDATE TIMESTAMP, "
                        "ZARCHIVEFILENAME VARCHAR, ZREADY INTEGER, ZUPDATED INTEGER )");
    // 20
    s << QStringLiteral("CREATE TABLE ZTOGGLE ( Z_PK INTEGER PRIMARY KEY, ZUNITID INTEGER, ZPGRID VARCHAR, "
                        "ZVISIBLE INTEGER )");
    // 21
    s << QStringLiteral("CREATE TABLE ZLEGEND ( Z_PK INTEGER PRIMARY KEY, ZLEGENDID VARCHAR, ZVOLUMEISBN VARCHAR, "
                        "ZPGRID VARCHAR, ZRECSTATUS VARCHAR, ZTEXT VARCHAR, ZCOLORS VARCHAR )");
    // 22 - 37
    s << addColumn("ZSTATEMETA", "ZSYNCED INTEGER");
    // Has to come before step 38, which fills it from ZLASTUPDATE; until then the bookmarks
    // already stored have NULL here.
    s << addColumn("ZBOOKMARK", "ZCREATED TIMESTAMP");
    s << addColumn("ZANNOTATION", "ZVOLUMEISBN VARCHAR");
    s << addColumn("ZANNOTATION", "ZCREATED TIMESTAMP");
    // Stays NULL in the answers already stored, as the updates of steps 38 to 44 fill ZVOLUMEISBN
    // for toggles and bookmarks but not for ZSHEETANSWER or ZANNOTATION.
    s << addColumn("ZSHEETANSWER", "ZVOLUMEISBN VARCHAR");
    s << addColumn("ZBOOKMARK", "ZVOLUMEISBN VARCHAR");
    s << addColumn("ZTOGGLE", "ZVOLUMEISBN VARCHAR");
    s << addColumn("ZTOGGLE", "ZCREATED TIMESTAMP");
    // Mind the spelling: ZTOGGLE, ZLEGEND and ZBLACKBOARD have ZLASTUPDATED, while ZBOOKMARK,
    // ZANNOTATION and ZSHEETANSWER have ZLASTUPDATE. A query written for one group fails on the
    // other.
    s << addColumn("ZTOGGLE", "ZLASTUPDATED TIMESTAMP");
    s << addColumn("ZTOGGLE", "ZRECSTATUS VARCHAR");
    // Filled in step 43 by way of ZUNITID, the only tie to a unit that the toggles had so far.
    s << addColumn("ZTOGGLE", "ZUNITPGRID VARCHAR");
    s << addColumn("ZLEGEND", "ZLASTUPDATED TIMESTAMP");
    s << addColumn("ZLEGEND", "ZCREATED TIMESTAMP");
    s << addColumn("ZBLACKBOARD", "ZLASTUPDATED TIMESTAMP");
    s << addColumn("ZBLACKBOARD", "ZCREATED TIMESTAMP");
    s << addColumn("ZSHEETANSWER", "ZCREATED TIMESTAMP");
    // 38 - 44
    s << QStringLiteral("UPDATE ZBOOKMARK SET ZCREATED=ZLASTUPDATE ");
    s << QStringLiteral("UPDATE ZSHEETANSWER SET ZCREATED=ZLASTUPDATE ");
    // ZTOGGLE had no time column to copy from, unlike the bookmarks, so its old rows get the
    // moment this step runs; DATETIME() without arguments is the current time in UTC. The same
    // holds for ZBLACKBOARD in the next step.
    s << QStringLiteral("UPDATE ZTOGGLE SET ZCREATED=DATETIME(), ZLASTUPDATED=DATETIME(), ZRECSTATUS='C' ");
    s << QStringLiteral("UPDATE ZBLACKBOARD SET ZCREATED=DATETIME(), ZLASTUPDATED=DATETIME() ");
    s << QStringLiteral("UPDATE ZANNOTATION SET ZCREATED=ZLASTUPDATE");
    // Turns a local row key into lasting identifiers: a toggle with ZUNITID 7 takes the
    // ZVOLUMEISBN and the ZPGRID of the ZUNIT row whose Z_PK is 7. A toggle whose unit no longer
    // exists is passed over and keeps NULL in both columns.
    s << QStringLiteral("UPDATE ZTOGGLE SET ZVOLUMEISBN=(SELECT U.ZVOLUMEISBN FROM ZUNIT AS U WHERE "
                        "U.Z_PK=ZTOGGLE.ZUNITID),      ZUNITPGRID=(SELECT U.ZPGRID FROM ZUNIT AS U WHERE "
                        "U.Z_PK=ZTOGGLE.ZUNITID)  WHERE EXISTS (SELECT * FROM ZUNIT AS U WHERE U.Z_PK=ZTOGGLE.ZUNITID)");
    // Bookmarks hold the key of the volume itself, so the ISBN comes straight from ZVOLUME without
    // going through a unit. Those whose volume is gone keep NULL.
    s << QStringLiteral("UPDATE ZBOOKMARK SET ZVOLUMEISBN=(SELECT V.ZISBN FROM ZVOLUME AS V WHERE "
                        "V.Z_PK=ZBOOKMARK.ZVOLUMEID)  WHERE EXISTS (SELECT * FROM ZVOLUME AS V WHERE "
                        "V.Z_PK=ZBOOKMARK.ZVOLUMEID)");
    // 45, 46
    s << QStringLiteral("DELETE FROM ZCONFIG WHERE ZKEY='highLevelMigration'");
    // The text between the percent signs is no marker of QString::arg and leaves this list just as
    // written. The delete in step 45 frees the key first, as in steps 12 and 13.
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration','%IS_MIGRATION_NEEDED%')");
    // 47
    s << QStringLiteral("CREATE TABLE ZINTENT ( Z_PK INTEGER PRIMARY KEY, ZSIZE INTEGER, ZPGRID VARCHAR, "
                        "ZUPLOADED VARCHAR, ZDOWNLOADED VARCHAR )");
    // 48 - 50
    s << addColumn("ZSHEETANSWER", "ZTEXTANSWER VARCHAR");
    // The default gives the boards already stored the status 'C' with no UPDATE of their own.
    // ZTOGGLE got its column without a default and needed step 40 for that; a toggle inserted
    // without a status still gets NULL, a board gets 'C'.
    s << addColumn("ZBLACKBOARD", "ZRECSTATUS VARCHAR DEFAULT 'C'");
    s << addColumn("ZUNIT", "ZDIRNAME VARCHAR");
    // 51, 52
    s << QStringLiteral("DELETE FROM ZCONFIG WHERE ZKEY='highLevelMigration11'");
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration11','%IS_MIGRATION_NEEDED%')");
    // 53 - 56
    s << addColumn("ZINTENT", "ZMIMETYPE VARCHAR");
    s << addColumn("ZINTENT", "ZTYPE VARCHAR");
    s << addColumn("ZMAP", "ZRECSTATUS VARCHAR DEFAULT 'C'");
    s << addColumn("ZVOLUME", "ZLASTVISITEDPAGE VARCHAR DEFAULT ''");
    // 57 - 59
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('bookshelf_mainFilter','all');");
    // Steps 57 to 59 insert with no delete before them, so they count on these keys being absent.
    // Changing a text here does not alter a database that already holds the row.
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('bookshelf_topics','Tutte le materie!');");
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('bookshelf_newest','true');");
    // 60, 61
    s << addColumn("ZVOLUME", "ZLASTUPDATEFAVORITE TIMESTAMP");
    s << addColumn("ZVOLUME", "ZCREATEDFAVORITE TIMESTAMP");
    // 62 - 64
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration15','%IS_MIGRATION_NEEDED%')");
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration16','%IS_MIGRATION_NEEDED%')");
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration17','%IS_MIGRATION_NEEDED%')");
    // 65 - 69
    s << addColumn("ZUSER", "ZROLE VARCHAR");
    s << addColumn("ZUSER", "ZCURR_SESSION VARCHAR");
    // Volumes stored before this step become 'pagora', and so does a later insert that names no
    // format; a volume of another format must state it.
    s << addColumn("ZVOLUME", "ZFORMAT VARCHAR DEFAULT 'pagora'");
    s << addColumn("ZVOLUME", "ZBOOK_REVISION INTEGER");
    s << addColumn("ZUNIT", "ZCAPTION VARCHAR");
    // 70
    s << QStringLiteral("DELETE from ZVOLUME WHERE ZISBN in (select ZISBN from ZVOLUME group by ZISBN HAVING "
                        "count(ZISBN) > 1) and ZVERSION=0.0;");
    // 71
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration44','%IS_MIGRATION_NEEDED%')");
    // 72
    s << addColumn("ZUNITRESOURCE", "ZFULLSIZE BIGINT DEFAULT 0");
    // 73
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration46','true')");
    // 74 - 76
    s << addColumn("ZVOLUME", "ZPENDING_MIGRATION INTEGER DEFAULT 0");
    // The default also reaches the 'anonymous' row that step 7 inserted: it reads 0 here, not
    // NULL.
    s << addColumn("ZUSER", "ZMYO_USER_ID INTEGER DEFAULT 0");
    s << addColumn("ZUSER", "ZPAGORA_USER_ID INTEGER DEFAULT 0");
    // 77
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration412','true')");
    // 78 - 80
    s << addColumn("ZUNIT", "ZCHAPTER_GROUP_TITLE VARCHAR");
    s << addColumn("ZUSER", "ZMYO_ROLE VARCHAR");
    s << addColumn("ZVOLUME", "ZRELATED_ISBNS VARCHAR");
    // 81
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration413','true')");
    // 82
    s << addColumn("ZVOLUME", "ZHAS_BASE_SMALL INTEGER DEFAULT 0");
    // 83
    s << QStringLiteral("INSERT INTO ZCONFIG VALUES ('highLevelMigration415','true')");
    // 84 - 87
    s << addColumn("ZVOLUME", "ZHAS_EDI INTEGER DEFAULT 0");
    // With DEFAULT 0 the volumes already stored answer a test for 0; with NULL they would match
    // neither 0 nor 1.
    s << addColumn("ZVOLUME", "ZEDI_ALERT_SHOWN INTEGER DEFAULT 0");
    s << addColumn("ZVOLUME", "ZHAS_TEACHER_RESOURCES INTEGER DEFAULT 0");
    s << addColumn("ZVOLUME", "ZIS_PREVIEW INTEGER DEFAULT 0");
    // 88: the annotations of a page are read by its pgrid at every page drawn
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS ZANNOTATION_ZREF ON ZANNOTATION (ZREF)");
    // 89: an annotation is looked up by its pgrid at every save, cloud load and media
    // annotation that names its clip
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS ZANNOTATION_ZPGRID ON ZANNOTATION (ZPGRID)");
    // 90: a sheet's stored answers are read by their items' pgrids at every opening of the
    // sheet (a student keeps thousands of them)
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS ZSHEETANSWER_ZPGRID ON ZSHEETANSWER (ZPGRID)");
    // 91 - 94: the file transfers never reuse a key: a run of the queue deletes the
    // rows it took by key, and a load may replace them while it goes on
    s << QStringLiteral("CREATE TABLE ZINTENT_KEYED ( Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, ZSIZE INTEGER, "
                        "ZPGRID VARCHAR, ZUPLOADED VARCHAR, ZDOWNLOADED VARCHAR, ZMIMETYPE VARCHAR, ZTYPE VARCHAR )");
    // Copies the keys too, so that rows keep their Z_PK. AUTOINCREMENT then counts on from the
    // largest: with keys 3 and 7 copied, the next row gets 8 even after 7 is deleted, where the
    // old table would have handed out 4. The columns are those of step 47 with the two added in
    // steps 53 and 54.
    s << QStringLiteral("INSERT INTO ZINTENT_KEYED (Z_PK, ZSIZE, ZPGRID, ZUPLOADED, ZDOWNLOADED, ZMIMETYPE, ZTYPE) "
                        "SELECT Z_PK, ZSIZE, ZPGRID, ZUPLOADED, ZDOWNLOADED, ZMIMETYPE, ZTYPE FROM ZINTENT");
    // Only after the copy, as the rows would be lost otherwise, and before the rename, which needs
    // the name ZINTENT to be free. SQLite cannot add AUTOINCREMENT to an existing table, hence the
    // detour over a second one.
    s << QStringLiteral("DROP TABLE ZINTENT");
    s << QStringLiteral("ALTER TABLE ZINTENT_KEYED RENAME TO ZINTENT");
    return s;
}

} // namespace

const QStringList& schemaSteps()
{
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // valid; C++ lets one thread build it while others wait.
    static const QStringList steps = buildSteps();
    return steps;
}

int schemaVersion()
{
    // Entry 0 is no step, so the 95 entries give version 94, which is also the index of the last
    // statement. A step appended to the list raises it by itself.
    return int(schemaSteps().size()) - 1;
}

} // namespace pgr
