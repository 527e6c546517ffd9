#include "apifixture.h"
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using pgr::test::CannedAnswer;

namespace {

// Reads a stored setting back as text. The marker keeps an absent setting apart from an empty one:
// the configSettings row with an empty start URL expects an empty string here, not the marker.
QString dataSetting(const char* key)
{
    return pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(key), QStringLiteral("<none>"));
}

// Builds a server configuration answer. The adoptions flag travels as show_adozioni_modal, while
// the tests look for it under the setting show_adoptions_modal; show_edi_modal is fixed to true.
QJsonObject dataConfig(bool enabled, const QString& startUrl, bool google, const QString& critical,
                       bool adoptions = true)
{
    return QJsonObject{
        {QStringLiteral("authentication"),
         QJsonObject{{QStringLiteral("vorsadigitale"),
                      QJsonObject{{QStringLiteral("startURL"), startUrl}, {QStringLiteral("enabled"), enabled}}},
                     {QStringLiteral("orvessa"), QJsonObject{{QStringLiteral("googleEnabled"), google}}}}},
        {QStringLiteral("show_edi_modal"), true},
        {QStringLiteral("show_adozioni_modal"), adoptions},
        {QStringLiteral("error_message_critical"), critical},
    };
}

QJsonObject dataMetadataEntry(const QString& isbn, const QString& title, int publisherID)
{
    return QJsonObject{{QStringLiteral("isbn"), isbn},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("cover"), QStringLiteral("covers/") + isbn + QStringLiteral(".png")},
                       {QStringLiteral("publisherID"), publisherID},
                       {QStringLiteral("publish_timestamp"), 1000},
                       {QStringLiteral("year"), 2023}};
}

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray dataReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// While it lives, files of this process cannot grow past a few bytes: writes
// fail as on a full disk, also for root (whom a read-only folder would not stop).
class DataFileSizeLimit
{
public:
    // The signal has to be ignored before the limit drops: by default SIGXFSZ ends the process,
    // while ignored it lets the write past the limit fail with an error the program can handle.
    DataFileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the old values leaves the hard limit as it is. Only the soft limit is
        // lowered, because a process without privileges could not raise a lowered hard limit
        // again.
        rlimit small = m_old;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undoes the constructor in reverse: the limit is lifted before the signal gets its old
    // handler back, so no write can meet the small limit with the default action in force.
    ~DataFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Limit and handler as found at construction. Both belong to the whole process, so while an
    // object lives, every file the process writes is affected, not just the metadata cache.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the slots ending in _data,
// which fill the rows for the test of the same name. init and cleanup surround every row, not just
// every test function.
class TestApiData : public QObject
{
    Q_OBJECT

private:
    // The order of these three matters: the client talks to the servers and writes into the user's
    // folder, so it is made last and destroyed first.
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;

    bool fetchConfig(const QJsonObject& answer);
    // Asks m_user for the folder on each call, so it may be used only between init and cleanup.
    QString metadataFile() const { return m_user->workingDir() + QStringLiteral("/metadata.json"); }

private slots:
    void init();
    void cleanup();

    // Server configuration
    void configSettings_data();
    void configSettings();
    void configKeepsUserDontShow();
    void configReplacedWhole();
    void configNotJsonChangesNothing_data();
    void configNotJsonChangesNothing();

    // Metadata
    void metadataFirstFetchThenSince();
    void metadataEmptyListKeepsTheFile();
    void metadataReplacesEntries();
    void metadataCover2x_data();
    void metadataCover2x();
    void metadataCacheLoad();
    void metadataCacheTooLarge();
    void metadataCacheWithoutPublicationTimes();
    void metadataWriteFailureKeepsOldFile_data();
    void metadataWriteFailureKeepsOldFile();
    void metadataError();

    // Book list
    void bookInfoFromMap_data();
    void bookInfoFromMap();
    void booksReplaceTheList();
    void hostileBookList();
    void booksBrokenAnswerKeepsList_data();
    void booksBrokenAnswerKeepsList();
    void booksAnsweredAfterTheUserChanged_data();
    void booksAnsweredAfterTheUserChanged();
};

// A failed QVERIFY returns at once, so servers and client are not created when the user's data
// could not be opened.
void TestApiData::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    m_api = m_servers->client(QStringLiteral("T"));
}

// Resetting here, rather than leaving it to the assignments in the next init, ends the old objects
// before their successors are built. With assignment alone, the new user would be created while
// the old one still existed.
void TestApiData::cleanup()
{
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

// Sets the answer, downloads and returns true once configChanged arrives, or false when the wait
// runs out. The spy must exist before the download starts. Wait counts only signals that come
// while it runs, so this relies on the answer arriving through the event loop.
bool TestApiData::fetchConfig(const QJsonObject& answer)
{
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/config"), CannedAnswer::json(answer));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::configChanged);
    m_api->downloadConfig();
    return changed.wait();
}

// The last two columns are expected results. The login counts as enabled only with both the flag
// and a start URL, so true with an empty URL gives 0. The critical text is appended to globalThis
// after a bar: a|b becomes globalThis|a|b, while an empty text adds no bar.
void TestApiData::configSettings_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("startUrl");
    QTest::addColumn<bool>("google");
    QTest::addColumn<QString>("critical");
    QTest::addColumn<QString>("vorsaEnabled");
    QTest::addColumn<QString>("criticalSetting");
    QTest::newRow("both on") << true << "https://school.example/in" << true << "a|b"
                             << "1"
                             << "globalThis|a|b";
    QTest::newRow("enabled without start") << true << "" << false << ""
                                           << "0"
                                           << "globalThis";
    QTest::newRow("disabled") << false << "https://school.example/in" << true << "x"
                              << "0"
                              << "globalThis|x";
}

void TestApiData::configSettings()
{
    QFETCH(bool, enabled);
    QFETCH(QString, startUrl);
    QFETCH(bool, google);
    QFETCH(QString, critical);
    QFETCH(QString, vorsaEnabled);
    QFETCH(QString, criticalSetting);
    // The expected warning must be announced before the download causes it. It is announced for
    // the empty URL only, because an announced message that never comes fails the test.
    if (startUrl.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "vorsaDigitaleUrl is Empty - Vorsa Digitale Login is disabled.");
    QSignalSpy achieved(m_api.get(), &ApiV5Manager::configAchieved);
    QSignalSpy urlChanged(m_api.get(), &ApiV5Manager::vorsaDigitaleURLChanged);
    QVERIFY(fetchConfig(dataConfig(enabled, startUrl, google, critical)));
    // No further wait happens here: both signals must have been emitted, once each, by the time
    // fetchConfig has seen configChanged.
    QCOMPARE(achieved.count(), 1);
    QCOMPARE(urlChanged.count(), 1);
    QCOMPARE(dataSetting("vorsadigitale_enabled"), vorsaEnabled);
    QCOMPARE(dataSetting("google_enabled"), QString::number(google ? 1 : 0));
    QCOMPARE(dataSetting("show_edi_modal"), QStringLiteral("1"));
    QCOMPARE(dataSetting("show_adoptions_modal"), QStringLiteral("CONFIG_SHOW"));
    QCOMPARE(dataSetting("vorsadigitale_startUrl"), startUrl);
    QCOMPARE(dataSetting("console_error_message_critical"), criticalSetting);
    QCOMPARE(m_api->config().value(QStringLiteral("show_edi_modal")).toBool(), true);
    // The configuration is requested without credentials, so it can be read before anyone signs
    // in.
    QVERIFY(!m_servers->fast.last(QStringLiteral("/api/v5/config")).hasHeader("Authorization"));
}

// A user's refusal outranks the server: USER_DONT_SHOW survives an answer that says show. Any
// value the configuration itself set follows the server, so CONFIG_SHOW turns into
// CONFIG_DONT_SHOW when the flag is false.
void TestApiData::configKeepsUserDontShow()
{
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("show_adoptions_modal"), QStringLiteral("USER_DONT_SHOW"));
    QVERIFY(fetchConfig(dataConfig(true, QStringLiteral("https://s.example/"), true, QString(), true)));
    QCOMPARE(dataSetting("show_adoptions_modal"), QStringLiteral("USER_DONT_SHOW"));
    // Puts the setting back to a value the server may change; with USER_DONT_SHOW still stored,
    // the second answer would have no visible effect.
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("show_adoptions_modal"), QStringLiteral("CONFIG_SHOW"));
    QVERIFY(fetchConfig(dataConfig(true, QStringLiteral("https://s.example/"), true, QString(), false)));
    QCOMPARE(dataSetting("show_adoptions_modal"), QStringLiteral("CONFIG_DONT_SHOW"));
}

void TestApiData::configReplacedWhole()
{
    QJsonObject first = dataConfig(true, QStringLiteral("https://s.example/"), true, QString());
    // A key missing from the second answer tells replacement from merging: had the two been
    // merged, it would still be there afterwards.
    first.insert(QStringLiteral("only_first"), 1);
    QVERIFY(fetchConfig(first));
    QVERIFY(m_api->config().contains(QStringLiteral("only_first")));
    QVERIFY(fetchConfig(dataConfig(false, QString(), false, QString())));
    QVERIFY(!m_api->config().contains(QStringLiteral("only_first")));
    QCOMPARE(m_api->property("config").toMap(), m_api->config());
}

// The array row is valid JSON but not an object, so parsing without an error is not enough for an
// answer to be accepted.
void TestApiData::configNotJsonChangesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("html page") << QByteArray("<html><body>Manutenzione</body></html>");
    QTest::newRow("json array") << QByteArray("[1, 2]");
    QTest::newRow("empty") << QByteArray();
}

void TestApiData::configNotJsonChangesNothing()
{
    QFETCH(QByteArray, body);
    // Loads a good configuration first, with both logins on, so that a broken answer that reset
    // anything to its default would show up below.
    QVERIFY(fetchConfig(dataConfig(true, QStringLiteral("https://s.example/"), true, QStringLiteral("x"))));
    const QVariantMap before = m_api->config();

    m_servers->fast.answer("GET", QStringLiteral("/api/v5/config"), CannedAnswer::raw(body, "text/html"));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::configChanged);
    QSignalSpy error(m_api.get(), &ApiV5Manager::configError);
    m_api->downloadConfig();
    QVERIFY(error.wait());
    // The manager reports an unusable body under the same error type as a network failure, so
    // callers need to listen to one signal only.
    QCOMPARE(error.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::ProtocolFailure);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_api->config(), before);
    QCOMPARE(dataSetting("vorsadigitale_enabled"), QStringLiteral("1"));
    QCOMPARE(dataSetting("google_enabled"), QStringLiteral("1"));
    QCOMPARE(dataSetting("console_error_message_critical"), QStringLiteral("globalThis|x"));
    // A negative timing marks a failed request; after a successful one the value is positive, as
    // booksReplaceTheList checks for the book list.
    QVERIFY(m_api->getTiming().value(QStringLiteral("config")).toFloat() < 0);
}

// Follows the incremental protocol: without a time stamp the request has no query and brings the
// whole list; the answer's stamp, 500, is kept and sent as since=500 next time. In between it
// checks the same entry in the tables, in the parsed MetadataInfo and in the cache file.
void TestApiData::metadataFirstFetchThenSince()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    QVERIFY(!m_api->metadataReady());
    m_api->downloadMetadata();
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 1);
    const pgr::test::RecordedRequest first = m_servers->fast.last(QStringLiteral("/api/v5/metadata"));
    QVERIFY(first.query.isEmpty());
    QVERIFY(!first.hasHeader("Authorization"));

    const QString isbn = QStringLiteral("9788800000001");
    QVERIFY(m_api->metadataReady());
    QCOMPARE(m_api->metadataTimestamp(), 500);
    QCOMPARE(m_api->metadata().keys(), QStringList{isbn});
    // After a first fetch the full table and the last batch hold the same book;
    // metadataReplacesEntries shows where they part.
    QCOMPARE(m_api->lastMetadata().keys(), QStringList{isbn});
    const ApiV5Manager::MetadataInfo info = m_api->metadata(isbn);
    QCOMPARE(info.title, QStringLiteral("Storia 1"));
    QCOMPARE(info.publisherID, 7);
    QCOMPARE(info.publishTimestamp, 1690000000);
    QCOMPARE(info.cover2x, QStringLiteral("covers/9788800000001@2x.png"));
    QVERIFY(m_api->hasMetadata(isbn));
    QCOMPARE(m_api->metadataEntry(isbn).value(QStringLiteral("topic")).toString(), QStringLiteral("Storia"));

    // The cache file: one object of twelve keys and the time stamp.
    const QJsonObject file = QJsonDocument::fromJson(dataReadFile(metadataFile())).object();
    QCOMPARE(file.value(QStringLiteral("timestamp")).toInt(), 500);
    const QJsonArray books = file.value(QStringLiteral("books")).toArray();
    QCOMPARE(books.size(), 1);
    QStringList keys = books.first().toObject().keys();
    // Sorted so that the comparison depends on which keys are present, not on the order they come
    // in.
    keys.sort();
    QCOMPARE(keys, (QStringList{"author", "cover", "idBookO", "isbn", "level", "publish_timestamp", "publisher",
                                "publisherGroup", "publisherID", "title", "topic", "year"}));
    // The publisher must stay a number in the file and not turn into text on its way through the
    // tables.
    QVERIFY(books.first().toObject().value(QStringLiteral("publisherID")).isDouble());

    m_api->downloadMetadata();
    QVERIFY(changed.wait());
    QCOMPARE(m_servers->fast.last(QStringLiteral("/api/v5/metadata")).query.toString(), QStringLiteral("since=500"));
    // An unknown ISBN gives the empty entry.
    QCOMPARE(m_api->metadata(QStringLiteral("nope")).publisherID, 0);
    QVERIFY(m_api->metadata(QStringLiteral("nope")).title.isEmpty());
}

// An answer without books moves the time stamp in memory to 900 but does not write the file, whose
// bytes still carry 500. A start from that file therefore asks from 500 again, which repeats work
// but misses no book.
void TestApiData::metadataEmptyListKeepsTheFile()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    m_api->downloadMetadata();
    QVERIFY(changed.wait());
    const QByteArray before = dataReadFile(metadataFile());

    m_servers->fast.answer(
        "GET", QStringLiteral("/api/v5/metadata"),
        CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), 900}, {QStringLiteral("books"), QJsonArray()}}));
    m_api->downloadMetadata();
    QVERIFY(changed.wait());
    QCOMPARE(m_api->metadataTimestamp(), 900);
    QVERIFY(m_api->lastMetadata().isEmpty());
    QCOMPARE(m_api->metadata().size(), 1);
    QCOMPARE(dataReadFile(metadataFile()), before);
}

void TestApiData::metadataReplacesEntries()
{
    // Entries are merged by ISBN: the second batch overwrites A and leaves B alone, so the table
    // keeps two entries while lastMetadata names A only.
    m_api->parseMetadata(QJsonObject{
        {QStringLiteral("timestamp"), 1},
        {QStringLiteral("books"), QJsonArray{dataMetadataEntry(QStringLiteral("A"), QStringLiteral("old"), 1),
                                             dataMetadataEntry(QStringLiteral("B"), QStringLiteral("b"), 2)}}}
                             .toVariantMap());
    m_api->parseMetadata(QJsonObject{
        {QStringLiteral("timestamp"), 2},
        {QStringLiteral("books"), QJsonArray{dataMetadataEntry(QStringLiteral("A"), QStringLiteral("new"), 9)}}}
                             .toVariantMap());
    QCOMPARE(m_api->metadata(QStringLiteral("A")).title, QStringLiteral("new"));
    QCOMPARE(m_api->metadata(QStringLiteral("A")).publisherID, 9);
    QCOMPARE(m_api->metadata(QStringLiteral("A")).year, QStringLiteral("2023")); // a number read as text
    QCOMPARE(m_api->metadata().size(), 2);
    QCOMPARE(m_api->lastMetadata().keys(), QStringList{QStringLiteral("A")});
}

void TestApiData::metadataCover2x_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("cover2x");
    QTest::newRow("png") << "c/x.png"
                         << "c/x@2x.png";
    QTest::newRow("jpg") << "c/x.jpg"
                         << "c/x.jpg";
    QTest::newRow("twice") << "a.png/b.png"
                           << "a@2x.png/b@2x.png";
    QTest::newRow("upper case") << "x.PNG"
                                << "x.PNG";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApiData::metadataCover2x()
{
    QFETCH(QString, cover);
    QFETCH(QString, cover2x);
    // An entry with nothing but a cover is enough: the missing keys do not stop the parsing.
    QCOMPARE(ApiV5Manager::parseMetadataEntry({{QStringLiteral("cover"), cover}}).cover2x, cover2x);
}

void TestApiData::metadataCacheLoad()
{
    QFile file(metadataFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These entries lack half of the program's own keys, so a file left as written here can be
    // told from a rewritten one.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("timestamp"), 77},
                                         {QStringLiteral("books"),
                                          QJsonArray{dataMetadataEntry(QStringLiteral("A"), QStringLiteral("a"), 1),
                                                     dataMetadataEntry(QStringLiteral("B"), QStringLiteral("b"), 2)}}})
                   .toJson());
    file.close();
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    m_api->loadMetadataFromFile();
    // Loading is synchronous: the signal has been emitted when the call returns, so nothing has to
    // be waited for.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_api->metadataTimestamp(), 77);
    QCOMPARE(m_api->lastMetadata().size(), 2);
    QCOMPARE(m_api->metadata(QStringLiteral("B")).cover2x, QStringLiteral("covers/B@2x.png"));
    // Rewritten in the program's own form (indented, the twelve keys).
    QVERIFY(dataReadFile(metadataFile()).contains("\n        {\n"));
    // The input above was indented as well, so it is this key, absent from dataMetadataEntry, that
    // shows the file was written again.
    QVERIFY(dataReadFile(metadataFile()).contains("\"publisherGroup\""));

    QVERIFY(QFile::remove(metadataFile()));
    m_api->loadMetadataFromFile(); // no file: nothing happens
    QCOMPARE(changed.count(), 1);
}

// A cache file past the bound is refused like a broken one: nothing of it is
// loaded (a hostile file takes many times its size in memory once parsed) and
// the file stays as it was.
void TestApiData::metadataCacheTooLarge()
{
    QJsonObject entry = dataMetadataEntry(QStringLiteral("A"), QStringLiteral("a"), 1);
    // The author alone is as long as the limit, so the remaining keys and braces push the file
    // just past it, whatever the constant is set to.
    entry.insert(QStringLiteral("author"), QString(int(ApiV5Manager::maximumMetadataCacheSize), QLatin1Char('x')));
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("timestamp"), 77}, {QStringLiteral("books"), QJsonArray{entry}}})
            .toJson(QJsonDocument::Compact);
    QVERIFY(bytes.size() > ApiV5Manager::maximumMetadataCacheSize);
    QFile file(metadataFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write could leave a file within the limit, and the test would then examine the wrong
    // case.
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The metadata cache .* is too large")));
    m_api->loadMetadataFromFile();
    // The signal still comes once although nothing was loaded, unlike the cases of a missing file
    // and of a cache without publication times, which emit none.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_api->metadata().isEmpty());
    QVERIFY(m_api->lastMetadata().isEmpty());
    QCOMPARE(m_api->metadataTimestamp(), 0);
    QCOMPARE(QFileInfo(metadataFile()).size(), bytes.size());
}

// A cache of an earlier version, whose books name no publication time, is deleted
// unread: the next download asks for every book again (time stamp 0).
void TestApiData::metadataCacheWithoutPublicationTimes()
{
    // Just this one key is missing; the time stamp and the rest are valid, so the deletion can be
    // due to nothing else.
    QJsonObject entry = dataMetadataEntry(QStringLiteral("A"), QStringLiteral("a"), 1);
    entry.remove(QStringLiteral("publish_timestamp"));
    QFile file(metadataFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QJsonDocument(QJsonObject{{QStringLiteral("timestamp"), 77}, {QStringLiteral("books"), QJsonArray{entry}}})
            .toJson());
    file.close();
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    m_api->loadMetadataFromFile();
    QVERIFY(!QFile::exists(metadataFile()));
    QVERIFY(m_api->metadata().isEmpty());
    QCOMPARE(m_api->metadataTimestamp(), 0);
    QCOMPARE(changed.count(), 0);
}

// The two rows fail in different ways: in a read-only folder no new file can be created, while
// under the size limit a file can be created but not filled.
void TestApiData::metadataWriteFailureKeepsOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("disk full") << false;
}

void TestApiData::metadataWriteFailureKeepsOldFile()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("root writes into a read-only folder; the disk-full row covers the same failure");
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    // Puts a valid cache file in place, the one that has to survive the failed write.
    m_api->downloadMetadata();
    QVERIFY(changed.wait());
    const QByteArray before = dataReadFile(metadataFile());

    const QString folder = m_user->workingDir();
    const QFileDevice::Permissions permissions = QFile::permissions(folder);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write the metadata cache")));
    {
        // The inner block keeps the failure as short as possible, since the size limit would also
        // hit the user's database and a test log written to a file. The pointer stays empty in the
        // read-only row, so each row meets only its own obstacle.
        std::unique_ptr<DataFileSizeLimit> limit;
        if (readOnlyFolder)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        else
            limit = std::make_unique<DataFileSizeLimit>();
        // Called directly instead of through a download, so that the write happens inside the
        // block and not later in the event loop.
        m_api->parseMetadata(
            QJsonObject{{QStringLiteral("timestamp"), 600},
                        {QStringLiteral("books"), QJsonArray{dataMetadataEntry(QStringLiteral("X"), "x", 3)}}}
                .toVariantMap());
    }
    // Restored before the first comparison: a failed QCOMPARE returns from the function and would
    // leave a folder that cannot be cleaned up.
    QFile::setPermissions(folder, permissions);
    // One signal from the download and one from the failed save: listeners hear about the new
    // entry even though it is not on disk.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(dataReadFile(metadataFile()), before);
    QCOMPARE(m_api->metadata().size(), 2); // the tables hold the new entry
    QCOMPARE(m_api->lastMetadata().keys(), QStringList{QStringLiteral("X")});
    // The pattern also matches names that continue after metadata.json, so a temporary file left
    // beside the cache would make the count 2.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("metadata.json*")}, QDir::Files).size(), 1);
}

void TestApiData::metadataError()
{
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/metadata"), CannedAnswer::empty(503));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::metadataChanged);
    QSignalSpy error(m_api.get(), &ApiV5Manager::metadataError);
    m_api->downloadMetadata();
    QVERIFY(error.wait());
    QCOMPARE(error.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::ServiceUnavailableError);
    // Gives a wrongly sent metadataChanged time to arrive before the count is read.
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(metadataFile()));
    QVERIFY(m_api->getTiming().value(QStringLiteral("metadata")).toFloat() < 0);
}

// A revision is stored times one hundred, so 2.5 becomes 250, and -1 means none. Updated is true
// if either updated or plusUpdated is, as text or as a boolean. A missing format and pagora give
// 0, kitaboo 1, anything else 2. Related ISBNs are joined with commas.
void TestApiData::bookInfoFromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("revision");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("related");
    QTest::newRow("revision 2") << QByteArray(R"({"book_revision": 2})") << 200 << false << 0 << "";
    QTest::newRow("revision 2.5") << QByteArray(R"({"book_revision": 2.5})") << 250 << false << 0 << "";
    QTest::newRow("no revision") << QByteArray(R"({})") << -1 << false << 0 << "";
    QTest::newRow("updated") << QByteArray(R"({"updated": "true", "plusUpdated": "false"})") << -1 << true << 0 << "";
    QTest::newRow("plus updated") << QByteArray(R"({"updated": "false", "plusUpdated": "true"})") << -1 << true << 0
                                  << "";
    QTest::newRow("neither") << QByteArray(R"({"updated": "false", "plusUpdated": "false"})") << -1 << false << 0 << "";
    QTest::newRow("boolean updated") << QByteArray(R"({"updated": true})") << -1 << true << 0 << "";
    QTest::newRow("kitaboo") << QByteArray(R"({"format": "kitaboo"})") << -1 << false << 1 << "";
    QTest::newRow("pagora") << QByteArray(R"({"format": "pagora"})") << -1 << false << 0 << "";
    QTest::newRow("other format") << QByteArray(R"({"format": "epub"})") << -1 << false << 2 << "";
    QTest::newRow("related") << QByteArray(R"({"relatedIsbns": ["A", "B"]})") << -1 << false << 0 << "A,B";
    // A revision outside any sane range is refused before it is scaled.
    QTest::newRow("revision 1e300") << QByteArray(R"({"book_revision": 1e300})") << -1 << false << 0 << "";
    QTest::newRow("revision -1e300") << QByteArray(R"({"book_revision": -1e300})") << -1 << false << 0 << "";
    // A negative revision does not become -200 but -1 like a missing one, so callers have a single
    // value to test for.
    QTest::newRow("revision negative") << QByteArray(R"({"book_revision": -2})") << -1 << false << 0 << "";
}

void TestApiData::bookInfoFromMap()
{
    QFETCH(QByteArray, json);
    QFETCH(int, revision);
    QFETCH(bool, updated);
    QFETCH(int, format);
    QFETCH(QString, related);
    // Parsing real JSON text gives the map the variant types a server answer would have, which
    // matters for the rows that differ only in "true" and true.
    const BookInfo info = BookInfo::fromMap(QJsonDocument::fromJson(json).object().toVariantMap());
    QCOMPARE(info.revision, revision);
    QCOMPARE(info.updated, updated);
    QCOMPARE(info.format, format);
    QCOMPARE(info.relatedIsbns, related);
    QVERIFY(info.api.isNull());
}

void TestApiData::hostileBookList()
{
    // One book listed 2,000 times, with sizes past any bound: taken once, its
    // size refused.
    QJsonArray books;
    for (int i = 0; i < 2000; ++i) {
        QJsonObject book = pgr::test::standinapi::books().value(QStringLiteral("books")).toArray().first().toObject();
        // Both values fit a signed 64-bit number, the first being its lowest value, so a check for
        // overflow alone would let them through.
        book.insert(QStringLiteral("size"), i == 0 ? -9.223372036854775808e18 : 9e18);
        books.append(book);
    }
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/books"),
                           CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), 60}, {QStringLiteral("books"), books}}));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::booksChanged);
    m_api->downloadBooks();
    QVERIFY(changed.wait());
    QCOMPARE(m_api->books().size(), 1);
    QCOMPARE(m_api->books().first().isbn, QStringLiteral("9788800000001"));
    QCOMPARE(m_api->books().first().size, 0);
    // Only the size is refused; the other fields of the same entry are still taken.
    QCOMPARE(m_api->books().first().revision, 200);
}

// Unlike metadata, which is merged, the book list is replaced by each answer: one book first, then
// none. The answer's time stamp is stored as the setting booksLastSync.
void TestApiData::booksReplaceTheList()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::booksChanged);
    m_api->downloadBooks();
    QVERIFY(changed.wait());
    QCOMPARE(m_api->books().size(), 1);
    const BookInfo book = m_api->books().first();
    QCOMPARE(book.isbn, QStringLiteral("9788800000001"));
    QCOMPARE(book.revision, 200);
    QCOMPARE(book.size, 1048576);
    QVERIFY(!book.hasPlusbook);

    // An empty list after "since" is a list of no changes: stored as it is.
    m_servers->fast.answer(
        "GET", QStringLiteral("/api/v5/books"),
        CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), 50}, {QStringLiteral("books"), QJsonArray()}}));
    m_api->downloadBooks();
    QVERIFY(changed.wait());
    QVERIFY(m_api->books().isEmpty());
    QCOMPARE(dataSetting("booksLastSync"), QStringLiteral("50"));
    QVERIFY(m_api->getTiming().value(QStringLiteral("books")).toFloat() > 0);
}

// The first three rows arrive with status 200, so their failure has to be found in the body: no
// JSON, no books key, or books of the wrong type. The last is refused by its status.
void TestApiData::booksBrokenAnswerKeepsList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("html page") << QByteArray("<html>Accedi</html>") << 200 << int(QNetworkReply::ProtocolFailure);
    QTest::newRow("no books array") << QByteArray(R"({"timestamp": 99})") << 200 << int(QNetworkReply::ProtocolFailure);
    QTest::newRow("books not an array") << QByteArray(R"({"timestamp": 99, "books": {}})") << 200
                                        << int(QNetworkReply::ProtocolFailure);
    QTest::newRow("expired token") << QByteArray(R"({"message": "expired"})") << 401
                                   << int(QNetworkReply::AuthenticationRequiredError);
}

void TestApiData::booksBrokenAnswerKeepsList()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, error);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::booksChanged);
    m_api->downloadBooks();
    QVERIFY(changed.wait());

    m_servers->fast.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::raw(body, "application/json", status));
    QSignalSpy errors(m_api.get(), &ApiV5Manager::booksError);
    m_api->downloadBooks();
    QVERIFY(errors.wait());
    QCOMPARE(int(errors.first().first().value<QNetworkReply::NetworkError>()), error);
    // Leaves time for a stray booksChanged, so that the count of 1 below stands for the first
    // download alone.
    QTest::qWait(20);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_api->books().size(), 1);
    // The value left by the first, good download. Two of the broken answers carry 99; storing that
    // would make the next request skip changes that were never received.
    QCOMPARE(dataSetting("booksLastSync"), QStringLiteral("42"));
    QVERIFY(m_api->getTiming().value(QStringLiteral("books")).toFloat() < 0);
}

// The book list of the signed-in user comes after they signed out (or another
// user signed in): it is not taken for the next user's, nor stored in their
// database; neither is its failure reported.
void TestApiData::booksAnsweredAfterTheUserChanged_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("the list") << 200;
    QTest::newRow("a failure") << 500;
}

void TestApiData::booksAnsweredAfterTheUserChanged()
{
    QFETCH(int, status);
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("mario")));
    // The held answer keeps the request open until releaseHeld, which gives the test control over
    // what happens in between.
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::held());
    QSignalSpy changed(m_api.get(), &ApiV5Manager::booksChanged);
    QSignalSpy failed(m_api.get(), &ApiV5Manager::booksError);
    m_api->downloadBooks();
    // The request must have reached the server before the user changes; otherwise it would not be
    // the first user's request that is answered late.
    QTRY_COMPARE(m_servers->fast.heldCount(), 1);
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")));
    // Taken after the second user's database is opened and before the answer is released, so any
    // row the late answer wrote would make a difference.
    const QStringList rows = pgr::test::databaseRows();
    m_servers->fast.releaseHeld(status == 200 ? CannedAnswer::json(pgr::test::standinapi::books())
                                              : CannedAnswer::empty(status));
    QTRY_VERIFY(m_servers->fast.heldCount() == 0);
    // The right outcome is that no signal comes, so there is nothing to wait for and a fixed time
    // has to do.
    QTest::qWait(200);
    QCOMPARE(changed.size() + failed.size(), 0);
    QVERIFY(m_api->books().isEmpty());
    QCOMPARE(pgr::test::databaseRows(), rows);
    // The next user's own list is taken.
    m_servers->fast.removeRoute("GET", QStringLiteral("/api/v5/books"));
    m_api->downloadBooks();
    QVERIFY(changed.wait());
    QCOMPARE(m_api->books().size(), 1);
}

// Starts a core application without a GUI, which supplies the event loop that the network replies
// and spies need. The moc file is included below because a Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestApiData)
#include "tst_apidata.moc"
