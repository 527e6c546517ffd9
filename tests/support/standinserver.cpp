/*
 * Turns a socket connection into scripted HTTP answers for tests. Each request enters
 * handleRequest(), which logs it, tries the header requirements, then the routes from newest to
 * oldest, and so ends with one CannedAnswer. That answer is parked in m_held, put off by a timer
 * or given to write(), which composes the HTTP text by hand, so it can also break off, stall or
 * drip a body. Held and paced answers stay open until releaseHeld() or releasePaced() is called.
 * Sockets may vanish meanwhile, so they are kept as QPointer and tested before use.
 */
#include "tests/support/standinserver.h"

#include "foundation/localorigins.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace pgr::test {

namespace {

// Upper case matters: route() and requireHeader() store their method in upper case and
// standInMatches() compares the bytes exactly.
QByteArray standInMethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// A status not listed still gets a phrase, so 418 goes out as "HTTP/1.1 418 Status".
QByteArray standInReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// An empty method on either side is a wildcard: in a route it takes requests of any method, in a
// log query it finds them. The path must match as a whole, since patternExpression() anchors its
// result.
bool standInMatches(const QByteArray& routeMethod, const QRegularExpression& expression, const QByteArray& method,
                    const QString& path)
{
    return (routeMethod.isEmpty() || method.isEmpty() || routeMethod == method) && expression.match(path).hasMatch();
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // With a repeated header the first value wins; the others are found only in `headers`.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CannedAnswer CannedAnswer::json(const QJsonObject& object, int status)
{
    return json(QJsonDocument(object), status);
}

CannedAnswer CannedAnswer::json(const QJsonDocument& document, int status)
{
    return raw(document.toJson(QJsonDocument::Compact), "application/json", status);
}

CannedAnswer CannedAnswer::raw(const QByteArray& body, const QByteArray& contentType, int status)
{
    CannedAnswer answer;
    answer.status = status;
    answer.body = body;
    // An empty type leaves the header out, which lets a caller send none or add its own through
    // withHeader().
    if (!contentType.isEmpty())
        answer.headers.append({"Content-Type", contentType});
    return answer;
}

CannedAnswer CannedAnswer::empty(int status)
{
    // The shape stays Normal, so write() still announces "Content-Length: 0" and the client knows
    // the answer is complete.
    CannedAnswer answer;
    answer.status = status;
    return answer;
}

CannedAnswer CannedAnswer::redirect(const QUrl& to, int status)
{
    CannedAnswer answer = empty(status);
    answer.headers.append({"Location", to.toEncoded()});
    return answer;
}

CannedAnswer CannedAnswer::silence()
{
    CannedAnswer answer;
    answer.shape = Shape::Silence;
    return answer;
}

CannedAnswer CannedAnswer::closeConnection()
{
    CannedAnswer answer;
    answer.shape = Shape::CloseConnection;
    return answer;
}

CannedAnswer CannedAnswer::truncated(const QByteArray& body, qint64 announcedLength)
{
    // Nothing checks the length: it must exceed the body's size for the body to look cut. With 400
    // bytes and 1000 announced, the client still expects 600 when the connection closes.
    CannedAnswer answer = raw(body);
    answer.shape = Shape::Truncated;
    answer.announcedLength = announcedLength;
    return answer;
}

CannedAnswer CannedAnswer::stalled(const QByteArray& body, qint64 announcedLength)
{
    // Same bytes as truncated(); only the shape differs, and it keeps write() from closing the
    // connection.
    CannedAnswer answer = truncated(body, announcedLength);
    answer.shape = Shape::Stalled;
    return answer;
}

CannedAnswer CannedAnswer::withoutLength(const QByteArray& body, const QByteArray& contentType)
{
    CannedAnswer answer = raw(body, contentType);
    answer.shape = Shape::WithoutLength;
    return answer;
}

CannedAnswer CannedAnswer::held()
{
    CannedAnswer answer;
    answer.shape = Shape::Held;
    return answer;
}

CannedAnswer CannedAnswer::trickled(const QByteArray& body, int pieces, int intervalMs)
{
    CannedAnswer answer = raw(body);
    answer.shape = Shape::Trickled;
    // write() divides by `pieces`, so zero must not get through.
    answer.pieces = std::max(1, pieces);
    answer.pieceIntervalMs = intervalMs;
    return answer;
}

CannedAnswer CannedAnswer::paced(const QByteArray& body, int intervalMs)
{
    CannedAnswer answer = raw(body);
    answer.shape = Shape::Paced;
    answer.pieceIntervalMs = std::max(1, intervalMs);
    return answer;
}

CannedAnswer& CannedAnswer::withHeader(const QByteArray& name, const QByteArray& value)
{
    // Appends without replacing: a "Content-Type" added to a raw() answer that has one goes out as
    // a second line.
    headers.append({name, value});
    return *this;
}

CannedAnswer& CannedAnswer::after(int milliseconds)
{
    // Counted from the handling of the request. It has no effect on a held answer, nor on the one
    // passed to releaseHeld(), which is written at once.
    delayMs = milliseconds;
    return *this;
}

StandInServer::StandInServer(quint16 port, QObject* parent) : QAbstractHttpServer(parent)
{
    // listen() gives 0 on failure; the origin then stays empty and nothing is registered. The port
    // must be set before url() is called, which builds the address from it while m_origin is
    // empty.
    m_port = listen(QHostAddress::LocalHost, port);
    if (m_port != 0) {
        m_origin = url();
        pgr::LocalOrigins::add(m_origin);
    }
}

StandInServer::StandInServer(QTcpServer* listening, QObject* parent) : QAbstractHttpServer(parent)
{
    // Without a listening server the port stays 0, so isListening() is false.
    if (!listening || !listening->isListening())
        return;
    m_port = listening->serverPort();
    m_origin.setScheme(QStringLiteral("http"));
    m_origin.setHost(listening->serverAddress().toString());
    m_origin.setPort(m_port);
    bind(listening);
}

StandInServer::~StandInServer()
{
    // Only the other constructor registers an origin, always on 127.0.0.1. After a failed listen
    // the origin has no host, so nothing is removed.
    if (m_origin.host() == QLatin1String("127.0.0.1"))
        pgr::LocalOrigins::remove(m_origin);
}

QUrl StandInServer::url(const QString& path) const
{
    // The stored origin may end in "/", which is cut off so that "/api" does not become "//api".
    // `path` has to begin with a slash, or it would run into the port number.
    if (!m_origin.isEmpty())
        return QUrl(m_origin.toString(QUrl::RemovePath) + path);
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path);
}

QRegularExpression StandInServer::patternExpression(const QString& pattern)
{
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('*')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('*')) {
                expression += QStringLiteral(".*");
                ++i;
            } else {
                expression += QStringLiteral("[^/]*");
            }
        } else {
            expression += QRegularExpression::escape(pattern.at(i));
        }
    }
    // A decoded path can contain a line break (from "%0A"), which "**" must cover too.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::DotMatchesEverythingOption);
}

void StandInServer::route(const QByteArray& method, const QString& pattern, Handler handler)
{
    // The expression is compiled once here; the pattern's text is kept because removeRoute() finds
    // routes by it.
    m_routes.append({method.toUpper(), pattern, patternExpression(pattern), std::move(handler)});
}

void StandInServer::answer(const QByteArray& method, const QString& pattern, const CannedAnswer& answer)
{
    route(method, pattern, [answer](const RecordedRequest&) { return answer; });
}

void StandInServer::removeRoute(const QByteArray& method, const QString& pattern)
{
    // Searches from the end to drop the newest only. The method is compared literally here: "GET"
    // does not remove a route added for any method.
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes.at(i).method == method.toUpper() && m_routes.at(i).pattern == pattern) {
            m_routes.removeAt(i);
            return;
        }
    }
}

void StandInServer::requireHeader(const QByteArray& method, const QString& pattern, const QByteArray& name,
                                  const QByteArray& value, const CannedAnswer& refusal)
{
    // Kept apart from the routes, so neither a later route nor removeRoute() lifts a requirement.
    m_requirements.append({method.toUpper(), patternExpression(pattern), name, value, refusal});
}

QList<RecordedRequest> StandInServer::requests(const QByteArray& method, const QString& pattern) const
{
    const QRegularExpression expression = patternExpression(pattern);
    QList<RecordedRequest> found;
    for (const RecordedRequest& r : m_log) {
        if (standInMatches(method.toUpper(), expression, r.method, r.path))
            found.append(r);
    }
    return found;
}

RecordedRequest StandInServer::last(const QString& pattern) const
{
    const QList<RecordedRequest> found = requests(pattern);
    return found.isEmpty() ? RecordedRequest() : found.last();
}

bool StandInServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    recorded.method = standInMethodName(request.method());
    recorded.path = request.url().path(QUrl::FullyDecoded);
    recorded.encodedPath = request.url().path(QUrl::FullyEncoded);
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.serverPort = m_port;
    // Logged before an answer is chosen, so refused, held and unmatched requests count as well.
    m_log.append(recorded);

    CannedAnswer answer = CannedAnswer::json(QJsonObject(), 404);
    bool refused = false;
    // The first requirement not met decides. A missing header reads as null, which equals an empty
    // value, so a requirement with an empty value accepts its absence.
    for (const Requirement& requirement : std::as_const(m_requirements)) {
        if (standInMatches(requirement.method, requirement.expression, recorded.method, recorded.path) &&
            recorded.header(requirement.name) != requirement.value) {
            answer = requirement.refusal;
            refused = true;
            break;
        }
    }
    // The handler runs in place, from inside m_routes, so it must not add or remove routes of this
    // server.
    for (auto it = m_routes.crbegin(); !refused && it != m_routes.crend(); ++it) {
        if (standInMatches(it->method, it->expression, recorded.method, recorded.path)) {
            answer = it->handler(recorded);
            break;
        }
    }
    // Nothing has been written yet: a slot called directly finds the request in the log, but a
    // held one is not yet in heldCount().
    Q_EMIT requestReceived();

    if (answer.shape == CannedAnswer::Shape::Held) {
        m_held.append(QPointer<QTcpSocket>(socket));
        return true;
    }
    if (answer.delayMs > 0) {
        // The client may hang up during the delay, which clears the pointer; with `this` as
        // context the timer does nothing once the server is gone.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(answer.delayMs, this, [this, guarded, answer] {
            if (guarded)
                write(guarded, answer);
        });
    } else {
        write(socket, answer);
    }
    return true;
}

int StandInServer::heldCount() const
{
    return int(m_held.size());
}

void StandInServer::releaseHeld(const CannedAnswer& answer, int count)
{
    // A negative count means all, and a larger one is capped: with 2 waiting, 5 releases 2.
    // Connections that have gone still count until they are taken off the list.
    const int n = count < 0 ? int(m_held.size()) : std::min(count, int(m_held.size()));
    for (int i = 0; i < n; ++i) {
        const QPointer<QTcpSocket> socket = m_held.takeFirst();
        if (socket)
            write(socket, answer);
    }
}

void StandInServer::releasePaced()
{
    // Emptying the list first means a second call does not send the same remainder again.
    const QList<std::shared_ptr<Paced>> paced = std::exchange(m_paced, {});
    for (const std::shared_ptr<Paced>& answer : paced) {
        // The timer goes before the remainder is written, so no later tick can send part of it
        // twice. It is already null if the socket took it along.
        delete answer->timer.data();
        if (answer->socket)
            answer->socket->write(answer->rest);
    }
}

void StandInServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    write(socket, CannedAnswer::json(QJsonObject(), 404));
}

// Writes at once, whatever the answer's delay; `socket` must not be null.
void StandInServer::write(QTcpSocket* socket, const CannedAnswer& answer)
{
    using Shape = CannedAnswer::Shape;
    if (answer.shape == Shape::Silence)
        return;
    if (answer.shape == Shape::CloseConnection) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + standInReason(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    // The shape decides how the client learns where the body ends: by its real length, by a length
    // announced on purpose, or by the closing of the connection.
    switch (answer.shape) {
    case Shape::Normal:
    case Shape::Trickled:
    case Shape::Paced:
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        break;
    case Shape::Truncated:
    case Shape::Stalled:
        out += "Content-Length: " + QByteArray::number(answer.announcedLength) + "\r\n";
        break;
    default:
        out += "Connection: close\r\n";
        break;
    }
    if (answer.shape == Shape::Trickled) {
        socket->write(out + "\r\n");
        // The socket is the timers' context: nothing is written once it has gone.
        const qsizetype size = (answer.body.size() + answer.pieces - 1) / answer.pieces;
        // The size is rounded up: 10 bytes in 4 pieces give 3, 3, 3 and 1. With few bytes the last
        // pieces may be empty. The first leaves after one interval, not at once.
        for (int i = 0; i < answer.pieces; ++i) {
            const QByteArray piece = answer.body.mid(i * size, size);
            QTimer::singleShot((i + 1) * answer.pieceIntervalMs, socket, [socket, piece] { socket->write(piece); });
        }
        return;
    }
    if (answer.shape == Shape::Paced) {
        socket->write(out + "\r\n");
        // A byte at each tick while more than one is left; the timer goes with the socket.
        auto paced = std::make_shared<Paced>();
        paced->socket = socket;
        paced->rest = answer.body;
        auto* timer = new QTimer(socket);
        paced->timer = timer;
        // One byte is always held back, so the transfer cannot complete by itself: of "abc" the
        // ticks send "a" and "b", and "c" waits for releasePaced().
        connect(timer, &QTimer::timeout, socket, [paced] {
            if (paced->socket && paced->rest.size() > 1) {
                paced->socket->write(paced->rest.left(1));
                paced->rest.remove(0, 1);
            }
        });
        timer->start(answer.pieceIntervalMs);
        m_paced.append(paced);
        return;
    }
    out += "\r\n" + answer.body;
    socket->write(out);
    // Normal leaves the connection open for further requests, Stalled to keep the client waiting.
    // disconnectFromHost() sends pending bytes before it closes.
    if (answer.shape != Shape::Normal && answer.shape != Shape::Stalled)
        socket->disconnectFromHost();
}

} // namespace pgr::test
