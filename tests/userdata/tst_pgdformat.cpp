// The user-data export file: its layout, a full round trip into a fresh user,
// files of the older program, and files that must change nothing.
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "tests/support/hangbound.h"
#include "tests/support/testsupport.h"
#include "tests/support/userdataseed.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/migrations.h"
#include "userdata/pgdformat.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"
#include "userdata/toggle.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pgr;

namespace {

// The one book most tests work with. makeBook() takes it by default, fileWithZone() writes it into
// its map entry, and tests that need a second book add 9788800000016 beside it.
const QString kIsbn = QStringLiteral("9788800000009");
// A fixed UTC time, so an answer or a sync stamp saved with it does not depend on the clock or the
// time zone of the machine.
const QDateTime kT(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
// The ten top-level keys of an export. "pagoraVersion" has to stay first: emptyUser() takes mid(1)
// as the nine keys that hold lists, and emptyContent() first fills a list under every key and then
// puts the version string over this one.
const QStringList kKeys{"pagoraVersion", "annotations", "bookmarks", "exercises",      "dashboards",
                        "legends",       "toggles",     "clippings", "mediaclippings", "maps"};

// The folder in which the tests look for leftovers named "before-import", the name under which an
// import sets the user's folders aside while it works.
QString home()
{
    return pgr::test::seedHome();
}

void makeBook(const QString& isbn = kIsbn)
{
    pgr::test::makeBook(isbn);
}

// Fills the current user with the records the expectations below are built on: three live
// annotations and a deleted one, the live board B1 and the deleted B2, the clip A-clip, the media
// clip A-media and the concept map M1 with a picture under resources/n1. A change to the seed
// moves the counts in layoutOfEntries() and the ids in roundTrip().
void seed()
{
    pgr::test::seedEveryKind();
}

// The user's data as one map of lists, taken before and after an import and compared. It also
// carries a "deleted boards" list, which an export leaves out, so roundTrip() has to skip that
// key.
QVariantMap snapshot()
{
    return pgr::test::userDataSnapshot();
}

using pgr::test::pngBytes;
using pgr::test::readFile;
using pgr::test::writeFile;

// Reads one variant back with plain QDataStream, independently of the import code, so that a
// layout error shared by writer and reader would still show. The version has to be set before the
// first read, because it decides how the types are decoded.
QVariant readVariant(const QByteArray& bytes, int version = pgdFormat::streamVersion)
{
    QDataStream stream(bytes);
    stream.setVersion(version);
    QVariant v;
    stream >> v;
    return v;
}

// Exports the current user into memory. A failed export gives an empty array, which is why callers
// check isEmpty() before they use the bytes: importing an empty array is refused, and the failure
// would then look like one of the import.
QByteArray exportedBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return pgdFormat(&buffer).writeAll() ? buffer.data() : QByteArray();
}

// Runs an import from memory into the current user and passes on its verdict. False covers both a
// file refused up front and an import that failed later and was undone; the tests tell the two
// apart by the warning they expect, "import refused" or "import failed".
bool importBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return pgdFormat(&buffer).readAll();
}

// A variant written the way the older program's library wrote it: version 18,
// maps from the greatest key to the smallest, strings as UTF-16.
void writeOld(QDataStream& s, const QVariant& v)
{
    // A variant goes out as a type number, a null flag of one byte and then the value; containers
    // put a count before their items. With the stream's big-endian default the int 5 becomes the
    // nine bytes 00 00 00 02, 00, 00 00 00 05. The tests of typeId() decide the layout, so an
    // entry built with another C++ type takes another branch.
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        s << quint32(8) << qint8(0) << quint32(m.size());
        // QMap hands its keys out in ascending order, so they are sorted again in descending
        // order. The keys "id", "isbn" and "maps" are written as "maps", "isbn", "id".
        QStringList keys = m.keys();
        std::sort(keys.begin(), keys.end(), std::greater<QString>());
        for (const QString& k : keys) {
            s << k;
            // The value recurses with a type number and null flag of its own, while the key before
            // it is a bare string without either.
            writeOld(s, m.value(k));
        }
    } else if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList l = v.toList();
        s << quint32(9) << qint8(0) << quint32(l.size());
        for (const QVariant& item : l)
            writeOld(s, item);
    } else if (v.typeId() == QMetaType::QString) {
        s << quint32(10) << qint8(0) << v.toString();
    } else if (v.typeId() == QMetaType::Int) {
        s << quint32(2) << qint8(0) << qint32(v.toInt());
    } else if (v.typeId() == QMetaType::Bool) {
        s << quint32(1) << qint8(0) << v.toBool();
    } else if (v.typeId() == QMetaType::Double) {
        s << quint32(6) << qint8(0) << v.toDouble();
    } else if (v.typeId() == QMetaType::QByteArray) {
        s << quint32(12) << qint8(0) << v.toByteArray();
    } else {
        // QFAIL marks the test as failed and returns from this call alone; callers further up go
        // on writing. A new kind of value in a test's content needs a branch here first.
        QFAIL("type not used by the old-file builder");
    }
}

// The bytes of a whole file in the older layout. Nothing precedes the variant: the file starts
// directly with the type number 8 of the outer map.
QByteArray oldFile(const QVariantMap& content)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(18);
    writeOld(s, content);
    return bytes;
}

// A well-formed file without entries, into which a test puts the one list it is about. A null
// version leaves the "pagoraVersion" key out altogether, as olderProgramFiles() needs for its "no
// version" row; an empty string that is not null would be written as a version.
QVariantMap emptyContent(const QString& version)
{
    QVariantMap m;
    for (const QString& key : kKeys)
        m.insert(key, QVariantList());
    // The test is isNull() and not isEmpty(), so only QString() drops the key. The else branch has
    // to remove it, since the loop above has already stored an empty list there.
    if (!version.isNull())
        m.insert(QStringLiteral("pagoraVersion"), version);
    else
        m.remove(QStringLiteral("pagoraVersion"));
    return m;
}

// A file whose "annotations" list holds a list that holds a list... `depth` deep:
// small, and deeper than any export.
QByteArray nestedFile(int depth)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(18);
    s << quint32(8) << qint8(0) << quint32(1) << QStringLiteral("annotations");
    for (int level = 0; level < depth; ++level)
        s << quint32(9) << qint8(0) << quint32(1);
    s << quint32(9) << qint8(0) << quint32(0);
    return bytes;
}

// A file of one concept map whose update time is a date of the time zone that
// `zone` writes (Qt's layout of a zone after the date, the time and spec 3).
QByteArray fileWithZone(const std::function<void(QDataStream&)>& zone)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(18);
    s << quint32(8) << qint8(0) << quint32(2);
    s << QStringLiteral("pagoraVersion") << quint32(10) << qint8(0) << QStringLiteral("4.24.1");
    s << QStringLiteral("maps") << quint32(9) << qint8(0) << quint32(1);
    s << quint32(8) << qint8(0) << quint32(5);
    s << QStringLiteral("content") << quint32(8) << qint8(0) << quint32(0);
    // The date as Julian day, milliseconds since midnight and spec: 4 * 3600 * 1000 = 14 400 000
    // ms is 04:00 on 3 February 2025. What zone() writes next belongs to the same value.
    s << QStringLiteral("updated_at") << quint32(16) << qint8(0) << qint64(QDate(2025, 2, 3).toJulianDay())
      << quint32(4 * 3600 * 1000) << qint8(3);
    zone(s);
    s << QStringLiteral("id") << quint32(10) << qint8(0) << QStringLiteral("M1");
    s << QStringLiteral("isbn") << quint32(10) << qint8(0) << kIsbn;
    s << QStringLiteral("ref") << quint32(10) << qint8(0) << QStringLiteral("tpl");
    return bytes;
}

// Opens the FIFO for writing on a thread of its own: it gets through only once
// someone opens the FIFO for reading. release() lets it through (the test reads) and
// tells whether someone else had read first.
class FifoWatch
{
public:
    explicit FifoWatch(const QString& path) : m_path(QFile::encodeName(path))
    {
        // The thread starts in the constructor's body, after the path and the flag it uses have
        // been initialised. Opening a FIFO for writing alone blocks until there is a reader, so
        // m_opened stays false as long as nobody opens the other end.
        m_thread = std::thread([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            m_opened = true;
            if (fd >= 0)
                ::close(fd);
        });
    }
    // Needed when a check fails and the test returns early: destroying a std::thread that is still
    // joinable terminates the process, and the thread would otherwise stay blocked in open().
    ~FifoWatch() { release(); }
    bool release()
    {
        // Read before this function opens the FIFO itself, because its own open lets the writer
        // through and sets the flag. On a second call the thread has been joined already, so the
        // result then says merely that the writer got through, not who let it.
        const bool before = m_opened;
        if (m_thread.joinable()) {
            // O_NONBLOCK lets the reading end open at once even if the writer has already gone.
            // The descriptor is kept until after the join, so that the writer still finds a reader
            // when it wakes.
            const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_thread.join();
            if (reader >= 0)
                ::close(reader);
        }
        return before;
    }

private:
    QByteArray m_path;
    // Atomic because the writer thread sets it while the test's thread may be reading it.
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

// A device that opens normally but reports an error on each read and write, for the case in which
// the export's target breaks after it was opened.
class FailingDevice : public QIODevice
{
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data, one run per row. init() and cleanup() run around each of these runs, so a row never
// sees the records, triggers or damaged files of another. Most tests follow one path: fill the
// user, take a snapshot, export or build bytes by hand, import them, then compare the records and
// the files on disk.
class TestPgdFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyUser();
    void layoutOfEntries();
    void roundTrip();
    void sharedSheetKeepsEachBooksAnswers();
    void olderAnswersWithoutABookKeepTheirBooks();
    void deletedBoardStaysDeleted_data();
    void deletedBoardStaysDeleted();
    void refusedFiles_data();
    void refusedFiles();
    void deepestExportIsRead_data();
    void deepestExportIsRead();
    void hostileNames_data();
    void hostileNames();
    void missingBookDropsEntries();
    void olderProgramFiles_data();
    void olderProgramFiles();
    void exportFailures();
    void failingMigrationChangesNothing();
    void failedRestoreLosesNothing_data();
    void failedRestoreLosesNothing();
    void importEndedHalfWaySettledAtTheNextStart_data();
    void importEndedHalfWaySettledAtTheNextStart();
    void datesNamingAZone_data();
    void datesNamingAZone();
    void linkedFileOnlyFromTheExport_data();
    void linkedFileOnlyFromTheExport();
    void damagedJournalKeepsTheUsersClips_data();
    void damagedJournalKeepsTheUsersClips();

private:
    // The user the test works on. Tests that import "into another installation" replace it
    // half-way; data needed from the first user has to be read before that.
    std::unique_ptr<pgr::test::TempUser> m_user;
};

void TestPgdFormat::init()
{
    // A fresh user per run. The check on opened() stops the run here if the database could not be
    // opened; otherwise the later checks would fail for reasons that have nothing to do with them.
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

void TestPgdFormat::cleanup()
{
    m_user.reset();
}

void TestPgdFormat::emptyUser()
{
    const QByteArray bytes = exportedBytes();
    QVERIFY(!bytes.isEmpty());
    // A map variant: type 8, not null, ten entries, the greatest key first.
    QDataStream head(bytes);
    quint32 type = 0, count = 0;
    qint8 isNull = 1;
    QString firstKey;
    // Reads the head field by field instead of through QVariant, which would accept the keys in
    // whatever order they come. "toggles" is the greatest of the ten keys, so finding it first
    // shows that the order is descending.
    head >> type >> isNull >> count >> firstKey;
    QCOMPARE(type, 8u);
    QCOMPARE(isNull, qint8(0));
    QCOMPARE(count, 10u);
    QCOMPARE(firstKey, QStringLiteral("toggles"));
    const QVariantMap content = readVariant(bytes).toMap();
    QCOMPARE(QSet<QString>(content.keyBegin(), content.keyEnd()), QSet<QString>(kKeys.cbegin(), kKeys.cend()));
    QVERIFY(!content.value(QStringLiteral("pagoraVersion")).toString().isEmpty());
    // Kinds without records are still present as empty lists, and a reader of the file can count
    // on the nine keys being there. The size check alone would pass for a missing key too; the
    // comparison of the key sets above excludes that.
    for (const QString& key : kKeys.mid(1))
        QCOMPARE(content.value(key).toList().size(), 0);
}

void TestPgdFormat::layoutOfEntries()
{
    seed();
    const QVariantMap content = pgdFormat::collect();
    QCOMPARE(content.value(QStringLiteral("annotations")).toList().size(), 3); // the soft-deleted one is left out
    QCOMPARE(content.value(QStringLiteral("dashboards")).toList().size(), 1);  // the deleted board is left out
    const QVariantList clips = content.value(QStringLiteral("clippings")).toList();
    QCOMPARE(clips.size(), 1);
    // The clip's picture travels inside the entry as raw bytes, compared here with the PNG that
    // was seeded, and not as a path into the user's folder.
    QCOMPARE(clips.first().toMap().value(QStringLiteral("data")).toByteArray(), pngBytes(Qt::red));
    QCOMPARE(clips.first().toMap().value(QStringLiteral("isbn")).toString(), kIsbn);
    const QVariantMap media = content.value(QStringLiteral("mediaclippings")).toList().first().toMap();
    QCOMPARE(media.value(QStringLiteral("link")).toString(), QStringLiteral("https://example.org/a.mp3"));
    const QVariantMap map = content.value(QStringLiteral("maps")).toList().first().toMap();
    QCOMPARE(map.value(QStringLiteral("id")).toString(), QStringLiteral("M1"));
    QCOMPARE(map.value(QStringLiteral("ref")).toString(), QStringLiteral("tpl"));
    QCOMPARE(map.value(QStringLiteral("resources")).toList().size(), 1);
    QCOMPARE(map.value(QStringLiteral("content"))
                 .toMap()
                 .value(QStringLiteral("mapProps"))
                 .toMap()
                 .value(QStringLiteral("mapName")),
             QVariant(QStringLiteral("Mappa")));
    // Takes the last exercise entry, so the expectation depends on the order in which the export
    // lists the answers as well as on the seed.
    const QVariantMap exercise = content.value(QStringLiteral("exercises")).toList().last().toMap();
    QCOMPARE(exercise.value(QStringLiteral("textAnswer")).toString(), QStringLiteral("terza"));
}

void TestPgdFormat::roundTrip()
{
    seed();
    const QVariantMap before = snapshot();
    // Read now because the first user is gone by the time the restored map is compared with it.
    const QByteArray mapJson = readFile(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json")));
    const QString file = m_user->path() + QStringLiteral("/export.pgd");
    QVERIFY(pgdFormat::exportToFile(file));
    const QByteArray exported = readFile(file);
    QVERIFY(!exported.isEmpty());

    // The reset comes first on purpose: with the assignment alone the new user would be
    // constructed while the old one still existed, and both work on the one DbConfig instance.
    m_user.reset();
    m_user = std::make_unique<pgr::test::TempUser>();
    makeBook();
    StateMeta state;
    // A state that is marked current and synced before the import. The checks at the end expect
    // both marks to be gone, since the data they vouched for has been replaced by the file's.
    state.setPgrId(QStringLiteral("S"));
    state.setCurrent(true);
    state.setSyncedAt(kT);
    QVERIFY(state.save());
    QList<int> restyled;
    // Collects the ids the import hands to the restyler. The comparison below with a list of just
    // 4 demands one call for that legend and none for the others; an extra or repeated call fails
    // as well.
    pgdFormat::setLegendRestyler([&restyled](int id) { restyled.append(id); });
    QVERIFY(importBytes(exported));
    pgdFormat::setLegendRestyler({});

    const QVariantMap after = snapshot();
    // A board the user deleted is not carried over (deletedBoardStaysDeleted).
    QCOMPARE(after.value(QStringLiteral("deleted boards")).toList().size(), 0);
    for (const QString& key : before.keys()) {
        if (key == QLatin1String("deleted boards"))
            continue;
        QVERIFY2(after.value(key) == before.value(key),
                 qPrintable(key + QLatin1Char('\n') + QJsonDocument::fromVariant(after.value(key)).toJson() +
                            "\n---\n" + QJsonDocument::fromVariant(before.value(key)).toJson()));
    }
    QCOMPARE(restyled, QList<int>{4});
    QCOMPARE(readFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-clip.png"))),
             pngBytes(Qt::red));
    // The picture of a media clip comes back byte for byte although it is no image: the import
    // must not decode it or write it anew as a PNG.
    QCOMPARE(readFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-media.png"))),
             QByteArray("not really a png"));
    const QByteArray restoredJson =
        readFile(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json")));
    // Compared as JSON documents, so the order of keys and the white space of the written file may
    // differ from the original while its content may not.
    QCOMPARE(QJsonDocument::fromJson(restoredJson), QJsonDocument::fromJson(mapJson));
    QVERIFY(
        !QImage(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/resources/n1/image.png"))).isNull());
    const StateMeta reset = StateMeta().findAll().first();
    QVERIFY(!reset.isCurrent());
    QVERIFY(reset.getSyncedAt().isNull());
    QCOMPARE(QDir(home()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("before-import")).size(),
             0);
}

// Two books whose units share a sheet (an edition and its migrated edition) share
// its pgrids: each book gets its own answers back.
void TestPgdFormat::sharedSheetKeepsEachBooksAnswers()
{
    // The ISBN of the second book. Both books use the unit U1, the sheet S1 and the items I1 and
    // I2, so the ISBN is the one thing that separates their rows.
    const QString other = QStringLiteral("9788800000016");
    const auto books = [&other] {
        makeBook();
        makeBook(other);
    };
    const auto answersByBook = [] {
        QMap<QString, QStringList> rows;
        for (const SheetAnswer& row : SheetAnswer().findAll())
            rows[row.getVolumeIsbn()] << row.getType() + QLatin1Char(' ') + row.getPgrId() + QLatin1Char(' ') +
                                             row.getUserAnswer();
        // The order of rows from findAll() is not part of what is tested, so the lines are sorted
        // before they are compared.
        for (QStringList& list : rows)
            list.sort();
        return rows;
    };
    books();
    for (const QString& isbn : {kIsbn, other}) {
        for (const QString& item : {QStringLiteral("I1"), QStringLiteral("I2")}) {
            SheetAnswer answer;
            answer.setPgrId(item);
            answer.setSheetPgrId(QStringLiteral("S1"));
            answer.setParentPgrId(QStringLiteral("E1"));
            answer.setType(QStringLiteral("inputable"));
            answer.setUnitPgrId(QStringLiteral("U1"));
            answer.setVolumeIsbn(isbn);
            answer.setUserAnswer(isbn == kIsbn ? QStringLiteral("answer-of-A") : QStringLiteral("answer-of-B"));
            QVERIFY(answer.save(kT));
        }
    }
    const QMap<QString, QStringList> before = answersByBook();
    // Two answers are saved per book but three rows are expected: saving an answer also leaves a
    // row for its sheet. That row has no answer text, hence the trailing blank in "sheet S1 ".
    // Restoring by item id alone would leave one book with the other's answers.
    QCOMPARE(before.value(kIsbn), (QStringList{"inputable I1 answer-of-A", "inputable I2 answer-of-A", "sheet S1 "}));
    QCOMPARE(before.value(other), (QStringList{"inputable I1 answer-of-B", "inputable I2 answer-of-B", "sheet S1 "}));
    const QByteArray exported = exportedBytes();
    QVERIFY(!exported.isEmpty());

    m_user.reset();
    m_user = std::make_unique<pgr::test::TempUser>();
    books();
    QVERIFY(importBytes(exported));
    QCOMPARE(answersByBook(), before);
}

// Two books sharing a sheet and an activity with older rows that name no book (NULL
// and empty), each with answers of its own: after an export and an import each book
// shows what it showed before; an entry updates only the row of exactly its own book.
void TestPgdFormat::olderAnswersWithoutABookKeepTheirBooks()
{
    const QString other = QStringLiteral("9788800000016");
    const auto books = [&other] {
        makeBook();
        makeBook(other);
    };
    books();
    QVERIFY(pgr::test::seedOlderAnswersOfTwoBooks(kIsbn, other));
    const QStringList a = pgr::test::shownAnswers(kIsbn);
    const QStringList b = pgr::test::shownAnswers(other);
    // A book's own row wins over an older one without a book. Book A has its own answer to I1 and
    // shows the older ones for I2 and I3; book B has its own for I2 and shows the older ones for
    // I1 and I3. Had the import written a book into the older rows, or merged them with the books'
    // own, one of the two lists would change.
    QCOMPARE(a, (QStringList{"I1=di A", "I2=vecchia 2", "I3=vecchia 3", "SC1={\"di\":\"prima\"}"}));
    QCOMPARE(b, (QStringList{"I1=vecchia 1", "I2=di B", "I3=vecchia 3", "SC1={\"di\":\"B\"}"}));
    const QByteArray exported = exportedBytes();
    QVERIFY(!exported.isEmpty());
    // The order matters: the first round imports over the rows that were exported, where entries
    // meet existing records, and the second starts from an empty user. Both use the same bytes,
    // exported before the loop.
    for (const bool anotherInstallation : {false, true}) {
        if (anotherInstallation) {
            m_user.reset();
            m_user = std::make_unique<pgr::test::TempUser>();
            books();
        }
        QVERIFY(importBytes(exported));
        QCOMPARE(pgr::test::shownAnswers(kIsbn), a);
        QCOMPARE(pgr::test::shownAnswers(other), b);
    }
}

void TestPgdFormat::deletedBoardStaysDeleted_data()
{
    QTest::addColumn<bool>("anotherInstallation");
    QTest::newRow("same installation") << false;
    QTest::newRow("another installation") << true;
}

// A board the user deleted before the export does not come back as an empty page.
void TestPgdFormat::deletedBoardStaysDeleted()
{
    QFETCH(bool, anotherInstallation);
    seed();
    // findAll() gives the boards that are not deleted, so B2, which the seed marks as deleted, is
    // missing from the list even before the export.
    const auto liveBoards = [] {
        QStringList pgrids;
        for (const Blackboard& board : Blackboard().findAll())
            pgrids << board.getPgrId();
        return pgrids;
    };
    QCOMPARE(liveBoards(), QStringList{"B1"});
    const QByteArray exported = exportedBytes();
    QVERIFY(!exported.isEmpty());
    if (anotherInstallation) {
        m_user.reset();
        m_user = std::make_unique<pgr::test::TempUser>();
        makeBook();
    }
    QVERIFY(importBytes(exported));
    QCOMPARE(liveBoards(), QStringList{"B1"});
    // In the same installation the record of B2 has to survive with its mark "D". A restore that
    // removed the record would pass the check above but lose the fact that the user deleted the
    // board. The other installation never had the record.
    if (!anotherInstallation)
        QCOMPARE(Blackboard().findByPgrId(QStringLiteral("B2")).getRecStatus(), QStringLiteral("D"));
}

void TestPgdFormat::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A complete file, needed just for the "truncated" row: with its last seven bytes cut off the
    // head is still right, so the damage shows up at the end of the reading.
    QByteArray valid;
    {
        QBuffer buffer(&valid);
        buffer.open(QIODevice::WriteOnly);
        QDataStream s(&buffer);
        s.setVersion(18);
        s << QVariant(emptyContent(QStringLiteral("4.24.1")));
    }
    QByteArray foreign;
    {
        QDataStream s(&foreign, QIODevice::WriteOnly);
        s.setVersion(18);
        s << QVariant(QStringLiteral("hello"));
    }
    QByteArray otherMap;
    {
        QDataStream s(&otherMap, QIODevice::WriteOnly);
        s.setVersion(18);
        s << QVariant(QVariantMap{{"something", 1}});
    }
    // A known key with a string where a list belongs. Treating it as an empty list would make the
    // import replace the user's annotations with nothing.
    QByteArray wrongList;
    {
        QDataStream s(&wrongList, QIODevice::WriteOnly);
        s.setVersion(18);
        s << QVariant(QVariantMap{{"annotations", QStringLiteral("x")}});
    }
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << valid.left(valid.size() - 7);
    QTest::newRow("foreign variant") << foreign;
    QTest::newRow("map of something else") << otherMap;
    QTest::newRow("list key of the wrong type") << wrongList;
    QTest::newRow("noise") << QByteArray("PK\x03\x04 this is a zip, not an export");
    // Reading such a file by plain recursion would take one or more stack frames per level and
    // could exhaust the stack. The row demands a refusal that returns normally.
    QTest::newRow("nested 30 000 levels deep") << nestedFile(30000);
    QTest::newRow("nested 100 000 levels deep") << nestedFile(100000);
    QByteArray endless;
    {
        QDataStream s(&endless, QIODevice::WriteOnly);
        s.setVersion(18);
        s << quint32(8) << qint8(0) << quint32(1) << QStringLiteral("annotations");
        // The list announces 4 294 967 280 items and the file ends right there. The count has to
        // be checked against the bytes that are left before memory is set aside for it.
        s << quint32(9) << qint8(0) << quint32(0xfffffff0);
    }
    QTest::newRow("a list longer than the file") << endless;
    QByteArray userKind;
    {
        QDataStream s(&userKind, QIODevice::WriteOnly);
        s.setVersion(18);
        s << quint32(8) << qint8(0) << quint32(1) << QStringLiteral("annotations");
        // The value names its type as text after the null flag. It is refused for its kind
        // although the name is that of a list and the count after it is zero.
        s << quint32(1024) << qint8(0) << QByteArray("QList<QVariantMap>") << quint32(0);
    }
    QTest::newRow("a value of a kind no export holds") << userKind;
}

void TestPgdFormat::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    seed();
    const QVariantMap before = snapshot();
    // ignoreMessage() does more than hide the warning: Qt Test fails the run if the message does
    // not come. It also pins down that the file was turned away as unreadable and not in the
    // middle of a restore.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import refused")));
    QVERIFY(!importBytes(bytes));
    // The records alone would not show a map folder that was set aside and not put back, so the
    // map's file is looked up as well.
    QCOMPARE(snapshot(), before);
    QVERIFY(QFileInfo::exists(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json"))));
}

void TestPgdFormat::deepestExportIsRead_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("read");
    // A concept map's content is read from JSON, which nests at most 1024 levels.
    QTest::newRow("as deep as JSON gives") << 1024 << true;
    QTest::newRow("one level deeper") << 1025 << false;
}

// A concept map whose content nests as deep as its JSON file can is exported and
// read back; one level more is no export.
void TestPgdFormat::deepestExportIsRead()
{
    QFETCH(int, levels);
    QFETCH(bool, read);
    makeBook();
    QByteArray json = "{\"mapProps\":{\"mapName\":\"Profonda\"},\"nodes\":";
    // The loop runs levels - 1 times because the outer object is itself a level: 1 object and 1023
    // arrays make 1024. The check on isObject() below confirms with Qt's own parser on which side
    // of the limit the text falls.
    for (int level = 1; level < levels; ++level)
        json += '[';
    for (int level = 1; level < levels; ++level)
        json += ']';
    json += '}';
    QCOMPARE(QJsonDocument::fromJson(json).isObject(), read);
    QVariantMap content = read ? QJsonDocument::fromJson(json).object().toVariantMap()
                               : QVariantMap{{"mapProps", QVariantMap{{"mapName", "Profonda"}}}};
    if (!read) {
        QVariantList inner;
        // Starts at 2 because the empty list is already one array level. For 1025 levels the loop
        // adds 1023 lists to it, which gives 1024 arrays inside the object, the same shape as the
        // JSON text that cannot be parsed.
        for (int level = 2; level < levels; ++level)
            inner = QVariantList{QVariant(inner)};
        content.insert(QStringLiteral("nodes"), inner);
    }
    QVariantMap file = emptyContent(QStringLiteral("4.24.1"));
    file.insert(QStringLiteral("maps"),
                QVariantList{QVariantMap{{"id", "M1"}, {"isbn", kIsbn}, {"ref", "tpl"}, {"content", content}}});
    if (!read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import refused")));
    QCOMPARE(importBytes(oldFile(file)), read);
    QCOMPARE(Map().findAll().size(), read ? 1 : 0);
    if (!read)
        return;
    const QByteArray written = readFile(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json")));
    QCOMPARE(QJsonDocument::fromJson(written), QJsonDocument::fromJson(json));
    // And the export of it reads back.
    const QByteArray exported = exportedBytes();
    QVERIFY(!exported.isEmpty());
    QVERIFY(importBytes(exported));
    QCOMPARE(Map().findAll().size(), 1);
}

void TestPgdFormat::hostileNames_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("item");
    // The ids in these rows become names of files or folders: a clip's pgrId turns into a picture
    // in the clips folder, a map's id into its folder. A name with a separator or ".." would lead
    // elsewhere.
    QTest::newRow("clip ../evil") << "clippings" << QVariantMap{{"pgrId", "../evil"}, {"data", QByteArray("x")}};
    QTest::newRow("clip a/b") << "clippings" << QVariantMap{{"pgrId", "a/b"}, {"data", QByteArray("x")}};
    QTest::newRow("map ..") << "maps" << QVariantMap{{"id", ".."}, {"content", QVariantMap{}}};
    QTest::newRow("map ../evil") << "maps" << QVariantMap{{"id", "../evil"}, {"content", QVariantMap{}}};
    // Here the map itself is in order and just its picture has a bad name. The map has to be
    // restored without the picture, which is why the count expected at the end is 1 for M9.
    QTest::newRow("map picture ../evil")
        << "maps"
        << QVariantMap{{"id", "M9"},
                       {"content", QVariantMap{}},
                       {"resources", QVariantList{QVariantMap{{"mapId", "../../evil"}, {"data", pngBytes(Qt::red)}}}}};
    QTest::newRow("bookmark isbn ..") << "bookmarks" << QVariantMap{{"pgrId", "P"}, {"volumeIsbn", ".."}};
    QTest::newRow("board isbn a/b") << "dashboards" << QVariantMap{{"pgrid", "B"}, {"isbn", "a/b"}};
}

void TestPgdFormat::hostileNames()
{
    QFETCH(QString, key);
    QFETCH(QVariantMap, item);
    QVariantMap content = emptyContent(QStringLiteral("4.24.1"));
    content.insert(key, QVariantList{item});
    const QString outside = m_user->path() + QStringLiteral("/evil");
    // The listing of the user's top folder is compared afterwards, so a file that landed there
    // under a name the test did not think of is noticed too.
    const QStringList before = QDir(m_user->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The import as a whole succeeds: an entry with an unusable name is skipped and does not make
    // the file a refused one.
    QVERIFY(importBytes(oldFile(content)));
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral(".png")));
    QVERIFY(!QFileInfo::exists(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("a"))));
    QVERIFY(!QFileInfo::exists(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("../evil"))));
    QCOMPARE(QDir(m_user->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(Bookmark().findAll().size(), 0);
    QCOMPARE(Blackboard().findAll().size(), 0);
    QCOMPARE(Map().findAll().size(), key == QLatin1String("maps") && item.value("id") == QLatin1String("M9") ? 1 : 0);
}

void TestPgdFormat::missingBookDropsEntries()
{
    QVariantMap content = emptyContent(QStringLiteral("4.24.1"));
    // No makeBook() in this test, so the ISBN "978missing" has no book. The two expected warnings
    // show that the entries are dropped one by one, with the import still returning true.
    content.insert(QStringLiteral("dashboards"), QVariantList{QVariantMap{{"pgrid", "B1"}, {"isbn", "978missing"}}});
    content.insert(QStringLiteral("maps"),
                   QVariantList{QVariantMap{{"id", "M1"}, {"isbn", "978missing"}, {"content", QVariantMap{}}}});
    content.insert(QStringLiteral("clippings"),
                   QVariantList{QVariantMap{{"pgrId", "C1"}, {"data", QByteArray("img")}}});
    QTest::ignoreMessage(QtWarningMsg, "can't save dashboards 978missing");
    QTest::ignoreMessage(QtWarningMsg, "can't save Map 978missing");
    QVERIFY(importBytes(oldFile(content)));
    QCOMPARE(Blackboard().findAll().size(), 0);
    QCOMPARE(Map().findAll(QString()).size(), 0);
    // Not even an empty folder may remain: the check on the book has to come before the map's
    // files are written.
    QVERIFY(!QFileInfo::exists(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1"))));
    // The picture of a clip without its record is still written.
    QCOMPARE(readFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("C1.png"))), QByteArray("img"));
}

void TestPgdFormat::olderProgramFiles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("isbnFilled");
    QTest::addColumn<int>("toggles");
    // Two limits are at work. Files before 1.0, or without a version, get a missing book ISBN
    // filled in from the catalogue; files before 1.1 have their toggles left out. So 1.0 does
    // neither: the ISBN stays empty and no toggle comes in.
    QTest::newRow("0.9") << "0.9" << true << 0;
    QTest::newRow("no version") << QString() << true << 0;
    QTest::newRow("1.0") << "1.0" << false << 0;
    QTest::newRow("1.1") << "1.1" << false << 1;
    QTest::newRow("current") << "4.24.7" << false << 1;
}

void TestPgdFormat::olderProgramFiles()
{
    QFETCH(QString, version);
    QFETCH(bool, isbnFilled);
    QFETCH(int, toggles);
    // The catalogue knows the unit U1 in the book of kIsbn, whose folder exists.
    makeBook();
    QSqlQuery q(DbConfig::getInstance()->getDb());
    // The bookmark below names its unit and volume but no ISBN. Through the unit U1 or through the
    // volume 5 the catalogue leads to the same book, so the result does not hang on which of the
    // two is followed.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, ZISBN) VALUES (5, '%1')").arg(kIsbn)));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZUNIT (Z_PK, ZPGRID, ZVOLUMEISBN, ZVOLUMEID) VALUES (9, 'U1', '%1', 5)")
                       .arg(kIsbn)));

    QVariantMap content = emptyContent(version);
    content.insert(QStringLiteral("bookmarks"),
                   QVariantList{QVariantMap{{"id", 1}, {"pgrId", "P1"}, {"unitPgrId", "U1"}, {"volumeId", 5}}});
    // The toggle carries its ISBN and is the same in each row, so the file's version alone decides
    // whether it is restored.
    content.insert(QStringLiteral("toggles"),
                   QVariantList{QVariantMap{{"id", 1}, {"pgrId", "T1"}, {"visible", true}, {"volumeIsbn", kIsbn}}});
    QVERIFY(importBytes(oldFile(content)));
    QCOMPARE(Bookmark().findAll().size(), 1);
    QCOMPARE(Bookmark().findAll().first().getVolumeIsbn(), isbnFilled ? kIsbn : QString());
    QCOMPARE(Toggle().findAll().size(), toggles);
}

void TestPgdFormat::exportFailures()
{
    seed();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write the export")));
    QVERIFY(!pgdFormat::exportToFile(m_user->path() + QStringLiteral("/no/such/folder/x.pgd")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write the export")));
    // The target is an existing folder. The check after it makes sure that the folder was not
    // removed or replaced to make room for the file.
    QVERIFY(!pgdFormat::exportToFile(m_user->path()));
    QVERIFY(QFileInfo(m_user->path()).isDir());

    FailingDevice device;
    device.open(QIODevice::WriteOnly);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be written")));
    QVERIFY(!pgdFormat(&device).writeAll());

    // A second export over the first replaces it whole.
    const QString file = m_user->path() + QStringLiteral("/x.pgd");
    QVERIFY(writeFile(file, "earlier export"));
    QVERIFY(pgdFormat::exportToFile(file));
    QCOMPARE(readVariant(readFile(file)).toMap().size(), 10);

    // The last buffered write failing (the file size limit of the process): the
    // export is refused and the earlier file stays as it was.
    const QByteArray earlier = readFile(file);
    // Only the soft limit is lowered, so the process may raise it again afterwards without
    // privileges.
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that the export can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // 64 bytes are fewer than the export needs, but opening the file still works, so the failure
    // comes while writing or flushing.
    limit.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write the export")));
    // The result is kept in a variable and checked after the limit and the signal handler are
    // back. QVERIFY returns from the test when it fails and would leave the limit in force for the
    // tests that follow.
    const bool written = pgdFormat::exportToFile(file);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!written);
    QCOMPARE(readFile(file), earlier);
    // The pattern also matches names that begin with the target's, so a temporary file left beside
    // it by the failed export would be found.
    QCOMPARE(QDir(m_user->path()).entryList({QStringLiteral("x.pgd*")}, QDir::Files), QStringList{"x.pgd"});
}

void TestPgdFormat::failingMigrationChangesNothing()
{
    seed();
    const QVariantMap before = snapshot();
    const QDir clips = ResourceManager().getClipDir();
    const QByteArray clipBefore = readFile(clips.absoluteFilePath(QStringLiteral("A-clip.png")));
    // A unit whose volume row is gone stops the 1.0 to 1.1 migration.
    QSqlQuery q(DbConfig::getInstance()->getDb());
    // The volume 99 does not exist. The file is of version 1.0, so its import has to run the
    // migration to 1.1, which stops at this unit after the file's content has been accepted.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZUNIT (Z_PK, ZPGRID, ZVOLUMEID) VALUES (1, 'U1', 99)")));
    QVariantMap content = emptyContent(QStringLiteral("1.0"));
    content.insert(QStringLiteral("bookmarks"),
                   QVariantList{QVariantMap{{"pgrId", "P1"}, {"unitPgrId", "U1"}, {"volumeIsbn", kIsbn}}});
    // A clip picture of the file over one of the user's, named twice (as the clips
    // copied by the ISBN back-fill are), and a new one.
    content.insert(QStringLiteral("clippings"),
                   QVariantList{QVariantMap{{"pgrId", "A-clip"}, {"data", pngBytes(Qt::green)}},
                                QVariantMap{{"pgrId", "C9"}, {"data", pngBytes(Qt::green)}},
                                QVariantMap{{"pgrId", "A-clip"}, {"data", pngBytes(Qt::yellow)}}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be migrated")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import failed")));
    QVERIFY(!importBytes(oldFile(content)));
    // The user's data is as it was: records, clip pictures, maps; no transaction left open.
    QCOMPARE(snapshot(), before);
    QCOMPARE(readFile(clips.absoluteFilePath(QStringLiteral("A-clip.png"))), clipBefore);
    QVERIFY(!QFileInfo::exists(clips.absoluteFilePath(QStringLiteral("C9.png"))));
    QVERIFY(QFileInfo::exists(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json"))));
    QCOMPARE(QDir(home()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("before-import")).size(),
             0);
    QSqlDatabase db = DbConfig::getInstance()->getDb();
    // SQLite does not nest transactions: starting one fails if the import left its own open.
    QVERIFY(db.transaction());
    db.rollback();
}

void TestPgdFormat::failedRestoreLosesNothing_data()
{
    QTest::addColumn<bool>("folderTaken");
    QTest::newRow("a statement fails half-way") << false;
    QTest::newRow("the maps folder cannot be set aside") << true;
}

void TestPgdFormat::failedRestoreLosesNothing()
{
    QFETCH(bool, folderTaken);
    seed();
    // Exported before the obstacle is set up, so the bytes are good and the failure comes from the
    // import alone.
    const QByteArray exported = exportedBytes();
    const QVariantMap before = snapshot();
    if (folderTaken) {
        // Every name the maps folder could be set aside under is taken, so it
        // stays where it is and the import is refused.
        const QString maps = ResourceManager().getMapsDir().absolutePath();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The name to be blocked ends in the time in milliseconds at which the import picks it,
        // which the test cannot know. It therefore takes the 3000 names from now on, which covers
        // an import that picks its name within three seconds.
        for (qint64 ms = now; ms < now + 3000; ++ms) {
            QFile taken(maps + QStringLiteral(".before-import-") + QString::number(ms));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
    } else {
        // A bookmark insert that fails half-way through the restore.
        QSqlQuery q(DbConfig::getInstance()->getDb());
        // The trigger makes SQLite reject an insert of a bookmark while other kinds of records can
        // still be written, so there is work to undo when the restore stops.
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TRIGGER noinsert BEFORE INSERT ON ZBOOKMARK BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import failed")));
    QVERIFY(!importBytes(exported));
    QCOMPARE(snapshot(), before);
    QVERIFY(QFileInfo::exists(ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json"))));
    QVERIFY(QFileInfo::exists(
        ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/resources/n1/image.png"))));
    // QDir::Dirs counts folders alone, so the plain files that took the names in the second row do
    // not disturb the check.
    QCOMPARE(QDir(home()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("before-import")).size(),
             0);
}

void TestPgdFormat::importEndedHalfWaySettledAtTheNextStart_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("committed");
    QTest::newRow("ended with the folders set aside") << int(pgdFormat::Step::FoldersSetAside) << false;
    QTest::newRow("ended with the pictures written") << int(pgdFormat::Step::PicturesWritten) << false;
    QTest::newRow("ended right after the commit") << int(pgdFormat::Step::Committed) << true;
}

// An import whose process is ended half-way (the user ends a window that looks
// frozen): at the next start the folders and pictures are in step with the
// database again, the user's before the commit, the file's after it.
void TestPgdFormat::importEndedHalfWaySettledAtTheNextStart()
{
    QFETCH(int, step);
    QFETCH(bool, committed);
    seed();
    const QDir clips = ResourceManager().getClipDir();
    const QString boardFile = ResourceManager().getBoardsDir().absoluteFilePath(QStringLiteral("B1.json"));
    // The board's file is written by hand with content no import would produce. It disappears when
    // the folder is set aside and shows afterwards whether the user's folder came back.
    QVERIFY(writeFile(boardFile, "the user's board"));
    const QString mapJson = ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json"));
    const QString mapPicture =
        ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/resources/n1/image.png"));
    const QVariantMap before = snapshot();
    const QByteArray clipBefore = readFile(clips.absoluteFilePath(QStringLiteral("A-clip.png")));
    const QByteArray mapBefore = readFile(mapJson);
    const QByteArray pictureBefore = readFile(mapPicture);

    // A file of other content: no bookmarks, another map content without pictures,
    // another clip picture (named twice) and a new one.
    QVariantMap content = pgdFormat::collect();
    content.insert(QStringLiteral("bookmarks"), QVariantList());
    QVariantMap map = content.value(QStringLiteral("maps")).toList().first().toMap();
    map.insert(QStringLiteral("content"), QVariantMap{{"mapProps", QVariantMap{{"mapName", "Dal file"}}}});
    // Without pictures in the file, the user's image.png must be gone after a committed import.
    // Its presence would mean that the old map folder was mixed with the new one.
    map.insert(QStringLiteral("resources"), QVariantList());
    content.insert(QStringLiteral("maps"), QVariantList{map});
    QVariantList clipEntries = content.value(QStringLiteral("clippings")).toList();
    QVariantMap clip = clipEntries.first().toMap();
    clip.insert(QStringLiteral("data"), pngBytes(Qt::green));
    clipEntries = {clip, QVariantMap{{"pgrId", "C9"}, {"data", pngBytes(Qt::yellow)}}, clip};
    content.insert(QStringLiteral("clippings"), clipEntries);
    const QString file = m_user->path() + QStringLiteral("/other.pgd");
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(pgdFormat::streamVersion);
        stream << QVariant(content);
    }
    QVERIFY(writeFile(file, bytes));

    // The import in a process of its own, ended at the step.
    DbConfig::getInstance()->close();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--import-child"), file, QString::number(step)});
    QVERIFY(child.waitForFinished(120000));
    // The child ends itself with SIGKILL, which QProcess reports as a crash. A normal exit means
    // that the step was not reached, and the child's output is shown to tell why.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardOutput() + child.readAllStandardError());
    const QStringList aside =
        QDir(m_user->home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("before-import"));
    // Proof that the child stopped in the middle of the work: at least two names set aside are
    // still there. Without it, a child that had tidied up would let the rest pass without testing
    // anything.
    QVERIFY2(aside.size() >= 2, qPrintable(aside.join(QLatin1Char(' '))));
    QVERIFY(!QFileInfo::exists(boardFile));

    // The next start.
    if (committed)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("import cut short after its commit")));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import cut short before its commit")));
    // Opening the database settles the import that was cut short; no other call is needed. The
    // level of the expected message differs with the outcome: information after the commit, a
    // warning before it.
    QVERIFY(openAndMigrateDb(QStringLiteral("anonymous")));
    // The filter is the wider "import" here, so it covers the journal files as well as the names
    // set aside.
    QCOMPARE(QDir(m_user->home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("import")),
             QStringList());
    if (committed) {
        QVERIFY(Bookmark().findAll().isEmpty());
        QCOMPARE(QJsonDocument::fromJson(readFile(mapJson)).object().toVariantMap(),
                 map.value(QStringLiteral("content")).toMap());
        QVERIFY(!QFileInfo::exists(mapPicture));
        QVERIFY(!QFileInfo::exists(boardFile));
        QCOMPARE(readFile(clips.absoluteFilePath(QStringLiteral("A-clip.png"))), pngBytes(Qt::green));
        QCOMPARE(readFile(clips.absoluteFilePath(QStringLiteral("C9.png"))), pngBytes(Qt::yellow));
    } else {
        // Before the commit the database still holds the user's records, so the files have to go
        // back too. The clip C9, which the user never had, must be removed and not just left
        // unused.
        QCOMPARE(snapshot(), before);
        QCOMPARE(readFile(mapJson), mapBefore);
        QCOMPARE(readFile(mapPicture), pictureBefore);
        QCOMPARE(readFile(boardFile), QByteArray("the user's board"));
        QCOMPARE(readFile(clips.absoluteFilePath(QStringLiteral("A-clip.png"))), clipBefore);
        QVERIFY(!QFileInfo::exists(clips.absoluteFilePath(QStringLiteral("C9.png"))));
    }
}

void TestPgdFormat::damagedJournalKeepsTheUsersClips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("journal");
    QTest::newRow("an earlier version's journal naming the clip as written")
        << "import-journal.json"
        << QByteArray("{\"token\":\"1700000000000\",\"pictures\":[\"A-clip.png\"],\"existing\":[]}");
    QTest::newRow("a journal naming the clip as written, stamped for other bytes")
        << "import-journal-1700000000000.jsonl"
        << QByteArray("{\"begin\":\"import\",\"token\":\"1700000000000\",\"commit\":\"database\"}\n"
                      "{\"write\":\"@clip\",\"part\":\"\",\"kept\":\"\"}\n"
                      "{\"stamp\":\"@clip\",\"size\":\"3\",\"mtime\":\"1\",\"inode\":\"1\"}\n");
    // Without a stamp nothing shows that the import ever finished writing this file, so the name
    // alone must not be enough to delete it.
    QTest::newRow("a journal naming the clip as written, without its stamp")
        << "import-journal-1700000000000.jsonl"
        << QByteArray("{\"begin\":\"import\",\"token\":\"1700000000000\",\"commit\":\"database\"}\n"
                      "{\"write\":\"@clip\",\"part\":\"\",\"kept\":\"\"}\n");
}

// A damaged journal of an import cut short that lists one of the user's own clips
// as a picture the import wrote: the next start settles it and the clip stays.
void TestPgdFormat::damagedJournalKeepsTheUsersClips()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, journal);
    seed();
    const QString clip = ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-clip.png"));
    const QByteArray clipBefore = readFile(clip);
    QVERIFY(!clipBefore.isEmpty());
    const QVariantMap before = snapshot();
    // The placeholder becomes the absolute path of the clip. The first row has none and keeps its
    // bare file name, so replace() leaves it as it is.
    QVERIFY(writeFile(m_user->home() + QLatin1Char('/') + name, journal.replace("@clip", clip.toUtf8())));
    DbConfig::getInstance()->close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import cut short before its commit")));
    QVERIFY(openAndMigrateDb(QStringLiteral("anonymous")));
    QCOMPARE(readFile(clip), clipBefore);
    QCOMPARE(snapshot(), before);
    // The journal has to be gone after the start; if it stayed, it would be settled again at the
    // next one.
    QCOMPARE(QDir(m_user->home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("journal")),
             QStringList());
}

namespace {

// The child of importEndedHalfWaySettledAtTheNextStart(): the data root is the
// parent's (its environment); the import of `file` ends the process at `step`.
int importChild(const QString& file, int step)
{
    // These names and the test mode go into the paths that QStandardPaths gives, so they have to
    // be set before the database is opened. Otherwise the child would work in another folder than
    // its parent.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    if (!DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    // SIGKILL cannot be caught and runs no destructors, so neither a rollback nor a tidying up in
    // the child can blur the state at the step.
    pgdFormat::setStepWatcher([step](pgdFormat::Step reached) {
        if (int(reached) == step)
            ::kill(::getpid(), SIGKILL);
    });
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return 3;
    pgdFormat(&source).readAll();
    // Reached when the import returned without being ended. The codes 2, 3 and 4 tell apart a
    // database that did not open, a file that did not open and a step that never came; for the
    // parent, each is a normal exit and so a failure.
    return 4;
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before Qt Test sees the arguments, which it would reject as unknown. The test
    // program starts itself in this mode, so no second executable is needed.
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0) {
        // Has to be set before the application object is built, because its constructor loads the
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return importChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QGuiApplication app(argc, argv);
    TestPgdFormat test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pgdformat.moc"

// A date of an export names its time zone, which Qt's reader opens as a file below the
// system's zone folder: a name that is no plain zone name (a path out of it to a FIFO
// or a file, an absolute path, a blank) makes the file damaged, refused at once and
// without opening anything; a plain one is read.
void TestPgdFormat::datesNamingAZone_data()
{
    QTest::addColumn<QString>("zone");     // FIFO and FILE: a path from the zone folder to them
    QTest::addColumn<bool>("fixedOffset"); // written as a zone of a fixed offset
    // Whether the import is to accept the file. False expects a refusal that leaves the snapshot
    // unchanged, true expects the one map to arrive.
    QTest::addColumn<bool>("read");
    QTest::newRow("a path to a FIFO") << "../../../../FIFO" << false << false;
    QTest::newRow("a path to a file") << "../../../../FILE" << false << false;
    QTest::newRow("a fixed-offset zone naming a FIFO") << "../../../../FIFO" << true << false;
    QTest::newRow("a fixed-offset zone naming a file") << "../../../../FILE" << true << false;
    QTest::newRow("an absolute path") << "/etc/passwd" << false << false;
    QTest::newRow("a path that climbs back in") << "Europe/../Europe/Rome" << false << false;
    QTest::newRow("a dot") << "./Europe/Rome" << false << false;
    QTest::newRow("a doubled separator") << "Europe//Rome" << false << false;
    QTest::newRow("a trailing separator") << "Europe/" << false << false;
    QTest::newRow("a blank") << "Europe/Ro me" << false << false;
    QTest::newRow("a no-break space") << QStringLiteral("Europe/Rome\u00a0") << false << false;
    QTest::newRow("a letter outside ASCII") << QStringLiteral("Europe/R\u00f6me") << false << false;
    QTest::newRow("a full stop of another script") << QStringLiteral("\uff0e\uff0e/etc/passwd") << false << false;
    QTest::newRow("a backslash") << "..\\..\\etc" << false << false;
    QTest::newRow("a rule of the system's zone syntax") << "CET-1CEST,M3.5.0,M10.5.0/3" << false << false;
    QTest::newRow("a zone") << "Europe/Rome" << false << true;
    QTest::newRow("a zone behind GMT") << "Etc/GMT+5" << false << true;
    QTest::newRow("a zone with a hyphen") << "America/Port-au-Prince" << false << true;
    QTest::newRow("a zone three levels deep") << "America/Argentina/Buenos_Aires" << false << true;
    QTest::newRow("a fixed-offset zone") << "UTC+01:00" << true << true;
    // The name begins like a fixed offset and then goes on as a path, so a check of the beginning
    // alone would let it through.
    QTest::newRow("a fixed-offset zone, a path after its form") << "UTC+01:00/../../x" << true << false;
    QTest::newRow("a zone of a plain name") << "UTC" << false << true;
    QTest::newRow("no zone") << "" << false << true;
}

void TestPgdFormat::datesNamingAZone()
{
    QFETCH(QString, zone);
    QFETCH(bool, fixedOffset);
    QFETCH(bool, read);
    makeBook();
    const QString fifo = m_user->path() + QStringLiteral("/zone-fifo");
    const QString file = m_user->path() + QStringLiteral("/zone-file");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(writeFile(file, QByteArrayLiteral("TZif2 not a zone, the user's own file")));
    // The leading slash is dropped because the row's text already ends its climb with one. Four
    // steps up from a folder such as /usr/share/zoneinfo go one beyond the root, where ".." stays
    // at the root, so the path arrives at the file.
    zone.replace(QStringLiteral("FIFO"), fifo.mid(1));
    zone.replace(QStringLiteral("FILE"), file.mid(1));
    const QByteArray bytes = fileWithZone([&zone, fixedOffset](QDataStream& s) {
        if (fixedOffset)
            s << QStringLiteral("OffsetFromUtc") << zone << qint32(3600) << QStringLiteral("Fuori")
              << QStringLiteral("F") << qint32(0) << QString();
        else
            s << zone;
    });
    // Starts waiting before the import runs. Since a writer is already there, an import that
    // opened the FIFO would not hang but get through, and release() would report it.
    FifoWatch watch(fifo);
    const QVariantMap before = snapshot();
    if (!read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import refused")));
    pgr::test::WorkClock clock;
    clock.start();
    QCOMPARE(importBytes(bytes), read);
    // Bounds the time of the import, since a refusal that came only after waiting on a file would
    // not count as one made at once.
    QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(!watch.release(), "the import opened the FIFO");
    if (!read) {
        QCOMPARE(snapshot(), before);
        return;
    }
    const QList<Map> maps = Map().findAll();
    // Only the date is compared. 04:00 lies between 03:00 and 09:00 UTC in the named zones the
    // rows accept, so turning the time into UTC does not move it to another day.
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps.first().getUpdateTime().date(), QDate(2025, 2, 3));
}

// A link annotation of an export names the file to copy into the user's temporary
// folder: only a clip picture the export carries is copied, from the export's own
// bytes; a file of the user's folder (the database) or of the computer never is.
void TestPgdFormat::linkedFileOnlyFromTheExport_data()
{
    QTest::addColumn<QString>("text"); // HOME the user's folder, CLIPS its clips folder
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("copied"); // what tmp/<the link's name> holds after, or null
    QTest::newRow("the database as the sheet file") << "HOME/pagora.sqlite"
                                                    << "tmp/sheet.xml" << QByteArray();
    QTest::newRow("the database by a file URL") << "file://HOME/pagora.sqlite"
                                                << "tmp/filemap.xml" << QByteArray();
    // The user's folder does hold C-mine.png, but the file's "clippings" do not list it, so being
    // in the clips folder is not enough.
    QTest::newRow("a clip picture the export does not carry") << "CLIPS/C-mine.png"
                                                              << "tmp/a.png" << QByteArray();
    QTest::newRow("a clips folder elsewhere, a picture not carried") << "/elsewhere/clips/C-mine.png"
                                                                     << "tmp/a.png" << QByteArray();
    QTest::newRow("a file of the computer") << "/etc/hostname"
                                            << "tmp/hostname" << QByteArray();
    QTest::newRow("a clip picture of the export") << "CLIPS/C-carried.png"
                                                  << "tmp/a.png" << QByteArray("carried");
    // A file written on another computer names clips by that computer's folder. The picture is
    // found by its name among the entries of the export, not by the path.
    QTest::newRow("a clip of the export by its writer's folder")
        << "/home/other/.local/share/Orvessa/PagoraX/dXNlcg==/clips/C-carried.png"
        << "tmp/b.png" << QByteArray("carried");
    // Copied under the last part of the link's name, in the temporary folder.
    QTest::newRow("a clip of the export, a name that climbs") << "CLIPS/C-carried.png"
                                                              << "tmp/../../evil.png" << QByteArray("carried");
}

void TestPgdFormat::linkedFileOnlyFromTheExport()
{
    QFETCH(QString, text);
    QFETCH(QString, link);
    QFETCH(QByteArray, copied);
    makeBook();
    const QString home = m_user->home();
    const QString clips = ResourceManager().getClipDir().absolutePath();
    // The clip exists on disk, so if nothing is copied in the row that names it, that is down to
    // the import's choice and not to a missing file.
    QVERIFY(writeFile(clips + QStringLiteral("/C-mine.png"), "the user's own clip"));
    // What is copied is the export's picture, whatever the clips folder holds by its name.
    QVERIFY(writeFile(clips + QStringLiteral("/C-carried.png"), "the picture before the import"));
    text.replace(QStringLiteral("HOME"), home);
    text.replace(QStringLiteral("CLIPS"), clips);
    QVariantMap content = emptyContent(QStringLiteral("4.24.1"));
    content.insert(QStringLiteral("annotations"), QVariantList{QVariantMap{{"pgrId", "L1"},
                                                                           {"annotationType", "linker"},
                                                                           {"isbn", kIsbn},
                                                                           {"text", text},
                                                                           {"link", home + QLatin1Char('/') + link}}});
    content.insert(QStringLiteral("clippings"),
                   QVariantList{QVariantMap{{"pgrId", "C-carried"}, {"data", QByteArray("carried")}}});
    const QString tmp = ResourceManager().getTmpDir().absolutePath();
    const QStringList before = QDir(tmp).entryList(QDir::Files);
    QVERIFY(importBytes(oldFile(content)));
    // The expected target is the part after the link's last slash: "tmp/../../evil.png" has to
    // become evil.png in the temporary folder.
    const QString target = tmp + QLatin1Char('/') + link.section(QLatin1Char('/'), -1);
    // A null array in the row means that nothing may be copied, whatever the name, so the whole
    // listing is compared and not just the target.
    if (copied.isNull())
        QCOMPARE(QDir(tmp).entryList(QDir::Files), before);
    else
        QCOMPARE(readFile(target), copied);
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/evil.png")));
    // The folder above the user's is where "tmp/../../evil.png" would end if the link were
    // followed as written.
    QVERIFY(!QFileInfo::exists(QFileInfo(home).path() + QStringLiteral("/evil.png")));
    // The annotation is restored in each row. A file that is not copied costs the user the
    // picture, not the record.
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("L1")).size(), 1);
}
