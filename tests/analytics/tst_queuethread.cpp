// The queue on its own thread, as the program runs it: the manager, the worker and
// the store on "analytics" at the lowest priority, every statement on the thread of
// its connection, and the GUI thread's calls queued, never waiting.

#include "account/analyticsbridge.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/queueworker.h"
#include "events/ieventlistener.h"
#include "tests/analytics/queuefixture.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QTest>
#include <QThread>

using analytics::AnalyticsDb;
using analytics::AnalyticsManager;
using analytics::QueueWorker;
using pgr::test::CannedAnswer;
using pgr::test::QueueFile;
using pgr::test::StandInServer;

namespace {

// Lives on the GUI thread; the analytics thread reaches it by queued calls.
class Marker : public QObject
{
    Q_OBJECT
public:
    void reached() { Q_EMIT passed(); }
Q_SIGNALS:
    void passed();
};

} // namespace

class TestQueueThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void objectsLiveOnTheAnalyticsThread();
    void heldThreadKeepsTheGuiFree();

private:
    // Runs `work` on the analytics thread and waits for it (the test's own wait).
    void onAnalyticsThread(const std::function<void()>& work);
    // Waits until everything queued to the analytics thread so far has run.
    bool drain();

    pgr::test::TempDataRoot m_root;
    StandInServer m_service;
    QString m_marioQueue;
    QString m_luigiQueue;
};

void TestQueueThread::initTestCase()
{
    pgr::test::installAnalyticsRoutes(m_service);
    // As at start-up: the store is used on the GUI thread first (the manager trims
    // the queue when it is made), then the queue objects move.
    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->pointDbToUser(QStringLiteral("luigi"));
    m_luigiQueue = store->getDbPath();
    store->pointDbToUser(QStringLiteral("mario"));
    m_marioQueue = store->getDbPath();
    store->healthCheck();
    QVERIFY(pgr::test::markInstalled());
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    AnalyticsManager::installAccountHandlers();
    manager->setServerUrl(m_service.url(QString()).toString());
    QThread* thread = manager->moveToAnalyticsThread();
    QVERIFY(thread->isRunning());
}

void TestQueueThread::init()
{
    // Every statement on the thread of its connection: Qt refuses (and says so)
    // a connection asked for from another thread.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("does not belong to the calling thread")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("taken over from another thread|still in use")));
}

void TestQueueThread::cleanupTestCase()
{
    // As at the program's end: the thread stops once the queue is committed.
    QThread* thread = QueueWorker::getInstance()->thread();
    AnalyticsManager::getInstance()->stopAnalyticsThread();
    QVERIFY(thread->isFinished());
}

void TestQueueThread::onAnalyticsThread(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(QueueWorker::getInstance(), work, Qt::BlockingQueuedConnection);
}

bool TestQueueThread::drain()
{
    Marker marker;
    QSignalSpy passed(&marker, &Marker::passed);
    QMetaObject::invokeMethod(
        QueueWorker::getInstance(),
        [&marker] { QMetaObject::invokeMethod(&marker, &Marker::reached, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    return passed.wait(30000);
}

void TestQueueThread::objectsLiveOnTheAnalyticsThread()
{
    QThread* thread = AnalyticsManager::getInstance()->thread();
    QVERIFY(thread != QThread::currentThread());
    QCOMPARE(thread->objectName(), QStringLiteral("analytics"));
    QCOMPARE(thread->priority(), QThread::LowestPriority);
    QCOMPARE(QueueWorker::getInstance()->thread(), thread);
    QCOMPARE(AnalyticsManager::getInstance()->getListener()->thread(), thread);

    // The store's connection there is the analytics thread's own.
    QThread* connectionThread = nullptr;
    int count = -1;
    onAnalyticsThread([&] {
        count = QueueWorker::getInstance()->countUnlocked();
        connectionThread = AnalyticsDb::getInstance()->getDb().driver()->thread();
    });
    QCOMPARE(count, 0);
    QCOMPARE(connectionThread, thread);
}

void TestQueueThread::heldThreadKeepsTheGuiFree()
{
    m_service.answer("POST", "/api/collect", CannedAnswer::held());
    QueueWorker* worker = QueueWorker::getInstance();

    // The analytics thread is held until the test lets it go.
    QSemaphore running;
    QSemaphore gate;
    QMetaObject::invokeMethod(
        worker,
        [&] {
            running.release();
            gate.acquire();
        },
        Qt::QueuedConnection);
    running.acquire();

    // The GUI thread reports as the listener does, signs in, and goes on at once.
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= 1000; ++n) {
        QMetaObject::invokeMethod(
            worker,
            [worker, n] {
                worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("E%1").arg(n),
                                  QStringLiteral("{\"n\":%1}").arg(n));
            },
            Qt::QueuedConnection);
    }
    AnalyticsBridge::sendEvents();
    AnalyticsBridge::pointDbToUser(QStringLiteral("luigi"));
    const qint64 posting = clock.elapsed();
    {
        QueueFile mario(m_marioQueue);
        QCOMPARE(mario.ids(), QList<int>()); // nothing has run: every call returned without it
    }
    gate.release();
    qInfo() << "the GUI thread posted 1000 saves and the sign-in in" << posting << "ms";

    QSignalSpy received(&m_service, &StandInServer::requestReceived);
    QVERIFY(m_service.requests().size() == 1 || received.wait());
    QVERIFY(drain());
    QCOMPARE(m_service.requests().size(), 1);
    QList<int> sent;
    for (const QJsonValue& event : m_service.last("/api/collect").jsonBody().value("events").toArray())
        sent << event.toObject().value("n").toInt();
    QCOMPARE(sent, pgr::test::idRange(1, 100));
    QString path;
    onAnalyticsThread([&path] { path = AnalyticsDb::getInstance()->getDbPath(); });
    QCOMPARE(path, m_luigiQueue);

    // Every row stored, in the order of the calls.
    {
        QueueFile mario(m_marioQueue);
        const QList<pgr::test::QueueRow> rows = mario.rows();
        QCOMPARE(rows.size(), 1000);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).id, i + 1);
            QCOMPARE(rows.at(i).payload, QStringLiteral("{\"n\":%1}").arg(i + 1));
        }
        QCOMPARE(mario.ids(true), pgr::test::idRange(1, 100));
    }

    // The answer, late, finishes the batch in mario's file.
    QSignalSpy delivered(AnalyticsManager::getInstance(), &AnalyticsManager::analyticsEventsSentSuccessfully);
    m_service.releaseHeld(CannedAnswer::json(QJsonObject()));
    QVERIFY(delivered.wait());
    QueueFile mario(m_marioQueue);
    QCOMPARE(mario.ids(), pgr::test::idRange(101, 1000));
    QueueFile luigi(m_luigiQueue);
    QCOMPARE(luigi.ids(), QList<int>());
}

QTEST_GUILESS_MAIN(TestQueueThread)
#include "tst_queuethread.moc"
