/*
 * Runs an accept loop on a thread of its own: run() sleeps in poll() on the listening socket and
 * an eventfd, acceptWaiting() empties the system's queue while places last, and each accepted
 * connection is either put in m_handed or reset by refuse(). The listener's thread hears of both
 * through queued calls and collects them with takeHanded() and takeRefusals(). The flags, places
 * and queues the two threads share are guarded by m_mutex, and a change the loop may be waiting
 * for is followed by wake().
 */
#include "loopback/loopbackacceptor.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// How long the acceptor waits before it tries again after the system had no
// descriptor left for a connection (or refused to give one for another reason).
constexpr int kRetryAfterMs = 200;

// Ends a connection that gets nothing: reset rather than closed in turn, so that
// nothing of it stays in the system's tables and its client learns at once.
void resetConnection(int descriptor)
{
    // Linger on with a zero timeout makes close() send a reset instead of the usual FIN.
    const linger reset = {1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(descriptor);
}

} // namespace

LoopbackAcceptor::LoopbackAcceptor(int listening, int places, bool paused, QObject* listener, Calls calls)
    : m_listening(listening), m_listener(listener), m_calls(std::move(calls)), m_paused(paused), m_places(places)
{
    m_knowsAccounts = m_peers.available();
    m_unknownAccountsReason = m_peers.unavailableReason();
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: run() uses the eventfd and m_peers at once.
    m_thread = std::thread([this] { run(); });
}

LoopbackAcceptor::~LoopbackAcceptor()
{
    stop();
    // The thread has been joined, so m_handed needs no lock here.
    for (const int descriptor : m_handed)
        ::close(descriptor);
    if (m_wake >= 0)
        ::close(m_wake);
}

void LoopbackAcceptor::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void LoopbackAcceptor::wake()
{
    const quint64 one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof(one));
}

void LoopbackAcceptor::post(const std::function<void()>& call)
{
    if (call)
        QMetaObject::invokeMethod(m_listener, call, Qt::QueuedConnection);
}

std::deque<int> LoopbackAcceptor::takeHanded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared under the same lock that empties the queue, so a connection handed later posts a new
    // call.
    m_handedPosted = false;
    return std::exchange(m_handed, {});
}

void LoopbackAcceptor::released()
{
    bool full;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Judged before the decrement: going from 8 held of 8 to 7 must wake the loop, from 7 to 6
        // need not.
        full = m_held >= m_places;
        m_held = std::max(0, m_held - 1);
    }
    if (full)
        wake();
}

void LoopbackAcceptor::setPlaces(int places)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_places = places;
    }
    wake();
}

void LoopbackAcceptor::setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    wake();
}

std::vector<LoopbackAcceptor::Refusals> LoopbackAcceptor::takeRefusals()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusalsPosted = false;
    std::vector<Refusals> taken = m_refusals;
    // The kinds stay with a zero count, so a later batch can hold entries that counted nothing.
    for (Refusals& kind : m_refusals)
        kind.count = 0;
    return taken;
}

void LoopbackAcceptor::run()
{
    for (;;) {
        bool room;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            room = !m_paused && m_held < m_places;
        }
        // Without a free place (or paused) the listening socket is not watched: what
        // comes waits in the system's queue.
        pollfd watched[2] = {{m_wake, POLLIN, 0}, {room ? m_listening : -1, POLLIN, 0}};
        // poll() passes over a negative descriptor, so without room only a wake or a signal ends
        // this wait.
        if (::poll(watched, 2, -1) < 0) {
            if (errno != EINTR)
                pause(kRetryAfterMs);
            continue;
        }
        if (watched[0].revents & POLLIN) {
            // Reading sets the eventfd back to zero; otherwise every later poll() would return at
            // once.
            quint64 count = 0;
            (void)!::read(m_wake, &count, sizeof(count));
        }
        if (watched[1].revents & (POLLERR | POLLNVAL))
            pause(kRetryAfterMs); // the listener is closing
        else if (watched[1].revents & POLLIN)
            acceptWaiting();
    }
}

void LoopbackAcceptor::acceptWaiting()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // With 1 of 2 places held and three own connections waiting, one is taken and two stay
            // queued.
            if (m_stop || m_paused || m_held >= m_places)
                return;
        }
        const int descriptor = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED: // gone before it was taken
            case EPROTO:
                continue;
            case EAGAIN:
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                post(m_calls.outOfDescriptors);
                // The connection still waiting keeps the socket readable, so without this pause
                // the loop would spin.
                pause(kRetryAfterMs);
                return;
            default:
                pause(kRetryAfterMs);
                return;
            }
        }
        const LoopbackPeers::Peer peer = m_peers.peerOf(descriptor);
        if (!peer.own) {
            refuse(descriptor, peer);
            continue;
        }
        bool first;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_held;
            m_handed.push_back(descriptor);
            // Only the first since takeHanded() posts: three accepted before it runs make one
            // call.
            first = !std::exchange(m_handedPosted, true);
        }
        if (first)
            post(m_calls.handed);
    }
}

void LoopbackAcceptor::refuse(int descriptor, const LoopbackPeers::Peer& peer)
{
    // Counted before the client can learn of it.
    m_refused.fetch_add(1);
    resetConnection(descriptor);
    bool first;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kinds match by the address of their text, not its characters.
        auto kind = std::find_if(m_refusals.begin(), m_refusals.end(),
                                 [&](const Refusals& counted) { return counted.why == peer.why; });
        if (kind == m_refusals.end())
            kind = m_refusals.insert(m_refusals.end(), Refusals{peer.why, 0, -1});
        ++kind->count;
        kind->account = peer.account;
        first = !std::exchange(m_refusalsPosted, true);
    }
    if (first)
        post(m_calls.refused);
}

void LoopbackAcceptor::pause(int ms)
{
    // Leaves the eventfd unread, so run() still sees the wake.
    pollfd woken = {m_wake, POLLIN, 0};
    ::poll(&woken, 1, ms);
}
