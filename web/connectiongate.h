#pragma once

#include "foundation/loadfailure.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pgr::web {

// Where every connection of the web engine goes before it leaves the program: a SOCKS5
// relay on the loopback address, on a thread of its own, that the engine is started
// with as its proxy for every address, this computer's included. A URL interceptor
// sees requests only, and the engine does not wait for its verdict on a redirect's
// next hop: the hop's connection is made before a refusal of it counts. The relay sees
// each connection itself, whatever made it (a page's request, a redirect's hop, a web
// socket, a TURN server of WebRTC over TCP), resolves a name itself and connects to
// the very address it checked, or, where the system names a proxy, asks the proxy for
// the name the page gave (a tunnel, or for plain http the proxy's own requests). It refuses every address of this
// computer but the places of the program's own services (LocalOrigins), and every name with an address of this computer
// among its addresses. WebRTC sends nothing past it: the engine is told to use proxied connections only, so it sends no
// UDP at all.
// "This computer" is what the kernel delivers here (isDeliveredHere), the addresses of
// interfaces that are down included.
//
// The relay's places are shared among the sites its connections go to, and those that
// have sent nothing go first where they run out (RelayShares); it looks names up on
// threads of its own, a few for each site (RelayResolver), never in Qt's pool of
// lookups, which the program's own requests use.
//
// Only the user's own account may use the relay: a connection of another account of
// the computer is closed as it is accepted, before it holds a place.
class ConnectionGate
{
public:
    ConnectionGate() = delete;

    // Starts the relay (once a process) and tells the web engine to use it, through the
    // engine's switches in QTWEBENGINE_CHROMIUM_FLAGS; what the variable held before is
    // kept, but for the switches that would choose the engine's path past the relay
    // (siftEngineSwitches(): refused with a log line, and a --proxy-server taken as the
    // relay's way out in place of the system's proxy) and earlier switches of the relay's
    // (a parent's). The relay reaches outside addresses through the proxy the system names
    // (relayProxyFor()), by the name the page asked. The engine reads them
    // when its first profile is made. The relay's port; 0 when it could not listen: the
    // engine then goes through no relay at all and reaches nothing.
    static quint16 start();
    // The relay's port (0 before start()).
    static quint16 port();
    // Puts back what QTWEBENGINE_CHROMIUM_FLAGS held before start(), once the engine has
    // read it: the programs the user starts from this one get no relay of this process.
    static void restoreEnvironment();

    // The engine's switches that send its connections through a relay at `port`; the
    // program's server, when given, is reached without it (it is the program's own, and
    // its pages' every file would pay for the relay's handshake).
    static QByteArray engineSwitches(quint16 port, const QUrl& server = QUrl());
    // `flags` (the variable's text) with the relay's switches and every other switch that
    // chooses the engine's path left out (siftEngineSwitches()).
    static QByteArray withoutOwnSwitches(const QByteArray& flags);

    // Whether the relay connects to `address` at `port`, and why not when it does not.
    static bool allowsDestination(const QHostAddress& address, quint16 port, QString* why = nullptr);
    // Whether the relay connects to a host given by name whose addresses are `addresses`
    // (all of them are judged: the engine may take any), and why not.
    static bool allowsName(const QString& name, const QList<QHostAddress>& addresses, quint16 port,
                           QString* why = nullptr);

    // Where the relay learns a name's addresses: the system's resolver unless replaced
    // (tests give names addresses of their own private network). Called on the relay's
    // thread; an empty one restores the system's.
    using Resolver = std::function<QList<QHostAddress>(const QString& name)>;
    static void setResolver(Resolver resolver);
    // How long the relay waits for a connection to be made, a name's lookup included
    // (30 s, as the engine waits); a test of a site that never answers waits less.
    static void setConnectWait(int ms);

    // Whether the relay refused a connection to `url`'s host and port lately as one to
    // this computer (a name the resolver gives an address of this computer, which no
    // gate of requests can tell): the view then says why it shows nothing.
    static bool refusedLately(const QUrl& url);
    // What went wrong last with a connection to `url`'s host and port, when the relay saw
    // it fail (refused here, a name nobody knows, a site or a proxy that did not take it);
    // a connection made since clears it.
    static std::optional<LoadFailure> failureOf(const QUrl& url);

    // How many connections the relay has refused since it started (each kind of refusal
    // counts: another account, a bad handshake, a destination of this computer, a site
    // past its share, a connection that had sent nothing let go for a newcomer).
    static int refusals();
    // How many connections the relay holds now.
    static int openConnections();
};

} // namespace pgr::web
