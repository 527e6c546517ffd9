#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace pgr {

// Holds an object's deleteLater() while one of its functions that lets events run
// (a loop calling DbGeneration::processEvents()) is on the stack: an order to go
// given by an event run there (a download given up, a sign-out) would otherwise
// delete the object under the function. The order is carried out once the
// outermost such function has returned.
//
// The object forwards its event() to holds() and opens a Scope in each such function.
class DeleteHold
{
public:
    class Scope
    {
    public:
        Scope(DeleteHold& hold, QObject* owner) : m_hold(hold), m_owner(owner) { ++m_hold.m_depth; }
        ~Scope()
        {
            // Deleted at once meanwhile (with its parent): nothing of it is left to touch.
            if (!m_owner)
                return;
            if (--m_hold.m_depth == 0 && m_hold.m_held) {
                m_hold.m_held = false;
                m_owner->deleteLater();
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DeleteHold& m_hold;
        QPointer<QObject> m_owner;
    };

    // Whether an order to go waits: what is left of the work is not to be done.
    bool held() const { return m_held; }

    // Whether `event` is an order to go that waits for the scopes open now.
    bool holds(const QEvent* event)
    {
        if (event->type() != QEvent::DeferredDelete || m_depth == 0)
            return false;
        m_held = true;
        return true;
    }

private:
    int m_depth = 0;
    bool m_held = false;
};

} // namespace pgr
