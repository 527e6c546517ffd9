#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace pgr::web {

// The web engine's gate for the program's loopback server: every request of every
// page of a guarded profile passes it before it leaves. The server is named by one
// origin only (Globals' server address, the literal address it listens on), and a
// request that could reach another listener in its place is refused: one at the
// server's port by any other name or address (this computer's or not), and one to a
// name of this computer at any port ("localhost" and its variants, the computer's own
// name, and every name the hosts file gives an address of this computer, which may
// resolve to either address family). What the server sent (a page or a worker whose
// origin or top page is the server's) reaches no other address of this computer at
// all: the run's key never stands in an address, and a book's page has nothing to do
// with another local listener. The program's own pages of other origins (the sign-in's
// redirect, the tests' stand-ins) still reach the loopback address at other ports.
class LoopbackGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request for `url` may leave, against the server origin `server`
    // (Globals' server address when not given), and why not when it may not. With
    // `fromServed` the request comes from what the server sent.
    static bool allows(const QUrl& url, QString* why = nullptr);
    static bool allows(const QUrl& url, const QUrl& server, QString* why = nullptr);
    static bool allows(const QUrl& url, const QUrl& server, bool fromServed, QString* why = nullptr);

    // Whether `url` names the server `server` by the one address it is given.
    static bool isServer(const QUrl& url, const QUrl& server);
    // Whether `origin` (a request's initiator or first party) is the server's origin.
    static bool isServerOrigin(const QUrl& origin, const QUrl& server);

    // A gate whose pages reach this computer at these origins alone (scheme, literal
    // host and port): every other address that names this computer is refused, the
    // program's server among them. Outside addresses pass as allows() says.
    void reachThisComputerOnlyAt(const QList<QUrl>& origins);
    // Whether this gate lets a request for `url` leave, and why not when it does not.
    bool allowsHere(const QUrl& url, QString* why = nullptr) const;
    // The same for a request that comes from what the server sent, or not.
    bool allowsHere(const QUrl& url, bool fromServed, QString* why = nullptr) const;

private:
    bool m_onlyListedHere = false;
    QList<QUrl> m_localOrigins;
};

// Whether `host` (as a URL carries it) names this computer: a loopback or an
// unspecified address of either family (also mapped into IPv6), an address of one of
// its network interfaces, or a name of this computer (isNameOfThisComputer).
bool namesThisComputer(const QString& host);
// Whether `host` is such a name rather than an address literal: "localhost", a name
// below it, the computer's own name, or a name the hosts file gives an address of this
// computer (a trailing dot and the case make no difference).
bool isNameOfThisComputer(const QString& host);

// Where the gate learns the addresses the computer's hosts file gives a name, in
// lower case without a trailing dot. The hosts file is read, never the network's
// resolver: the gate decides on the engine's thread, while the page waits.
using HostsLookup = std::function<QList<QHostAddress>(const QString& name)>;
// Replaces the lookup (tests cannot edit /etc/hosts); an empty one restores the
// system's hosts file.
void setHostsLookup(HostsLookup lookup);
// The addresses `file` (a hosts file) gives `name`; read again when the file changes.
QList<QHostAddress> hostsFileAddresses(const QString& name, const QString& file = QStringLiteral("/etc/hosts"));

// Puts the profile's requests through the one gate (the profile keeps no ownership).
// Every profile of the program gets it where it is made, before its first page.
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
