// The error reports: the problem report's sender and its form, and the crash
// report's question and sender, against the REST stand-in of this process.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "analytics/crashreportsender.h"
#include "analytics/errorformdialog.h"
#include "analytics/errorreporting.h"
#include "analytics/reportmanager.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "foundation/zipmanager.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <memory>

using analytics::ReportManager;
using analytics::UploadCoordinator;
using pgr::test::CannedAnswer;
using pgr::test::RecordedRequest;
using pgr::test::StandInServer;

namespace {

// Both values are long and distinctive, so a byte search for them in a sent body cannot match by
// chance. signIn plants them and checkNoSecret looks for them.
const QString kToken = QStringLiteral("T-report-9f3e-secret-session");
const QString kPassword = QStringLiteral("pw-stored-7d1c-secret");

// A widget with a picture that a screenshot can be recognised by.
class PaintedWindow : public QWidget
{
public:
    // The size is fixed so that the size of the screenshot can be checked against it.
    PaintedWindow() { resize(800, 600); }

protected:
    // The whole area gets one colour, so the pixel in the middle identifies the window wherever
    // the form crops or scales nothing away.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(200, 30, 30));
    }
};

// The entries of a zip archive given as bytes.
QMap<QString, QByteArray> unpacked(const QByteArray& zip)
{
    // The map stays empty when the archive cannot be written or unzipped. The callers compare the
    // list of names, so such a failure shows up there as a missing entry.
    QMap<QString, QByteArray> entries;
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("body.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return entries;
    file.write(zip);
    // Closing flushes the buffered bytes; the archive has to be complete on disk before ZipManager
    // opens it by its path.
    file.close();
    const QString folder = dir.filePath(QStringLiteral("out"));
    ZipManager manager(archive);
    if (!manager.unzip(folder))
        return entries;
    // Only files directly in the output folder are listed, so an entry packed inside a subfolder
    // would be absent from the result.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile entry(QDir(folder).filePath(name));
        if (entry.open(QIODevice::ReadOnly))
            entries.insert(name, entry.readAll());
    }
    return entries;
}

// A value of the user row of a database file.
QString userColumn(const QString& database, const QString& column)
{
    // A connection of its own keeps this check apart from the connection that the program holds.
    // The name is fixed, so it has to be removed again before the next call.
    const QString connection = QStringLiteral("report-check");
    // A NULL value, a failed query and a file that does not open all give an empty string. A test
    // that expects an empty column therefore also reads a filled column of the same file.
    QString value;
    {
        // The inner block destroys the query and the database handle before removeDatabase runs;
        // Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery query(db);
            // A column name cannot be bound as an SQL parameter, so it is put into the text. The
            // callers pass fixed names.
            if (query.exec(QStringLiteral("SELECT %1 FROM ZUSER WHERE Z_PK = 1").arg(column)) && query.next())
                value = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return value;
}

int annotationCount(const QString& database)
{
    const QString connection = QStringLiteral("report-count");
    // -1 marks a failed read and differs from an empty table, which gives 0. The crash report test
    // first requires a count above 0, so two failed reads cannot pass as equal counts.
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM ZANNOTATION")) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

} // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a data-driven
// one, so each run gets its own user, server, client and current directory. A test prepares files
// and server answers, drives a sender or a form, and then reads what the server recorded. The two
// senders use different routes: the problem report is posted, the crash report is put.
class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Problem report sender.
    void coordinatorKeepsOneEntryPerName();
    void reportWithBothAttachments();
    void pageCacheSize_data();
    void pageCacheSize();
    void connectionType_data();
    void connectionType();
    void refusedReportSendsNoAttachment();
    void failedAttachmentsStillComplete();
    void unreadableScreenshotStillSendsTheLog();
    void twoReportsInFlight();
    void nothingToAttach();

    // Problem report form.
    void formTextsAndScreenshot();
    void formSendRules();

    // Crash report.
    void crashReportOfASignedInUser();
    void anonymousUserGivesAnEmail();
    void declinedReportSendsNothing_data();
    void declinedReportSendsNothing();
    void withoutLogOnlyTheDocument();
    void withoutDatabaseNoDbUpload();
    void failedUploadClosesTheForm_data();
    void failedUploadClosesTheForm();
    void tailOfTheLog_data();
    void tailOfTheLog();

private:
    // Without this call the crash report has the account "anonymous"; with it, the given user
    // name.
    void signIn(const QString& user);
    void writeLog(int lines);
    // This is the log that both senders read. writeLog fills it, and one test removes it to see
    // what is sent without a log.
    QString logPath() const
    {
        return pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("debuglog.txt"));
    }
    QString screenshotFile() const;
    // The star stands for one path segment: with two attachments sent, this list still has one
    // entry, because their paths go on after the report's id.
    QList<RecordedRequest> reportPosts() const { return m_api->requests("POST", QStringLiteral("/api/v5/reports/*")); }
    QList<RecordedRequest> attachments() const
    {
        return m_api->requests("POST", QStringLiteral("/api/v5/reports/*/attachments/*"));
    }
    // The pattern covers the document, the traceback and the database alike, so the list holds
    // them together in the order of their arrival.
    QList<RecordedRequest> crashPuts() const
    {
        return m_api->requests("PUT", pgr::test::standinanalytics::reportPattern());
    }
    // Runs the crash form as the user answers it: description, e-mail, then "Si".
    void answerCrashForm(ErrorFormDialog& dialog, const QString& description, const QString& email = QString());
    // A failed QVERIFY in a helper returns from the helper only. The calling test is marked as
    // failed but goes on with its next line.
    void checkNoSecret(const QByteArray& bytes);

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<StandInServer> m_api;
    // Globals::apiManager points to this object without owning it, so the pointer has to be
    // cleared before the client is destroyed.
    std::unique_ptr<ApiV5Manager> m_client;
    std::unique_ptr<QTemporaryDir> m_current;
    // Kept so that cleanup can leave the temporary folder before that folder is removed.
    QString m_previousCurrent;
};

void TestReports::init()
{
    m_user = std::make_unique<pgr::test::TempUser>(QStringLiteral("mario"));
    QVERIFY(m_user->opened());
    m_api = std::make_unique<StandInServer>();
    // These are the default answers. A test that needs another one registers it later for the same
    // pattern, and that one is then used.
    pgr::test::installApiRoutes(*m_api);
    pgr::test::installReportRoutes(*m_api);
    // The client takes its base address from the server, so the server has to exist first.
    m_client = std::make_unique<ApiV5Manager>(m_api->url(QStringLiteral("/api/v5/")), nullptr);
    Globals::apiManager = m_client.get();
    // The program's folder, read-only once installed, is the current directory.
    m_current = std::make_unique<QTemporaryDir>();
    m_previousCurrent = QDir::currentPath();
    QDir::setCurrent(m_current->path());
    // Reading and entering stay allowed while writing does not, as in an installed program's
    // folder. Code that tries to create a file there by a relative path is meant to fail.
    QFile::setPermissions(m_current->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The medium source and the architecture are static and would outlive the test that set them.
    // Clearing both here keeps connectionType and pageCacheSize from affecting the tests that
    // follow.
    ReportManager::setTransportMediumSource({});
    ReportManager::setCpuArchitecture(QString());
}

void TestReports::cleanup()
{
    // Nothing was ever written beside the program.
    QCOMPARE(QDir(m_current->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The process moves out first, because some platforms refuse to remove a folder that is a
    // current directory. Then write permission is given back, and only then does QTemporaryDir
    // delete the folder.
    QDir::setCurrent(m_previousCurrent);
    QFile::setPermissions(m_current->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_current.reset();
    // The global pointer goes first so that it never refers to a destroyed client, then the
    // client, and then the server it talks to.
    Globals::apiManager = nullptr;
    m_client.reset();
    m_api.reset();
    m_user.reset();
}

void TestReports::signIn(const QString& user)
{
    QFile state(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state")));
    // Truncating makes the file hold just this name, whatever was in it before.
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    state.write(user.toUtf8());
    state.close();
    // The token is put both in the client's session and in the user's row below, so a report that
    // copied either of them would be caught.
    m_client->session()->setID(kToken);
    // Row 1 is also the row that the password update below and userColumn address by Z_PK.
    pgr::User row = pgr::User().findById(1);
    row.setUserName(user);
    row.setCredentialUserName(user);
    row.setUserRole(QStringLiteral("student"));
    // An arbitrary number that the problem report has to repeat as myo_userID.
    row.setMyoUserID(42);
    row.setCurrentSession(kToken);
    QVERIFY(row.save());
    // A database of an older version still holds the stored password.
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    // The value is placed directly between the quotes, which works because kPassword contains no
    // quote itself.
    QVERIFY(query.exec(QStringLiteral("UPDATE ZUSER SET ZCREDPASSWORD = '%1' WHERE Z_PK = 1").arg(kPassword)));
}

void TestReports::writeLog(int lines)
{
    QFile log(logPath());
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int n = 1; n <= lines; ++n)
        log.write(QStringLiteral("[2026-12-17 05:00:00] [Info] :0 - line %1\n").arg(n).toUtf8());
}

QString TestReports::screenshotFile() const
{
    // The file name matters: the attachment's address ends in the same "shot.jpg".
    const QString path = pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("shot.jpg"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(path, "JPG");
    return path;
}

// The search works on plain bytes and cannot see text inside compressed data. That is why the
// crash report test calls it again for the unpacked database.
void TestReports::checkNoSecret(const QByteArray& bytes)
{
    QVERIFY(!bytes.contains(kToken.toUtf8()));
    QVERIFY(!bytes.contains(kPassword.toUtf8()));
}

// ---- Problem report sender --------------------------------------------------

void TestReports::coordinatorKeepsOneEntryPerName()
{
    UploadCoordinator coordinator;
    QSignalSpy finished(&coordinator, &UploadCoordinator::uploadConnectionsFinished);
    // The name is registered twice on purpose: the second call adds nothing, and the pending list
    // keeps the order of first registration.
    coordinator.registerUpload(QStringLiteral("screenshot"));
    coordinator.registerUpload(QStringLiteral("screenshot"));
    coordinator.registerUpload(QStringLiteral("debuglog"));
    QCOMPARE(coordinator.pending(), (QList<QString>{"screenshot", "debuglog"}));
    // A name that was never registered changes nothing. Its failure is not recorded either, since
    // the final list names only the screenshot.
    coordinator.deregisterUpload(QStringLiteral("other"), false);
    QCOMPARE(finished.count(), 0);
    // One failed upload does not end the wait, because the log is still pending.
    coordinator.deregisterUpload(QStringLiteral("screenshot"), false);
    QCOMPARE(finished.count(), 0);
    // Removing the last pending name emits the signal once, with the names that failed: the
    // screenshot ended with false, the log with true.
    coordinator.deregisterUpload(QStringLiteral("debuglog"), true);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<QList<QString>>(), QList<QString>{"screenshot"});
    // The list is already empty here, but taking away a name that is gone must not announce the
    // end a second time.
    coordinator.deregisterUpload(QStringLiteral("debuglog"), true);
    QCOMPARE(finished.count(), 1);
}

void TestReports::reportWithBothAttachments()
{
    signIn(QStringLiteral("mario"));
    writeLog(20);
    // Two visible volumes and a hidden one: the report has to count 2 books, so the hidden one is
    // left out.
    for (const auto& [isbn, hidden] :
         {std::pair{"9788800000011", false}, {"9788800000028", false}, {"9788800000035", true}}) {
        pgr::Volume volume;
        volume.setIsbn(QLatin1String(isbn));
        volume.setTitle(QStringLiteral("Libro"));
        volume.setIsHidden(hidden);
        volume.setBookFormat(QStringLiteral("pagora"));
        QVERIFY(volume.save());
    }
    const QString shot = screenshotFile();
    const QVariantMap view{{QStringLiteral("name"), QStringLiteral("MasterWidget")},
                           {QStringLiteral("payload"), QVariantMap{{QStringLiteral("page"), QStringLiteral("12")}}}};
    // The third argument is the path of the picture to attach; the last one asks for the log.
    ReportManager manager(QStringLiteral("La pagina non si apre"), view, shot, true);
    QSignalSpy complete(&manager, &ReportManager::sendingComplete);
    QSignalSpy error(&manager, &ReportManager::sendingError);
    manager.send();
    // The wait runs the event loop and returns true only for a signal emitted during it, so
    // completion has to come after send has returned. It also comes after the attachments, which
    // are counted below without another wait.
    QVERIFY(complete.wait(10000));
    QCOMPARE(error.count(), 0);

    QCOMPARE(reportPosts().size(), 1);
    const RecordedRequest post = reportPosts().first();
    // The report's id is chosen on this side and appears twice, in the address and in the
    // document.
    QCOMPARE(post.path, QStringLiteral("/api/v5/reports/") + manager.reportId());
    QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject report = post.jsonBody();
    // QJsonObject returns its keys in sorted order. Comparing the whole list makes an extra field
    // fail as well as a missing one.
    QCOMPARE(report.keys(), (QStringList{"application", "device", "id", "message", "user"}));
    QCOMPARE(report.value("id").toString(), manager.reportId());
    QCOMPARE(report.value("message").toString(), QStringLiteral("La pagina non si apre"));
    const QJsonObject user = report.value("user").toObject();
    QCOMPARE(user.keys(), (QStringList{"active_cloud_state_id", "myo_userID", "number_of_books", "role", "username"}));
    QCOMPARE(user.value("username").toString(), QStringLiteral("mario"));
    QCOMPARE(user.value("role").toString(), QStringLiteral("student"));
    QCOMPARE(user.value("myo_userID").toInt(), 42);
    QCOMPARE(user.value("number_of_books").toInt(), 2);
    QCOMPARE(user.value("active_cloud_state_id").toString(), QString());
    const QJsonObject device = report.value("device").toObject();
    QCOMPARE(device.keys(),
             (QStringList{"available_disk_space", "connection_status", "connection_type", "cpu_architecture",
                          "is_power_save_mode_active", "model", "operating_system", "platform", "ram"}));
    QCOMPARE(device.value("platform").toString(), QStringLiteral("desktop"));
    QCOMPARE(device.value("model").toString(), QString());
    // The default is true, so a field that is missing or not a boolean fails here instead of
    // passing as false.
    QCOMPARE(device.value("is_power_save_mode_active").toBool(true), false);
    const QJsonObject application = report.value("application").toObject();
    QCOMPARE(application.value("current_view").toObject().value("payload").toObject().value("page").toString(),
             QStringLiteral("12"));
    QCOMPARE(application.value("current_view").toObject().value("name").toString(), QStringLiteral("MasterWidget"));
    checkNoSecret(post.body);

    // Then the screenshot and the log archive.
    const QList<RecordedRequest> sent = attachments();
    // The two uploads may arrive in either order, so each is looked up by its address below and
    // not by its position.
    QCOMPARE(sent.size(), 2);
    const QString prefix = QStringLiteral("/api/v5/reports/%1/attachments/").arg(manager.reportId());
    const RecordedRequest picture = m_api->last(prefix + QStringLiteral("shot.jpg"));
    QCOMPARE(picture.header("Content-Type"), QByteArray("image/jpeg"));
    QFile shotFile(shot);
    QVERIFY(shotFile.open(QIODevice::ReadOnly));
    // The picture has to arrive byte for byte, without being encoded again.
    QCOMPARE(picture.body, shotFile.readAll());
    const RecordedRequest archive = m_api->last(prefix + QStringLiteral("debuglog.zip"));
    const QMap<QString, QByteArray> log = unpacked(archive.body);
    QCOMPARE(log.keys(), QStringList{"debuglog.txt"});
    QVERIFY(log.value("debuglog.txt").contains("line 20\n"));
    for (const RecordedRequest& request : sent)
        checkNoSecret(request.body);
    // The log's archive does not stay behind.
    QVERIFY(!QFile::exists(pgr::ResourceManager().getTmpDir().filePath(QStringLiteral("debuglog.zip"))));
}

// An empty stored value means that no setting is written, so the architecture decides: 6 for
// x86_64 and 1 for i386. A stored "3" wins over the 6 of x86_64, and a stored text that is no
// number gives 0, not the architecture's default.
void TestReports::pageCacheSize_data()
{
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("size");
    QTest::newRow("x86_64") << "x86_64" << QString() << 6;
    QTest::newRow("i386") << "i386" << QString() << 1;
    QTest::newRow("stored") << "x86_64"
                            << "3" << 3;
    QTest::newRow("not a number") << "i386"
                                  << "abc" << 0;
}

void TestReports::pageCacheSize()
{
    QFETCH(QString, architecture);
    QFETCH(QString, stored);
    QFETCH(int, size);
    ReportManager::setCpuArchitecture(architecture);
    if (!stored.isEmpty())
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::pageCacheMaxSize), stored);
    // Nothing is sent here: getReport gives the document without a request.
    ReportManager manager(QStringLiteral("x"), {}, QString(), false);
    // The default of -1 is expected by no row, so a missing field cannot be taken for the 0 of the
    // last row.
    QCOMPARE(manager.getReport().object().value("application").toObject().value("page_cache_max_size").toInt(-1), size);
}

void TestReports::connectionType_data()
{
    // The enum value travels as an int and is turned back in the test.
    QTest::addColumn<int>("medium");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("type");
    using Medium = QNetworkInformation::TransportMedium;
    QTest::newRow("ethernet") << int(Medium::Ethernet) << true << "ethernet";
    QTest::newRow("wifi") << int(Medium::WiFi) << true << "wifi";
    QTest::newRow("cellular") << int(Medium::Cellular) << true << "cellular";
    // A known medium that the report has no word for gives an empty type, even when online.
    QTest::newRow("bluetooth") << int(Medium::Bluetooth) << true << "";
    // Without a known medium the online state decides: online is reported as ethernet, offline as
    // an empty type.
    QTest::newRow("unknown online") << int(Medium::Unknown) << true << "ethernet";
    QTest::newRow("unknown offline") << int(Medium::Unknown) << false << "";
}

void TestReports::connectionType()
{
    QFETCH(int, medium);
    QFETCH(bool, online);
    QFETCH(QString, type);
    // The medium is captured by value because the source is stored beyond this function; init
    // clears it before the next run.
    ReportManager::setTransportMediumSource([medium] { return QNetworkInformation::TransportMedium(medium); });
    // The status in the report follows the client's online flag and is independent of the medium.
    m_client->setOnline(online);
    ReportManager manager(QStringLiteral("x"), {}, QString(), false);
    QCOMPARE(manager.connectionType(), type);
    const QJsonObject device = manager.getReport().object().value("device").toObject();
    QCOMPARE(device.value("connection_type").toString(), type);
    QCOMPARE(device.value("connection_status").toString(),
             online ? QStringLiteral("online") : QStringLiteral("offline"));
}

void TestReports::refusedReportSendsNoAttachment()
{
    // This replaces the answer for the report itself. The attachments have a longer path and keep
    // their normal route, so a request sent there would still be recorded.
    m_api->answer("POST", QStringLiteral("/api/v5/reports/*"),
                  CannedAnswer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("x")}}, 500));
    writeLog(3);
    ReportManager manager(QStringLiteral("x"), {}, screenshotFile(), true);
    QSignalSpy complete(&manager, &ReportManager::sendingComplete);
    QSignalSpy error(&manager, &ReportManager::sendingError);
    manager.send();
    QVERIFY(error.wait(10000));
    // The signal carries the message from the body of the server's answer.
    QCOMPARE(error.first().first().toString(), QStringLiteral("x"));
    QCOMPARE(complete.count(), 0);
    // The coordinator exists only once attachments are being sent, so a refused report leaves it
    // null.
    QVERIFY(!manager.coordinator());
    QCOMPARE(attachments().size(), 0);
}

void TestReports::failedAttachmentsStillComplete()
{
    // Here the report is accepted and both uploads are refused. The user's message has arrived, so
    // this counts as complete and not as an error; the coordinator keeps the names that failed.
    m_api->answer("POST", QStringLiteral("/api/v5/reports/*/attachments/*"), CannedAnswer::empty(500));
    writeLog(3);
    ReportManager manager(QStringLiteral("x"), {}, screenshotFile(), true);
    QSignalSpy complete(&manager, &ReportManager::sendingComplete);
    QSignalSpy error(&manager, &ReportManager::sendingError);
    manager.send();
    QVERIFY(complete.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(attachments().size(), 2);
    // In the order they ended: both, either way round.
    QList<QString> failed = manager.coordinator()->failed();
    // Sorting removes the dependence on which upload ended first.
    std::sort(failed.begin(), failed.end());
    QCOMPARE(failed, (QList<QString>{"debuglog", "screenshot"}));
}

void TestReports::unreadableScreenshotStillSendsTheLog()
{
    writeLog(3);
    // The path is not empty, so a screenshot was asked for, but no such file exists. It is
    // recorded as failed without a request, and the log still goes out. An empty path would mean
    // that no screenshot is wanted.
    ReportManager manager(QStringLiteral("x"), {}, m_user->home() + QStringLiteral("/missing.jpg"), true);
    QSignalSpy complete(&manager, &ReportManager::sendingComplete);
    manager.send();
    QVERIFY(complete.wait(10000));
    QCOMPARE(attachments().size(), 1);
    QVERIFY(attachments().first().path.endsWith(QStringLiteral("/attachments/debuglog.zip")));
    QCOMPARE(manager.coordinator()->failed(), QList<QString>{"screenshot"});
}

void TestReports::twoReportsInFlight()
{
    // The first report is answered after the second, which the server refuses.
    m_api->route("POST", QStringLiteral("/api/v5/reports/*"), [](const RecordedRequest& request) {
        // Both reports share one route, so the answer is chosen by the message in the document.
        if (request.jsonBody().value(QStringLiteral("message")).toString() == QLatin1String("first"))
            return CannedAnswer::json(QJsonObject(), 201).after(400);
        // This refusal is immediate, while the first report's answer is held back for 400 ms, so
        // the answers come in the reverse order of the sending.
        return CannedAnswer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("y")}}, 500);
    });
    ReportManager first(QStringLiteral("first"), {}, QString(), false);
    ReportManager second(QStringLiteral("second"), {}, QString(), false);
    QSignalSpy firstComplete(&first, &ReportManager::sendingComplete);
    QSignalSpy firstError(&first, &ReportManager::sendingError);
    QSignalSpy secondComplete(&second, &ReportManager::sendingComplete);
    QSignalSpy secondError(&second, &ReportManager::sendingError);
    // Both managers send through the same global client. The test shows that each one reacts to
    // its own reply and not to that of the other.
    first.send();
    second.send();
    QVERIFY(secondError.wait(10000));
    // At this point the second report has failed and the first is still waiting, so neither signal
    // of the first may have come.
    QCOMPARE(firstError.count(), 0);
    QCOMPARE(firstComplete.count(), 0);
    QVERIFY(firstComplete.wait(10000));
    QCOMPARE(firstError.count(), 0);
    QCOMPARE(secondComplete.count(), 0);
    QCOMPARE(secondError.count(), 1);
    // The "y" can only come from the server's answer, since the report's own text is "second".
    QCOMPARE(secondError.first().first().toString(), QStringLiteral("y"));
}

void TestReports::nothingToAttach()
{
    // With no picture and no log the report is complete as soon as it is accepted, and no
    // coordinator is made.
    ReportManager manager(QStringLiteral("x"), {}, QString(), false);
    QSignalSpy complete(&manager, &ReportManager::sendingComplete);
    manager.send();
    QVERIFY(complete.wait(10000));
    QVERIFY(!manager.coordinator());
    QCOMPARE(attachments().size(), 0);
    // The login types 0, 1 and 3 have names; 2 has none and gives an empty string.
    QCOMPARE(ReportManager::getLoginTypeFromFromInt(0), QStringLiteral("pagora"));
    QCOMPARE(ReportManager::getLoginTypeFromFromInt(1), QStringLiteral("orvessa"));
    QCOMPARE(ReportManager::getLoginTypeFromFromInt(3), QStringLiteral("vorsa_digitale"));
    QCOMPARE(ReportManager::getLoginTypeFromFromInt(2), QString());
}

// ---- Problem report form ----------------------------------------------------

void TestReports::formTextsAndScreenshot()
{
    PaintedWindow window;
    window.show();
    // The form takes its picture of the window while it is constructed, so the window has to be on
    // screen before that.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString path;
    {
        // The block ends the form's life early so that the removal of its picture can be checked
        // afterwards; the path is kept outside for that.
        ErrorReporting form(&window);
        path = form.screenshotPath();
        QVERIFY(path.startsWith(pgr::ResourceManager().getTmpDir().absolutePath() +
                                QStringLiteral("/ErrorReportingScreenshot_")));
        QVERIFY(path.endsWith(QStringLiteral(".jpg")));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage picture = reader.read();
        // The picture is measured in device pixels: a window of 800 by 600 with a ratio of 2 gives
        // 1600 by 1200.
        QCOMPARE(picture.size(), window.size() * window.devicePixelRatio());
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // JPEG changes colours slightly, so the limits leave room around the painted red of 200
        // and green of 30.
        QVERIFY(middle.red() > 150 && middle.green() < 80);

        Ui_ErrorReporting* ui = form.form();
        QCOMPARE(ui->label->text(), QStringLiteral("SEGNALA UN PROBLEMA"));
        QCOMPARE(ui->screenShotCheck->text(), QStringLiteral("Includi Screenshot"));
        QCOMPARE(ui->debuglogCheck->text(), QStringLiteral("Includi i log di sistema"));
        QCOMPARE(ui->sendButton->text(), QStringLiteral("INVIA"));
        QVERIFY(ui->label_2->text().contains(QStringLiteral("acquisiremo l\u2019immagine della pagina")));
        // The picture already exists on disk, but getFile offers it only after the user has ticked
        // the box.
        QVERIFY(!ui->screenShotCheck->isChecked());
        QCOMPARE(form.getFile(), QString());
        ui->screenShotCheck->setChecked(true);
        QCOMPARE(form.getFile(), path);
        form.setGeometry(window.rect());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // isHidden asks whether the view itself was hidden, whatever its parent does. It stays
        // hidden even with the box ticked and the form on screen.
        QVERIFY(ui->screenView->isHidden());
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("reports_form"));
    }
    // The picture goes with the form.
    QVERIFY(!QFile::exists(path));
}

void TestReports::formSendRules()
{
    PaintedWindow window;
    ErrorReporting form(&window);
    QSignalSpy send(&form, &ErrorReporting::sendRequested);
    QSignalSpy incomplete(&form, &ErrorReporting::formUncompleteError);
    QSignalSpy close(&form, &ErrorReporting::closeWindowRequested);
    // The message is still empty, so the click reports an incomplete form, and the button stays
    // enabled for another try.
    QTest::mouseClick(form.form()->sendButton, Qt::LeftButton);
    QCOMPARE(incomplete.count(), 1);
    QCOMPARE(send.count(), 0);
    QVERIFY(form.form()->sendButton->isEnabled());
    // Only an empty text is refused. Blanks and line feeds count as a message and are handed on
    // untrimmed.
    form.form()->messageText->setPlainText(QStringLiteral("  \n "));
    QTest::mouseClick(form.form()->sendButton, Qt::LeftButton);
    QCOMPARE(send.count(), 1);
    QCOMPARE(incomplete.count(), 1);
    // The button is disabled after a valid send, so a second click cannot request the same report
    // again.
    QVERIFY(!form.form()->sendButton->isEnabled());
    QCOMPARE(form.text(), QStringLiteral("  \n "));
    form.form()->debuglogCheck->setChecked(true);
    // Each box is read on its own: ticking the log does not include the screenshot.
    QVERIFY(form.hasToIncludeDebuglog());
    QVERIFY(!form.hasToIncludeScreenshot());
    // The close button asks for closing through a signal.
    QTest::mouseClick(form.form()->closeButton, Qt::LeftButton);
    QCOMPARE(close.count(), 1);
}

// ---- Crash report -------------------------------------------------------------

void TestReports::answerCrashForm(ErrorFormDialog& dialog, const QString& description, const QString& email)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.description()->setPlainText(description);
    // The address is typed as key events, as a user would do it. Without one the field is left
    // alone, which suits a signed-in user, whose e-mail frame is hidden.
    if (!email.isEmpty())
        QTest::keyClicks(dialog.emailEdit(), email);
    QAbstractButton* yes = dialog.buttonBox()->button(QDialogButtonBox::Yes);
    QCOMPARE(yes->text(), QStringLiteral("Si"));
    // The click returns once the report has gone (or failed).
    QTest::mouseClick(yes, Qt::LeftButton);
}

void TestReports::crashReportOfASignedInUser()
{
    signIn(QStringLiteral("mario"));
    // The log is longer than the 100 lines of the tail, so the cut can be seen in the document
    // while the full log goes into the archive.
    writeLog(150);
    // The note gives the database some content of the user, to show that the sent copy keeps it
    // and loses only the secrets.
    pgr::Annotation note;
    note.setPgrId(QStringLiteral("a1b2"));
    note.setAnnotationType(QStringLiteral("note"));
    note.setText(QStringLiteral("da tenere"));
    QVERIFY(note.save(QDateTime::currentDateTimeUtc()));
    const QString database = pgr::DbConfig::getInstance()->getBaseDirectory().filePath(QStringLiteral("pagora.sqlite"));
    const int annotations = annotationCount(database);
    QVERIFY(annotations > 0);

    // The report refers to the dialog, so the dialog is declared first and is destroyed last.
    ErrorFormDialog dialog;
    Report report(&dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Errore"));
    QCOMPARE(dialog.heading(), QStringLiteral("Aiutaci a migliorare PagoraX:"));
    // There is no close button in the title bar: the question is answered with the buttons or with
    // Escape.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(report.account(), QStringLiteral("mario"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    answerCrashForm(dialog, QStringLiteral("Si è chiuso da solo"));
    pgr::test::keepPicture(dialog.grab().toImage(), QStringLiteral("reports_crashform"));
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.emailFrame()->isHidden());
    QCOMPARE(dialog.result()->text(),
             QStringLiteral("Sto inviando la tua segnalazione. Grazie per il tuo prezioso aiuto."));

    const QList<RecordedRequest> puts = crashPuts();
    // The uploads follow a fixed order: the document, then the log as "traceback", then the
    // database.
    QCOMPARE(puts.size(), 3);
    // The double slash is part of the expected address.
    const QString base = QStringLiteral("/api/v5//report/") + report.reportId();
    QCOMPARE(puts.at(0).path, base);
    QCOMPARE(puts.at(1).path, base + QStringLiteral("/traceback"));
    QCOMPARE(puts.at(2).path, base + QStringLiteral("/db"));
    for (const RecordedRequest& put : puts) {
        QCOMPARE(put.header("User-Agent"), QByteArray("PagoraX"));
        // These requests carry no authorization, so a crash report does not give away the session
        // in its headers.
        QVERIFY(!put.hasHeader("Authorization"));
        checkNoSecret(put.body);
    }
    const QJsonObject document = puts.at(0).jsonBody();
    // The count pins the number of fields, so adding one to the document needs a change here too.
    QCOMPARE(document.size(), 13);
    QCOMPARE(document.value("message").toString(), QStringLiteral("Si è chiuso da solo"));
    QCOMPARE(document.value("account").toString(), QStringLiteral("mario"));
    QCOMPARE(document.value("platform").toString(), QStringLiteral("PagoraX"));
    // The value is a string. A JSON number 1 would come back from toString as an empty string and
    // fail.
    QCOMPARE(document.value("connectivity_type").toString(), QStringLiteral("1"));
    QCOMPARE(document.value("home_dir").toString(), pgr::ResourceManager().getPagoraUserHome("mario").absolutePath());
    QVERIFY(document.value("timestamp").isDouble());
    const QString tail = document.value("traceback_tail").toString();
    QCOMPARE(tail.count(QLatin1Char('\n')), 100);
    QVERIFY(tail.startsWith(QStringLiteral("[2026-12-17 05:00:00] [Info] :0 - line 51\n")));
    QVERIFY(tail.endsWith(QStringLiteral("line 150\n")));

    const QMap<QString, QByteArray> log = unpacked(puts.at(1).body);
    QCOMPARE(log.keys(), QStringList{"debuglog.txt"});
    QVERIFY(log.value("debuglog.txt").startsWith("[2026-12-17 05:00:00] [Info] :0 - line 1\n"));

    const QMap<QString, QByteArray> db = unpacked(puts.at(2).body);
    QCOMPARE(db.keys(), QStringList{"pagora.sqlite"});
    // The raw file is searched, not just its rows. SQLite can leave old values in unused parts of
    // its pages, so blanking a column alone would not be enough to pass.
    checkNoSecret(db.value("pagora.sqlite"));
    pgr::test::DatabaseFolder check;
    const QString copy = check.filePath(QStringLiteral("pagora.sqlite"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(db.value("pagora.sqlite"));
    // The file is closed so that all its bytes are on disk before SQLite opens it.
    out.close();
    QCOMPARE(userColumn(copy, QStringLiteral("ZCURR_SESSION")), QString());
    QCOMPARE(userColumn(copy, QStringLiteral("ZCREDPASSWORD")), QString());
    // This column comes from the same row of the same file, so its value shows that the two empty
    // results above were really read.
    QCOMPARE(userColumn(copy, QStringLiteral("ZCREDUSERNAME")), QStringLiteral("mario"));
    QCOMPARE(annotationCount(copy), annotations);
    // The user's own database keeps its row as it was.
    QCOMPARE(userColumn(database, QStringLiteral("ZCURR_SESSION")), kToken);

    // No copy of the database stays behind.
    const QDir tmp = pgr::ResourceManager().getTmpDir();
    // Both the finished archive and the working files have to be gone, since each would hold a
    // copy of the user's data.
    QVERIFY(!tmp.exists(QStringLiteral("pagora_report.zip")));
    QCOMPARE(tmp.entryList({QStringLiteral("crashreport-*")}, QDir::AllEntries), QStringList());
}

void TestReports::anonymousUserGivesAnEmail()
{
    writeLog(3);
    ErrorFormDialog dialog;
    Report report(&dialog);
    // signIn was not called, so no user name is known and the form asks for an address.
    QCOMPARE(report.account(), QStringLiteral("anonymous"));
    answerCrashForm(dialog, QString(), QStringLiteral("studente@example.org"));
    QVERIFY(!dialog.emailFrame()->isHidden());
    QCOMPARE(dialog.emailEdit()->placeholderText(), QStringLiteral("e-mail"));
    QVERIFY(!crashPuts().isEmpty());
    const QJsonObject document = crashPuts().first().jsonBody();
    // The typed address replaces "anonymous" as the account in the document, while the home folder
    // is still the one of "anonymous".
    QCOMPARE(document.value("account").toString(), QStringLiteral("studente@example.org"));
    QCOMPARE(document.value("message").toString(), QString());
    QCOMPARE(document.value("home_dir").toString(),
             pgr::ResourceManager().getPagoraUserHome(QStringLiteral("anonymous")).absolutePath());
}

// Both ways of refusing have to behave alike: the No button and the Escape key.
void TestReports::declinedReportSendsNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("No") << false;
    QTest::newRow("Escape") << true;
}

void TestReports::declinedReportSendsNothing()
{
    QFETCH(bool, escape);
    writeLog(3);
    ErrorFormDialog dialog;
    Report report(&dialog);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::No), Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog.isVisible());
    // Without a filter this counts requests of any kind, so nothing at all may have reached the
    // server.
    QCOMPARE(m_api->requests().size(), 0);
}

void TestReports::withoutLogOnlyTheDocument()
{
    QFile::remove(logPath());
    ErrorFormDialog dialog;
    Report report(&dialog);
    answerCrashForm(dialog, QStringLiteral("x"));
    QVERIFY(!dialog.isVisible());
    // One request means that the missing log also keeps the database from being sent, not just the
    // traceback. The tail in the document is then empty.
    QCOMPARE(crashPuts().size(), 1);
    QCOMPARE(crashPuts().first().jsonBody().value("traceback_tail").toString(), QString());
}

void TestReports::withoutDatabaseNoDbUpload()
{
    writeLog(3);
    const QString database = pgr::DbConfig::getInstance()->getBaseDirectory().filePath(QStringLiteral("pagora.sqlite"));
    const QString aside = database + QStringLiteral(".aside");
    // The database is moved aside only while the form is answered.
    QVERIFY(QFile::rename(database, aside));
    ErrorFormDialog dialog;
    Report report(&dialog);
    answerCrashForm(dialog, QStringLiteral("x"));
    // It is put back before the checks, because a failed check leaves the test at once and would
    // leave the file under the other name.
    QVERIFY(QFile::rename(aside, database));
    // The document and the log are still sent; only the database upload is dropped.
    QCOMPARE(crashPuts().size(), 2);
    QVERIFY(crashPuts().at(1).path.endsWith(QStringLiteral("/traceback")));
}

void TestReports::failedUploadClosesTheForm_data()
{
    QTest::addColumn<QString>("kind");
    // The first row answers with a 500; the second never answers, so only the sender's own timeout
    // can end the upload.
    QTest::newRow("error") << "error";
    QTest::newRow("silence") << "silence";
}

void TestReports::failedUploadClosesTheForm()
{
    QFETCH(QString, kind);
    writeLog(3);
    m_api->answer("PUT", pgr::test::standinanalytics::reportPattern(),
                  kind == QLatin1String("error") ? CannedAnswer::empty(500) : CannedAnswer::silence());
    ErrorFormDialog dialog;
    Report report(&dialog);
    // The upload runs during the click on "Si", so the limit has to be set before that. 300 ms
    // keeps the silent row short.
    report.setUploadTimeout(300);
    answerCrashForm(dialog, QStringLiteral("x"));
    QVERIFY(!dialog.isVisible());
    // The first failure ends the sequence: after the document neither the log nor the database is
    // tried, and the dialog still closes.
    QCOMPARE(crashPuts().size(), 1);
    QCOMPARE(pgr::ResourceManager().getTmpDir().entryList({QStringLiteral("crashreport-*")}, QDir::AllEntries),
             QStringList());
}

void TestReports::tailOfTheLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("tail");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("short") << QByteArray("a\nb\n") << "a\nb\n";
    // A last line without a line feed is kept as it is, and none is added.
    QTest::newRow("no final line feed") << QByteArray("a\nb") << "a\nb";
    // The length of 6 is given because the text would otherwise end at the zero byte. The tail
    // stops there: from "a", line feed, "b", zero, "c", line feed, only the part before the zero
    // is left.
    QTest::newRow("nul") << QByteArray("a\nb\0c\n", 6) << "a\nb";
    // The lines are numbered 0 to 100, one more than the limit. The first of them, "0" and its
    // line feed, is 2 bytes long, so mid(2) leaves the 100 lines from 1 to 100.
    QByteArray many;
    for (int n = 0; n < 101; ++n)
        many += QByteArray::number(n) + '\n';
    QTest::newRow("101 lines") << many << QString::fromLatin1(many.mid(2));
}

void TestReports::tailOfTheLog()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, tail);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("debuglog.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();
    QCOMPARE(Report::tracebackTail(file.fileName()), tail);
    // A missing file gives an empty tail, the same as an empty log.
    QCOMPARE(Report::tracebackTail(dir.filePath(QStringLiteral("none.txt"))), QString());
}

// The macro creates a QApplication, which the widgets of these tests need.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
