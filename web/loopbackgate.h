#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

namespace pgr::web {

// The web engine's own gate for the program's loopback server: every request of
// every page of a guarded profile passes it before it leaves. The server is named
// by one origin only (Globals' server address, the literal address it listens on),
// and a request that could reach another listener in its place is refused: one to
// this computer at the server's port by any other name or address ("localhost",
// "[::1]", "127.0.0.2", "0.0.0.0", the computer's own addresses...), one to a name
// of this computer at any port ("localhost" and its variants resolve to either
// address family), and one that carries the run's key to any other origin.
// Addresses of other services on the loopback address stay reachable.
class LoopbackGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request for `url` may leave, against the server origin `server`
    // (Globals' server address when not given), and why not when it may not.
    static bool allows(const QUrl& url, QString* why = nullptr);
    static bool allows(const QUrl& url, const QUrl& server, QString* why = nullptr);
};

// Whether `host` (as a URL carries it) names this computer: a loopback or an
// unspecified address of either family (also mapped into IPv6), an address of one of
// its network interfaces, or "localhost", a name below it or the computer's own name
// (a trailing dot and the case make no difference).
bool namesThisComputer(const QString& host);
// Whether `host` is such a name rather than an address literal.
bool isNameOfThisComputer(const QString& host);

// Puts the profile's requests through the one gate (the profile keeps no ownership).
void guardProfile(QWebEngineProfile* profile);

} // namespace pgr::web
