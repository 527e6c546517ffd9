/*
 * Tests the Library: building books from stored volumes, keeping the open book, unit and page,
 * storing the last position, bookmarks, download requests and sorting. Fixtures write records into
 * a temporary user's database, and generateBooks turns them into Book, Chapter and Resource
 * objects, so records must be saved before that call. Downloads go to a fake downloader and end
 * when the test calls finish on it, where a text means failure. Signals are counted with spies,
 * and deferred writes are awaited by letting the event loop run.
 */
#include "fakes.h"
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/kitabooservices.h"
#include "library/library.h"
#include "library/resource.h"
#include "tests/support/testsupport.h"
#include "userdata/bookmark.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {
// Kitaboo readers for the test: units whose pgrid starts with "ok" are on disk
// and have the pages "<pgrid>-p1" and "<pgrid>-p2".
class FakeKitaboo : public KitabooServices
{
public:
    bool isPresent(const pgr::Unit& unit) override { return unit.getPgrid().startsWith(QLatin1String("ok")); }
    pgr::DocStructure docStructure(const pgr::Volume&, const pgr::Unit& unit) override
    {
        return pgr::DocStructure(unit.getPgrid(), QList<QString>{unit.getPgrid() + QStringLiteral("-p1"),
                                                                 unit.getPgrid() + QStringLiteral("-p2")});
    }
    // These three give empty answers; no check below looks at Kitaboo resources, repositories or
    // parsers.
    QList<QVariant> findResources(int, const QString&) override { return {}; }
    QMap<QString, QString> chapterRepository(const QString&, const QString&) override { return {}; }
    XmlParserInterface* createParser(const QDir&) override { return nullptr; }
};

// Makes page data from a number counted from 1: page("p2", 2) carries 1 as its zero-based
// counterpart, 2 as the number and "2" as text.
pgr::PageInfo page(const QString& pgrid, int number)
{
    return pgr::PageInfo(number - 1, number, 0, pgrid, QString::number(number), false, pgr::Left);
}
} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<FakeApiClient> m_client;
    // Holds no state, so one object serves all the tests and just its registration is renewed.
    FakeKitaboo m_kitaboo;

private Q_SLOTS:
    // The user must be open before a fixture writes records, and the client must exist before a
    // test sets its online state.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        FakeDownloader::install();
        m_client = std::make_unique<FakeApiClient>();
        KitabooServices::setInstance(&m_kitaboo);
    }
    // Each Library is a local of its test and is already destroyed here, so the client and the
    // user can go without leaving it behind.
    void cleanup()
    {
        KitabooServices::setInstance(nullptr);
        m_client.reset();
        m_user.reset();
    }

    void generateBooksOverVisibleVolumes()
    {
        BookFixture a(QStringLiteral("A"));
        BookFixture b(QStringLiteral("B"));
        BookFixture hidden(QStringLiteral("H"));
        hidden.volume.setIsHidden(true);
        // generateBooks reads the stored volumes, so the hidden flag has no effect until it is
        // saved.
        QVERIFY(hidden.volume.save());

        Library library;
        QStringList order;
        connect(&library, &Library::booksChanged, this, [&] { order << QStringLiteral("books"); });
        connect(&library, &Library::currentBookChanged, this, [&] { order << QStringLiteral("current"); });
        library.generateBooks();
        // The list is announced before the current book, so a listener to the second signal finds
        // the new books. The second signal comes even though no book was set.
        QCOMPARE(order, (QStringList{QStringLiteral("books"), QStringLiteral("current")}));
        QCOMPARE(library.length(), 2);
        QVERIFY(library.getBook(QStringLiteral("A")));
        QVERIFY(!library.getBook(QStringLiteral("H")));
        // getBook takes either an isbn or a volume id.
        QCOMPARE(library.getBook(b.volume.getId())->isbn(), QStringLiteral("B"));

        // The current book survives a rebuild as the new object of its volume.
        Book* old = library.getBook(QStringLiteral("B"));
        library.setCurrentBook(old);
        library.generateBooks();
        QVERIFY(library.currentBook());
        QVERIFY(library.currentBook() != old);
        QCOMPARE(library.currentBook()->isbn(), QStringLiteral("B"));
        // ... unless its volume is hidden now.
        b.volume.setIsHidden(true);
        QVERIFY(b.volume.save());
        library.generateBooks();
        QVERIFY(!library.currentBook());
        QCOMPARE(library.length(), 1);
    }

    // Each user has a database of their own, whose record ids start at 1: the
    // books made after a change of user are the new user's. Their first book is
    // not the one the previous user had open, and the unit and page on show
    // went with that book; the bookmarks are read again, now the new user's.
    void aChangeOfUserTakesNothingOfThePreviousUser()
    {
        BookFixture theirs(QStringLiteral("K"), QStringLiteral("kitaboo"));
        const pgr::Unit unit = theirs.addUnit(QStringLiteral("ok1"));
        Library library;
        library.generateBooks();
        library.setCurrentBook(library.getBook(QStringLiteral("K")));
        // Book, unit and page are set from the outside in, so that all three and a bookmark are
        // left over when the user changes.
        library.setCurrentUnit(unit);
        library.setCurrentPage(page(QStringLiteral("ok1-p2"), 2));
        library.addBookmark(unit, page(QStringLiteral("ok1-p2"), 2));
        QCOMPARE(library.bookmarks().size(), 1);

        // Switches the shared database while the same Library object lives on, still holding the
        // first user's book, unit and page.
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("bob")));
        BookFixture mine(QStringLiteral("B"), QStringLiteral("kitaboo"));
        mine.addUnit(QStringLiteral("ok1"));
        // The test depends on this: both volumes have the same id in different databases, so a
        // library that matched the open book by id alone would take B for the open K.
        QCOMPARE(mine.volume.getId(), theirs.volume.getId());
        // Created after the first user's bookmark was added, so it counts just what the rebuild
        // emits.
        QSignalSpy marks(&library, &Library::bookmarksChanged);
        library.generateBooks();
        QVERIFY(library.getBook(QStringLiteral("B")));
        QVERIFY(!library.currentBook());
        // -1 is the id of a unit without a record, which here means that no unit is open.
        QCOMPARE(library.currentUnit().getId(), -1);
        QVERIFY(library.currentUnit().getPgrid().isEmpty());
        QVERIFY(library.currentPage().pgrId().isEmpty());
        QCOMPARE(marks.count(), 1);
        QVERIFY(library.bookmarks().isEmpty());

        // The same user's books made again keep the open book, unit and page.
        library.setCurrentBook(library.getBook(QStringLiteral("B")));
        library.setCurrentUnit(mine.units.first());
        library.setCurrentPage(page(QStringLiteral("ok1-p1"), 1));
        library.generateBooks();
        QCOMPARE(library.currentBook()->isbn(), QStringLiteral("B"));
        QCOMPARE(library.currentUnit().getId(), mine.units.first().getId());
        QCOMPARE(library.currentPage().pgrId(), QStringLiteral("ok1-p1"));
        // Returns to the database of the user that init opened, so cleanup finds the state it
        // expects.
        QVERIFY(pgr::DbConfig::getInstance()->open(m_user->name()));
    }

    void removeBookKeepsCurrent()
    {
        BookFixture a(QStringLiteral("A"));
        Library library;
        library.generateBooks();
        Book* book = library.getBook(QStringLiteral("A"));
        library.setCurrentBook(book);
        QSignalSpy changed(&library, &Library::booksChanged);
        // Takes the book out of the lookup and the count, but the object stays alive and current,
        // so a reader that has it open can go on. No booksChanged is emitted.
        library.removeBook(QStringLiteral("A"));
        QCOMPARE(library.currentBook(), book);
        QVERIFY(!library.getBook(QStringLiteral("A")));
        QCOMPARE(library.length(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void lastViewedPageDeferredOncePerBurst()
    {
        Library library;
        // Emitted when the stored position is written, so its count tells how many writes a burst
        // of page turns causes.
        QSignalSpy written(pgr::PgConfig::getInstance(), &pgr::PgConfig::lastViewedVolumeChanged);
        QSignalSpy pageChanged(&library, &Library::currentPageChanged);
        library.setCurrentPage(page(QStringLiteral("p1"), 1));
        library.setCurrentPage(page(QStringLiteral("p2"), 2));
        library.setCurrentPage(page(QStringLiteral("p2"), 9)); // same pgrid: nothing
        library.setCurrentPage(page(QStringLiteral("p3"), 3));
        // Four calls give three changes, p1, p2 and p3, because the repeated p2 is ignored.
        QCOMPARE(pageChanged.count(), 3);
        // Nothing is written while the calls run. QTRY_COMPARE then lets the event loop turn, and
        // the single deferred write stores the last page, 3.
        QCOMPARE(written.count(), 0);
        QTRY_COMPARE(written.count(), 1);
        QVERIFY(!pgr::PgConfig::getInstance()->hasPendingWrites());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("last_viewed_page"), -1), 3);
    }

    // Whichever reader turns the page (the page view of a unit, the Kitaboo page), the
    // page number is stored with the unit it belongs to, in one deferred write: a unit
    // left at page 4 and a Kitaboo unit turned to page 2 leave the Kitaboo unit's pair,
    // never the first unit with the Kitaboo page.
    void lastViewedPageGoesWithItsUnit_data()
    {
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("page");
        // Units by pgrid, "" for no unit; the expected unit by its index in `units`, -1
        // for no unit.
        QTest::newRow("one unit") << QStringList{QStringLiteral("u1")} << QList<int>{4} << 0 << 4;
        QTest::newRow("a unit, then a Kitaboo unit")
            << QStringList{QStringLiteral("u1"), QStringLiteral("ok1")} << QList<int>{4, 2} << 1 << 2;
        QTest::newRow("a Kitaboo unit, then a unit")
            << QStringList{QStringLiteral("ok1"), QStringLiteral("u1")} << QList<int>{2, 4} << 1 << 4;
        QTest::newRow("a unit, then none")
            << QStringList{QStringLiteral("u1"), QString()} << QList<int>{4, 3} << -1 << 3;
    }
    void lastViewedPageGoesWithItsUnit()
    {
        QFETCH(QStringList, units);
        QFETCH(QList<int>, pages);
        QFETCH(int, unit);
        QFETCH(int, page);
        BookFixture pagora(QStringLiteral("A"));
        BookFixture kitaboo(QStringLiteral("K"), QStringLiteral("kitaboo"));
        QList<pgr::Unit> records;
        for (const QString& pgrid : std::as_const(units)) {
            // A default unit has the id -1, which the loop below reads as "no book open" and the
            // settings store as the unit.
            if (pgrid.isEmpty())
                records << pgr::Unit();
            else
                records << (pgrid.startsWith(QLatin1String("ok")) ? kitaboo : pagora).addUnit(pgrid);
        }
        Library library;
        library.generateBooks();
        pgr::PgConfig* settings = pgr::PgConfig::getInstance();
        for (int i = 0; i < records.size(); ++i) {
            const pgr::Unit& record = records.at(i);
            // Book and unit are set before the page, because turning the page stores its number
            // together with the unit that is current then.
            library.setCurrentBook(
                record.getId() < 0 ? nullptr : library.getBook(record.getPgrid().startsWith("ok") ? "K" : "A"));
            library.setCurrentUnit(record);
            // The leading :: is needed because the local int named page hides the helper function.
            library.setCurrentPage(::page(record.getPgrid() + QStringLiteral("-p%1").arg(pages.at(i)), pages.at(i)));
            // Neither goes before the other.
            QCOMPARE(settings->findOne(QStringLiteral("last_viewed_unit"), -100),
                     i == 0 ? -100 : (records.at(i - 1).getId()));
            QTRY_VERIFY(!settings->hasPendingWrites());
            QCOMPARE(settings->findOne(QStringLiteral("last_viewed_unit"), -100), record.getId());
            QCOMPARE(settings->findOne(QStringLiteral("last_viewed_page"), -100), pages.at(i));
        }
        // In the row "a unit, then a Kitaboo unit" the pages are 4 and 2, so the pair left at the
        // end is the unit ok1 with page 2.
        QCOMPARE(settings->findOne(QStringLiteral("last_viewed_unit"), -100), unit < 0 ? -1 : records.at(unit).getId());
        QCOMPARE(settings->findOne(QStringLiteral("last_viewed_page"), -100), page);
    }

    void currentPageRecordsPositionOnTheBook()
    {
        BookFixture fx(QStringLiteral("A"));
        Library library;
        library.generateBooks();
        library.setCurrentBook(library.getBook(QStringLiteral("A")));
        // This unit has no record. Its pgrid is enough, since the position is kept as text: unit
        // pgrid, colon, page pgrid.
        pgr::Unit unit;
        unit.setPgrid(QStringLiteral("u1"));
        library.setCurrentUnit(unit);
        library.setCurrentPage(page(QStringLiteral("p7"), 7));
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("last_viewed_volume"), -1), fx.volume.getId());
        // Read afresh from the database, which shows that the position was saved and not just set
        // on the book in memory.
        QCOMPARE(pgr::Volume().findById(fx.volume.getId()).getLastPageVisited(), QStringLiteral("u1:p7"));
        // The book's own flag follows later, through the event loop, so it has to be awaited.
        QTRY_VERIFY(library.getBook(QStringLiteral("A"))->lastViewed());
    }

    void bookmarks()
    {
        BookFixture fx(QStringLiteral("K"), QStringLiteral("kitaboo"));
        const pgr::Unit ok = fx.addUnit(QStringLiteral("ok1"));
        const pgr::Unit missing = fx.addUnit(QStringLiteral("no1"));
        Library library;
        library.generateBooks();
        library.setCurrentBook(library.getBook(QStringLiteral("K")));

        library.addBookmark(ok, page(QStringLiteral("ok1-p2"), 2));
        library.addBookmark(missing, page(QStringLiteral("no1-p1"), 1));
        QVariantList groups = library.bookmarks();
        // Bookmarks come grouped by volume: one group for K, with its entries in a list inside.
        QCOMPARE(groups.size(), 1);
        const QVariantList entries = groups.first().toMap().value(QStringLiteral("bookmarks")).toList();
        QCOMPARE(entries.size(), 1); // the unit that is not on disk is hidden
        QCOMPARE(entries.first().toMap().value(QStringLiteral("pageIndex")).toInt(), 2);
        QCOMPARE(groups.first().toMap().value(QStringLiteral("volume")).toInt(), fx.volume.getId());

        // Removing soft-deletes; adding again reuses the same row.
        const int key = pgr::Bookmark().findByPgrId(QStringLiteral("ok1-p2")).getId();
        // manageBookMarks is given just a page and takes the unit from the library, so the unit
        // must be current first.
        library.setCurrentUnit(ok);
        // Works as a toggle and returns whether the page is bookmarked afterwards: false here,
        // true on the second call.
        QVERIFY(!library.manageBookMarks(page(QStringLiteral("ok1-p2"), 2)));
        QVERIFY(!library.hasBoomark(page(QStringLiteral("ok1-p2"), 2)));
        QVERIFY(library.bookmarks().isEmpty() || library.bookmarks().size() == 0);
        QVERIFY(library.manageBookMarks(page(QStringLiteral("ok1-p2"), 2)));
        QCOMPARE(pgr::Bookmark().findByPgrId(QStringLiteral("ok1-p2")).getId(), key);
        QSqlQuery q;
        // Counts rows in the table itself, soft-deleted ones included, so a second row for the
        // same page would show up.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ZBOOKMARK WHERE ZPGRID='ok1-p2'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void requestsWithoutCurrentBookChangeNothing()
    {
        BookFixture fx(QStringLiteral("A"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 10);
        Library library;
        library.generateBooks();
        QSignalSpy marks(&library, &Library::bookmarksChanged);
        // No book was made current, so the request is dropped: no signal and no stored bookmark.
        library.addBookmark(u, page(QStringLiteral("x"), 1));
        QCOMPARE(marks.count(), 0);
        QVERIFY(!pgr::Bookmark().contains(QStringLiteral("x")));
        Chapter* chapter = library.getBook(QStringLiteral("A"))->chapters().first();
        library.downloadChapter(chapter);
        library.downloadResource(chapter->resourceList().first());
        // Null pointers are dropped in the same way and must not crash the library.
        library.downloadChapter(nullptr);
        library.downloadBookPages(nullptr);
        QVERIFY(!chapter->downloading());
    }

    void tooLittleDiskSpace()
    {
        BookFixture fx(QStringLiteral("A"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        // 1 << 60 is about 1.15 * 10^18 bytes, more than the disk has free, so the check fails
        // without filling anything. The cast is needed because a plain int cannot be shifted that
        // far.
        fx.addResource(u, QStringLiteral("base"), 10, false, false, qint64(1) << 60);
        Library library;
        library.generateBooks();
        Book* book = library.getBook(QStringLiteral("A"));
        library.setCurrentBook(book);
        QSignalSpy space(&library, &Library::diskSpaceError);
        library.downloadChapter(book->chapters().first());
        library.downloadResource(book->chapters().first()->resourceList().first());
        library.downloadBookPages(book);
        // One signal for each of the three kinds of request: chapter, resource and whole book. The
        // refusal comes before anything starts, so the book is not left marked as downloading.
        QCOMPARE(space.count(), 3);
        QVERIFY(space.first().first().toLongLong() > 0);
        QVERIFY(!book->downloading());
    }

    void offlineFailuresReportedOnce()
    {
        BookFixture fx(QStringLiteral("A"));
        for (const QString& p : {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}) {
            pgr::Unit& u = fx.addUnit(p);
            fx.addResource(u, QStringLiteral("base"), 10);
        }
        m_client->setOnlineState(false);
        Library library;
        library.generateBooks();
        Book* book = library.getBook(QStringLiteral("A"));
        library.setCurrentBook(book);
        QSignalSpy errors(&library, &Library::errorOccurredWhileDownloading);
        for (Chapter* c : book->chapters()) {
            library.downloadChapter(c);
            // The fake is found by unit id and exists once the request has started it; finishing
            // with a text reports a failure to the library.
            FakeDownloader::forUnit(c->unitID())->finish(QStringLiteral("offline"));
        }
        // Three chapters fail while offline, but the user hears of it once.
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("Download delle risorse fallito.")));

        // Back online and offline again: the next failure is reported again.
        m_client->setOnlineState(true);
        m_client->setOnlineState(false);
        library.downloadChapter(book->chapters().first());
        FakeDownloader::forUnit(book->chapters().first()->unitID())->finish(QStringLiteral("offline"));
        QCOMPARE(errors.count(), 2);

        // Online every failure is reported.
        m_client->setOnlineState(true);
        const int second = book->chapters().at(1)->unitID();
        library.downloadChapter(book->chapters().at(1));
        FakeDownloader::forUnit(second)->finish(QStringLiteral("x"));
        library.downloadChapter(book->chapters().at(1));
        FakeDownloader::forUnit(second)->finish(QStringLiteral("x"));
        // One from the first offline period, one from the second and two from the failures online
        // make four.
        QCOMPARE(errors.count(), 4);
    }

    // Each request that starts a download is answered once, whatever came before
    // it: a cancelled run (whose downloader reports no end), a second request while
    // the first runs, a request that found nothing to start.
    void oneReportPerStartedRequest_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("reports");
        // The number is how many errors the library emits after the one failure that ends the run.
        QTest::newRow("cancelled, asked again") << "cancel" << 1;
        QTest::newRow("asked twice while it runs") << "twice" << 1;
        QTest::newRow("a resource asked twice while it runs") << "resource twice" << 1;
        QTest::newRow("nothing to start, then fetched elsewhere") << "nothing" << 0;
    }
    void oneReportPerStartedRequest()
    {
        QFETCH(QString, before);
        QFETCH(int, reports);
        BookFixture fx(QStringLiteral("A"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        // In the "nothing" row the resource counts as already fetched, so the chapter request
        // finds nothing to start.
        fx.addResource(u, QStringLiteral("base"), 10, before == QLatin1String("nothing"));
        Library library;
        library.generateBooks();
        Book* book = library.getBook(QStringLiteral("A"));
        library.setCurrentBook(book);
        Chapter* chapter = book->chapters().first();
        Resource* base = chapter->resourceList().first();
        QSignalSpy errors(&library, &Library::errorOccurredWhileDownloading);
        if (before == QLatin1String("cancel")) {
            library.downloadChapter(chapter);
            // A cancelled run never reports an end, so its request must be forgotten here;
            // otherwise the next failure would be answered twice.
            chapter->cancelDownload();
            QVERIFY(!chapter->downloading());
            library.downloadChapter(chapter);
        } else if (before == QLatin1String("twice")) {
            library.downloadChapter(chapter);
            // Joins the run already going instead of adding a second answer to it.
            library.downloadChapter(chapter);
        } else if (before == QLatin1String("resource twice")) {
            library.downloadResource(base);
            library.downloadResource(base);
        } else {
            library.downloadChapter(chapter);
            QVERIFY(!chapter->downloading());
            // The reading screen fetches the archive itself and says its own failure.
            QVERIFY(base->download());
        }
        QVERIFY(chapter->downloading());
        // Downloads are keyed by unit, so this ends the run whether the chapter or its resource
        // was asked for.
        FakeDownloader::forUnit(u.getId())->finish(QStringLiteral("broken"));
        QVERIFY(!chapter->downloading());
        QCOMPARE(errors.count(), reports);
        // The next request is answered as the first.
        library.downloadChapter(chapter);
        FakeDownloader::forUnit(u.getId())->finish(QStringLiteral("broken"));
        // The first three rows go from one report to two. The "nothing" row stays at zero, as the
        // chapter request again starts nothing.
        QCOMPARE(errors.count(), reports + (before == QLatin1String("nothing") ? 0 : 1));
    }

    void wholeBookBeforeFirstSync()
    {
        BookFixture fx(QStringLiteral("A"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 10);
        Library library;
        library.generateBooks();
        Book* book = library.getBook(QStringLiteral("A"));
        QSignalSpy waiting(&library, &Library::booksIsWaitingSync);
        // No book is current here: a whole-book request goes by the book it is given. While online
        // and before a first sync it is answered with the waiting signal, and nothing starts.
        library.downloadBookPages(book);
        QCOMPARE(waiting.count(), 1);
        QVERIFY(!book->downloading());
        // Offline the same request starts the download.
        m_client->setOnlineState(false);
        library.downloadBookPages(book);
        // Still one: the offline request adds no waiting signal.
        QCOMPARE(waiting.count(), 1);
        QVERIFY(book->downloading());
        QVERIFY(library.anyBookDownloading());
    }

    void sorting()
    {
        BookFixture a(QStringLiteral("1"));
        a.volume.setTitle(QStringLiteral("¡Zeta"));
        a.volume.setAuthor(QStringLiteral("Bianchi"));
        QVERIFY(a.volume.save());
        BookFixture b(QStringLiteral("2"));
        b.volume.setTitle(QStringLiteral("Èlite"));
        b.volume.setAuthor(QStringLiteral("alberti"));
        QVERIFY(b.volume.save());
        BookFixture c(QStringLiteral("3"));
        c.volume.setTitle(QStringLiteral("alfa"));
        c.volume.setAuthor(QStringLiteral("Conti"));
        QVERIFY(c.volume.save());
        Library library;
        library.generateBooks();
        const auto isbns = [](const QList<Book*>& books) {
            QStringList out;
            for (Book* b : books)
                out << b->isbn();
            return out;
        };
        // The leading mark is skipped and È counts as E, so the order is alfa, Èlite, Zeta. By
        // plain character codes ¡Zeta would come before Èlite. Passing true reverses the order.
        QCOMPARE(isbns(library.sortByTitle()), (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
        QCOMPARE(isbns(library.sortByTitle(true)), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // Case is ignored: alberti, Bianchi, Conti. By character codes the lower-case alberti
        // would come last.
        QCOMPARE(isbns(library.sortByAuthors(false)), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}));
        QCOMPARE(library.currentPageViewLayoutLabel(), QStringLiteral("FitPage"));
        // Values outside the enumerations (from a cached page, say) are read safely.
        library.setCurrentPageLayouts(PageModeLayout(5), PageViewLayout(7));
        QCOMPARE(library.currentPageLayoutLabel(), QStringLiteral("double"));
        QVERIFY(library.currentPageViewLayoutLabel().isEmpty());
    }
};

QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
