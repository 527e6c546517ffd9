#include "apifixture.h"
#include "foundation/deviceid.h"
#include "foundation/pgconfig.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using pgr::test::CannedAnswer;

class TestDownloads : public QObject
{
    Q_OBJECT

private:
    // Declared in the order init() builds them. Members are destroyed in reverse, so the client
    // goes before its servers here too, as in cleanup().
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;

private slots:
    void init();
    void cleanup();

    void coverFromTheMainRoot_data();
    void coverFromTheMainRoot();
    void signedInAddress();
    void signedInAddressFallsBack();
    void schoolPlatformAddresses();

    void reportSent();
    void reportRefused_data();
    void reportRefused();
    void screenshotAsRawBytes();
    void missingAttachmentSendsNothing();
    void failedDebugLogUpload();
};

void TestDownloads::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    // A failure here makes Qt Test skip the test function that would have followed.
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    // "T" is the token: the signed-in requests below are expected to carry it as "Bearer T".
    m_api = m_servers->client(QStringLiteral("T"));
}

void TestDownloads::cleanup()
{
    // Reverse order of init(): the client must be gone before the servers it talks to, and the
    // temporary user goes last.
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

void TestDownloads::coverFromTheMainRoot_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::newRow("relative path") << false;
    QTest::newRow("absolute address") << true;
}

// The client's server address is moved to a second server. A relative cover path must still go to
// the main server, while an absolute address is asked where it points.
void TestDownloads::coverFromTheMainRoot()
{
    QFETCH(bool, absolute);
    pgr::test::StandInServer other;
    // Both servers give the same bytes for the same path, so the body cannot tell which one was
    // asked. The request count on the expected target does.
    other.answer("GET", QStringLiteral("/covers/x.png"), CannedAnswer::raw("PNG", "image/png"));
    m_servers->main.answer("GET", QStringLiteral("/covers/x.png"), CannedAnswer::raw("PNG", "image/png"));
    // The address given on the command line does not move the covers.
    m_api->setServerURL(other.url(QStringLiteral("/api/v5/")));
    QNetworkReply* reply =
        m_api->downloadCover(absolute ? other.url(QStringLiteral("/covers/x.png")).toString() : "covers/x.png");
    // The reply finishes only once the event loop runs, so a spy made after the call still catches
    // the signal.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait());
    QCOMPARE(reply->readAll(), QByteArray("PNG"));
    reply->deleteLater();
    pgr::test::StandInServer& target = absolute ? other : m_servers->main;
    QCOMPARE(target.count(QStringLiteral("/covers/x.png")), 1);
    const pgr::test::RecordedRequest request = target.last(QStringLiteral("/covers/x.png"));
    // The client holds a token, but a cover request must not carry it.
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

void TestDownloads::signedInAddress()
{
    QSignalSpy answered(m_api.get(), &ApiV5Manager::autologgingLinkRequestFinished);
    // The input has blanks at both ends and one inside, an "&" and a non-ASCII letter. Unencoded,
    // the "&" would cut the value short and make "y" a second query item. The "è" becomes its two
    // UTF-8 bytes, %C3%A8.
    m_api->tryForAutologgingLinkFromUrl(QStringLiteral("  https://maps.example/a b?x=1&y=è  "));
    QVERIFY(answered.wait());
    const pgr::test::RecordedRequest request = m_servers->main.last(QStringLiteral("/api/v5/tokenizedUrl"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer T"));
    // Trimmed, every reserved character encoded, so that the address is one item.
    QCOMPARE(request.query.toString(QUrl::FullyEncoded),
             QStringLiteral("url=https%3A%2F%2Fmaps.example%2Fa%20b%3Fx%3D1%26y%3D%C3%A8"));
    QCOMPARE(request.queryItem(QStringLiteral("url")), QStringLiteral("https://maps.example/a b?x=1&y=è"));
    // The signal carries the signed address from the server's answer, not the address passed in.
    QCOMPARE(answered.first().first().toString(),
             QStringLiteral("https://signed.example/open?target=https://maps.example/a b?x=1&y=è"));
}

// A refusal still leads to autologgingLinkRequestFinished, with the caller's own address, so
// whoever waits for the signal gets something to open.
void TestDownloads::signedInAddressFallsBack()
{
    m_servers->main.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"), CannedAnswer::empty(401));
    QSignalSpy answered(m_api.get(), &ApiV5Manager::autologgingLinkRequestFinished);
    const QString address = QStringLiteral(" https://maps.example/ ");
    m_api->tryForAutologgingLinkFromUrl(address);
    QVERIFY(answered.wait());
    QCOMPARE(answered.first().first().toString(), address); // untrimmed, as passed
}

// The redirect address is built from the main server and must survive setServerURL(), which only
// moves the API address.
void TestDownloads::schoolPlatformAddresses()
{
    const QUrl redirect = m_api->vorsaDigitaleRedirectURL();
    QCOMPARE(redirect, m_servers->main.url(QStringLiteral("/usertokens/")));
    m_api->setServerURL(QUrl(QStringLiteral("https://elsewhere.example/api/v5/")));
    QCOMPARE(m_api->vorsaDigitaleRedirectURL(), redirect);

    // The stored address brings a query of its own. It is replaced, not extended: "old=1" goes,
    // and targetUrl and deviceId make two items rather than three.
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_startUrl"),
                                            QStringLiteral("https://school.example/login?old=1"));
    const QUrl start = m_api->vorsaDigitaleURL();
    QCOMPARE(start.host(), QStringLiteral("school.example"));
    QCOMPARE(start.path(), QStringLiteral("/login"));
    const QUrlQuery query(start);
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(query.queryItems().first().first, QStringLiteral("targetUrl"));
    QCOMPARE(query.queryItemValue(QStringLiteral("targetUrl")), redirect.toString());
    QCOMPARE(query.queryItemValue(QStringLiteral("deviceId")), getMachineId());
    // The same address must be readable by name through the Qt property system.
    QCOMPARE(m_api->property("vorsaDigitaleURL").toUrl(), start);
}

void TestDownloads::reportSent()
{
    QSignalSpy sent(m_api.get(), &ApiV5Manager::reportSentSuccessfully);
    const QJsonDocument document(QJsonObject{{QStringLiteral("description"), QStringLiteral("Non si apre")}});
    m_api->sendReport(QStringLiteral("r-1"), document);
    QVERIFY(sent.wait());
    const pgr::test::RecordedRequest request = m_servers->main.last(QStringLiteral("/api/v5/reports/r-1"));
    QCOMPARE(request.method, QByteArray("POST"));
    // Compared byte for byte, so the indented form is part of what is checked; compact JSON would
    // fail here.
    QCOMPARE(request.body, document.toJson(QJsonDocument::Indented));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer T"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

void TestDownloads::reportRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // The signal's text is the "message" value when the body is a JSON object that has one.
    // Otherwise it is empty, and the raw body is not passed on.
    QTest::newRow("server message") << QByteArray(R"({"message": "Troppi report"})") << "Troppi report";
    QTest::newRow("not JSON") << QByteArray("Bad gateway") << "";
    QTest::newRow("no message") << QByteArray(R"({"error": 1})") << "";
}

void TestDownloads::reportRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // All rows answer 502 and claim to be JSON, so only the body differs between them. The star
    // takes the place of the report id, here "r-2".
    m_servers->main.answer("POST", QStringLiteral("/api/v5/reports/*"),
                           CannedAnswer::raw(body, "application/json", 502));
    QSignalSpy error(m_api.get(), &ApiV5Manager::sendReportError);
    QSignalSpy sent(m_api.get(), &ApiV5Manager::reportSentSuccessfully);
    m_api->sendReport(QStringLiteral("r-2"), QJsonDocument(QJsonObject()));
    QVERIFY(error.wait());
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().first().toString(), message);
    // Runs the event loop a little longer, so that a late success signal would be counted.
    QTest::qWait(20);
    QCOMPARE(sent.count(), 0);
}

void TestDownloads::screenshotAsRawBytes()
{
    const QString path = m_user->path() + QStringLiteral("/shot.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The upload is compared with the file as saved, so a picture decoded and encoded again on the
    // way could show as a difference.
    const QByteArray bytes = file.readAll();

    QSignalSpy uploaded(m_api.get(), &ApiV5Manager::reportScreenshotUploadedSuccessfully);
    QSignalSpy sent(m_api.get(), &ApiV5Manager::reportSentSuccessfully);
    m_api->sendReportScreenshot(QStringLiteral("r-3"), path);
    QVERIFY(uploaded.wait());
    // The last part of the address is the file's own name, without its folder.
    const pgr::test::RecordedRequest request =
        m_servers->main.last(QStringLiteral("/api/v5/reports/r-3/attachments/shot.png"));
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(request.body, bytes);
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer T"));
    QTest::qWait(20);
    QCOMPARE(sent.count(), 0); // an attachment is not the report
}

void TestDownloads::missingAttachmentSendsNothing()
{
    QSignalSpy failed(m_api.get(), &ApiV5Manager::reportScreenshotUploadFailed);
    // Must come before the call. The test also fails if the expected warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Can't read Attachment")));
    m_api->sendReportScreenshot(QStringLiteral("r-4"), m_user->path() + QStringLiteral("/none.png"));
    // Checked without waiting: the failure is signalled before sendReportScreenshot() returns. The
    // wait that follows would reveal a second signal or a request sent after all.
    QCOMPARE(failed.count(), 1);
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(m_servers->main.requests().size(), 0);
}

void TestDownloads::failedDebugLogUpload()
{
    const QString path = m_user->path() + QStringLiteral("/debuglog.zip");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 zipped log");
    // Closing flushes the bytes to disk before the client opens the file by its path.
    file.close();
    m_servers->main.answer("POST", QStringLiteral("/api/v5/reports/*/attachments/*"), CannedAnswer::empty(500));
    QSignalSpy failed(m_api.get(), &ApiV5Manager::reportDebugLogUploadFailed);
    QSignalSpy uploaded(m_api.get(), &ApiV5Manager::reportDebugLogUploadedSuccessfully);
    m_api->sendReportDebugLog(QStringLiteral("r-5"), path);
    QVERIFY(failed.wait());
    QCOMPARE(uploaded.count(), 0);
    // The expected type is looked up for the same file, so the check follows the MIME database of
    // the machine instead of a fixed name.
    QCOMPARE(
        m_servers->main.last(QStringLiteral("/api/v5/reports/r-5/attachments/debuglog.zip")).header("Content-Type"),
        QMimeDatabase().mimeTypeForFile(path).name().toUtf8());
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"
