/*
 * Tests the shared network manager against a small HTTP server in the same process, so a request
 * that gets through can be counted in m_hits. Server and client share one thread, which means an
 * answer arrives only while a spy's wait() runs the event loop. The offline switch belongs to the
 * singleton and outlives a test function, so cleanup() puts it back. The application lifetime test
 * needs a process without a QCoreApplication: it starts this same program again, and main() uses
 * an environment variable to choose that role.
 */
#include "foundation/namsingleton.h"

#include <QHttpServer>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

class TestNamSingleton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void onlineRequestSucceeds();
    void offlineFailsAtOnceThenBackOnline();
    void offlineAllowsLocalFiles();
    void managerGoesWithTheApplication();

private:
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    QHttpServer m_server;
    quint16 m_port = 0;
    // Carries over from one test function to the next, so tests compare it with a value taken
    // beforehand.
    int m_hits = 0;
};

void TestNamSingleton::initTestCase()
{
    m_server.route(QStringLiteral("/hello"), [this] {
        ++m_hits;
        return QStringLiteral("world");
    });
    // Port 0 lets the system pick a free port; listen() returns the chosen one, or 0 when it
    // fails.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_port != 0);
}

void TestNamSingleton::cleanup()
{
    // Runs after a failed test too, so one that stops while offline does not spoil the next.
    pgr::NAMSingleton::getInstance()->setOfflineMode(false);
}

void TestNamSingleton::onlineRequestSucceeds()
{
    QNetworkAccessManager* nam = pgr::NAMSingleton::getInstance()->get();
    QCOMPARE(pgr::NAMSingleton::getInstance()->get(), nam);
    std::unique_ptr<QNetworkReply> reply(nam->get(QNetworkRequest(url("/hello"))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("world"));
}

void TestNamSingleton::offlineFailsAtOnceThenBackOnline()
{
    pgr::NAMSingleton* shared = pgr::NAMSingleton::getInstance();
    shared->setOfflineMode(true);
    shared->setOfflineMode(true); // twice in a row changes nothing
    QVERIFY(shared->isOfflineMode());
    const int hitsBefore = m_hits;

    std::unique_ptr<QNetworkReply> reply(shared->get()->get(QNetworkRequest(url("/hello"))));
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::UnknownNetworkError);
    QCOMPARE(reply->errorString(), QStringLiteral("Network access is disabled."));
    // The reply is already finished, yet spies attached only now must still see its signals: they
    // have to come later, from the event loop, so that callers can connect after get() returns.
    QSignalSpy errors(reply.get(), &QNetworkReply::errorOccurred);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QSignalSpy managerFinished(shared->get(), &QNetworkAccessManager::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(managerFinished.count(), 1);
    QVERIFY(reply->readAll().isEmpty());

    std::unique_ptr<QNetworkReply> post(shared->get()->post(QNetworkRequest(url("/hello")), QByteArray("secret body")));
    QCOMPARE(post->error(), QNetworkReply::UnknownNetworkError);
    QCOMPARE(m_hits, hitsBefore); // nothing reached the server

    shared->setOfflineMode(false);
    std::unique_ptr<QNetworkReply> again(shared->get()->get(QNetworkRequest(url("/hello"))));
    QSignalSpy againFinished(again.get(), &QNetworkReply::finished);
    QVERIFY(againFinished.wait(5000));
    QCOMPARE(again->error(), QNetworkReply::NoError);
    QCOMPARE(again->readAll(), QByteArray("world"));
    // One more than before means only the third request arrived; a late arrival of the refused get
    // or post would make it larger.
    QCOMPARE(m_hits, hitsBefore + 1);
}

void TestNamSingleton::offlineAllowsLocalFiles()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("local");
    // The manager opens the file by name, so the bytes must have left this object's buffer first.
    file.flush();
    pgr::NAMSingleton::getInstance()->setOfflineMode(true);
    std::unique_ptr<QNetworkReply> reply(
        pgr::NAMSingleton::getInstance()->get()->get(QNetworkRequest(QUrl::fromLocalFile(file.fileName()))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("local"));
}

// Run in a child process: two applications one after the other, as a program that
// quits does, with the shared manager used in the first.
static int runTwoApplications(int argc, char** argv)
{
    // Turns null when the manager is destroyed, so it can be tested after the application has
    // gone.
    QPointer<QNetworkAccessManager> first;
    {
        QCoreApplication app(argc, argv);
        first = pgr::NAMSingleton::getInstance()->get();
        pgr::NAMSingleton::getInstance()->setOfflineMode(true);
    }
    if (first)
        return 2; // the manager outlived its application
    QCoreApplication app(argc, argv);
    QNetworkAccessManager* second = pgr::NAMSingleton::getInstance()->get();
    if (!second || !pgr::NAMSingleton::getInstance()->isOfflineMode())
        return 3;
    // Offline, the reply must be finished on return. It is declared after app and second, so it is
    // deleted before the application goes.
    std::unique_ptr<QNetworkReply> reply(second->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:9/")))));
    if (!reply->isFinished() || reply->error() != QNetworkReply::UnknownNetworkError)
        return 4; // the new manager lost the offline switch
    return 0;
}

void TestNamSingleton::managerGoesWithTheApplication()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGR_NAM_TWO_APPLICATIONS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Codes 2, 3 and 4 tell which check in runTwoApplications() failed.
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char** argv)
{
    // Comes before app is built, because only one QCoreApplication may exist at a time and
    // runTwoApplications() creates its own.
    if (qEnvironmentVariableIsSet("PGR_NAM_TWO_APPLICATIONS"))
        return runTwoApplications(argc, argv);
    QCoreApplication app(argc, argv);
    TestNamSingleton test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_namsingleton.moc"
