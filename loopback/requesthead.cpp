/*
 * Turns the first bytes of an HTTP/1.x connection into a request head, or into the reason why
 * there is none. parseRequestHead() has requestHeadEnd() find the closing blank line first and
 * splits the lines only afterwards, so its loop can count on a newline behind each line it takes.
 * It stores field names in lower case, which value() needs for its lookup; keepsAlive() reads
 * through value(), and url() works on the stored target alone. Nothing is remembered between
 * calls: with more bytes, the head is parsed from its start again.
 */
#include "loopback/requesthead.h"

#include <QString>

#include <algorithm>

namespace {

bool isTokenChar(char c)
{
    static constexpr QByteArrayView marks = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || marks.contains(c);
}

// The test for emptiness is needed because std::all_of() is true for an empty range.
bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A control character that no field line holds (a tab may stand between words).
bool isControl(char c)
{
    // Plain char may be signed: without the cast a byte such as 0xE9 would be negative and pass
    // for a control character.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// The result is a view into the caller's bytes, not a copy; text of blanks alone becomes empty.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// `bytes` with every byte outside ASCII written as "%XX", as a client that encodes
// its target would have sent it.
QByteArray encodedHighBytes(QByteArrayView bytes)
{
    // A "%" passes unchanged, so what the client has encoded is not encoded twice: the bytes C3 A9
    // become "%C3%A9", and "%20" stays "%20".
    QByteArray out;
    out.reserve(bytes.size());
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out;
}

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    // Whole items are compared, so "closed" does not count as "close", while "Upgrade, Close"
    // does.
    for (const QByteArray& item : list.toByteArray().split(',')) {
        if (trimmedBlanks(item).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray RequestHead::value(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto& [field, text] : headers) {
        if (field == wanted)
            return text;
    }
    return {};
}

QUrl RequestHead::url() const
{
    // The fragment is cut before the query is looked for: "/a#b?c" has the path "/a" and no query.
    QByteArrayView rest = target;
    const qsizetype fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest = rest.first(fragment);
    const qsizetype query = rest.indexOf('?');
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setPath(QString::fromLatin1(encodedHighBytes(query >= 0 ? rest.first(query) : rest)), QUrl::TolerantMode);
    if (query >= 0)
        url.setQuery(QString::fromLatin1(encodedHighBytes(rest.sliced(query + 1))), QUrl::TolerantMode);
    return url;
}

// Without a "connection" field the list is empty, so HTTP/1.1 stays open and HTTP/1.0 closes.
bool RequestHead::keepsAlive() const
{
    const QByteArray connection = value(QByteArrayLiteral("connection"));
    if (version == "HTTP/1.0")
        return hasToken(connection, "keep-alive");
    return !hasToken(connection, "close");
}

// The search steps back two bytes from `from`, since the blank line may have begun in the bytes
// looked at before.
qsizetype requestHeadEnd(QByteArrayView bytes, qsizetype from)
{
    // A line ends with "\n", a "\r" before it or not; the head with the first empty line.
    for (qsizetype i = std::max<qsizetype>(from - 2, 0); i < bytes.size(); ++i) {
        // A newline at index 0 ends no head; parseRequestHead() later finds that first line empty
        // and answers Malformed.
        if (bytes[i] != '\n' || i == 0)
            continue;
        if (bytes[i - 1] == '\n' || (i >= 2 && bytes[i - 1] == '\r' && bytes[i - 2] == '\n'))
            return i + 1;
    }
    return -1;
}

HeadParse parseRequestHead(QByteArrayView bytes, qsizetype limit)
{
    using Status = HeadParse::Status;
    HeadParse result;
    const QByteArrayView bounded = bytes.first(std::min(bytes.size(), limit));
    const qsizetype end = requestHeadEnd(bounded);
    if (end < 0) {
        // With a limit of 100, 60 bytes without an end are Incomplete and 100 are TooLarge, as are
        // 150 bytes whose head ends at 120.
        result.status = bytes.size() >= limit ? Status::TooLarge : Status::Incomplete;
        return result;
    }
    result.length = end;
    const auto malformed = [&result] {
        result.status = Status::Malformed;
        return result;
    };

    bool body = false;
    bool first = true;
    bool hostSeen = false;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = bounded.indexOf('\n', at);
        QByteArrayView line = bounded.sliced(at, lineEnd - at);
        at = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // Tabs pass here, so the target is tested for them separately below.
        if (std::any_of(line.begin(), line.end(), isControl))
            return malformed();
        if (first) {
            // METHOD SP target SP HTTP-version, one blank between each.
            first = false;
            const qsizetype space = line.indexOf(' ');
            const qsizetype second = space < 0 ? -1 : line.indexOf(' ', space + 1);
            // Exactly two blanks are accepted: "GET /a b HTTP/1.1" is malformed.
            if (second < 0 || line.indexOf(' ', second + 1) >= 0)
                return malformed();
            const QByteArrayView method = line.first(space);
            const QByteArrayView target = line.sliced(space + 1, second - space - 1);
            const QByteArrayView version = line.sliced(second + 1);
            if (!isToken(method) || !target.startsWith('/') || target.contains('\t') ||
                (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return malformed();
            result.head.method = method.toByteArray();
            result.head.target = target.toByteArray();
            result.head.version = version.toByteArray();
            continue;
        }
        if (line.isEmpty())
            break;
        // A line that goes on the one before (obsolete folding) is no field of ours.
        if (isBlank(line.front()))
            return malformed();
        const qsizetype colon = line.indexOf(':');
        // This refuses a line without a colon, an empty name, and "Host : x", since a blank is no
        // token character.
        if (colon <= 0 || !isToken(line.first(colon)))
            return malformed();
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = trimmedBlanks(line.sliced(colon + 1)).toByteArray();
        if (name == "host") {
            // Two names for the server leave no name to check.
            if (hostSeen)
                return malformed();
            hostSeen = true;
        } else if (name == "content-length") {
            // Once set, `body` stays set: a later length of "0" does not clear it. An empty value
            // or "00" counts as a body too.
            body = body || value != "0";
        } else if (name == "transfer-encoding") {
            body = true;
        }
        result.head.headers.append({name, value});
    }
    result.status = body ? Status::HasBody : Status::Complete;
    return result;
}
