/*
 * Runs unit downloads against local test servers and checks how they end. A case makes records,
 * gives the servers archives or prepared answers, starts a UnitResourceSync or UnitSyncManager,
 * waits for its end report and compares files, records and the requests the servers saw. Later
 * cases take the downloader from the DbSync registry and change the session or the user while it
 * runs. That registry is a singleton shared by the cases, so cleanup() has to empty it before the
 * servers and the user go.
 */
#include "catalog/plusbook.h"
#include "catalog/user.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/resourcemanager.h"
#include "sync/dbsync.h"
#include "sync/unitresourcesync.h"
#include "sync/unitsyncmanager.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace pgr::test;

namespace {
// Has to be the ISBN makeVolume() uses by default, since archives are served and files looked up
// under it.
const QString kIsbn = QStringLiteral("9788800000001");
const QString kLevelIsbn = QStringLiteral("9788800000002");

// The end reports of a resource downloader, in order.
struct ResourceEnds
{
    // One text per report: "finished base", "error base: ..." or "cancelled base". Comparing the
    // whole list also catches a second report.
    QStringList ends;
    explicit ResourceEnds(pgr::UnitResourceSync* sync)
    {
        // The downloader is the context object too, so the connections end with it. The lambdas
        // hold this, so a copied or moved ResourceEnds would not receive the reports.
        QObject::connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinished, sync,
                         [this](int, int, QString name) { ends << QStringLiteral("finished ") + name; });
        QObject::connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinishedWithErrors, sync,
                         [this](int, int, QString name, QString error) {
                             ends << QStringLiteral("error %1: %2").arg(name, error);
                         });
        QObject::connect(sync, &pgr::UnitResourceSync::unitResourceSyncCancelled, sync,
                         [this](int, int, QString name) { ends << QStringLiteral("cancelled ") + name; });
    }
    // Returns at once if a report came during startDownload(), otherwise after the first one or 10
    // seconds. Cases that rule out a second report wait a little longer themselves.
    bool wait() { return QTest::qWaitFor([this] { return !ends.isEmpty(); }, 10000); }
};

// A unit archive whose entries carry the unit folder, as the current layout has it.
QByteArray unitArchive(const QString& folder, const QString& tag)
{
    // Folder "u1" and tag "p1" give u1/config.xml and u1/pages/p1.pdf with the content "p1".
    // Different tags keep archives of one unit from overwriting each other's page.
    return zipBytes({{folder + QStringLiteral("/config.xml"), "<unit/>"},
                     {folder + QStringLiteral("/pages/") + tag + QStringLiteral(".pdf"), tag.toUtf8()}});
}
} // namespace

class TestUnitResourceSync : public QObject
{
    Q_OBJECT

private:
    // Holds the servers, the API object and the temporary user of one case; nothing registered in
    // DbSync may outlive it.
    std::unique_ptr<SyncNet> m_net;
    QString book(const QString& relative) const { return bookFolder(kIsbn) + QLatin1Char('/') + relative; }
    // The archives asked for under one ISBN, as the main server recorded them:
    // /api/v5/books/9788800000001/resource/u1/a.zip gives "u1/a.zip".
    QStringList requested(const QString& isbn) const
    {
        QStringList names;
        const QString prefix = QStringLiteral("/api/v5/books/") + isbn + QStringLiteral("/resource/");
        for (const RecordedRequest& request : m_net->servers.main.requests("/api/v5/books/**")) {
            if (request.path.startsWith(prefix))
                names << request.path.mid(prefix.size());
        }
        return names;
    }
    // A volume with the edition levels "base" (its own ISBN) and "plus".
    pgr::Volume levelledVolume(bool selected)
    {
        BookSpec spec;
        // The two level rows are written either way; the flag only decides whether the volume has
        // "plus" selected.
        if (selected) {
            spec.plusBook = QStringLiteral("plus");
            spec.plusBookIsbn = kLevelIsbn;
        }
        pgr::Volume volume = makeVolume(spec);
        for (const auto& [level, isbn] : {std::pair{QStringLiteral("base"), kIsbn}, std::pair{QStringLiteral("plus"), kLevelIsbn}}) {
            pgr::PlusBook row;
            row.setVolumeId(volume.getId());
            row.setLevel(level);
            row.setIsbn(isbn);
            row.save();
        }
        return volume;
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
    }
    void cleanup()
    {
        // The order matters: the registry lets go of its downloads while the network and the user
        // still exist.
        pgr::DbSync::getInstance()->cleanSyncRegistry();
        // Objects released with deleteLater() would otherwise live until an event loop runs, which
        // may be in the middle of the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    // Archives of the current layout carry the unit folder in their entries and unpack straight
    // into the book folder.
    void currentLayoutUnpacksIntoTheBookFolder()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        pgr::UnitResource videos = makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        // Lets the case show that a dependant becomes enabled once the resource it depends on is
        // ready.
        addDependency(base, videos);
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"), unitArchive(QStringLiteral("u1"), "p1"));

        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        QSignalSpy complete(&sync, &pgr::UnitResourceSync::downloadComplete);
        QSignalSpy unzip(&sync, &pgr::UnitResourceSync::unzipProgress);
        sync.startDownload();
        // The answer can only arrive through the event loop, so right after the start the download
        // must report itself as working.
        QVERIFY(sync.working());
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QCOMPARE(complete.size(), 1);
        QCOMPARE(unzip.last().first().toULongLong(), 30ULL);
        QCOMPARE(readBytes(book("u1/pages/p1.pdf")), QByteArray("p1"));
        // The archive is deleted once it has been unpacked; only its contents stay.
        QVERIFY(!QFileInfo::exists(book("u1/base.zip")));
        QVERIFY(reloaded(base).isReady());
        QVERIFY(reloaded(videos).isEnabled());
        // The unit is read again by its id, because the download stores the configuration file it
        // unpacked in the record and not in this copy.
        QCOMPARE(pgr::Unit().findById(unit.getId()).getConfigFileName(), QStringLiteral("u1/config.xml"));
        QVERIFY(!sync.working());
    }

    // Entries of a version 2.0 archive lack the unit folder: base/page.pdf from u1/base.zip lands
    // in u1/base/page.pdf, relative to the archive's own folder.
    void versionTwoUnpacksBesideTheArchive()
    {
        BookSpec spec;
        spec.version = 2.0;
        const pgr::Volume volume = makeVolume(spec);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"), zipBytes({{"base/page.pdf", "v2"}}));
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QCOMPARE(readBytes(book("u1/base/page.pdf")), QByteArray("v2"));
    }

    // Pages of markup pack about ten to one. A manifest that announces no full
    // size bounds the unpacking by the archive's size alone, loosely enough for them.
    void wellPackedUnitWithoutAnnouncedSizeUnpacks()
    {
        // 20 MiB of lines, a few varying bytes in each.
        QByteArray page;
        page.reserve(20 * 1024 * 1024);
        // A fixed start value makes the page, and with it the packed size, the same in each run.
        quint32 seed = 1;
        const QByteArray line("<p class=\"text\">Lorem ipsum dolor sit amet consectetur</p>\n");
        while (page.size() < 20 * 1024 * 1024) {
            for (int i = 0; i < 5; ++i) {
                // A linear congruential step that wraps at 32 bits. The top byte is used because
                // the low bits of such a sequence repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                page.append(char(seed >> 24));
            }
            // Five varying bytes and the 59 of the line make 64, so 327680 rounds fill the 20 MiB
            // exactly.
            page.append(line.left(59));
        }
        const QByteArray archive =
            zipBytes({{QStringLiteral("u1/config.xml"), "<unit/>"}, {QStringLiteral("u1/pages/p1.xhtml"), page}});
        // These two checks keep the input meaningful: the archive must be between 1 and 4 MiB, a
        // ratio between 20 and 5 to one. Outside that range the case would no longer stand for
        // well packed markup.
        QVERIFY(archive.size() * 5 < page.size());
        QVERIFY(archive.size() * 20 > page.size());

        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), archive.size()});
        // A full size of 0 means none was announced, which leaves the archive's own size as the
        // only measure.
        QCOMPARE(base.getFullSize(), 0);
        m_net->books.addFile(kIsbn, QStringLiteral("u1/base.zip"), archive);
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QCOMPARE(QFileInfo(book("u1/pages/p1.xhtml")).size(), page.size());
        QVERIFY(reloaded(base).isReady());
    }

    // The last two columns list the archives expected to be requested under the volume's own ISBN
    // and under the level's ISBN.
    void downloadIds_data()
    {
        QTest::addColumn<bool>("levels");
        QTest::addColumn<QString>("unitLevels");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("level");
        QTest::newRow("no levels: one own download per archive")
            << false << QString() << QString() << QStringList{"u1/a.zip", "u1/b.zip", "u1/c.zip"} << QStringList();
        // An archive that belongs to both levels is fetched twice, once per ISBN, so three
        // archives make six requests.
        QTest::newRow("both levels tagged: from both ISBNs")
            << true << "base,plus"
            << "base,plus:base,plus:base,plus" << QStringList{"u1/a.zip", "u1/b.zip", "u1/c.zip"}
            << QStringList{"u1/a.zip", "u1/b.zip", "u1/c.zip"};
        // The unit belongs to both levels here, but archives without tags are still fetched under
        // the volume's own ISBN only.
        QTest::newRow("untagged archives are of the base level")
            << true << "base,plus" << QString() << QStringList{"u1/a.zip", "u1/b.zip", "u1/c.zip"} << QStringList();
        // Tags are separated by colons per archive and by commas per level: a.zip is "base", b.zip
        // "plus" and c.zip both. That gives a and c from the volume's ISBN, b and c from the
        // level's.
        QTest::newRow("one archive per level") << true << "base,plus"
                                               << "base:plus:base,plus" << QStringList{"u1/a.zip", "u1/c.zip"}
                                               << QStringList{"u1/b.zip", "u1/c.zip"};
    }

    void downloadIds()
    {
        QFETCH(bool, levels);
        QFETCH(QString, unitLevels);
        QFETCH(QString, tags);
        QFETCH(QStringList, own);
        QFETCH(QStringList, level);
        const pgr::Volume volume = levels ? levelledVolume(true) : makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"), unitLevels);
        const pgr::UnitResource base = makeResource(
            unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip:u1/b.zip:u1/c.zip"), 100, false, true, tags});
        // Both ISBNs can serve all three archives, so the requests show what the download chose
        // and not what was available.
        for (const QString& isbn : {kIsbn, kLevelIsbn}) {
            // name.mid(3, 1) is the archive's letter, "a" for u1/a.zip. With the ISBN before it,
            // each of the six archives unpacks to a page of its own.
            for (const QString& name : {QStringLiteral("u1/a.zip"), QStringLiteral("u1/b.zip"), QStringLiteral("u1/c.zip")})
                m_net->books.addFile(isbn, name, unitArchive(QStringLiteral("u1"), isbn + name.mid(3, 1)));
        }
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        // Leaves time for a second end report or a surplus request to turn up before they are
        // counted.
        QTest::qWait(50);
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QStringList ownRequests = requested(kIsbn);
        QStringList levelRequests = requested(kLevelIsbn);
        // Sorted because the order in which the requests reach the server is not part of what is
        // checked.
        ownRequests.sort();
        levelRequests.sort();
        QCOMPARE(ownRequests, own);
        QCOMPARE(levelRequests, level);
        QVERIFY(reloaded(base).isReady());
    }

    void nothingApplicableFailsAtOnce()
    {
        // The base level is the one selected, and the unit is not part of it.
        pgr::Volume volume = levelledVolume(true);
        // Selects the base level under the volume's own ISBN, while the unit made below is tagged
        // "plus" only.
        volume.setPlusBook(QStringLiteral("base"));
        volume.setPlusBookIsbn(kIsbn);
        volume.save();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"), QStringLiteral("plus"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        // No wait comes before this: the error has to be reported from within startDownload(),
        // without a single request.
        QCOMPARE(ends.ends.size(), 1);
        QVERIFY(ends.ends.first().startsWith(QStringLiteral("error base")));
        QVERIFY(!sync.working());
        QCOMPARE(requested(kIsbn), QStringList());
    }

    // Each row spoils one thing in a resource of two archives and names a part of the expected
    // error text.
    void notReadyUnlessEverythingArrived_data()
    {
        // 0 corrupt zip, 1 second archive missing, 2 first missing, 3 first expands
        // far past the size the manifest gives
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("corrupt archive") << 0 << "error unzipping ";
        QTest::newRow("second archive missing") << 1 << "http error 404";
        QTest::newRow("first archive missing") << 2 << "http error 404";
        QTest::newRow("archive expanding past its size") << 3 << "error unzipping ";
    }

    void notReadyUnlessEverythingArrived()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip:u1/b.zip")});
        pgr::UnitResource videos = makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        addDependency(base, videos);
        // Row 0 starts with the signature of a zip entry, so a check of the first bytes would
        // accept it; the failure has to come from reading the archive.
        const QByteArray first = failure == 0   ? QByteArray("PK\x03\x04 not a zip")
                                 : failure == 3 ? expandingArchive(QStringLiteral("u1/pages/big.pdf"))
                                                : unitArchive("u1", "a");
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), first);
        m_net->books.addFile(kIsbn, QStringLiteral("u1/b.zip"), unitArchive("u1", "b"));
        // In rows 1 and 2 the other archive is sound, so one archive arriving must not be enough
        // to make the resource ready.
        if (failure == 1)
            m_net->books.removeFile(kIsbn, QStringLiteral("u1/b.zip"));
        if (failure == 2)
            m_net->books.removeFile(kIsbn, QStringLiteral("u1/a.zip"));
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        // The other archive may still be under way when the first error is reported; its end must
        // not add a second report.
        QTest::qWait(50);
        QCOMPARE(ends.ends.size(), 1);
        QVERIFY2(ends.ends.first().startsWith(QStringLiteral("error base: ")) && ends.ends.first().contains(message),
                 qPrintable(ends.ends.first()));
        // After a failure the resource is not ready, its dependant is not enabled, and neither the
        // archives nor the oversized page are left on disk.
        QVERIFY(!reloaded(base).isReady());
        QVERIFY(!reloaded(videos).isEnabled());
        QVERIFY(!QFileInfo::exists(book("u1/a.zip")));
        QVERIFY(!QFileInfo::exists(book("u1/b.zip")));
        QVERIFY(!QFileInfo::exists(book("u1/pages/big.pdf")));
    }

    // Nothing is downloaded for a book marked "local": the resource is ready at once, with one
    // report for three archives and no request to the server.
    void localBookFinishesOnce()
    {
        BookSpec spec;
        spec.book = QStringLiteral("local");
        const pgr::Volume volume = makeVolume(spec);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip:u1/b.zip:u1/c.zip")});
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QVERIFY(reloaded(base).isReady());
        QCOMPARE(m_net->servers.main.count("/api/v5/books/**"), 0);
    }

    void emptyResourceFinishesWithoutBeingReady()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        // The third value is the size, 0 here. Such a resource finishes within startDownload() but
        // never counts as downloaded.
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip"), 0});
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        QSignalSpy complete(&sync, &pgr::UnitResourceSync::downloadComplete);
        sync.startDownload();
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QCOMPARE(complete.size(), 0);
        QVERIFY(!reloaded(base).isReady());
    }

    // The cancel falls between two archives: a.zip is already unpacked while b.zip is still coming
    // in.
    void cancelWhileRunning()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip:u1/b.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), unitArchive("u1", "a"));
        m_net->books.addFile(kIsbn, QStringLiteral("u1/b.zip"), QByteArray(100000, 'x'));
        // The answer for b.zip stops partway, so the run cannot finish before the cancel.
        m_net->books.stall(kIsbn, QStringLiteral("u1/b.zip"), 10);
        // A file left at the archive's path from earlier. It must be gone after the cancel, just
        // like a half loaded one.
        QVERIFY(writeBytes(book("u1/b.zip"), "older"));
        pgr::UnitResourceSync sync(base);
        ResourceEnds ends(&sync);
        sync.startDownload();
        // Waiting for the page of a.zip makes sure the cancel comes after one archive was
        // unpacked, when the resource could most easily pass for ready.
        QTRY_VERIFY(QFileInfo::exists(book("u1/pages/a.pdf")));
        QVERIFY(sync.working());
        sync.cancelDownload();
        QVERIFY(ends.wait());
        QTest::qWait(50);
        QCOMPARE(ends.ends, QStringList{"cancelled base"});
        QVERIFY(!reloaded(base).isReady());
        QVERIFY(!QFileInfo::exists(book("u1/b.zip")));
    }

    // Cancelling the unit cancels each running resource but reports the unit's own cancellation
    // once, and no finish.
    void managerCancel()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        makeResource(unit, {QStringLiteral("docs"), QStringLiteral("u1/d.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), QByteArray(1000, 'x'));
        m_net->books.addFile(kIsbn, QStringLiteral("u1/d.zip"), QByteArray(1000, 'x'));
        m_net->books.stall(kIsbn, QStringLiteral("u1/a.zip"), 10);
        m_net->books.stall(kIsbn, QStringLiteral("u1/d.zip"), 10);
        pgr::UnitSyncManager manager(unit);
        QSignalSpy cancelled(&manager, &pgr::UnitSyncManager::unitSyncCancelled);
        QSignalSpy resourceCancels(&manager, &pgr::UnitSyncManager::unitResourceSyncCancelled);
        QSignalSpy finished(&manager, &pgr::UnitSyncManager::unitSyncFinished);
        manager.startDownload();
        // Both requests have to be out first; a cancel before that would test downloads that had
        // not begun.
        QTRY_COMPARE(m_net->servers.main.count("/api/v5/books/**"), 2);
        QVERIFY(manager.working());
        manager.cancelDownload();
        QTRY_COMPARE(cancelled.size(), 1);
        QTRY_COMPARE(resourceCancels.size(), 2);
        // Gives late or repeated signals time to arrive, so the counts below are final.
        QTest::qWait(100);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(resourceCancels.size(), 2);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!manager.working());
    }

    // The resource is cancelled directly and not through its manager, which still has to notice
    // that nothing is left to run and end the unit's download.
    void unitRunEndsWhenItsLastResourceIsCancelledAlone()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), QByteArray(1000, 'x'));
        m_net->books.stall(kIsbn, QStringLiteral("u1/a.zip"), 10);
        pgr::UnitSyncManager manager(unit);
        QSignalSpy cancelled(&manager, &pgr::UnitSyncManager::unitSyncCancelled);
        manager.startDownload();
        QTRY_COMPARE(m_net->servers.main.count("/api/v5/books/**"), 1);
        // The downloaders are QObject children of the manager, which is how this one can be
        // reached.
        const QList<pgr::UnitResourceSync*> downloads = manager.findChildren<pgr::UnitResourceSync*>();
        QCOMPARE(downloads.size(), 1);
        downloads.first()->cancelDownload();
        QTRY_COMPARE(cancelled.size(), 1);
        QVERIFY(!manager.working());
    }

    // A sign-in that keeps the same user drops downloads that are only registered, but one that is
    // running stays registered and finishes.
    void runningDownloadOutlivesSyncEndAndSessionChange()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        const pgr::UnitResource other = makeResource(unit, {QStringLiteral("docs"), QStringLiteral("u1/d.zip")});
        // The delayed answer keeps the download running while the session changes below.
        m_net->servers.main.answer("GET", "/api/v5/books/*/resource/u1/a.zip",
                                   CannedAnswer::raw(unitArchive("u1", "late")).after(300));
        pgr::DbSync* registry = pgr::DbSync::getInstance();
        // As the shelf sync wires it: a session change drops the idle downloads.
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, registry, &pgr::DbSync::cleanSyncRegistry);
        // A QPointer turns null when its object is deleted, which is how the case tells the
        // dropped download from the kept one.
        QPointer<pgr::UnitResourceSync> running = registry->getUnitResourceSync(base);
        QPointer<pgr::UnitResourceSync> idle = registry->getUnitResourceSync(other);
        ResourceEnds ends(running);
        running->startDownload();
        QTRY_COMPARE(m_net->servers.main.count("/api/v5/books/**"), 1);

        registry->operationFinished();
        m_net->api->loginUser();
        // Runs the pending deletions now, so the next two checks see their result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(running);
        QVERIFY(!idle);
        // The registry has to hand out the same object again; a second one would download the same
        // archive in parallel.
        QCOMPARE(registry->getUnitResourceSync(base), running.data());
        QVERIFY(registry->registryWorking());

        QVERIFY(ends.wait());
        QTest::qWait(50);
        QCOMPARE(ends.ends, QStringList{"finished base"});
        QVERIFY(reloaded(base).isReady());
        // The registry outlives the case, so the connection is taken off by hand.
        disconnect(m_net->api.get(), nullptr, registry, nullptr);
    }

    // The server refuses a unit archive of the signed-in user once (an expired
    // session): the fresh sign-in with the stored credentials is the same user's,
    // so the download that asked for it goes on and fetches the archive, without
    // the user doing anything.
    void refusedArchiveOfTheSignedInUserComesAfterTheFreshSignIn()
    {
        pgr::DbConfig* db = pgr::DbConfig::getInstance();
        QVERIFY(db->open(QStringLiteral("mario")));
        pgr::User row = pgr::User().findById(1);
        row.setUserName(QStringLiteral("mario"));
        // The name used to sign in differs from the local user name, so a sign-in that mistook one
        // for the other would end up in another user's folder.
        row.setCredentialUserName(QStringLiteral("portal-mario"));
        row.setCurrentSession(QStringLiteral("STORED"));
        QVERIFY(row.save());
        QVERIFY(writeBytes(
            pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state")), "mario"));
        // Kept for the comparison at the end: the fresh sign-in must not move the database to
        // another folder.
        const QString home = db->getBaseDirectory().absolutePath();
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), unitArchive(QStringLiteral("u1"), "p1"));
        m_net->books.refuseOnce(kIsbn, QStringLiteral("u1/a.zip"));
        pgr::DbSync* registry = pgr::DbSync::getInstance();
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, registry, &pgr::DbSync::cleanSyncRegistry);
        // A guard and not a plain call, because a failing check returns from the case early.
        const auto unwire = qScopeGuard([this, registry] { disconnect(m_net->api.get(), nullptr, registry, nullptr); });
        QSignalSpy sessions(m_net->api.get(), &ApiV5Manager::userSessionChanged);
        QPointer<pgr::UnitResourceSync> download = registry->getUnitResourceSync(base);
        ResourceEnds ends(download);
        download->startDownload();
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"finished base"});
        // One session change and one users/me request show that the sign-in ran exactly once.
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(m_net->servers.fast.count(QStringLiteral("/api/v5/users/me")), 1);
        // The refused request and the one repeated after the sign-in.
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 2);
        QCOMPARE(db->getBaseDirectory().absolutePath(), home);
        QVERIFY(reloaded(base).isReady());
        QCOMPARE(readBytes(book("u1/pages/p1.pdf")), QByteArray("p1"));
    }

    // The user changes while a unit archive unpacks (signs out, another signs in,
    // the anonymous user signs in). The second user has the same book, its
    // resource with the same record id downloaded: neither their records nor their
    // files change, and the first user's resource stays to be downloaded.
    void unpackGoesWithItsUser_data() { addUserSwitchRows(); }

    // The switch is made from inside the first unpacking report. From then on the open database
    // and the book folder are the second user's, where the same record id names a resource already
    // downloaded.
    void unpackGoesWithItsUser()
    {
        QFETCH(int, how);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        int otherId = -1;
        SyncNet::prepareUser(second, [this, &otherId] {
            const pgr::Unit unit = makeUnit(makeVolume(), QStringLiteral("u1"));
            otherId = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip"), 100, true}).getId();
            // The manifest lists the second user's page as unpacked from u1/a.zip, so a clean-up
            // of the first user's download run in this folder would delete it.
            QVERIFY(writeBytes(book("manifest.json"), R"({"resources":[{"is_resource":true,"path":"u1/a.zip",
                                                          "resources":[{"path":"u1/pages/theirs.pdf"}]}]})"));
            QVERIFY(writeBytes(book("u1/pages/theirs.pdf"), "theirs"));
        });
        QVERIFY(m_net->openFirstUser(change));
        const pgr::Unit unit = makeUnit(makeVolume(), QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        // The case proves something only if the ids are equal: a write by record id would then hit
        // the second user's resource.
        QCOMPARE(base.getId(), otherId);
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"),
                             zipBytes({{QStringLiteral("u1/config.xml"), "<unit/>"},
                                       {QStringLiteral("u1/pages/p1.pdf"), "p1"},
                                       {QStringLiteral("u1/pages/p2.pdf"), "p2"}}));
        pgr::DbSync* registry = pgr::DbSync::getInstance();
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, registry, &pgr::DbSync::cleanSyncRegistry);
        const auto unwire = qScopeGuard([this, registry] { disconnect(m_net->api.get(), nullptr, registry, nullptr); });
        QPointer<pgr::UnitResourceSync> download = registry->getUnitResourceSync(base);
        ResourceEnds ends(download);
        QStringList rows;
        QStringList files;
        bool switched = false;
        connect(download, &pgr::UnitResourceSync::unzipProgress, this, [&] {
            // Switches once, at the first report. If the switch fails, rows stays empty and the
            // check after the wait fails the case.
            if (std::exchange(switched, true) || !m_net->switchUser(change))
                return;
            // Taken right after the switch and compared at the end, so any later write to the
            // second user's records or files shows.
            rows = databaseRows();
            files = userFolderEntries(second);
        });
        download->startDownload();
        QTRY_VERIFY_WITH_TIMEOUT(switched, 10000);
        QVERIFY(!rows.isEmpty());
        // The downloader has to delete itself or be deleted. It gives no end report, as nothing
        // may be reported to the new user.
        QTRY_VERIFY(!download);
        QTest::qWait(100);
        QCOMPARE(databaseRows(), rows);
        QCOMPARE(userFolderEntries(second), files);
        QCOMPARE(readBytes(book("u1/pages/theirs.pdf")), QByteArray("theirs"));
        QVERIFY(ends.ends.isEmpty());
        // Back to the first user's database, since reloaded() reads from whichever one is open.
        QVERIFY(pgr::DbConfig::getInstance()->open(SyncNet::firstUser(change)));
        QVERIFY(!reloaded(base).isReady());
    }

    // Another user signs in while a unit archive downloads: the download goes at
    // once, so that it finishes into neither the new user's folder nor records
    // (which have the same book, with the same record ids).
    void runningDownloadGoesWhenAnotherUserSignsIn()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        // The server keeps the request open until releaseHeld(), so the download is certain to be
        // running when the user changes.
        m_net->servers.main.answer("GET", "/api/v5/books/*/resource/u1/a.zip", CannedAnswer::held());
        pgr::DbSync* registry = pgr::DbSync::getInstance();
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, registry, &pgr::DbSync::cleanSyncRegistry);
        QPointer<pgr::UnitResourceSync> running = registry->getUnitResourceSync(base);
        // Registered for the same unit but not started; it has to go together with the running
        // download.
        QPointer<pgr::UnitSyncManager> manager = registry->getUnitSyncManager(unit);
        ResourceEnds ends(running);
        running->startDownload();
        QTRY_COMPARE(m_net->servers.main.heldCount(), 1);

        // The database is changed directly and the session signal sent by hand below, so no
        // sign-in request takes part.
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")));
        const pgr::Volume otherVolume = makeVolume();
        const pgr::UnitResource otherBase = makeResource(makeUnit(otherVolume, QStringLiteral("u1")),
                                                         {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        // Equal ids again, so that a late finish would mark the new user's resource as ready.
        QCOMPARE(otherBase.getId(), base.getId());
        Q_EMIT m_net->api->userSessionChanged();
        // The registry may only schedule the deletions; they are carried out here, before the
        // pointers are looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!running);
        QVERIFY(!manager);
        QVERIFY(!registry->registryWorking());

        // The download went with its object: nothing is left to hear the answer.
        m_net->servers.main.releaseHeld(CannedAnswer::raw(unitArchive(QStringLiteral("u1"), "late")));
        QVERIFY(ends.ends.isEmpty());
        QVERIFY(!reloaded(otherBase).isReady());
        // The book folder is looked up under the user now signed in, so this is the new user's
        // folder, still without files.
        QVERIFY(filesBelow(bookFolder(kIsbn)).isEmpty());
        // The new user's downloads are registered afresh.
        QVERIFY(registry->getUnitResourceSync(otherBase));
        disconnect(m_net->api.get(), nullptr, registry, nullptr);
    }

    // Another user signs in from inside a download's report, and the screen that
    // heard it goes on with the download it holds: the download is stopped, but
    // not freed under it.
    void signInDuringADownloadReportFreesNothingUnderTheListener()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip")});
        // The answer stops before it is complete: enough arrives for a progress report, and the
        // download cannot end by itself.
        m_net->servers.main.answer("GET", "/api/v5/books/*/resource/u1/a.zip",
                                   CannedAnswer::stalled(QByteArray(35, 'z'), 100).after(300));
        pgr::DbSync* registry = pgr::DbSync::getInstance();
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, registry, &pgr::DbSync::cleanSyncRegistry);
        const auto unwire = qScopeGuard([this, registry] { disconnect(m_net->api.get(), nullptr, registry, nullptr); });
        // The plain pointer plays the listener that goes on using its download; the QPointer
        // beside it tells whether the object still exists.
        pgr::UnitResourceSync* held = registry->getUnitResourceSync(base);
        const QPointer<pgr::UnitResourceSync> running(held);
        bool switched = false;
        // Both flags start with the failing value, so a listener that returns early does not pass
        // for success.
        bool aliveAfterTheSwitch = false;
        bool stillWorking = true;
        connect(held, &pgr::UnitResourceSync::unitResourceSyncProgress, this, [&] {
            // The flag is set before the switch, because the calls below could cause another
            // report and enter this listener again.
            if (std::exchange(switched, true))
                return;
            if (!pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")))
                return;
            Q_EMIT m_net->api->userSessionChanged();
            // Asking the registry again inside the report gives it an occasion to clear the old
            // entry, which must not free the object either.
            registry->getUnitResourceSync(base);
            aliveAfterTheSwitch = !running.isNull();
            // Reads through the plain pointer, so the object has to be alive here, and stopped as
            // well.
            stillWorking = held->working();
        });
        held->startDownload();
        QTRY_VERIFY_WITH_TIMEOUT(switched, 10000);
        QVERIFY(aliveAfterTheSwitch);
        QVERIFY(!stillWorking);
        // Only once the report has returned may the object be deleted, which the checks below
        // confirm.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!running);
        QVERIFY(!registry->registryWorking());
    }
};

// Creates a QCoreApplication without a display; the downloads and the deferred deletions need its
// event handling.
QTEST_GUILESS_MAIN(TestUnitResourceSync)
#include "tst_unitresourcesync.moc"
