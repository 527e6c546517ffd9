// The typed sink of usage events: a call reaches the listener's slot in the
// listener's thread, queued (the caller never waits for it), and nothing is sent
// without a listener or in the disc edition.
#include "events/eventsink.h"
#include "foundation/globals.h"

#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Records each call it gets and the thread it ran in (read from any thread).
class ThreadListener : public analytics::IEventListener
{
    Q_OBJECT

public:
    struct Call
    {
        QString what;
        QThread* thread = nullptr;
    };

    void chaptersView(const QString& isbn) override { record(QStringLiteral("chaptersView ") + isbn); }
    void login(const QString& userName, const QString& origin) override
    {
        record(QStringLiteral("login %1 %2").arg(userName, origin));
    }

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    qsizetype count() const { return calls().size(); }

private:
    void record(const QString& what)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append({what, QThread::currentThread()});
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

} // namespace

class TestEventSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Globals::setupEventListener(nullptr);
        Globals::dvdMode = false;
    }

    void deliversQueuedIntoTheListenersThread()
    {
        QThread thread;
        thread.start();
        auto listener = std::make_unique<ThreadListener>();
        listener->moveToThread(&thread);

        QString isbn = QStringLiteral("978");
        QVERIFY(analytics::post(listener.get(), [isbn](analytics::IEventListener& l) { l.chaptersView(isbn); }));
        // The values went by copy: the caller's own may change at once.
        isbn = QStringLiteral("changed");
        QTRY_COMPARE(listener->count(), 1);
        QCOMPARE(listener->calls().first().what, QStringLiteral("chaptersView 978"));
        QCOMPARE(listener->calls().first().thread, &thread);

        thread.quit();
        QVERIFY(thread.wait());
    }

    void queuedAlsoInTheCallersThread()
    {
        ThreadListener listener;
        QVERIFY(analytics::post(&listener,
                                [](analytics::IEventListener& l) { l.login(QStringLiteral("mario"), QString()); }));
        // Not called from inside the caller's step: it waits for the event loop.
        QCOMPARE(listener.count(), 0);
        QTRY_COMPARE(listener.count(), 1);
        QCOMPARE(listener.calls().first().what, QStringLiteral("login mario "));
        QCOMPARE(listener.calls().first().thread, QThread::currentThread());
    }

    void goesToTheReportingListener()
    {
        ThreadListener listener;
        const auto chapters = [](analytics::IEventListener& l) { l.chaptersView(QStringLiteral("1")); };

        QCOMPARE(analytics::reportingListener(), nullptr);
        QVERIFY(!analytics::post(chapters));

        Globals::setupEventListener(&listener);
        QCOMPARE(analytics::reportingListener(), &listener);
        QVERIFY(analytics::post(chapters));
        QTRY_COMPARE(listener.count(), 1);

        // The disc edition reports nothing.
        Globals::dvdMode = true;
        QCOMPARE(analytics::reportingListener(), nullptr);
        QVERIFY(!analytics::post(chapters));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(listener.count(), 1);
    }

    void aCallStillQueuedWhenTheListenerGoesIsDropped()
    {
        auto* listener = new ThreadListener;
        bool ran = false;
        QVERIFY(analytics::post(listener, [&ran](analytics::IEventListener&) { ran = true; }));
        delete listener;
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(TestEventSink)
#include "tst_eventsink.moc"
