#include "sync/filesync.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

using namespace pgr::test;

namespace {
// The same ISBN as the default of BookSpec, so makeVolume() without arguments creates the record
// these downloads look up.
const QString kIsbn = QStringLiteral("9788800000001");

// Every end signal of one download, in order, as text.
struct FileSyncEnds
{
    QStringList ends;
    explicit FileSyncEnds(pgr::FileSync* sync)
    {
        // The download is the context of the connections, so they end with it. The lambdas write
        // through this object's address, so it must not be copied or moved once it is built.
        QObject::connect(sync, &pgr::FileSync::downloadFinished, sync,
                         [this](int id, QString isbn, QDir path) {
                             ends << QStringLiteral("finished %1 %2 %3").arg(id).arg(isbn, path.path());
                         });
        QObject::connect(sync, &pgr::FileSync::downloadFinishedWithErrors, sync,
                         [this](int id, QString error) { ends << QStringLiteral("error %1 %2").arg(id).arg(error); });
        QObject::connect(sync, &pgr::FileSync::downloadCancelled, sync,
                         [this](int id) { ends << QStringLiteral("cancelled %1").arg(id); });
    }
    bool wait(int count = 1)
    {
        // Handles events until enough ends are recorded, for ten seconds at most. Ends from before
        // the call count too, so a second run of the same download has to wait for 2.
        return QTest::qWaitFor([this, count] { return ends.size() >= count; }, 10000);
    }
};

// The partial files a download writes beside its target.
QStringList fileSyncPartials(const QString& folder)
{
    QStringList found;
    // Looks only in the folder itself, not below it, and includes hidden files so that a partial
    // file with a leading dot is found as well.
    QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        found << it.next();
    return found;
}
} // namespace

class TestFileSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    QByteArray m_body;
    QString target(const QString& relative = QStringLiteral("u1/a.zip")) const
    {
        return bookFolder(kIsbn) + QLatin1Char('/') + relative;
    }

private Q_SLOTS:
    void init()
    {
        // Comes first because the volume below is saved in the database that the SyncNet's
        // temporary user opens.
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        makeVolume();
        // 400000 bytes in two different halves, so a body that is cut short or put together in the
        // wrong order does not compare equal.
        m_body = QByteArray(200000, 'a') + QByteArray(200000, 'b');
        m_net->books.addFile(kIsbn, QStringLiteral("u1/a.zip"), m_body);
        // The timeout is static and some tests shorten it to 100 or 300 ms; setting it here keeps
        // that from reaching the next test.
        pgr::FileSync::setOfflineTimeout(60000);
    }
    void cleanup() { m_net.reset(); }

    void downloadsTheServedBytes()
    {
        pgr::FileSync sync(7, kIsbn, QDir(QStringLiteral("./u1/a.zip")));
        FileSyncEnds ends(&sync);
        QSignalSpy progress(&sync, &pgr::FileSync::downloadProgress);
        sync.startDownload();
        // A start while the download is running is ignored: the checks below find one end and one
        // request.
        sync.startDownload();
        QVERIFY(ends.wait());
        // The signal gives back the path as the caller spelled it, with "./", while the path asked
        // of the server has it removed.
        QCOMPARE(ends.ends, QStringList{"finished 7 9788800000001 ./u1/a.zip"});
        QCOMPARE(readBytes(target()), m_body);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        QCOMPARE(m_net->servers.main.last("/api/v5/books/**").path,
                 QStringLiteral("/api/v5/books/9788800000001/resource/u1/a.zip"));
        QVERIFY(!progress.isEmpty());
        // The second argument is the completed fraction, which has to reach exactly 1.0.
        QCOMPARE(progress.last().at(1).toDouble(), 1.0);
        QVERIFY(fileSyncPartials(bookFolder(kIsbn) + QStringLiteral("/u1")).isEmpty());
        // What the program keeps in its folders is the user's alone, whatever the umask.
        QCOMPARE(modeOf(target()) & 077, 0);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("always");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("relogins");
        // A 403 or 405 is taken as a session that may be stale: one new sign-in and one more
        // request follow, and a second refusal is final. Other statuses such as 404 and 500 end
        // the download after a single request, without a sign-in.
        QTest::newRow("403 then 200") << 403 << false << QStringList{"finished 1 9788800000001 u1/a.zip"} << 2 << 1;
        QTest::newRow("405 then 200") << 405 << false << QStringList{"finished 1 9788800000001 u1/a.zip"} << 2 << 1;
        QTest::newRow("403 twice") << 403 << true << QStringList{"error 1 http error 403"} << 2 << 1;
        QTest::newRow("404") << 404 << true << QStringList{"error 1 http error 404"} << 1 << 0;
        QTest::newRow("500") << 500 << true << QStringList{"error 1 http error 500"} << 1 << 0;
    }

    void refusals()
    {
        QFETCH(int, status);
        QFETCH(bool, always);
        QFETCH(QStringList, expected);
        QFETCH(int, requests);
        QFETCH(int, relogins);
        QVERIFY(writeBytes(target(), "earlier"));
        if (always)
            m_net->books.fail(kIsbn, QStringLiteral("u1/a.zip"), status);
        else
            m_net->books.refuseOnce(kIsbn, QStringLiteral("u1/a.zip"), status);
        QSignalSpy sessions(m_net->api.get(), &ApiV5Manager::userSessionChanged);
        pgr::FileSync sync(1, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        // Leaves time for a wrong second end or an extra request to arrive before the lists are
        // compared.
        QTest::qWait(50);
        QCOMPARE(ends.ends, expected);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), requests);
        // Each successful sign-in emits one session change, so the number of signals is the number
        // of sign-ins.
        QCOMPARE(sessions.size(), relogins);
        QCOMPARE(readBytes(target()), expected.first().startsWith("finished") ? m_body : QByteArray("earlier"));
        // A later session change leaves the download alone.
        Q_EMIT m_net->api->userSessionChanged();
        QTest::qWait(20);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), requests);
    }

    // Refused once, the download waits for the fresh sign-in; the session that
    // comes is another user's (the user signed out, or another signed in): the
    // file is not asked for again, nor written into the new user's folder.
    void refusedDownloadWaitingWhileTheUserChanges_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("sign-out") << int(UserSwitch::SignOut);
        QTest::newRow("another user's sign-in") << int(UserSwitch::OtherSignIn);
    }

    void refusedDownloadWaitingWhileTheUserChanges()
    {
        QFETCH(int, how);
        const auto change = UserSwitch(how);
        const QString second = SyncNet::secondUser(change);
        // The second user gets the same book, so the ISBN would be found in that database too and
        // a wrongly resumed download would have somewhere to write. This must come before
        // openFirstUser(), because preparing a user leaves that user's database open.
        SyncNet::prepareUser(second, [] { makeVolume(); });
        const QStringList files = userFolderEntries(second);
        QVERIFY(m_net->openFirstUser(change));
        makeVolume();
        m_net->books.refuseOnce(kIsbn, QStringLiteral("u1/a.zip"));
        // Holding this answer keeps the fresh sign-in pending, which leaves the download waiting
        // for as long as the test needs to change the user.
        m_net->servers.fast.answer("GET", QStringLiteral("/api/v5/users/me"), CannedAnswer::held());
        pgr::FileSync sync(1, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        // One held request means that the refusal has arrived and the sign-in has been started, so
        // the switch below falls exactly into the wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.fast.heldCount(), 1, 10000);
        QVERIFY(sync.isAwaitingRelogin());
        QVERIFY(m_net->switchUser(change));
        QVERIFY(ends.wait());
        QTest::qWait(100);
        QCOMPARE(ends.ends, QStringList{"error 1 http error 403"});
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        // The folder listing taken before the switch must be unchanged: neither the file nor a
        // partial one may appear there.
        QCOMPARE(userFolderEntries(second), files);
        m_net->servers.fast.releaseHeld(CannedAnswer::json(standinapi::account()));
    }

    // Refused once, the download waits for the fresh sign-in, which fails too: the
    // server no longer knows the session (users/me refused), fails, answers without
    // a user, drops the connection or says nothing. The download ends with its
    // refusal, once, instead of waiting for good (which kept the user's sign-out
    // back); nothing is asked again, the session stays as it was, and a later
    // session change leaves the download alone.
    void refusedDownloadEndsWhenTheFreshSignInFails_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("expired");
        QTest::newRow("users/me 401") << 0 << true;
        QTest::newRow("users/me 403") << 1 << true;
        QTest::newRow("users/me 500") << 2 << false;
        QTest::newRow("users/me without a user") << 3 << false;
        QTest::newRow("users/me connection closed") << 4 << false;
        QTest::newRow("users/me without an answer") << 5 << false;
    }

    void refusedDownloadEndsWhenTheFreshSignInFails()
    {
        QFETCH(int, kind);
        QFETCH(bool, expired);
        QVERIFY(m_net->openFirstUser(UserSwitch::SignOut));
        makeVolume();
        QVERIFY(writeBytes(target(), "earlier"));
        m_net->books.refuseOnce(kIsbn, QStringLiteral("u1/a.zip"));
        // The position in this list is the "kind" of the data rows, so both must be kept in the
        // same order.
        const QList<CannedAnswer> answers = {
            CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}}, 401),
            CannedAnswer::empty(403),
            CannedAnswer::raw("<html>Internal Server Error</html>", "text/html", 500),
            CannedAnswer::json(QJsonObject()),
            CannedAnswer::closeConnection(),
            CannedAnswer::silence(),
        };
        m_net->servers.fast.answer("GET", QStringLiteral("/api/v5/users/me"), answers.at(kind));
        // The silent server never answers, so only the client's own timeout ends this request; 500
        // ms keeps it well within the ten seconds that wait() allows.
        if (kind == 5)
            m_net->api->setTransferTimeout(500);
        QSignalSpy sessions(m_net->api.get(), &ApiV5Manager::userSessionChanged);
        QSignalSpy resumes(m_net->api.get(), &ApiV5Manager::resumeFailed);
        pgr::FileSync sync(1, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        QTest::qWait(100);
        // An expired session ends it as refused with the session: the user has been
        // asked to sign in again, and its callers add no box of their own.
        const QString error = expired ? ApiClient::sessionRefusedError(403) : QStringLiteral("http error 403");
        // The 403 is the status of the refused download, not of users/me: the first row expects it
        // too, although users/me answers 401 there.
        QCOMPARE(ends.ends, QStringList{QStringLiteral("error 1 ") + error});
        QCOMPARE(ApiClient::isSessionRefusedError(error), expired);
        QVERIFY(!sync.isAwaitingRelogin());
        QVERIFY(!sync.isRunning());
        // (A dropped connection makes the network stack send the request once more.)
        QVERIFY(m_net->servers.fast.count("GET", QStringLiteral("/api/v5/users/me")) >= 1);
        QCOMPARE(resumes.size(), 1);
        // The flag of the signal tells a session the server no longer accepts (true for 401 and
        // 403) from a sign-in that failed for another reason.
        QCOMPARE(resumes.first().first().toBool(), expired);
        QCOMPARE(sessions.size(), 0);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        QCOMPARE(readBytes(target()), QByteArray("earlier"));
        QCOMPARE(m_net->api->session()->userName(), QStringLiteral("mario"));
        // The download has ended, so a session change must no longer wake it: the request count
        // stays at 1 and no second end is recorded.
        Q_EMIT m_net->api->userSessionChanged();
        QTest::qWait(20);
        QCOMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        QCOMPARE(ends.ends.size(), 1);
    }

    void namesLeavingTheBookAreNeverAsked_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("path");
        QTest::newRow("climbing path") << kIsbn << "../x.zip";
        // Going into u1 and up twice ends one level above the book folder, although the path
        // starts inside it.
        QTest::newRow("deeper climb") << kIsbn << "u1/../../x.zip";
        QTest::newRow("absolute path") << kIsbn << "/tmp/x.zip";
        QTest::newRow("climbing ISBN") << ".."
                                       << "x.zip";
    }

    void namesLeavingTheBookAreNeverAsked()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, path);
        pgr::FileSync sync(3, isbn, QDir(path));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        // Checked without waiting: the refusal is emitted inside startDownload(), before any
        // request is made.
        QCOMPARE(ends.ends.size(), 1);
        QVERIFY(ends.ends.first().startsWith(QStringLiteral("error 3 ")));
        QCOMPARE(m_net->servers.main.count("/api/v5/books/**"), 0);
        QVERIFY(!QFileInfo::exists(m_net->user.home() + QStringLiteral("/x.zip")));
        // A name that leaves the book folder has no absolute path, so callers get an empty text
        // and not a location outside.
        QCOMPARE(sync.getAbsolutePath(), QString());
    }

    void unknownIsbn()
    {
        pgr::FileSync sync(4, QStringLiteral("9780000000000"), QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        // The missing volume is also reported inside startDownload(), so no wait is needed.
        QCOMPARE(ends.ends, QStringList{"error 4 Isbn not found: 9780000000000"});
        // The same downloader runs again later.
        makeVolume(BookSpec{QStringLiteral("9780000000000")});
        m_net->books.addFile(QStringLiteral("9780000000000"), QStringLiteral("u1/a.zip"), "x");
        sync.startDownload();
        // The error above is already in the list, so the end of the second run is number 2.
        QVERIFY(ends.wait(2));
        QVERIFY(ends.ends.last().startsWith(QStringLiteral("finished")));
    }

    void cover_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        // The stored address may name an older API version; the request goes to v5 all the same,
        // so "api/v3/c/x.png" is asked for as "/api/v5/c/x.png".
        QTest::newRow("older api") << "api/v3/c/x.png"
                                   << "/api/v5/c/x.png";
        QTest::newRow("current api") << "api/v5/c/y.png"
                                     << "/api/v5/c/y.png";
    }

    void cover()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        pgr::Volume volume = pgr::Volume().findByIsbn(kIsbn).first();
        volume.setCoverUrl(stored);
        volume.save();
        m_net->servers.main.answer("GET", asked, CannedAnswer::raw("PNG", "image/png"));
        pgr::FileSync sync(5, kIsbn, QDir(QStringLiteral("cover")));
        sync.setRetry(false);
        FileSyncEnds ends(&sync);
        // With true the file comes from the volume's cover address, and the path given to the
        // constructor is not what is asked for.
        sync.startDownload(true);
        QVERIFY(ends.wait());
        QVERIFY(ends.ends.first().startsWith(QStringLiteral("finished 5")));
        // The cover is saved under the address as stored: the first row ends up in api/v3/c/x.png
        // below the book folder, although v5 was asked.
        QCOMPARE(readBytes(target(stored)), QByteArray("PNG"));
        QCOMPARE(m_net->servers.main.count(asked), 1);
    }

    void emptyCover()
    {
        pgr::FileSync sync(6, kIsbn, QDir(QStringLiteral("cover")));
        FileSyncEnds ends(&sync);
        sync.startDownload(true);
        // makeVolume() sets no cover address, so the download fails at once, before any request.
        QCOMPARE(ends.ends, QStringList{"error 6 Cover is empty"});
    }

    void stalledBodyIsOnDiskAndCancelKeepsTheEarlierFile()
    {
        QVERIFY(writeBytes(target(), "earlier"));
        // The server sends 150000 of the 400000 bytes and then stops, which holds the download in
        // the middle of its body.
        m_net->books.stall(kIsbn, QStringLiteral("u1/a.zip"), 150000);
        pgr::FileSync sync(8, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        const QString folder = bookFolder(kIsbn) + QStringLiteral("/u1");
        // A partial file of exactly 150000 bytes shows that the body is written as it arrives and
        // is not collected in memory until the end.
        QTRY_VERIFY_WITH_TIMEOUT(fileSyncPartials(folder).size() == 1 &&
                                     QFileInfo(fileSyncPartials(folder).first()).size() == 150000,
                                 10000);
        QVERIFY(sync.isRunning());
        // The target is replaced only by a complete download, so the old content is still there
        // while the partial file grows.
        QCOMPARE(readBytes(target()), QByteArray("earlier"));
        sync.cancelDownload();
        QVERIFY(ends.wait());
        QTest::qWait(20);
        QCOMPARE(ends.ends, QStringList{"cancelled 8"});
        QCOMPARE(readBytes(target()), QByteArray("earlier"));
        // Cancelling removes the partial file as well, so nothing is left for a later run to trip
        // over.
        QVERIFY(fileSyncPartials(folder).isEmpty());
    }

    void brokenBodies_data()
    {
        QTest::addColumn<int>("kind"); // 0 cut midway, 1 connection closed, 2 without length
        QTest::addColumn<bool>("saved");
        // Only the last row is saved. Without a Content-Length there is no announced size to miss,
        // so the body counts as complete when the transfer ends normally; the cut body and the
        // closed connection are failures.
        QTest::newRow("cut midway") << 0 << false;
        QTest::newRow("closed without answer") << 1 << false;
        QTest::newRow("no Content-Length") << 2 << true;
    }

    void brokenBodies()
    {
        QFETCH(int, kind);
        QFETCH(bool, saved);
        QVERIFY(writeBytes(target(), "earlier"));
        if (kind == 0)
            m_net->books.cut(kIsbn, QStringLiteral("u1/a.zip"), 1000);
        else if (kind == 1)
            m_net->servers.main.answer("GET", "/api/v5/books/*/resource/u1/a.zip", CannedAnswer::closeConnection());
        else
            m_net->books.withoutLength(kIsbn, QStringLiteral("u1/a.zip"));
        pgr::FileSync sync(9, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        QTest::qWait(20);
        QCOMPARE(ends.ends.size(), 1);
        QCOMPARE(ends.ends.first().startsWith(QStringLiteral("finished")), saved);
        QCOMPARE(readBytes(target()), saved ? m_body : QByteArray("earlier"));
        QVERIFY(fileSyncPartials(bookFolder(kIsbn) + QStringLiteral("/u1")).isEmpty());
    }

    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("blocker");
        // In the first row a plain file stands where the folder u1 is needed. In the second,
        // writing u1/a.zip/x creates a folder with the target's own name, so the finished file
        // cannot take its place.
        QTest::newRow("folder is a file") << "u1";
        QTest::newRow("target is a folder") << "u1/a.zip/x";
    }

    void unwritableTarget()
    {
        QFETCH(QString, blocker);
        QVERIFY(writeBytes(target(blocker), "earlier"));
        pgr::FileSync sync(10, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QVERIFY(ends.wait());
        QTest::qWait(20);
        QCOMPARE(ends.ends, QStringList{"error 10 could not write to file"});
        // Whatever stood in the way must be left as it was, not deleted to make room.
        QCOMPARE(readBytes(target(blocker)), QByteArray("earlier"));
    }

    void networkGoneForTooLong()
    {
        pgr::FileSync::setOfflineTimeout(100);
        // A stalled body keeps the download running, so that it is the lost network, and not the
        // server, that ends it.
        m_net->books.stall(kIsbn, QStringLiteral("u1/a.zip"), 1000);
        pgr::FileSync sync(11, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        // The request must have reached the server first, otherwise the network would go away
        // before the transfer had begun.
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        m_net->network.setOnline(false);
        QVERIFY(ends.wait());
        // Longer than the 100 ms timeout, so a timer that fired a second time would add another
        // end.
        QTest::qWait(150);
        QCOMPARE(ends.ends, QStringList{"error 11 FileSync Timeout u1/a.zip"});
        QVERIFY(!QFileInfo::exists(target()));
    }

    void networkBackInTime()
    {
        pgr::FileSync::setOfflineTimeout(300);
        // The answer comes after 200 ms, inside the 300 ms timeout, so the download is still
        // waiting for it while the network goes and returns.
        m_net->servers.main.answer("GET", "/api/v5/books/*/resource/u1/a.zip",
                                   CannedAnswer::raw("late").after(200));
        pgr::FileSync sync(12, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QTRY_VERIFY(m_net->servers.main.count("/api/v5/books/**") == 1);
        m_net->network.setOnline(false);
        m_net->network.setOnline(true);
        QVERIFY(ends.wait());
        // Goes past the 300 ms timeout: had the return of the network not stopped the timer, a
        // timeout error would follow the finished entry.
        QTest::qWait(400);
        QCOMPARE(ends.ends, QStringList{"finished 12 9788800000001 u1/a.zip"});
        QCOMPARE(readBytes(target()), QByteArray("late"));
    }

    void clientGoingOfflineIsAFailure()
    {
        m_net->books.stall(kIsbn, QStringLiteral("u1/a.zip"), 1000);
        pgr::FileSync sync(13, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        sync.startDownload();
        QTRY_COMPARE(m_net->books.requestCount(kIsbn, QStringLiteral("u1/a.zip")), 1);
        // This switches the client itself off, not the network state: there is no grace period,
        // and the running request is aborted. The 5 in the expected text is Qt's
        // OperationCanceledError.
        m_net->api->setOnline(false);
        QVERIFY(ends.wait());
        QCOMPARE(ends.ends, QStringList{"error 13 network error 5"});
    }

    void idleCancelDoesNothing()
    {
        pgr::FileSync sync(14, kIsbn, QDir(QStringLiteral("u1/a.zip")));
        FileSyncEnds ends(&sync);
        // Nothing was started, so there is nothing to end and no cancelled signal may be sent.
        sync.cancelDownload();
        QVERIFY(ends.ends.isEmpty());
    }
};

// Provides a main() with a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(TestFileSync)
#include "tst_filesync.moc"
