#include "web/loopbackgate.h"

#include "foundation/globals.h"
#include "web/weblog.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>
#include <arpa/inet.h>

namespace pgr::web {

namespace {

// The host as the resolver takes it: lower case, without the trailing dots that
// make a name absolute.
QString plainHost(const QString& host)
{
    QString plain = host.toLower();
    while (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    return plain;
}

bool isThisComputerV4(quint32 address)
{
    // 127.0.0.0/8 is loopback; 0.0.0.0/8 reaches this computer on Linux as well.
    const quint32 first = address >> 24;
    return first == 127 || first == 0;
}

// The address a host literal names, in every form the resolver takes for IPv4
// ("127.1", "0x7f000001", "2130706433", "0177.0.0.1"); null for a name.
QHostAddress literalAddress(const QString& host)
{
    QString text = host;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    QHostAddress address;
    if (text.contains(QLatin1Char(':'))) {
        // Without a zone: the address is the same on every interface.
        address.setAddress(text.section(QLatin1Char('%'), 0, 0));
        return address;
    }
    in_addr parsed = {};
    const QByteArray latin = text.toLatin1();
    if (!latin.isEmpty() && ::inet_aton(latin.constData(), &parsed) != 0)
        address.setAddress(ntohl(parsed.s_addr));
    return address;
}

bool isDefaultPortScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws") ||
           scheme == QLatin1String("wss");
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    return url.port(secure ? 443 : 80);
}

bool carriesKey(const QUrl& url)
{
    const QString key = Globals::internalServerKey();
    const QByteArray encoded = url.toEncoded();
    return QString::fromLatin1(encoded).contains(key, Qt::CaseInsensitive) ||
           QUrl::fromPercentEncoding(encoded).contains(key, Qt::CaseInsensitive);
}

} // namespace

bool isNameOfThisComputer(const QString& host)
{
    const QString plain = plainHost(host);
    if (plain.isEmpty() || !literalAddress(plain).isNull())
        return false;
    if (plain == QLatin1String("localhost") || plain.endsWith(QLatin1String(".localhost")))
        return true;
    // The computer's own name resolves to a loopback address too (127.0.1.1 on
    // Debian). Looked up once: every request of every page passes here.
    static const QStringList own = [] {
        QStringList names;
        const QString name = plainHost(QHostInfo::localHostName());
        if (!name.isEmpty()) {
            names << name;
            const QString domain = plainHost(QHostInfo::localDomainName());
            if (!domain.isEmpty())
                names << name + QLatin1Char('.') + domain;
        }
        return names;
    }();
    return own.contains(plain);
}

bool namesThisComputer(const QString& host)
{
    const QString plain = plainHost(host);
    const QHostAddress address = literalAddress(plain);
    if (address.isNull())
        return isNameOfThisComputer(plain);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return isThisComputerV4(v4) || QNetworkInterface::allAddresses().contains(QHostAddress(v4));
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (QHostAddress candidate : own) {
        candidate.setScopeId(QString());
        if (candidate == address)
            return true;
    }
    return false;
}

bool LoopbackGate::allows(const QUrl& url, QString* why)
{
    return allows(url, Globals::getInstance()->serverAddress(), why);
}

bool LoopbackGate::allows(const QUrl& url, const QUrl& server, QString* why)
{
    const QString scheme = url.scheme().toLower();
    if (!isDefaultPortScheme(scheme))
        return true;
    const bool hasServer = !server.host().isEmpty() && server.port() > 0;
    const int port = effectivePort(url);
    if (hasServer && scheme == QLatin1String("http") && plainHost(url.host()) == plainHost(server.host()) &&
        port == server.port())
        return true; // the program's own server, by the one address it is given
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    // Deny by default: a host nobody can tell apart (not even a name) may be anything.
    if (!url.isValid() || url.host().isEmpty())
        return refuse("an address without a host that can be told");
    if (carriesKey(url))
        return refuse("the run's key to another origin");
    if (isNameOfThisComputer(url.host()))
        return refuse("a name of this computer, which may resolve to either address family");
    if (hasServer && port == server.port() && namesThisComputer(url.host()))
        return refuse("the server's port at another address of this computer");
    return true;
}

void LoopbackGate::reachThisComputerOnlyAt(const QList<QUrl>& origins)
{
    m_onlyListedHere = true;
    m_localOrigins = origins;
}

bool LoopbackGate::allowsHere(const QUrl& url, QString* why) const
{
    if (m_onlyListedHere && isDefaultPortScheme(url.scheme().toLower()) &&
        (url.host().isEmpty() || namesThisComputer(url.host()))) {
        const auto sameOrigin = [&url](const QUrl& origin) {
            return url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
                   plainHost(url.host()) == plainHost(origin.host()) && effectivePort(url) == effectivePort(origin);
        };
        if (!std::any_of(m_localOrigins.cbegin(), m_localOrigins.cend(), sameOrigin)) {
            if (why)
                *why = QStringLiteral("an address of this computer this view may not reach");
            return false;
        }
    }
    return allows(url, why);
}

void LoopbackGate::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QString why;
    const QUrl url = info.requestUrl();
    if (allowsHere(url, &why))
        return;
    // The host and port only: the path may carry the key, the user part a password.
    qCWarning(lcWeb).noquote()
        << "request refused:" << why
        << url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    info.block(true);
}

void guardProfile(QWebEngineProfile* profile)
{
    // One gate for every profile, made with the first and kept to the process's end:
    // a profile does not own its interceptor and must not outlive it.
    static auto* gate = new LoopbackGate;
    if (profile)
        profile->setUrlRequestInterceptor(gate);
}

LoopbackGate* guardProfile(QWebEngineProfile* profile, const QList<QUrl>& localOrigins)
{
    if (!profile)
        return nullptr;
    // Goes with the profile, after the profile's own teardown has dropped it.
    auto* gate = new LoopbackGate(profile);
    gate->reachThisComputerOnlyAt(localOrigins);
    profile->setUrlRequestInterceptor(gate);
    return gate;
}

std::function<bool(const QUrl&)> guardSignInProfile(QWebEngineProfile* profile,
                                                    const std::optional<QList<QUrl>>& localOrigins)
{
    if (!localOrigins) {
        guardProfile(profile);
        return [](const QUrl& url) { return LoopbackGate::allows(url); };
    }
    const QPointer<LoopbackGate> gate = guardProfile(profile, *localOrigins);
    return [gate](const QUrl& url) { return gate && gate->allowsHere(url); };
}

} // namespace pgr::web
