#include "library/tocentry.h"
#include "library/tocrowmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// One row as the list shows it: "kind level indent gap title".
QStringList rowsOf(const TocRowModel& model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        const auto* entry = qobject_cast<TocEntry*>(at.data(TocRowModel::EntryRole).value<QObject*>());
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(at.data(TocRowModel::KindRole).toString())
                    .arg(at.data(TocRowModel::LevelRole).toInt())
                    .arg(at.data(TocRowModel::IndentRole).toInt())
                    .arg(at.data(TocRowModel::GapRole).toInt())
                    .arg(entry ? entry->title() : QStringLiteral("-"));
    }
    return rows;
}

} // namespace

class TestTocRowModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QObject> m_owner;
    TocEntry* m_first = nullptr;
    TocEntry* m_second = nullptr;
    TocEntry* m_bare = nullptr;

    // Two units, the first with headings of three levels (an indexed second-level
    // heading and one without an index) and a resource, the second with one heading, and
    // a unit with nothing under it.
    QList<QObject*> entries()
    {
        m_owner = std::make_unique<QObject>();
        QObject* owner = m_owner.get();
        const auto heading = [owner](const QString& title, const QString& index) {
            return TocEntry::createFromHeader(QStringLiteral("u1"), title, QString(), index, QStringLiteral("1"),
                                              owner);
        };
        m_first = TocEntry::createFromUnit(QStringLiteral("isbn"), QStringLiteral("u1"), QStringLiteral("U1"), owner);
        TocEntry* h1 = heading(QStringLiteral("H1"), QStringLiteral("1"));
        TocEntry* h11 = heading(QStringLiteral("H1.1"), QStringLiteral("1.1"));
        TocEntry* h12 = heading(QStringLiteral("H1.2"), QString());
        h11->addChild(heading(QStringLiteral("H1.1.1"), QString()));
        h12->addChild(heading(QStringLiteral("H1.2.1"), QString()));
        h1->addChild(h11);
        h1->addChild(h12);
        m_first->addChild(h1);
        m_first->addResource(TocEntry::createFromResource(QStringLiteral("r1"), QStringLiteral("u1"),
                                                          QStringLiteral("R1"), QString(), QString(), owner));
        m_second = TocEntry::createFromUnit(QStringLiteral("isbn"), QStringLiteral("u2"), QStringLiteral("U2"), owner);
        m_second->addChild(heading(QStringLiteral("H2"), QStringLiteral("2")));
        m_bare = TocEntry::createFromUnit(QStringLiteral("isbn"), QStringLiteral("u3"), QStringLiteral("U3"), owner);
        return {m_first, m_second, m_bare};
    }

private Q_SLOTS:
    // The rows of folded and unfolded units, their levels, indents and gaps as the list
    // draws them.
    void rowsOfTheEntries()
    {
        TocRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<QObject*> units = entries();
        m_second->setCollapsed(false);
        model.setEntries(units);
        QCOMPARE(model.entries(), units);
        QCOMPARE(rowsOf(model),
                 QStringList({"entry 0 10 8 U1", "entry 0 10 3 U2", "header 1 20 5 H2", "entry 0 10 5 U3"}));
        m_first->setCollapsed(false);
        QCOMPARE(rowsOf(model),
                 QStringList({"entry 0 10 3 U1", "header 1 20 3 H1", "header 2 45 3 H1.1", "header 3 75 3 H1.1.1",
                              "header 2 45 3 H1.2", "header 3 90 3 H1.2.1", "resource 0 20 5 R1", "entry 0 10 3 U2",
                              "header 1 20 5 H2", "entry 0 10 5 U3"}));
    }

    // Folding takes an entry's rows out at once and unfolding puts them in at once, the
    // entry's own row told of its new gap; the rows of the other entries stay.
    void foldingChangesTheRowsAtOnce()
    {
        TocRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEntries(entries());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        m_second->setCollapsed(false);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(inserted.first().at(2).toInt(), 2);
        m_first->setCollapsed(false);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        QCOMPARE(inserted.last().at(2).toInt(), 6);
        QCOMPARE(model.rowCount(), 10);
        m_first->setCollapsed(true);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(removed.first().at(2).toInt(), 6);
        QCOMPARE(rowsOf(model),
                 QStringList({"entry 0 10 8 U1", "entry 0 10 3 U2", "header 1 20 5 H2", "entry 0 10 5 U3"}));
        QCOMPARE(changed.size(), 3);
        // A unit with nothing under it has no rows to fold.
        m_bare->setCollapsed(false);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.rowCount(), 4);
    }

    // New entries replace the old ones, whose folding no longer reaches the model; an
    // entry gone while listed leaves an empty row, not a dangling one.
    void entriesReplacedAndGone()
    {
        TocRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEntries(entries());
        TocEntry* oldFirst = m_first;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setEntries({m_second});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(rowsOf(model), QStringList({"entry 0 10 8 U2"}));
        oldFirst->setCollapsed(false);
        QCOMPARE(model.rowCount(), 1);
        delete m_second;
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data(TocRowModel::EntryRole).value<QObject*>(), nullptr);
        QCOMPARE(model.entries(), QList<QObject*>({nullptr}));
    }
};

QTEST_MAIN(TestTocRowModel)
#include "tst_tocrowmodel.moc"
