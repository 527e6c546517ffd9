/*
 * Drives BookListModel, the filtered and sorted list of books behind a shelf, against a real
 * Library built from five stored volumes. Before a test runs, init() saves the volumes for a
 * temporary user, hands their metadata to a fake client, records the last viewed volume and then
 * generates the books, so the data is in place when a model is built. Tests get their model from
 * makeModel(), change its search, tab, subjects or order, and compare the ISBNs of its rows
 * through isbns(). The last viewed book sits in a header list instead of the rows while no search
 * is active, which explains why many expectations have four books and not five.
 */
#include "fakes.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "library/book.h"
#include "library/booklistmodel.h"
#include "library/library.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// One line of fixture data. init() stores isbn, title, author, related and favorite in a volume,
// while publisher, topic, level and stamp go to the fake client. Title, author, topic and level
// are decoded as UTF-8; isbn and related pass through QLatin1String and must stay plain ASCII.
struct Shelf
{
    // Keys the metadata and identifies the book in the expectations, so it has to be unique among
    // the rows.
    const char* isbn;
    const char* title;
    const char* author;
    const char* related;
    // Hiding publisher 1 removes three books and leaves those of 2 and 7.
    int publisher;
    const char* topic;
    const char* level;
    // Larger is newer. The default order shows 50, 40, 30 and 10, while 20 belongs to the book in
    // the header list.
    int stamp;
    bool favorite;
};

// Five books; "D4" is the last viewed one.
const Shelf kShelf[] = {
    {"9788812345671", "L’arte moderna", "Rossi", "", 1, "Arte", "Medie", 50, false},
    {"9788800000002", "L'arte antica", "Bianchi", "", 1, "Arte", "Superiori", 40, true},
    {"9788800000003", "Perché la storia", "Verdi", "9791112223334", 2, "Storia", "Medie", 30, false},
    {"D4", "Zoologia", "Conti", "", 1, "Scienze", "Medie", 20, false},
    {"9788800000005", "Geografia", "Èrcole", "", 7, "Geografia", "Medie", 10, true},
};

// Reads the rows from top to bottom through data(), as a view would, so a comparison checks order
// as well as content. Each row must hold a Book, because the pointer is used directly.
QStringList isbns(const BookListModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r), BookListModel::BookRole).value<Book*>()->isbn();
    return out;
}
} // namespace

// Qt Test runs init() and cleanup() around each data row as well as each plain test, so every row
// starts from a new user, client and library.
class TestBookListModel : public QObject
{
    Q_OBJECT

private:
    // Created first and released last, so the temporary user is still there while the library
    // built from its volumes is destroyed.
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<FakeApiClient> m_client;
    // Models take this as a raw pointer and must not outlive it. They are locals of the test
    // functions, so they are gone before cleanup() resets it.
    std::unique_ptr<Library> m_library;

    std::unique_ptr<BookListModel> makeModel()
    {
        auto model = std::make_unique<BookListModel>(nullptr, m_library.get());
        // A short delay keeps the waits for searchFilterChanged brief and still goes through the
        // delayed path.
        model->setSearchDelay(20);
        // The tester is a child of the model and is deleted with it, so no pointer is kept. In
        // QtTest mode a breach of the item model contract, such as wrong row counts around an
        // insertion, fails the running test.
        new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model.get());
        return model;
    }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        // A check that fails in init() makes Qt Test skip the test function, so nothing runs
        // without an opened user.
        QVERIFY(m_user->opened());
        FakeDownloader::install();
        m_client = std::make_unique<FakeApiClient>();
        int lastViewedId = -1;
        for (const Shelf& s : kShelf) {
            // The fixture lives for one pass of the loop. What the library finds later is what
            // save() stored, so the fields are set before that call.
            BookFixture fx(QLatin1String(s.isbn));
            fx.volume.setTitle(QString::fromUtf8(s.title));
            fx.volume.setAuthor(QString::fromUtf8(s.author));
            fx.volume.setRelatedIsbns(QLatin1String(s.related));
            fx.volume.setFavorite(s.favorite);
            QVERIFY(fx.volume.save());
            // Topic and level come back joined in the subject filter: "Arte!Medie" fits the first
            // book but not the second, whose level is "Superiori".
            m_client->metadata.insert(QLatin1String(s.isbn),
                                      {{QStringLiteral("publisherID"), s.publisher},
                                       {QStringLiteral("topic"), QString::fromUtf8(s.topic)},
                                       {QStringLiteral("level"), QString::fromUtf8(s.level)},
                                       {QStringLiteral("publish_timestamp"), s.stamp}});
            if (QLatin1String(s.isbn) == QLatin1String("D4"))
                lastViewedId = fx.volume.getId();
        }
        // Makes "D4" the book that an unfiltered shelf shows in newbooks() and not among its rows.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_volume"), lastViewedId);
        m_library = std::make_unique<Library>();
        // Has to follow the saved volumes and the metadata, since the books are made from them.
        m_library->generateBooks();
        // Global state that no fixture object owns, so it is set again before each test.
        Globals::dvdMode = false;
    }
    void cleanup()
    {
        m_library.reset();
        m_client.reset();
        m_user.reset();
    }

    void defaults()
    {
        auto model = makeModel();
        QCOMPARE(model->getMainFilter(), QStringLiteral("all"));
        // Order 4 sorts by falling publish timestamp.
        QCOMPARE(model->booksOrder(), 4);
        QCOMPARE(model->getTopicFilter(), QStringLiteral("Tutte le materie"));
        // Newest first; the last viewed book heads the header row, not the grid.
        QCOMPARE(isbns(*model), (QStringList{QStringLiteral("9788812345671"), QStringLiteral("9788800000002"),
                                             QStringLiteral("9788800000003"), QStringLiteral("9788800000005")}));
        QCOMPARE(model->newbooks().size(), 1);
        QCOMPARE(qobject_cast<Book*>(model->newbooks().first())->isbn(), QStringLiteral("D4"));
        QCOMPARE(model->lastBook()->isbn(), QStringLiteral("D4"));
    }

    // Each row gives a value for all four filters, so one can vary while the others stay neutral:
    // empty search, tab "all", the catch-all subject and no hidden publisher. The expected lists
    // are in the default order, newest first.
    void filters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("mainFilter");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<QString>("hiddenPublisher");
        QTest::addColumn<QStringList>("expected");
        // Nothing follows the exclamation mark, so no level is asked for. Unlike an empty list,
        // this value keeps the last viewed book out of the rows.
        const QStringList all{QStringLiteral("Tutte le materie!")};
        // The first title is written with a curly apostrophe and the second with a straight one. A
        // straight apostrophe in the search finds the curly title alone.
        QTest::newRow("straight apostrophe finds curly only")
            << QStringLiteral("l'arte") << "all" << all << QString() << QStringList{QStringLiteral("9788812345671")};
        QTest::newRow("curly apostrophe finds both")
            << QStringLiteral("l’arte") << "all" << all << QString()
            << QStringList{QStringLiteral("9788812345671"), QStringLiteral("9788800000002")};
        // "PERCHE" finds "Perché", so both case and accents are ignored.
        QTest::newRow("accents folded") << QStringLiteral("PERCHE") << "all" << all << QString()
                                        << QStringList{QStringLiteral("9788800000003")};
        QTest::newRow("accented author") << QStringLiteral("èrcole") << "all" << all << QString()
                                         << QStringList{QStringLiteral("9788800000005")};
        // The words may match in different fields: "arte" in the title, "rossi" in the author.
        // "L'arte antica" has the first word but is by Bianchi, so it drops out.
        QTest::newRow("two words") << QStringLiteral("arte rossi") << "all" << all << QString()
                                   << QStringList{QStringLiteral("9788812345671")};
        // The digits 234 stand in the middle of 9788812345671 and in no other ISBN of the shelf.
        QTest::newRow("isbn word of three digits") << QStringLiteral("234") << "all" << all << QString()
                                                   << QStringList{QStringLiteral("9788812345671")};
        // 67 is also part of 9788812345671, but two characters are too few to be looked up in an
        // ISBN, and no title or author contains them.
        QTest::newRow("short word never in the isbn") << QStringLiteral("67") << "all" << all << QString()
                                                      << QStringList{};
        QTest::newRow("related isbn") << QStringLiteral("9791112223334") << "all" << all << QString()
                                      << QStringList{QStringLiteral("9788800000003")};
        // Three blanks hold no word to match, so the rows are the same four as without a search
        // and "D4" is not among them.
        QTest::newRow("blanks only filter nothing, last viewed in the grid")
            << QStringLiteral("   ") << "all" << all << QString()
            << QStringList{QStringLiteral("9788812345671"), QStringLiteral("9788800000002"),
                           QStringLiteral("9788800000003"), QStringLiteral("9788800000005")};
        QTest::newRow("favourites tab") << QString() << "favorites" << all << QString()
                                        << QStringList{QStringLiteral("9788800000002"), QStringLiteral("9788800000005")};
        QTest::newRow("unknown tab shows nothing") << QString() << "other" << all << QString() << QStringList{};
        QTest::newRow("subject") << QString() << "all" << QStringList{QStringLiteral("Arte!Medie")} << QString()
                                 << QStringList{QStringLiteral("9788812345671")};
        // An empty list lets "D4" into the rows, between the stamps 30 and 10, which gives five
        // rows where the catch-all subject gives four.
        QTest::newRow("no subjects let all pass") << QString() << "all" << QStringList{} << QString()
                                                  << QStringList{QStringLiteral("9788812345671"),
                                                                 QStringLiteral("9788800000002"),
                                                                 QStringLiteral("9788800000003"), QStringLiteral("D4"),
                                                                 QStringLiteral("9788800000005")};
        QTest::newRow("hidden publisher") << QString() << "all" << all << QStringLiteral("1")
                                          << QStringList{QStringLiteral("9788800000003"), QStringLiteral("9788800000005")};
    }
    void filters()
    {
        QFETCH(QString, search);
        QFETCH(QString, mainFilter);
        QFETCH(QStringList, subjects);
        QFETCH(QString, hiddenPublisher);
        QFETCH(QStringList, expected);
        // Written before makeModel(), so the model is built with the publisher already hidden.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("publisher_account_incorrect"), hiddenPublisher);
        auto model = makeModel();
        model->setMainFilter(mainFilter);
        model->on_topicFilterChanged(subjects);
        // applyFilter() works at once, without the search delay, so the rows can be compared
        // straight after it.
        model->applyFilter(search);
        QCOMPARE(isbns(*model), expected);
    }

    // Short text is ignored while no search is set, but text shortened from a longer search does
    // run the filter. The spy on searchFilterChanged counts the filter runs.
    void typingStartsAtTheThirdCharacter()
    {
        auto model = makeModel();
        QSignalSpy searched(model.get(), qOverload<QString>(&BookListModel::searchFilterChanged));
        QSignalSpy lastBook(model.get(), &BookListModel::lastBookChanged);
        model->setStringFilter(QStringLiteral("z"));
        model->setStringFilter(QStringLiteral("zo"));
        QVERIFY(model->getStringFilter().isEmpty());
        model->setStringFilter(QStringLiteral("zoo"));
        // The text is stored at once and the filter run waits. "zoo" and "zool" fall within one
        // delay, so a single signal carries the later text.
        model->setStringFilter(QStringLiteral("zool"));
        QCOMPARE(model->getStringFilter(), QStringLiteral("zool"));
        QVERIFY(searched.wait());
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched.first().first().toString(), QStringLiteral("zool"));
        // Filtered: the header row is empty and the last viewed book is a row.
        QCOMPARE(isbns(*model), QStringList{QStringLiteral("D4")});
        QVERIFY(model->newbooks().isEmpty());

        // Clearing the search brings the header row back, and says so.
        model->setStringFilter(QString());
        QVERIFY(searched.wait());
        QCOMPARE(model->newbooks().size(), 1);
        // The spy has listened since before the first search, so setting a search and clearing it
        // give one notice together.
        QCOMPARE(lastBook.count(), 1);
        QVERIFY(!isbns(*model).contains(QStringLiteral("D4")));
        model->setStringFilter(QStringLiteral("zool"));
        QVERIFY(searched.wait());

        // Deleting down to two characters runs the filter again after the delay.
        model->setStringFilter(QStringLiteral("zo"));
        QVERIFY(searched.wait());
        QCOMPARE(searched.last().first().toString(), QStringLiteral("zo"));
        const int runs = int(searched.count());
        // Repeating the current text does not emit within the call.
        model->setStringFilter(QStringLiteral("zo"));
        QCOMPARE(searched.count(), runs);
    }

    // A filter word counts as a search, so "D4" is among the rows: "version:abc" excludes nothing
    // and shows all five books, not four. "volume:ab" is looked up as ordinary text, which no book
    // contains.
    void developerWords_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("rows");
        QTest::newRow("version match") << QStringLiteral("version:2.5") << 1;
        QTest::newRow("version no match") << QStringLiteral("version:9") << 0;
        QTest::newRow("version not a number counts as matched") << QStringLiteral("version:abc") << 5;
        QTest::newRow("short volume word is plain text") << QStringLiteral("volume:ab") << 0;
    }
    void developerWords()
    {
        QFETCH(QString, search);
        QFETCH(int, rows);
        pgr::Volume v = pgr::Volume().findByIsbn(QStringLiteral("D4")).first();
        v.setVersion(2.5);
        QVERIFY(v.save());
        // Generates the books again from the stored volumes so that the new version is in them.
        m_library->generateBooks();
        pgr::DeveloperMode::getInstance()->setModeEnabled(true);
        auto model = makeModel();
        model->applyFilter(search);
        // Switched off before the comparison, because a failing QCOMPARE returns from the function
        // and would leave the mode on for the tests that follow.
        pgr::DeveloperMode::getInstance()->setModeEnabled(false);
        QCOMPARE(model->rowCount(), rows);
    }

    void orderAndReset()
    {
        auto model = makeModel();
        // Order 0 sorts by title: Geografia, L'arte antica, L’arte moderna, Perché la storia.
        model->orderBy(0);
        // The order is also saved in the configuration, as text, where a model built later finds
        // it.
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("bookshelf_ordered_by"), QString()),
                 QStringLiteral("0"));
        QCOMPARE(isbns(*model), (QStringList{QStringLiteral("9788800000005"), QStringLiteral("9788800000002"),
                                             QStringLiteral("9788812345671"), QStringLiteral("9788800000003")}));
        model->reset();
        QCOMPARE(model->rowCount(), 0);
        // A rebuild of the library refreshes the shelf.
        m_library->generateBooks();
        // No call on the model is needed: it follows the library's rebuild by itself, with "D4" in
        // the header list again.
        QCOMPARE(model->rowCount(), 4);
    }

    // Every change reaches the view as removed, moved and inserted rows, never a
    // reset, and leaves the rows a model built afresh for the same state shows.
    void changesAreRowDiffs()
    {
        auto model = makeModel();
        // The spies are not cleared between steps, so the numbers expected below are running
        // totals.
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
        QString search;
        QStringList subjects{QStringLiteral("Tutte le materie!")};
        // Builds a second model in the state the first should be in. It captures search and
        // subjects by reference, so these must be updated before the comparison. The tab is read
        // from the model, and the order needs no call because orderBy() saves it in the
        // configuration.
        auto same = [&]() {
            auto fresh = makeModel();
            fresh->setMainFilter(model->getMainFilter());
            fresh->on_topicFilterChanged(subjects);
            fresh->applyFilter(search);
            return isbns(*fresh);
        };
        // Rows whose books stay keep their persistent index.
        const QPersistentModelIndex storia = model->index(2);
        QCOMPARE(storia.data(BookListModel::BookRole).value<Book*>()->isbn(), QStringLiteral("9788800000003"));

        // A search brings the last viewed book from the header row into the rows;
        // a narrower one only removes rows; an empty one inserts them back.
        search = QStringLiteral("a");
        // The minimum of three characters belongs to setStringFilter(); applyFilter() accepts a
        // single letter. All five titles contain an "a", so nothing is filtered out.
        model->applyFilter(search);
        QCOMPARE(isbns(*model), same());
        QCOMPARE(isbns(*model),
                 (QStringList{QStringLiteral("9788812345671"), QStringLiteral("9788800000002"),
                              QStringLiteral("9788800000003"), QStringLiteral("D4"), QStringLiteral("9788800000005")}));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 1); // the last viewed book leaves the header row
        search = QStringLiteral("arte");
        model->applyFilter(search);
        QCOMPARE(isbns(*model), same());
        QCOMPARE(model->rowCount(), 2);
        // Rows 2 to 4 are neighbours and go in one run, so three lost rows give one signal.
        QCOMPARE(removed.count(), 1);
        // This index pointed at one of the removed rows, which makes Qt invalidate it.
        QVERIFY(!storia.isValid());
        search = QString();
        model->applyFilter(search);
        QCOMPARE(isbns(*model), same());
        // The books with stamps 30 and 10 return side by side after the two rows that stayed: one
        // run, the second insertion in all.
        QCOMPARE(inserted.count(), 2);

        // Another tab keeps the order; the sort order moves the rows that stay.
        const QPersistentModelIndex geografia = model->index(3);
        model->setMainFilter(QStringLiteral("favorites"));
        QCOMPARE(isbns(*model), same());
        // Favourites keep rows 1 and 3 of four. Rows 0 and 2 are not adjacent and go separately,
        // so the total rises from 1 to 3.
        QCOMPARE(removed.count(), 3); // two runs of neighbours
        QCOMPARE(geografia.row(), 1);
        model->orderBy(0);
        QCOMPARE(isbns(*model), same());
        // Sorting swaps the two remaining rows, reported as one layout change, and the persistent
        // index follows its book from row 1 to row 0.
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(geografia.row(), 0);
        QCOMPARE(geografia.data(BookListModel::BookRole).value<Book*>()->isbn(), QStringLiteral("9788800000005"));
        model->setMainFilter(QStringLiteral("all"));
        QCOMPARE(isbns(*model), same());
        subjects = QStringList{QStringLiteral("Arte!Medie"), QStringLiteral("Storia!Medie")};
        model->on_topicFilterChanged(subjects);
        QCOMPARE(isbns(*model), same());
        QCOMPARE(resets.count(), 0);
    }

    // A rebuilt library brings new book objects: the rows follow them, with no reset.
    void rebuiltLibraryReplacesTheRows()
    {
        auto model = makeModel();
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);
        const QStringList before = isbns(*model);
        // Kept to compare addresses. The rebuild replaces the books, so this pointer must not be
        // dereferenced afterwards.
        const Book* first = model->data(model->index(0), BookListModel::BookRole).value<Book*>();
        m_library->generateBooks();
        QCOMPARE(isbns(*model), before);
        QVERIFY(model->data(model->index(0), BookListModel::BookRole).value<Book*>() != first);
        QCOMPARE(model->data(model->index(0), BookListModel::BookRole).value<Book*>(),
                 m_library->sortByNewest().first());
        QCOMPARE(resets.count(), 0);
    }
};

// Supplies main(). The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestBookListModel)
#include "tst_booklistmodel.moc"
