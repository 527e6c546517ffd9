/*
 * Tests the download, update and removal of books and the migration of format-2 units, against
 * servers the test controls and a user's real database and folder. init() builds a SyncNet that
 * helpers and tests share through m_net: a test makes its records, puts files on m_net->books,
 * then drives a BookDownloader or a V2Migrator. Results are read from signal spies, request
 * counts, database rows and the files left on disk. Many tests stall or hold a server answer, act
 * while the download waits (network gone, download given up, user switched), and then check that
 * nothing further happens. That order matters: the state is recorded after the action and before
 * the held answer is released.
 */
#include "content/xmlparserinterface.h"
#include "download/bookdownloader.h"
#include "download/downloadservices.h"
#include "download/v2migrator.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/kitabooservices.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "sync/dbsync.h"
#include "sync/volumesync.h"
#include "tests/support/bookfoldernames.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/migrations.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace pgr::test;

namespace {
// The tests count on a BookSpec without an ISBN having this one, since book() and bookToUpdate()
// build their paths from it. A test that passes another ISBN has to use bookFolder() itself.
const QString kIsbn = QStringLiteral("9788800000001");

// A Kitaboo package: "OPS/book_toc.xml" with the chapters given as
// (uuid, title, group title, pages, audio).
struct KitabooChapterSpec
{
    // Values go into the XML without escaping, so they must not hold markup characters. An empty
    // pages or audio value leaves its element out, while an empty group is still written as a
    // blank chapterTitle.
    QString uuid, title, group, pages, audio;
};

// Builds the chapter list and the table of contents side by side in one loop, so both carry the
// same uuid and number for a chapter. Numbers start from 1: the second chapter gets the id "c2"
// and chapterNumber "2".
QByteArray bookToc(const QList<KitabooChapterSpec>& chapters)
{
    QString xml = QStringLiteral("<book><chapters>");
    QString toc = QStringLiteral("<toc>");
    int n = 1;
    for (const KitabooChapterSpec& c : chapters) {
        // The number fills %1 first and the three texts are then filled in one call, so a title
        // that happens to contain "%3" is not replaced again. The blanks around the group title
        // are deliberate: kitabooDownload() expects "Parte A" without them, which makes the parser
        // trim.
        xml += QStringLiteral("<chapter><id>c%1</id><title>%2</title><uuid>%3</uuid><chapterTitle> %4 </chapterTitle>")
                   .arg(n)
                   .arg(c.title, c.uuid, c.group);
        if (!c.pages.isEmpty())
            xml += QStringLiteral("<chapterPagesFile>%1</chapterPagesFile>").arg(c.pages);
        if (!c.audio.isEmpty())
            xml += QStringLiteral("<chapterAudioFile>%1</chapterAudioFile>").arg(c.audio);
        xml += QStringLiteral("</chapter>");
        toc += QStringLiteral("<node type=\"Chapter\" uuid=\"%1\" chapterNumber=\"%2\"/>").arg(c.uuid).arg(n);
        ++n;
    }
    return (xml + QStringLiteral("</chapters>") + toc + QStringLiteral("</toc></book>")).toUtf8();
}

// The marker file tells which package is on disk. After a good download it reads "new"; a test
// that first writes "old" by hand can see whether a refused archive replaced anything.
QByteArray kitabooPackage(const QList<KitabooChapterSpec>& chapters, const QByteArray& marker = "new")
{
    return zipBytes({{QStringLiteral("OPS/book_toc.xml"), bookToc(chapters)},
                     {QStringLiteral("OPS/marker.txt"), marker}});
}

// A minimal own-format description with one unit.
QByteArray ownDescription()
{
    return "<volumedata version=\"3.0\"><book><cover>c.png</cover></book><volume><settings>"
           "<volumetitle>Titolo</volumetitle></settings>"
           "<unit id=\"u1\" pgrid=\"U1\"><unittitle>Uno</unittitle><resource type=\"base\" href=\"b.zip\"/></unit>"
           "</volume></volumedata>";
}

// The package reader as the Kitaboo library gives it: a description and a count
// of the reloads of its extra contents.
class StandInPackageReader : public XmlParserInterface
{
public:
    // The counter is borrowed, not owned, and must outlive the reader. StandInKitaboo passes the
    // address of its own member.
    StandInPackageReader(QDir folder, int* reloads) : m_folder(std::move(folder)), m_reloads(reloads) {}
    QMap<QString, QVariant> parseMetadataInfo() override
    {
        // These values differ from the ones kitabooPackageDescription() stores as the server's, so
        // the record shows which source won. The covers are absolute paths, which lets that test
        // check that the stored one is cut to the part below the book's folder.
        return {{QStringLiteral("title"), QStringLiteral("Dal pacchetto")},
                {QStringLiteral("authors"), QStringLiteral("Autrice")},
                {QStringLiteral("formatVersionFromContentOpf"), 3.5},
                {QStringLiteral("cover"), m_folder.absoluteFilePath(QStringLiteral("OPS/images/c.png"))},
                {QStringLiteral("cover2x"), m_folder.absoluteFilePath(QStringLiteral("OPS/images/c2.png"))}};
    }
    QMap<QString, QVariant> parseToc() override { return {}; }
    QString getTocXmlAsString() override { return {}; }
    QString getBookTocXmlAsString() override { return {}; }
    QList<InfoPopup> parseExtraContents() override { return {}; }
    void reloadExtraContents() override { ++*m_reloads; }
    QList<MediaNavigatorItem> mediaList() override { return {}; }

private:
    QDir m_folder;
    int* m_reloads;
};

// Replaces the Kitaboo library for a test that parses a book without the real reader. A test
// installs it with KitabooServices::setInstance() and has to take it out again before the object
// goes, because only its address is registered.
class StandInKitaboo : public KitabooServices
{
public:
    int reloads = 0;
    bool isPresent(const pgr::Unit&) override { return true; }
    pgr::DocStructure docStructure(const pgr::Volume&, const pgr::Unit& unit) override
    {
        return pgr::DocStructure(unit.getPgrid(), QList<QString>{});
    }
    QList<QVariant> findResources(int, const QString&) override { return {}; }
    QMap<QString, QString> chapterRepository(const QString&, const QString&) override { return {}; }
    // A new reader is allocated for each call, and they share one counter, so `reloads` is the
    // total over the readers made.
    XmlParserInterface* createParser(const QDir& folder) override { return new StandInPackageReader(folder, &reloads); }
};

// Runs `action` once the program logs a line containing `text`, from the event
// loop that runs next (the line's own step goes on first).
class WhenLogged
{
public:
    // A Qt message handler is a plain function without a user pointer, so the object is reached
    // through self(). That allows one live instance at a time: a second would take the place of
    // the first. The text and the action are stored before the handler is installed, so the first
    // line that comes through finds them complete.
    WhenLogged(QString text, std::function<void()> action)
    {
        self() = this;
        m_text = std::move(text);
        m_action = std::move(action);
        m_previous = qInstallMessageHandler(&WhenLogged::handle);
    }
    // The handler is put back before the pointer is cleared. In the opposite order a line logged
    // in between would reach handle() with no object and be dropped instead of passed on.
    ~WhenLogged()
    {
        qInstallMessageHandler(m_previous);
        self() = nullptr;
    }
    // A copy would restore the handler a second time and clear the pointer while the other object
    // is still in use.
    WhenLogged(const WhenLogged&) = delete;
    WhenLogged& operator=(const WhenLogged&) = delete;

private:
    // Returns a reference to a local static, so that the constructor and the destructor can assign
    // to it and no definition outside the class is needed.
    static WhenLogged*& self()
    {
        static WhenLogged* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& line)
    {
        WhenLogged* when = self();
        // The text may be logged repeatedly; the flag is set before the timer is started, so the
        // action is scheduled once.
        if (when && !when->m_fired && line.contains(when->m_text)) {
            when->m_fired = true;
            // The timer is tied to m_context, a member. If this object is destroyed before the
            // event loop turns, the pending action is cancelled with it and cannot touch locals of
            // a finished test.
            QTimer::singleShot(0, &when->m_context, when->m_action);
        }
        // The line goes on to the handler that was there before, so output and other captures
        // still receive it.
        if (when && when->m_previous)
            when->m_previous(type, context, line);
    }

    QString m_text;
    std::function<void()> m_action;
    QtMessageHandler m_previous = nullptr;
    QObject m_context;
    bool m_fired = false;
};

// The steps of the Kitaboo road after which it goes on: a wait for the server, the
// unpacking, the manifest applied to the records, the receivers of the book's end.
enum class KitabooWait { ManifestRequest, ArchiveRequest, Unpacking, ManifestApplied, BookReported };

// Returns the first value of the query as a number, or -1 when the query fails or gives no row. A
// count(*) yields one row even for an empty table, so a misspelt table name shows as -1 and cannot
// pass for the expected 0.
int downloaderRows(const QString& sql)
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}
} // namespace

// Qt Test runs the private slots as tests, pairs a slot with the one of the same name ending in
// "_data", and calls init() and cleanup() around each data row. Helpers therefore sit in the plain
// private sections: moved under Q_SLOTS, one that takes no arguments would be run as a test.
class TestBookDownloader : public QObject
{
    Q_OBJECT

private:
    // Set by init() and released by cleanup(), so helpers that use it work only inside a running
    // test.
    std::unique_ptr<SyncNet> m_net;
    // A unit named "u01" of a book at `version`, waiting for the format-2 migration.
    pgr::Unit pendingUnit(double version, pgr::Volume* volume = nullptr)
    {
        // The version decides the folder rule the migrator follows, as versionTwoMigration() and
        // versionThreeFolderIsThePgrid() show; the volume is handed out through the optional
        // pointer for tests that add more to it.
        BookSpec spec;
        spec.version = version;
        const pgr::Volume made = makeVolume(spec);
        if (volume)
            *volume = made;
        // The pgrid "old" occurs in none of the descriptions the tests write, so finding it
        // afterwards means that the record was not rewritten.
        pgr::Unit unit = makeUnit(made, QStringLiteral("old"));
        // The name must equal the id of the <unit> in the test's volume.xml, which is "u01" in
        // each migration test.
        unit.setName(QStringLiteral("u01"));
        unit.setV2MigrationPending(true);
        unit.save();
        return unit;
    }
    // The files of a book of the own format with one unit, on the service.
    void serveOwnBook(const QString& isbn)
    {
        m_net->books.addFile(isbn, QStringLiteral("volume.xml"), ownDescription());
        // The path joins the pgrid and the href of ownDescription(): "U1" and "b.zip" give
        // "U1/b.zip". The service offers the file as manifest.log, while a finished download is
        // checked for manifest.json.
        m_net->books.addFile(isbn, QStringLiteral("manifest.log"), R"({"resources":[{"path":"U1/b.zip","size":9}]})");
    }
    // Without an argument this is the book's folder itself, which removal() uses to check that the
    // folder is gone.
    QString book(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? bookFolder(kIsbn) : bookFolder(kIsbn) + QLatin1Char('/') + relative;
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        // The tests write records at once, so they need an open user database. When this check
        // fails, Qt Test skips the test body and goes on with the next one.
        QVERIFY(m_net->user.opened());
        installBookDownloadServices();
    }
    // The assignment in init() builds the new SyncNet before it releases the old one. Releasing it
    // here keeps two from existing at the same time.
    void cleanup() { m_net.reset(); }

    // --- Decisions ---------------------------------------------------------

    void selectAction_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("bookId");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("migration");
        // `select` is the expected result of bookSelectAction() and `pages` that of
        // downloadBookAction() for the same book. They part when the book is offline: `pages` is 1
        // in the three offline rows, while `select` still depends on the book, with 4 for a whole
        // one, 0 for version 5.0 and 1 for one without files.
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("pages");
        // Both files are needed for a server's book of this format. With volume.xml alone the
        // online result is 5 instead of 4, whereas the local book gets 4 without a manifest.
        const QStringList whole{"volume.xml", "manifest.json"};
        QTest::newRow("offline, ready, migration pending") << false << "pagora" << 3.0 << "1" << whole << false << true
                                                           << 4 << 1;
        QTest::newRow("unsupported, offline") << false << "kitaboo" << 5.0 << "1" << QStringList() << false << false
                                              << 0 << 1;
        QTest::newRow("offline, not ready") << false << "pagora" << 3.0 << "1" << QStringList() << false << false << 1
                                            << 1;
        QTest::newRow("online, without manifest") << true << "pagora" << 3.0 << "1" << QStringList{"volume.xml"}
                                                  << false << false << 5 << 4;
        QTest::newRow("online, whole book") << true << "pagora" << 3.0 << "1" << whole << false << false << 4 << 4;
        QTest::newRow("local book") << true << "pagora" << 3.0 << "local" << QStringList{"volume.xml"} << false
                                    << false << 4 << 4;
        // Waiting comes before the other conditions: files are missing and a migration is pending,
        // yet both results are 2.
        QTest::newRow("waiting, not ready, migration") << true << "pagora" << 3.0 << "1" << QStringList() << true
                                                       << true << 2 << 2;
        // A pending migration gives 3 online, with the book's files in place. The first row has a
        // pending migration too but is offline, and there the book can still be opened with 4.
        QTest::newRow("online, migration pending") << true << "kitaboo" << 3.0 << "1"
                                                   << QStringList{"OPS/book_toc.xml"} << false << true << 3 << 3;
    }

    void selectAction()
    {
        QFETCH(bool, online);
        QFETCH(QString, format);
        QFETCH(double, version);
        QFETCH(QString, bookId);
        QFETCH(QStringList, files);
        QFETCH(bool, waiting);
        QFETCH(bool, migration);
        QFETCH(int, select);
        QFETCH(int, pages);
        BookSpec spec;
        spec.format = format;
        spec.version = version;
        spec.book = bookId;
        pgr::Volume volume = makeVolume(spec);
        // The record is marked valid so that the files, the version and the migration flag decide
        // the result.
        volume.setIsInvalid(false);
        volume.setPendingMigration(migration);
        volume.save();
        for (const QString& file : files)
            QVERIFY(writeBytes(book(file), "x"));
        Book shelfBook(volume, nullptr);
        // The book counts as waiting until the library's synchronisation is reported complete.
        // Leaving the notice out is what makes the "waiting" row wait.
        if (!waiting)
            LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        m_net->api->setOnline(online);
        QCOMPARE(BookDownloader::bookSelectAction(&shelfBook), select);
        QCOMPARE(BookDownloader::downloadBookAction(&shelfBook), pages);
    }

    void localBookNeedsNoDownload()
    {
        BookSpec spec;
        spec.book = QStringLiteral("local");
        const pgr::Volume volume = makeVolume(spec);
        QVERIFY(!BookDownloader::needToDownload(volume));
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        downloader.downloadBook(volume);
        // A missing signal means something only after the event loop has had time to deliver one,
        // so the test runs it briefly before counting signals and requests.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_net->servers.main.count("/api/v5/books/**"), 0);
    }

    // --- Own format --------------------------------------------------------

    void ownFormatThroughTheVolumeSync()
    {
        const pgr::Volume volume = makeVolume();
        // The files go on the service before the download is asked for, because requests may start
        // as soon as downloadBook() is called.
        serveOwnBook(kIsbn);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        downloader.downloadBook(volume);
        QVERIFY(finished.wait(10000));
        // The signal carries the database id of the volume, not its ISBN.
        QCOMPARE(finished.first().first().toInt(), volume.getId());
        QCOMPARE(failed.size(), 0);
        // The manifest is on disk under its final name, and the next line confirms that the book
        // then no longer asks for a download.
        QVERIFY(QFileInfo::exists(book("manifest.json")));
        QVERIFY(!BookDownloader::needToDownload(volume));
        // ownDescription() has a single <unit>, so one row shows that the description was parsed
        // into the records, not just saved.
        QCOMPARE(pgr::Unit().findAllByVolumeISBN(kIsbn).size(), 1);
    }

    // Two books asked of one downloader, one after the other while the first
    // still comes down: each download announces its own book, parsed.
    void eachDownloadAnnouncesItsOwnBook()
    {
        const QString second = QStringLiteral("9788800000002");
        const pgr::Volume first = makeVolume();
        const pgr::Volume other = makeVolume(BookSpec(second));
        serveOwnBook(kIsbn);
        serveOwnBook(second);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        // The event loop does not run between the two calls, so the second book is asked for while
        // the first is still under way. A downloader that kept the current book in a single field
        // would announce the second one twice.
        downloader.downloadBook(first);
        downloader.downloadBook(other);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(failed.size(), 0);
        // The order of completion is not fixed, hence a set. It also catches a repeated id: two
        // signals for one book collapse to one element and the comparison fails.
        const QSet<int> announced{finished.at(0).first().toInt(), finished.at(1).first().toInt()};
        QCOMPARE(announced, (QSet<int>{first.getId(), other.getId()}));
        for (const QString& isbn : {kIsbn, second}) {
            QVERIFY2(QFileInfo::exists(bookFolder(isbn) + QStringLiteral("/manifest.json")), qPrintable(isbn));
            QCOMPARE(pgr::Unit().findAllByVolumeISBN(isbn).size(), 1);
        }
    }

    void ownFormatErrorsArePassedOn()
    {
        const pgr::Volume volume = makeVolume();
        // Only the description fails, which is enough to end the whole download.
        m_net->books.fail(kIsbn, QStringLiteral("volume.xml"), 404);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        downloader.downloadBook(volume);
        QVERIFY(failed.wait(10000));
        // The second argument of the signal is the list of messages. Just the beginning of the
        // message is compared, since the remainder describes the network error itself.
        QCOMPARE(failed.first().at(1).value<QList<QString>>().size(), 1);
        QVERIFY(failed.first().at(1).value<QList<QString>>().first().startsWith(QStringLiteral("Network error: ")));
        QCOMPARE(finished.size(), 0);
    }

    void offlineTwiceDuringADownload()
    {
        const pgr::Volume volume = makeVolume();
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"), ownDescription());
        // The stalled answer keeps the download waiting, so the network can go away in the middle
        // of it.
        m_net->books.stall(kIsbn, QStringLiteral("volume.xml"), 10);
        ScriptedResponder answers;
        QSignalSpy forced(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        downloader.downloadBook(volume);
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("volume.xml")), 1);
        // Two losses of the network with a return in between, without running the event loop here.
        // The download has to react to the first and be finished with it, so that the second finds
        // nothing to report.
        m_net->api->setOnline(false);
        m_net->api->setOnline(true);
        m_net->api->setOnline(false);
        QTRY_COMPARE(answers.operations(), QStringList{"showCustomError"});
        // The comparison above passes as soon as one box has been shown. Waiting and comparing
        // again catches a second box that comes late.
        QTest::qWait(100);
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
        QCOMPARE(answers.boxes.first().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QCOMPARE(forced.size(), 1);
        // Going offline is reported through the box and the forced end of the synchronisation, so
        // neither of the downloader's own end signals may come as well.
        QCOMPARE(finished.size() + failed.size(), 0);
    }

private:
    // A book that has its files and needs an update: the sync sets its table of
    // contents and assets aside while the new description comes.
    pgr::Volume bookToUpdate()
    {
        pgr::Volume volume = makeVolume();
        // The files below make the book look complete; the invalid flag is what makes the
        // downloader fetch it again.
        volume.setIsInvalid(true);
        volume.save();
        // QVERIFY leaves the enclosing function with a bare return, which does not compile in a
        // function that returns a volume. The lambda gives it a void function to leave. A failure
        // is still recorded, but the code after the lambda runs on.
        [&] {
            QVERIFY(writeBytes(book("volume.xml"), ownDescription()));
            QVERIFY(writeBytes(book("manifest.json"), R"({"resources":[]})"));
            // heldFilesAreBack() compares these three files byte for byte, so their contents must
            // be changed in both places.
            QVERIFY(writeBytes(book("spine.xml"), "<spine version=\"2.0\"/>"));
            QVERIFY(writeBytes(book("assets/style.css"), "body {}"));
            QVERIFY(writeBytes(book("internalAssets/icon.png"), "png"));
        }();
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"), ownDescription());
        // With the description stalled, the update stays at the point where the old files are set
        // aside and the new ones have not come. A test that wants a releasable answer has to clear
        // this first, as givenUpDownloadEndsQuietly() does.
        m_net->books.stall(kIsbn, QStringLiteral("volume.xml"), 10);
        return volume;
    }
    // What the book's update holds aside while it runs (through its journal), by name.
    QStringList heldAside()
    {
        QStringList names;
        // An entry set aside has the marker ".before-sync-" and a suffix after its own name, so
        // cutting at the marker turns "spine.xml.before-sync-1" into "spine.xml". Folders are
        // listed too, because assets is moved as a whole. Subfolders are not searched.
        for (const QString& name : QDir(book(QString())).entryList({QStringLiteral("*.before-sync-*")},
                                                                  QDir::AllEntries | QDir::Hidden | QDir::System))
            names << name.section(QStringLiteral(".before-sync-"), 0, 0);
        names.sort();
        return names;
    }
    void heldFilesAreBack()
    {
        // A failed comparison here leaves this helper but not its caller: the test is marked
        // failed and goes on.
        QCOMPARE(readBytes(book("spine.xml")), QByteArray("<spine version=\"2.0\"/>"));
        QCOMPARE(readBytes(book("assets/style.css")), QByteArray("body {}"));
        QCOMPARE(readBytes(book("internalAssets/icon.png")), QByteArray("png"));
        // Having the old contents back is not enough; no entry with the marker may be left over in
        // the book's folder.
        QCOMPARE(heldAside(), QStringList());
    }

private Q_SLOTS:

    void offlineDuringADownloadPutsBackWhatWasSetAside()
    {
        const pgr::Volume volume = bookToUpdate();
        ScriptedResponder answers;
        BookDownloader downloader;
        downloader.downloadBook(volume);
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("volume.xml")), 1);
        // Without this check the test would also pass if nothing had been moved in the first
        // place.
        QVERIFY(heldAside().contains(QStringLiteral("spine.xml")));
        m_net->api->setOnline(false);
        // The event loop does not get a turn from the test after setOnline(), so the box and the
        // return of the files must both have happened by the time that call comes back.
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
        heldFilesAreBack();
    }

    // The wait overlay gave the download up (its watchdog heard nothing for too
    // long and said so): the download stops where it waits, puts back what it set
    // aside and says nothing more, even when the server answers later or the
    // network goes; the book is offered again.
    void givenUpDownloadEndsQuietly_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("own format, an update") << "pagora";
        QTest::newRow("Kitaboo, its manifest") << "kitaboo";
    }
    void givenUpDownloadEndsQuietly()
    {
        QFETCH(QString, format);
        const bool kitaboo = format == QLatin1String("kitaboo");
        pgr::Volume volume = bookToUpdate();
        volume.setBookFormat(format);
        volume.save();
        // The file whose answer this test keeps back, which is where the download waits when it is
        // given up: the manifest for Kitaboo and the description for the own format.
        const QString held = kitaboo ? QStringLiteral("manifest.log") : QStringLiteral("volume.xml");
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"), R"({"resources":[]})");
        // bookToUpdate() left volume.xml stalled. The stall is cleared so that the file can be
        // held instead, since a held answer can be released later in the test.
        m_net->books.clearSwitches(kIsbn, QStringLiteral("volume.xml"));
        m_net->books.holdOnce(kIsbn, held);
        ScriptedResponder answers;
        QSignalSpy forced(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        QSignalSpy dropped(&downloader, &BookDownloader::downloadDropped);
        downloader.downloadBook(volume);
        // One held answer means that the request has reached the server and the download is now
        // waiting for it. Acting earlier might give up a download that has not asked for anything
        // yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
        QVERIFY(pgr::DbWork::downloadsRunning());
        if (!kitaboo)
            QVERIFY(heldAside().contains(QStringLiteral("spine.xml")));

        downloader.giveUp();
        // Checked straight after giveUp(): the download is struck off, and the files are back,
        // before the call returns and without help from the event loop.
        QVERIFY(!pgr::DbWork::downloadsRunning());
        if (!kitaboo)
            heldFilesAreBack();
        // The late answer and then the loss of the network are the two events that a download
        // still alive would react to. The sum of the four counts is zero only if each of them is
        // zero.
        m_net->books.releaseHeld(kIsbn, held);
        m_net->api->setOnline(false);
        QTest::qWait(300);
        QCOMPARE(finished.size() + failed.size() + dropped.size() + forced.size(), 0);
        QCOMPARE(answers.boxes.size(), 0);
        // The archive is what the Kitaboo road asks for after the manifest, so a request for it
        // would show that the released answer had been used.
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("base.zip")), 0);
        QVERIFY(BookDownloader::needToDownload(volume));
        // Given up twice, or with nothing running: nothing.
        downloader.giveUp();
        QCOMPARE(answers.boxes.size(), 0);
    }

    void aDownloaderGoneMidwayPutsBackWhatWasSetAside()
    {
        const pgr::Volume volume = bookToUpdate();
        // Held by pointer so that the test can destroy the downloader while the answer is
        // outstanding.
        auto downloader = std::make_unique<BookDownloader>();
        downloader->downloadBook(volume);
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("volume.xml")), 1);
        QVERIFY(heldAside().contains(QStringLiteral("assets")));
        // The sync goes with its downloader.
        const QList<pgr::VolumeSync*> syncs = downloader->findChildren<pgr::VolumeSync*>();
        QCOMPARE(syncs.size(), 1);
        QSignalSpy gone(syncs.first(), &QObject::destroyed);
        downloader.reset();
        // Counted right after the reset, so the synchronisation must be destroyed together with
        // its parent and not left for the event loop. Its end is what puts the files back.
        QCOMPARE(gone.size(), 1);
        heldFilesAreBack();
    }

    // An ISBN that names no book's own folder (a path, a folder or file of the user's
    // own, one an operation set aside), as a lying book list may name it, is refused
    // before anything is asked or written, with the download's failure: nothing lands
    // in the working folder nor in the user's folder, and the shelf says the book could
    // not be downloaded (no text of the reader's own). Removing such a book deletes
    // nothing of the user's folder either.
    void refusedIsbnRequestsAndWritesNothing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("isbn");
        // The two formats fetch a book by different roads, so each name is tried on both.
        for (const char* format : {"kitaboo", "pagora"}) {
            for (const RefusedBookName& name : refusedBookFolderNames())
                QTest::addRow("%s, %s", format, name.row) << QString::fromLatin1(format) << name.isbn;
        }
    }

    void refusedIsbnRequestsAndWritesNothing()
    {
        QFETCH(QString, format);
        QFETCH(QString, isbn);
        BookSpec spec(isbn);
        spec.format = format;
        const pgr::Volume volume = makeVolume(spec);
        QVERIFY(placeUsersOwnFolders(m_net->user.home()));
        const QString database = m_net->user.home() + QStringLiteral("/pagora.sqlite");
        const QStringList userFolder = userFolderEntries(m_net->user.name());
        // Confirms that the user's own files are really there and are listed. Otherwise the
        // comparisons of the folder before and after could hold for an empty list.
        QVERIFY(userFolder.contains(QStringLiteral("maps.before-import-7f3a/del utente.txt")));
        QTemporaryDir working;
        QVERIFY(working.isValid());
        const QString previous = QDir::currentPath();
        // A relative path built from a bad ISBN would land in the working folder, so the test
        // moves into an empty one where a single stray entry is visible.
        QVERIFY(QDir::setCurrent(working.path()));
        // Declared after the temporary folder and therefore run before that folder is deleted: the
        // process is out of it by then. It also runs when a check fails half-way.
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        // Requests made while the fixture was set up would spoil the count of zero below.
        m_net->servers.clearLogs();
        LogCapture log;
        BookDownloader downloader;
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        downloader.downloadBook(volume);
        // Checked without waiting: the refusal is signalled before downloadBook() returns. The
        // wait further down is for the opposite case, a request or an end signal that arrives
        // afterwards.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toInt(), volume.getId());
        QCOMPARE(failed.first().at(2).toString(), QString());
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_net->servers.main.requests().size() + m_net->servers.fast.requests().size(), 0);
        QCOMPARE(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(userFolderEntries(m_net->user.name()), userFolder);
        // The failure carries no text, so the log is where the reason must appear. The whole log
        // is printed when the word is missing.
        QVERIFY2(!log.lines().filter(QStringLiteral("refused")).isEmpty(), qPrintable(log.lines().join('\n')));

        QSignalSpy removed(&downloader, &BookDownloader::bookRemoved);
        // Removal still announces itself for such a book, because its record has to go even though
        // there is no folder of its own to delete.
        downloader.removeBook(volume, false);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(userFolderEntries(m_net->user.name()), userFolder);
        QVERIFY(QFileInfo(database).isFile());
    }

    // --- Kitaboo -----------------------------------------------------------

    void kitabooDownload()
    {
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        pgr::Volume volume = makeVolume(spec);
        // The flag selects the small archive. The request counts below confirm it: one for
        // base_small.zip and none for base.zip, which is not on the service.
        volume.setHasBaseSmall(true);
        volume.save();
        // The first entry has no full size and the second has one, to cover both cases in the
        // checks of `base` and `audio`. p2.zip and p3.zip are used by chapters but not listed
        // here.
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"),
                             R"({"resources":[{"path":"p1.zip","size":1000,"full_size":0},)"
                             R"({"path":"a1.zip","size":10,"full_size":55,"last_modified":100}]})");
        // The group titles of k1 and k2 differ only in case. They must end up as one group under
        // the spelling met first, so k2 is expected to have "Parte A".
        m_net->books.addFile(kIsbn, QStringLiteral("base_small.zip"),
                             kitabooPackage({{"k1", "Uno", "Parte A", "p1.zip", "a1.zip"},
                                             {"k2", "Due", "parte a", "p2.zip", ""},
                                             {"k3", "Tre", "Parte B", "p3.zip", ""}}));
        BookDownloader downloader;
        QList<int> progress;
        connect(&downloader, &BookDownloader::syncProgress, this, [&progress](int value, int maximum) {
            QCOMPARE(maximum, 100);
            progress << value;
        });
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        downloader.downloadBook(volume);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("manifest.log")), 1);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("base_small.zip")), 1);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("base.zip")), 0);
        QVERIFY(QFileInfo::exists(book("manifest.log")));
        QCOMPARE(readBytes(book("OPS/marker.txt")), QByteArray("new"));
        QVERIFY(!progress.isEmpty());
        // Progress may repeat a value but not go back. It starts in the part up to 70 and ends at
        // 100; kitabooRoadGoesWithItsUserAtEachWait() takes a value above 70 as the sign of
        // unpacking, so the two tests share that boundary.
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QVERIFY(progress.first() <= 70 && progress.last() == 100);

        // Keyed by pgrid, so that the checks do not depend on the order in which the rows are
        // read.
        QHash<QString, pgr::Unit> units;
        for (const pgr::Unit& unit : pgr::Unit().findAllByVolumeISBN(kIsbn))
            units.insert(unit.getPgrid(), unit);
        QCOMPARE(units.size(), 3);
        QCOMPARE(units.value("k1").getChapterGroupTitle(), QStringLiteral("Parte A"));
        QCOMPARE(units.value("k2").getChapterGroupTitle(), QStringLiteral("Parte A"));
        QCOMPARE(units.value("k3").getChapterGroupTitle(), QStringLiteral("Parte B"));
        // The caption is the chapter's number as bookToc() counts it, so the second chapter has
        // "2".
        QCOMPARE(units.value("k2").getCaption(), QStringLiteral("2"));
        const pgr::UnitResource base =
            pgr::UnitResource().findByUnitIdName(units.value("k1").getId(), QStringLiteral("base")).first();
        // The archive's name is put together from the chapter's uuid and its pages file: "k1" and
        // "p1.zip" give "k1/p1.zip".
        QCOMPARE(base.getArchiveFileName(), QStringLiteral("k1/p1.zip"));
        QCOMPARE(base.getTitle(), QStringLiteral("Sfogliabile"));
        QVERIFY(base.isEnabled());
        QCOMPARE(base.getSize(), qint64(1000));
        // With a full size of 0 in the manifest, the stored value stays 0 and the shown one is an
        // estimate, twice the archive's size: 1000 gives 2000. The audio resource has a real
        // value, 55, and keeps it.
        QCOMPARE(base.getShownFullSize(), qint64(2000));
        QCOMPARE(base.getFullSize(), qint64(0));
        const pgr::UnitResource audio =
            pgr::UnitResource().findByUnitIdName(units.value("k1").getId(), QStringLiteral("audio")).first();
        QCOMPARE(audio.getFullSize(), qint64(55));
        // The one child of the base resource is the chapter's audio.
        QCOMPARE(pgr::UnitResource(base).findChildren().size(), 1);
        volume.reload();
        QVERIFY(!volume.getIsInvalid());

        // Downloaded again: units still listed keep their rows and flags, the
        // others go with their resources.
        pgr::UnitResource readyBase = base;
        // A flag set by hand that no manifest supplies. If the second download replaced the row
        // instead of updating it, the flag would be lost.
        readyBase.setReady(true);
        readyBase.save();
        // The second package drops k2 altogether and takes the audio and the group title away from
        // k1, so both a vanished unit and a vanished resource are covered.
        m_net->books.addFile(kIsbn, QStringLiteral("base_small.zip"),
                             kitabooPackage({{"k1", "Uno", "", "p1.zip", ""}, {"k3", "Tre", "Parte B", "p3.zip", ""}}));
        // The first download left the book valid; marked invalid, it is due to be fetched again.
        volume.setIsInvalid(true);
        volume.save();
        finished.clear();
        downloader.downloadBook(volume);
        QVERIFY(finished.wait(10000));
        const QList<pgr::Unit> after = pgr::Unit().findAllByVolumeISBN(kIsbn);
        QCOMPARE(after.size(), 2);
        // Looked up by the id from the first download, which shows that the unit kept its row and
        // was not deleted and inserted anew.
        const pgr::Unit first = pgr::Unit().findById(units.value("k1").getId());
        QCOMPARE(first.getPgrid(), QStringLiteral("k1"));
        QVERIFY(pgr::UnitResource().findByUnitIdName(first.getId(), QStringLiteral("base")).first().isReady());
        QVERIFY(pgr::UnitResource().findByUnitIdName(first.getId(), QStringLiteral("audio")).isEmpty());
        // The unit is gone, so its resources are looked for by its old id, where orphans would
        // show up.
        QVERIFY(pgr::UnitResource().findByUnitId(units.value("k2").getId()).isEmpty());
        // One chapter without a group title: no group at all.
        for (const pgr::Unit& unit : after)
            QCOMPARE(unit.getChapterGroupTitle(), QString());
    }

    void kitabooBrokenArchive_data()
    {
        QTest::addColumn<QByteArray>("archive");
        // The bytes start like a zip entry, so a check of the beginning alone would accept them.
        // The blank after \x04 matters: without it the "b" of "broken" would be read as another
        // hexadecimal digit.
        QTest::newRow("corrupt archive") << QByteArray("PK\x03\x04 broken");
        QTest::newRow("archive without the table of contents") << zipBytes({{"OPS/other.txt", "x"}});
        // This archive does have its table of contents, so the size must be the reason for
        // refusing it: 20 MiB of zeros compress to a tiny fraction of that.
        QTest::newRow("archive expanding far beyond its size")
            << zipBytes({{"OPS/book_toc.xml", bookToc({{"k1", "Uno", "", "p1.zip", ""}})},
                         {"OPS/big.bin", QByteArray(20 * 1024 * 1024, '\0')}});
    }

    void kitabooBrokenArchive()
    {
        QFETCH(QByteArray, archive);
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        pgr::Volume volume = makeVolume(spec);
        // An older package is in place, so that the test can see whether a bad archive harms the
        // book the user already has.
        QVERIFY(writeBytes(book("OPS/book_toc.xml"), bookToc({{"k1", "Uno", "", "p1.zip", ""}})));
        QVERIFY(writeBytes(book("OPS/marker.txt"), "old"));
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"), R"({"resources":[]})");
        m_net->books.addFile(kIsbn, QStringLiteral("base.zip"), archive);
        ScriptedResponder answers;
        QSignalSpy forced(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        downloader.downloadBook(volume);
        // The forced end of the synchronisation is the sign that the failure has been dealt with;
        // volumeSyncFinished must not come at all, so it cannot be waited for.
        QTRY_COMPARE(forced.size(), 1);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
        // The old file is untouched, so the archive was refused before it could replace the
        // folder.
        QCOMPARE(readBytes(book("OPS/marker.txt")), QByteArray("old"));
        volume.reload();
        // The book stays invalid and will therefore be offered for download again.
        QVERIFY(volume.getIsInvalid());
    }

    void kitabooOfflineDuringARequest()
    {
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        const pgr::Volume volume = makeVolume(spec);
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"), QByteArray(100, ' '));
        // Keeps the manifest's request open, so that the network goes while the Kitaboo road is
        // waiting for an answer.
        m_net->books.stall(kIsbn, QStringLiteral("manifest.log"), 10);
        ScriptedResponder answers;
        QSignalSpy forced(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        BookDownloader downloader;
        downloader.downloadBook(volume);
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("manifest.log")), 1);
        m_net->api->setOnline(false);
        QTRY_COMPARE(forced.size(), 1);
        QTest::qWait(50);
        // Compared again after a wait, to catch a second end of the synchronisation that would
        // come with the aborted request.
        QCOMPARE(forced.size(), 1);
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
    }

    // The package describes the books that no server describes (the disc's and
    // those placed in Local); the cover is kept as its path below the book. The
    // book's reader reloads its extra contents after the parse.
    void kitabooPackageDescription_data()
    {
        QTest::addColumn<QString>("bookId");
        QTest::addColumn<bool>("disc");
        // `described` is the expected outcome: whether the package's title, cover, version and
        // author replace those of the record.
        QTest::addColumn<bool>("described");
        QTest::newRow("server's book") << QStringLiteral("1") << false << false;
        QTest::newRow("placed in Local") << QStringLiteral("local") << false << true;
        QTest::newRow("disc edition") << QStringLiteral("1") << true << true;
    }
    void kitabooPackageDescription()
    {
        QFETCH(QString, bookId);
        QFETCH(bool, disc);
        QFETCH(bool, described);
        StandInKitaboo kitaboo;
        KitabooServices::setInstance(&kitaboo);
        Globals::dvdMode = disc;
        const auto restore = qScopeGuard([] {
            KitabooServices::setInstance(nullptr);
            Globals::dvdMode = false;
            Globals::library = nullptr;
        });
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        spec.book = bookId;
        pgr::Volume volume = makeVolume(spec);
        // Known values of the record, stored before the parse, that the package must either
        // replace or leave alone.
        volume.setTitle(QStringLiteral("Dal server"));
        volume.setCoverUrl(QStringLiteral("server.png"));
        volume.save();
        QVERIFY(writeBytes(book("OPS/book_toc.xml"), bookToc({{"k1", "Uno", "", "p1.zip", ""}})));
        Library library;
        Globals::library = &library;
        // The shelf is built from the records, so the volume is saved first. The check after it
        // matters because the reload counted at the end goes through the book on the shelf.
        library.generateBooks();
        QVERIFY(library.getBook(kIsbn));

        BookDownloader(volume).parseBook(volume.getId());
        volume.reload();
        QCOMPARE(volume.getTitle(), described ? QStringLiteral("Dal pacchetto") : QStringLiteral("Dal server"));
        // The package gives an absolute path and the record must hold "OPS/images/c.png", which
        // stays right if the user's folder moves.
        QCOMPARE(volume.getCoverUrl(), described ? QStringLiteral("OPS/images/c.png") : QStringLiteral("server.png"));
        QCOMPARE(volume.getVersion(), described ? 3.5 : 3.0);
        if (described)
            QCOMPARE(volume.getAuthor(), QStringLiteral("Autrice"));
        // One reload in each row, whether or not the package describes the book.
        QCOMPARE(kitaboo.reloads, 1);
    }

    void migrationStepReloadsKitabooTables()
    {
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        pgr::Volume volume = makeVolume(spec);
        // A valid book with its table of contents on disk but no unit rows. The step has to read
        // the file and create the row for the one chapter.
        volume.setIsInvalid(false);
        volume.save();
        QVERIFY(writeBytes(book("OPS/book_toc.xml"), bookToc({{"k1", "Uno", "", "p1.zip", ""}})));
        pgr::migrateFrom412To413();
        QCOMPARE(pgr::Unit().findAllByVolumeISBN(kIsbn).size(), 1);
    }

    // --- Removal -----------------------------------------------------------

    void removal_data()
    {
        QTest::addColumn<bool>("userData");
        QTest::newRow("keeping the user data") << false;
        QTest::newRow("with the user data") << true;
    }

    void removal()
    {
        QFETCH(bool, userData);
        BookSpec spec;
        spec.plusBook = QStringLiteral("1");
        spec.plusBookIsbn = kIsbn;
        pgr::Volume volume = makeVolume(spec);
        // A second book that must survive the removal; it also serves below as the book viewed
        // last.
        const pgr::Volume other = makeVolume(BookSpec{QStringLiteral("9788800000009")});
        // Two units of different levels, with a resource each: the rows of both must go, not just
        // those of one level.
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"), QStringLiteral("1"));
        const pgr::Unit otherLevel = makeUnit(volume, QStringLiteral("u2"), QStringLiteral("2"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/b.zip")});
        makeResource(otherLevel, {QStringLiteral("base"), QStringLiteral("u2/b.zip")});
        volume.addToolConfig(QStringLiteral("pen"), {});
        volume.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("g"), QStringLiteral("G"), QString());
        QVERIFY(writeBytes(book("volume.xml"), "x"));

        pgr::ResourceManager folders;
        const QDir tmp = folders.getTmpDir();
        // The first picture belongs to the unit and the second to a unit whose id only begins the
        // same way. For id 3 they are "3_1.png", which must go, and "33_1.png", which must stay,
        // so matching on the bare id as a prefix would delete too much.
        QVERIFY(writeBytes(tmp.filePath(QStringLiteral("%1_1.png").arg(unit.getId())), "x"));
        QVERIFY(writeBytes(tmp.filePath(QStringLiteral("%1%1_1.png").arg(unit.getId())), "x"));
        const QDir maps = folders.getMapsDir();
        pgr::Map map;
        map.setPgrId(QStringLiteral("m1"));
        map.setVolumeIsbn(kIsbn);
        map.save();
        // Folder m1 belongs to the map recorded for this book. The folder "keep" has no record and
        // must be left alone in both rows.
        QVERIFY(writeBytes(maps.filePath(QStringLiteral("m1/map.json")), "{}"));
        QVERIFY(writeBytes(maps.filePath(QStringLiteral("keep/map.json")), "{}"));
        pgr::Blackboard board;
        board.setVolumeIsbn(kIsbn);
        board.save();
        pgr::Legend legend;
        legend.setIsbn(kIsbn);
        legend.save();

        pgr::PgConfig* settings = pgr::PgConfig::getInstance();
        // The book viewed last is the other one, so the stored unit, 5, must not be reset by this
        // removal. removingTheBookViewedLast() covers the opposite case.
        settings->setConfig(QStringLiteral("last_viewed_volume"), other.getId());
        settings->setConfig(QStringLiteral("last_viewed_unit"), 5);
        BookDownloader downloader;
        QSignalSpy removed(&downloader, &BookDownloader::bookRemoved);
        downloader.removeBook(volume, userData);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(settings->findOne(QStringLiteral("last_viewed_unit")), QStringLiteral("5"));

        QVERIFY(!QFileInfo::exists(book()));
        QVERIFY(pgr::Volume().findByIsbn(kIsbn).isEmpty());
        QVERIFY(pgr::Unit().findAllByVolumeISBN(kIsbn).isEmpty());
        QVERIFY(pgr::UnitResource().findByVolumeIsbn(kIsbn).isEmpty());
        QCOMPARE(downloaderRows(QStringLiteral("SELECT count(*) FROM ZTOOLCONFIG WHERE ZVOLUMEID=%1").arg(volume.getId())),
                 0);
        QCOMPARE(downloaderRows(
                     QStringLiteral("SELECT count(*) FROM ZVOLUMERESOURCE WHERE ZVOLUMEID=%1").arg(volume.getId())),
                 0);
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("%1_1.png").arg(unit.getId()))));
        QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("%1%1_1.png").arg(unit.getId()))));
        // Map files follow the user's choice: deleted with the user data and kept without it.
        QCOMPARE(QFileInfo::exists(maps.filePath(QStringLiteral("m1/map.json"))), !userData);
        QVERIFY(QFileInfo::exists(maps.filePath(QStringLiteral("keep/map.json"))));
        // The user's records stay in the database in both cases and differ in their status. With
        // the user data removed they are marked "D", otherwise they keep "C"; the row is still
        // found by its pgrid either way.
        const QString deleted = userData ? QStringLiteral("D") : QStringLiteral("C");
        QCOMPARE(pgr::Map().findByPgrId(QStringLiteral("m1")).value(0).getRecStatus(), deleted);
        QCOMPARE(downloaderRows(QStringLiteral("SELECT count(*) FROM ZBLACKBOARD WHERE ZRECSTATUS='%1'").arg(deleted)), 1);
        QCOMPARE(downloaderRows(QStringLiteral("SELECT count(*) FROM ZLEGEND WHERE ZRECSTATUS='%1'").arg(deleted)), 1);
        QVERIFY(!pgr::Volume().findByIsbn(QStringLiteral("9788800000009")).isEmpty());
    }

    // Two books whose units share a pgrid (version-2 units take their "id" as pgrid,
    // editions of one book share theirs): removing one book with its user data
    // leaves the other book's work alone.
    void removalWithUserDataKeepsAnotherBooksWork()
    {
        const QString otherIsbn = QStringLiteral("9788800000009");
        pgr::Volume volume = makeVolume();
        const pgr::Volume other = makeVolume(BookSpec{otherIsbn});
        makeUnit(volume, QStringLiteral("u01"));
        makeUnit(other, QStringLiteral("u01"));
        for (const QString& isbn : {kIsbn, otherIsbn}) {
            // The second value names a part of the unit by a suffix after a colon. Work attached
            // to it must go with the book too, so comparing for the bare unit alone is not enough.
            for (const QString& unit : {QStringLiteral("u01"), QStringLiteral("u01:p1")}) {
                pgr::Annotation annotation;
                annotation.setAnnotationType(QStringLiteral("pen"));
                // The ISBN comes first in the pgrid, up to a hyphen, so that the checks can tell
                // from the pgrid alone which book a record belonged to.
                annotation.setPgrId(isbn + QLatin1Char('-') + unit + QStringLiteral("-a"));
                annotation.setUnitPgrId(unit);
                annotation.setVolumeIsbn(isbn);
                QVERIFY(annotation.save());
                pgr::IntentResource intent;
                // The intent carries the pgrid of the annotation and no ISBN, so it can only be
                // matched to a book through that annotation.
                intent.setPgrid(annotation.getPgrId());
                intent.setIntentToUpload(true);
                QVERIFY(intent.save());
                pgr::Bookmark bookmark;
                bookmark.setPgrId(isbn + QLatin1Char('-') + unit + QStringLiteral("-p"));
                bookmark.setUnitPgrId(unit);
                bookmark.setVolumeIsbn(isbn);
                QVERIFY(bookmark.save());
                pgr::SheetAnswer answer;
                answer.setType(QStringLiteral("inputable"));
                // The sheets of a shared unit have the same pgrids in both books.
                answer.setPgrId(unit + QStringLiteral("-i"));
                answer.setSheetPgrId(unit + QStringLiteral("-s"));
                answer.setUnitPgrId(unit);
                answer.setVolumeIsbn(isbn);
                QVERIFY(answer.save());
            }
        }
        BookDownloader().removeBook(volume, true);

        // Cuts the pgrid at the first hyphen and drops repeats, leaving one entry for each book
        // with records left. Answers cannot go through it because their pgrids hold no ISBN; their
        // volume is read instead.
        const auto isbns = [](const auto& records) {
            QStringList found;
            for (const auto& record : records)
                found << record.getPgrId().section(QLatin1Char('-'), 0, 0);
            found.removeDuplicates();
            return found;
        };
        QCOMPARE(isbns(pgr::Annotation().findAll()), QStringList{otherIsbn});
        // Each book had two annotations, one on the unit and one on its part. Both of the other
        // book's must remain.
        QCOMPARE(pgr::Annotation().findAll().size(), 2);
        QCOMPARE(isbns(pgr::Bookmark().findAll()), QStringList{otherIsbn});
        QCOMPARE(pgr::Bookmark().findAll().size(), 2);
        QStringList answerBooks;
        for (const pgr::SheetAnswer& answer : pgr::SheetAnswer().findAll())
            answerBooks << answer.getVolumeIsbn();
        QCOMPARE(answerBooks, QStringList(4, otherIsbn));
        QStringList intents;
        for (const pgr::IntentResource& intent : pgr::IntentResource().findAll(QString()))
            intents << intent.getPgrid();
        // Sorted because the order of the rows is not fixed. The hyphen sorts before the colon, so
        // "-u01-a" comes before "-u01:p1-a" in the expected list.
        intents.sort();
        QCOMPARE(intents, (QStringList{otherIsbn + QStringLiteral("-u01-a"), otherIsbn + QStringLiteral("-u01:p1-a")}));
    }

    void removingTheBookViewedLast()
    {
        const pgr::Volume volume = makeVolume();
        pgr::PgConfig* settings = pgr::PgConfig::getInstance();
        // The unit and the page belong to the volume stored here, so once that book is removed the
        // three values have to be reset together to "-1".
        settings->setConfig(QStringLiteral("last_viewed_volume"), volume.getId());
        settings->setConfig(QStringLiteral("last_viewed_unit"), 5);
        settings->setConfig(QStringLiteral("last_viewed_page"), 7);
        BookDownloader().removeBook(volume, false);
        for (const char* key : {"last_viewed_volume", "last_viewed_unit", "last_viewed_page"})
            QCOMPARE(settings->findOne(QString::fromLatin1(key)), QStringLiteral("-1"));
    }

    void mapFolderNamesStayInTheMapsFolder()
    {
        const pgr::Volume volume = makeVolume();
        const QDir maps = pgr::ResourceManager().getMapsDir();
        // The file lies one level above the maps folder. A map with the pgrid ".." would resolve
        // to exactly that level, and deleting its folder would take the file and much else with
        // it.
        QVERIFY(writeBytes(maps.filePath(QStringLiteral("../keep.txt")), "x"));
        pgr::Map map;
        map.setPgrId(QStringLiteral(".."));
        map.setVolumeIsbn(kIsbn);
        map.save();
        BookDownloader().removeBook(volume, true);
        QVERIFY(QFileInfo::exists(maps.filePath(QStringLiteral("../keep.txt"))));
        // The maps folder itself must survive as well, not only its parent.
        QVERIFY(QFileInfo::exists(maps.absolutePath()));
    }

    // The user's folder goes missing half-way through a removal (its row is
    // gone): the removal gives up, and what is written after it still reaches
    // the disk at once, seen from another connection.
    void aRemovalThatFailsLeavesLaterWritesCommitted()
    {
        const pgr::Volume volume = makeVolume();
        QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
        // Changing the key makes the user's row impossible to find by its id, which brings the
        // removal down after it has begun.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE ZUSER SET Z_PK=2 WHERE Z_PK=1")));
        // Sets the key without a condition, which works because the table has a single row. As a
        // guard it runs even when a check below fails.
        const auto restoreUser = qScopeGuard([&db] { QSqlQuery(db).exec(QStringLiteral("UPDATE ZUSER SET Z_PK=1")); });
        bool failed = false;
        try {
            // removeBookData() reports failure by throwing a QString, which is what the handler
            // has to catch.
            BookDownloader().removeBookData(volume, true);
        } catch (const QString&) {
            failed = true;
        }
        QVERIFY(failed);

        // If the failed removal had left its transaction open, this write would become part of it:
        // visible on this connection but not committed.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("after-the-removal"), 1);
        const QString observer = QStringLiteral("observer");
        {
            // A separate connection sees committed data only, so it is the one that can tell. The
            // block makes its handle and query go out of scope before removeDatabase(), which
            // needs the connection to be unused.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), observer);
            other.setDatabaseName(db.databaseName());
            QVERIFY(other.open());
            QSqlQuery query(other);
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM ZCONFIG WHERE ZKEY='after-the-removal'")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(observer);
    }

    // --- Format-2 units ----------------------------------------------------

    void versionTwoMigration()
    {
        pgr::Volume volume;
        const pgr::Unit unit = pendingUnit(2.0, &volume);
        // A resource of another unit with a size, 77, that the manifest does not support. The
        // migration applies the manifest to the whole book, so this size is expected to drop to 0.
        const pgr::UnitResource stale = makeResource(makeUnit(volume, QStringLiteral("other")),
                                                     {QStringLiteral("base"), QStringLiteral("x/y.zip"), 77});
        // Each resource is a case of its own: a plain archive, one with two downloads and a
        // dependency, one whose plusbook lists are nested, and one for a device that must be
        // skipped.
        QVERIFY(writeBytes(
            book("volume.xml"),
            "<volumedata><volume><unit id=\"u01\" href=\"a/b/u01.zip\" plusbook=\"1\"><unittitle>Uno</unittitle>"
            "<resource type=\"base\" href=\"base.zip\"/>"
            "<resource type=\"extra\" device=\"DESKTOP\" dependencies=\"base\"><label>Extra</label>"
            "<download>e1.zip</download><download plusbook=\"A,B\">e2.zip</download></resource>"
            "<resource type=\"maps\" plusbook=\"A,B\"><download plusbook=\"B,C\">m.zip</download></resource>"
            "<resource type=\"tablet\" device=\"tablet\" href=\"t.zip\"/>"
            "</unit></volume></volumedata>"));
        QVERIFY(writeBytes(book("manifest.json"), R"({"resources":[{"path":"u01/base.zip","size":40}]})"));

        V2Migrator(unit).migrate(false);

        const pgr::Unit migrated = pgr::Unit().findById(unit.getId());
        QCOMPARE(migrated.getName(), QStringLiteral("u01"));
        QCOMPARE(migrated.getDirName(), QStringLiteral("u01"));
        QCOMPARE(migrated.getPgrid(), QStringLiteral("u01"));
        // The archive keeps the whole path of the href, while the folder is named by the unit
        // alone.
        QCOMPARE(migrated.getArchiveFileName(), QStringLiteral("a/b/u01.zip"));
        QVERIFY(!migrated.isV2MigrationPending());
        // Gives a default record, whose id is -1, when the unit has no resource of that name; the
        // check of "tablet" rests on this.
        const auto resource = [&](const QString& name) {
            return pgr::UnitResource().findByUnitIdName(unit.getId(), name).value(0);
        };
        QCOMPARE(resource("base").getArchiveFileName(), QStringLiteral("u01/base.zip"));
        QVERIFY(resource("base").isEnabled());
        QCOMPARE(resource("base").getSize(), qint64(40));
        // Several downloads are joined by a colon, each with the unit's folder in front: e1.zip
        // and e2.zip become "u01/e1.zip:u01/e2.zip".
        QCOMPARE(resource("extra").getArchiveFileName(), QStringLiteral("u01/e1.zip:u01/e2.zip"));
        QCOMPARE(resource("extra").getDownloadPlusBooks(), QStringLiteral("A,B"));
        QVERIFY(!resource("extra").isEnabled());
        // The manifest lists only the base archive, so the size of this one is 0.
        QCOMPARE(resource("extra").getSize(), qint64(0));
        // The inner list limits the outer one: "A,B" on the resource and "B,C" on the download
        // have just "B" in common.
        QCOMPARE(resource("maps").getDownloadPlusBooks(), QStringLiteral("B"));
        QCOMPARE(resource("tablet").getId(), -1);
        QCOMPARE(pgr::UnitResource(resource("base")).findChildren().size(), 1);
        QCOMPARE(reloaded(stale).getSize(), qint64(0));
    }

    // The migration handles events on the way; a begin/end pair run by one of
    // them must not commit the migration's half. Another connection sees the
    // unit either waiting with its old records or migrated with all of its
    // resources and their sizes, never marked migrated without them.
    void aMigrationIsCommittedWhole()
    {
        pgr::Volume volume;
        const pgr::Unit unit = pendingUnit(2.0, &volume);
        QVERIFY(writeBytes(book("volume.xml"), "<volumedata><volume><unit id=\"u01\" href=\"u01.zip\">"
                                               "<resource type=\"base\" href=\"base.zip\"/>"
                                               "<resource type=\"extra\" href=\"e.zip\"/>"
                                               "</unit></volume></volumedata>"));
        QVERIFY(writeBytes(book("manifest.json"), R"({"resources":[{"path":"u01/base.zip","size":40}]})"));
        const QString observer = QStringLiteral("observer");
        {
            // The connection stays registered under its name after this block. The local handle
            // goes here, so that seen() can fetch it by name and removeDatabase() can drop it at
            // the end.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), observer);
            other.setDatabaseName(pgr::DbConfig::getInstance()->getDb().databaseName());
            QVERIFY(other.open());
        }
        // What the other connection reads: "<pending flag>/<resources>/<size of base>".
        const auto seen = [&observer, &unit] {
            QSqlQuery query(QSqlDatabase::database(observer));
            // A failed query reads "?", which cannot be confused with a count or a flag.
            const auto one = [&query](const QString& sql) {
                return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("?");
            };
            return one(QStringLiteral("SELECT ZPENDINGV2MIGRATION FROM ZUNIT WHERE Z_PK=%1").arg(unit.getId())) + '/' +
                   one(QStringLiteral("SELECT count(*) FROM ZUNITRESOURCE WHERE ZUNITID=%1").arg(unit.getId())) + '/' +
                   one(QStringLiteral("SELECT coalesce(max(ZSIZE), 0) FROM ZUNITRESOURCE WHERE ZUNITID=%1")
                           .arg(unit.getId()));
        };
        QStringList during;
        // Made after the locals the change reads, so gone before them: the change never
        // runs on locals of a test that has ended.
        QObject whileMigrating;
        // The timer can fire only when the migration lets events run, so its one entry in `during`
        // also proves that it did. The begin and end pair stands for code elsewhere that writes
        // within its own transaction.
        QTimer::singleShot(0, &whileMigrating, [&] {
            pgr::DbConfig::getInstance()->beginTransaction();
            pgr::PgConfig::getInstance()->setConfig(QStringLiteral("elsewhere"), 1);
            pgr::DbConfig::getInstance()->endTransaction();
            during << seen();
        });
        V2Migrator(unit).migrate(true);
        // Half-way through, the other connection still sees the unit pending, without resources
        // and without a size. Afterwards it reads "0/2/40": migrated, two resources, and 40 as the
        // larger of the base's 40 and the extra's 0.
        QCOMPARE(during, QStringList{QStringLiteral("1/0/0")});
        QCOMPARE(seen(), QStringLiteral("0/2/40"));
        QSqlDatabase::removeDatabase(observer);
    }

    void versionThreeFolderIsThePgrid()
    {
        const pgr::Unit unit = pendingUnit(3.0);
        QVERIFY(writeBytes(book("volume.xml"), "<volumedata><volume><unit id=\"u01\" pgrid=\"P1\" href=\"u01.xml\"/>"
                                               "</volume></volumedata>"));
        V2Migrator(unit).migrate(true);
        // At version 3 the folder takes the pgrid, "P1", where version 2 takes the unit's id,
        // "u01".
        QCOMPARE(pgr::Unit().findById(unit.getId()).getDirName(), QStringLiteral("P1"));
    }

    void malformedDescriptionWritesNothing()
    {
        const pgr::Unit unit = pendingUnit(2.0);
        // The elements are left open, so the parse fails and the migrator has nothing it may
        // store.
        QVERIFY(writeBytes(book("volume.xml"), "<volumedata><volume>"));
        V2Migrator(unit).migrate(false);
        const pgr::Unit after = pgr::Unit().findById(unit.getId());
        // The flag stays set, so the unit can be migrated once a good description is there. The
        // pgrid is still the one pendingUnit() gave it.
        QVERIFY(after.isV2MigrationPending());
        QCOMPARE(after.getPgrid(), QStringLiteral("old"));
        QVERIFY(pgr::UnitResource().findByUnitId(unit.getId()).isEmpty());
    }

    // --- The user changes while a book downloads ---------------------------

    // A book of either format is downloading (a book already on disk being updated,
    // or a new one) when its user signs out, another signs in over them, or the
    // anonymous user signs in; then the answer the download waited for arrives. It
    // goes nowhere: the second user's records (the same ids) and folder stay as
    // they were and nothing says the book is ready, while the first user's book is
    // offered for download again, with the files it had put back.
    void downloadGoesWithItsUser_data()
    {
        QTest::addColumn<QString>("format");
        // The enumeration travels as an int because a test column needs a type known to Qt's
        // meta-type system.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("update");
        for (const QString& format : {QStringLiteral("pagora"), QStringLiteral("kitaboo")}) {
            const QByteArray name = format.toUtf8();
            QTest::newRow(name + ", sign-out") << format << int(UserSwitch::SignOut) << false;
            QTest::newRow(name + ", another user's sign-in") << format << int(UserSwitch::OtherSignIn) << false;
            QTest::newRow(name + ", anonymous signs in") << format << int(UserSwitch::AnonymousSignsIn) << false;
            // The update of a book already on disk is tried with one kind of switch, since what it
            // adds is the return of the files set aside.
            QTest::newRow(name + ", update, sign-out") << format << int(UserSwitch::SignOut) << true;
        }
    }

    void downloadGoesWithItsUser()
    {
        QFETCH(QString, format);
        QFETCH(int, how);
        QFETCH(bool, update);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        int otherId = -1;
        // The second user gets a volume in advance, in a database of their own, so that its id is
        // the same as that of the first user's book.
        m_net->prepareUser(second, [&otherId] {
            const pgr::Volume other = makeVolume(BookSpec(QStringLiteral("9788800000009")));
            makeUnit(other, QStringLiteral("theirs"));
            otherId = other.getId();
            QVERIFY(writeBytes(bookFolder(QStringLiteral("9788800000009")) + QStringLiteral("/volume.xml"), "theirs"));
        });
        QVERIFY(m_net->openFirstUser(change));
        BookSpec spec;
        spec.format = format;
        pgr::Volume volume = makeVolume(spec);
        // The test depends on this equality. A late write that goes by the id would then hit the
        // second user's record, where the comparison of the rows finds it.
        QCOMPARE(volume.getId(), otherId);
        const bool kitaboo = format == QLatin1String("kitaboo");
        // The Kitaboo download is stopped at its archive, after the manifest has been answered;
        // the own format is stopped at its description.
        const QString held = kitaboo ? QStringLiteral("base.zip") : QStringLiteral("volume.xml");
        if (update) {
            volume = bookToUpdate();
            if (kitaboo) {
                volume.setBookFormat(format);
                volume.save();
                QVERIFY(writeBytes(book("OPS/book_toc.xml"), bookToc({{"k1", "Uno", "A", "p1.zip", ""}})));
            }
        }
        // The files of both formats are served in each row, so the held file alone decides where
        // the download stops.
        m_net->books.addFile(kIsbn, QStringLiteral("volume.xml"), ownDescription());
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"), R"({"resources":[{"path":"U1/b.zip","size":9}]})");
        m_net->books.addFile(kIsbn, QStringLiteral("base.zip"), kitabooPackage({{"k1", "Uno", "A", "p1.zip", ""}}));
        m_net->books.holdOnce(kIsbn, held);
        ScriptedResponder answers;
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        QSignalSpy dropped(&downloader, &BookDownloader::downloadDropped);
        downloader.downloadBook(volume);
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
        QVERIFY(pgr::DbWork::downloadsRunning());

        QVERIFY(m_net->switchUser(change));
        // The drop is announced once, and the download is struck off, by the time the switch has
        // returned.
        QCOMPARE(dropped.size(), 1);
        QVERIFY(!pgr::DbWork::downloadsRunning());
        // Recorded after the switch and before the held answer goes out, so that a difference can
        // come only from what the old download does with that answer.
        const QStringList rows = databaseRows();
        const QStringList files = userFolderEntries(second);
        m_net->books.releaseHeld(kIsbn, held);
        QTest::qWait(300);
        QCOMPARE(databaseRows(), rows);
        QCOMPARE(userFolderEntries(second), files);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(answers.boxes.size(), 0);

        // The first user's database is opened again, because the question whether the book needs a
        // download has to be put to their records.
        QVERIFY(pgr::DbConfig::getInstance()->open(SyncNet::firstUser(change)));
        QVERIFY(BookDownloader::needToDownload(volume));
        // Only this combination had its files set aside at the point where the download stopped.
        if (update && !kitaboo)
            heldFilesAreBack();
    }

    // A Kitaboo book downloads when its user signs out, another signs in over them
    // or the anonymous user signs in, at each step of the road after which it goes
    // on: the manifest's request and the archive's, the unpacking, the manifest
    // applied to the records (events run between them), the receivers of the
    // book's end (the shelf opens the book). Nothing more of the book reaches the
    // next user's records, which have the same ids, nor their folder; no box.
    void kitabooRoadGoesWithItsUserAtEachWait_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("how");
        const QList<std::pair<KitabooWait, const char*>> steps = {
            {KitabooWait::ManifestRequest, "manifest requested"},
            {KitabooWait::ArchiveRequest, "archive requested"},
            {KitabooWait::Unpacking, "unpacking"},
            {KitabooWait::ManifestApplied, "manifest applied"},
            {KitabooWait::BookReported, "book reported"},
        };
        const QList<std::pair<UserSwitch, const char*>> switches = {
            {UserSwitch::SignOut, "sign-out"},
            {UserSwitch::OtherSignIn, "another user's sign-in"},
            {UserSwitch::AnonymousSignsIn, "anonymous signs in"},
        };
        // The product of five steps and three switches gives fifteen rows.
        for (const auto& [step, stepName] : steps) {
            for (const auto& [how, howName] : switches)
                QTest::addRow("%s, %s", stepName, howName) << int(step) << int(how);
        }
    }

    void kitabooRoadGoesWithItsUserAtEachWait()
    {
        QFETCH(int, step);
        QFETCH(int, how);
        const auto wait = KitabooWait(step);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        m_net->prepareUser(second, [] {
            const pgr::Volume other = makeVolume(BookSpec(QStringLiteral("9788800000009")));
            makeUnit(other, QStringLiteral("theirs"));
            QVERIFY(writeBytes(bookFolder(QStringLiteral("9788800000009")) + QStringLiteral("/volume.xml"), "theirs"));
        });
        QVERIFY(m_net->openFirstUser(change));
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        pgr::Volume volume = makeVolume(spec);
        volume.setIsInvalid(true);
        volume.save();
        m_net->books.addFile(kIsbn, QStringLiteral("manifest.log"),
                             R"({"resources":[{"path":"p1.zip","size":9},{"path":"p2.zip","size":9}]})");
        m_net->books.addFile(kIsbn, QStringLiteral("base.zip"),
                             kitabooPackage({{"k1", "Uno", "A", "p1.zip", ""}, {"k2", "Due", "A", "p2.zip", ""}}));
        // Used by the two steps that wait for the server; in the other three nothing is held and
        // the switch comes from a log line or a signal.
        const QString held =
            wait == KitabooWait::ManifestRequest ? QStringLiteral("manifest.log") : QStringLiteral("base.zip");
        if (wait == KitabooWait::ManifestRequest || wait == KitabooWait::ArchiveRequest)
            m_net->books.holdOnce(kIsbn, held);

        ScriptedResponder answers;
        BookDownloader downloader;
        QSignalSpy finished(&downloader, &BookDownloader::volumeSyncFinished);
        QSignalSpy failed(&downloader, &BookDownloader::volumeSyncFinishedWithErrors);
        QSignalSpy dropped(&downloader, &BookDownloader::downloadDropped);
        // The next user's rows and files as the switch leaves them.
        QStringList rows;
        QStringList files;
        bool switched = false;
        bool switchedWell = false;
        const auto switchNow = [&] {
            // Progress above 70 can be signalled many times, so the exchange lets the first call
            // through and turns the later ones away. A second switch would record the wrong state.
            if (std::exchange(switched, true))
                return;
            // The result is kept and checked by the test itself: this may run inside a signal of
            // the downloader, where a failed QVERIFY would leave only the lambda.
            switchedWell = m_net->switchUser(change);
            rows = databaseRows();
            files = userFolderEntries(second);
        };
        // Built only for the step that needs it. Being declared after `switchNow` and its data, it
        // goes first and takes its pending action with it.
        std::optional<WhenLogged> whenApplied;
        if (wait == KitabooWait::ManifestApplied)
            whenApplied.emplace(QStringLiteral("Parsing Kitaboo manifest."), switchNow);
        if (wait == KitabooWait::Unpacking) {
            connect(&downloader, &BookDownloader::syncProgress, this, [&switchNow](int value) {
                // Values above 70 belong to the unpacking; lower ones are still the download.
                if (value > 70)
                    switchNow();
            });
        }
        if (wait == KitabooWait::BookReported)
            connect(&downloader, &BookDownloader::volumeSyncFinished, this, [&switchNow] { switchNow(); });

        downloader.downloadBook(volume);
        if (wait == KitabooWait::ManifestRequest || wait == KitabooWait::ArchiveRequest) {
            QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
            switchNow();
            m_net->books.releaseHeld(kIsbn, held);
        }
        // Reached at once for the two held steps; the others need the event loop to bring the
        // download to its step.
        QTRY_VERIFY_WITH_TIMEOUT(switched, 10000);
        QVERIFY(switchedWell);
        QTest::qWait(300);
        QCOMPARE(databaseRows(), rows);
        QCOMPARE(userFolderEntries(second), files);
        QCOMPARE(dropped.size(), 1);
        // The book's end is announced only when the switch comes from that announcement. The drop
        // is expected in the five steps alike, so even then the download still had something left
        // to do.
        QCOMPARE(finished.size(), wait == KitabooWait::BookReported ? 1 : 0);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(answers.boxes.size(), 0);
        QVERIFY(!pgr::DbWork::downloadsRunning());

        // The first user's book is offered again unless it was whole already.
        QVERIFY(pgr::DbConfig::getInstance()->open(SyncNet::firstUser(change)));
        volume.reload();
        // When the book's end had been reported the record was already valid; a switch at an
        // earlier step leaves it invalid.
        QCOMPARE(volume.getIsInvalid(), wait != KitabooWait::BookReported);
    }

    // The user changes while a book is removed (the removal lets events run
    // between its units): the next user's records, with the same ids, stay.
    void removalStopsWhenTheUserChanges()
    {
        // Used for both users, so that their volumes, units and resources are created in the same
        // order and get the same ids.
        const auto fill = [] {
            const pgr::Volume volume = makeVolume();
            for (const QString& pgrid : {QStringLiteral("u1"), QStringLiteral("u2")})
                makeResource(makeUnit(volume, pgrid), {QStringLiteral("base"), pgrid + QStringLiteral("/b.zip")});
            return volume;
        };
        SyncNet::prepareUser(QStringLiteral("luigi"), fill);
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("mario")));
        const pgr::Volume volume = fill();
        QStringList rows;
        QObject watch;
        // Fires when the removal lets events run, and opens the other user's database under it.
        // `watch` is declared after `rows`, so a timer still pending at the end is cancelled
        // before the list goes.
        QTimer::singleShot(0, &watch, [&rows] {
            if (pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")))
                rows = databaseRows();
        });
        BookDownloader().removeBook(volume, false);
        // An empty list would mean that the switch did not happen during the removal, and the
        // comparison after it would prove nothing.
        QVERIFY(!rows.isEmpty());
        QCOMPARE(databaseRows(), rows);
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it for the test to link.
QTEST_MAIN(TestBookDownloader)
#include "tst_bookdownloader.moc"
