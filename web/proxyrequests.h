#pragma once

#include <QByteArray>
#include <QString>

namespace pgr::web {

// The engine's plain HTTP requests to one host, written again as requests to a proxy:
// the request line names the whole address ("GET http://host:port/path HTTP/1.1"), as
// the engine itself sends them to a proxy that carries http but tunnels only to 443.
// The stream is read once, in order: each request's head (bounded), then its body by
// its length or its chunks, then the next request, so that every request of a kept-alive
// connection is rewritten and nothing else is.
class ProxyRequestWriter
{
public:
    // Requests for `host` (a name, or an address literal) at `port`; `authorization`,
    // when given, goes in every head as the proxy's credentials.
    ProxyRequestWriter(const QString& host, quint16 port, const QByteArray& authorization = QByteArray());

    // Takes the next bytes of the engine's stream and adds what goes to the proxy to
    // `out`; false, once and for good, on what is no request (a TLS handshake, a head
    // past its bound, a malformed line or length).
    bool feed(const QByteArray& bytes, QByteArray* out);
    // Whether a request has begun (its first bytes were taken as HTTP).
    bool hasRequest() const { return m_requests > 0; }

    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr int maxHeaderLines = 256;

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Failed };

    bool takeHead(QByteArray* out);
    bool takeLine(QByteArray* line);
    // Passes on what has come of the m_left bytes of a body or a chunk; true once all have.
    bool passBytes(QByteArray* out);

    QByteArray m_origin; // "http://host[:port]"
    QByteArray m_authorization;
    Part m_part = Part::Head;
    QByteArray m_pending;
    qint64 m_left = 0;
    int m_requests = 0;
};

} // namespace pgr::web
