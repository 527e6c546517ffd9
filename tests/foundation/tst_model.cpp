#include "foundation/dbconfig.h"
#include "foundation/model.h"
#include "foundation/preparedstatements.h"
#include "tests/support/testsupport.h"

#include <QSqlQuery>
#include <QTest>

namespace {
// A record of a real table, as the record classes are.
class Row : public pgr::Model
{
public:
    explicit Row(int id = -1, const QString& table = QStringLiteral("ZBOOKMARK")) : Model(id, table) {}
};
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

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
