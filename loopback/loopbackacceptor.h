#pragma once

#include "loopback/loopbackpeer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The side of a loopback listener that takes connections, on a thread of its own. It
// asks the kernel whose each connection is (LoopbackPeers) and resets another
// account's at once, so that however fast another account opens connections, their
// cost falls on this thread and never on the event loop of the program (its views,
// its server, its user interface). The program's own connections are handed to the
// listener's thread, within the places the listener has: while none is free, the
// acceptor takes nothing and newcomers wait in the system's queue.
//
// Everything it tells the listener arrives as calls queued on the listener's thread:
// `handed` when connections wait to be taken (takeHanded()), `refused` when refusals
// wait to be logged (takeRefusals()), `outOfDescriptors` when the system had no
// descriptor for a connection (the acceptor tries again shortly).
class LoopbackAcceptor
{
public:
    struct Refusals
    {
        const char* why = nullptr; // a fixed text (LoopbackPeers::Peer::why)
        qint64 count = 0;
        qint64 account = -1; // the last account the kernel gave, if any
    };
    struct Calls
    {
        std::function<void()> handed;
        std::function<void()> refused;
        std::function<void()> outOfDescriptors;
    };

    // Starts taking the connections of the listening socket `listening` (which
    // outlives the acceptor) into `places` places, unless `paused`; `calls` run on
    // `listener`'s thread.
    LoopbackAcceptor(int listening, int places, bool paused, QObject* listener, Calls calls);
    // Stops the thread (if stop() did not); the connections handed and not taken are
    // closed.
    ~LoopbackAcceptor();
    // Stops the thread: nothing more is accepted or counted.
    void stop();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    // Whether the kernel tells the accounts of connections; why not when it does not.
    bool knowsAccounts() const { return m_knowsAccounts; }
    QString unknownAccountsReason() const { return m_unknownAccountsReason; }

    // The connections handed since the last call, the listener's to take (each takes a
    // place until released()).
    std::deque<int> takeHanded();
    // A place is free again (a connection ended, or one handed could not be taken).
    void released();
    // The places there are from now on.
    void setPlaces(int places);
    // Takes no connection until resumed (they wait in the system's queue).
    void setPaused(bool paused);
    // The refusals counted since the last call, by kind.
    std::vector<Refusals> takeRefusals();
    // The connections refused since the start.
    qint64 refused() const { return m_refused.load(); }

private:
    void run();
    void acceptWaiting();
    void refuse(int descriptor, const LoopbackPeers::Peer& peer);
    // Waits `ms` (or until woken): the thread's pause after a failure.
    void pause(int ms);
    void wake();
    void post(const std::function<void()>& call);

    const int m_listening;
    int m_wake = -1;
    QObject* m_listener; // outlives the acceptor
    Calls m_calls;
    LoopbackPeers m_peers;
    bool m_knowsAccounts = false;
    QString m_unknownAccountsReason;
    std::atomic<qint64> m_refused{0};

    std::mutex m_mutex;
    // Guarded by m_mutex:
    bool m_stop = false;
    bool m_paused = false;
    int m_places = 0;
    int m_held = 0; // handed and not released
    std::deque<int> m_handed;
    bool m_handedPosted = false;
    std::vector<Refusals> m_refusals;
    bool m_refusalsPosted = false;

    std::thread m_thread;
};
