// An object whose function lets events run keeps a deleteLater() given meanwhile for
// after the function, and is deleted then; deleted at once meanwhile, it is not touched.
#include "foundation/deletehold.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

// A worker whose work() runs `during` as the events its loop lets run.
class Worker : public QObject
{
public:
    std::function<void(Worker*)> during;
    int afterwards = 0;

    void work()
    {
        const pgr::DeleteHold::Scope held(m_hold, this);
        inner();
        if (m_hold.held())
            return;
        ++afterwards;
    }
    void inner()
    {
        const pgr::DeleteHold::Scope held(m_hold, this);
        const QPointer<Worker> self(this);
        if (during)
            during(this);
        if (!self)
            return;
        // What an event loop inside the work would do with an order to go.
        QCoreApplication::sendPostedEvents(this, QEvent::DeferredDelete);
        ++afterwards;
    }

protected:
    bool event(QEvent* event) override { return m_hold.holds(event) || QObject::event(event); }

private:
    pgr::DeleteHold m_hold;
};

} // namespace

class TestDeleteHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anOrderToGoWaitsForTheWork()
    {
        QPointer<Worker> worker(new Worker);
        worker->during = [](Worker* w) { w->deleteLater(); };
        worker->work();
        // Alive through the work, which stops short of what is left; gone at the next turn.
        QVERIFY(worker);
        QCOMPARE(worker->afterwards, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!worker);
    }

    void withoutAnOrderTheWorkIsWhole()
    {
        Worker worker;
        worker.work();
        QCOMPARE(worker.afterwards, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void deletedAtOnceItIsNotTouched()
    {
        auto* parent = new QObject;
        QPointer<Worker> worker(new Worker);
        worker->setParent(parent);
        worker->during = [parent](Worker*) { delete parent; };
        worker->inner();
        QVERIFY(!worker);
    }

    void anOrderOutsideTheWorkIsCarriedOutAtOnce()
    {
        QPointer<Worker> worker(new Worker);
        worker->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!worker);
    }
};

QTEST_GUILESS_MAIN(TestDeleteHold)
#include "tst_deletehold.moc"
