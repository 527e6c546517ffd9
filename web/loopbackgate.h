#pragma once

#include "foundation/loadfailure.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace pgr::web {

// The web engine's gate for the program's loopback server: every request of every
// page of a guarded profile passes it before it leaves. The server is named by one
// origin only (Globals' server address, the literal address it listens on), and a
// request that could reach another listener in its place is refused: one at the
// server's port by any other name or address (this computer's or not), and one to a
// name of this computer at any port ("localhost" and its variants, the computer's own
// name, and every name the hosts file gives an address of this computer, which may
// resolve to either address family). No page reaches another address of this computer
// than the places of the program's own services (LocalOrigins: a sign-in's redirect
// listener, the tests' stand-ins), and what the server sent (a page or a worker whose
// origin or top page is the server's) not even those: the run's key never stands in an
// address, and a book's page has nothing to do with another local listener. What the
// server sent tells no remote site the server's address: its requests elsewhere carry
// no referrer.
//
// The gate sees the requests the engine asks it about; the engine's connections
// themselves (a redirect's next hop among them) pass the ConnectionGate, with which
// guardProfile() starts the engine.
class LoopbackGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    ~LoopbackGate() override;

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
    // program's server among them. Outside addresses pass as allows() says. The
    // origins count among the program's own services (LocalOrigins) while the gate lives.
    void reachThisComputerOnlyAt(const QList<QUrl>& origins);
    // Whether this gate lets a request for `url` leave, and why not when it does not.
    bool allowsHere(const QUrl& url, QString* why = nullptr) const;
    // The same for a request that comes from what the server sent, or not.
    bool allowsHere(const QUrl& url, bool fromServed, QString* why = nullptr) const;

private:
    // allows() for a gate whose pages reach this computer at `listed` alone, or at the
    // program's own services when it is null.
    static bool judge(const QUrl& url, const QUrl& server, bool fromServed, const QList<QUrl>* listed, QString* why);

    bool m_onlyListedHere = false;
    QList<QUrl> m_localOrigins;
};

// The address a host literal names, in every form the resolver takes for IPv4
// ("127.1", "0x7f000001", "2130706433", "0177.0.0.1") and in brackets or not for
// IPv6; null for a name.
QHostAddress literalHostAddress(const QString& host);
// Whether `host` (as a URL carries it) names this computer: a loopback or an
// unspecified address of either family (also mapped into IPv6), any other address the
// kernel delivers here (isDeliveredHere: an interface's, up or down), or a name of this
// computer (isNameOfThisComputer).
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
// Every profile of the program gets it where it is made, before its first page; the
// engine's connections go through the ConnectionGate.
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

// Whether the gate of `page`'s profile refuses `url` for it.
bool refusesAddress(const QWebEnginePage* page, const QUrl& url);
// Has `page` say so, in the program's words, when its top frame did not load: its address
// is one the gate refuses, its name is not found, the site or the network's proxy did
// not take the connection (the engine's own page of the failure takes the program's
// document, with no load of its own; pgr::showsLoadFailure(page) says so meanwhile).
void sayWhenAddressRefused(QWebEnginePage* page);
// Why a load of a page's top frame failed, in the program's terms; nullopt when it did
// not fail, or failed for no reason of the network's (stopped, a certificate, an HTTP
// status the site sent).
std::optional<LoadFailure> failureOfLoad(const QWebEnginePage* page, const QWebEngineLoadingInfo& info);

} // namespace pgr::web
