#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <utility>

// The head of one HTTP/1.x request, as the loopback listeners read it: the request line
// and the header fields, nothing of a body (their clients only GET and HEAD).
struct RequestHead
{
    QByteArray method;  // as sent: "GET"
    QByteArray target;  // the request target: "/<path>?<query>"
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    // The header fields in their order, names in lower case, values without the
    // blanks around them.
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first value of the field `name` (any case); null when there is none.
    QByteArray value(const QByteArray& name) const;
    // The target as a URL: its path and query (bytes outside ASCII percent-encoded).
    QUrl url() const;
    // Whether the client keeps the connection for another request afterwards: HTTP/1.1
    // unless it says "close", HTTP/1.0 only when it says "keep-alive".
    bool keepsAlive() const;
};

// What parseRequestHead() found at the start of the bytes read so far.
struct HeadParse
{
    enum class Status {
        Incomplete, // no end of the head yet, within the bound
        Complete,   // a whole head of `length` bytes (its blank line included)
        TooLarge,   // no end within the bound
        Malformed,  // not a request head the listeners read
        HasBody,    // a request that announces a body (a length other than 0, or any coding)
    };
    Status status = Status::Incomplete;
    qsizetype length = 0;
    RequestHead head;
};

// Reads the head at the start of `bytes`, which is never longer than `limit` when the
// caller reads no more than that: a head that has not ended within `limit` bytes is
// too large. The work is linear in the bytes given.
HeadParse parseRequestHead(QByteArrayView bytes, qsizetype limit);

// Where the blank line that ends a head ends in `bytes`, looked for from `from` on
// (a caller that reads on keeps the bytes already looked at); -1 when none does.
qsizetype requestHeadEnd(QByteArrayView bytes, qsizetype from = 0);
