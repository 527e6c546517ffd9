#pragma once

#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <functional>

namespace pgr {

// The places of this computer where the program's own services answer: its loopback
// server, a sign-in window's redirect listener while the window is open, and, in the
// tests, the stand-ins of the outside services. Each is an origin (scheme, literal
// address and port). A web page of the program reaches this computer there and
// nowhere else: any other address of this computer may be another account's listener.
//
// Read from any thread: the web engine's connections are judged on a thread of their
// own while the pages' requests are judged on the GUI thread.
class LocalOrigins
{
public:
    LocalOrigins() = delete;

    // The loopback server's origin (empty: none). Globals sets it with the server's address.
    static void setServer(const QUrl& server);
    static QUrl server();
    // Called with the server's origin each time it is set (the web engine's relay tells
    // the engine to reach the server without it). One at most; empty: none.
    static void setServerWatcher(std::function<void(const QUrl& server)> watcher);

    // Another service of the program, until it is taken off again; an origin added
    // twice is listed until it is taken off twice.
    static void add(const QUrl& origin);
    static void remove(const QUrl& origin);

    // Whether `address` and `port` are where the server or one of the services listen.
    static bool listens(const QHostAddress& address, quint16 port);
    // Whether `url` is at one of these origins: the same scheme, address and port.
    static bool contains(const QUrl& url);
};

} // namespace pgr
