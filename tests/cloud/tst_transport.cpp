// The cloud transport: the requests of the "saves" and "resources" endpoints
// (address, method, headers, body), the list's answers and errors, the uploads
// and what never leaves the program (the token, files outside the user's folder).
#include "cloud/apimanager.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/logcapture.h"
#include "userdata/annotation.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>

using namespace pgr;
using pgr::net::ApiManager;
using pgr::test::CannedAnswer;

// Each test calls ApiManager, waits for a signal, then checks both ends: the request as the
// fixture's server received it (api) and what the fixture holds afterwards (cloud). QTest runs
// init and cleanup around each test and each data row, so no state or recorded request carries
// over from one to the next.
class TestTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;

    // Taken from the fixture's server, so the expected addresses follow wherever it listens.
    QString base() const { return m_fx->api->url(QStringLiteral("/api/v5/")).toString(); }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<pgr::test::CloudFixture>(); }
    void cleanup() { m_fx.reset(); }

    // An empty path marks an id that must be refused, for which resolveUrl gives an invalid URL.
    void addresses_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << "saves"
                              << ""
                              << "saves/";
        QTest::newRow("file") << "resources"
                              << "r-1"
                              << "resources/r-1";
        // Under the usual rules for relative URLs this id would leave saves/ and name /api/v5/x.
        QTest::newRow("climbing") << "saves"
                                  << "../x"
                                  << "";
        // A slash inside an id would add a path segment and so address something else.
        QTest::newRow("nested") << "resources"
                                << "a/b"
                                << "";
        // Unescaped, the question mark would end the path: the request would go to saves/s with
        // x=1 as its query.
        QTest::newRow("query") << "saves"
                               << "s?x=1"
                               << "";
    }
    void addresses()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, id);
        QFETCH(QString, path);
        const QUrl url = ApiManager::getInstance()->resolveUrl(endpoint, id);
        if (path.isEmpty()) {
            QVERIFY(!url.isValid());
            return;
        }
        QCOMPARE(url.toString(), base() + path);
    }

    void listIsAnAuthorisedGet()
    {
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
        // A spy records only what is emitted after it is made, so it has to exist before the
        // request starts.
        QSignalSpy success(ApiManager::getInstance(), &ApiManager::cloudSaveSuccess);
        ApiManager::getInstance()->cloudSaves();
        QVERIFY(success.wait());
        const auto request = m_fx->api->last(QStringLiteral("/api/v5/saves/"));
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + pgr::test::cloudToken.toUtf8());
        QVERIFY(!request.header("User-Agent").isEmpty());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The first emission's first argument is the whole answer; the list is under its "saves"
        // key.
        const QJsonArray saves = success.first().first().toJsonObject().value(QStringLiteral("saves")).toArray();
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().toObject().value(QStringLiteral("state_id")).toString(), QStringLiteral("s1"));
    }

    // A failure shows the server's own message if the body has one, otherwise a general text, so
    // that markup from an error page does not reach the user. A successful status with an
    // unreadable body still counts as success, with an empty object.
    void listAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << 403 << QByteArray(R"({"message":"m"})") << true << "m";
        QTest::newRow("html")
            << 500 << QByteArray("<html><body>Bad gateway</body></html>") << true
            << "Attenzione! Si è verificato un errore inaspettato.\n Aspetta qualche minuto e riprova.";
        QTest::newRow("not json") << 200 << QByteArray("<html>ok</html>") << false << "";
    }
    void listAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        // The type is text/html for the JSON row too, so the message has to be found from the body
        // and not from the declared type.
        m_fx->api->answer("GET", QStringLiteral("/api/v5/saves/"), CannedAnswer::raw(body, "text/html", status));
        QSignalSpy success(ApiManager::getInstance(), &ApiManager::cloudSaveSuccess);
        QSignalSpy failure(ApiManager::getInstance(), &ApiManager::cloudSaveFailed);
        ApiManager::getInstance()->cloudSaves();
        // Either signal ends the wait, so an unexpected outcome does not have to run into the
        // timeout.
        QTRY_COMPARE(success.size() + failure.size(), 1);
        if (fails) {
            QCOMPARE(failure.first().first().toString(), message);
        } else {
            QCOMPARE(success.first().first().toJsonObject(), QJsonObject());
        }
    }

    void documentPuts_data()
    {
        QTest::addColumn<bool>("incremental");
        QTest::newRow("whole") << false;
        QTest::newRow("update") << true;
    }
    void documentPuts()
    {
        QFETCH(bool, incremental);
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
        const QJsonObject document{
            {QStringLiteral("save"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Compiti")}}}};
        // The caller owns the reply. The spy can be connected after the call because the reply
        // finishes later, from the event loop.
        QNetworkReply* reply = ApiManager::getInstance()->cloudSave(QStringLiteral("s1"), document, incremental);
        QVERIFY(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const auto request = m_fx->api->last(QStringLiteral("/api/v5/saves/s1"));
        QCOMPARE(request.method, QByteArray("PUT"));
        // Both kinds travel as PUT; this header alone tells the server to treat the document as a
        // partial update.
        QCOMPARE(request.hasHeader("X-HTTP-Method-Override"), incremental);
        if (incremental)
            QCOMPARE(request.header("X-HTTP-Method-Override"), QByteArray("PATCH"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + pgr::test::cloudToken.toUtf8());
        QVERIFY(!request.header("User-Agent").isEmpty());
        // Compared byte for byte, so the indented layout is part of what is expected: the same
        // document in compact form would fail.
        QCOMPARE(request.body, QJsonDocument(document).toJson(QJsonDocument::Indented));
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("last_sync")).toString(),
                 QStringLiteral("1700000000"));
        delete reply;
    }

    void readAndDelete()
    {
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
        // With an id alone, cloudSave reads the state instead of writing it. The pointer is
        // declared before its spy, so the spy is destroyed first.
        std::unique_ptr<QNetworkReply> read(ApiManager::getInstance()->cloudSave(QStringLiteral("s1")));
        QSignalSpy readDone(read.get(), &QNetworkReply::finished);
        QVERIFY(readDone.wait());
        // The reading and the deletion share one address and last() gives the latest request
        // there, so these checks must come before the deletion is sent.
        QVERIFY(!m_fx->api->last(QStringLiteral("/api/v5/saves/s1")).hasHeader("X-HTTP-Method-Override"));
        QCOMPARE(m_fx->api->last(QStringLiteral("/api/v5/saves/s1")).method, QByteArray("GET"));
        std::unique_ptr<QNetworkReply> gone(ApiManager::getInstance()->deleteCloudState(QStringLiteral("s1")));
        QSignalSpy goneDone(gone.get(), &QNetworkReply::finished);
        QVERIFY(goneDone.wait());
        QCOMPARE(m_fx->api->last(QStringLiteral("/api/v5/saves/s1")).method, QByteArray("DELETE"));
        QVERIFY(!m_fx->cloud->hasState(QStringLiteral("s1")));
        // For an id that cannot form an address no request is made and the caller gets a null
        // reply, which it must check before use.
        QVERIFY(!ApiManager::getInstance()->cloudSave(QStringLiteral("../s1")));
        QVERIFY(!ApiManager::getInstance()->downloadResource(QStringLiteral("a/b")));
    }

    // A media clip's row carries "resources": the file is the one its link names.
    void uploadFollowsTheLink_data()
    {
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("file url") << true;
        QTest::newRow("plain path") << false;
    }
    void uploadFollowsTheLink()
    {
        QFETCH(bool, asUrl);
        const QString file = m_fx->tmp() + QStringLiteral("/clip-1.mp4");
        // The length is given because the zero bytes would otherwise end the text at once. The
        // literal is in two parts because the "f" would be read as a further hex digit of \x18.
        // Four bytes and eight make the 12.
        QByteArray bytes("\x00\x00\x00\x18"
                         "ftypmp42",
                         12);
        bytes += QByteArray(64, 'v');
        QVERIFY(pgr::test::cloudWrite(file, bytes));
        Annotation clip;
        clip.setAnnotationType(QStringLiteral("mediaclipping"));
        clip.setPgrId(QStringLiteral("clip-1"));
        clip.setLink(asUrl ? QUrl::fromLocalFile(file).toString() : file);
        QVERIFY(clip.save());
        QSignalSpy success(ApiManager::getInstance(), &ApiManager::uploadSuccess);
        ApiManager::getInstance()->uploadResource(QStringLiteral("clip-1"), QStringLiteral("resources"));
        QVERIFY(success.wait());
        // All 76 bytes must arrive unchanged, including the leading zeros.
        QCOMPARE(m_fx->cloud->resource(QStringLiteral("clip-1")), bytes);
        QCOMPARE(m_fx->cloud->resourceType(QStringLiteral("clip-1")), QByteArray("video/mp4"));
        QCOMPARE(m_fx->api->last(QStringLiteral("/api/v5/resources/clip-1")).header("Authorization"),
                 QByteArray("Bearer ") + pgr::test::cloudToken.toUtf8());
    }

    void uploadOfAClipPicture()
    {
        const QByteArray png = pgr::test::cloudPng(Qt::red);
        // No annotation is saved here: without a second argument the id alone leads to the
        // picture, c-1 to c-1.png in the clips folder.
        QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QStringLiteral("/c-1.png"), png));
        QSignalSpy success(ApiManager::getInstance(), &ApiManager::uploadSuccess);
        ApiManager::getInstance()->uploadResource(QStringLiteral("c-1"));
        QVERIFY(success.wait());
        QCOMPARE(m_fx->cloud->resource(QStringLiteral("c-1")), png);
        QCOMPARE(m_fx->cloud->resourceType(QStringLiteral("c-1")), QByteArray("image/png"));
    }

    // Nothing is sent: a missing picture, a file outside the user's folder.
    void uploadsThatFailAtOnce()
    {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("secret.png"));
        // The file really exists, so its upload fails for where it lies and not because it is
        // missing.
        QVERIFY(pgr::test::cloudWrite(outside, pgr::test::cloudPng(Qt::blue)));
        QSignalSpy error(ApiManager::getInstance(), &ApiManager::uploadError);
        ApiManager::getInstance()->uploadResource(QStringLiteral("missing"));
        // wait() counts only signals that arrive while it runs. The error must therefore come
        // through the event loop, after uploadResource has returned.
        QVERIFY(error.wait());
        ApiManager::getInstance()->uploadResource(QStringLiteral("outside"), outside);
        QVERIFY(error.wait());
        // A link that climbs out of the user's folder counts as outside too.
        ApiManager::getInstance()->uploadResource(QStringLiteral("climbing"),
                                                  m_fx->home() + QStringLiteral("/../../") +
                                                      QDir(m_fx->home()).relativeFilePath(outside));
        QVERIFY(error.wait());
        QCOMPARE(error.size(), 3);
        // The pattern covers every id under resources, so this shows that none of the three calls
        // reached the server.
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/resources/**")), 0);
    }

    // The token goes to the API's host only, and never to the log.
    void tokenStaysWithTheApi()
    {
        pgr::test::StandInServer other;
        other.answer("GET", QStringLiteral("/files/r9"), CannedAnswer::raw("bytes of r9"));
        m_fx->api->answer("GET", QStringLiteral("/api/v5/resources/r9"),
                          CannedAnswer::redirect(other.url(QStringLiteral("/files/r9"))));
        pgr::test::LogCapture log;
        // Debug output is switched on so that the requests are logged at all; the check for the
        // token would otherwise prove little.
        QLoggingCategory::setFilterRules(QStringLiteral("pgr.cloud.debug=true"));
        std::unique_ptr<QNetworkReply> reply(ApiManager::getInstance()->downloadResource(QStringLiteral("r9")));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait());
        // The reply follows the redirect itself and hands over the second server's bytes.
        QCOMPARE(reply->readAll(), QByteArray("bytes of r9"));
        QVERIFY(m_fx->api->last(QStringLiteral("/api/v5/resources/r9")).hasHeader("Authorization"));
        QVERIFY(!other.last(QStringLiteral("/files/r9")).hasHeader("Authorization"));
        QSignalSpy success(ApiManager::getInstance(), &ApiManager::cloudSaveSuccess);
        // A list request is made as well while the log is still captured, so the search for the
        // token covers both kinds of call.
        ApiManager::getInstance()->cloudSaves();
        QVERIFY(success.wait());
        // Filter rules hold for the whole process and would otherwise stay in force for later
        // tests.
        QLoggingCategory::setFilterRules(QString());
        // Finding the address shows that the capture worked, which gives the missing token below
        // its meaning.
        QVERIFY(log.contains(QStringLiteral("/api/v5/resources/r9")));
        QVERIFY(!log.contains(pgr::test::cloudToken));
    }
};

// No window system is needed, but the application object is: its event loop drives the network
// replies and the waits of the spies.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
