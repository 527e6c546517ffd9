#include "web/relayproxy.h"

#include "web/weblog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

#include <algorithm>

namespace pgr::web {

namespace {

struct EngineProxyState
{
    QMutex mutex;
    std::optional<EngineProxy> proxy;
};

EngineProxyState& engineProxyState()
{
    static EngineProxyState state;
    return state;
}

RelayProxy fromQt(const QNetworkProxy& proxy)
{
    RelayProxy way;
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy)
        way.kind = RelayProxy::Kind::Http;
    else if (proxy.type() == QNetworkProxy::Socks5Proxy)
        way.kind = RelayProxy::Kind::Socks5;
    else
        return way;
    way.host = proxy.hostName();
    way.port = proxy.port();
    way.user = proxy.user();
    way.password = proxy.password();
    if (way.host.isEmpty() || way.port == 0)
        return RelayProxy();
    return way;
}

std::optional<RelayProxy> systemProxyFor(const QString& host, quint16 port, const QString& tag)
{
    // Asked as the address of a page (the system's proxy of that scheme, libproxy's too);
    // any other tag as a plain connection (all_proxy).
    QNetworkProxyQuery query(host, port, tag, QNetworkProxyQuery::TcpSocket);
    if (tag == QLatin1String("http") || tag == QLatin1String("https")) {
        QUrl url;
        url.setScheme(tag);
        url.setHost(host);
        url.setPort(port);
        url.setPath(QStringLiteral("/"));
        query = QNetworkProxyQuery(url);
    }
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
    if (proxies.isEmpty())
        return std::nullopt;
    return fromQt(proxies.first());
}

// One proxy of a --proxy-server value: "[scheme://]host[:port]".
std::optional<RelayProxy> oneProxy(QByteArray text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype schemeEnd = text.indexOf("://");
    const QByteArray scheme = schemeEnd < 0 ? QByteArray("http") : text.left(schemeEnd).toLower();
    if (scheme == "direct")
        return RelayProxy();
    RelayProxy way;
    quint16 defaultPort = 80;
    if (scheme == "http") {
        way.kind = RelayProxy::Kind::Http;
    } else if (scheme == "https") {
        // A proxy spoken to over TLS: the relay speaks plain HTTP to proxies only.
        return std::nullopt;
    } else if (scheme == "socks5") {
        way.kind = RelayProxy::Kind::Socks5;
        defaultPort = 1080;
    } else {
        return std::nullopt; // socks4 (no names), quic, anything else
    }
    const QUrl url(QString::fromLatin1(scheme + "://" + (schemeEnd < 0 ? text : text.mid(schemeEnd + 3))));
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery())
        return std::nullopt;
    way.host = url.host();
    way.port = quint16(url.port(defaultPort));
    way.user = url.userName();
    way.password = url.password();
    // The relay's own switch, left in the variable by a parent process: no way out.
    if (way.kind == RelayProxy::Kind::Socks5 && way.host == QLatin1String("127.0.0.1"))
        return std::nullopt;
    return way;
}

bool isSwitch(const QByteArray& word)
{
    return word.startsWith('-') && word.size() > 1;
}

// The switch's name, lower case, without its dashes and value.
QByteArray switchName(const QByteArray& word)
{
    qsizetype from = 0;
    while (from < word.size() && word.at(from) == '-')
        ++from;
    const qsizetype equals = word.indexOf('=', from);
    return word.mid(from, equals < 0 ? -1 : equals - from).toLower();
}

bool choosesPath(const QByteArray& name)
{
    // Every switch of the proxy family (the server, the bypass list, a PAC script, auto
    // detection, no proxy, the resolvers of PAC scripts, and those to come), the host
    // rules that send names elsewhere, and QUIC, which no proxy of the relay carries.
    static const char* const others[] = {"host-rules",
                                         "host-resolver-rules",
                                         "enable-quic",
                                         "origin-to-force-quic-on",
                                         "force-webrtc-ip-handling-policy",
                                         "disable-quic"};
    return name.contains("proxy") || name.contains("pac-") ||
           std::any_of(std::begin(others), std::end(others), [&name](const char* other) { return name == other; });
}

} // namespace

RelayProxy relayProxyFor(const QString& host, quint16 port)
{
    {
        EngineProxyState& state = engineProxyState();
        const QMutexLocker locked(&state.mutex);
        if (state.proxy)
            return port == 80 ? state.proxy->http : state.proxy->other;
    }
    const QString tag = port == 80 ? QStringLiteral("http") : QStringLiteral("https");
    std::optional<RelayProxy> way = systemProxyFor(host, port, tag);
    // all_proxy, which Qt reads for other kinds of connection only; no_proxy holds for it too.
    if (way && way->isDirect() && qEnvironmentVariableIsSet("all_proxy"))
        way = systemProxyFor(host, port, QStringLiteral("tcp"));
    return way.value_or(RelayProxy());
}

void setEngineProxy(const std::optional<EngineProxy>& proxy)
{
    EngineProxyState& state = engineProxyState();
    const QMutexLocker locked(&state.mutex);
    state.proxy = proxy;
}

std::optional<EngineProxy> proxyOfSwitchValue(const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(';');
    if (!value.contains('=')) {
        if (parts.size() != 1)
            return std::nullopt; // a list of fallbacks: the first that answers is the engine's guess
        const std::optional<RelayProxy> one = oneProxy(value);
        if (!one)
            return std::nullopt;
        return EngineProxy{*one, *one};
    }
    // "http=…;https=…;socks=…": the relay takes the entries for http and https.
    EngineProxy proxy;
    for (const QByteArray& part : parts) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QByteArray scheme = part.left(equals).trimmed().toLower();
        const std::optional<RelayProxy> one = oneProxy(part.mid(equals + 1));
        if (!one)
            return std::nullopt;
        if (scheme == "http")
            proxy.http = *one;
        else if (scheme == "https")
            proxy.other = *one;
        else
            return std::nullopt;
    }
    return proxy;
}

SiftedSwitches siftEngineSwitches(const QByteArray& flags)
{
    SiftedSwitches sifted;
    QList<QByteArray> kept;
    // The engine splits its variable at spaces; each word is judged whole, and only the
    // words judged are written again.
    for (const QByteArray& word : flags.simplified().split(' ')) {
        if (word.isEmpty())
            continue;
        if (word == "--" || word == "-") {
            sifted.refused.append(word);
            continue;
        }
        if (!isSwitch(word)) {
            kept.append(word);
            continue;
        }
        const QByteArray name = switchName(word);
        if (!choosesPath(name)) {
            kept.append(word);
            continue;
        }
        if (name == "proxy-server" && word.startsWith("--proxy-server=")) {
            const std::optional<EngineProxy> proxy = proxyOfSwitchValue(word.mid(int(qstrlen("--proxy-server="))));
            if (proxy) {
                sifted.proxy = proxy;
                continue;
            }
            // A relay's own (a parent's) goes without a word; anything else is said.
            if (word.startsWith("--proxy-server=socks5://127.0.0.1:"))
                continue;
        }
        static const char* const relays[] = {"proxy-bypass-list=<-loopback>",
                                             "force-webrtc-ip-handling-policy=disable_non_proxied_udp", "disable-quic"};
        if (std::any_of(std::begin(relays), std::end(relays),
                        [&word](const char* relay) { return word.startsWith(QByteArray("--") + relay); }))
            continue;
        sifted.refused.append(word);
    }
    sifted.kept = kept.join(' ');
    return sifted;
}

} // namespace pgr::web
