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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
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

// The same rows inserted raw into a fresh file in one transaction; `*stored`, the rows
// the file holds afterwards.
double rawInsert(const QString& path, int events, int* stored)
{
    QElapsedTimer clock;
    clock.start();
    double elapsed = 0;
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
        elapsed = clock.nsecsElapsed() / 1e6;
        QSqlQuery count(db);
        *stored =
            count.exec(QStringLiteral("SELECT count(*) FROM eventqueue")) && count.next() ? count.value(0).toInt() : -1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return elapsed;
}

// Adds the numbers ("n") of the event objects `events` to `numbers`.
void addNumbers(QSet<int>& numbers, const QJsonArray& events)
{
    for (const QJsonValue& event : events)
        numbers << event.toObject().value(QStringLiteral("n")).toInt();
}

// A round's answer: every one of the `events` events reported is stored, in the queue
// file `queue` (where the rows not uploaded yet stay) or in a batch the stand-in
// service received. The file is read first: a row leaves it only once its batch was
// received.
bool everyEventStored(const QString& queue, int events, const QList<QByteArray>& receivedBefore,
                      const std::function<QList<QByteArray>()>& received)
{
    QSet<int> numbers;
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("answer"));
        db.setDatabaseName(queue);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        const bool opened = db.open();
        QSqlQuery query(db);
        const bool read = opened && query.exec(QStringLiteral("SELECT payload FROM eventqueue"));
        bench::check(read, "the queue file %s cannot be read", qPrintable(queue));
        while (read && query.next()) {
            ++rows;
            addNumbers(numbers, QJsonArray{QJsonDocument::fromJson(query.value(0).toByteArray()).object()});
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("answer"));
    const bool uniqueRows = bench::check(rows == numbers.size(), "%d rows in the queue for %lld events", rows,
                                         static_cast<long long>(numbers.size()));
    const QList<QByteArray> bodies = received();
    for (qsizetype i = receivedBefore.size(); i < bodies.size(); ++i)
        addNumbers(numbers, QJsonDocument::fromJson(bodies.at(i)).object().value(QStringLiteral("events")).toArray());
    int missing = 0;
    for (int n = 1; n <= events; ++n)
        missing += numbers.contains(n) ? 0 : 1;
    return bench::check(missing == 0 && numbers.size() == events,
                        "%d of the %d events reported are neither in the queue nor uploaded (%lld numbers seen)",
                        missing, events, static_cast<long long>(numbers.size())) &&
           uniqueRows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.analytics.debug=false\npgr.analytics.info=false"));
    bench::watchLog();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int events = argc > 2 ? std::max(100, atoi(argv[2])) : 10000;

    // The user's database open, as the program opens it before its analytics start.
    pgr::test::TempUser user;
    QTemporaryDir dir;
    if (!user.opened() || !dir.isValid())
        return bench::fail("cannot open a user database");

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

    // The batches the stand-in received so far, read on its own thread.
    const auto received = [&service, &serviceContext] {
        QList<QByteArray> bodies;
        QMetaObject::invokeMethod(
            &serviceContext,
            [&] {
                for (const pgr::test::RecordedRequest& request :
                     service->requests("POST", QStringLiteral("/api/collect")))
                    bodies << request.body;
            },
            Qt::BlockingQueuedConnection);
        return bodies;
    };

    QList<double> ours, raw, stalls, idle;
    StallMeter stall;
    for (int round = 0; round < rounds; ++round) {
        const QString queue = dir.filePath(QStringLiteral("round%1/andb.sqlite").arg(round));
        // Spoiled, the queue's folder is missing: no event can be stored.
        if (!bench::spoiled())
            QDir().mkpath(QFileInfo(queue).absolutePath());
        QMetaObject::invokeMethod(
            QueueWorker::getInstance(), [queue] { AnalyticsDb::getInstance()->setDbPath(queue); },
            Qt::BlockingQueuedConnection);
        double longest = 0;
        const QList<QByteArray> before = received();
        ours << reportEvents(events, stall, &longest);
        stalls << longest;
        everyEventStored(queue, events, before, received);
        int rawRows = 0;
        raw << rawInsert(dir.filePath(QStringLiteral("raw%1.sqlite").arg(round)), events, &rawRows);
        bench::check(rawRows == events, "the raw inserts stored %d rows, not %d", rawRows, events);

        // The idle baseline: the same meter for as long, with nothing to do.
        QEventLoop wait;
        stall.start();
        QTimer::singleShot(int(ours.last()), &wait, &QEventLoop::quit);
        wait.exec();
        idle << stall.stop();
    }

    bench::print("%d events reported 100 per turn, uploads of 100 rows to a loopback stand-in, %d rounds (medians)\n",
                 events, rounds);
    bench::print("to the last row stored: %.1f ms  raw inserts in one transaction: %.1f ms  ratio (median of paired "
                 "ratios): %.2f\n",
                 bench::median(ours), bench::median(raw), bench::medianRatio(ours, raw));
    bench::print("GUI thread's longest stall: %.2f ms  idle baseline: %.2f ms\n", bench::median(stalls),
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
    return bench::finish();
}
