#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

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

    // A gate whose pages reach this computer at these origins alone (scheme, literal
    // host and port): every other address that names this computer is refused, the
    // program's server among them. Outside addresses pass as allows() says.
    void reachThisComputerOnlyAt(const QList<QUrl>& origins);
    // Whether this gate lets a request for `url` leave, and why not when it does not.
    bool allowsHere(const QUrl& url, QString* why = nullptr) const;

private:
    bool m_onlyListedHere = false;
    QList<QUrl> m_localOrigins;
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
// Puts the profile's requests through a gate of its own (a child of the profile) that
// lets them reach this computer at `localOrigins` alone (LoopbackGate::reachThisComputerOnlyAt);
// the gate.
LoopbackGate* guardProfile(QWebEngineProfile* profile, const QList<QUrl>& localOrigins);
// Guards the profile of a sign-in view (LoginWebView::setProfileGuard): with its own
// gate when `localOrigins` are given, else with the one of every view. The gate's
// verdict on an address, which the view asks of its navigations too.
std::function<bool(const QUrl&)> guardSignInProfile(QWebEngineProfile* profile,
                                                    const std::optional<QList<QUrl>>& localOrigins);

} // namespace pgr::web
