/*
 * Holds the server's origin, the list of other services and the server's watcher in one static
 * record, under a mutex that each public method takes. Addresses are cut down to origins on the
 * way in, so that later comparisons need no parsing of paths. contains() compares whole origins,
 * scheme included, while listens() looks at address and port alone, as a connection has no scheme.
 */
#include "foundation/localorigins.h"

#include <QMutex>
#include <QMutexLocker>

namespace pgr {

namespace {

struct Origins
{
    QMutex mutex;
    QUrl server;
    QList<QUrl> services;
    std::function<void(const QUrl&)> serverWatcher;
};

Origins& origins()
{
    static Origins known;
    return known;
}

// The scheme, host and port alone (the scheme's own when none is given), as an origin
// is compared.
QUrl originOf(const QUrl& url)
{
    QUrl origin;
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(secure ? 443 : 80));
    return origin;
}

// An IPv4 address mapped into IPv6 reaches the same listener as the address itself.
QHostAddress plainAddress(QHostAddress address)
{
    address.setScopeId(QString());
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

bool at(const QUrl& origin, const QHostAddress& address, quint16 port)
{
    // An unset server has port -1, which no quint16 equals, so it matches nothing.
    return origin.port() == port && plainAddress(QHostAddress(origin.host())) == plainAddress(address);
}

} // namespace

void LocalOrigins::setServer(const QUrl& server)
{
    Origins& known = origins();
    std::function<void(const QUrl&)> watcher;
    QUrl origin;
    {
        const QMutexLocker locked(&known.mutex);
        // An empty address is stored as it is: originOf() would give it port 80, and server()
        // would no longer come back empty.
        known.server = server.isEmpty() ? QUrl() : originOf(server);
        origin = known.server;
        watcher = known.serverWatcher;
    }
    // Called on a copy after the lock is released, so the watcher may itself call LocalOrigins
    // without a deadlock. A watcher replaced in the meantime may still get this one call.
    if (watcher)
        watcher(origin);
}

void LocalOrigins::setServerWatcher(std::function<void(const QUrl& server)> watcher)
{
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    // Only later setServer() calls reach the watcher; an origin already set is not reported here.
    known.serverWatcher = std::move(watcher);
}

QUrl LocalOrigins::server()
{
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    return known.server;
}

void LocalOrigins::add(const QUrl& origin)
{
    if (origin.host().isEmpty())
        return;
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    known.services.append(originOf(origin));
}

void LocalOrigins::remove(const QUrl& origin)
{
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    known.services.removeOne(originOf(origin));
}

bool LocalOrigins::listens(const QHostAddress& address, quint16 port)
{
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    if (at(known.server, address, port))
        return true;
    for (const QUrl& origin : std::as_const(known.services)) {
        if (at(origin, address, port))
            return true;
    }
    return false;
}

bool LocalOrigins::contains(const QUrl& url)
{
    const QUrl origin = originOf(url);
    Origins& known = origins();
    const QMutexLocker locked(&known.mutex);
    return origin == known.server || known.services.contains(origin);
}

} // namespace pgr
