// Record status bookkeeping of every user-data record: "C" on insert, "U" on a
// later save, "D" on a soft delete, which finders still see a soft-deleted row,
// and the whole-second boundaries of the changed-after-sync finders.
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"
#include "userdata/toggle.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace pgr;

namespace {

// What the life-cycle tests do with one kind of record, by its key.
struct Ops
{
    // Table and time column are named here because rowValue() reads the row with plain SQL, past
    // the finders under test. The column's name is not the same in all the tables.
    QString table;
    QString timeColumn;
    // Saves a new record at the given time and answers its primary key, which the later calls use
    // to reach the same row.
    std::function<int(const QDateTime&)> insert;
    // Loads the record again by its key and saves it at the given time, so that the save meets an
    // existing row.
    std::function<void(int, const QDateTime&)> update;
    std::function<void(int)> softDelete;
    // Finder name -> rows of the test record that finder answers.
    std::function<QMap<QString, int>()> visibility;
    // The number of rows the kind's finder reports as changed since the given sync. The store
    // holds one test record, so this is 0 or 1.
    std::function<int(const StateMeta&)> changedAfterSync;
    // Whether a soft delete makes the row count as changed after a sync. Boards and legends set it
    // to false, and softDeleteAfterSync then expects 0 for them.
    bool softDeleteStamps = true;
};

const QString kIsbn = QStringLiteral("9788800000001");
// Stored without braces. The annotation's finder is asked for it in braces and has to find the
// same row.
const QString kPgr = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kUnit = QStringLiteral("U1");

// Finds the record with this primary key by going through the rows. Callers have to pass a list
// that includes soft-deleted rows, since statusSequence saves a record again after deleting it;
// most use findAll(QString()) for that, because a plain findAll() may leave them out. With no
// match the answer is a blank record, not an error.
template <typename R> R loadByKey(const QList<R>& rows, int key)
{
    for (const R& r : rows) {
        if (r.getId() == key)
            return r;
    }
    return R();
}

Ops annotationOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZANNOTATION");
    ops.timeColumn = QStringLiteral("ZLASTUPDATE");
    ops.insert = [](const QDateTime& t) {
        Annotation a;
        // The type has to be "clipping", or findAllClips() would not count this record.
        a.setAnnotationType(QStringLiteral("clipping"));
        a.setPgrId(kPgr);
        a.setRef(QStringLiteral("P1"));
        // The unit is stored with a part after it, "U1:part", while the finder is asked for "U1"
        // alone, so the match has to accept the longer form.
        a.setUnitPgrId(kUnit + QStringLiteral(":part"));
        a.setVolumeIsbn(kIsbn);
        a.save(t);
        return a.getId();
    };
    ops.update = [](int key, const QDateTime& t) {
        Annotation a = loadByKey(Annotation().findAll(QString()), key);
        // One field is changed here. The other kinds are saved as they were loaded and still have
        // to become "U".
        a.setText(QStringLiteral("changed"));
        a.save(t);
    };
    ops.softDelete = [](int key) { loadByKey(Annotation().findAll(QString()), key).remove(); };
    // Each finder is asked with the values that insert() stored, so a live record counts once for
    // each. A new finder goes into this map under its own name and into one of the lists of
    // softDeletedVisibility_data.
    ops.visibility = [] {
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Annotation().findAll().size())},
            {QStringLiteral("findByRefAndIsbn"),
             int(Annotation().findByRefAndIsbn(QStringLiteral("P1"), kIsbn).size())},
            {QStringLiteral("findAllClips"), int(Annotation().findAllClips(QStringLiteral("clipping")).size())},
            {QStringLiteral("findByUnitPgrId"), int(Annotation().findByUnitPgrId(kUnit).size())},
            {QStringLiteral("findByPgrId"),
             int(Annotation().findByPgrId(QLatin1Char('{') + kPgr + QLatin1Char('}')).size())},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Annotation().findChangedAfterSync(s).size()); };
    return ops;
}

Ops sheetAnswerOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZSHEETANSWER");
    ops.timeColumn = QStringLiteral("ZLASTUPDATE");
    ops.insert = [](const QDateTime& t) {
        SheetAnswer a;
        a.setType(QStringLiteral("sheet"));
        a.setPgrId(kPgr);
        // The record, its sheet and its parent share one id, so the same constant serves both
        // findBySheetPgrId() and findByPgrId().
        a.setSheetPgrId(kPgr);
        a.setParentPgrId(kPgr);
        a.setUnitPgrId(kUnit);
        a.setVolumeIsbn(kIsbn);
        a.save(t);
        return a.getId();
    };
    ops.update = [](int key, const QDateTime& t) { loadByKey(SheetAnswer().findAll(QString()), key).save(t); };
    // remove() takes an argument for this kind. With false the row stays in the table with the
    // status "D", which statusSequence reads back.
    ops.softDelete = [](int key) { loadByKey(SheetAnswer().findAll(QString()), key).remove(false); };
    ops.visibility = [] {
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(SheetAnswer().findAll().size())},
            {QStringLiteral("findBySheetPgrId"), int(SheetAnswer().findBySheetPgrId(kPgr).size())},
            {QStringLiteral("findByUnitPgrIdAndIsbn"), int(SheetAnswer().findByUnitPgrIdAndIsbn(kUnit, kIsbn).size())},
            {QStringLiteral("findToChangeUnitPgrId"), int(SheetAnswer().findToChangeUnitPgrId(kUnit, kIsbn).size())},
            {QStringLiteral("findByPgrId"), int(SheetAnswer().findByPgrId(kPgr).size())},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(SheetAnswer().findSheetChangedAfterSync(s).size()); };
    return ops;
}

Ops bookmarkOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZBOOKMARK");
    ops.timeColumn = QStringLiteral("ZLASTUPDATE");
    ops.insert = [](const QDateTime& t) {
        Bookmark b;
        b.setPgrId(kPgr);
        b.setUnitPgrId(kUnit);
        b.setVolumeIsbn(kIsbn);
        b.save(t);
        return b.getId();
    };
    ops.update = [](int key, const QDateTime& t) { loadByKey(Bookmark().findAll(QString()), key).save(t); };
    ops.softDelete = [](int key) { loadByKey(Bookmark().findAll(QString()), key).remove(); };
    // hasBookmark() and contains() answer yes or no and are turned into 1 or 0 to fit the map.
    // They differ after a soft delete: contains() still answers yes, hasBookmark() no.
    ops.visibility = [] {
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Bookmark().findAll().size())},
            {QStringLiteral("findByUnitPgrId"), int(Bookmark().findByUnitPgrId(kUnit).size())},
            {QStringLiteral("findByVolumeAndUnit"), int(Bookmark().findByVolumeAndUnit(kIsbn, kUnit, false).size())},
            {QStringLiteral("findToChangeUnitPgrId"), int(Bookmark().findToChangeUnitPgrId(kUnit).size())},
            {QStringLiteral("hasBookmark"), Bookmark().hasBookmark(kPgr) ? 1 : 0},
            {QStringLiteral("contains"), Bookmark().contains(kPgr) ? 1 : 0},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Bookmark().findChangedAfterSync(s).size()); };
    return ops;
}

Ops mapOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZMAP");
    // The maps' time column has a name of its own, so it cannot be copied from another kind.
    ops.timeColumn = QStringLiteral("ZUPDATETIME");
    ops.insert = [](const QDateTime& t) {
        Map m;
        m.setPgrId(kPgr);
        m.setVolumeIsbn(kIsbn);
        // findByTemplateName() below asks for "T1", so the record needs this name to be found.
        m.setTemplateName(QStringLiteral("T1"));
        m.save(t);
        return m.getId();
    };
    ops.update = [](int key, const QDateTime& t) { loadByKey(Map().findAll(QString()), key).save(t); };
    ops.softDelete = [](int key) { loadByKey(Map().findAll(QString()), key).remove(); };
    ops.visibility = [] {
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Map().findAll().size())},
            {QStringLiteral("findByVolumeIsbn"), int(Map().findByVolumeIsbn(kIsbn).size())},
            {QStringLiteral("findByTemplateName"), int(Map().findByTemplateName(QStringLiteral("T1")).size())},
            {QStringLiteral("findByPgrId"), int(Map().findByPgrId(kPgr).size())},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Map().findChangedAfterSync(s).size()); };
    return ops;
}

Ops boardOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZBLACKBOARD");
    ops.timeColumn = QStringLiteral("ZLASTUPDATED");
    ops.softDeleteStamps = false;
    ops.insert = [](const QDateTime& t) {
        Blackboard b;
        b.setPgrId(kPgr);
        b.setVolumeIsbn(kIsbn);
        b.save(t);
        return b.getId();
    };
    ops.update = [](int key, const QDateTime& t) { loadByKey(Blackboard().findAll(QString()), key).save(t); };
    ops.softDelete = [](int key) { loadByKey(Blackboard().findAll(QString()), key).remove(); };
    ops.visibility = [] {
        // This finder answers one record and not a list, and a QString it throws is taken as no
        // match. Catching it turns the outcome into 0, so the finder fits the same map of counts
        // as the others.
        int byPgrId = 0;
        try {
            Blackboard().findByPgrId(kPgr);
            byPgrId = 1;
        } catch (const QString&) {
        }
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Blackboard().findAll().size())},
            {QStringLiteral("findByIsbn"), int(Blackboard().findByIsbn(kIsbn).size())},
            {QStringLiteral("findByPgrId"), byPgrId},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Blackboard().findChangedAfterSync(s).size()); };
    return ops;
}

Ops toggleOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZTOGGLE");
    ops.timeColumn = QStringLiteral("ZLASTUPDATED");
    ops.insert = [](const QDateTime& t) {
        Toggle tg;
        tg.setPgrId(kPgr);
        tg.setVolumeIsbn(kIsbn);
        tg.setUnitPgrId(kUnit);
        tg.save(t);
        return tg.getId();
    };
    // findAll() without an argument is enough for toggles, because it still answers soft-deleted
    // rows, as the visibility rows state.
    ops.update = [](int key, const QDateTime& t) { loadByKey(Toggle().findAll(), key).save(t); };
    ops.softDelete = [](int key) { loadByKey(Toggle().findAll(), key).remove(); };
    ops.visibility = [] {
        // As with boards, a thrown QString counts as no match. For toggles the finder is expected
        // to answer the record both before and after the soft delete.
        int byPgr = 0;
        try {
            Toggle().findByPgrAndVolumeIsbn(kPgr, kIsbn);
            byPgr = 1;
        } catch (const QString&) {
        }
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Toggle().findAll().size())},
            {QStringLiteral("findByUnitPgrAndVolumeIsbn"),
             int(Toggle().findByUnitPgrAndVolumeIsbn(kUnit, kIsbn).size())},
            {QStringLiteral("findByPgrAndVolumeIsbn"), byPgr},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Toggle().findChangedAfterSync(s).size()); };
    return ops;
}

Ops legendOps()
{
    Ops ops;
    ops.table = QStringLiteral("ZLEGEND");
    ops.timeColumn = QStringLiteral("ZLASTUPDATED");
    ops.softDeleteStamps = false;
    ops.insert = [](const QDateTime& t) {
        Legend l;
        l.setPgrId(kPgr);
        l.setIsbn(kIsbn);
        // The legend id, the colour and the ISBN together are what findById() is asked for, so
        // these values have to match the ones in visibility() below.
        l.setLegendId(QStringLiteral("3"));
        l.setColor(QStringLiteral("ff0000"));
        l.setText(QStringLiteral("verbi"));
        l.save(t);
        return l.getId();
    };
    ops.update = [](int key, const QDateTime& t) { loadByKey(Legend().findAll(QString()), key).save(t); };
    ops.softDelete = [](int key) { loadByKey(Legend().findAll(QString()), key).remove(); };
    ops.visibility = [] {
        return QMap<QString, int>{
            {QStringLiteral("findAll"), int(Legend().findAll(QString()).size())},
            {QStringLiteral("findByIsbn"), int(Legend().findByIsbn(kIsbn).size())},
            {QStringLiteral("findById"),
             int(Legend().findById(QStringLiteral("ff0000"), kIsbn, QStringLiteral("3")).size())},
        };
    };
    ops.changedAfterSync = [](const StateMeta& s) { return int(Legend().findChangedAfterSync(s).size()); };
    return ops;
}

Ops opsFor(const QString& kind)
{
    // The map holds the functions and not their results, so the operations are built when a kind
    // is asked for.
    static const QMap<QString, std::function<Ops()>> kinds{
        {QStringLiteral("annotation"), annotationOps}, {QStringLiteral("sheetanswer"), sheetAnswerOps},
        {QStringLiteral("bookmark"), bookmarkOps},     {QStringLiteral("map"), mapOps},
        {QStringLiteral("board"), boardOps},           {QStringLiteral("toggle"), toggleOps},
        {QStringLiteral("legend"), legendOps},
    };
    // An unknown kind gives an empty function, and calling it throws. A new kind therefore has to
    // be entered in this map as well as in addKinds(), changedAfterSync_data and
    // softDeletedVisibility_data.
    return kinds.value(kind)();
}

// Reads one column of one row straight from the table, so a status can be checked on rows that the
// finders leave out.
QString rowValue(const QString& table, const QString& column, int key)
{
    QSqlQuery q(DbConfig::getInstance()->getDb());
    // SQL cannot bind the names of tables and columns, so they are put into the text, while the
    // key is bound as a value.
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK=:PK").arg(column, table));
    q.bindValue(QStringLiteral(":PK"), key);
    if (!q.exec() || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

// The state is held in memory and not saved: the finders take the time of the sync from the object
// they are given.
StateMeta syncedAt(const QDateTime& t)
{
    StateMeta s;
    s.setSyncedAt(t);
    return s;
}

// The half second is what makes the boundary rows work: 400 ms later is 10:00:00.900, still the
// same second, and 600 ms later is 10:00:01.100, the next one.
const QDateTime kT0(QDate(2025, 3, 1), QTime(10, 0, 0, 500), Qt::UTC);

} // namespace

// The same four checks run over the seven kinds of record. The tests know a kind by its name alone
// and reach it through opsFor(), so what differs between kinds stays in the operations and in the
// visibility rows.
class TestLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void statusSequence_data();
    void statusSequence();
    void softDeletedVisibility_data();
    void softDeletedVisibility();
    void changedAfterSync_data();
    void changedAfterSync();
    void softDeleteAfterSync_data();
    void softDeleteAfterSync();

private:
    // Gives each row a store of its own. The finder counts of 0 and 1 are right just because no
    // record of an earlier row is there.
    std::unique_ptr<pgr::test::TempUser> m_user;
};

void TestLifecycle::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

void TestLifecycle::cleanup()
{
    m_user.reset();
}

// Shared by the data functions that need no more than the kind. The kind is also the row's name,
// so a failure says which record it concerns.
static void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"annotation", "sheetanswer", "bookmark", "map", "board", "toggle", "legend"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestLifecycle::statusSequence_data()
{
    addKinds();
}

void TestLifecycle::statusSequence()
{
    QFETCH(QString, kind);
    const Ops ops = opsFor(kind);
    const int key = ops.insert(kT0);
    QVERIFY(key > 0);
    QCOMPARE(rowValue(ops.table, QStringLiteral("ZRECSTATUS"), key), QStringLiteral("C"));
    const QString created = rowValue(ops.table, ops.timeColumn, key);

    // A whole minute later, so the stored time differs even where it is kept in whole seconds.
    ops.update(key, kT0.addSecs(60));
    QCOMPARE(rowValue(ops.table, QStringLiteral("ZRECSTATUS"), key), QStringLiteral("U"));
    QVERIFY(rowValue(ops.table, ops.timeColumn, key) != created);

    ops.softDelete(key);
    QCOMPARE(rowValue(ops.table, QStringLiteral("ZRECSTATUS"), key), QStringLiteral("D"));

    // A soft-deleted record saved again comes back as "U" with its old key.
    ops.update(key, kT0.addSecs(120));
    QCOMPARE(rowValue(ops.table, QStringLiteral("ZRECSTATUS"), key), QStringLiteral("U"));
}

void TestLifecycle::softDeletedVisibility_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stillSeeing");
    QTest::addColumn<QStringList>("notSeeing");
    // The two lists of a row together name the finders in that kind's visibility(). The spelling
    // has to match: a name missing from the map counts as 0, which would fail among those still
    // seeing the row but pass among the others.
    QTest::newRow("annotation") << "annotation" << QStringList{"findByPgrId"}
                                << QStringList{"findAll", "findByRefAndIsbn", "findAllClips", "findByUnitPgrId"};
    QTest::newRow("sheetanswer") << "sheetanswer" << QStringList{"findByPgrId", "findToChangeUnitPgrId"}
                                 << QStringList{"findAll", "findBySheetPgrId", "findByUnitPgrIdAndIsbn"};
    QTest::newRow("bookmark") << "bookmark" << QStringList{"contains", "findToChangeUnitPgrId"}
                              << QStringList{"findAll", "findByUnitPgrId", "findByVolumeAndUnit", "hasBookmark"};
    QTest::newRow("map") << "map" << QStringList{"findByPgrId"}
                         << QStringList{"findAll", "findByVolumeIsbn", "findByTemplateName"};
    QTest::newRow("board") << "board" << QStringList{"findByPgrId"} << QStringList{"findAll", "findByIsbn"};
    // No finder of toggles or legends leaves out a soft-deleted row, so their second list is
    // empty.
    QTest::newRow("toggle") << "toggle"
                            << QStringList{"findAll", "findByUnitPgrAndVolumeIsbn", "findByPgrAndVolumeIsbn"}
                            << QStringList{};
    QTest::newRow("legend") << "legend" << QStringList{"findAll", "findByIsbn", "findById"} << QStringList{};
}

void TestLifecycle::softDeletedVisibility()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, stillSeeing);
    QFETCH(QStringList, notSeeing);
    const Ops ops = opsFor(kind);
    const int key = ops.insert(kT0);
    const QMap<QString, int> before = ops.visibility();
    // Each finder has to see the live row once. Without this, a 0 after the delete could come from
    // a finder that was asked with the wrong values.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(" misses the live row")));
    ops.softDelete(key);
    const QMap<QString, int> after = ops.visibility();
    for (const QString& finder : stillSeeing)
        QVERIFY2(after.value(finder) == 1, qPrintable(finder));
    for (const QString& finder : notSeeing)
        QVERIFY2(after.value(finder) == 0, qPrintable(finder));
}

void TestLifecycle::changedAfterSync_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("savedAfterMs");
    QTest::addColumn<int>("expected");
    for (const char* kind : {"annotation", "sheetanswer", "bookmark", "map", "board", "toggle", "legend"}) {
        // Saved at .900 of the second of the sync, which is later by 400 ms but does not count as
        // changed.
        QTest::addRow("%s same second", kind) << QString::fromLatin1(kind) << 400 << 0;
        // Saved at 10:00:01.100, just 600 ms after the sync but in the next second, so it counts.
        QTest::addRow("%s next second", kind) << QString::fromLatin1(kind) << 600 << 1;
        QTest::addRow("%s before", kind) << QString::fromLatin1(kind) << -2000 << 0;
    }
}

void TestLifecycle::changedAfterSync()
{
    QFETCH(QString, kind);
    QFETCH(int, savedAfterMs);
    QFETCH(int, expected);
    const Ops ops = opsFor(kind);
    // The key is not needed, since the finder is judged by its count alone.
    ops.insert(kT0.addMSecs(savedAfterMs));
    QCOMPARE(ops.changedAfterSync(syncedAt(kT0)), expected);
    // A state never synced selects nothing.
    QCOMPARE(ops.changedAfterSync(StateMeta()), 0);
}

void TestLifecycle::softDeleteAfterSync_data()
{
    addKinds();
}

void TestLifecycle::softDeleteAfterSync()
{
    QFETCH(QString, kind);
    const Ops ops = opsFor(kind);
    // Long past on purpose: softDelete() takes no time, so a time stamped by the delete comes from
    // the moment of the run and lies after the sync set below.
    const QDateTime past(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    const int key = ops.insert(past);
    const StateMeta state = syncedAt(past.addSecs(3600));
    // The record was saved an hour before the sync, so nothing is reported yet and a 1 below can
    // come from the delete alone.
    QCOMPARE(ops.changedAfterSync(state), 0);
    ops.softDelete(key);
    // For boards and legends the count stays 0, so a soft delete made after a sync does not show
    // up in their finder.
    QCOMPARE(ops.changedAfterSync(state), ops.softDeleteStamps ? 1 : 0);
}

// Runs with a core application object and no graphical one, so this test needs no display.
QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
