#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace pgr::web {

// The relay's way out to a destination: straight to the address it judged, or through
// a proxy by the destination's name, as the engine itself went on a school's network.
struct RelayProxy
{
    enum class Kind { Direct, Http, Socks5 };
    Kind kind = Kind::Direct;
    QString host;
    quint16 port = 0;
    QString user;
    QString password;

    bool isDirect() const { return kind == Kind::Direct; }
    bool operator==(const RelayProxy&) const = default;
};

// What a --proxy-server switch names: a way out for http on port 80 and one for the rest.
struct EngineProxy
{
    RelayProxy http;
    RelayProxy other;
    bool operator==(const EngineProxy&) const = default;
};

// The proxy for a connection to `host`:`port`: the engine's own --proxy-server, when the
// user gave one (setEngineProxy()), else the one the system names for it (Qt's system
// configuration, which reads http_proxy, https_proxy, all_proxy and no_proxy, as the
// program's REST requests take it). Port 80 is asked as http, any other as https, the
// way the engine reaches a proxy for the pages it mostly carries.
RelayProxy relayProxyFor(const QString& host, quint16 port);
// The way out a user's --proxy-server switch names, taken in place of the system's;
// nullopt gives the system's back.
void setEngineProxy(const std::optional<EngineProxy>& proxy);

// The words of QTWEBENGINE_CHROMIUM_FLAGS sorted: what the engine may still be given,
// the way out a --proxy-server among them names (the last one counts, as for the
// engine), and the switches refused because they would choose the engine's path past
// the relay (every switch of the proxy family in any spelling, host rules, QUIC, a bare
// "--" that would end the switches before the relay's own).
struct SiftedSwitches
{
    QByteArray kept;
    std::optional<EngineProxy> proxy;
    QList<QByteArray> refused;
};
SiftedSwitches siftEngineSwitches(const QByteArray& flags);

// The way out a --proxy-server value names ("host:port", "http://host:port",
// "socks5://host:port", "direct://", or the per-scheme form "http=…;https=…"), or
// nullopt for one the relay cannot take (SOCKS4, an unknown scheme) or that is a relay's
// own (SOCKS5 at 127.0.0.1: a parent's, left in the variable).
std::optional<EngineProxy> proxyOfSwitchValue(const QByteArray& value);

} // namespace pgr::web
