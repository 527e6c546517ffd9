#pragma once

// StandInServer: one local HTTP server that stands in for an outside service
// (the publisher's REST API, the product site, Google, the school platform...)
// in the tests. It listens on 127.0.0.1 on a port chosen by the system, answers
// every request from its routes and records what it received.
//
//     pgr::test::StandInServer api;                 // listening once built
//     pgr::test::installApiRoutes(api);             // canned answers of a family
//     api.answer("GET", "/api/v5/config",           // this test's own answer
//                pgr::test::CannedAnswer::raw("<html>", "text/html"));
//     ... the code under test talks to api.url("/api/v5/") ...
//     QTRY_COMPARE(api.count("GET", "/api/v5/config"), 1);
//     QCOMPARE(api.last("/api/v5/config").header("User-Agent"), ...);
//
// Routes. A route is a method ("" for any) and a path pattern, matched against
// the decoded path of the request: "*" stands for any text within one segment,
// "**" for any text across segments. The route added last wins, so a test
// overrides the canned answers a fixture installed simply by adding its own. A
// request that no route matches gets 404 with an empty JSON object.
//
// Answers. CannedAnswer says what goes back: any status with a JSON, raw or
// empty body, a redirect, silence (the connection stays open and nothing is
// written: a server that accepts but never answers), a body cut short of its
// announced length, a body stalled short of it (the connection stays open), a
// body sent slowly in pieces, a body without Content-Length (ended by closing), a
// connection closed without a word, an answer held until the test releases it
// (releaseHeld()), or a body paced a byte at a time until the test releases the rest
// (releasePaced()); each can be delayed. A Handler computes the
// answer from the request (use it to answer by query item or body).
//
// Log. Every request is recorded, in arrival order, with its method, decoded and
// encoded path, query, headers and body; requestReceived() is emitted after each
// one (wait on it with QSignalSpy). clearLog() forgets them.
//
// Families. The canned answers of one service family live in a file of their own
// in tests/support that installs them on a server (installApiRoutes in
// standinapi.h for the REST API); later families add their own file beside it,
// never a copy of this server.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;
class QTimer;

#include <functional>
#include <memory>

namespace pgr::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;   // upper case: "GET", "POST", "DELETE"...
    QString path;        // decoded: "/api/v5/books/978 1/resource/a?b"
    QString encodedPath; // as sent: "/api/v5/books/978%201/resource/a%3Fb"
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    quint16 serverPort = 0;

    // The value of the header (case-insensitive name); null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The query item's decoded value ("" when absent).
    QString queryItem(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    QJsonObject jsonBody() const { return QJsonDocument::fromJson(body).object(); }
};

struct CannedAnswer
{
    enum class Shape {
        Normal,          // status, headers, Content-Length and body
        WithoutLength,   // no Content-Length: the body ends when the connection closes
        Truncated,       // announces `announcedLength` bytes, sends the body, closes
        Stalled,         // announces `announcedLength` bytes, sends the body, then nothing more
        Silence,         // reads the request and never answers
        CloseConnection, // closes the connection without an answer
        Held,            // reads the request and answers when the test calls releaseHeld()
        Trickled,        // announces the body's length and sends it in `pieces`, `pieceIntervalMs` apart
        Paced,           // announces the body's length, sends a byte every `pieceIntervalMs` (the last
                         // one kept) and the rest when the test calls releasePaced()
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    Shape shape = Shape::Normal;
    qint64 announcedLength = -1;
    int delayMs = 0;
    int pieces = 1;
    int pieceIntervalMs = 0;

    static CannedAnswer json(const QJsonObject& object, int status = 200);
    static CannedAnswer json(const QJsonDocument& document, int status = 200);
    static CannedAnswer raw(const QByteArray& body, const QByteArray& contentType = "application/octet-stream",
                            int status = 200);
    static CannedAnswer empty(int status);
    static CannedAnswer redirect(const QUrl& to, int status = 302);
    static CannedAnswer silence();
    static CannedAnswer closeConnection();
    static CannedAnswer truncated(const QByteArray& body, qint64 announcedLength);
    static CannedAnswer stalled(const QByteArray& body, qint64 announcedLength);
    static CannedAnswer withoutLength(const QByteArray& body, const QByteArray& contentType = "text/plain");
    static CannedAnswer held();
    // A server that sends slowly: the whole body, a piece every `intervalMs`.
    static CannedAnswer trickled(const QByteArray& body, int pieces, int intervalMs);
    // A transfer that goes on, a byte every `intervalMs`, for as long as the test needs
    // (whatever the machine's pace), until releasePaced() sends the rest.
    static CannedAnswer paced(const QByteArray& body, int intervalMs);

    CannedAnswer& withHeader(const QByteArray& name, const QByteArray& value);
    CannedAnswer& after(int milliseconds);
};

class StandInServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<CannedAnswer(const RecordedRequest& request)>;

    // Listens on 127.0.0.1 at `port` (0: a port chosen by the system). It stands in
    // for an outside service, so the program's web pages may reach it as they reach
    // that service: it counts among the program's own places of this computer
    // (pgr::LocalOrigins) while it lives.
    explicit StandInServer(quint16 port = 0, QObject* parent = nullptr);
    // Answers on `listening`, a server that listens already (on an address of a private
    // network of the test's, say), which it takes; "http://<its address>:<port>" then.
    explicit StandInServer(QTcpServer* listening, QObject* parent = nullptr);
    ~StandInServer() override;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Routes (the one added last wins).
    void route(const QByteArray& method, const QString& pattern, Handler handler);
    void answer(const QByteArray& method, const QString& pattern, const CannedAnswer& answer);
    // Forgets the route of this method and pattern added last, so that the one
    // it covered (a fixture's canned answer, say) answers again.
    void removeRoute(const QByteArray& method, const QString& pattern);
    // A request of this method and pattern whose header `name` is not `value` gets
    // `refusal` in place of its route's answer, whichever route a test adds later (the
    // service's refusal of a request without the signed-in token, say).
    void requireHeader(const QByteArray& method, const QString& pattern, const QByteArray& name,
                       const QByteArray& value, const CannedAnswer& refusal);

    // Log.
    const QList<RecordedRequest>& requests() const { return m_log; }
    // The requests whose decoded path matches `pattern` (and method, "" for any).
    QList<RecordedRequest> requests(const QByteArray& method, const QString& pattern) const;
    QList<RecordedRequest> requests(const QString& pattern) const { return requests(QByteArray(), pattern); }
    int count(const QByteArray& method, const QString& pattern) const { return requests(method, pattern).size(); }
    int count(const QString& pattern) const { return requests(pattern).size(); }
    // The last matching request (an empty one when there is none).
    RecordedRequest last(const QString& pattern) const;
    void clearLog() { m_log.clear(); }

    // Requests answered with CannedAnswer::held() wait, in arrival order, until
    // this writes `answer` to each of them (all, or the first `count`).
    int heldCount() const;
    void releaseHeld(const CannedAnswer& answer, int count = -1);
    // Requests answered with CannedAnswer::paced() get the rest of their body now.
    void releasePaced();

    // The regular expression of a path pattern (exposed for the route files).
    static QRegularExpression patternExpression(const QString& pattern);

Q_SIGNALS:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route
    {
        QByteArray method;
        QString pattern;
        QRegularExpression expression;
        Handler handler;
    };
    void write(QTcpSocket* socket, const CannedAnswer& answer);

    struct Requirement
    {
        QByteArray method;
        QRegularExpression expression;
        QByteArray name;
        QByteArray value;
        CannedAnswer refusal;
    };

    quint16 m_port = 0;
    QUrl m_origin;
    QList<Route> m_routes;
    QList<Requirement> m_requirements;
    QList<RecordedRequest> m_log;
    QList<QPointer<QTcpSocket>> m_held;
    // The paced answers under way: their sockets and what is still to send.
    struct Paced
    {
        QPointer<QTcpSocket> socket;
        QPointer<QTimer> timer;
        QByteArray rest;
    };
    QList<std::shared_ptr<Paced>> m_paced;
};

} // namespace pgr::test
