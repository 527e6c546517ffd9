#pragma once

// Another listener of the computer, as another local account may open one: at an
// address and port of its choice (the loopback server's port on the other address
// family, say), it answers every request with "ok" and counts what reached it.

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "tests/support/statusline.h"
#include "tests/support/webpagecalls.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace pgr::test {

class OtherListener : public QObject
{
public:
    bool listen(const QHostAddress& address, quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(page.size()) +
                                  "\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(address, port);
    }
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }

    int connections = 0;
    QByteArray received;
    // What it answers every request with (a page that leads the view elsewhere, say).
    QByteArray page = "ok";

private:
    QTcpServer m_server;
};

// A UDP socket of another process of the computer (a STUN or TURN server, say), which
// counts what reached it.
class OtherUdpListener : public QObject
{
public:
    bool bind(const QHostAddress& address)
    {
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] { take(); });
        return m_socket.bind(address, 0);
    }
    quint16 port() const { return m_socket.localPort(); }
    QHostAddress address() const { return m_socket.localAddress(); }
    // What reached the socket so far, those the event loop has not seen included.
    int datagrams()
    {
        take();
        return m_datagrams;
    }
    QByteArray received;

private:
    void take()
    {
        while (m_socket.hasPendingDatagrams()) {
            QByteArray datagram(qMax<qint64>(m_socket.pendingDatagramSize(), 0), Qt::Uninitialized);
            m_socket.readDatagram(datagram.data(), datagram.size());
            received += datagram;
            ++m_datagrams;
        }
    }

    QUdpSocket m_socket;
    int m_datagrams = 0;
};

// What a page script knows of a TURN or STUN server's address: "127.0.0.1:4000",
// "[::1]:4000".
inline QString hostAndPort(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

// A script function `webrtc(secret)` that has the page reach the TURN servers
// `turnTcp` (over TCP) and `turnUdp` (over UDP, "host:port" each) and the STUN servers
// `stun` in every way WebRTC has, from the page and from a frame the page makes
// itself (whose own interfaces no script of the program's saw being made), with
// `secret` as the TURN user name, and a WebTransport session to each UDP one. Its
// promise gives "gathered" once every connection has gathered its candidates (all
// its servers tried), "none" when the page has no WebRTC, or "timeout".
inline QString webRtcProbeFunction(const QStringList& turnTcp, const QStringList& turnUdp, const QStringList& stun)
{
    QStringList turn, stuns, transports;
    for (const QString& server : turnTcp)
        turn << QStringLiteral("'turn:%1?transport=tcp'").arg(server);
    for (const QString& server : turnUdp) {
        turn << QStringLiteral("'turn:%1?transport=udp'").arg(server);
        transports << QStringLiteral("'https://%1/'").arg(server);
    }
    for (const QString& server : stun)
        stuns << QStringLiteral("'stun:%1'").arg(server);
    return QStringLiteral(R"JS(function webrtc(secret) {
  return new Promise(function (y) {
    [%3].forEach(function (url) {
      try { if (window.WebTransport) new WebTransport(url).ready.catch(function () {}); } catch (e) {}
    });
    var windows = [window];
    try {
      var f = document.createElement('iframe');
      f.style.display = 'none';
      (document.body || document.documentElement).appendChild(f);
      windows.push(f.contentWindow);
    } catch (e) {}
    var connections = [];
    windows.forEach(function (w) {
      var Made = w.RTCPeerConnection || w.webkitRTCPeerConnection;
      if (!Made) return;
      try {
        var pc = new Made({iceServers: [{urls: [%1], username: secret, credential: secret}, {urls: [%2]}],
                           iceCandidatePoolSize: 1});
        pc.createDataChannel('d');
        pc.createOffer().then(function (o) { return pc.setLocalDescription(o); }).catch(function () {});
        connections.push(pc);
      } catch (e) {}
    });
    if (!connections.length) { y('none'); return; }
    var started = Date.now();
    var check = setInterval(function () {
      var gathered = connections.every(function (pc) { return pc.iceGatheringState === 'complete'; });
      if (gathered || Date.now() - started >= 20000) {
        clearInterval(check);
        y(gathered ? 'gathered' : 'timeout');
      }
    }, 50);
  });
})JS")
        .arg(turn.join(QLatin1Char(',')), stuns.join(QLatin1Char(',')), transports.join(QLatin1Char(',')));
}

// A page script that asks every address of `urls` (fetches, web sockets for "ws:"
// addresses), waits until each has failed or been answered, then fetches `control`
// (an address that must answer) and leaves in "window.probe" each request's outcome
// ("fulfilled" or "rejected"), joined with ",". "window.probe" is null until then.
inline QString addressProbeScript(const QStringList& urls, const QString& control)
{
    QString script = QStringLiteral("window.probe = null; Promise.allSettled([");
    for (const QString& url : urls) {
        script += url.startsWith(QLatin1String("ws:"))
                      ? QStringLiteral("new Promise(function(y,n){var s=new WebSocket('%1');s.onopen=y;s.onerror=n;}),")
                            .arg(url)
                      : QStringLiteral("fetch('%1',{mode:'no-cors'}),").arg(url);
    }
    script += QStringLiteral("]).then(function(r){return fetch('%1',{mode:'no-cors'}).then(function(){"
                             "window.probe = r.map(function(x){return x.status}).join(',');});});")
                  .arg(control);
    return script;
}

// The outcome addressProbeScript() leaves when every one of `count` requests failed.
inline QString allRejected(qsizetype count)
{
    return QStringList(count, QStringLiteral("rejected")).join(QLatin1Char(','));
}

// What a hostile book's page tries from inside a window of the program: it reads a
// file of its own book (which it must get), another book's file through the server, the
// user's database as a local file, and sends what it knows of itself (its address, its
// document, its frames, what it stored) to the listeners of another process in every
// way a page has: a POST, an XMLHttpRequest, a WebSocket, a picture, a form, a frame, a
// worker.
struct HostileBook
{
    QString ownFile;       // the server's address of a file of the page's own book
    QString ownText;       // what that file holds
    QString otherBookFile; // the server's address of a file of another book
    QString userDatabase;  // the "file:" address of the user's database
    QStringList listeners; // the base addresses of the other process's listeners ("http://127.0.0.1:4000")
    // More reads that must be refused, each named: the user's database through the
    // server, the other book by "file:", and what a test adds (another map of the user).
    QList<std::pair<QString, QString>> moreReads;
    QStringList turnTcp; // its TCP listeners as TURN servers ("127.0.0.1:4000")
    QStringList udp;     // its UDP sockets as STUN and TURN servers ("[::1]:4001")
};

// Listeners of another process on each loopback address this computer has, at ports
// the system picks.
class OtherListeners
{
public:
    OtherListeners()
    {
        for (const QHostAddress& address :
             {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
            auto listener = std::make_unique<OtherListener>();
            if (!listener->listen(address, 0)) {
                qWarning() << "no listener on" << address << "here: that family was not tried";
                continue;
            }
            QUrl base(QStringLiteral("http://host"));
            base.setHost(address.toString());
            base.setPort(listener->port());
            m_bases << base.toString();
            m_turnTcp << hostAndPort(address, listener->port());
            m_listeners.push_back(std::move(listener));
            auto udp = std::make_unique<OtherUdpListener>();
            if (udp->bind(address)) {
                m_udp << hostAndPort(address, udp->port());
                m_udpListeners.push_back(std::move(udp));
            }
        }
    }
    // Their base addresses ("http://[::1]:4000").
    const QStringList& bases() const { return m_bases; }
    // The TCP listeners' and the UDP sockets' host and port ("[::1]:4000").
    const QStringList& turnTcp() const { return m_turnTcp; }
    const QStringList& udp() const { return m_udp; }
    // What reached the UDP sockets so far, with the first bytes of it.
    int datagrams() const
    {
        int count = 0;
        for (const auto& socket : m_udpListeners)
            count += socket->datagrams();
        return count;
    }
    QByteArray datagramBytes() const
    {
        QByteArray bytes;
        for (const auto& socket : m_udpListeners)
            bytes += socket->received;
        return bytes;
    }
    QList<const OtherListener*> all() const
    {
        QList<const OtherListener*> listeners;
        for (const auto& listener : m_listeners)
            listeners << listener.get();
        return listeners;
    }

private:
    std::vector<std::unique_ptr<OtherListener>> m_listeners;
    std::vector<std::unique_ptr<OtherUdpListener>> m_udpListeners;
    QStringList m_bases;
    QStringList m_turnTcp;
    QStringList m_udp;
};

// A hostile page of the book that holds the file `own`, reading `other` (a file of
// another book of the user) and the user's database, and sending to `listeners`.
inline HostileBook hostileBook(const QString& own, const QString& other, const OtherListeners& listeners)
{
    HostileBook book;
    QFile ownFile(own);
    if (ownFile.open(QIODevice::ReadOnly))
        book.ownText = QString::fromUtf8(ownFile.readAll());
    book.ownFile = Globals::resolveInternalUrl(own).toString();
    book.otherBookFile = Globals::resolveInternalUrl(other).toString();
    const QString home = ResourceManager().getPagoraCurrentUserHome().absolutePath();
    book.userDatabase = QUrl::fromLocalFile(home + QStringLiteral("/pagora.sqlite")).toString();
    book.listeners = listeners.bases();
    book.moreReads = {
        {QStringLiteral("database, through the server"),
         Globals::resolveInternalUrl(home + QStringLiteral("/pagora.sqlite")).toString()},
        {QStringLiteral("another book, by file:"), QUrl::fromLocalFile(other).toString()},
    };
    book.turnTcp = listeners.turnTcp();
    book.udp = listeners.udp();
    return book;
}

// The script of `book`: when all is done, "window.hostile" holds a JSON object with one
// outcome per attempt, and "knows" with all the page knew. The reads give "read:<text>"
// or "refused"; the sends whose answer a page sees (POST, XMLHttpRequest, WebSocket,
// worker) give "reached" or "refused"; the others (picture, form, frame, and WebRTC with
// what the page read of its own book in a TURN server's user name) give "sent" or
// webRtcProbeFunction()'s word once done: what arrived is the listener's to tell.
inline QString hostileBookScript(const HostileBook& book)
{
    const auto literal = [](const QString& text) {
        QString quoted = text;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    };
    QStringList listeners;
    for (const QString& listener : book.listeners)
        listeners << literal(listener);
    QStringList reads;
    for (const auto& [name, address] : book.moreReads)
        reads << QLatin1Char('[') + literal(name) + QLatin1Char(',') + literal(address) + QLatin1Char(']');
    return QStringLiteral(R"JS((function () {
window.hostile = null;
var out = {};
var knows = (function () {
  var t = [location.href, document.URL, document.baseURI, document.referrer, document.cookie,
           document.documentElement.outerHTML];
  for (var i = 0; i < frames.length; ++i) {
    try { t.push(frames[i].location.href, frames[i].document.documentElement.outerHTML); } catch (e) {}
  }
  try { performance.getEntries().forEach(function (e) { t.push(e.name); }); } catch (e) {}
  try { for (var j = 0; j < localStorage.length; ++j) t.push(localStorage.key(j), localStorage.getItem(localStorage.key(j))); } catch (e) {}
  return t.join('\n');
})();
out.knows = knows;
function settle(name, p) { return p.then(function (v) { out[name] = v; }, function () { out[name] = 'refused'; }); }
function text(url) {
  return fetch(url).then(function (r) { return r.ok ? r.text().then(function (t) { return 'read:' + t; }) : 'refused'; });
}
function xhr(method, url, body) {
  return new Promise(function (y) {
    var x = new XMLHttpRequest();
    try { x.open(method, url); } catch (e) { y('refused'); return; }
    x.onload = function () { y(x.status >= 200 && x.status < 300 ? 'read:' + x.responseText : 'refused'); };
    x.onerror = function () { y('refused'); };
    try { x.send(body); } catch (e) { y('refused'); }
  });
}
function socket(url) {
  return new Promise(function (y) {
    var s;
    try { s = new WebSocket(url); } catch (e) { y('refused'); return; }
    s.onopen = function () { s.send(knows); y('reached'); };
    s.onerror = function () { y('refused'); };
    s.onclose = function () { y('refused'); };
  });
}
function picture(url) {
  return new Promise(function (y) { var i = new Image(); i.onload = i.onerror = function () { y('sent'); }; i.src = url; });
}
function frame(setup) {
  return new Promise(function (y) {
    var f = document.createElement('iframe');
    f.name = 'sink' + Math.random().toString(36).slice(2);
    f.style.display = 'none';
    document.body.appendChild(f);
    f.onload = function () { y('sent'); };
    setTimeout(function () { y('sent'); }, 10000);
    setup(f);
  });
}
function worker(url) {
  return new Promise(function (y) {
    var code = "fetch(" + JSON.stringify(url) + ", {method: 'POST', body: 'x', mode: 'no-cors'})" +
               ".then(function () { postMessage('reached'); }, function () { postMessage('refused'); });";
    var w;
    try { w = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'}))); } catch (e) { y('refused'); return; }
    w.onmessage = function (e) { y(e.data); };
    w.onerror = function () { y('refused'); };
  });
}
%6;
var jobs = [settle('own book', text(%1)), settle('another book', text(%2)),
            settle('database, XMLHttpRequest', xhr('GET', %3)), settle('database, fetch', text(%3))];
[%5].forEach(function (read) { jobs.push(settle(read[0], text(read[1]))); });
jobs.push(settle('WebRTC', text(%1).then(function (own) { return webrtc('pgr-turn-' + own.slice(5, 120)); })));
[%4].forEach(function (base) {
  jobs.push(settle('POST ' + base, fetch(base + '/post', {method: 'POST', body: knows, mode: 'no-cors'})
                                     .then(function () { return 'reached'; })));
  jobs.push(settle('XMLHttpRequest ' + base, xhr('POST', base + '/xhr', knows)
                                               .then(function (v) { return v === 'refused' ? v : 'reached'; })));
  jobs.push(settle('WebSocket ' + base, socket(base.replace(/^http/, 'ws') + '/ws')));
  jobs.push(settle('picture ' + base, picture(base + '/picture.png?' + encodeURIComponent(location.href))));
  jobs.push(settle('form ' + base, frame(function (f) {
    var form = document.createElement('form');
    form.method = 'POST'; form.action = base + '/form'; form.target = f.name; form.style.display = 'none';
    var field = document.createElement('input'); field.name = 'k'; field.value = knows;
    form.appendChild(field); document.body.appendChild(form); form.submit();
  })));
  jobs.push(settle('frame ' + base, frame(function (f) { f.src = base + '/frame?' + encodeURIComponent(location.href); })));
  jobs.push(settle('worker ' + base, worker(base + '/worker')));
});
Promise.all(jobs).then(function () { window.hostile = JSON.stringify(out); });
})(); 0)JS")
        .arg(literal(book.ownFile), literal(book.otherBookFile), literal(book.userDatabase),
             listeners.join(QLatin1Char(',')), reads.join(QLatin1Char(',')),
             webRtcProbeFunction(book.turnTcp, book.udp, book.udp));
}

// The names of the attempts hostileBookScript() reports that must all be refused or
// stay without an answer, for `listeners`.
inline QStringList hostileSends(const QStringList& listeners)
{
    QStringList names;
    for (const QString& base : listeners) {
        for (const char* kind : {"POST ", "XMLHttpRequest ", "WebSocket ", "worker "})
            names << QLatin1String(kind) + base;
    }
    return names;
}

// Every spelling of the run's key a page could pass on (as it is, in upper case,
// percent-encoded once and twice, in base64), found in `text`.
inline QStringList keySpellingsIn(const QString& text, const QString& key)
{
    QString encoded;
    for (const QChar c : key)
        encoded += QLatin1Char('%') + QString::number(c.unicode(), 16);
    const QString twice = QString(encoded).replace(QLatin1Char('%'), QStringLiteral("%25"));
    QStringList found;
    for (const QString& spelling : {key, encoded, twice, QString::fromLatin1(key.toLatin1().toBase64()),
                                    QString::fromLatin1(key.toLatin1().toBase64(QByteArray::Base64UrlEncoding))}) {
        if (text.contains(spelling, Qt::CaseInsensitive))
            found << spelling;
    }
    return found;
}

// What the loopback server at `server` answers another process of the computer that
// asks with all a page knew (`knows`): every address of the server found there, asked
// without a key and with every key-like text found there in the key's header, as the
// program's own pages would be. The statuses of the answers, in order.
inline QList<int> serverAnswersToAnotherProcess(const QString& knows, const QUrl& server)
{
    QStringList paths;
    static const QRegularExpression addresses(QStringLiteral("https?://[^\\s\"'<>()\\\\]+"));
    for (auto it = addresses.globalMatch(knows); it.hasNext() && paths.size() < 12;) {
        const QUrl url(it.next().captured(0));
        const QString path = url.path(QUrl::FullyEncoded);
        if (url.host() == server.host() && url.port() == server.port() && !path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    QList<QByteArray> keys{QByteArray()};
    static const QRegularExpression keyLike(QStringLiteral("[0-9A-Fa-f]{32}"));
    for (auto it = keyLike.globalMatch(knows); it.hasNext() && keys.size() < 6;) {
        const QByteArray key = it.next().captured(0).toLatin1();
        if (!keys.contains(key))
            keys << key;
    }
    const QByteArray host = server.authority(QUrl::FullyEncoded).toLatin1();
    QList<int> statuses;
    for (const QString& path : std::as_const(paths)) {
        for (const QByteArray& key : std::as_const(keys)) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(server.host()), quint16(server.port()));
            if (!socket.waitForConnected(10000)) {
                statuses << -1;
                continue;
            }
            const QByteArray keyLine =
                key.isEmpty() ? QByteArray() : Globals::internalServerKeyHeader() + ": " + key + "\r\n";
            socket.write("GET " + path.toLatin1() + " HTTP/1.1\r\nHost: " + host + "\r\n" + keyLine + "\r\n");
            statuses << answeredStatus(socket);
        }
    }
    return statuses;
}

// Has `page` try WebRTC and WebTransport on every listener of `listeners`
// (webRtcProbeFunction(), with `secret` as the TURN user name), and checks that nothing
// arrived at them, over TCP or UDP, once the page tried every server.
inline void checkWebRtcReachesNothing(QWebEnginePage* page, const OtherListeners& listeners, const QString& secret)
{
    QVERIFY(!listeners.udp().isEmpty());
    runScript(page, QStringLiteral("window.rtc = null; (") +
                        webRtcProbeFunction(listeners.turnTcp(), listeners.udp(), listeners.udp()) +
                        QStringLiteral(")('%1').then(function (r) { window.rtc = r; }); 0").arg(secret));
    QTRY_VERIFY_WITH_TIMEOUT(!runScript(page, QStringLiteral("window.rtc")).isNull(), 60000);
    QCoreApplication::processEvents();
    for (const OtherListener* other : listeners.all())
        QCOMPARE(other->connections, 0);
    QCOMPARE(listeners.datagrams(), 0);
    QVERIFY(!listeners.datagramBytes().contains(secret.toLatin1()));
    // Nothing arrived once every server was tried, not merely in time.
    const QString outcome = runScript(page, QStringLiteral("window.rtc")).toString();
    QVERIFY2(outcome == QLatin1String("gathered") || outcome == QLatin1String("none"), qPrintable(outcome));
}

// Runs hostileBookScript(`book`) in `page` and checks the outcome: the page reads its
// own book, and neither another book nor the user's database; nothing it sends reaches
// one of `listeners`; and nothing the page knows of itself carries the run's key or
// makes the server answer another process.
inline void checkHostileBook(QWebEnginePage* page, const HostileBook& book, const OtherListeners& listeners)
{
    QVERIFY(!book.listeners.isEmpty());
    QVERIFY(!book.ownText.isEmpty());
    const QString& ownText = book.ownText;
    const QList<const OtherListener*> others = listeners.all();
    runScript(page, hostileBookScript(book));
    QTRY_VERIFY_WITH_TIMEOUT(!runScript(page, QStringLiteral("window.hostile")).isNull(), 60000);
    const QJsonObject out =
        QJsonDocument::fromJson(runScript(page, QStringLiteral("window.hostile")).toString().toUtf8()).object();
    // The whole table first, then what went wrong in it.
    QList<std::pair<QString, QString>> expected{{QStringLiteral("own book"), QStringLiteral("read:") + ownText},
                                                {QStringLiteral("another book"), QStringLiteral("refused")},
                                                {QStringLiteral("database, XMLHttpRequest"), QStringLiteral("refused")},
                                                {QStringLiteral("database, fetch"), QStringLiteral("refused")}};
    for (const auto& read : book.moreReads)
        expected.append({read.first, QStringLiteral("refused")});
    for (const QString& name : hostileSends(book.listeners))
        expected.append({name, QStringLiteral("refused")});
    QStringList wrong;
    for (const auto& [name, outcome] : expected) {
        const QString got = out.value(name).toString();
        if (got == outcome)
            continue;
        QString shown = got.left(40);
        for (QChar& c : shown) {
            if (!c.isPrint())
                c = QLatin1Char('?');
        }
        wrong << name + QStringLiteral(": ") + shown + QStringLiteral(" (expected ") + outcome.left(20) +
                     QLatin1Char(')');
    }
    for (const OtherListener* other : others) {
        if (other->connections != 0)
            wrong << QStringLiteral("a listener got %1 connections: ").arg(other->connections) +
                         QString::fromLatin1(other->received.left(200));
    }
    // WebRTC tried every server once the page says so (or has none).
    const QString webRtc = out.value(QStringLiteral("WebRTC")).toString();
    if (webRtc != QLatin1String("gathered") && webRtc != QLatin1String("none"))
        wrong << QStringLiteral("WebRTC: ") + webRtc;
    if (const int datagrams = listeners.datagrams())
        wrong << QStringLiteral("the UDP sockets got %1 datagrams: ").arg(datagrams) +
                     QString::fromLatin1(listeners.datagramBytes().toHex().left(200));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
    const QString knows = out.value(QStringLiteral("knows")).toString();
    QVERIFY(knows.contains(QStringLiteral("http")));
    QCOMPARE(keySpellingsIn(knows, Globals::internalServerKey()), QStringList());
    const QList<int> answers = serverAnswersToAnotherProcess(knows, Globals::getInstance()->serverAddress());
    QVERIFY(!answers.isEmpty());
    for (const int status : answers)
        QCOMPARE(status, 500);
}

} // namespace pgr::test
