#include "catalog/volumeresource.h"
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/version.h"
#include "sync/volumeresourcesync.h"
#include "sync/volumesync.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <limits>
#include <unistd.h>

using namespace pgr::test;

namespace {
// Both numbers are written out again in the plusbook elements and manifest addresses of the level
// tests, so a change here has to be repeated there.
const QString kIsbn = QStringLiteral("9788800000001");
const QString kLevelIsbn = QStringLiteral("9788800000002");

// The book the tests' server offers: the fixture's description, manifest and spine,
// posters, asset archives and covers.
void serveFixtureBook(StandInBooks& books)
{
    // The folder is added whole, which is why its README.md is taken out again on the next line.
    books.addFolder(kIsbn, dataPath(QStringLiteral("sync/fixturebook")));
    books.removeFile(kIsbn, QStringLiteral("README.md"));
    books.addFile(kIsbn, QStringLiteral("U1/img/p1.png"), "poster 1");
    books.addFile(kIsbn, QStringLiteral("U1/img/p2.png"), "poster 2");
    books.addFile(kIsbn, QStringLiteral("U1/img/p1@2x.png"), "poster 1 hd");
    books.addFile(kIsbn, QStringLiteral("U1/img/p2@2x.png"), "poster 2 hd");
    // The second entry climbs out of the folder it is unpacked in. wholeBook() checks that x.js
    // arrives and that no "f" appears in the user's home.
    books.addFile(kIsbn, QStringLiteral("internal.zip"), zipBytes({{"internalAssets/x.js", "x"}, {"../f", "out"}}));
    books.addFile(kIsbn, QStringLiteral("extra/a.zip"), zipBytes({{"assets/a.txt", "a"}}));
    // The upper-case ending matters: wholeBook() expects this archive to be stored as it is, while
    // extra/a.zip is unpacked and removed.
    books.addFile(kIsbn, QStringLiteral("extra/notes.ZIP"), zipBytes({{"notes.txt", "n"}}));
    books.addFile(kIsbn, QStringLiteral("extra/info.txt"), "info");
    books.addFile(kIsbn, QStringLiteral("thumbs/u1.png"), "cover 1");
    books.addFile(kIsbn, QStringLiteral("thumbs/u2.png"), "cover 2");
    // The second unit gets no "@2x" cover, so on a high-density screen its cover has to fall back
    // to the plain picture. covers() and coverProgressCountsTheFallback() depend on this gap.
    books.addFile(kIsbn, QStringLiteral("thumbs/u1@2x.png"), "cover 1 hd");
}

// The child of updateKilledAtEachStep(): the data root is the parent's (its
// environment); it serves the book itself and updates it, ending the process at the
// `step`-th step of the update's journal, or at the `step`-th line the update logs
// (0: never).
int updateChild(const QString& at, int step)
{
    // QStandardPaths derives its locations from these names and from the test mode, so all three
    // are set before the database is opened.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    // The exit codes tell the ends apart: 0 for a finished update, 2 for a database that does not
    // open, 3 for an update that ended with errors, and 1 if the event loop quits with 0 without
    // the finished signal.
    if (!pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    ApiStandIns servers;
    StandInBooks books{servers.main};
    serveFixtureBook(books);
    const std::unique_ptr<ApiV5Manager> api = servers.client(QStringLiteral("T"));
    pgr::NetworkState network;
    pgr::NetworkState::setInstance(&network);
    // A message handler is a plain function pointer, so its lambda cannot capture anything. The
    // limit and the counter are static to be reachable from it, and the limit is assigned
    // separately from its initialisation.
    static int wanted = 0;
    static int lines = 0;
    wanted = step;
    if (at == QLatin1String("step")) {
        pgr::AsideJournal::setStepWatcher([step](const QString& kind, int reached) {
            // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up, just as
            // in a crash. Steps of journals of another kind are passed over and do not end the
            // process.
            if (kind == QLatin1String("sync") && reached == step)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString&) {
            // The order of the conditions is the counting rule: the counter grows only for a line
            // that is not debug output and belongs to the sync's category. It is raised before the
            // comparison, so the first such line is number 1 and a wanted 0 is never met.
            if (type != QtDebugMsg && qstrcmp(context.category, "pgr.sync") == 0 && ++lines == wanted)
                ::kill(::getpid(), SIGKILL);
        });
    }
    // value(0) gives a default-constructed volume when the list is empty, where first() would need
    // at least one element.
    pgr::VolumeSync sync(pgr::Volume().findByIsbn(kIsbn).value(0));
    int result = 1;
    QObject::connect(&sync, &pgr::VolumeSync::volumeSyncFinished, QCoreApplication::instance(), [&result] {
        result = 0;
        QCoreApplication::exit(0);
    });
    QObject::connect(&sync, &pgr::VolumeSync::volumeSyncFinishedWithErrors, QCoreApplication::instance(),
                     [](int, QList<QString> errors) {
                         qWarning().noquote() << "the update failed:" << errors.join(QLatin1Char('|'));
                         QCoreApplication::exit(3);
                     });
    sync.doSyncVolume();
    const int code = QCoreApplication::exec();
    // The registered object is a local of this function, so the global pointer is cleared before
    // it goes out of scope.
    pgr::NetworkState::setInstance(nullptr);
    pgr::DbConfig::getInstance()->close();
    // A non-zero code from the event loop wins. With 0 the result decides, and that stays 1 until
    // the finished signal has set it to 0.
    return code == 0 ? result : code;
}

// One run's end, as text: "finished" or the messages joined with "|".
struct RunEnds
{
    // One entry for each end signal, so a sync that ends twice shows up as two entries and fails a
    // comparison with a single one.
    QStringList ends;
    QStringList readerMessages; // of the runs that ended with errors
    // The connections last as long as the sync and hold this object's address, so a RunEnds has to
    // stay where it was built: a copy would receive nothing.
    explicit RunEnds(pgr::VolumeSync* sync)
    {
        QObject::connect(sync, &pgr::VolumeSync::volumeSyncFinished, sync, [this](int) { ends << "finished"; });
        QObject::connect(sync, &pgr::VolumeSync::volumeSyncFinishedWithErrors, sync,
                         [this](int, QList<QString> errors, QString reader) {
                             // Several errors of one run become one entry, for example "a|b". A
                             // test can therefore look for "|" to learn whether more than one
                             // error was reported.
                             ends << errors.join(QLatin1Char('|'));
                             readerMessages << reader;
                         });
    }
    bool wait()
    {
        // The condition is tested before any waiting, so an end signalled while the sync was being
        // started counts too. The result is false after 15 seconds without an end.
        return QTest::qWaitFor([this] { return !ends.isEmpty(); }, 15000);
    }
};
} // namespace

// Qt Test calls the private slots itself: init() and cleanup() around each function and each data
// row, and a slot named with "_data" before the function whose rows it supplies. The fixture is
// rebuilt every time, so no test may count on what another has left behind.
class TestVolumeSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    pgr::Volume m_volume;
    QStringList m_readerMessages; // of the last run()
    // Decides which poster and cover names a test expects. It is read once in initTestCase(), as
    // the screen's density is settled when the application starts.
    bool m_hidpi = false;

    QString book(const QString& relative) const { return bookFolder(kIsbn) + QLatin1Char('/') + relative; }
    // The resource names asked of the server, in order.
    QStringList asked() const
    {
        // The part after "/resource/" is kept whole:
        // ".../books/9788800000001/resource/U1/img/p1.png" gives "U1/img/p1.png". The ISBN is
        // lost, so requests for a level and for its book look alike in this list.
        QStringList names;
        for (const RecordedRequest& request : m_net->servers.main.requests("/api/v5/books/**"))
            names << request.path.section(QStringLiteral("/resource/"), 1);
        return names;
    }
    // Runs a whole volume sync and waits for its one end.
    QStringList run()
    {
        pgr::VolumeSync sync(m_volume);
        RunEnds ends(&sync);
        sync.doSyncVolume();
        // The text matches no expected end, so a timeout fails the caller's comparison and shows
        // its cause there. The volume and the reader's messages are then left as they were.
        if (!ends.wait())
            return {QStringLiteral("no end")};
        // The extra time lets a wrong second end arrive, which would make the returned list longer
        // than one.
        QTest::qWait(100);
        // Reads the stored record again, so later checks of getIsInvalid() and the like judge what
        // reached the database.
        m_volume.reload();
        m_readerMessages = ends.readerMessages;
        return ends.ends;
    }

private Q_SLOTS:
    void initTestCase() { m_hidpi = Globals::hdpiScreen(); }

    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        m_volume = makeVolume();
        serveFixtureBook(m_net->books);
    }
    // Qt Test calls this after a failed test as well, so the servers and the user of one test are
    // gone before the next init().
    void cleanup() { m_net.reset(); }

    void updateKilledAtEachStep_data()
    {
        QTest::addColumn<QString>("at");
        // "step" picks the journal watcher in updateChild(); any other text, such as "line", picks
        // the counting of log lines.
        QTest::newRow("each step of the update's journal") << "step";
        QTest::newRow("each line the update logs") << "line";
    }

    // A book update whose process ends at each step in turn (while it waits for the
    // book's description among them): at the next start the book has its table of
    // contents, its posters and its assets, and nothing is left aside.
    void updateKilledAtEachStep()
    {
        QFETCH(QString, at);
        const QString home = m_net->user.home();
        // A QVERIFY that fails inside these lambdas marks the test as failed but leaves just the
        // lambda, so the loop below goes on. It also needs a function without a return value,
        // which is why the child's outcome is checked outside runChild.
        const auto prepare = [&] {
            for (const QString& name :
                 QDir(bookFolder(kIsbn)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                QVERIFY(QDir(book(name)).removeRecursively() || QFile::remove(book(name)));
            // Writes the state of a book that was downloaded earlier. The spine belongs to it:
            // filesOnDiskAreNotAsked() relies on a missing spine leaving the posters where they
            // are.
            QVERIFY(writeBytes(book(QStringLiteral("spine.xml")), readBytes(dataPath("sync/fixturebook/spine.xml"))));
            QVERIFY(writeBytes(book(QStringLiteral("U1/img/p1.png")), "old poster 1"));
            QVERIFY(writeBytes(book(QStringLiteral("U1/img/p2.png")), "old poster 2"));
            QVERIFY(writeBytes(book(QStringLiteral("assets/old.txt")), "old asset"));
            QVERIFY(writeBytes(book(QStringLiteral("internalAssets/old.js")), "old"));
        };
        // Runs the update in a child; 1 when it was ended, 0 when it completed.
        const auto runChild = [&at](int step) {
            // These arguments bring the new process into updateChild() by way of main().
            return runChildThenReopen({QStringLiteral("--update-child"), at, QString::number(step)});
        };
        const auto whole = [&](int step) {
            const QString why = QStringLiteral("step %1").arg(step);
            // Content is required without saying whether it is old or new: after a kill either the
            // earlier files or the fresh ones may be there, but an empty or missing part is a
            // loss.
            QVERIFY2(!readBytes(book(QStringLiteral("spine.xml"))).isEmpty(), qPrintable(why));
            QVERIFY2(!filesBelow(book(QStringLiteral("assets"))).isEmpty(), qPrintable(why));
            QVERIFY2(!filesBelow(book(QStringLiteral("internalAssets"))).isEmpty(), qPrintable(why));
            // Either name will do, since an updated book on a high-density screen holds the "@2x"
            // poster while the one written by prepare() has the plain name.
            QVERIFY2(QFileInfo::exists(book(QStringLiteral("U1/img/p1.png"))) ||
                         QFileInfo::exists(book(QStringLiteral("U1/img/p1@2x.png"))),
                     qPrintable(why));
            QStringList aside;
            // Hidden entries are included because ".sync-held" begins with a dot and would
            // otherwise be missed.
            QDirIterator it(bookFolder(kIsbn), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.contains(QLatin1String(".before-")) || path.contains(QLatin1String(".sync-held")))
                    aside << path;
            }
            QVERIFY2(aside.isEmpty(), qPrintable(why + QLatin1Char(' ') + aside.join(QLatin1Char(' '))));
            // Journal files lie in the user's home and not in the book. One that is still there
            // after the reopening would mean an update that was neither completed nor undone.
            QVERIFY2(QDir(home).entryList({QStringLiteral("*-journal-*")}, QDir::Files).isEmpty(), qPrintable(why));
        };
        prepare();
        // The undisturbed run comes first. It shows that the child can complete at all and that
        // new assets do arrive, without which the kills below would prove little.
        QCOMPARE(runChild(0), 0);
        whole(0);
        QCOMPARE(readBytes(book(QStringLiteral("assets/a.txt"))), QByteArray("a"));
        int ended = 0;
        int step = 1;
        // The number of steps is not known here, so the loop raises the step until a child
        // completes. If an update had 7 steps, children 1 to 7 would be killed, the 8th would
        // complete, and "ended" would be 7. The limit of 200 keeps the loop finite.
        for (; step < 200; ++step) {
            prepare();
            const int outcome = runChild(step);
            // A negative outcome stands for neither a kill nor a completed update, and it stops
            // the test with the step in the message.
            QVERIFY2(outcome >= 0, qPrintable(QString::number(step)));
            if (outcome == 0)
                break;
            whole(step);
            ++ended;
        }
        // Guards against a hook that no longer fires: the first child would then complete at once,
        // "ended" would stay 0, and the loop would have tested nothing.
        QVERIFY2(ended > 4, qPrintable(QString::number(ended)));
    }

    void wholeBook()
    {
        QCOMPARE(run(), QStringList{"finished"});
        const QString poster = m_hidpi ? QStringLiteral("@2x.png") : QStringLiteral(".png");
        // The steps in their order: manifest, spine, posters, assets, covers.
        QStringList expected{"volume.xml",         "manifest.log",       "spine.xml",
                             "U1/img/p1" + poster, "U1/img/p2" + poster, "internal.zip",
                             "extra/a.zip",        "extra/notes.ZIP",    "extra/info.txt"};
        QStringList names = asked();
        // Description, manifest and spine are compared in strict order, as each is needed before
        // what follows. Entries 3 and 4, the posters, and 6 to 8, the other assets, are compared
        // as sets because their order within the step is free; internal.zip has its fixed place
        // between them.
        QCOMPARE(names.mid(0, 3), expected.mid(0, 3));
        QCOMPARE(QSet<QString>(names.cbegin() + 3, names.cbegin() + 5),
                 QSet<QString>(expected.cbegin() + 3, expected.cbegin() + 5));
        QCOMPARE(names.at(5), expected.at(5));
        QCOMPARE(QSet<QString>(names.cbegin() + 6, names.cbegin() + 9),
                 QSet<QString>(expected.cbegin() + 6, expected.cend()));
        // Holds at both densities: on a high-density screen the plain name is asked after the
        // "@2x" one has failed.
        QVERIFY(names.mid(9).contains(QStringLiteral("thumbs/u2.png")));

        QVERIFY(!m_volume.getIsInvalid());
        QVERIFY(m_volume.getHasTOC());
        QCOMPARE(readBytes(book("volume.xml")), readBytes(dataPath("sync/fixturebook/volume.xml")));
        // The manifest changes its name on the way: it is asked for as manifest.log and stored as
        // manifest.json.
        QCOMPARE(readBytes(book("manifest.json")), readBytes(dataPath("sync/fixturebook/manifest.log")));
        QCOMPARE(readBytes(book("spine.xml")), readBytes(dataPath("sync/fixturebook/spine.xml")));
        QVERIFY(QFileInfo::exists(book("U1/img/p1" + poster)));
        QCOMPARE(readBytes(book("internalAssets/x.js")), QByteArray("x"));
        QCOMPARE(readBytes(book("assets/a.txt")), QByteArray("a"));
        // An unpacked archive is deleted, so internal.zip and extra/a.zip must be gone.
        // extra/notes.ZIP is not unpacked because of its upper-case ending, so it stays and no
        // notes.txt appears.
        QVERIFY(!QFileInfo::exists(book("internal.zip")));
        QVERIFY(!QFileInfo::exists(book("extra/a.zip")));
        QVERIFY(QFileInfo::exists(book("extra/notes.ZIP")));
        QVERIFY(!QFileInfo::exists(book("notes.txt")));
        QCOMPARE(readBytes(book("extra/info.txt")), QByteArray("info"));
        QVERIFY(QFileInfo::exists(book("thumbs/u2.png")));
        QVERIFY(!QFileInfo::exists(m_net->user.home() + QStringLiteral("/f")));
        QVERIFY(!QFileInfo::exists(bookFolder(kIsbn) + QStringLiteral("/.sync-held")));

        // Units, resources and sizes from the description and the manifest.
        const QList<pgr::Unit> units = pgr::Unit().findAllByVolumeISBN(kIsbn);
        QCOMPARE(units.size(), 2);
        const pgr::UnitResource videos = pgr::UnitResource().findByUnitIdName(units.first().getId(), "videos").first();
        // Both sizes are chosen to break 32-bit counts: 3000000000 is past the signed limit of
        // 2147483647, and 6000000000 is past the unsigned limit of 4294967295 as well.
        QCOMPARE(videos.getSize(), qint64(3000000000));
        QCOMPARE(videos.getShownFullSize(), qint64(6000000000));
        QCOMPARE(pgr::VolumeResource().findByVolumeIdType(m_volume.getId(), "glossary").size(), 1);
    }

    void description_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("forReader"); // shown to the reader as it is
        QTest::newRow("needs a newer program")
            << QByteArray("<volumedata><a><version_o>99.0</version_o></a><volume/></volumedata>") << 200
            << "Questo libro richiede una versione di PagoraX aggiornata." << true;
        // The mismatch is noticed at the end of the closing tag: 12 characters for the first tag,
        // 8 for the second and 13 for the closing one make column 33.
        QTest::newRow("malformed") << QByteArray("<volumedata><volume></volumedata>") << 200
                                   << "Cannot parse volume.xml file: 'Opening and ending tag mismatch.' at line:1, "
                                      "column:33"
                                   << false;
        // The test compares just the beginning of the message, so the network layer's own wording
        // after the colon may vary.
        QTest::newRow("network error") << QByteArray() << 404 << "Network error: " << false;
    }

    void description()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, forReader);
        if (status == 200)
            m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"), body);
        else
            m_net->books.fail(kIsbn, QStringLiteral("volume.xml"), status);
        // The stored text is not even XML, so anything the run wrote over it would show.
        QVERIFY(writeBytes(book("volume.xml"), "stored"));
        // The flag is cleared and saved first, so that finding it set afterwards can be put down
        // to this run.
        m_volume.setIsInvalid(false);
        m_volume.save();
        const QStringList ends = run();
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends.first().startsWith(message) && !ends.first().contains(QLatin1Char('|')),
                 qPrintable(ends.first()));
        // The third argument of the error signal carries text meant for the reader. It equals the
        // message for the version case and is empty for the technical failures.
        QCOMPARE(m_readerMessages, QStringList{forReader ? message : QString()});
        // A new description replaces the stored one only once it has been received, parsed and
        // accepted; in all three rows the old file has to survive.
        QCOMPARE(readBytes(book("volume.xml")), QByteArray("stored"));
        QVERIFY(m_volume.getIsInvalid());
        // A rejected description ends the run at once: neither the manifest nor any later file is
        // asked for.
        QCOMPARE(asked(), QStringList{"volume.xml"});
    }

    void equalRequiredVersionIsAccepted()
    {
        QByteArray description = readBytes(dataPath("sync/fixturebook/volume.xml"));
        // replace() changes nothing, and says nothing, when the text is not found. The fixture
        // must therefore keep exactly this element, or the test would run with the unchanged
        // description; the other replacements in this class have the same condition.
        description.replace("<version_o>4.0</version_o>",
                            "<version_o>" + getPackageVersion().toUtf8() + "</version_o>");
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"), description);
        QCOMPARE(run(), QStringList{"finished"});
    }

    // A level's manifest adds its sizes to the book's: a sum past the largest
    // count stops there.
    void levelAddingToTheBook()
    {
        // The level's name has to match the id of a plusbook element, and its ISBN the one given
        // there, for the served description to fit this record.
        m_volume.setPlusBook(QStringLiteral("plus"));
        m_volume.setPlusBookIsbn(kLevelIsbn);
        m_volume.save();
        m_net->books.addFolder(kLevelIsbn, dataPath(QStringLiteral("sync/fixturebook")));
        m_net->books.addFile(kLevelIsbn, QStringLiteral("volume.xml"),
                             readBytes(dataPath("sync/fixturebook/volume.xml"))
                                 .replace("</book>",
                                          "</book><hasplusbooks><plusbook id=\"base\" isbn=\"9788800000001\"/>"
                                          "<plusbook id=\"plus\" isbn=\"9788800000002\"/></hasplusbooks>"));
        QByteArray entries;
        // 1024 entries of 2^53 each add up to 2^63, one more than the largest qint64, 2^63 - 1.
        // Plain addition would wrap to a negative number, so the stored size must be that maximum.
        for (int i = 0; i < 1024; ++i)
            entries += QByteArray(i ? "," : "") + R"({"path":"U2/base.zip","size":9007199254740992})";
        m_net->servers.main.answer("GET", "/api/v5/books/9788800000002/resource/manifest.log",
                                   CannedAnswer::raw(R"({"resources":[)" + entries + "]}"));
        QCOMPARE(run(), QStringList{"finished"});
        const pgr::Unit second = pgr::Unit().findByPgrIdAndVolumeISBN(QStringLiteral("U2"), kIsbn);
        const pgr::UnitResource base = pgr::UnitResource().findByUnitIdName(second.getId(), "base").first();
        QCOMPARE(base.getSize(), std::numeric_limits<qint64>::max());
        // A wrapped sum would reach the user as a size with a minus sign.
        QVERIFY(!base.getSizeWithUnits().startsWith(QLatin1Char('-')));
    }

    void levelManifestEndsTheRun()
    {
        m_volume.setPlusBook(QStringLiteral("plus"));
        m_volume.setPlusBookIsbn(kLevelIsbn);
        m_volume.save();
        // The book's own files are asked under the level's ISBN.
        m_net->books.addFolder(kLevelIsbn, dataPath(QStringLiteral("sync/fixturebook")));
        m_net->books.addFile(kLevelIsbn, QStringLiteral("volume.xml"),
                             readBytes(dataPath("sync/fixturebook/volume.xml"))
                                 .replace("</book>", "</book><hasplusbooks><plusbook id=\"base\" isbn=\"9788800000001\"/>"
                                                     "<plusbook id=\"plus\" isbn=\"9788800000002\"/></hasplusbooks>"));
        // The server keeps this one answer back until releaseHeld(), which lets the test look at a
        // run in which everything else is done.
        m_net->servers.main.answer("GET", "/api/v5/books/9788800000002/resource/manifest.log", CannedAnswer::held());
        pgr::VolumeSync sync(m_volume);
        RunEnds ends(&sync);
        sync.doSyncVolume();
        // Every step is through while the level's manifest is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(asked().contains(QStringLiteral("thumbs/u2.png")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
        // Gives an early end time to appear, since without this wait the emptiness of the list
        // would show little.
        QTest::qWait(200);
        QVERIFY(ends.ends.isEmpty());
        m_net->servers.main.releaseHeld(CannedAnswer::raw(R"({"resources":[{"path":"U2/base.zip","size":7}]})"));
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"finished"});
        // The level's manifest is stored in the book's own folder with the level's ISBN in its
        // name. No separate folder may come into being for the level.
        QVERIFY(QFileInfo::exists(book("manifest_9788800000002.json")));
        QVERIFY(!QFileInfo::exists(bookFolder(kLevelIsbn)));
        const pgr::Unit second = pgr::Unit().findByPgrIdAndVolumeISBN(QStringLiteral("U2"), kIsbn);
        // The 7 from the level's manifest is added to the 50 which the book's own manifest gives
        // for the same path.
        QCOMPARE(pgr::UnitResource().findByUnitIdName(second.getId(), "base").first().getSize(), qint64(57));
    }

    void manifestThatIsNoObject()
    {
        // The server answers successfully, but with a page instead of JSON. The run has to report
        // this as a failure and keep the manifest it had.
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"), "<html>busy</html>");
        QVERIFY(writeBytes(book("manifest.json"), "{\"resources\":[]}"));
        const QStringList ends = run();
        QCOMPARE(ends, QStringList{"Attenzione: impossibile accedere all'opera.\nProva di nuovo tra qualche minuto o "
                                   "contatta il nostro servizio assistenza."});
        QCOMPARE(readBytes(book("manifest.json")), QByteArray("{\"resources\":[]}"));
        QVERIFY(m_volume.getIsInvalid());
    }

    void offlineWithAStoredManifest()
    {
        QVERIFY(writeBytes(book("volume.xml"), readBytes(dataPath("sync/fixturebook/volume.xml"))));
        QVERIFY(writeBytes(book("manifest.json"), readBytes(dataPath("sync/fixturebook/manifest.log"))));
        // The files are written before the client goes offline, so the sizes can come from nowhere
        // but the disk.
        m_net->api->setOnline(false);
        pgr::VolumeSync sync(m_volume);
        RunEnds ends(&sync);
        sync.doSyncVolumeFull();
        // Any end is accepted here. What counts is that no manifest was asked for and that the
        // stored one still gave U1 its size of 100.
        QVERIFY(ends.wait());
        QVERIFY(!asked().contains(QStringLiteral("manifest.log")));
        const pgr::Unit first = pgr::Unit().findByPgrIdAndVolumeISBN(QStringLiteral("U1"), kIsbn);
        QCOMPARE(pgr::UnitResource().findByUnitIdName(first.getId(), "base").first().getSize(), qint64(100));
    }

    // Sizes a manifest sends are bounded: a negative or broken size leaves its
    // entry out, sums over one path and the doubling of a missing full size
    // stop at the largest count instead of wrapping.
    void hostileManifestSizes_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("fullSize");
        const qint64 most = std::numeric_limits<qint64>::max();
        // 9e18 would fit into a qint64, whose limit is about 9.22e18, and is still refused: the
        // expected 100 and 300 are those of the good entry alone. The negative, fractional and
        // text rows expect the same.
        QTest::newRow("9e18") << QByteArray(R"({"path": "U1/base.zip", "size": 9e18})") << qint64(100) << qint64(300);
        QTest::newRow("most negative") << QByteArray(R"({"path": "U1/base.zip", "size": -9223372036854775808})")
                                       << qint64(100) << qint64(300);
        QTest::newRow("negative") << QByteArray(R"({"path": "U1/base.zip", "size": -1})") << qint64(100) << qint64(300);
        QTest::newRow("fraction") << QByteArray(R"({"path": "U1/base.zip", "size": 1.5})") << qint64(100)
                                  << qint64(300);
        QTest::newRow("text") << QByteArray(R"({"path": "U1/base.zip", "size": "100"})") << qint64(100) << qint64(300);
        QByteArray many;
        for (int i = 0; i < 1024; ++i)
            many += QByteArray(i ? "," : "") + R"({"path": "U1/base.zip", "size": 9007199254740992})";
        // Without a full size of their own, the shown one is twice the whole archive.
        QTest::newRow("1024 x 2^53 on one path") << many << most << most;
        // The sizes of both entries are added, 2^53 + 100, and the full size is twice that sum,
        // 18014398509482184. The 300 of the good entry no longer decides the full size once an
        // entry without one has joined it.
        QTest::newRow("2^53") << QByteArray(R"({"path": "U1/base.zip", "size": 9007199254740992})")
                              << qint64(9007199254740992) << qint64(2 * (9007199254740992 + 100));
    }
    void hostileManifestSizes()
    {
        QFETCH(QByteArray, entries);
        QFETCH(qint64, size);
        QFETCH(qint64, fullSize);
        QVERIFY(writeBytes(book("volume.xml"), readBytes(dataPath("sync/fixturebook/volume.xml"))));
        const bool stored = false;
        // The good entry first; a hostile one of the same path adds nothing wrong.
        const QByteArray manifest =
            R"({"resources": [{"path": "U1/base.zip", "size": 100, "full_size": 300, "last_modified": 1700000000})" +
            (stored ? QByteArray() : "," + entries) + "]}";
        // True for the 2^53 row alone, whose size column holds just the added entry; the good
        // entry's 100 is put on top in the comparison. The row with 1024 entries contains the
        // number more than once and expects the maximum as it stands, where adding 100 would
        // overflow.
        const bool replaces = entries.count("9007199254740992") == 1;
        QVERIFY(writeBytes(book("manifest.json"), manifest));
        // Offline, doSyncVolumeFull() takes the manifest just written to disk, so these sizes need
        // no server answer.
        m_net->api->setOnline(false);
        {
            pgr::VolumeSync sync(m_volume);
            RunEnds ends(&sync);
            sync.doSyncVolumeFull();
            QVERIFY(ends.wait());
        }
        if (stored) {
            // The records exist now: a near-full count, then the run again.
            const pgr::Unit unit = pgr::Unit().findByPgrIdAndVolumeISBN(QStringLiteral("U1"), kIsbn);
            pgr::UnitResource record = pgr::UnitResource().findByUnitIdName(unit.getId(), "base").first();
            record.setSize(std::numeric_limits<qint64>::max() - 50);
            QVERIFY(record.save());
            pgr::VolumeSync sync(m_volume);
            RunEnds ends(&sync);
            sync.doSyncVolumeFull();
            QVERIFY(ends.wait());
        }
        const pgr::Unit first = pgr::Unit().findByPgrIdAndVolumeISBN(QStringLiteral("U1"), kIsbn);
        const pgr::UnitResource base = pgr::UnitResource().findByUnitIdName(first.getId(), "base").first();
        QCOMPARE(base.getSize(), replaces ? size + 100 : size);
        QCOMPARE(base.getShownFullSize(), fullSize);
        QVERIFY(base.getSizeWithUnits().endsWith(QLatin1String("b")));
        QVERIFY(!base.getSizeWithUnits().startsWith(QLatin1Char('-')));
    }

    void filesOnDiskAreNotAsked()
    {
        const QString poster = m_hidpi ? QStringLiteral("@2x.png") : QStringLiteral(".png");
        // No spine before the run: nothing is set aside, so what is on disk stays.
        QVERIFY(writeBytes(book("U1/img/p2" + poster), "old poster"));
        // Covers are written at both resolutions, so that the test holds whatever the screen's
        // density.
        QVERIFY(writeBytes(book("thumbs/u1.png"), "old cover"));
        QVERIFY(writeBytes(book("thumbs/u1@2x.png"), "old cover"));
        QCOMPARE(run(), QStringList{"finished"});
        const QStringList names = asked();
        QVERIFY(!names.contains(QStringLiteral("thumbs/u1.png")));
        QVERIFY(!names.contains(QStringLiteral("thumbs/u1@2x.png")));
        QVERIFY(!names.contains("U1/img/p2" + poster));
        // The counterpart: the missing poster is asked for, which shows that the poster step did
        // run and skipped its neighbour because of the file on disk.
        QVERIFY(names.contains("U1/img/p1" + poster));
        QCOMPARE(readBytes(book("thumbs/u1.png")), QByteArray("old cover"));
        QCOMPARE(readBytes(book("U1/img/p2" + poster)), QByteArray("old poster"));
    }

    void otherAssetsWithAnEmptyName()
    {
        // The middle name of the list is empty. It makes the run end with an error, yet
        // extra/a.zip after it is still fetched and unpacked and the covers still follow, so one
        // bad asset does not cut the run short.
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"),
                             readBytes(dataPath("sync/fixturebook/volume.xml"))
                                 .replace("extra/a.zip|extra/notes.ZIP|extra/info.txt", "extra/info.txt||extra/a.zip"));
        const QStringList ends = run();
        QCOMPARE(ends, QStringList{"Cannot download the internal assets file"});
        QVERIFY(asked().contains(QStringLiteral("thumbs/u2.png")));
        QVERIFY(QFileInfo::exists(book("assets/a.txt")));
    }

    // The book download is given up (the client went offline) while the
    // internal assets unpack, which hands events out after each entry: the
    // unpacking goes on to its end without touching the sync that is gone.
    void droppedWhileTheInternalAssetsUnpack()
    {
        QList<QPair<QString, QByteArray>> entries;
        // The 400 entries leave plenty of unpacking to do when the timer below steps in at 50
        // files.
        for (int i = 0; i < 400; ++i)
            entries.append({QStringLiteral("internalAssets/f%1.js").arg(i), QByteArray::number(i)});
        m_net->books.addFile(kIsbn, QStringLiteral("internal.zip"), zipBytes(entries));
        // The QPointer turns null when the sync is deleted, which both the timer's function and
        // the wait below use as their sign.
        QPointer<pgr::VolumeSync> sync = new pgr::VolumeSync(m_volume);
        RunEnds ends(sync);
        QTimer watch;
        // With an interval of 0 the timer fires whenever events are processed, so also during
        // those the unpacking hands out between two entries. The deletion then happens while the
        // unpacking is still on the call stack.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!sync || QDir(book(QStringLiteral("internalAssets"))).entryList(QDir::Files).size() < 50)
                return;
            watch.stop();
            // The sync is told to give up before it is deleted, and the timer is stopped before
            // both so that this happens once.
            sync->abandon();
            delete sync.data();
        });
        watch.start();
        sync->doSyncVolume();
        QTRY_VERIFY_WITH_TIMEOUT(!sync, 15000);
        // The archive is deleted when its unpacking is over, so its absence shows that the work
        // reached its end after the sync had gone.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(book(QStringLiteral("internal.zip"))), 15000);
        // An abandoned sync reports neither success nor errors.
        QVERIFY(ends.ends.isEmpty());
    }

    // An internal-assets archive that expands far past what an archive of its
    // size may is refused: nothing of it stays, and the run says so.
    void internalAssetsExpandingPastTheirBound()
    {
        m_net->books.addFile(kIsbn, QStringLiteral("internal.zip"),
                             expandingArchive(QStringLiteral("internalAssets/big.js")));
        const QStringList ends = run();
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends.first().contains(QStringLiteral("error unzipping ")), qPrintable(ends.first()));
        // Neither a partly written file nor the refused archive may remain in the book.
        QVERIFY(!QFileInfo::exists(book(QStringLiteral("internalAssets/big.js"))));
        QVERIFY(!QFileInfo::exists(book(QStringLiteral("internal.zip"))));
    }

    void failingInternalAssetPutsTheOldOnesBack()
    {
        // The two asset folders meet different fates in one run: the internal one fails and gets
        // its old content back, while "assets" succeeds and is replaced.
        m_net->books.fail(kIsbn, QStringLiteral("internal.zip"), 404);
        QVERIFY(writeBytes(book("internalAssets/old.js"), "old"));
        QVERIFY(writeBytes(book("assets/old.txt"), "old"));
        const QStringList ends = run();
        QCOMPARE(ends, QStringList{"Cannot download the internal assets file"});
        QVERIFY(asked().contains(QStringLiteral("thumbs/u2.png")));
        QCOMPARE(readBytes(book("internalAssets/old.js")), QByteArray("old"));
        // "assets" came anew: the old folder is not mixed into it.
        QCOMPARE(readBytes(book("assets/a.txt")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(book("assets/old.txt")));
        // The book stays marked invalid even though its other parts have arrived.
        QVERIFY(m_volume.getIsInvalid());
    }

    void failedSpineKeepsTheOldOne()
    {
        m_net->books.fail(kIsbn, QStringLiteral("spine.xml"), 500);
        QVERIFY(writeBytes(book("spine.xml"), readBytes(dataPath("sync/fixturebook/spine.xml"))));
        QVERIFY(writeBytes(book("U1/img/p1.png"), "old poster"));
        // A spine that cannot be fetched is no error of the run: it ends as finished, with the
        // earlier spine and poster in place.
        QCOMPARE(run(), QStringList{"finished"});
        QCOMPARE(readBytes(book("spine.xml")), readBytes(dataPath("sync/fixturebook/spine.xml")));
        QVERIFY(QFileInfo::exists(book("U1/img/p1.png")));
    }

    void namesLeavingTheBook()
    {
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"),
                             readBytes(dataPath("sync/fixturebook/volume.xml"))
                                 .replace("<assets>internal.zip</assets>", "<assets>../x.zip</assets>"));
        m_net->books.addFile(
            kIsbn, QStringLiteral("spine.xml"),
            readBytes(dataPath("sync/fixturebook/spine.xml")).replace("img/p2.png", "../../../../x.png"));
        const QStringList ends = run();
        // A name that climbs out of the book is refused before any request, hence "process" and
        // not "download" in the message. The poster with such a name adds no error of its own, or
        // the entry would hold a second message after "|".
        QCOMPARE(ends, QStringList{"Cannot process the internal assets file"});
        QVERIFY(!asked().contains(QStringLiteral("../x.zip")));
        QVERIFY(!QFileInfo::exists(m_net->user.home() + QStringLiteral("/x.zip")));
        QVERIFY(!QFileInfo::exists(m_net->user.home() + QStringLiteral("/x.png")));
    }

    void covers()
    {
        // Only the first unit has a picture at double resolution on the server.
        QCOMPARE(run(), QStringList{"finished"});
        const QStringList names = asked();
        if (m_hidpi) {
            QVERIFY(names.contains(QStringLiteral("thumbs/u1@2x.png")));
            QVERIFY(!names.contains(QStringLiteral("thumbs/u1.png")));
            // One failed request for the double resolution, then one for the plain picture. The
            // first unit has its "@2x" cover, so its plain one must not be asked for.
            QCOMPARE(names.count(QStringLiteral("thumbs/u2@2x.png")), 1);
            QCOMPARE(names.count(QStringLiteral("thumbs/u2.png")), 1);
            QCOMPARE(readBytes(book("thumbs/u1@2x.png")), QByteArray("cover 1 hd"));
        } else {
            QCOMPARE(names.filter(QStringLiteral("thumbs/")),
                     (QStringList{QStringLiteral("thumbs/u1.png"), QStringLiteral("thumbs/u2.png")}));
        }
        QVERIFY(QFileInfo::exists(book("thumbs/u2.png")));
    }

    void coverProgressCountsTheFallback()
    {
        if (!m_hidpi)
            QSKIP("high-density screens only");
        pgr::VolumeSync sync(m_volume);
        RunEnds ends(&sync);
        QList<QPair<int, int>> progress;
        connect(&sync, &pgr::VolumeSync::syncProgress, this,
                [&progress](int done, int total) { progress << qMakePair(done, total); });
        sync.doSyncVolume();
        QVERIFY(ends.wait());
        // Three cover requests go out on such a screen, u1@2x, u2@2x and u2, but the total looked
        // for is 2: a cover and its fallback count as one.
        QVERIFY(progress.contains(qMakePair(2, 2)));
    }

    // --- Volume archives ----------------------------------------------------

    void volumeResource()
    {
        m_volume.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("g1"), QStringLiteral("Glossario"),
                                   QStringLiteral("glossary/g1.zip"));
        // The record is looked up again by volume, type and name, so that the sync gets the stored
        // row with its id.
        pgr::VolumeResource record =
            pgr::VolumeResource().findByVolumeIdTypeName(m_volume.getId(), "glossary", "g1").first();
        m_net->books.addFile(kIsbn, QStringLiteral("glossary/g1.zip"),
                             zipBytes({{"g1/glossary.xml", "<glossary/>"}, {"g1/img/a.png", "a"}}));
        pgr::VolumeResourceSync sync(record);
        QSignalSpy finished(&sync, &pgr::VolumeResourceSync::volumeResourceSyncFinished);
        sync.startDownload();
        QVERIFY(sync.working());
        // wait() needs a new emission, so the second use below is not satisfied by the signal of
        // the first download.
        QVERIFY(finished.wait(10000));
        QCOMPARE(readBytes(book("glossary/g1/glossary.xml")), QByteArray("<glossary/>"));
        // Reads the row again, since this copy was taken before the download changed it.
        record.refresh();
        QVERIFY(record.isReady());

        // Ready and not updated: nothing; updated: fetched again.
        sync.startDownload();
        QVERIFY(!sync.working());
        record.setUpdated(true);
        record.save();
        sync.startDownload();
        QVERIFY(finished.wait(10000));
        // Three calls of startDownload() but two requests: the middle one found the record ready
        // and not updated, and asked for nothing.
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("glossary/g1.zip")), 2);

        // Removal: what the archive lists, then its empty folders; a folder with
        // other files stays, and so does the database.
        QVERIFY(writeBytes(book("glossary/g1/mine.txt"), "mine"));
        sync.refreshRes();
        sync.remove();
        QVERIFY(!QFileInfo::exists(book("glossary/g1/glossary.xml")));
        // The img folder is empty once its listed file is gone and is removed, while g1 still
        // holds mine.txt and stays.
        QVERIFY(!QFileInfo::exists(book("glossary/g1/img")));
        QVERIFY(QFileInfo::exists(book("glossary/g1/mine.txt")));
        // Unlike the asset archives, this one is kept after unpacking, because its table of
        // entries tells the removal what to delete. It goes along with them.
        QVERIFY(!QFileInfo::exists(book("glossary/g1.zip")));
        record.refresh();
        QVERIFY(!record.isReady());
    }

    void volumeResourceFailures_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("message");
        // The text begins like a zip archive, so the download itself succeeds and the failure
        // comes from the unpacking.
        QTest::newRow("unzip failure") << QByteArray("PK\x03\x04 broken") << "error unzipping ";
        // An empty archive means that the test serves no such file at all, which gives the 404.
        QTest::newRow("missing") << QByteArray() << "http error 404";
        QTest::newRow("expanding past its bound") << expandingArchive(QStringLiteral("g.xml")) << "error unzipping ";
    }

    void volumeResourceFailures()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, message);
        m_volume.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("g1"), QString(),
                                   QStringLiteral("glossary/g1.zip"));
        pgr::VolumeResource record =
            pgr::VolumeResource().findByVolumeIdTypeName(m_volume.getId(), "glossary", "g1").first();
        if (!archive.isEmpty())
            m_net->books.addFile(kIsbn, QStringLiteral("glossary/g1.zip"), archive);
        pgr::VolumeResourceSync sync(record);
        QSignalSpy failed(&sync, &pgr::VolumeResourceSync::volumeResourceSyncFinishedWithErrors);
        sync.startDownload();
        QVERIFY(failed.wait(10000));
        // The message is the fourth argument of the signal. Only its beginning is compared, as
        // details may follow.
        QVERIFY(failed.first().at(3).toString().startsWith(message));
        record.refresh();
        QVERIFY(!record.isReady());
        QVERIFY(!QFileInfo::exists(book("glossary/g.xml")));
    }

    // The user changes while a glossary downloads (its answer held back): the user
    // signs out, another signs in over them, the anonymous user signs in. The
    // second user has the same book with its glossary under the same record id:
    // neither their records nor their folder change when the answer comes, and the
    // first user's glossary is still to be downloaded.
    void volumeResourceGoesWithItsUser_data() { addUserSwitchRows(); }

    void volumeResourceGoesWithItsUser()
    {
        QFETCH(int, how);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        // The book and its glossary, as each user has them.
        const auto glossary = [](const QString& title) {
            // Works on whichever user's database is open when it is called, and creates the book
            // there if it is missing, so the same lambda prepares both users.
            const QList<pgr::Volume> known = pgr::Volume().findByIsbn(kIsbn);
            pgr::Volume volume = known.isEmpty() ? makeVolume() : known.first();
            volume.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("g1"), title,
                                     QStringLiteral("glossary/g1.zip"));
            return pgr::VolumeResource().findByVolumeIdTypeName(volume.getId(), "glossary", "g1").first();
        };
        int otherId = -1;
        SyncNet::prepareUser(second, [&] {
            pgr::VolumeResource theirs = glossary(QStringLiteral("Il loro glossario"));
            theirs.setReady(true);
            theirs.save();
            otherId = theirs.getId();
            QVERIFY(writeBytes(book("glossary/g1/glossary.xml"), "theirs"));
        });
        QVERIFY(m_net->openFirstUser(change));
        const pgr::VolumeResource record = glossary(QStringLiteral("Glossario"));
        // Equal ids are the condition that gives this test its force: a late write by id alone
        // would hit the second user's record. Had the ids differed, such a write could go
        // unnoticed.
        QCOMPARE(record.getId(), otherId);
        m_net->books.addFile(kIsbn, QStringLiteral("glossary/g1.zip"),
                             zipBytes({{"g1/glossary.xml", "<glossary/>"}, {"g1/img/a.png", "a"}}));
        // The hold is placed before the download starts, so the request is bound to be waiting
        // when the user changes.
        m_net->books.holdOnce(kIsbn, QStringLiteral("glossary/g1.zip"));
        auto* sync = new pgr::VolumeResourceSync(record);
        QPointer<pgr::VolumeResourceSync> download(sync);
        // The sync lives on the heap because the change of user ends it: its cancelled signal
        // leads to the deletion that is checked below through the QPointer.
        connect(sync, &pgr::VolumeResourceSync::volumeResourceSyncCancelled, sync, &QObject::deleteLater);
        QSignalSpy finished(sync, &pgr::VolumeResourceSync::volumeResourceSyncFinished);
        QSignalSpy failed(sync, &pgr::VolumeResourceSync::volumeResourceSyncFinishedWithErrors);
        sync->startDownload();
        // The request has to have reached the server before the switch, or there would be no late
        // answer to test.
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
        QVERIFY(pgr::DbWork::downloadsRunning());
        QVERIFY(m_net->switchUser(change));
        // The switch itself ends the download: the running state is gone before the server has
        // answered.
        QVERIFY(!pgr::DbWork::downloadsRunning());
        // Both snapshots are taken after the switch and before the release, so any difference
        // found later comes from the late answer.
        const QStringList rows = databaseRows();
        const QStringList files = userFolderEntries(second);
        m_net->books.releaseHeld(kIsbn, QStringLiteral("glossary/g1.zip"));
        // An effect that must not happen has no signal to wait for, so a fixed time is given for
        // it to appear.
        QTest::qWait(300);
        QCOMPARE(databaseRows(), rows);
        QCOMPARE(userFolderEntries(second), files);
        QCOMPARE(readBytes(book("glossary/g1/glossary.xml")), QByteArray("theirs"));
        // A change of user is neither a success nor an error; the download ends through its
        // cancelled signal.
        QCOMPARE(finished.size() + failed.size(), 0);
        // Released with the database it worked in.
        QVERIFY(!download);
        QVERIFY(pgr::DbConfig::getInstance()->open(SyncNet::firstUser(change)));
        // The record is const, so a copy is refreshed from the first user's database, which has
        // just been opened again.
        pgr::VolumeResource mine = record;
        mine.refresh();
        QVERIFY(!mine.isReady());
    }

    void volumeResourceRemovalStaysInTheBook()
    {
        m_volume.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("g1"), QString(),
                                   QStringLiteral("glossary/g1.zip"));
        pgr::VolumeResource record =
            pgr::VolumeResource().findByVolumeIdTypeName(m_volume.getId(), "glossary", "g1").first();
        // Marked as ready first, so that the check at the end shows the removal clearing the flag.
        record.setReady(true);
        record.save();
        // The archive is placed on disk directly, as its list steers the removal. Entries count
        // from the glossary folder, where g.xml belongs, so "../../pagora.sqlite" aims at the
        // database in the user's home. It must survive, while g.xml is deleted.
        QVERIFY(writeBytes(book("glossary/g1.zip"),
                           zipBytes({{"../../pagora.sqlite", "x"}, {"../../../x", "x"}, {"g.xml", "g"}})));
        QVERIFY(writeBytes(book("glossary/g.xml"), "g"));
        pgr::VolumeResourceSync sync(record);
        // No download is running here. The call removes what is on disk before it returns, so the
        // checks follow without a wait.
        sync.cancelDownload();
        QVERIFY(QFileInfo::exists(m_net->user.home() + QStringLiteral("/pagora.sqlite")));
        QVERIFY(!QFileInfo::exists(book("glossary/g.xml")));
        record.refresh();
        QVERIFY(!record.isReady());
    }
};

int main(int argc, char** argv)
{
    // Qt reads QT_SCALE_FACTOR when the application object is built, so it has to be set before
    // that. A scale of 2, for example, lets the high-density branches run on an ordinary screen.
    if (qEnvironmentVariableIsSet("PGR_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("PGR_TEST_SCALE"));
    QGuiApplication app(argc, argv);
    // Checked before Qt Test sees the arguments, since it would take them for its own options and
    // test names. The application object already exists, as updateChild() needs its event loop. A
    // step that is no number becomes 0, with which the update is never killed.
    if (argc == 4 && qstrcmp(argv[1], "--update-child") == 0)
        return updateChild(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt());
    TestVolumeSync test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_volumesync.moc"
