#include "apifixture.h"
#include "foundation/pgconfig.h"
#include "foundation/version.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using pgr::test::CannedAnswer;
using pgr::test::StandInServer;

namespace {

// Waits for the reply to finish; false on time-out.
bool apiWaitFinished(QNetworkReply* reply)
{
    // A finished reply does not emit its signal again, so waiting for it would use up the whole
    // time-out and report a failure.
    if (reply->isFinished())
        return true;
    // No event runs between the check above and this spy, so the signal cannot slip through
    // unseen.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(5000);
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A slot
// whose name ends in "_data" is not a test: it fills the table from which the slot of the same
// name is run, once per row.
class TestApiClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;

private slots:
    void init();
    void cleanup();

    void booksRequestsSinceTheLastList();
    void endpointsGoToTheirHosts();
    void serverUrlReplacesBothHosts();
    void messagesDispatchedByName();
    void resourceRepliesBelongToTheCaller();
    void timingAfterFailureAndSuccess();
    void redirects_data();
    void redirects();
    void largeResourceReadAsItComes();
    void authorisationOnlyForApiHosts();
    void resourceNamesArePathText_data();
    void resourceNamesArePathText();
    void dotSegmentsSendNothing_data();
    void dotSegmentsSendNothing();
    void tokenNeverLogged();
};

// A failed check in here makes Qt Test skip the test function, so the tests use both members
// without testing them for null.
void TestApiClient::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    QVERIFY(m_servers->fast.isListening() && m_servers->main.isListening());
}

// Runs after a failed test too. The members go in the reverse order of their making, and the
// clients, being locals of the tests, are gone by then.
void TestApiClient::cleanup()
{
    m_servers.reset();
    m_user.reset();
}

// Follows the "since" value through two downloads: the first has none to send, its answer stores
// 42, and the second sends that 42 back.
void TestApiClient::booksRequestsSinceTheLastList()
{
    auto api = m_servers->client(QStringLiteral("T"));
    QSignalSpy changed(api.get(), &ApiV5Manager::booksChanged);

    api->downloadBooks();
    QVERIFY(changed.wait());
    const pgr::test::RecordedRequest first = m_servers->fast.last(QStringLiteral("/api/v5/books"));
    QCOMPARE(first.method, QByteArray("GET"));
    QVERIFY(first.query.isEmpty());
    // The number is stored as text, and it is this entry that turns into the query of the next
    // request.
    QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("booksLastSync"), QString()), QStringLiteral("42"));
    QCOMPARE(api->books().size(), 1);
    // Each book points back to the client that fetched it.
    QCOMPARE(api->books().first().api.data(), api.get());

    api->downloadBooks();
    // The same spy serves again, since wait() wants a new emission and is not satisfied by the one
    // already counted.
    QVERIFY(changed.wait());
    const pgr::test::RecordedRequest second = m_servers->fast.last(QStringLiteral("/api/v5/books"));
    QCOMPARE(second.query.toString(), QStringLiteral("since=42"));
    QCOMPARE(second.header("Authorization"), QByteArray("Bearer T"));
    QCOMPARE(second.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(QString::fromUtf8(second.header("User-Agent")), getUserAgent());
    QCOMPARE(m_servers->main.count(QStringLiteral("/api/v5/books")), 0);
}

// Checks the choice of host twice: first on the addresses the client computes, then on a request
// that really goes out.
void TestApiClient::endpointsGoToTheirHosts()
{
    auto api = m_servers->client(QStringLiteral("T"));
    // The bare "books" list belongs to the fast host, while a resource below "books/" belongs to
    // the main one.
    QCOMPARE(api->getServerUrlFromEndPoint(QStringLiteral("books")), m_servers->fast.url("/api/v5/").toString());
    QCOMPARE(api->getServerUrlFromEndPoint(QStringLiteral("books/9788800000001/resource/volume.xml")),
             m_servers->main.url("/api/v5/").toString());
    // "users/me" shows that a slash alone does not send an endpoint to the main host.
    for (const char* endpoint : {"metadata", "config", "books", "sessions", "sessions-google", "users/me"})
        QCOMPARE(api->getServerUrlFromEndPoint(QString::fromLatin1(endpoint)),
                 m_servers->fast.url("/api/v5/").toString());
    // "booksX" shows that the match is on the whole name and not on how it begins.
    for (const char* endpoint : {"messages", "reports/1", "tokenizedUrl?url=x", "booksX"})
        QCOMPARE(api->getServerUrlFromEndPoint(QString::fromLatin1(endpoint)),
                 m_servers->main.url("/api/v5/").toString());

    // A metadata request with "since" 0 has no query; 42 gives the one item.
    QVERIFY(api->generateRequest(QStringLiteral("metadata"), false, 0).url().query().isEmpty());
    QCOMPARE(api->generateRequest(QStringLiteral("metadata"), false, 42).url().query(), QStringLiteral("since=42"));
    // Unauthorised requests carry no header at all, not even an empty one.
    QVERIFY(!api->generateRequest(QStringLiteral("config"), false, 0).hasRawHeader("Authorization"));

    QNetworkReply* reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("volume.xml"));
    QVERIFY(apiWaitFinished(reply));
    QCOMPARE(reply->readAll(), pgr::test::standinapi::resourceBody("9788800000001", "volume.xml"));
    reply->deleteLater();
    const pgr::test::RecordedRequest resource =
        m_servers->main.last(QStringLiteral("/api/v5/books/9788800000001/resource/volume.xml"));
    QCOMPARE(resource.header("Authorization"), QByteArray("Bearer T"));
    // The books list was not asked for in this test, so any hit below "books" here would be a
    // resource sent to the wrong host.
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/books/**")), 0);

    // An anonymous session sends "Bearer " and nothing after it.
    api->session()->setID(QString());
    QCOMPARE(api->generateRequest(QStringLiteral("books"), true, 0).rawHeader("Authorization"), QByteArray("Bearer "));
    reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("volume.xml"));
    QVERIFY(apiWaitFinished(reply));
    reply->deleteLater();
    // HTTP does not count blanks around a header value as part of it, so the "Bearer " set on the
    // request arrives as "Bearer".
    QCOMPARE(m_servers->main.last(QStringLiteral("/api/v5/books/**")).header("Authorization"), QByteArray("Bearer"));
}

// One address set by hand takes the place of both hosts: the list, normally on the fast one, and
// the resource, normally on the main one, must both reach the third server.
void TestApiClient::serverUrlReplacesBothHosts()
{
    StandInServer other;
    pgr::test::installApiRoutes(other, QStringLiteral("/other/api/v5/"));
    auto api = m_servers->client(QStringLiteral("T"));
    QSignalSpy urlChanged(api.get(), &ApiV5Manager::serverURLChanged);
    api->setServerURL(other.url(QStringLiteral("/other/api/v5/")));
    // Setting the address it already has must stay silent, hence one signal for two calls.
    api->setServerURL(other.url(QStringLiteral("/other/api/v5/")));
    QCOMPARE(urlChanged.count(), 1);

    QSignalSpy books(api.get(), &ApiV5Manager::booksChanged);
    api->downloadBooks();
    QVERIFY(books.wait());
    QNetworkReply* reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("base.zip"));
    QVERIFY(apiWaitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();

    QCOMPARE(other.count(QStringLiteral("/other/api/v5/books")), 1);
    // The token goes along to the new address, which therefore counts as a host of the API.
    QCOMPARE(other.last(QStringLiteral("/other/api/v5/books/**")).header("Authorization"), QByteArray("Bearer T"));
    // The zero counts prove that the old hosts are replaced, not asked in addition.
    QCOMPARE(m_servers->fast.count(QStringLiteral("/api/v5/**")), 0);
    QCOMPARE(m_servers->main.count(QStringLiteral("/api/v5/books/**")), 0);
}

// Sends one message of type "version" through the client and expects its text in the stored
// setting for that type.
void TestApiClient::messagesDispatchedByName()
{
    auto api = m_servers->client(QStringLiteral("T"));
    m_servers->main.answer("GET", QStringLiteral("/api/v5/messages"),
                           CannedAnswer::json(QJsonObject{
                               {QStringLiteral("timestamp"), 100},
                               {QStringLiteral("messages"),
                                QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("version")},
                                                       {QStringLiteral("time"), 10},
                                                       {QStringLiteral("message"), QStringLiteral("Nuova versione")},
                                                       {QStringLiteral("version"), QStringLiteral("99.0.0")}}}}}));
    QSignalSpy changed(api.get(), &ApiV5Manager::messageChanged);
    // Called by name through the meta-object, which reports failure if no such slot or invokable
    // method takes these arguments.
    QVERIFY(QMetaObject::invokeMethod(api.get(), "downloadMessages"));
    QVERIFY(changed.wait());
    const pgr::test::RecordedRequest request = m_servers->main.last(QStringLiteral("/api/v5/messages"));
    QCOMPARE(request.queryItem(QStringLiteral("filter")), QStringLiteral("all"));
    // The client holds a token, yet this endpoint is asked without it.
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("bookshelf_version_message"), QString()),
             QStringLiteral("Nuova versione"));
}

// A resource reply is the caller's to read and delete: the client must neither release it on
// finishing nor treat it as the answer of an endpoint.
void TestApiClient::resourceRepliesBelongToTheCaller()
{
    auto api = m_servers->client(QStringLiteral("T"));
    // A name that holds an endpoint name of the dispatcher is still the caller's.
    for (const QString& name : {QStringLiteral("volume.xml"), QStringLiteral("reports/messages.png")}) {
        // The guarded pointer turns null if anything deletes the reply, which is what the check
        // further down relies on.
        QPointer<QNetworkReply> reply = api->downloadResource(QStringLiteral("9788800000001"), name);
        // Would count a signal if "reports/messages.png" were taken for an answer of the "reports"
        // endpoint.
        QSignalSpy reportOk(api.get(), &ApiV5Manager::reportSentSuccessfully);
        QVERIFY(apiWaitFinished(reply));
        // Carries out any pending deleteLater() now. Without this a reply already marked for
        // deletion would still look alive on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(reply, "released by the client");
        QCOMPARE(reply->readAll(), pgr::test::standinapi::resourceBody(QStringLiteral("9788800000001"), name));
        QCOMPARE(reportOk.count(), 0);
        delete reply;
    }
}

// The sign of a timing tells the outcome: 0 for an endpoint not asked yet, negative after a
// failure, positive after a success.
void TestApiClient::timingAfterFailureAndSuccess()
{
    auto api = m_servers->client();
    QCOMPARE(api->getTiming().value(QStringLiteral("config")).toFloat(), 0.0f);
    // Has to be in place before the request, so that the first download of the configuration fails
    // with status 500.
    m_servers->fast.answer("GET", QStringLiteral("/api/v5/config"), CannedAnswer::empty(500));
    QSignalSpy error(api.get(), &ApiV5Manager::configError);
    api->downloadConfig();
    QVERIFY(error.wait());
    // The first argument of the first emission; Qt maps status 500 to this error.
    QCOMPARE(error.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::InternalServerError);
    // The dispatcher ends the stopwatch after the error signal.
    QTRY_VERIFY(api->getTiming().value(QStringLiteral("config")).toFloat() < 0);

    // With the failing route gone the next download succeeds, and its time must replace the
    // negative value.
    m_servers->fast.removeRoute("GET", QStringLiteral("/api/v5/config"));
    QSignalSpy changed(api.get(), &ApiV5Manager::configChanged);
    api->downloadConfig();
    QVERIFY(changed.wait());
    QVERIFY(api->getTiming().value(QStringLiteral("config")).toFloat() > 0);
    // A second endpoint stays at 0, so timings are kept apart by name.
    QCOMPARE(api->getTiming().value(QStringLiteral("books")).toFloat(), 0.0f);
}

// The status varies only for the other host; the row that stays on the API host shows the opposite
// outcome for the token.
void TestApiClient::redirects_data()
{
    QTest::addColumn<bool>("toOtherHost");
    QTest::addColumn<int>("status");
    QTest::newRow("302 to a download host") << true << 302;
    QTest::newRow("307 to a download host") << true << 307;
    QTest::newRow("302 on the API host") << false << 302;
}

// The client follows a redirect by itself, and the caller sees just the final answer. The token
// may follow to a host of the API but not to another one.
void TestApiClient::redirects()
{
    QFETCH(bool, toOtherHost);
    QFETCH(int, status);
    StandInServer download;
    download.answer("GET", QStringLiteral("/files/**"), CannedAnswer::raw("zip bytes"));
    m_servers->main.answer("GET", QStringLiteral("/files/**"), CannedAnswer::raw("zip bytes"));
    // A reference, so the checks below read the log of whichever server the file is really fetched
    // from.
    StandInServer& target = toOtherHost ? download : m_servers->main;
    // Replaces the resource answers of the main host, so it must come before the download starts.
    m_servers->main.answer("GET", QStringLiteral("/api/v5/books/*/resource/**"),
                           CannedAnswer::redirect(target.url(QStringLiteral("/files/base.zip")), status));

    auto api = m_servers->client(QStringLiteral("T"));
    QNetworkReply* reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("base.zip"));
    // Made after the request began, yet in time: the reply's signals for network traffic come once
    // the event loop runs, in the wait below.
    QSignalSpy redirected(reply, &QNetworkReply::redirected);
    QVERIFY(apiWaitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray("zip bytes"));
    // After a redirect the reply reports the address it ended at, not the one asked for.
    QCOMPARE(reply->url(), target.url(QStringLiteral("/files/base.zip")));
    QCOMPARE(redirected.count(), 1);
    reply->deleteLater();

    const pgr::test::RecordedRequest file = target.last(QStringLiteral("/files/base.zip"));
    // For the "download host" rows toOtherHost is true and the header must be missing; for the API
    // host row it must be there.
    QCOMPARE(file.hasHeader("Authorization"), !toOtherHost);
    QCOMPARE(QString::fromUtf8(file.header("User-Agent")), getUserAgent());
}

// Reads 3 MiB through a 64 KiB buffer, 48 times smaller, and across a redirect, so the body can
// arrive whole only if it is drained while it comes.
void TestApiClient::largeResourceReadAsItComes()
{
    QByteArray body(3 * 1024 * 1024, Qt::Uninitialized);
    // The values repeat every 251 bytes. As 65536 is not a multiple of 251 (the remainder is 25),
    // a block of 64 KiB lost, doubled or swapped with another changes the bytes and not just the
    // size.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    StandInServer download;
    download.answer("GET", QStringLiteral("/big.zip"), CannedAnswer::raw(body));
    m_servers->main.answer("GET", QStringLiteral("/api/v5/books/*/resource/base.zip"),
                           CannedAnswer::redirect(download.url(QStringLiteral("/big.zip"))));
    auto api = m_servers->client(QStringLiteral("T"));
    QNetworkReply* reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("base.zip"));
    // Qt stops reading from the network while this buffer is full, so without the reader connected
    // below the transfer would stall and the wait would time out.
    reply->setReadBufferSize(64 * 1024);
    QByteArray received;
    qint64 lastTotal = 0;
    connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64, qint64 total) { lastTotal = total; });
    QVERIFY(apiWaitFinished(reply));
    // Picks up whatever is still in the buffer once the reply has finished.
    received += reply->readAll();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received.size(), body.size());
    QVERIFY(received == body);
    // Qt reports a total of -1 when the size is unknown, so this also shows that the length of the
    // final answer, not of the redirect, reaches the caller.
    QCOMPARE(lastTotal, body.size());
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
    // Deleted at once because the connected lambdas refer to locals of this method and must not
    // run after it.
    delete reply;
}

// A host is known by scheme, name and port together, and a request to any other gets no token even
// when authorisation is asked for.
void TestApiClient::authorisationOnlyForApiHosts()
{
    auto api = m_servers->client(QStringLiteral("T"));
    QVERIFY(api->isApiHost(m_servers->fast.url(QStringLiteral("/x"))));
    QVERIFY(api->isApiHost(m_servers->main.url(QStringLiteral("/api/v5/books"))));
    QUrl otherPort = m_servers->main.url(QStringLiteral("/"));
    // Picks a port that differs from the server's whatever that one is: 2 if it is 1, otherwise 1.
    otherPort.setPort(otherPort.port() == 1 ? 2 : 1);
    QVERIFY(!api->isApiHost(otherPort));
    // Same port, but another scheme here and another host name on the next line. Names are
    // compared as written, so "localhost" does not match though it means the same machine.
    QVERIFY(!api->isApiHost(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_servers->main.port()))));
    QVERIFY(!api->isApiHost(QUrl(QStringLiteral("http://localhost:%1/").arg(m_servers->main.port()))));
    QVERIFY(!api->generateRequest(otherPort, true).hasRawHeader("Authorization"));
    QVERIFY(api->generateRequest(m_servers->main.url(QStringLiteral("/a")), true).hasRawHeader("Authorization"));
}

// Pairs a raw ISBN and name with the path expected on the wire. A slash in a name stays a
// separator, while characters with a meaning in URLs are escaped.
void TestApiClient::resourceNamesArePathText_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encodedPath");
    QTest::newRow("plain") << "9788800000001"
                           << "volume.xml"
                           << "/api/v5/books/9788800000001/resource/volume.xml";
    QTest::newRow("query and fragment") << "9788800000001"
                                        << "a?b#c.png"
                                        << "/api/v5/books/9788800000001/resource/a%3Fb%23c.png";
    // The percent sign is itself escaped, to "%25", so a name is never taken for text already
    // encoded.
    QTest::newRow("percent and blank") << "97888 01"
                                       << "100% pieno.png"
                                       << "/api/v5/books/97888%2001/resource/100%25%20pieno.png";
    QTest::newRow("sub-folder") << "9788800000001"
                                << "posters/p1.png"
                                << "/api/v5/books/9788800000001/resource/posters/p1.png";
    // Names that look like the place markers of QString::arg() must pass as plain text: "%1" goes
    // out as "%251".
    QTest::newRow("placeholders") << "%1"
                                  << "%2"
                                  << "/api/v5/books/%251/resource/%252";
}

void TestApiClient::resourceNamesArePathText()
{
    QFETCH(QString, isbn);
    QFETCH(QString, name);
    QFETCH(QString, encodedPath);
    auto api = m_servers->client(QStringLiteral("T"));
    QNetworkReply* reply = api->downloadResource(isbn, name);
    QVERIFY(reply);
    QVERIFY(apiWaitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), pgr::test::standinapi::resourceBody(isbn, name));
    reply->deleteLater();
    // Takes the last request whatever its path, so that a wrongly built path shows up in the
    // comparison instead of not being found.
    const pgr::test::RecordedRequest request = m_servers->main.requests().last();
    QCOMPARE(request.encodedPath, encodedPath);
    // A "?" in a name must not open a query, which would cut the path short at that point.
    QVERIFY(request.query.isEmpty());
}

// Each row has a segment "." or "..", which URL handling would resolve away and so change the
// resource asked for. In "a/../../x" the first ".." cancels "a" and the second leaves the folder.
void TestApiClient::dotSegmentsSendNothing_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "9788800000001"
                            << "../x";
    QTest::newRow("inner parent") << "9788800000001"
                                  << "a/../../x";
    QTest::newRow("current") << "9788800000001"
                             << "./x";
    QTest::newRow("isbn") << ".."
                          << "x";
}

// The client refuses such names before any traffic: a null reply, a warning and nothing recorded
// by the server.
void TestApiClient::dotSegmentsSendNothing()
{
    QFETCH(QString, isbn);
    QFETCH(QString, name);
    auto api = m_servers->client(QStringLiteral("T"));
    // Must come before the call. It also makes the warning compulsory, as Qt Test fails a test
    // whose expected message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Resource not requested")));
    QVERIFY(!api->downloadResource(isbn, name));
    // Runs the event loop for a moment, so that a request sent by mistake would reach the server
    // before the count.
    QTest::qWait(50);
    QCOMPARE(m_servers->main.requests().size(), 0);
}

// Takes the client through a list, a redirected resource and a refused list, then searches each
// captured line for the token.
void TestApiClient::tokenNeverLogged()
{
    const QString token = pgr::test::standinapi::token;
    // Stands outside the inner block, so that it also captures what is logged while the client is
    // destroyed.
    pgr::test::LogCapture log;
    {
        auto api = m_servers->client(token);
        StandInServer download;
        download.answer("GET", QStringLiteral("/f"), CannedAnswer::raw("x"));
        m_servers->main.answer("GET", QStringLiteral("/api/v5/books/*/resource/moved.zip"),
                               CannedAnswer::redirect(download.url(QStringLiteral("/f"))));
        QSignalSpy books(api.get(), &ApiV5Manager::booksChanged);
        api->downloadBooks();
        QVERIFY(books.wait());
        QNetworkReply* reply = api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("moved.zip"));
        QVERIFY(apiWaitFinished(reply));
        reply->deleteLater();
        // Replaces the good answer for the second download, so that the error path gets logged as
        // well.
        m_servers->fast.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::empty(401));
        QSignalSpy error(api.get(), &ApiV5Manager::booksError);
        api->downloadBooks();
        QVERIFY(error.wait());
        // Leaves time for lines logged after the error signal.
        QTest::qWait(20);
    }
    // Guards against a hollow pass: with nothing captured the loop below would check nothing.
    QVERIFY(log.lines().size() > 5);
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(token), qPrintable(line));
}

// Runs the tests with an event loop but without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
