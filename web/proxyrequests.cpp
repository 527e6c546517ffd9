/*
 * Turns a stream of HTTP/1.x requests written for an origin server into the form a proxy takes,
 * with the whole address in the request line and the proxy's credentials in the head. The
 * constructor fixes the origin once; feed() then runs a state machine over bytes that may arrive
 * cut at any point, keeping the unread rest in m_pending and the body bytes still due in m_left.
 * Heads are checked and rewritten by takeHead(), while bodies and chunks pass through as they
 * came. Anything that does not parse ends in Part::Failed, which no later call leaves.
 */
#include "web/proxyrequests.h"

#include <QHostAddress>
#include <QList>

#include <algorithm>
#include <cstring>

namespace pgr::web {

namespace {

bool isTokenChar(char c)
{
    // strchr also finds the terminating zero of its string, so a zero byte is ruled out first.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// A header's name, lower case, when `line` is a header line.
QByteArray headerName(const QByteArray& line)
{
    // A space before the colon ("Host : x") fails the token test too, and the empty result makes
    // takeHead() refuse the whole head.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return QByteArray();
    const QByteArray name = line.left(colon);
    return std::all_of(name.cbegin(), name.cend(), isTokenChar) ? name.toLower() : QByteArray();
}

} // namespace

ProxyRequestWriter::ProxyRequestWriter(const QString& host, quint16 port, const QByteArray& authorization)
    : m_authorization(authorization)
{
    QString authority = host;
    while (authority.endsWith(QLatin1Char('.')))
        authority.chop(1);
    if (QHostAddress(authority).protocol() == QAbstractSocket::IPv6Protocol)
        authority = QLatin1Char('[') + authority + QLatin1Char(']');
    m_origin = "http://" + authority.toLatin1();
    if (port != 80)
        m_origin += ':' + QByteArray::number(port);
}

// True once the body or chunk is complete. With m_left at 10 and 4 bytes pending, those 4 go out,
// m_left becomes 6 and the next feed() continues from there.
bool ProxyRequestWriter::passBytes(QByteArray* out)
{
    const qint64 taken = std::min<qint64>(m_left, m_pending.size());
    out->append(m_pending.left(taken));
    m_pending.remove(0, taken);
    m_left -= taken;
    return m_left == 0;
}

bool ProxyRequestWriter::takeLine(QByteArray* line)
{
    const qsizetype end = m_pending.indexOf("\r\n");
    if (end < 0)
        return false;
    *line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return true;
}

// True means that more bytes are welcome, even when nothing was written yet; false is final. On
// false, `out` may already hold earlier requests or parts of a body.
bool ProxyRequestWriter::feed(const QByteArray& bytes, QByteArray* out)
{
    if (m_part == Part::Failed)
        return false;
    m_pending += bytes;
    const auto fail = [this] {
        m_part = Part::Failed;
        m_pending.clear();
        return false;
    };
    // One call goes on until the pending bytes run short, so several requests in one buffer are
    // all handled.
    for (;;) {
        switch (m_part) {
        case Part::Head: {
            if (m_pending.isEmpty())
                return true;
            // The first byte tells a request from a TLS handshake or anything else.
            if (!isTokenChar(m_pending.at(0)))
                return fail();
            const qsizetype end = m_pending.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_pending.size() > maxHeadBytes)
                    return fail();
                return true;
            }
            if (end + 4 > maxHeadBytes || !takeHead(out))
                return fail();
            break;
        }
        case Part::Body:
            if (!passBytes(out))
                return true;
            m_part = Part::Head;
            break;
        case Part::ChunkSize: {
            QByteArray line;
            if (!takeLine(&line)) {
                // Bounds what is buffered for a size line that never ends.
                if (m_pending.size() > 1024)
                    return fail();
                return true;
            }
            out->append(line + "\r\n");
            const qsizetype extension = line.indexOf(';');
            bool ok = false;
            const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
            // Fifteen hex digits always fit a qint64; a longer size leaves ok false and is
            // refused. "1a;x=y" gives 26 bytes of data.
            m_left = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : 0;
            if (!ok || m_left < 0)
                return fail();
            m_part = m_left == 0 ? Part::Trailer : Part::ChunkData;
            break;
        }
        case Part::ChunkData:
            if (!passBytes(out))
                return true;
            m_part = Part::ChunkEnd;
            break;
        case Part::ChunkEnd:
            if (m_pending.size() < 2)
                return true;
            if (!m_pending.startsWith("\r\n"))
                return fail();
            m_pending.remove(0, 2);
            out->append("\r\n");
            m_part = Part::ChunkSize;
            break;
        case Part::Trailer: {
            QByteArray line;
            if (!takeLine(&line)) {
                if (m_pending.size() > maxHeadBytes)
                    return fail();
                return true;
            }
            out->append(line + "\r\n");
            // The empty line ends the trailer section; after a last chunk without trailers it
            // comes at once.
            if (line.isEmpty())
                m_part = Part::Head;
            break;
        }
        case Part::Failed:
            return false;
        }
    }
}

bool ProxyRequestWriter::takeHead(QByteArray* out)
{
    const qsizetype end = m_pending.indexOf("\r\n\r\n");
    // The cut at `end` drops the last line's own CRLF, so every line but the last must still end
    // in '\r'.
    const QList<QByteArray> lines = m_pending.left(end).split('\n');
    m_pending.remove(0, end + 4);
    if (lines.size() > maxHeaderLines + 1)
        return false;
    // "METHOD /target HTTP/1.x": the engine sends the path alone through a tunnel.
    if (lines.size() > 1 && !lines.first().endsWith('\r'))
        return false;
    const QByteArray first = lines.first().chopped(lines.size() > 1 ? 1 : 0);
    const QList<QByteArray> words = first.split(' ');
    if (words.size() != 3 || words.at(0).isEmpty() ||
        !std::all_of(words.at(0).cbegin(), words.at(0).cend(), isTokenChar) || !words.at(1).startsWith('/') ||
        !(words.at(2) == "HTTP/1.1" || words.at(2) == "HTTP/1.0"))
        return false;
    const bool hasNoControl = std::none_of(words.at(1).cbegin(), words.at(1).cend(),
                                           [](char c) { return uchar(c) <= 0x20 || uchar(c) == 0x7f; });
    if (!hasNoControl)
        return false;
    QByteArray head = words.at(0) + ' ' + m_origin + words.at(1) + ' ' + words.at(2) + "\r\n";
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return false; // a bare LF
        if (i + 1 < lines.size())
            line.chop(1);
        if (line.contains('\r') || line.contains('\0'))
            return false;
        const QByteArray name = headerName(line);
        if (name.isEmpty())
            return false; // no folded lines, no header without a name
        const QByteArray value = line.mid(name.size() + 1).trimmed();
        // These concern the hop to the proxy: the client's own are dropped, so the only
        // credentials sent are those added below.
        if (name == "proxy-authorization" || name == "proxy-connection")
            continue;
        if (name == "content-length") {
            bool ok = false;
            // Eighteen decimal digits cannot overflow a qint64. A repeated length passes only when
            // equal: 5 and 5 do, 5 and 6 do not.
            const qint64 given = value.size() <= 18 ? value.toLongLong(&ok) : -1;
            if (!ok || given < 0 || (length >= 0 && length != given))
                return false;
            length = given;
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked" || chunked)
                return false;
            chunked = true;
        }
        head += line + "\r\n";
    }
    // Both a length and chunks: which one the proxy reads is anybody's guess.
    if (chunked && length >= 0)
        return false;
    if (!m_authorization.isEmpty())
        head += "Proxy-Authorization: " + m_authorization + "\r\n";
    head += "\r\n";
    // Written only after every check has passed, so a refused head leaves nothing of itself in
    // `out`.
    out->append(head);
    ++m_requests;
    if (chunked) {
        m_part = Part::ChunkSize;
    } else if (length > 0) {
        m_left = length;
        m_part = Part::Body;
    } else {
        m_part = Part::Head;
    }
    return true;
}

} // namespace pgr::web
