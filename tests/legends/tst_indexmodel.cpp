/*
 * Checks the rows AutoMaticIndexModel builds from the shared store when a filter name is set: one
 * header, then for each unit with matching entries a heading followed by those entries. Every test
 * gets a fresh IndexBook from init(), makes a model with a title, sets the filter and reads the
 * rows back through their roles. Where a QAbstractItemModelTester is attached, a breach of Qt's
 * model rules while rows come and go fails the test too.
 */
#include "legends/automaticindexmodel.h"
#include "tests/legends/indexfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using pgr::test::IndexBook;
using pgr::test::SampleBook;

// The rows of an automatic index as the list model offers them.
class TestIndexModel : public QObject
{
    Q_OBJECT

    IndexBook m_book;

    // The role name must match roleNames() exactly: for an unknown name key() answers 0, which is
    // Qt::DisplayRole, and the result is an empty string.
    QString value(const AutoMaticIndexModel& model, int row, const char* role)
    {
        return model.data(model.index(row), model.roleNames().key(role)).toString();
    }

private Q_SLOTS:
    void init() { QVERIFY(m_book.install()); }
    void cleanup() { m_book.release(); }

    void headerUnitAndElementRows()
    {
        // The blanks around the title are deliberate: row 0 must show it trimmed, as "AUDIO".
        AutoMaticIndexModel model(QStringLiteral(" AUDIO "));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setFilterName(QStringLiteral("audio"));
        // Header; unit A and its track; unit B and its track; the third unit and its track.
        QCOMPARE(model.rowCount(), 7);
        // All seven rows must arrive in one insertion. Arguments 1 and 2 of the signal are the
        // first and last row, hence 0 and 6.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 6);

        QCOMPARE(value(model, 0, "title"), QStringLiteral("AUDIO"));
        QVERIFY(model.data(model.index(0), model.roleNames().key("header")).toBool());
        QCOMPARE(value(model, 1, "unitTitle"), QStringLiteral("Unità 1"));
        QCOMPARE(value(model, 1, "title"), QStringLiteral("Unità 1"));
        QCOMPARE(value(model, 1, "unitPgrid"), SampleBook::unitA());
        QCOMPARE(value(model, 2, "title"), QStringLiteral("Lettura"));
        // An empty unitTitle tells an entry's row from a unit's heading, which carries its title
        // under both roles.
        QCOMPARE(value(model, 2, "unitTitle"), QString());
        QCOMPARE(value(model, 2, "resourceType"), QStringLiteral("audio"));
        QCOMPARE(value(model, 2, "resourcePgrid"), QStringLiteral("aud1"));
        QCOMPARE(value(model, 2, "pagePgrid"), QStringLiteral("a-p2"));
        QCOMPARE(value(model, 2, "pageLabel"), QStringLiteral("2"));
        QCOMPARE(value(model, 2, "assetPath"), QStringLiteral("lettura.mp3"));
        QCOMPARE(value(model, 2, "packageName"), QStringLiteral("audio.zip"));
        QCOMPARE(value(model, 2, "icon"), QStringLiteral("audio"));
        // A track without a title shows the index type.
        QCOMPARE(value(model, 4, "title"), QStringLiteral("audio"));
        QCOMPARE(model.getModelAt(2).value(QStringLiteral("resourcePgrid")).toString(), QStringLiteral("aud1"));
        QVERIFY(model.getModelAt(99).isEmpty());
    }

    void rolesAndInvalidAnswers()
    {
        AutoMaticIndexModel model(QStringLiteral("AUDIO"));
        model.setFilterName(QStringLiteral("audio"));
        const QHash<int, QByteArray> roles = model.roleNames();
        // The numbers are fixed, not just the names: 257 is Qt::UserRole + 1, and thirteen roles
        // counted from there end at 269.
        QCOMPARE(roles.size(), 13);
        QCOMPARE(roles.value(257), QByteArray("title"));
        QCOMPARE(roles.value(266), QByteArray("header"));
        QCOMPARE(roles.value(268), QByteArray("icon"));
        QCOMPARE(roles.value(269), QByteArray("subtitles"));
        // A header has no icon; 270 is no role; rows past the end answer nothing.
        QVERIFY(!model.data(model.index(0), 268).isValid());
        QVERIFY(!model.data(model.index(2), 270).isValid());
        QVERIFY(!model.data(model.index(2), Qt::DisplayRole).isValid());
        AutoMaticIndexModel shorter(QStringLiteral("VIDEO"));
        shorter.setFilterName(QStringLiteral("video"));
        QCOMPARE(shorter.rowCount(), 3);
        QVERIFY(!shorter.data(model.index(5), 257).isValid());
        // The parent is ignored: asked for the children of row 1, the model still answers its full
        // count.
        QCOMPARE(model.rowCount(model.index(1)), model.rowCount());
    }

    // A type without entries gives no header either, although the model was given a title.
    void noEntriesNoRows()
    {
        AutoMaticIndexModel model(QStringLiteral("PDF"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilterName(QStringLiteral("pdf"));
        QCOMPARE(model.rowCount(), 0);
    }

    void aSecondFilterReplacesTheRows()
    {
        AutoMaticIndexModel model(QStringLiteral("X"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilterName(QStringLiteral("audio"));
        // Attached after the first fill, so the one signal it counts is the audio rows leaving
        // together.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setFilterName(QStringLiteral("video"));
        QCOMPARE(removed.size(), 1);
        // Header, unit A, its video; unit B holds none.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(value(model, 2, "subtitles"), QStringLiteral("sottotitoli"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below.
QTEST_MAIN(TestIndexModel)
#include "tst_indexmodel.moc"
