#include "kitaboo/pagorahttpserver.h"

#include "loopback/answerqueue.h"
#include "foundation/globals.h"
#include "kitaboo/byterange.h"
#include "kitaboo/servedfiles.h"
#include "kitaboo/serverlog.h"
#include "media/mediafilestorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QTcpServer>

Q_LOGGING_CATEGORY(lcServer, "pgr.kitaboo.server")

namespace {

using Answer = AnswerQueue::Answer;

// The HTTP status codes the server answers with.
namespace Status {
constexpr int PartialContent = 206;
constexpr int MethodNotAllowed = 405;
constexpr int Gone = 410;
constexpr int RequestRangeNotSatisfiable = 416;
constexpr int InternalServerError = 500;
} // namespace Status

PagoraHttpServer::StartListening& startListening()
{
    static PagoraHttpServer::StartListening start;
    return start;
}

bool listenOnLoopback(QTcpServer& listener)
{
    return listener.listen(QHostAddress::LocalHost, 0);
}

Answer shortAnswer(int status, const QByteArray& body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    Answer answer;
    answer.status = status;
    answer.headers = std::move(headers);
    answer.headers.append({QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")});
    answer.headers.append({QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())});
    answer.body = body;
    return answer;
}

// Every refusal looks like a missing file: a page learns nothing of what exists.
Answer refusal()
{
    return shortAnswer(Status::InternalServerError, QByteArrayLiteral("internal server error\n"));
}

void logMissing(const QString& path, const QString& why)
{
    const QFileInfo info(path);
    qCDebug(lcServer) << "************InternalQhttpServerError**************";
    qCDebug(lcServer) << path << why << info.fileName();
    qCDebug(lcServer) << "file exists:" << (info.exists() ? "true" : "false");
}

// Whether the request carries the run's key in the header that the web engine's gate
// adds for the program's own pages. The key is compared in constant time, so that the
// time of a refusal tells nothing of how much of a guess was right.
bool carriesKey(const RequestHead& request)
{
    const QByteArray key = Globals::internalServerKey().toLatin1();
    const QByteArray given = request.value(Globals::internalServerKeyHeader());
    unsigned char difference = given.size() == key.size() ? 0 : 1;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(key.at(i) ^ (i < given.size() ? given.at(i) : 0));
    return difference == 0;
}

QList<QUrl> storedMediaCopies()
{
    return Globals::mediaFiles ? Globals::mediaFiles->copies().values() : QList<QUrl>();
}

// Packed SVG files are sent as stored, marked as gzip-encoded so that the web view
// unpacks them: every ".svgz", and a ".svg" whose bytes are a gzip stream.
bool isPackedSvg(const QString& path, QFile& file)
{
    if (path.endsWith(QLatin1String(".svgz")))
        return true;
    return path.endsWith(QLatin1String(".svg")) && file.peek(2) == QByteArrayLiteral("\x1f\x8b");
}

} // namespace

PagoraHttpServer::PagoraHttpServer(QObject* parent)
    : QObject(parent),
      m_loopback(lcServer, [this](const RequestHead& request, bool* closeAfter) { return answer(request, closeAfter); })
{
}

PagoraHttpServer::~PagoraHttpServer() = default;

void PagoraHttpServer::setLimits(const LoopbackLimits& limits)
{
    m_loopback.setLimits(limits);
}

void PagoraHttpServer::setStartListening(StartListening start)
{
    startListening() = std::move(start);
}

void PagoraHttpServer::setMediaCopies(MediaCopies copies)
{
    m_mediaCopies = std::move(copies);
}

bool PagoraHttpServer::listen()
{
    if (m_loopback.isListening())
        return true;
    const StartListening& start = startListening();
    if (!m_loopback.listen(start ? start : StartListening(&listenOnLoopback))) {
        qCInfo(lcServer) << "QTcpServer::error" << m_loopback.errorString();
        return false;
    }
    qCInfo(lcServer) << "QTcpServer::bindCorrectly";
    connect(m_loopback.server(), &QTcpServer::acceptError, this, &PagoraHttpServer::onSocketError);
    return true;
}

quint16 PagoraHttpServer::port() const
{
    return m_loopback.server() ? m_loopback.server()->serverPort() : 0;
}

QUrl PagoraHttpServer::url() const
{
    // The address literal the listener is bound to, never a name: "localhost" is
    // looked up as ::1 first, where another account of the computer may listen on
    // the same port.
    QHostAddress address(QHostAddress::LocalHost);
    const QTcpServer* listener = m_loopback.server();
    if (listener && listener->isListening() && !listener->serverAddress().isNull() &&
        listener->serverAddress() != QHostAddress::Any && listener->serverAddress() != QHostAddress::AnyIPv4 &&
        listener->serverAddress() != QHostAddress::AnyIPv6)
        address = listener->serverAddress();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port());
    return url;
}

void PagoraHttpServer::onSocketError(QAbstractSocket::SocketError)
{
    // The listener takes connections again by itself after the system ran out of
    // descriptors for one.
    m_loopback.refusals().note(QtInfoMsg, "onSocketError()");
}

// A web page elsewhere may point a browser at the port through a name of its own
// (DNS rebinding); the program's own URLs name the server by its address alone.
bool PagoraHttpServer::fromThisComputer(const RequestHead& request) const
{
    const QByteArray host = request.value(QByteArrayLiteral("Host")).toLower();
    return !host.isEmpty() && host == url().authority(QUrl::FullyEncoded).toLatin1().toLower();
}

const ServedFiles& PagoraHttpServer::servedFiles(bool fresh)
{
    QList<QUrl> copies = m_mediaCopies ? m_mediaCopies() : storedMediaCopies();
    if (fresh || !m_served || copies != m_servedCopies) {
        m_served = std::make_unique<ServedFiles>(ServedFiles::current(copies));
        m_servedCopies = std::move(copies);
    }
    return *m_served;
}

AnswerQueue::Answer PagoraHttpServer::answer(const RequestHead& request, bool* closeAfter)
{
    // A request that is none of the program's own ends its connection: the views
    // never send one, another process gets one answer for each connection it opens.
    if (!fromThisComputer(request)) {
        m_loopback.refusals().note(QtInfoMsg, "refused a request for another host",
                                   QString::fromLatin1(request.value(QByteArrayLiteral("Host")).left(200)));
        *closeAfter = true;
        return refusal();
    }
    const QUrl url = request.url(); // made anew at each call
    if (!carriesKey(request)) {
        // Not one of the program's own pages: another process of the computer, of
        // any account, may connect to the port.
        m_loopback.refusals().note(QtInfoMsg, "refused a request without the key of this run",
                                   url.path(QUrl::FullyEncoded).left(200));
        *closeAfter = true;
        return refusal();
    }
    const QByteArray method = request.method;
    if (method != "GET" && method != "HEAD")
        return shortAnswer(Status::MethodNotAllowed, QByteArrayLiteral("method not allowed\n"),
                           {{QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")}});

    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    qCDebug(lcServer) << "PagoraHttpServer request" << path << QFileInfo(path).fileName();
    ServedFiles::Opened opened = servedFiles(false).open(url);
    if (opened.outside)
        opened = servedFiles(true).open(url); // a folder made since the last look
    if (!opened.file) {
        logMissing(path, opened.why);
        return refusal();
    }
    std::unique_ptr<QFile> source = std::move(opened.file);

    // The type from the name the page asked for (a link keeps its own), and the content.
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(path, source.get());
    qCDebug(lcServer) << "MimeType" << mime.name();
    Answer answer;
    if (isPackedSvg(path, *source)) {
        answer.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/svg+xml; charset=utf-8")},
                          {QByteArrayLiteral("Content-encoding"), QByteArrayLiteral("gzip")}};
    } else if (path.endsWith(QLatin1String(".svg"))) {
        answer.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/svg+xml; charset=utf-8")}};
    } else if (mime.name() == QLatin1String("application/vnd.adobe.flash.movie")) {
        qCWarning(lcServer) << "tried to access a " << mime.name() << "file";
        return shortAnswer(Status::Gone, QByteArrayLiteral("Flash content unavailable.\n"));
    } else {
        answer.headers = {{QByteArrayLiteral("Content-Type"), mime.name().toUtf8()}};
    }
    answer.headers.append({QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")});
    // A served page's address names the server's port: no site it leads to or shows
    // learns it from a referrer, its redirects' next hops and document.referrer included.
    answer.headers.append({QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")});

    const qint64 size = source->size();
    const ByteRange range = ByteRange::parse(request.value(QByteArrayLiteral("Range")), size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        answer.headers.append({QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(size)});
        answer.headers.append({QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0")});
        answer.status = Status::RequestRangeNotSatisfiable;
        return answer;
    }
    answer.offset = range.kind == ByteRange::Kind::Part ? range.first : 0;
    answer.length = range.kind == ByteRange::Kind::Part ? range.length() : size;
    if (range.kind == ByteRange::Kind::Part) {
        answer.status = Status::PartialContent;
        answer.headers.append({QByteArrayLiteral("Content-Range"), "bytes " + QByteArray::number(range.first) + '-' +
                                                                       QByteArray::number(range.last) + '/' +
                                                                       QByteArray::number(size)});
    }
    answer.headers.append({QByteArrayLiteral("Content-Length"), QByteArray::number(answer.length)});
    answer.file = std::move(source);
    return answer;
}
