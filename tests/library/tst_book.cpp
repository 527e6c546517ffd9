/*
 * Tests Book against catalogue rows written by BookFixture, with fakes in place of the network
 * parts. The download tests start downloadAllPages(), pick the FakeDownloader of each unit and
 * report progress or an end by hand, then compare the book's total progress and its
 * downloadFinished signal. The poster test uses a real local socket server, so it needs the event
 * loop to run. Each test starts with a fresh temporary user and an empty list of downloaders.
 */
#include "content/automaticindexes.h"
#include "fakes.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/librarysync.h"
#include "library/resource.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// A stand-in for the publisher's resource service: "good.png" answers 200 with a
// body, everything else 404 with an error page.
class PosterServer : public QTcpServer
{
public:
    PosterServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them all.
            // The sockets remain children of the server and are deleted with it at the latest.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request line reads "GET /path HTTP/1.1", so the second word is the path.
                    // value(1) gives an empty array when there is none.
                    const QByteArray path = socket->readAll().split(' ').value(1);
                    paths.append(QUrl::fromPercentEncoding(path));
                    const bool good = path.endsWith("good.png");
                    const QByteArray body = good ? QByteArray("PNGDATA") : QByteArray("not found page");
                    // Content-Length is taken from the body actually sent, so the client knows
                    // where the reply ends, for the error page as well.
                    socket->write((good ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                  QByteArray("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the bytes just written have gone out.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QStringList paths;
};

// Entries go into a process-wide singleton that init() does not reset, so a test using this clears
// the index before and after.
void addPoster(const QString& unitPgrid, const QString& poster)
{
    pgr::Indexes::ResourceItem item;
    item.poster = poster;
    item.resourceIndexType.type = QStringLiteral("map");
    item.resourceIndexType.automaticIndex.unitPgrid = unitPgrid;
    pgr::AutoMaticIndexes::getInstance()->addResourceItem(item);
}
} // namespace

class TestBook : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        // Empties the static list of downloaders and sets the factory. It has to run before a test
        // starts a download, and lets tests count all() from zero.
        FakeDownloader::install();
        // A global that outlives a single test, so it is set to a known value each time.
        Globals::dvdMode = false;
    }
    void cleanup() { m_user.reset(); }

    void chapterGroupsFromTitles()
    {
        BookFixture fx;
        // Taken as a copy: addUnit() returns a reference into a list that grows with the next
        // call, which may move its elements.
        const pgr::Unit a1 = fx.addUnit(QStringLiteral("a1"), QStringLiteral("A"));
        fx.addUnit(QStringLiteral("{a2}"), QStringLiteral("A"));
        fx.addUnit(QStringLiteral("b1"), QStringLiteral("B"));
        fx.addUnit(QStringLiteral("a3"), QStringLiteral("A"));
        Book book(fx.volume, nullptr);
        const QList<QObject*> groups = book.getChapterGroups();
        QCOMPARE(groups.size(), 3);
        QStringList titles;
        QList<int> sizes;
        for (QObject* o : groups) {
            auto* g = qobject_cast<ChapterGroup*>(o);
            titles << g->getGroupTitle();
            sizes << int(g->getChaptersFromGroup().size());
        }
        // A group is a run of neighbouring units with the same title. A, A, B, A makes three
        // groups of 2, 1 and 1, and the later A does not join the first.
        QCOMPARE(titles, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(sizes, (QList<int>{2, 1, 1}));
        QCOMPARE(book.chapters().size(), 4);
        // The unit was stored as "{a2}" and is found without the braces.
        QCOMPARE(book.chapter(QStringLiteral("a2"))->unitID(), fx.units.at(1).getId());
        QCOMPARE(book.chapter(a1.getId())->pgrid(), QStringLiteral("a1"));
        QVERIFY(!book.chapter(QStringLiteral("zz")));
        QVERIFY(!book.chapter(9999));
        QCOMPARE(book.chapter(QStringLiteral("a1"))->book(), &book);
    }

    // A book waits for the first complete library synchronisation only; a book gone
    // before it leaves nothing behind (the sanitizer run finds any leak here).
    void waitsForTheFirstSyncOnly()
    {
        BookFixture fx;
        fx.addUnit(QStringLiteral("a1"), QStringLiteral("A"));
        {
            // Destroyed while still waiting, so the notification further down must not reach it.
            Book gone(fx.volume, nullptr);
            QVERIFY(gone.awaitingForSync());
        }
        Book book(fx.volume, nullptr);
        QVERIFY(book.awaitingForSync());
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        QVERIFY(!book.awaitingForSync());
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        QVERIFY(!book.awaitingForSync());
    }

    void queueProgress_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<int>("expected");
        // Sizes weigh the progress: (100 * 50 + 300 * 0) / 400 = 12.5, cut to 12. An unweighted
        // mean would give 25.
        QTest::newRow("100 at half, 300 idle") << QList<qint64>{100, 300} << QList<int>{50, 0} << 12;
        QTest::newRow("both half") << QList<qint64>{100, 300} << QList<int>{50, 50} << 50;
        // The total of 8,000,000,000 bytes doesn't fit in 32 bits. The 100 is sent as 99, so the
        // result is (99 + 50) / 2 = 74.5, cut to 74.
        QTest::newRow("beyond 32 bits") << QList<qint64>{4'000'000'000LL, 4'000'000'000LL} << QList<int>{100, 50}
                                        << 74;
    }
    void queueProgress()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<int>, progress);
        QFETCH(int, expected);
        BookFixture fx;
        for (int i = 0; i < sizes.size(); ++i) {
            pgr::Unit& u = fx.addUnit(QStringLiteral("u%1").arg(i));
            fx.addResource(u, QStringLiteral("base"), sizes.at(i));
        }
        Book book(fx.volume, nullptr);
        // Asked before the download starts, when both archives are still missing in full.
        QCOMPARE(book.remainingPagesDownloadSize(), qulonglong(sizes.at(0) + sizes.at(1)));
        book.downloadAllPages();
        QVERIFY(book.downloadingAllPages());
        QCOMPARE(FakeDownloader::all().size(), 2);
        for (int i = 0; i < sizes.size(); ++i) {
            // Downloaders are matched by unit id and not by position, so the test does not depend
            // on the order in which the book starts them.
            FakeDownloader* d = nullptr;
            for (const auto& candidate : FakeDownloader::all()) {
                if (candidate && candidate->lastUnit == fx.units.at(i).getId())
                    d = candidate;
            }
            QVERIFY(d);
            // A chapter at 100 percent falls back to 0; 99 stands for "almost".
            d->progress(progress.at(i) == 100 ? 99 : progress.at(i));
        }
        QCOMPARE(book.downloadProgress(), expected);
    }

    // The progress of a book's whole run weighs each unit's pages by their size:
    // a finished unit counts whole (a unit's own progress is told afresh at the
    // end of its job), a unit's further archives do not count, an update of the
    // pages counts, a failed unit counts nothing.
    void runProgressWeighsTheWholeRun_data()
    {
        QTest::addColumn<QList<qint64>>("bases");
        QTest::addColumn<QList<qint64>>("further");
        QTest::addColumn<QList<bool>>("updates");
        // Per unit: -1 finished, -2 failed, else the progress of its running job.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("expected");
        // Finished units stay in the total: 200 of 300 is 66.6, cut to 66. Dropping them once done
        // would leave only the idle third unit and show 0.
        QTest::newRow("two of three finished") << QList<qint64>{100, 100, 100} << QList<qint64>{0, 0, 0}
                                               << QList<bool>{false, false, false} << QList<int>{-1, -1, 0} << 66;
        // (100 + 100 + 200 * 0.5) / 400 = 75.
        QTest::newRow("two finished, the third at half")
            << QList<qint64>{100, 100, 200} << QList<qint64>{0, 0, 0} << QList<bool>{false, false, false}
            << QList<int>{-1, -1, 50} << 75;
        QTest::newRow("all finished") << QList<qint64>{100, 300} << QList<qint64>{0, 0} << QList<bool>{false, false}
                                      << QList<int>{-1, -1} << 100;
        // The 900 of the further archive is left out on both sides: 100 * 0.5 of 200 gives 25.
        QTest::newRow("a further archive running beside")
            << QList<qint64>{100, 100} << QList<qint64>{900, 0} << QList<bool>{false, false} << QList<int>{50, 0}
            << 25;
        QTest::newRow("a further archive, its pages finished")
            << QList<qint64>{100, 100} << QList<qint64>{900, 0} << QList<bool>{false, false} << QList<int>{-1, 50}
            << 75;
        QTest::newRow("an update of the pages") << QList<qint64>{100, 100} << QList<qint64>{0, 0}
                                                << QList<bool>{true, false} << QList<int>{-1, 0} << 50;
        // The failed unit adds nothing but its size stays in the total: (0 + 100 * 0.5) / 200 =
        // 25.
        QTest::newRow("a failed unit") << QList<qint64>{100, 100} << QList<qint64>{0, 0} << QList<bool>{false, false}
                                       << QList<int>{-2, 50} << 25;
    }
    void runProgressWeighsTheWholeRun()
    {
        QFETCH(QList<qint64>, bases);
        QFETCH(QList<qint64>, further);
        QFETCH(QList<bool>, updates);
        QFETCH(QList<int>, states);
        QFETCH(int, expected);
        BookFixture fx;
        for (int i = 0; i < bases.size(); ++i) {
            pgr::Unit& u = fx.addUnit(QStringLiteral("u%1").arg(i));
            // The flag is passed as both ready and updated: pages already on disk that have a
            // newer archive waiting. Otherwise the unit has no pages yet.
            fx.addResource(u, QStringLiteral("base"), bases.at(i), updates.at(i), updates.at(i));
            if (further.at(i) > 0)
                fx.addResource(u, QStringLiteral("audio"), further.at(i));
        }
        Book book(fx.volume, nullptr);
        QSignalSpy done(&book, &Book::downloadFinished);
        book.downloadAllPages();
        QCOMPARE(book.downloadProgress(), 0);
        for (int i = 0; i < states.size(); ++i) {
            FakeDownloader* d = nullptr;
            for (const auto& candidate : FakeDownloader::all()) {
                // A unit with a further archive may have a second downloader, so the archive name
                // has to match too.
                if (candidate && candidate->lastUnit == fx.units.at(i).getId() && candidate->lastName == QLatin1String("base"))
                    d = candidate;
            }
            QVERIFY(d);
            // The job reports its way up before it ends.
            for (int percent : {20, 60, 99}) {
                // Units that will end get all three steps. A running one gets only those up to its
                // state, so 50 sends 20 here and then 50 below.
                if (states.at(i) < 0 || percent <= states.at(i))
                    d->progress(percent);
            }
            if (states.at(i) >= 0)
                d->progress(states.at(i));
            else
                d->finish(states.at(i) == -2 ? QStringLiteral("broken") : QString());
        }
        QCOMPARE(book.downloadProgress(), expected);
        // The run ends with its last job, not before.
        const bool running = std::any_of(states.cbegin(), states.cend(), [](int s) { return s >= 0; });
        // Failed units count as ended too, so the signal is held back only while some unit is
        // still running.
        QCOMPARE(done.count(), running ? 0 : 1);
    }

    void nothingToFetchFinishesAtOnce()
    {
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 100, true);
        Book book(fx.volume, nullptr);
        // An arbitrary value that is neither 0 nor 100, so that a reset of the progress by the
        // empty run would be noticed.
        book.chapters().first()->setDownloadProgress(40);
        const int before = book.downloadProgress();
        QSignalSpy done(&book, &Book::downloadFinished);
        book.downloadAllPages();
        // The signal comes before downloadAllPages() returns, with an empty error, so callers must
        // be connected before they call it.
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toString(), QString());
        QVERIFY(!book.downloadingAllPages());
        QCOMPARE(book.downloadProgress(), before);

        BookFixture empty(QStringLiteral("9788800000002"));
        Book noChapters(empty.volume, nullptr);
        // Without chapters nothing is missing, so the book counts as complete and its run also
        // ends at once.
        QVERIFY(noChapters.fullyDownloaded());
        QSignalSpy done2(&noChapters, &Book::downloadFinished);
        noChapters.downloadAllPages();
        QCOMPARE(done2.count(), 1);
        QVERIFY(!noChapters.downloadingAllPages());
    }

    void allPagesEndsOnceWithFirstError()
    {
        BookFixture fx;
        for (const QString& p : {QStringLiteral("u1"), QStringLiteral("u2")}) {
            pgr::Unit& u = fx.addUnit(p);
            fx.addResource(u, QStringLiteral("base"), 100);
        }
        Book book(fx.volume, nullptr);
        QSignalSpy done(&book, &Book::downloadFinished);
        book.downloadAllPages();
        QCOMPARE(FakeDownloader::all().size(), 2);
        // An error does not stop the run: the book waits for the other job, then signals once with
        // the error that came first. "second" is not reported.
        FakeDownloader::all().at(0)->finish(QStringLiteral("first"));
        QCOMPARE(done.count(), 0);
        FakeDownloader::all().at(1)->finish(QStringLiteral("second"));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("first"));
        QVERIFY(!book.downloadingAllPages());
    }

    void kitabooTools()
    {
        BookFixture fx(QStringLiteral("9788800000003"), QStringLiteral("kitaboo"));
        Book book(fx.volume, nullptr);
        const QList<pgr::ToolConfig> tools = book.availableTools();
        QCOMPARE(tools.size(), 17);
        // The position is checked along with the name, so the order of the tools matters here.
        QCOMPARE(tools.at(2).getName(), QStringLiteral("box"));
        QCOMPARE(tools.at(2).getColors().size(), 6);
        QCOMPARE(tools.at(2).getConfigGroups().size(), 4);
        // The new version is saved first because the book picks it up through reloadVolume(). Of
        // the two values tried, 4.0 is still supported and 4.1 no longer is.
        fx.volume.setVersion(4.0);
        QVERIFY(fx.volume.save());
        book.reloadVolume();
        QVERIFY(book.isVersionSupportedByApp());
        fx.volume.setVersion(4.1);
        QVERIFY(fx.volume.save());
        book.reloadVolume();
        QVERIFY(!book.isVersionSupportedByApp());
    }

    void favourites()
    {
        BookFixture fx;
        Book book(fx.volume, nullptr);
        QSignalSpy changed(&book, &Book::favoriteChanged);
        book.setFavorite(true);
        // Setting the same value again must not signal a second time.
        book.setFavorite(true);
        QCOMPARE(changed.count(), 1);
        // Reads the row afresh from the database, which shows that the book saved the flag and its
        // time and did not only keep them in memory.
        QVERIFY(pgr::Volume().findById(fx.volume.getId()).getIsFavorite());
        QVERIFY(pgr::Volume().findById(fx.volume.getId()).getCreatedFavorite().isValid());
    }

    void postersFromStandInServer()
    {
        PosterServer server;
        // With no port given the system picks a free one, which the client's base address then
        // takes from serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost));
        FakeApiClient client;
        client.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));

        BookFixture fx;
        const QString folder = QDir(m_user->home()).absoluteFilePath(fx.volume.getIsbn());
        QDir().mkpath(folder + QStringLiteral("/u1"));
        // An empty file is enough: the poster counts as present because the file exists.
        QFile existing(folder + QStringLiteral("/u1/have.png"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        pgr::AutoMaticIndexes::getInstance()->clear();
        addPoster(QStringLiteral("u1"), QStringLiteral("have.png"));
        addPoster(QStringLiteral("u1"), QStringLiteral("good.png"));
        addPoster(QStringLiteral("u1"), QStringLiteral("missing.png"));
        // From the unit folder this path leads to the user's home, outside the book's folder.
        addPoster(QStringLiteral("u1"), QStringLiteral("../../x.png"));

        Book book(fx.volume, nullptr);
        book.reloadPosters();
        // The requests are made before reloadPosters() returns. The poster already on disk and the
        // one leading out of the folder are not asked for.
        QCOMPARE(client.requested,
                 (QStringList{QStringLiteral("u1/good.png"), QStringLiteral("u1/missing.png")}));
        QTRY_COMPARE(server.paths.size(), 2);
        // Requests and replies move only while the event loop runs, so the test polls for the file
        // and cannot check at once.
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/u1/good.png")));
        QFile good(folder + QStringLiteral("/u1/good.png"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QCOMPARE(good.readAll(), QByteArray("PNGDATA"));
        // Once the 404 reply has landed it must not have become a file.
        QTRY_VERIFY(client.allAnswered());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/u1/missing.png")));
        // Both places the path could lead to are checked: counted from the unit folder here, and
        // from the book folder on the next line.
        QVERIFY(!QFile::exists(m_user->home() + QStringLiteral("/x.png")));
        QVERIFY(!QFile::exists(QDir(folder).absoluteFilePath(QStringLiteral("../../x.png"))));

        // The failed poster is asked for again on the next reload, the written one not.
        client.requested.clear();
        book.reloadPosters();
        QCOMPARE(client.requested, QStringList{QStringLiteral("u1/missing.png")});
        pgr::AutoMaticIndexes::getInstance()->clear();
    }
};

QTEST_MAIN(TestBook)
#include "tst_book.moc"
