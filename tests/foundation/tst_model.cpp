#include "foundation/dbconfig.h"
#include "foundation/model.h"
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
};

void TestModel::newIdsAreBraceless()
{
    const QString a = pgr::Model::newPgrId();
    const QString b = pgr::Model::newPgrId();
    QVERIFY(a != b);
    QCOMPARE(a.size(), 36);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")).match(a).hasMatch());
}

void TestModel::pgridCleaning_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "ab-1" << "ab-1";
    QTest::newRow("braces") << "{ab-1}" << "ab-1";
    QTest::newRow("blanks and braces") << "  {ab-1} " << "ab-1";
    QTest::newRow("inner braces") << "a{b}c" << "abc";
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

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
