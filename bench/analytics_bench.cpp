// Speed of the analytics queue as the program runs it: the GUI thread reports 10,000
// events the way the event listener does (queued saveEvent calls, 100 per turn of its
// event loop, each hundred followed by a send) while 100-row batches are uploaded to a
// loopback stand-in, until the last row is stored; beside it, in the same round, the
// same rows inserted raw into a fresh file in one transaction. Also the GUI thread's
// longest stall (the largest gap between the ticks of a 1 ms timer) during the
// reporting, beside an idle baseline of the same length.
//
// Usage: bench_analytics [rounds] [events]

#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/queueworker.h"
#include "benchstats.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using analytics::AnalyticsDb;
using analytics::QueueWorker;

// The largest gap between the ticks of a 1 ms timer on the calling thread.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QString payload(int n)
{
    return QStringLiteral("{\"category\":\"Tools\",\"event\":\"InkAnnotation\",\"n\":%1,\"timestamp\":%2}")
        .arg(n)
        .arg(1700000000000LL + n);
}

// The GUI thread's side of one round: reports `events` events, 100 per turn, and
// returns the milliseconds until the last row is stored.
double reportEvents(int events, StallMeter& stall, double* longestStall)
{
    QueueWorker* worker = QueueWorker::getInstance();
    QEventLoop loop;
    QObject done;
    QElapsedTimer clock;
    int posted = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
        for (int i = 0; i < 100 && posted < events; ++i, ++posted) {
            const int n = posted + 1;
            QMetaObject::invokeMethod(
                worker,
                [worker, n] {
                    worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("InkAnnotation"), payload(n));
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            worker, [worker] { worker->sendEvents(); }, Qt::QueuedConnection);
        if (posted < events)
            return;
        turn.stop();
        // After the last save: its commit, then the word back to this thread.
        QMetaObject::invokeMethod(
            worker,
            [worker, &done, &loop] {
                worker->commitSaves();
                QMetaObject::invokeMethod(
                    &done, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    stall.start();
    clock.start();
    turn.start();
    loop.exec();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    *longestStall = stall.stop();
    return elapsed;
}

// The same rows inserted raw into a fresh file in one transaction.
double rawInsert(const QString& path, int events)
{
    QElapsedTimer clock;
    clock.start();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery create(db);
        create.exec(QStringLiteral("CREATE TABLE eventqueue (_id INTEGER PRIMARY KEY,category TEXT,event TEXT,payload "
                                   "TEXT,created_at LONG, locked_for_dispatch TEXT)"));
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                      "(:CATEGORY,:EVENT,:PAYLOAD,:CREATED)"));
        for (int n = 1; n <= events; ++n) {
            insert.bindValue(QStringLiteral(":CATEGORY"), QStringLiteral("Tools"));
            insert.bindValue(QStringLiteral(":EVENT"), QStringLiteral("InkAnnotation"));
            insert.bindValue(QStringLiteral(":PAYLOAD"), payload(n));
            insert.bindValue(QStringLiteral(":CREATED"), qint64(1700000000) + n);
            insert.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.analytics.debug=false\npgr.analytics.info=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int events = argc > 2 ? std::max(100, atoi(argv[2])) : 10000;

    pgr::test::TempDataRoot root;
    QTemporaryDir dir;

    // The service stand-in answers on a thread of its own, away from the GUI thread.
    QThread serviceThread;
    QObject serviceContext;
    serviceContext.moveToThread(&serviceThread);
    serviceThread.start();
    std::unique_ptr<pgr::test::StandInServer> service;
    QMetaObject::invokeMethod(
        &serviceContext,
        [&service] {
            service = std::make_unique<pgr::test::StandInServer>();
            pgr::test::installAnalyticsRoutes(*service);
        },
        Qt::BlockingQueuedConnection);

    AnalyticsDb::getInstance()->setDbPath(dir.filePath(QStringLiteral("start.sqlite")));
    analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
    manager->setServerUrl(service->url(QString()).toString());
    manager->moveToAnalyticsThread();

    QList<double> ours, raw, stalls, idle;
    StallMeter stall;
    for (int round = 0; round < rounds; ++round) {
        const QString queue = dir.filePath(QStringLiteral("round%1/andb.sqlite").arg(round));
        QDir().mkpath(QFileInfo(queue).absolutePath());
        QMetaObject::invokeMethod(
            QueueWorker::getInstance(), [queue] { AnalyticsDb::getInstance()->setDbPath(queue); },
            Qt::BlockingQueuedConnection);
        double longest = 0;
        ours << reportEvents(events, stall, &longest);
        stalls << longest;
        raw << rawInsert(dir.filePath(QStringLiteral("raw%1.sqlite").arg(round)), events);

        // The idle baseline: the same meter for as long, with nothing to do.
        QEventLoop wait;
        stall.start();
        QTimer::singleShot(int(ours.last()), &wait, &QEventLoop::quit);
        wait.exec();
        idle << stall.stop();
    }

    std::printf("%d events reported 100 per turn, uploads of 100 rows to a loopback stand-in, %d rounds (medians)\n",
                events, rounds);
    std::printf("to the last row stored: %.1f ms  raw inserts in one transaction: %.1f ms  ratio (median of paired "
                "ratios): %.2f\n",
                bench::median(ours), bench::median(raw), bench::medianRatio(ours, raw));
    std::printf("GUI thread's longest stall: %.2f ms  idle baseline: %.2f ms\n", bench::median(stalls),
                bench::median(idle));
    bench::figure("10,000 events to the last row stored (ref: raw inserts)", bench::median(ours), bench::median(raw),
                  bench::ratioAtMost(2), bench::medianRatio(ours, raw));
    bench::figure("GUI thread's longest stall meanwhile (ref: idle)", bench::median(stalls), bench::median(idle),
                  bench::below(16.7));

    manager->stopAnalyticsThread();
    QMetaObject::invokeMethod(
        &serviceContext, [&service] { service.reset(); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
