#include "web/relayresolver.h"

#include <QDateTime>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <netdb.h>
#include <sys/socket.h>

namespace pgr::web {

namespace {

// Lookups at once, for the relay's whole; for one site; waiting for one site (a page of
// many names of its site asks for some dozens at once: a name server that answers
// clears them at a few hundred a second), and for all of them.
constexpr int lookupThreads = 16;
constexpr int runningPerSite = 4;
constexpr int waitingPerSite = 64;
constexpr int waitingAll = 512;
// How long a lookup may wait for its thread.
constexpr qint64 waitMs = 10000;

// The relay's own threads, kept to the process's end: a thread that waits for a name
// server nobody answers may not hold up the program's exit.
QThreadPool& lookupPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("pgr web relay lookups"));
        made->setMaxThreadCount(lookupThreads);
        return made;
    }();
    return *pool;
}

} // namespace

struct RelayResolver::Shared
{
    QMutex mutex;
    RelayResolver* resolver = nullptr;
    QObject* anchor = nullptr; // an object of the relay's thread that lives as long as the resolver
};

QList<QHostAddress> systemAddresses(const QString& name)
{
    const QByteArray ascii = name.toLatin1();
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(ascii.constData(), nullptr, &hints, &found);
    if (result == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        result = ::getaddrinfo(ascii.constData(), nullptr, &hints, &found);
    }
    QList<QHostAddress> addresses;
    if (result != 0)
        return addresses;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        if (at->ai_family != AF_INET && at->ai_family != AF_INET6)
            continue;
        const QHostAddress address(at->ai_addr);
        if (!address.isNull() && !addresses.contains(address))
            addresses << address;
    }
    ::freeaddrinfo(found);
    return addresses;
}

RelayResolver::RelayResolver() : m_shared(std::make_shared<Shared>())
{
    m_shared->resolver = this;
    m_shared->anchor = new QObject;
}

RelayResolver::~RelayResolver()
{
    const QMutexLocker locked(&m_shared->mutex);
    m_shared->resolver = nullptr;
    // What a thread posted already goes with it.
    delete m_shared->anchor;
    m_shared->anchor = nullptr;
}

void RelayResolver::lookUp(const QString& name, const QString& site, QObject* receiver, Answer answer)
{
    Site& waitingFor = m_sites[site];
    if (int(waitingFor.waiting.size()) >= waitingPerSite || m_waiting >= waitingAll) {
        answer({});
        return;
    }
    waitingFor.waiting.push_back({name, receiver, std::move(answer), QDateTime::currentMSecsSinceEpoch()});
    ++m_waiting;
    startNext();
}

void RelayResolver::startNext()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (m_running < lookupThreads) {
        // The site that waits longest among those with a thread to spare.
        QString chosen;
        qint64 oldest = 0;
        bool any = false;
        for (auto it = m_sites.begin(); it != m_sites.end(); ++it) {
            Site& site = *it;
            // Those gone or past their time leave the queue first.
            while (!site.waiting.empty() &&
                   (!site.waiting.front().receiver || now - site.waiting.front().since > waitMs)) {
                Waiting dropped = std::move(site.waiting.front());
                site.waiting.pop_front();
                --m_waiting;
                if (dropped.receiver)
                    dropped.answer({});
            }
            if (site.waiting.empty() || site.running >= runningPerSite)
                continue;
            if (!any || site.waiting.front().since < oldest) {
                chosen = it.key();
                oldest = site.waiting.front().since;
                any = true;
            }
        }
        if (!any)
            break;
        Site& site = m_sites[chosen];
        Waiting next = std::move(site.waiting.front());
        site.waiting.pop_front();
        --m_waiting;
        ++site.running;
        ++m_running;
        const std::shared_ptr<Shared> shared = m_shared;
        lookupPool().start([shared, chosen, next = std::move(next)] {
            const QList<QHostAddress> addresses = systemAddresses(next.name);
            const QMutexLocker locked(&shared->mutex);
            if (!shared->resolver)
                return;
            RelayResolver* resolver = shared->resolver;
            QMetaObject::invokeMethod(shared->anchor,
                                      [resolver, chosen, addresses, receiver = next.receiver, answer = next.answer] {
                                          resolver->finished(chosen, addresses, receiver, answer);
                                      });
        });
    }
    for (auto it = m_sites.begin(); it != m_sites.end();) {
        if (it->running == 0 && it->waiting.empty())
            it = m_sites.erase(it);
        else
            ++it;
    }
}

void RelayResolver::finished(const QString& site, const QList<QHostAddress>& addresses,
                             const QPointer<QObject>& receiver, const Answer& answer)
{
    --m_running;
    const auto found = m_sites.find(site);
    if (found != m_sites.end())
        --found->running;
    if (receiver)
        answer(addresses);
    startNext();
}

} // namespace pgr::web
