#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace pgr::web {

// Where the relay learns the addresses of the names the engine asks for: the system's
// resolver (getaddrinfo, so the hosts file, the name servers and the rest of the
// system's order), on threads of the relay's own, apart from Qt's lookups, which the
// program's own requests use. A name server that never answers holds a thread until the
// system gives up; so each site (relayParty()) has a few threads at most and a bounded
// queue, a lookup that waits past its time is answered with nothing, and the program's
// lookups and the other sites' go on meanwhile.
//
// Made and used on the relay's thread; answers come there too.
class RelayResolver
{
public:
    using Answer = std::function<void(const QList<QHostAddress>& addresses)>;

    RelayResolver();
    ~RelayResolver();
    RelayResolver(const RelayResolver&) = delete;
    RelayResolver& operator=(const RelayResolver&) = delete;

    // Looks `name` up for a connection to `site`; `answer` is called on the relay's
    // thread while `receiver` lives (never after it is gone), with no address when the
    // name is unknown, the lookup took too long or the site has too many waiting.
    void lookUp(const QString& name, const QString& site, QObject* receiver, Answer answer);

private:
    struct Waiting
    {
        QString name;
        QPointer<QObject> receiver;
        Answer answer;
        qint64 since = 0;
    };
    struct Site
    {
        int running = 0;
        std::deque<Waiting> waiting;
    };
    struct Shared;

    void startNext();
    void finished(const QString& site, const QList<QHostAddress>& addresses, const QPointer<QObject>& receiver,
                  const Answer& answer);

    QHash<QString, Site> m_sites;
    int m_running = 0;
    int m_waiting = 0;
    // What the lookup threads reach back through once this is gone: nothing.
    std::shared_ptr<Shared> m_shared;
};

// The system's addresses of `name` (getaddrinfo), as a connection by name may take them.
QList<QHostAddress> systemAddresses(const QString& name);

} // namespace pgr::web
