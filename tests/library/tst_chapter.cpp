/*
 * Checks how a Chapter and its Resources run downloads and what they report: joint progress,
 * finish signals, status codes, labels and the answers of a chapter with few or no resources. Most
 * tests fill a BookFixture with units and resources, build a Book from its volume and take the
 * chapter from that book. The fake downloader has to be installed before download() is called. A
 * test then looks up the downloader by resource name and calls progress() and finish() itself, so
 * the outcome depends on neither a network nor timing.
 */
#include "fakes.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/resource.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

// Chapters and their resources: progress weighted by size, one finish per run,
// refused repeated downloads and the status codes.
class TestChapter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        FakeDownloader::install();
    }
    // Books are locals of the test functions, so they are gone before the user is released.
    void cleanup() { m_user.reset(); }

    void progressWeightedBySize_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<bool>>("ready");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<int>("expected");
        // The ready resource counts as complete: (300 * 100 + 100 * 50) / 400 = 87.5, cut to 87.
        QTest::newRow("ready 300, 100 at half") << QList<qint64>{300, 100} << QList<bool>{true, false}
                                                << QList<int>{0, 50} << 87;
        QTest::newRow("both running") << QList<qint64>{100, 100} << QList<bool>{false, false} << QList<int>{20, 60}
                                      << 40;
        // (3,000,000,000 * 50 + 0) / 4,000,000,000 = 37.5, cut to 37. The sizes alone go beyond 32
        // bits, so the sums need 64-bit arithmetic.
        QTest::newRow("beyond 32 bits") << QList<qint64>{3'000'000'000LL, 1'000'000'000LL}
                                        << QList<bool>{false, false} << QList<int>{50, 0} << 37;
        // Without any size there is nothing to weigh or divide by, so the progress set beforehand
        // stays.
        QTest::newRow("total of 0 keeps the value") << QList<qint64>{0, 0} << QList<bool>{false, false}
                                                    << QList<int>{50, 50} << 33;
    }
    void progressWeightedBySize()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<bool>, ready);
        QFETCH(QList<int>, progress);
        QFETCH(int, expected);
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), sizes.at(0), ready.at(0));
        fx.addResource(u, QStringLiteral("audio"), sizes.at(1), ready.at(1));
        Book book(fx.volume, nullptr);
        Chapter* chapter = book.chapter(QStringLiteral("u1"));
        QVERIFY(chapter);
        // None of the other rows expects 33, so this value shows up in the result if the progress
        // was not recalculated.
        chapter->setDownloadProgress(33);
        chapter->download();
        QList<Resource*> resources = chapter->resourceList();
        for (int i = 0; i < resources.size(); ++i) {
            // forName() gives null for a resource without a downloader, and its entry in the
            // progress column is then unused.
            if (FakeDownloader* d = FakeDownloader::forName(resources.at(i)->name()))
                d->progress(progress.at(i));
        }
        QCOMPARE(chapter->downloadProgress(), expected);
    }

    void setDownloadProgressCaps()
    {
        BookFixture fx;
        fx.addUnit(QStringLiteral("u1"));
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapters().first();
        c->setDownloadProgress(99);
        QCOMPARE(c->downloadProgress(), 99);
        // 100 is stored as 0, so 99 is the highest of the two values that is kept.
        c->setDownloadProgress(100);
        QCOMPARE(c->downloadProgress(), 0);
    }

    // A chapter waits for its last running resource before it reports, and passes on the error
    // that came first. The book repeats the same notice with the same error.
    void oneFinishPerRunWithFirstError()
    {
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 100);
        fx.addResource(u, QStringLiteral("audio"), 100);
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapters().first();
        QSignalSpy chapterDone(c, &Chapter::downloadFinished);
        QSignalSpy bookDone(&book, &Book::downloadFinished);
        c->download();
        QVERIFY(c->downloading());
        FakeDownloader::forName(QStringLiteral("base"))->finish(QStringLiteral("E1"));
        // "audio" is still running, so the failure of "base" alone does not end the run.
        QCOMPARE(chapterDone.count(), 0);
        FakeDownloader::forName(QStringLiteral("audio"))->finish(QStringLiteral("E2"));
        QCOMPARE(chapterDone.count(), 1);
        QCOMPARE(chapterDone.first().first().toString(), QStringLiteral("E1"));
        QCOMPARE(bookDone.count(), 1);
        QCOMPARE(bookDone.first().first().toString(), QStringLiteral("E1"));

        // The next run starts clean.
        c->download();
        // finish() without an argument stands for success.
        FakeDownloader::forName(QStringLiteral("base"))->finish();
        FakeDownloader::forName(QStringLiteral("audio"))->finish();
        QCOMPARE(chapterDone.count(), 2);
        // The count covers both runs, while the empty text shows that "E1" was not carried over
        // from the first.
        QCOMPARE(chapterDone.last().first().toString(), QString());
        QVERIFY(c->fullyDownloaded());
        QVERIFY(c->ready());
    }

    void repeatedRunsGiveOneNoticeEach()
    {
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 100);
        Book book(fx.volume, nullptr);
        // The name is matched without regard to case: the resource was added as "base".
        Resource* r = book.chapters().first()->resource(QStringLiteral("BASE"));
        QVERIFY(r);
        QSignalSpy finished(r, &Resource::downloadFinished);
        QSignalSpy unzipped(r, &Resource::unzipFinished);
        for (int run = 1; run <= 3; ++run) {
            QVERIFY(r->download());
            QVERIFY(!r->download()); // refused while running
            QCOMPARE(r->status(), int(Resource::Downloading));
            // Ending with an error leaves the resource free to start again, as the next pass does.
            FakeDownloader::forName(QStringLiteral("base"))->finish(QStringLiteral("net"));
            // One notice for each run gives 1, 2, 3. If every download() added another connection,
            // the totals would be 1, 3, 6.
            QCOMPARE(finished.count(), run);
            // unzipFinished is sent even though the download failed and there was nothing to
            // unpack.
            QCOMPARE(unzipped.count(), run);
            QVERIFY(!r->isDownloading());
        }
    }

    // The number that opens a row's name is the status code. Other rows set conditions against
    // each other to fix which one wins: a ready resource stays at 0 despite a pending sync, a lack
    // of space or a read-only book.
    void status_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<qint64>("fullSize");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("awaitingSync");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<int>("status");
        // 2 to the power of 60 bytes, over a billion gigabytes, exceeds the free space of the disk
        // and still fits a qint64.
        const qint64 huge = qint64(1) << 60;
        QTest::newRow("0 ready") << true << false << qint64(0) << false << false << false << 0;
        QTest::newRow("1 not downloaded") << false << false << qint64(0) << false << false << false << 1;
        QTest::newRow("2 update") << true << true << qint64(0) << false << false << false << 2;
        QTest::newRow("3 downloading") << false << false << qint64(0) << false << false << true << 3;
        QTest::newRow("4 awaiting sync") << false << false << qint64(0) << false << true << false << 4;
        QTest::newRow("4 not for a ready one") << true << false << qint64(0) << false << true << false << 0;
        QTest::newRow("5 no disk space") << false << false << huge << false << false << false << 5;
        // Lack of space wins over a running download, so the code is 5 and not 3.
        QTest::newRow("5 before downloading") << false << false << huge << false << false << true << 5;
        QTest::newRow("ready needs no space") << true << false << huge << false << false << false << 0;
        QTest::newRow("6 read-only") << false << false << qint64(0) << true << false << false << 6;
        // A read-only book hides the available update, so the code is 0 and not 2.
        QTest::newRow("read-only update stays 0") << true << true << qint64(0) << true << false << false << 0;
    }
    void status()
    {
        QFETCH(bool, ready);
        QFETCH(bool, updated);
        QFETCH(qint64, fullSize);
        QFETCH(bool, readOnly);
        QFETCH(bool, awaitingSync);
        QFETCH(bool, downloading);
        QFETCH(int, status);
        BookFixture fx;
        // The pending migration of the volume is what makes the book read-only for these codes.
        fx.volume.setPendingMigration(readOnly);
        QVERIFY(fx.volume.save());
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 10, ready, updated, fullSize);
        Book book(fx.volume, nullptr);
        // A new book starts out waiting for the sync, even when earlier rows have sent this
        // notice. It must therefore be sent after the book has been built.
        if (!awaitingSync)
            LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        QCOMPARE(book.awaitingForSync(), awaitingSync);
        Resource* r = book.chapters().first()->resource(QStringLiteral("base"));
        if (downloading)
            QVERIFY(r->download());
        QCOMPARE(r->status(), status);
    }

    // The title "ALTRO" is replaced by a fixed label, while a longer title that begins with the
    // same word in other case is shown as it is.
    void labels_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::newRow("altro") << QStringLiteral("ALTRO") << QStringLiteral("Materiali aggiuntivi");
        QTest::newRow("longer") << QStringLiteral("Altro materiale") << QStringLiteral("Altro materiale");
    }
    void labels()
    {
        QFETCH(QString, title);
        QFETCH(QString, label);
        pgr::UnitResource rec;
        rec.setTitle(title);
        // Built without a parent, so the label comes from the record alone.
        Resource r(rec, nullptr);
        QCOMPARE(r.label(), label);
        // "Audio" is grouped under documents, while "video" keeps its own type.
        QCOMPARE(Resource::resourceTypeFromContentType(QStringLiteral("Audio")), QStringLiteral("documents"));
        QCOMPARE(Resource::resourceTypeFromContentType(QStringLiteral("video")), QStringLiteral("video"));
    }

    // QML asks a chapter for its book's format through the meta-object.
    void formatAskedByQml_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("pagora");
        QTest::newRow("own format") << QStringLiteral("pagora") << true;
        QTest::newRow("kitaboo") << QStringLiteral("kitaboo") << false;
    }
    void formatAskedByQml()
    {
        QFETCH(QString, format);
        QFETCH(bool, pagora);
        BookFixture fx(QStringLiteral("9788800000001"), format);
        fx.addUnit(QStringLiteral("u1"));
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapters().first();
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the comparison.
        bool answer = !pagora;
        // The method is found by its name at run time. Renaming it, or making it no longer
        // invokable, still compiles but makes this call return false.
        QVERIFY(QMetaObject::invokeMethod(c, "isPagora", Q_RETURN_ARG(bool, answer)));
        QCOMPARE(answer, pagora);
    }

    // With no resources nothing is missing, so the chapter counts as fully downloaded. Nothing
    // runs, needs an update or takes space either, yet the resources button is there.
    void aggregatesWithoutResources()
    {
        BookFixture fx;
        fx.addUnit(QStringLiteral("u1"));
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapters().first();
        QVERIFY(c->fullyDownloaded());
        QVERIFY(!c->downloading());
        QVERIFY(!c->needsToBeUpdated());
        QCOMPARE(c->diskSpace(), 0);
        QVERIFY(!c->hasFolderButton());
        QVERIFY(c->hasResourcesButton());
    }

    // "base" alone decides whether the chapter counts as fully downloaded; the missing "audio" and
    // "video" do not matter.
    void baseReadyOthersMissing()
    {
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 10, true);
        fx.addResource(u, QStringLiteral("audio"), 10);
        fx.addResource(u, QStringLiteral("video"), 10);
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapters().first();
        QVERIFY(c->fullyDownloaded());
        // Stays 0 although three resources of size 10 are recorded, so those sizes are not what is
        // summed.
        QCOMPARE(c->diskSpace(), 0);
        // Unlike the chapter without resources, this one has a folder button.
        QVERIFY(c->hasFolderButton());
    }
};

QTEST_MAIN(TestChapter)
#include "tst_chapter.moc"
