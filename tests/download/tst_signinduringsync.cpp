// A sign-in that completes while the library sync before it ends (the last book of
// "Local" slow to read, the sign-in's answer arriving meanwhile): the sync before stops
// there, and the new user's own sync places every book of "Local" on that user's shelf,
// for a school and an e-mail sign-in, of a user new to this computer and of one who
// signed in here before.
#include "catalog/user.h"
#include "download/downloadservices.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/book.h"
#include "library/library.h"
#include "sync/bookshelfsyncmanager.h"
#include "sync/dbsync.h"
#include "sync/downloadhooks.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace pgr::test;

namespace {

const QStringList kLocalBooks{QStringLiteral("9788800000301"), QStringLiteral("9788800000302"),
                              QStringLiteral("9788800000303")};
const QString kEarlierUser = QStringLiteral("paolo");
const QString kNewUser = QStringLiteral("luisa");
// How much longer the last book of "Local" takes to read than the others (a larger
// book, a slower disk): the sign-in's answer arrives meanwhile.
constexpr int kSlowBookMs = 600;
constexpr int kWait = 10000;

QJsonObject accountOf(const QString& name)
{
    QJsonObject account = standinapi::account();
    account.insert(QStringLiteral("username"), name);
    account.insert(QStringLiteral("accounts"),
                   QJsonArray{QJsonObject{{QStringLiteral("username"), name + QStringLiteral("@example.org")},
                                          {QStringLiteral("editor"), 1},
                                          {QStringLiteral("editor_user_id"), 4300}}});
    return account;
}

QJsonObject sessionOf(const QString& name)
{
    return QJsonObject{{QStringLiteral("token"), QStringLiteral("T-") + name},
                       {QStringLiteral("account"), accountOf(name)}};
}

pgr::Volume shelfVolume(const QString& isbn)
{
    const QList<pgr::Volume> found = pgr::Volume().findByIsbn(isbn);
    return found.isEmpty() ? pgr::Volume() : found.first();
}

bool openFor(const QString& name)
{
    return QDir(pgr::DbConfig::getInstance()->getBaseDirectory().absolutePath()) ==
           QDir(pgr::ResourceManager().getPagoraUserHome(name).absolutePath());
}

} // namespace

class TestSignInDuringSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<BookshelfSyncManager> m_manager;
    pgr::BookImportHooks m_hooks;

    pgr::DbSync* sync() const { return pgr::DbSync::getInstance(); }
    QList<StandInServer*> servers() const { return {&m_net->servers.fast, &m_net->servers.main}; }

    void answerOnBoth(const QByteArray& method, const QString& path, const CannedAnswer& answer)
    {
        for (StandInServer* server : servers())
            server->answer(method, path, answer);
    }
    int held() const { return m_net->servers.fast.heldCount() + m_net->servers.main.heldCount(); }
    // The held answers written, and sent at once: they reach the client while the
    // program reads on without handling a single event.
    void releaseHeld(const CannedAnswer& answer)
    {
        for (StandInServer* server : servers()) {
            server->releaseHeld(answer);
            for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
                socket->flush();
        }
    }
    void placeLocalBooks()
    {
        const QString local = m_net->user.workingDir() + QStringLiteral("/Local/");
        for (const QString& isbn : kLocalBooks) {
            QVERIFY(writeBytes(local + isbn + QStringLiteral("/u1/config.xml"), "<unit><page/></unit>"));
            QVERIFY(writeBytes(local + isbn + QStringLiteral("/volume.xml"),
                               "<volumedata version=\"3.0\"><volume><settings><volumetitle>Locale</volumetitle>"
                               "</settings><unit pgrid=\"u1\" href=\"u1.zip\"><unittitle>Uno</unittitle>"
                               "<resource type=\"base\" href=\"base.zip\"/></unit></volume></volumedata>"));
        }
    }
    // The books of "Local" that the open database holds as local books and the shelf shows.
    QStringList localBooksShown() const
    {
        QStringList shown;
        for (const QString& isbn : kLocalBooks) {
            if (shelfVolume(isbn).getBook() == QLatin1String("local") && m_library->getBook(isbn))
                shown << isbn;
        }
        return shown;
    }
    // `then` runs; true once a library sync has come to its end after it.
    bool syncAfter(const std::function<void()>& then)
    {
        QSignalSpy complete(sync(), &pgr::DbSync::syncLibraryComplete);
        then();
        return complete.wait(kWait);
    }

    enum class SignInMoment { SlowLastBook, EndAnnounced };

    static void signInRows(int runs)
    {
        QTest::addColumn<bool>("school");
        QTest::addColumn<bool>("returning");
        for (const bool school : {true, false}) {
            for (const bool returning : {false, true}) {
                for (int run = 1; run <= runs; ++run)
                    QTest::addRow("%s sign-in, %s user, run %d", school ? "school" : "e-mail",
                                  returning ? "returning" : "new", run)
                        << school << returning;
            }
        }
    }

    // The anonymous user's start, another user's e-mail sign-in and sign-out, and the new
    // user's sign-in asked right after the sign-out, its answer held until `moment` of
    // the sign-out's sync (which places the books of "Local" again): the new user's shelf
    // shows every book of "Local" once that user's own sync has ended, and after one
    // asked by hand.
    void signInDuringTheSyncBefore(bool school, bool returning, SignInMoment moment)
    {
        placeLocalBooks();
        if (returning) {
            // Signed in here before, when "Local" held none of these books.
            SyncNet::prepareUser(kNewUser, [] {
                pgr::User row = pgr::User().findById(1);
                row.setUserName(kNewUser);
                row.setCredentialUserName(kNewUser + QStringLiteral("@example.org"));
                row.save();
            });
            QVERIFY(pgr::DbConfig::getInstance()->open(m_net->user.name()));
        }
        m_manager->loadLibrary();
        QVERIFY(syncAfter([this] { Q_EMIT m_net->api->configError(QNetworkReply::HostNotFoundError); }));
        answerOnBoth("POST", QStringLiteral("/api/v5/sessions"), CannedAnswer::json(sessionOf(kEarlierUser)));
        QVERIFY(syncAfter([this] { m_net->api->loginUser(kEarlierUser + "@example.org", QStringLiteral("pw")); }));
        QVERIFY(openFor(kEarlierUser));
        QCOMPARE(localBooksShown(), kLocalBooks);

        bool answered = false;
        bool signedIn = false;
        int completesAtSignIn = -1;
        const CannedAnswer signInAnswer = CannedAnswer::json(school ? accountOf(kNewUser) : sessionOf(kNewUser));
        pgr::BookImportHooks slow = m_hooks;
        slow.parseBook = [this, &answered, moment, signInAnswer](const pgr::Volume& volume) {
            m_hooks.parseBook(volume);
            if (moment != SignInMoment::SlowLastBook || answered || volume.getIsbn() != kLocalBooks.last() ||
                !openFor(QStringLiteral("anonymous")))
                return;
            answered = true;
            QTRY_VERIFY_WITH_TIMEOUT(held() == 1, kWait);
            releaseHeld(signInAnswer);
            QThread::msleep(kSlowBookMs);
        };
        pgr::setBookImportHooks(slow);
        QObject watch;
        connect(sync(), &pgr::DbSync::syncFinished, &watch, [&, this] {
            if (moment != SignInMoment::EndAnnounced || answered || !openFor(QStringLiteral("anonymous")))
                return;
            answered = true;
            QTRY_VERIFY_WITH_TIMEOUT(held() == 1, kWait);
            // Events run until the sign-in has completed, no longer.
            QSignalSpy changed(m_net->api.get(), &ApiV5Manager::userSessionChanged);
            releaseHeld(signInAnswer);
            QVERIFY(changed.wait(kWait));
        });
        answerOnBoth(school ? "GET" : "POST",
                     school ? QStringLiteral("/api/v5/users/me") : QStringLiteral("/api/v5/sessions"),
                     CannedAnswer::held());
        QSignalSpy complete(sync(), &pgr::DbSync::syncLibraryComplete);
        connect(m_net->api.get(), &ApiV5Manager::userSessionChanged, &watch, [&] {
            if (!openFor(kNewUser) || std::exchange(signedIn, true))
                return;
            completesAtSignIn = int(complete.size());
        });
        pgr::User::logoutUser();
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        m_net->api->logout();
        if (school)
            m_net->api->loginSession(QStringLiteral("T-") + kNewUser);
        else
            m_net->api->loginUser(kNewUser + QStringLiteral("@example.org"), QStringLiteral("pw"));

        QTRY_VERIFY_WITH_TIMEOUT(signedIn, kWait);
        QVERIFY(answered);
        // The new user's own sync comes to its end.
        QTRY_VERIFY_WITH_TIMEOUT(complete.size() > completesAtSignIn, kWait);
        QVERIFY(openFor(kNewUser));
        QCOMPARE(localBooksShown(), kLocalBooks);
        QVERIFY(syncAfter([this] { sync()->refreshSync(false); }));
        QCOMPARE(localBooksShown(), kLocalBooks);
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        installBookDownloadServices();
        m_hooks = pgr::bookImportHooks();
        sync()->resetOpts();
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
        m_manager = std::make_unique<BookshelfSyncManager>();
        // Accounts without books of the server's: the shelf holds the books of "Local".
        const QJsonObject books{{QStringLiteral("timestamp"), 43}, {QStringLiteral("books"), QJsonArray()}};
        answerOnBoth("GET", QStringLiteral("/api/v5/books"), CannedAnswer::json(books));
    }
    void cleanup()
    {
        pgr::setBookImportHooks(m_hooks);
        m_manager.reset();
        Globals::library = nullptr;
        m_library.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sync()->cleanSyncRegistry();
        m_net.reset();
    }

    // The sign-in's answer arrives while the last book of "Local" is read: the sign-in
    // completes at the first events after it, as the sync comes to its end.
    void aSignInDuringTheLastBookOfTheSyncBefore_data() { signInRows(10); }
    void aSignInDuringTheLastBookOfTheSyncBefore()
    {
        QFETCH(bool, school);
        QFETCH(bool, returning);
        signInDuringTheSyncBefore(school, returning, SignInMoment::SlowLastBook);
    }

    // The sign-in completes while a handler of the sync's end lets events run (a box).
    void aSignInAsTheSyncBeforeAnnouncesItsEnd_data() { signInRows(1); }
    void aSignInAsTheSyncBeforeAnnouncesItsEnd()
    {
        QFETCH(bool, school);
        QFETCH(bool, returning);
        signInDuringTheSyncBefore(school, returning, SignInMoment::EndAnnounced);
    }
};

QTEST_MAIN(TestSignInDuringSync)
#include "tst_signinduringsync.moc"
