#pragma once

// Another process of the computer acting against one of the program's loopback
// listeners (run through OtherProcess, as another account when the test runs as root),
// and what the program holds meanwhile.
//
//     Flood flood;                                  // made before the child starts
//     flood.port = port;
//     flood.head = "POST /x HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n";
//     flood.chunk = QByteArray(64 * 1024, 'a');
//     flood.chunks = 16 * 1024;
//     OtherProcess other;
//     QVERIFY(other.start(&sendFlood, &flood));
//     QCOMPARE(other.nextReport(20000), QByteArray("connected"));
//     ... "sent <n>", "closed" or "open", "answers <n>"

#include "tests/support/otherprocess.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pgr::test {

// ---- The other process's part (system calls alone, see OtherProcess) ---------------

// A socket connected to 127.0.0.1:`port`; -1 when the connection is refused.
inline int connectedSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A stream sent and never read: `head` once, then `chunk` `chunks` times (a stream
// of any length without the memory for it). The child reports "connected", then how
// many bytes went before the server closed the connection ("sent <n>") and "closed",
// or "stuck" when the server neither took a byte nor closed within `patienceMs`, or
// "open" when the server kept the connection after the whole stream; last, once the
// connection is over, how many answers the server had sent ("answers <n>").
struct Flood
{
    quint16 port = 0;
    QByteArray head;
    QByteArray chunk;
    qint64 chunks = 0;
    int patienceMs = 20000;
};

inline void sendFlood(int report, const void* argument)
{
    const Flood& flood = *static_cast<const Flood*>(argument);
    const int fd = connectedSocket(flood.port);
    if (fd < 0) {
        OtherProcess::report(report, "refused");
        return;
    }
    OtherProcess::report(report, "connected");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qint64 sent = 0;
    bool closed = false;
    // Sends `size` bytes; false once the connection is over or the server stalls it.
    const auto sendAll = [&](const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= n;
                sent += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                closed = true;
                return false;
            }
            pollfd wait = {fd, short(POLLOUT | POLLRDHUP), 0};
            const int ready = ::poll(&wait, 1, flood.patienceMs);
            if (ready == 0) {
                OtherProcess::report(report, "stuck");
                return false;
            }
            if (wait.revents & (POLLERR | POLLHUP | POLLRDHUP)) {
                closed = true;
                return false;
            }
        }
        return true;
    };
    bool going = sendAll(flood.head.constData(), flood.head.size());
    for (qint64 i = 0; going && i < flood.chunks; ++i)
        going = sendAll(flood.chunk.constData(), flood.chunk.size());
    if (going) {
        pollfd wait = {fd, short(POLLRDHUP), 0};
        closed = ::poll(&wait, 1, flood.patienceMs) > 0 && (wait.revents & (POLLERR | POLLHUP | POLLRDHUP));
    }
    OtherProcess::report(report, "sent", sent);
    OtherProcess::report(report, closed ? "closed" : "open");
    // Only now, the connection over, what the server answered: its status lines.
    static char received[64 * 1024];
    static constexpr char statusLine[] = "HTTP/1.1 ";
    constexpr int statusSize = sizeof(statusLine) - 1;
    long long answers = 0;
    int matched = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, received, sizeof(received), MSG_DONTWAIT);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            matched = received[i] == statusLine[matched] ? matched + 1 : (received[i] == statusLine[0] ? 1 : 0);
            if (matched == statusSize) {
                ++answers;
                matched = 0;
            }
        }
    }
    OtherProcess::report(report, "answers", answers);
    ::close(fd);
}

// For the test: the rest of a flood's reports, once the stream is over. The listener
// closed the connection long before the stream's end (what went is what the system's
// buffers took) and sent `mostAnswers` answers at most: a client that never reads
// gets one at a time.
inline void verifyFloodCutShort(OtherProcess& other, const Flood& flood, int mostAnswers)
{
    const QByteArray sent = other.nextReport(60000);
    QVERIFY2(sent.startsWith("sent "), sent.constData());
    QCOMPARE(other.nextReport(20000), QByteArray("closed"));
    const qint64 streamed = flood.head.size() + flood.chunk.size() * flood.chunks;
    const qint64 went = sent.mid(5).toLongLong();
    QVERIFY2(went < streamed && went < (qint64(64) << 20),
             qPrintable(QStringLiteral("%1 of %2 bytes").arg(went).arg(streamed)));
    const QByteArray answered = other.nextReport(20000);
    QVERIFY2(answered.startsWith("answers ") && answered.mid(8).toInt() <= mostAnswers, answered.constData());
}

// ---- What the program holds --------------------------------------------------------

// How much more memory a hostile stream may make the program hold: a few MB (more
// under the address sanitizer, which keeps freed memory aside for a while).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 kFewMegabytesKiB = 32 * 1024;
#else
constexpr qint64 kFewMegabytesKiB = 8 * 1024;
#endif
#else
constexpr qint64 kFewMegabytesKiB = 8 * 1024;
#endif

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The process's peak memory from now on: VmHWM, reset to the memory of this moment.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace pgr::test
