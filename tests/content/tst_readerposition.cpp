/*
 * Checks reader state held in three process-wide singletons: the link history, the current content
 * reference with its ISBN list, and the last search. That state outlives a test function, so the
 * tests clear it first or count on no earlier function having set it, which makes their order
 * matter. The sample book is installed once, before the first test, and gives the page reference
 * table its units and pages.
 */
#include "content/contentreference.h"
#include "content/history.h"
#include "content/searchresults.h"
#include "samplebook.h"
#include "tests/support/testsupport.h"

#include <QLoggingCategory>
#include <QTest>

using pgr::test::SampleBook;

class TestReaderPosition : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("default.debug=false\ndefault.info=false\npgr.*.debug=false\npgr.*.info=false"));
        // The user comes first because the book is installed for the current user. The book object
        // ends with this function, yet pageReference still needs the units and pages it installed.
        user = std::make_unique<pgr::test::TempUser>();
        SampleBook book;
        QVERIFY(book.install());
    }

    void cleanupTestCase() { user.reset(); }

    void historyIsLastInFirstOut()
    {
        pgr::History& history = pgr::History::getInstance();
        history.clear();
        QVERIFY(history.empty());
        // Popping an empty history is allowed: it answers (-1, -1) and leaves the history empty.
        // Equal neighbours are kept, so (4, 2) pushed twice comes back twice before (3, 10).
        QCOMPARE(history.popLink(), qMakePair(-1, -1));
        QVERIFY(history.empty());
        history.pushLink(3, 10);
        history.pushLink(4, 2);
        history.pushLink(4, 2);
        QCOMPARE(history.popLink(), qMakePair(4, 2));
        QCOMPARE(history.popLink(), qMakePair(4, 2));
        QCOMPARE(history.popLink(), qMakePair(3, 10));
        QVERIFY(history.empty());
        history.pushLink(1, 1);
        history.clear();
        QVERIFY(history.empty());
    }

    void positionDefaultsAndIsbns()
    {
        pgr::ContentReference& ref = pgr::ContentReference::getInstance();
        QCOMPARE(ref.getUnit(), -1);
        QCOMPARE(ref.getContentReference(), qMakePair(0, 0));
        ref.addIsbn(QStringLiteral("a"));
        ref.addIsbn(QStringLiteral("b"));
        // Positions outside the list are ignored: with two ISBNs, -1 and 2 both leave a and b in
        // place, and 0 then removes a alone.
        int outside = -1;
        ref.removeIsbn(outside);
        outside = 2;
        ref.removeIsbn(outside);
        QCOMPARE(ref.isbnBooks(), QList<QString>({"a", "b"}));
        int first = 0;
        ref.removeIsbn(first);
        QVERIFY(!ref.contains(QStringLiteral("a")));
        QVERIFY(ref.contains(QStringLiteral("b")));

        pgr::SearchResults& search = pgr::SearchResults::getInstance();
        search.setSearchResults(0, QStringLiteral("acqua"), {3, 7});
        // A second search replaces the first instead of joining it: the result is 5, not 3, 7, 5.
        search.setSearchResults(0, QStringLiteral("aria"), {5});
        QCOMPARE(search.getSearchResult(), QList<int>({5}));
        search.clean();
        QVERIFY(search.empty());
        QVERIFY(search.getLastSearch().isNull());
        QCOMPARE(search.getLastSearchedUnit(), -1);
    }

    void pageReference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("pgrid");
        QTest::newRow("already a pgrid") << "a-p1"
                                         << "a-p1";
        QTest::newRow("empty") << ""
                               << "";
        // The numbers after the type count from 0, unit first and then page, so 0.0 is the first
        // page of unit A. A reference that cannot be resolved gives an empty string, as page 40
        // does below.
        QTest::newRow("unit 1 page 2") << "book9788800000017/type.1.2"
                                       << "b-p4";
        QTest::newRow("unit 0 page 0, blanks around the ISBN") << "book 9788800000017 /type.0.0"
                                                               << "a-p1";
        QTest::newRow("page out of range") << "book9788800000017/type.0.40"
                                           << "";
        QTest::newRow("unit not in the catalogue") << "book9788800000017/type.2.0"
                                                   << "";
        QTest::newRow("unit out of range") << "book9788800000017/type.9.0"
                                           << "";
        QTest::newRow("unknown ISBN") << "book9780000000000/type.0.0"
                                      << "";
        QTest::newRow("no separator") << "book9788800000017type.0.0"
                                      << "";
        QTest::newRow("no book marker") << "9788800000017/type.0.0"
                                        << "";
        QTest::newRow("no positions") << "book9788800000017/type."
                                      << "";
    }

    void pageReference()
    {
        QFETCH(QString, reference);
        QFETCH(QString, pgrid);
        QCOMPARE(pgr::ContentReference::getInstance().getPageReference(reference), pgrid);
    }
};

QTEST_GUILESS_MAIN(TestReaderPosition)
#include "tst_readerposition.moc"
