#include "foundation/dbconfig.h"
#include "foundation/model.h"
#include "foundation/preparedstatements.h"
#include "tests/support/testsupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// A record of a real table, as the record classes are.
class Row : public pgr::Model
{
public:
    explicit Row(int id = -1, const QString& table = QStringLiteral("ZBOOKMARK")) : Model(id, table) {}
};

// The database's own statement behind `query`.
const void* statementOf(const QSqlQuery& query)
{
    const QVariant handle = query.result()->handle();
    return handle.isValid() ? *static_cast<const void* const*>(handle.constData()) : nullptr;
}

// The texts of the first column of the rows left in `query`, at most `limit`.
QStringList texts(QSqlQuery& query, int limit = 100)
{
    QStringList result;
    while (result.size() < limit && query.next())
        result << query.value(0).toString();
    return result;
}

// A table ZR of three rows, "a", "b" and "c" with keys 1 to 3.
void makeRows(const QString& suffix = QString())
{
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ZR (Z_PK INTEGER PRIMARY KEY, ZTEXT TEXT)")));
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO ZR (Z_PK, ZTEXT) VALUES (1, 'a%1'), (2, 'b%1'), (3, 'c%1')").arg(suffix)));
}

const QString kFromSql = QStringLiteral("SELECT ZTEXT FROM ZR WHERE Z_PK >= :FROM ORDER BY Z_PK");
} // namespace

class TestModel : public QObject
{
    Q_OBJECT
private slots:
    void newIdsAreBraceless();
    void pgridCleaning_data();
    void pgridCleaning();
    void countRemoveAndRemoveAll();
    void failuresAreReported();
    void bulkInsertsStoreTheSameBytes_data();
    void bulkInsertsStoreTheSameBytes();
    void bulkInsertFailures();
    void reusedQueriesArePreparedOnce();
    void reusedQueriesInUseAreNeverHandedOutAgain();
    void reusedQueriesLeaveNoReadOpen();
    void reusedQueriesBindAsAFreshQuery_data();
    void reusedQueriesBindAsAFreshQuery();
    void reusedQueriesStayWithTheirOpening();
    void reusedQueriesFollowSchemaChanges_data();
    void reusedQueriesFollowSchemaChanges();
    void reusedQueriesOutliveDataChanges();
    void reusedQueriesThatFailSayWhy();
};

void TestModel::newIdsAreBraceless()
{
    const QString a = pgr::Model::newPgrId();
    const QString b = pgr::Model::newPgrId();
    QVERIFY(a != b);
    QCOMPARE(a.size(), 36);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(a)
                .hasMatch());
}

void TestModel::pgridCleaning_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "ab-1"
                           << "ab-1";
    QTest::newRow("braces") << "{ab-1}"
                            << "ab-1";
    QTest::newRow("blanks and braces") << "  {ab-1} "
                                       << "ab-1";
    QTest::newRow("inner braces") << "a{b}c"
                                  << "abc";
}

void TestModel::pgridCleaning()
{
    QFETCH(QString, raw);
    QFETCH(QString, clean);
    QCOMPARE(pgr::Model::cleanPgrId(raw), clean);
}

void TestModel::countRemoveAndRemoveAll()
{
    pgr::test::TempUser user;
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    QCOMPARE(Row().count(), 0);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZBOOKMARK (Z_PK) VALUES (4), (5), (6)")));
    QCOMPARE(Row().count(), 3);

    Row five(5);
    QVERIFY(five.remove());
    QCOMPARE(five.getId(), 5);
    QCOMPARE(Row().count(), 2);
    QVERIFY(five.remove()); // nothing left to delete, still fine
    QCOMPARE(Row().count(), 2);
    QVERIFY(Row().remove()); // an unsaved record deletes nothing
    QCOMPARE(Row().count(), 2);

    QVERIFY(Row().removeAll());
    QCOMPARE(Row().count(), 0);
}

void TestModel::failuresAreReported()
{
    pgr::test::TempUser user;
    Row missing(-1, QStringLiteral("ZNOTHERE"));
    QCOMPARE(missing.count(), -1);
    QVERIFY(!missing.remove());
    QVERIFY(!missing.removeAll());
    QCOMPARE(Row(42).getId(), 42);
}

void TestModel::bulkInsertsStoreTheSameBytes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("plain text") << QVariant(QStringLiteral("P12,34.5"));
    QTest::newRow("accents") << QVariant(QStringLiteral("Perché è così — “sì”"));
    QTest::newRow("beyond the basic plane") << QVariant(QStringLiteral("nota 😀 𝄞"));
    QTest::newRow("lone high surrogate at the end") << QVariant(QStringLiteral("ab") + QChar(0xD83D));
    QTest::newRow("lone low surrogate inside") << QVariant(QStringLiteral("a") + QChar(0xDE00) + QStringLiteral("b"));
    QTest::newRow("nul inside") << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("long text") << QVariant(QString(5000, QChar(0x00E8)));
    QTest::newRow("double") << QVariant(12.5);
    QTest::newRow("integral double") << QVariant(3.0);
    QTest::newRow("not a number") << QVariant(qQNaN());
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("long long") << QVariant(qint64(1) << 40);
    QTest::newRow("flag") << QVariant(true);
    QTest::newRow("invalid") << QVariant();
}

// A row inserted in a bulk scope (straight through SQLite) stores each value with
// the same type and bytes as one inserted through QSqlQuery, by position and by
// name, in a column without type and in a text column.
void TestModel::bulkInsertsStoreTheSameBytes()
{
    QFETCH(QVariant, value);
    pgr::test::TempUser user;
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ZBYTES (Z_PK INTEGER PRIMARY KEY, ZANY, ZTEXT TEXT)")));
    const QString positional = QStringLiteral("INSERT INTO ZBYTES (ZANY, ZTEXT) VALUES (?, ?)");
    const QString named = QStringLiteral("INSERT INTO ZBYTES (ZANY, ZTEXT) VALUES (:ANY, :TEXT)");
    const QVariantMap binds{{QStringLiteral(":ANY"), value}, {QStringLiteral(":TEXT"), value}};
    qint64 key = -1;
    QList<qint64> keys;
    QVERIFY(pgr::PreparedStatements::insert(positional, {value, value}, key));
    keys << key;
    QVERIFY(pgr::PreparedStatements::insert(named, binds, key));
    keys << key;
    {
        const pgr::PreparedStatements bulk;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(pgr::PreparedStatements::insert(positional, {value, value}, key));
            keys << key;
            QVERIFY(pgr::PreparedStatements::insert(named, binds, key));
            keys << key;
        }
    }
    QCOMPARE(keys, (QList<qint64>{1, 2, 3, 4, 5, 6}));
    QVERIFY(q.exec(QStringLiteral("SELECT typeof(ZANY) || ':' || quote(hex(ZANY)) || ' ' || typeof(ZTEXT) || ':' || "
                                  "quote(hex(ZTEXT)) FROM ZBYTES ORDER BY Z_PK")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    QCOMPARE(rows.size(), 6);
    for (const QString& row : rows)
        QCOMPARE(row, rows.first());
}

// In a bulk scope a failing insert fails alone and says so; the statement is
// ready for the next row.
void TestModel::bulkInsertFailures()
{
    pgr::test::TempUser user;
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ZBYTES (Z_PK INTEGER PRIMARY KEY, ZTEXT TEXT NOT NULL)")));
    const QString sql = QStringLiteral("INSERT INTO ZBYTES (ZTEXT) VALUES (?)");
    const pgr::PreparedStatements bulk;
    qint64 key = -1;
    QVERIFY(pgr::PreparedStatements::insert(sql, {QVariant(QStringLiteral("a"))}, key));
    QCOMPARE(key, 1);
    QVERIFY(!pgr::PreparedStatements::insert(sql, {QVariant(QString())}, key));
    QCOMPARE(key, -1);
    QVERIFY(pgr::PreparedStatements::insert(sql, {QVariant(QStringLiteral("b"))}, key));
    QCOMPARE(key, 2);
    // Too few values, a name the statement does not have, a table that is not there.
    QVERIFY(!pgr::PreparedStatements::insert(sql, {}, key));
    QVERIFY(!pgr::PreparedStatements::insert(QStringLiteral("INSERT INTO ZBYTES (ZTEXT) VALUES (:T)"),
                                             {{QStringLiteral(":OTHER"), QStringLiteral("c")}}, key));
    QVERIFY(!pgr::PreparedStatements::insert(QStringLiteral("INSERT INTO ZNOTHERE (ZTEXT) VALUES (?)"),
                                             {QVariant(QStringLiteral("c"))}, key));
    QVERIFY(q.exec(QStringLiteral("SELECT group_concat(ZTEXT) FROM ZBYTES")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("a,b"));
}

// A query asked again binds and runs its statement prepared the first time. Its rows
// are read forward only, the first time and again.
void TestModel::reusedQueriesArePreparedOnce()
{
    pgr::test::TempUser user;
    makeRows();
    const void* first = nullptr;
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.query().isForwardOnly());
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 2}}));
        first = statementOf(reused.query());
        QCOMPARE(texts(reused.query()), (QStringList{"b", "c"}));
    }
    QVERIFY(first);
    for (int from = 3; from >= 1; --from) {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.query().isForwardOnly());
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), from}}));
        QCOMPARE(statementOf(reused.query()), first);
        QCOMPARE(texts(reused.query()), (QStringList{"a", "b", "c"}.mid(from - 1)));
    }
}

// While a reader iterates its statement, a nested reader of the same text gets
// another one; neither disturbs the other, and both are kept for later.
void TestModel::reusedQueriesInUseAreNeverHandedOutAgain()
{
    pgr::test::TempUser user;
    makeRows();
    const void* outerStatement = nullptr;
    const void* innerStatement = nullptr;
    {
        pgr::ReusedQuery outer(kFromSql);
        QVERIFY(outer.exec({{QStringLiteral(":FROM"), 1}}));
        outerStatement = statementOf(outer.query());
        QCOMPARE(texts(outer.query(), 1), QStringList{"a"});
        {
            pgr::ReusedQuery inner(kFromSql);
            QVERIFY(inner.exec({{QStringLiteral(":FROM"), 3}}));
            innerStatement = statementOf(inner.query());
            QVERIFY(innerStatement != outerStatement);
            QCOMPARE(texts(inner.query()), QStringList{"c"});
        }
        QCOMPARE(texts(outer.query()), (QStringList{"b", "c"}));
    }
    pgr::ReusedQuery first(kFromSql);
    pgr::ReusedQuery second(kFromSql);
    const QSet<const void*> kept{statementOf(first.query()), statementOf(second.query())};
    QCOMPARE(kept, (QSet<const void*>{outerStatement, innerStatement}));
    QVERIFY(first.exec({{QStringLiteral(":FROM"), 2}}));
    QVERIFY(second.exec({{QStringLiteral(":FROM"), 1}}));
    QCOMPARE(texts(first.query()), (QStringList{"b", "c"}));
    QCOMPARE(texts(second.query()), (QStringList{"a", "b", "c"}));
}

// A reader that stops halfway leaves no read open once it is done: the table
// can be changed, dropped, and written in a transaction that commits or rolls back.
void TestModel::reusedQueriesLeaveNoReadOpen()
{
    pgr::test::TempUser user;
    makeRows();
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    QSqlQuery q(db);
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 1}}));
        QCOMPARE(texts(reused.query(), 1), QStringList{"a"});
    }
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZR (Z_PK, ZTEXT) VALUES (4, 'd')")));
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 4}}));
        QCOMPARE(texts(reused.query(), 1), QStringList{"d"});
    }
    QVERIFY(db.rollback());
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("UPDATE ZR SET ZTEXT = 'B' WHERE Z_PK = 2")));
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 1}}));
        QCOMPARE(texts(reused.query(), 2), (QStringList{"a", "B"}));
    }
    QVERIFY(db.commit());
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 1}}));
        QCOMPARE(texts(reused.query(), 1), QStringList{"a"});
    }
    QVERIFY2(q.exec(QStringLiteral("DROP TABLE ZR")), qPrintable(q.lastError().text()));
    pgr::ReusedQuery gone(kFromSql);
    QVERIFY(!gone.exec({{QStringLiteral(":FROM"), 1}}));
}

void TestModel::reusedQueriesBindAsAFreshQuery_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("text") << QVariant(QStringLiteral("Perché 😀"));
    QTest::newRow("double") << QVariant(12.5);
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("long long") << QVariant(qint64(1) << 40);
    QTest::newRow("flag") << QVariant(true);
    QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3));
    QTest::newRow("invalid") << QVariant();
}

// Values, their types and nulls reach the statement as on a freshly prepared
// one, a placeholder used twice too; a placeholder the holder leaves unbound is
// what it is on a fresh statement, not the value of the previous holder.
void TestModel::reusedQueriesBindAsAFreshQuery()
{
    QFETCH(QVariant, value);
    pgr::test::TempUser user;
    const QString sql = QStringLiteral(
        "SELECT typeof(:A) || ':' || quote(:A) || ' ' || typeof(:B) || ':' || quote(:B) || ' ' || typeof(:A)");
    const auto fresh = [&sql](const QVariantMap& binds) {
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        return pgr::execBound(query, sql, binds) && query.next() ? query.value(0).toString() : QStringLiteral("failed");
    };
    const auto reused = [&sql](const QVariantMap& binds) {
        pgr::ReusedQuery query(sql);
        return query.exec(binds) && query.query().next() ? query.query().value(0).toString() : QStringLiteral("failed");
    };
    const QVariantMap both{{QStringLiteral(":A"), value}, {QStringLiteral(":B"), value}};
    const QVariantMap other{{QStringLiteral(":A"), QStringLiteral("x")}, {QStringLiteral(":B"), 5}};
    const QVariantMap onlyA{{QStringLiteral(":A"), value}};
    const QVariantMap onlyB{{QStringLiteral(":B"), value}};
    for (const QVariantMap& binds : {other, both, other, onlyA, other, onlyB, both, QVariantMap()})
        QCOMPARE(reused(binds), fresh(binds));
}

// Statements go with the opening of the connection they were prepared on: a
// closed and reopened database, or another user's, prepares its own.
void TestModel::reusedQueriesStayWithTheirOpening()
{
    const QString sql = QStringLiteral("SELECT ZTEXT FROM ZR ORDER BY Z_PK");
    {
        pgr::test::TempUser first(QStringLiteral("primo"));
        makeRows(QStringLiteral("1"));
        pgr::ReusedQuery reused(sql);
        QVERIFY(reused.exec());
        QCOMPARE(texts(reused.query()), (QStringList{"a1", "b1", "c1"}));
    }
    pgr::test::TempUser second(QStringLiteral("secondo"));
    makeRows(QStringLiteral("2"));
    {
        pgr::ReusedQuery reused(sql);
        QVERIFY(reused.exec());
        QCOMPARE(texts(reused.query()), (QStringList{"a2", "b2", "c2"}));
    }
    // Closed and opened again behind the records' back, even while one is held.
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.close();
    QVERIFY(db.open());
    {
        pgr::ReusedQuery reused(sql);
        QVERIFY(reused.exec());
        QCOMPARE(texts(reused.query(), 1), QStringList{"a2"});
        db.close();
        QVERIFY(db.open());
    }
    pgr::ReusedQuery reused(sql);
    QVERIFY(reused.exec());
    QCOMPARE(texts(reused.query()), (QStringList{"a2", "b2", "c2"}));
}

namespace {
// Where a change of the database is made.
enum class ChangedBy { ThisConnection, OtherConnection, OtherThread };

// Runs `statements` on the current user's database, through the records' own
// connection or a connection of its own, on this thread or another one.
bool change(const QStringList& statements, ChangedBy by)
{
    QSqlDatabase records = pgr::DbConfig::getInstance()->getDb();
    if (by == ChangedBy::ThisConnection) {
        QSqlQuery q(records);
        for (const QString& statement : statements) {
            if (!q.exec(statement))
                return false;
        }
        return true;
    }
    const QString path = records.databaseName();
    bool ok = false;
    const auto elsewhere = [&path, &statements, &ok] {
        const QString name = QStringLiteral("elsewhere");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ok = db.open();
            QSqlQuery q(db);
            for (const QString& statement : statements)
                ok = ok && q.exec(statement);
        }
        QSqlDatabase::removeDatabase(name);
    };
    if (by == ChangedBy::OtherConnection) {
        elsewhere();
    } else {
        std::unique_ptr<QThread> thread(QThread::create(elsewhere));
        thread->start();
        thread->wait();
    }
    return ok;
}

// The values of row 1 of `sql` read through a reused query, as texts; "failed"
// when the read fails.
QStringList reusedRow(const QString& sql, const void** statement = nullptr)
{
    pgr::ReusedQuery reused(sql);
    if (!reused.exec({{QStringLiteral(":PK"), 1}}) || !reused.query().next())
        return {QStringLiteral("failed")};
    if (statement)
        *statement = statementOf(reused.query());
    QStringList values;
    for (int i = 0; i < reused.query().record().count(); ++i)
        values << reused.query().value(i).toString();
    return values;
}
} // namespace

void TestModel::reusedQueriesFollowSchemaChanges_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<ChangedBy>("by");
    QTest::addColumn<QStringList>("expected");
    const QString listed = QStringLiteral("SELECT ZTEXT, Z_PK FROM ZS WHERE Z_PK = :PK");
    const QString all = QStringLiteral("SELECT * FROM ZS WHERE Z_PK = :PK");
    const QStringList failed{QStringLiteral("failed")};
    struct Change
    {
        const char* name;
        QStringList statements;
        QStringList listedRow;
        QStringList allRow;
    };
    const QList<Change> changes{
        {"add column",
         {QStringLiteral("ALTER TABLE ZS ADD COLUMN ZMORE TEXT DEFAULT 'm'")},
         {"a", "1"},
         {"1", "a", "o", "m"}},
        {"drop column", {QStringLiteral("ALTER TABLE ZS DROP COLUMN ZOLD")}, {"a", "1"}, {"1", "a"}},
        {"drop a column read", {QStringLiteral("ALTER TABLE ZS DROP COLUMN ZTEXT")}, failed, {"1", "o"}},
        {"recreate",
         {QStringLiteral("DROP TABLE ZS"),
          QStringLiteral("CREATE TABLE ZS (ZNEW TEXT, Z_PK INTEGER PRIMARY KEY, ZTEXT INTEGER)"),
          QStringLiteral("INSERT INTO ZS VALUES ('n', 1, 7)")},
         {"7", "1"},
         {"n", "1", "7"}},
        {"drop table", {QStringLiteral("DROP TABLE ZS")}, failed, failed},
    };
    const QList<std::pair<const char*, ChangedBy>> places{{"this connection", ChangedBy::ThisConnection},
                                                          {"other connection", ChangedBy::OtherConnection},
                                                          {"other thread", ChangedBy::OtherThread}};
    for (const Change& c : changes) {
        for (const auto& [place, by] : places) {
            QTest::addRow("%s, by %s, listed columns", c.name, place) << listed << c.statements << by << c.listedRow;
            QTest::addRow("%s, by %s, all columns", c.name, place) << all << c.statements << by << c.allRow;
        }
    }
}

// A statement kept before the schema changed, by whichever connection, never runs
// against the new one: it reads the table as it is now, or fails as a fresh
// query would.
void TestModel::reusedQueriesFollowSchemaChanges()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, statements);
    QFETCH(ChangedBy, by);
    QFETCH(QStringList, expected);
    pgr::test::TempUser user;
    QVERIFY(change({QStringLiteral("CREATE TABLE ZS (Z_PK INTEGER PRIMARY KEY, ZTEXT TEXT, ZOLD TEXT)"),
                    QStringLiteral("INSERT INTO ZS VALUES (1, 'a', 'o'), (2, 'b', 'p')")},
                   ChangedBy::ThisConnection));
    const QStringList before = sql.contains(QLatin1Char('*')) ? QStringList{"1", "a", "o"} : QStringList{"a", "1"};
    const void* first = nullptr;
    const void* again = nullptr;
    QCOMPARE(reusedRow(sql, &first), before);
    QCOMPARE(reusedRow(sql, &again), before);
    if (!sql.contains(QLatin1Char('*')))
        QCOMPARE(again, first); // kept
    QVERIFY(change(statements, by));
    QCOMPARE(reusedRow(sql, &first), expected);
    // Kept again as prepared now, and read the same.
    QCOMPARE(reusedRow(sql, &again), expected);
    if (!sql.contains(QLatin1Char('*')) && expected.size() > 1)
        QCOMPARE(again, first);
}

// Rows written by another connection are read through the same kept statement.
void TestModel::reusedQueriesOutliveDataChanges()
{
    pgr::test::TempUser user;
    makeRows();
    const void* first = nullptr;
    {
        pgr::ReusedQuery reused(kFromSql);
        QVERIFY(reused.exec({{QStringLiteral(":FROM"), 3}}));
        first = statementOf(reused.query());
        QCOMPARE(texts(reused.query()), QStringList{"c"});
    }
    QVERIFY(change({QStringLiteral("INSERT INTO ZR (Z_PK, ZTEXT) VALUES (4, 'd')")}, ChangedBy::OtherConnection));
    pgr::ReusedQuery reused(kFromSql);
    QVERIFY(reused.exec({{QStringLiteral(":FROM"), 3}}));
    QCOMPARE(statementOf(reused.query()), first);
    QCOMPARE(texts(reused.query()), (QStringList{"c", "d"}));
}

// A text that does not prepare fails with the database's error, each time.
void TestModel::reusedQueriesThatFailSayWhy()
{
    pgr::test::TempUser user;
    for (int i = 0; i < 2; ++i) {
        pgr::ReusedQuery reused(QStringLiteral("SELECT ZTEXT FROM ZNOTHERE"));
        QVERIFY(!reused.exec());
        QVERIFY(reused.query().lastError().text().contains(QStringLiteral("ZNOTHERE")));
    }
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
