#include "web/loopbackgate.h"

#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/localorigins.h"
#include "foundation/refusedaddress.h"
#include "loopback/localroute.h"
#include "web/connectiongate.h"
#include "web/weblog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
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

} // namespace

QHostAddress literalHostAddress(const QString& host)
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

namespace {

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

// Replaced by tests on the GUI thread, read on the engine's relay thread too.
QMutex& hostsLookupMutex()
{
    static QMutex mutex;
    return mutex;
}

HostsLookup& hostsLookupSlot()
{
    static HostsLookup lookup;
    return lookup;
}

HostsLookup hostsLookup()
{
    const QMutexLocker locked(&hostsLookupMutex());
    return hostsLookupSlot();
}

// One hosts file as last read: its names with their addresses, and what the file was
// then (read again when that changes).
struct HostsFile
{
    QDateTime modified;
    qint64 size = -1;
    bool exists = false;
    QMultiHash<QString, QHostAddress> names;
};

QMultiHash<QString, QHostAddress> parseHostsFile(const QString& path)
{
    QMultiHash<QString, QHostAddress> names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // Read up to a bound: lists that send many names to 0.0.0.0 run to megabytes.
    const QByteArray bytes = file.read(16 << 20);
    for (QByteArray line : bytes.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const QHostAddress address = literalHostAddress(QString::fromLatin1(fields.first()));
        if (address.isNull())
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i)
            names.insert(plainHost(QString::fromUtf8(fields.at(i))), address);
    }
    return names;
}

// Whether `address` is one of this computer's: where the kernel delivers it here,
// which the relay asks of every address it connects to as well.
bool isAddressOfThisComputer(const QHostAddress& address)
{
    return isDeliveredHere(address);
}

} // namespace

void setHostsLookup(HostsLookup lookup)
{
    const QMutexLocker locked(&hostsLookupMutex());
    hostsLookupSlot() = std::move(lookup);
}

QList<QHostAddress> hostsFileAddresses(const QString& name, const QString& file)
{
    static QMutex mutex;
    static QHash<QString, HostsFile> files;
    const QMutexLocker locked(&mutex);
    const QFileInfo info(file);
    HostsFile& known = files[file];
    if (known.exists != info.exists() || known.modified != info.lastModified() || known.size != info.size()) {
        known.exists = info.exists();
        known.modified = info.lastModified();
        known.size = info.size();
        known.names = parseHostsFile(file);
    }
    return known.names.values(plainHost(name));
}

bool isNameOfThisComputer(const QString& host)
{
    const QString plain = plainHost(host);
    if (plain.isEmpty() || !literalHostAddress(plain).isNull())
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
    if (own.contains(plain))
        return true;
    // A name the hosts file gives this computer ("ip6-localhost", an alias beside the
    // host name): decided by the address it names, as the resolver will take it.
    const HostsLookup lookup = hostsLookup();
    const QList<QHostAddress> listed = lookup ? lookup(plain) : hostsFileAddresses(plain);
    for (const QHostAddress& address : listed) {
        if (isAddressOfThisComputer(address))
            return true;
    }
    return false;
}

bool namesThisComputer(const QString& host)
{
    const QString plain = plainHost(host);
    const QHostAddress address = literalHostAddress(plain);
    return address.isNull() ? isNameOfThisComputer(plain) : isAddressOfThisComputer(address);
}

bool LoopbackGate::isServer(const QUrl& url, const QUrl& server)
{
    return !server.host().isEmpty() && server.port() > 0 && url.scheme().toLower() == QLatin1String("http") &&
           plainHost(url.host()) == plainHost(server.host()) && effectivePort(url) == server.port();
}

bool LoopbackGate::isServerOrigin(const QUrl& origin, const QUrl& server)
{
    return origin.isValid() && isServer(origin, server);
}

bool LoopbackGate::allows(const QUrl& url, QString* why)
{
    return allows(url, Globals::getInstance()->serverAddress(), false, why);
}

bool LoopbackGate::allows(const QUrl& url, const QUrl& server, QString* why)
{
    return allows(url, server, false, why);
}

bool LoopbackGate::allows(const QUrl& url, const QUrl& server, bool fromServed, QString* why)
{
    return judge(url, server, fromServed, nullptr, why);
}

bool LoopbackGate::judge(const QUrl& url, const QUrl& server, bool fromServed, const QList<QUrl>* listed, QString* why)
{
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    const QString scheme = url.scheme().toLower();
    if (!isDefaultPortScheme(scheme)) {
        // What the server sent never reads the computer's files.
        if (fromServed && scheme == QLatin1String("file"))
            return refuse("a local file for a page of the server");
        return true;
    }
    if (!listed && isServer(url, server))
        return true; // the program's own server, by the one address it is given
    // Deny by default: a host nobody can tell apart (not even a name) may be anything.
    if (!url.isValid() || url.host().isEmpty())
        return refuse("an address without a host that can be told");
    if (carriesKey(url))
        return refuse("the run's key to another origin");
    // At the server's port only the server's own address: any other name or address
    // may lead to another listener there (a name of the hosts file to the other
    // address family, another account's socket).
    const bool hasServer = !server.host().isEmpty() && server.port() > 0;
    if (hasServer && effectivePort(url) == server.port())
        return refuse("the server's port at another address or name");
    if (isNameOfThisComputer(url.host()))
        return refuse("a name of this computer, which may resolve to either address family");
    if (!namesThisComputer(url.host()))
        return true;
    // An address of this computer: the program's own services there are listed by their
    // literal address, and anything else may be another account's listener.
    if (listed) {
        const auto sameOrigin = [&url](const QUrl& origin) {
            return url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
                   plainHost(url.host()) == plainHost(origin.host()) && effectivePort(url) == effectivePort(origin);
        };
        if (std::any_of(listed->cbegin(), listed->cend(), sameOrigin))
            return true;
        return refuse("an address of this computer this view may not reach");
    }
    if (fromServed)
        return refuse("another address of this computer for a page of the server");
    if (LocalOrigins::contains(url))
        return true;
    return refuse("an address of this computer where no service of the program listens");
}

LoopbackGate::~LoopbackGate()
{
    for (const QUrl& origin : std::as_const(m_localOrigins))
        LocalOrigins::remove(origin);
}

void LoopbackGate::reachThisComputerOnlyAt(const QList<QUrl>& origins)
{
    for (const QUrl& origin : std::as_const(m_localOrigins))
        LocalOrigins::remove(origin);
    m_onlyListedHere = true;
    m_localOrigins = origins;
    // The engine's connections are judged without knowing the view: while this gate
    // lives, its places of this computer are among the program's own.
    for (const QUrl& origin : origins)
        LocalOrigins::add(origin);
}

bool LoopbackGate::allowsHere(const QUrl& url, QString* why) const
{
    return allowsHere(url, false, why);
}

bool LoopbackGate::allowsHere(const QUrl& url, bool fromServed, QString* why) const
{
    return judge(url, Globals::getInstance()->serverAddress(), fromServed, m_onlyListedHere ? &m_localOrigins : nullptr,
                 why);
}

void LoopbackGate::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QString why;
    const QUrl url = info.requestUrl();
    const QUrl server = Globals::getInstance()->serverAddress();
    // A worker of the server's pages has no page of its own: its first party is its
    // script, of the server's origin too.
    const bool fromServed = isServerOrigin(info.initiator(), server) || isServerOrigin(info.firstPartyUrl(), server);
    if (allowsHere(url, fromServed, &why)) {
        // What the server sends names the server's port in its address: a remote site
        // learns nothing of it from a referrer.
        if (fromServed && !isServer(url, server))
            info.setHttpHeader(QByteArrayLiteral("Referer"), QByteArray());
        return;
    }
    // The host and port only: the path may carry the key, the user part a password.
    qCWarning(lcWeb).noquote()
        << "request refused:" << why
        << url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    info.block(true);
}

namespace {

LoopbackGate* sharedGate()
{
    // One gate for every profile, made with the first and kept to the process's end:
    // a profile does not own its interceptor and must not outlive it.
    static auto* gate = new LoopbackGate;
    return gate;
}

// The gate of `page`'s profile: a sign-in view's own, or the one of every view.
const LoopbackGate* gateOf(const QWebEnginePage* page)
{
    QWebEngineProfile* profile = page ? page->profile() : nullptr;
    const auto* own = profile ? profile->findChild<LoopbackGate*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return own ? own : sharedGate();
}

// Started with the engine: its switches are read when the first profile is made, which
// every profile of the program meets here before its first page.
void keepEngineBehindRelay()
{
    ConnectionGate::start();
    ConnectionGate::restoreEnvironment();
}

} // namespace

void guardProfile(QWebEngineProfile* profile)
{
    keepEngineBehindRelay();
    if (profile)
        profile->setUrlRequestInterceptor(sharedGate());
}

LoopbackGate* guardProfile(QWebEngineProfile* profile, const QList<QUrl>& localOrigins)
{
    if (!profile)
        return nullptr;
    keepEngineBehindRelay();
    // Goes with the profile, after the profile's own teardown has dropped it.
    auto* gate = new LoopbackGate(profile);
    gate->reachThisComputerOnlyAt(localOrigins);
    profile->setUrlRequestInterceptor(gate);
    return gate;
}

std::function<bool(const QUrl&)> guardSignInProfile(QWebEngineProfile* profile,
                                                    const std::optional<QList<QUrl>>& localOrigins)
{
    // The sign-in view's pages (made with the view, beside its profile) say in the
    // program's words why a page of the sign-in did not load, as every other view does.
    if (profile && profile->parent()) {
        const QList<QWebEnginePage*> pages = profile->parent()->findChildren<QWebEnginePage*>();
        for (QWebEnginePage* page : pages) {
            if (page->profile() == profile)
                sayWhenAddressRefused(page);
        }
    }
    if (!localOrigins) {
        guardProfile(profile);
        return [](const QUrl& url) { return LoopbackGate::allows(url); };
    }
    const QPointer<LoopbackGate> gate = guardProfile(profile, *localOrigins);
    return [gate](const QUrl& url) { return gate && gate->allowsHere(url); };
}

bool refusesAddress(const QWebEnginePage* page, const QUrl& url)
{
    return !gateOf(page)->allowsHere(url) || ConnectionGate::refusedLately(url);
}

std::optional<LoadFailure> failureOfLoad(const QWebEnginePage* page, const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return std::nullopt;
    if (refusesAddress(page, info.url()))
        return LoadFailure::ThisComputer;
    // A certificate's fault has the engine's own page and question; an HTTP status is the
    // site's (or its proxy's) own answer, with its own page.
    const QWebEngineLoadingInfo::ErrorDomain domain = info.errorDomain();
    if (domain == QWebEngineLoadingInfo::NoErrorDomain || domain == QWebEngineLoadingInfo::CertificateErrorDomain ||
        domain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return std::nullopt;
    // The engine's own codes (net_error_list.h): a stopped or replaced load is no failure.
    const int code = info.errorCode();
    if (code == -3)
        return std::nullopt;
    // The relay saw why; through it the engine only knows that its proxy failed.
    if (const std::optional<LoadFailure> seen = ConnectionGate::failureOf(info.url()))
        return seen;
    switch (code) {
    case -105: // name not resolved
    case -137: // name resolution failed
        return LoadFailure::NameNotFound;
    case -111: // tunnel connection failed
    case -115: // proxy authentication unsupported
    case -127: // proxy authentication requested
    case -130: // proxy connection failed
    case -336: // proxy: no supported authentication
        return LoadFailure::ProxyRefused;
    case -21:  // the network changed
    case -7:   // timed out
    case -100: // connection closed
    case -101: // connection reset
    case -102: // connection refused
    case -104: // connection failed
    case -109: // address unreachable
    case -118: // connection timed out
    case -120: // SOCKS connection failed
    case -324: // empty response
        return LoadFailure::NotAnswering;
    default:
        return LoadFailure::Other;
    }
}

void sayWhenAddressRefused(QWebEnginePage* page)
{
    static const char shownProperty[] = "pgrSaysRefusedAddresses";
    if (!page || page->property(shownProperty).toBool())
        return;
    page->setProperty(shownProperty, true);
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [page](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            noteLoadStarted(page, info.url());
        const std::optional<LoadFailure> failure = failureOfLoad(page, info);
        if (!failure)
            return;
        const QUrl shown =
            info.url().adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (*failure == LoadFailure::ThisComputer)
            qCWarning(lcWeb).noquote() << "a page at an address of this computer is not shown:" << shown.toString();
        else
            qCWarning(lcWeb).noquote() << "a page did not load (" << info.errorCode()
                                       << "), the view says why:" << shown.toString();
        // The engine's own page of the failure takes the program's document in place of its
        // own, with no load of its own: a view that waits for its content sees the failure
        // alone, and the view's address stays the site's (a reload tries it again). The
        // script runs in the program's world: it runs where the page may run none.
        markLoadFailureShown(page);
        const QString html = loadFailurePage(*failure, shown);
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact));
        page->runJavaScript(QStringLiteral("document.documentElement.innerHTML = %1[0];").arg(literal),
                            QWebEngineScript::ApplicationWorld);
    });
}

} // namespace pgr::web
