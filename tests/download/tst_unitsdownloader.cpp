// One unit archive for a chapter's resource object: the own format through the
// shared unit resource downloader, Kitaboo archives fetched, unpacked into the
// unit's folder and marked ready here; one progress figure and one end.
#include "download/downloadservices.h"
#include "download/unitsdownloader.h"
#include "events/ieventlistener.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"
#include "library/unitdownloader.h"
#include "sync/dbsync.h"
#include "sync/unitresourcesync.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include "foundation/asidejournal.h"
#include "sync/networkstate.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace pgr::test;

namespace {
// The parent tests and the child process started for the interrupted update both look the volume
// up by this number, so the two have to agree on it.
const QString kIsbn = QStringLiteral("9788800000001");

// Stands in for the program's event listener and keeps each reported start as one string. The
// fixture installs it before each test and removes it afterwards.
class UnitsListener : public analytics::IEventListener
{
public:
    QStringList calls;
    void chapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                const QString& resourceName) override
    {
        // The four fields are joined so that a test compares a whole call with one string, for
        // example 9788800000001|Uno|Capitolo 1|base.
        calls << QStringList{isbn, unitTitle, chapterCaption, resourceName}.join(QLatin1Char('|'));
    }
};

// What a downloader reported, in order.
struct UnitsReports
{
    QList<int> progress;
    // One message per finished signal: empty for a good end, and for a cancel of the own format;
    // otherwise the text of the error.
    QStringList ends;
    // Counted apart from the ends, because an archive that fails to unpack is announced by its own
    // signal and gives no finished signal.
    int unzipErrors = 0;
    // The lambdas keep the address of this object, so it must stay where it is while the
    // downloader can still emit. With the downloader as context, the connections go when it goes.
    explicit UnitsReports(UnitsDownloader* d)
    {
        QObject::connect(d, &UnitDownloaderInterface::unitResourceProgress, d, [this](int v) { progress << v; });
        QObject::connect(d, &UnitDownloaderInterface::unitResourceDownloadFinished, d,
                         [this](QString message) { ends << message; });
        QObject::connect(d, &UnitDownloaderInterface::unitResourceUnzipError, d, [this] { ++unzipErrors; });
    }
    // Waits until ends and unpacking errors together reach n, counted since construction and not
    // since the last call: a test that starts a second download waits for 2. Events run meanwhile;
    // after ten seconds without enough of them it returns false.
    bool waitEnd(int n = 1)
    {
        return QTest::qWaitFor([this, n] { return ends.size() + unzipErrors >= n; }, 10000);
    }
};
} // namespace

class TestUnitsDownloader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    // Owned by the fixture, while Globals::listener only points to it.
    UnitsListener* m_listener = nullptr;

    QString book(const QString& relative) const { return bookFolder(kIsbn) + QLatin1Char('/') + relative; }
    // The format is what the downloader chooses its road by: "pagora" goes through the shared
    // resource downloader, "kitaboo" is fetched and unpacked by the class itself, and "epub"
    // starts nothing.
    pgr::Volume volumeOf(const QString& format)
    {
        BookSpec spec(kIsbn);
        spec.format = format;
        return makeVolume(spec);
    }
    // The volume is set before the downloader is handed out, since a download names just the unit
    // and the resource and takes the book from here.
    std::unique_ptr<UnitsDownloader> downloader(const pgr::Volume& volume)
    {
        auto d = std::make_unique<UnitsDownloader>();
        d->setVolume(volume);
        return d;
    }

private Q_SLOTS:
    // The user's database has to be open before the tests write records, and the services have to
    // be installed before a downloader is asked for.
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        installBookDownloadServices();
        m_listener = new UnitsListener;
        Globals::listener = m_listener;
    }
    void cleanup()
    {
        // The global pointer is cleared before the listener is deleted, so that a late report
        // cannot reach a deleted object.
        Globals::listener = nullptr;
        delete m_listener;
        // The registry outlives a single test, so its synchronisers are dropped here; otherwise
        // the next test, which uses the same ISBN and resource names, could meet those of this
        // one.
        pgr::DbSync::getInstance()->cleanSyncRegistry();
        // Objects released with deleteLater are destroyed now, while the servers and the user
        // still exist, instead of at some later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    // The library knows only the interface and its create(). Once the services are installed, that
    // factory has to hand out this class; the caller owns the result.
    void theLibraryGetsThisDownloader()
    {
        std::unique_ptr<UnitDownloaderInterface> made(UnitDownloaderInterface::create());
        QVERIFY(qobject_cast<UnitsDownloader*>(made.get()));
    }

    // --- Own format -------------------------------------------------------------

    void ownFormatStartedTwiceIsWiredOnce()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("pagora"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"),
                             zipBytes({{QStringLiteral("u1/config.xml"), "<unit/>"}}));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        // Both starts are made before the event loop runs again, so the second one meets the
        // synchroniser of the first. Had it connected the signals once more, each figure and the
        // end would arrive twice.
        d->downloadUnitResource(unit.getId(), QStringLiteral("Uno"), QStringLiteral("Capitolo 1"),
                                QStringLiteral("base"));
        d->downloadUnitResource(unit.getId(), QStringLiteral("Uno"), QStringLiteral("Capitolo 1"),
                                QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        // Lets events that are already queued run, so that a second end would be in the list
        // before it is compared.
        QTest::qWait(0);
        QCOMPARE(reports.ends, QStringList{QString()});
        QVERIFY(reloaded(base).isReady());
        // The loop below compares each figure with the one before it. Only 70 may repeat, the
        // figure at which the download's share ends and the unpacking begins.
        QCOMPARE(reports.progress.last(), 100);
        // Every figure arrives once: no value repeated by a second wiring.
        for (int i = 1; i < reports.progress.size(); ++i)
            QVERIFY(reports.progress.at(i) != reports.progress.at(i - 1) || reports.progress.at(i) == 70);
        // Both starts are reported although they share one download and one end. The report does
        // not come within the call itself, hence the wait.
        QTRY_COMPARE(m_listener->calls.size(), 2);
        QCOMPARE(m_listener->calls.first(), kIsbn + QStringLiteral("|Uno|Capitolo 1|base"));
        // A known resource gives its synchroniser, an unknown name gives null.
        QVERIFY(d->resourceSync(unit.getId(), QStringLiteral("base")));
        QVERIFY(!d->resourceSync(unit.getId(), QStringLiteral("nessuno")));
    }

    // In the own format a cancel reaches the caller as an end with an empty message, the same as a
    // success. The Kitaboo road differs: there a cancel says nothing.
    void ownFormatCancelArrivesAsFinished()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("pagora"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"), QByteArray(4096, 'x'));
        // The server stops after 1000 of the 4096 bytes, so the download is surely still running
        // when the cancel comes.
        m_net->books.stall(kIsbn, QStringLiteral("u1/base.zip"), 1000);
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        pgr::UnitResourceSync* sync = d->resourceSync(unit.getId(), QStringLiteral("base"));
        QVERIFY(sync && sync->working());
        // Waits until the request has reached the server, so that the cancel meets a transfer
        // under way and not one that has yet to begin.
        QTRY_VERIFY_WITH_TIMEOUT(m_net->books.requestCount(kIsbn, QStringLiteral("u1/base.zip")) == 1, 10000);
        d->cancelUnitResourceDownload(unit.getId(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.ends, QStringList{QString()});
    }

    // Checks that the downloader does not take a new synchroniser for one it has already
    // connected. If it did, the second download would run but its end would never be heard, and
    // waitEnd(2) would time out.
    void aReplacedSynchroniserIsWiredAgain()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("pagora"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        // The first start fails (no such file); the registry then drops its downloader.
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QVERIFY(!reports.ends.first().isEmpty());
        // Clearing the registry and then handling the deferred deletions really destroys the old
        // synchroniser, so the next start has to work with another object.
        pgr::DbSync::getInstance()->cleanSyncRegistry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"),
                             zipBytes({{QStringLiteral("u1/config.xml"), "<unit/>"}}));
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        // The failed first end is still counted, so 2 stands for the end of the second start.
        QVERIFY(reports.waitEnd(2));
        QCOMPARE(reports.ends.last(), QString());
    }

    // --- Kitaboo ---------------------------------------------------------------

    void kitabooArchiveUnpacksIntoTheUnitFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("scripts");
        QTest::newRow("base gets no scripts") << "base" << false;
        QTest::newRow("other resources get the book's scripts") << "audio" << true;
    }

    // The resource's path "u1/res.zip" is split in two: "u1" is the folder to unpack into, and
    // only "res.zip" is the name asked of the server. That is why the file is registered there
    // without its folder.
    void kitabooArchiveUnpacksIntoTheUnitFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, scripts);
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource resource = makeResource(unit, {name, QStringLiteral("u1/res.zip")});
        // The last value makes this linked resource start out not enabled, so the check at the end
        // shows that the finished download enabled it.
        pgr::UnitResource child =
            makeResource(unit, {QStringLiteral("extra"), QStringLiteral("u1/x.zip"), 1, false, false});
        addDependency(resource, child);
        // A script of the book as a whole, outside the unit. For resources other than "base" it
        // has to be copied to the same place below u1.
        QVERIFY(writeBytes(book("OPS/js/reader.js"), "js"));
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"),
                             zipBytes({{QStringLiteral("OPS/page1.xhtml"), "p1"}, {QStringLiteral("OPS/a.mp3"), "a"}}));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        // Unpacking has to be announced once per archive, however many entries the archive holds.
        QSignalSpy unzip(d.get(), &UnitsDownloader::unzipStarted);
        d->downloadUnitResource(unit.getId(), QString(), QString(), name);
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.ends, QStringList{QString()});
        QCOMPARE(unzip.size(), 1);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("res.zip")), 1);
        QCOMPARE(readBytes(book("u1/OPS/page1.xhtml")), QByteArray("p1"));
        // The archive is fetched into the book's folder under its own name and must be gone once
        // it is unpacked.
        QVERIFY(!QFileInfo::exists(book("res.zip")));
        QCOMPARE(QFileInfo::exists(book("u1/OPS/js/reader.js")), scripts);
        QVERIFY(reloaded(resource).isReady());
        QVERIFY(!reloaded(resource).isUpdated());
        QVERIFY(reloaded(child).isEnabled());
        // Two entries: the unpacking adds 15 and then 30 to the download's 70.
        QVERIFY(reports.progress.contains(85));
        QCOMPARE(reports.progress.last(), 100);
    }

    // Checks how bytes received turn into the progress figure, and that a cancel in the middle of
    // a body leaves nothing behind.
    void kitabooProgressOfAStalledBody()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        // The network layer reports progress at most every 100 ms from the request
        // on: the first 35 of 100 bytes come after that, then the body stalls.
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/books/*/resource/res.zip"),
                                   CannedAnswer::stalled(QByteArray(35, 'z'), 100).after(300));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        // The download counts for 70 of the 100 points: 35 of 100 bytes give 35 * 70 / 100 = 24.5,
        // cut to 24.
        QTRY_VERIFY_WITH_TIMEOUT(reports.progress.contains(24), 10000);
        // A cancel says nothing and leaves no partial archive.
        d->cancelUnitResourceDownload(unit.getId(), QStringLiteral("base"));
        // Gives a queued end the chance to arrive, so that the empty list below means something.
        QCoreApplication::processEvents();
        QVERIFY(reports.ends.isEmpty());
        QCOMPARE(filesBelow(bookFolder(kIsbn)), QStringList());
    }

    void kitabooFailures_data()
    {
        // The status is used only by the row without a cut; the row with one serves the file
        // normally and breaks the connection.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cut");
        QTest::newRow("404") << 404 << false;
        QTest::newRow("body cut midway") << 200 << true;
    }

    void kitabooFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, cut);
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        // An archive of the same name already lies in the folder. A failed download must neither
        // overwrite nor remove it, so new bytes may not go straight into that file.
        QVERIFY(writeBytes(book("res.zip"), "older"));
        if (cut) {
            m_net->books.addFile(kIsbn, QStringLiteral("res.zip"), QByteArray(1000, 'z'));
            // The body breaks off after 300 of its 1000 bytes. What did arrive must not be taken
            // for a whole archive.
            m_net->books.cut(kIsbn, QStringLiteral("res.zip"), 300);
        } else {
            m_net->books.fail(kIsbn, QStringLiteral("res.zip"), status);
        }
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.ends, QStringList{QStringLiteral("Errore nel download della risorsa")});
        QVERIFY(!reloaded(resource).isReady());
        // The older file is the only one left, so no partial download stays beside it under
        // another name.
        QCOMPARE(filesBelow(bookFolder(kIsbn)), QStringList{QStringLiteral("res.zip")});
        QCOMPARE(readBytes(book("res.zip")), QByteArray("older"));
    }

    // An archive that arrives whole but cannot be stored counts as a failed download, not as a
    // failed unpacking: it ends with the error message and gives no unpacking error.
    void kitabooArchiveThatCannotBeWrittenIsAFailure()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"), zipBytes({{QStringLiteral("f"), "f"}}));
        // A file where the book folder should be: nothing can be written there.
        QVERIFY(writeBytes(bookFolder(kIsbn), "not a folder"));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.ends, QStringList{QStringLiteral("Errore nel download della risorsa")});
        QCOMPARE(reports.unzipErrors, 0);
    }

    void kitabooCorruptArchive_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::newRow("not a zip") << QByteArray("not a zip");
        // Far beyond its own size, nothing announced: refused before it fills the
        // disk, and its first page goes again.
        QTest::newRow("expands far beyond its size")
            << zipBytes({{QStringLiteral("OPS/page1.xhtml"), "p1"},
                         {QStringLiteral("OPS/big.bin"), QByteArray(20 * 1024 * 1024, '\0')}});
    }

    // An archive that arrives but does not unpack is announced by the unpacking error alone. The
    // second row's 20 MiB of zero bytes compress to a tiny fraction of that, so the unpacked size
    // goes far past the size of the archive.
    void kitabooCorruptArchive()
    {
        QFETCH(QByteArray, archive);
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"), archive);
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.unzipErrors, 1);
        QVERIFY(reports.ends.isEmpty());
        QVERIFY(!reloaded(resource).isReady());
        // The bad archive is removed as well, so it cannot be found and used by a later attempt.
        QVERIFY(!QFileInfo::exists(book("res.zip")));
        QCOMPARE(filesBelow(bookFolder(kIsbn)), QStringList());
    }

    // An update of a ready unit whose archive fails midway (past its bound, after
    // its first page) keeps the pages the unit had and the resource as it was:
    // ready, with its update still to fetch.
    void kitabooFailedUpdateKeepsTheUnitFiles()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource resource =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip"), 100, true});
        // Ready and updated together mean that a newer archive waits to be fetched. Without this
        // flag a ready resource ends at once and nothing would be downloaded.
        resource.setUpdated(true);
        resource.save();
        QVERIFY(writeBytes(book("u1/OPS/page1.xhtml"), "old page 1"));
        QVERIFY(writeBytes(book("u1/OPS/page2.xhtml"), "old page 2"));
        // The order of the entries matters: page 1 comes before the oversized file, so a page has
        // already been replaced when the unpacking fails and must be put back, while page 2 comes
        // after it.
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"),
                             zipBytes({{QStringLiteral("OPS/page1.xhtml"), "new page 1"},
                                       {QStringLiteral("OPS/big.bin"), QByteArray(20 * 1024 * 1024, '\0')},
                                       {QStringLiteral("OPS/page2.xhtml"), "new page 2"}}));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QVERIFY(reports.waitEnd());
        QCOMPARE(reports.unzipErrors, 1);
        QCOMPARE(readBytes(book("u1/OPS/page1.xhtml")), QByteArray("old page 1"));
        QCOMPARE(readBytes(book("u1/OPS/page2.xhtml")), QByteArray("old page 2"));
        // The exact list shows that neither the oversized file nor a kept copy of an old page
        // remains.
        QCOMPARE(filesBelow(bookFolder(kIsbn)), (QStringList{"u1/OPS/page1.xhtml", "u1/OPS/page2.xhtml"}));
        QVERIFY(reloaded(resource).isReady());
        QVERIFY(reloaded(resource).isUpdated());
    }

    void kitabooUpdateEndedHalfWayIsWholeAtTheNextStart_data()
    {
        QTest::addColumn<QString>("at");
        QTest::newRow("each step written down") << "step";
        QTest::newRow("each page unpacked") << "entry";
    }

    // An update of a ready unit whose process ends half-way through the unpacking,
    // at each step in turn (the user ends a window that looks frozen): at the next
    // opening of the database the unit's pages are exactly as before the update, or
    // whole as updated, and no copy of a page is left beside them.
    void kitabooUpdateEndedHalfWayIsWholeAtTheNextStart()
    {
        QFETCH(QString, at);
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource resource =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip"), 100, true});
        resource.setUpdated(true);
        resource.save();
        // Written outside the unit's folder, so that it never shows in the folder states compared
        // below; the child is given its path.
        const QString archive = m_net->user.home() + QStringLiteral("/update.zip");
        // The entries cover the different cases: pages 1 and 2 replace existing files, the cover
        // needs a new folder, and page 3 is new. The unit's old.css is not among them and has to
        // survive the update.
        QVERIFY(writeBytes(archive, zipBytes({{QStringLiteral("OPS/page1.xhtml"), "new page 1"},
                                              {QStringLiteral("OPS/images/"), QByteArray()},
                                              {QStringLiteral("OPS/images/cover.png"), "new cover"},
                                              {QStringLiteral("OPS/page2.xhtml"), "new page 2"},
                                              {QStringLiteral("OPS/page3.xhtml"), "new page 3"}})));
        const QString folder = book(QStringLiteral("u1"));
        // Puts the unit back to its state before the update. The whole folder is removed first,
        // since an earlier round may have left new pages that writing the old files again would
        // not take away.
        const auto prepare = [this, &folder] {
            QDir(folder).removeRecursively();
            QVERIFY(writeBytes(book("u1/OPS/page1.xhtml"), "old page 1"));
            QVERIFY(writeBytes(book("u1/OPS/page2.xhtml"), "old page 2"));
            QVERIFY(writeBytes(book("u1/OPS/old.css"), "old style"));
        };
        // Runs the update in a child process and opens the database again. Gives 1 if the child
        // was killed, 0 if it finished the update, -1 if it failed in some other way and -2 if the
        // database did not open.
        const auto run = [this, &unit, &archive, &at](int step) {
            // The child works on the same database, so the parent lets go of it first. Opening it
            // again below is also the moment at which a half-done update is settled.
            pgr::DbConfig::getInstance()->close();
            QProcess child;
            // With the program's name these make six arguments, the count main() looks for before
            // it takes the road of the child.
            child.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--update-child"), archive, QString::number(unit.getId()), at, QString::number(step)});
            child.waitForFinished(60000);
            // QProcess reports a process ended by a signal as a crash, which here is the expected
            // outcome of a kill.
            const int outcome = child.exitStatus() == QProcess::CrashExit ? 1 : child.exitCode() == 0 ? 0 : -1;
            if (outcome < 0)
                qWarning().noquote() << child.readAllStandardError();
            // The next start.
            return pgr::DbConfig::getInstance()->open(m_net->user.name()) ? outcome : -2;
        };
        prepare();
        const QStringList before = pgr::test::folderState(folder);
        // Step 0 kills nowhere, so this round gives the folder state of a complete update, against
        // which the later rounds are compared.
        QCOMPARE(run(0), 0);
        const QStringList after = pgr::test::folderState(folder);
        QCOMPARE(readBytes(book("u1/OPS/page2.xhtml")), QByteArray("new page 2"));
        QCOMPARE(readBytes(book("u1/OPS/old.css")), QByteArray("old style"));
        QVERIFY(!reloaded(resource).isUpdated());
        int asBefore = 0;
        int step = 1;
        // Each round kills the child one step later. The loop ends with the first round in which
        // the child gets through, because the step then lies beyond the last one; 100 is an upper
        // bound.
        for (; step < 100; ++step) {
            prepare();
            // A round that came out whole has cleared the flag, and without it the next child
            // would find nothing to fetch.
            resource.setUpdated(true);
            QVERIFY(resource.save());
            const int outcome = run(step);
            QVERIFY2(outcome >= 0, qPrintable(QString::number(step)));
            if (outcome == 0)
                break;
            // Only two states are allowed, the old pages or the whole update. A mixture of pages
            // or a leftover copy would match neither.
            const QStringList now = pgr::test::folderState(folder);
            QVERIFY2(now == before || now == after,
                     qPrintable(QStringLiteral("step %1:\n%2").arg(step).arg(now.join(QLatin1Char('\n')))));
            if (now == before) {
                ++asBefore;
                // The update is still to fetch.
                QVERIFY(reloaded(resource).isUpdated());
            }
        }
        // Guards against a test that hardly kills: at least ten rounds must have been stopped at
        // journal steps, or four at unpacked pages, before one got through.
        QVERIFY2(step > (at == QLatin1String("step") ? 10 : 4), qPrintable(QString::number(step)));
        // At least seven of the rounds by step, or four by page, must have ended with the old
        // pages, which shows that going back was really exercised.
        QVERIFY(asBefore > (at == QLatin1String("step") ? 6 : 3));
    }

    // The user changes while a Kitaboo archive comes (its answer held back) or
    // unpacks: the user signs out, another signs in over them, the anonymous user
    // signs in. Nothing of it reaches the second user, whose resource has the same
    // record id: their records and folder stay as they were; the download ends
    // without a word, and the first user's resource is offered again.
    void kitabooDownloadGoesWithItsUser_data()
    {
        // The kind of switch travels as an int and is turned back into a UserSwitch in the test.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("unpacking");
        QTest::newRow("held, sign-out") << int(UserSwitch::SignOut) << false;
        QTest::newRow("held, another user's sign-in") << int(UserSwitch::OtherSignIn) << false;
        QTest::newRow("held, anonymous signs in") << int(UserSwitch::AnonymousSignsIn) << false;
        QTest::newRow("unpacking, sign-out") << int(UserSwitch::SignOut) << true;
        QTest::newRow("unpacking, another user's sign-in") << int(UserSwitch::OtherSignIn) << true;
        QTest::newRow("unpacking, anonymous signs in") << int(UserSwitch::AnonymousSignsIn) << true;
    }

    void kitabooDownloadGoesWithItsUser()
    {
        QFETCH(int, how);
        QFETCH(bool, unpacking);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        int otherId = -1;
        // The second user gets a book with another ISBN but a resource in the same position, so
        // that its record id can equal that of the first user's resource.
        SyncNet::prepareUser(second, [&otherId] {
            BookSpec spec(QStringLiteral("9788800000009"));
            spec.format = QStringLiteral("kitaboo");
            const pgr::Volume other = makeVolume(spec);
            otherId = makeResource(makeUnit(other, QStringLiteral("u1")),
                                   {QStringLiteral("base"), QStringLiteral("u1/res.zip")})
                          .getId();
        });
        // Preparing the second user worked on that user's database, so the first user is opened
        // only now, before the records below are written.
        QVERIFY(m_net->openFirstUser(change));
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        // The premise of the test: with equal ids, a late write by id into the wrong database
        // would change a real record of the second user.
        QCOMPARE(resource.getId(), otherId);
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"),
                             zipBytes({{QStringLiteral("OPS/page1.xhtml"), "p1"},
                                       {QStringLiteral("OPS/page2.xhtml"), "p2"},
                                       {QStringLiteral("OPS/page3.xhtml"), "p3"}}));
        if (!unpacking)
            m_net->books.holdOnce(kIsbn, QStringLiteral("res.zip"));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        QStringList rows;
        QStringList files;
        bool switched = false;
        bool countedAtTheSwitch = false;
        // Changes the user and at once notes the second user's records and files, the state that
        // must not change afterwards.
        const auto switchNow = [&] {
            // Set before the switch itself, so that a progress figure arriving during it does not
            // start a second one.
            switched = true;
            // Taken before the user changes; it proves that a download really was counted as
            // running when the switch came.
            countedAtTheSwitch = pgr::DbWork::downloadsRunning();
            if (!m_net->switchUser(change))
                return;
            rows = databaseRows();
            files = userFolderEntries(second);
        };
        if (unpacking) {
            // A figure above 70 means that unpacking has begun. With three entries the first
            // brings it to 70 + 10 = 80, so the user changes while two pages are still to come.
            connect(d.get(), &UnitDownloaderInterface::unitResourceProgress, this, [&](int value) {
                if (value > 70 && !switched)
                    switchNow();
            });
        }
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        if (!unpacking) {
            QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
            switchNow();
            // The download stops counting as soon as the user has changed, although its answer is
            // still held by the server.
            QVERIFY(!pgr::DbWork::downloadsRunning());
            // Released only after the switch, so that the answer comes when its user is no longer
            // the open one.
            m_net->books.releaseHeld(kIsbn, QStringLiteral("res.zip"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(switched, 10000);
        QVERIFY(countedAtTheSwitch);
        // Empty rows would mean that the switch failed, and the comparison below would prove
        // nothing.
        QVERIFY(!rows.isEmpty());
        // Leaves time for a late write or signal to do its harm before the state is compared.
        QTest::qWait(300);
        QCOMPARE(databaseRows(), rows);
        QCOMPARE(userFolderEntries(second), files);
        QCOMPARE(reports.ends, QStringList());
        QCOMPARE(reports.unzipErrors, 0);
        // The records and the book's folder are looked up for the open user, so the first user has
        // to be open again for the last checks.
        QVERIFY(pgr::DbConfig::getInstance()->open(SyncNet::firstUser(change)));
        QVERIFY(!reloaded(resource).isReady());
        QVERIFY(!QFileInfo::exists(book("res.zip")));
    }

    void kitabooReadyWithoutUpdateEndsAtOnce()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip"), 100, true});
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QStringLiteral("Uno"), QStringLiteral("1"), QStringLiteral("base"));
        // Compared without waiting: the end is given within the call itself, and an empty message
        // means success.
        QCOMPARE(reports.ends, QStringList{QString()});
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("res.zip")), 0);
        // The start is reported to the listener even though nothing had to be fetched.
        QTRY_COMPARE(m_listener->calls.size(), 1);
    }

    // The two rows put ".." in either half of the path, as the unit's folder and as the archive's
    // name; both have to be refused.
    void kitabooUnsafeNamesFetchNothing_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("unit folder ..") << "../res.zip";
        QTest::newRow("archive ..") << "u1/..";
    }

    void kitabooUnsafeNamesFetchNothing()
    {
        QFETCH(QString, archive);
        const pgr::Volume volume = volumeOf(QStringLiteral("kitaboo"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), archive});
        // The server does have the file, so a wrongly made request would succeed and show in the
        // count.
        m_net->books.addFile(kIsbn, QStringLiteral("res.zip"), zipBytes({{QStringLiteral("f"), "f"}}));
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QCOMPARE(reports.ends, QStringList{QStringLiteral("Errore nel download della risorsa")});
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("res.zip")), 0);
        QVERIFY(!QFileInfo::exists(bookFolder(kIsbn) + QStringLiteral("/../f")));
    }

    // An archive the unit has no record of (a sync removed it meanwhile) ends at
    // once as a failure on both roads, so that its resource object does not stay
    // downloading; nothing is fetched.
    void anArchiveWithoutRecordFails_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("own format") << "pagora";
        QTest::newRow("kitaboo") << "kitaboo";
    }
    void anArchiveWithoutRecordFails()
    {
        QFETCH(QString, format);
        const pgr::Volume volume = volumeOf(format);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        // The unit has only "base", so this name finds no record.
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("videos"));
        QCOMPARE(reports.ends, QStringList{QStringLiteral("Errore nel download della risorsa")});
        // The pattern covers any path below the books, so a request under another file name would
        // be noticed as well.
        QVERIFY(m_net->servers.main.requests("/api/v5/books/**").isEmpty());
    }

    // For a format with neither road the start is still reported to the listener, but no end
    // follows. In the disc edition not even the report is made, so the count stays at 1.
    void otherFormatsStartNothingButAreReported()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("epub"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/res.zip")});
        auto d = downloader(volume);
        UnitsReports reports(d.get());
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        QTRY_COMPARE(m_listener->calls.size(), 1);
        QVERIFY(reports.ends.isEmpty());
        // Nor in the disc edition.
        Globals::dvdMode = true;
        d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        // Put back before the comparison, because a failing check leaves the function at once and
        // the later tests would then run in disc mode.
        Globals::dvdMode = false;
        QTest::qWait(0);
        QCOMPARE(m_listener->calls.size(), 1);
    }

    void removalGoesThroughTheSharedDownloader()
    {
        const pgr::Volume volume = volumeOf(QStringLiteral("pagora"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        QVERIFY(writeBytes(book("u1/base/page.pdf"), "p"));
        auto d = downloader(volume);
        QVERIFY(d->removeUnitResource(unit.getId(), QStringLiteral("base")));
        QVERIFY(!reloaded(base).isReady());
        // Removing a resource that the unit does not have gives false.
        QVERIFY(!d->removeUnitResource(unit.getId(), QStringLiteral("nessuno")));
    }

    // A resource whose update downloads is deleted (the user deletes the unit):
    // the download is cancelled first, then the resource's files go and it is no
    // longer downloaded; through the library's resource object as well.
    void removalCancelsARunningDownloadFirst_data()
    {
        QTest::addColumn<bool>("throughTheLibrary");
        QTest::newRow("downloader") << false;
        QTest::newRow("library resource") << true;
    }
    void removalCancelsARunningDownloadFirst()
    {
        QFETCH(bool, throughTheLibrary);
        const pgr::Volume volume = volumeOf(QStringLiteral("pagora"));
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        // Without the update flag the ready resource would not be fetched again, and there would
        // be no running download to cancel.
        base.setUpdated(true);
        base.save();
        // The manifest names p1.pdf as the content of the archive u1/base.zip; this is the file
        // whose removal is checked below.
        QVERIFY(writeBytes(book("manifest.json"), R"({"resources":[{"is_resource":true,"path":"u1/base.zip",
                                                      "resources":[{"path":"u1/pages/p1.pdf"}]}]})"));
        QVERIFY(writeBytes(book("u1/pages/p1.pdf"), "p"));
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"), QByteArray(4096, 'x'));
        // The body stalls after 1000 of 4096 bytes, so the download is still running when the
        // removal is asked for.
        m_net->books.stall(kIsbn, QStringLiteral("u1/base.zip"), 1000);

        Library library;
        Globals::library = &library;
        // Clears the global pointer on every way out, including a failed check. Being declared
        // after the library, it runs before the library is destroyed.
        const auto reset = qScopeGuard([] { Globals::library = nullptr; });
        // Called after the records are written, since the library's chapters and resources are
        // built from them.
        library.generateBooks();
        Chapter* chapter = library.findChapter(unit.getId());
        QVERIFY(chapter && !chapter->resources().isEmpty());
        auto* resource = qobject_cast<Resource*>(chapter->resources().first());
        QVERIFY(resource && resource->name() == QStringLiteral("base"));
        auto d = downloader(volume);
        if (throughTheLibrary)
            QVERIFY(resource->download());
        else
            d->downloadUnitResource(unit.getId(), QString(), QString(), QStringLiteral("base"));
        // The removal has to meet a request the server has already received, in both rows.
        QTRY_VERIFY_WITH_TIMEOUT(m_net->books.requestCount(kIsbn, QStringLiteral("u1/base.zip")) == 1, 10000);

        if (throughTheLibrary)
            QVERIFY(resource->remove());
        else
            QVERIFY(d->removeUnitResource(unit.getId(), QStringLiteral("base")));
        QVERIFY(!reloaded(base).isReady());
        QVERIFY(!QFileInfo::exists(book("u1/pages/p1.pdf")));
        // The synchroniser is asked of this test's downloader in the library row too, where the
        // download was started through the resource object.
        QVERIFY(!d->resourceSync(unit.getId(), QStringLiteral("base"))->working());
        QVERIFY(!resource->isDownloading());
    }
};

namespace {

// The child of kitabooUpdateEndedHalfWayIsWholeAtTheNextStart(): the data root is
// the parent's (its environment); it serves the update itself and ends the process
// at `step` of the unpacking's journal, or after that many pages unpacked (0: never).
int updateChild(const QString& archive, int unitId, const QString& at, int step)
{
    // QStandardPaths builds its folders from these names and from the test mode, so they are set
    // before the database is opened; otherwise the child would look for its data elsewhere.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    // Of the codes this function returns, 0 is a finished update, 2 a database that did not open,
    // 3 a loop that ended without a result, 4 a failed download and 5 a failed unpacking. The
    // parent turns those other than 0 into -1.
    if (!pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    // The child has servers of its own, and serves from them the archive whose path the parent
    // passed.
    pgr::test::ApiStandIns servers;
    pgr::test::StandInBooks books{servers.main};
    books.addFile(kIsbn, QStringLiteral("res.zip"), readBytes(archive));
    const std::unique_ptr<ApiV5Manager> api = servers.client(QStringLiteral("T"));
    pgr::NetworkState network;
    // The instance lives on this function's stack, so it is taken away again before the function
    // returns.
    pgr::NetworkState::setInstance(&network);
    installBookDownloadServices();
    if (at == QLatin1String("step")) {
        // SIGKILL cannot be caught, so no destructor and no clean-up code runs: the files and the
        // journal stay exactly as they were at that step.
        pgr::AsideJournal::setStepWatcher([step](const QString&, int reached) {
            if (reached == step)
                ::kill(::getpid(), SIGKILL);
        });
    }
    UnitsDownloader downloader;
    // If no volume is found, value(0) gives an empty one instead of reading past the end of the
    // list.
    downloader.setVolume(pgr::Volume().findByIsbn(kIsbn).value(0));
    int unpacked = 0;
    QObject::connect(&downloader, &UnitDownloaderInterface::unitResourceProgress, QCoreApplication::instance(),
                     [&](int progress) {
                         // Figures above 70 come from the unpacking, so the counter follows the
                         // pages. It is raised only in "entry" mode and starts at 1, so step 0
                         // never matches.
                         if (at == QLatin1String("entry") && progress > 70 && ++unpacked == step)
                             ::kill(::getpid(), SIGKILL);
                     });
    int result = 3;
    QObject::connect(&downloader, &UnitDownloaderInterface::unitResourceDownloadFinished, QCoreApplication::instance(),
                     [&result](const QString& message) {
                         result = message.isEmpty() ? 0 : 4;
                         // Only ends the event loop. The outcome travels in result, which main()
                         // returns as the exit code of the process.
                         QCoreApplication::exit(0);
                     });
    QObject::connect(&downloader, &UnitDownloaderInterface::unitResourceUnzipError, QCoreApplication::instance(),
                     [&result] {
                         result = 5;
                         QCoreApplication::exit(0);
                     });
    downloader.downloadUnitResource(unitId, QString(), QString(), QStringLiteral("base"));
    QCoreApplication::exec();
    // Done before the stack object goes away, so that nothing reaches it through the global
    // pointer afterwards.
    pgr::NetworkState::setInstance(nullptr);
    pgr::DbConfig::getInstance()->close();
    return result;
}

} // namespace

// Written out instead of using QTEST_MAIN because the same program also serves as the child of the
// interrupted update.
int main(int argc, char** argv)
{
    // Checked before Qt Test sees the arguments, which it would otherwise try to read as its own
    // options.
    if (argc == 6 && qstrcmp(argv[1], "--update-child") == 0) {
        QCoreApplication app(argc, argv);
        return updateChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLatin1(argv[4]),
                           QByteArray(argv[5]).toInt());
    }
    QTest::Internal::callInitMain<TestUnitsDownloader>();
    QTEST_MAIN_SETUP()
    TestUnitsDownloader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unitsdownloader.moc"
