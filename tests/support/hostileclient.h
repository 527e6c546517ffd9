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

#include "tests/support/hangbound.h"
#include "tests/support/otherprocess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace pgr::test {

// ---- The other process's part (system calls alone, see OtherProcess) ---------------

// A socket connected to 127.0.0.1:`port`; -1 when the connection is refused, errno
// saying why (ECONNRESET: a listener that refuses the account may reset the connection
// before the connecting call returns).
inline int connectedSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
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

// The monotonic clock in ms, for a child (no Qt there).
inline qint64 childMonotonicMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A socket connecting to 127.0.0.1:`port` without waiting for the connection to be
// made; -1 when there is none (the system has no descriptor or port left).
inline int connectingSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Another account's churn of connections at 127.0.0.1:`port` for `durationMs`: `idle`
// connections that send nothing and `trickling` that send a byte every `trickleMs`,
// each opened again as soon as the server ends it (as fast as the server ends them).
// The child reports "churning" once it has opened them all the first time; at the end,
// "opened <n>" (the connections it made in all), "ended <n>" (those the server ended)
// and "answered <n>" (the bytes the server sent on any of them). `fds` and `polls` are
// room for every connection.
struct Churn
{
    quint16 port = 0;
    int idle = 2000;
    int trickling = 60;
    int trickleMs = 1000;
    int durationMs = 30000;
    int* fds = nullptr;
    pollfd* polls = nullptr;
};

inline void churnConnections(int report, const void* argument)
{
    const Churn& churn = *static_cast<const Churn*>(argument);
    const int total = churn.idle + churn.trickling;
    long long opened = 0;
    long long ended = 0;
    long long answered = 0;
    const auto open = [&](int slot) {
        churn.fds[slot] = connectingSocket(churn.port);
        if (churn.fds[slot] >= 0)
            ++opened;
    };
    for (int i = 0; i < total; ++i)
        open(i);
    OtherProcess::report(report, "churning");
    static char received[4096];
    const qint64 start = childMonotonicMs();
    qint64 nextByte = start + churn.trickleMs;
    for (qint64 now = start; now - start < churn.durationMs; now = childMonotonicMs()) {
        for (int i = 0; i < total; ++i) {
            if (churn.fds[i] < 0)
                open(i); // none could be made a moment ago
            // A negative descriptor is left out of the poll.
            churn.polls[i] = {churn.fds[i], short(POLLIN | POLLRDHUP), 0};
        }
        const qint64 wait = std::clamp<qint64>(std::min(nextByte, start + churn.durationMs) - now, 0, 50);
        ::poll(churn.polls, nfds_t(total), int(wait));
        for (int i = 0; i < total; ++i) {
            const short happened = churn.polls[i].revents;
            if (churn.fds[i] < 0 || happened == 0)
                continue;
            bool over = (happened & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
            if (happened & POLLIN) {
                const ssize_t got = ::recv(churn.fds[i], received, sizeof(received), MSG_DONTWAIT);
                if (got > 0)
                    answered += got;
                else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                    over = true;
            }
            if (over) {
                ::close(churn.fds[i]);
                ++ended;
                open(i);
            }
        }
        if (childMonotonicMs() >= nextByte) {
            nextByte += churn.trickleMs;
            for (int i = churn.idle; i < total; ++i) {
                if (churn.fds[i] >= 0)
                    (void)!::send(churn.fds[i], "G", 1, MSG_NOSIGNAL);
            }
        }
    }
    OtherProcess::report(report, "opened", opened);
    OtherProcess::report(report, "ended", ended);
    OtherProcess::report(report, "answered", answered);
}

// ---- The test's part -----------------------------------------------------------------

// Another account's churn at a listener's port, as the tests of each listener make it
// (churnConnections in a child that runs as uid 65534), with the descriptors it takes.
//
//     AccountChurn churn;
//     const QString why = churn.start(port, 30000);
//     if (!why.isEmpty()) QSKIP(qPrintable(why));
//     ... the program works meanwhile ...
//     QVERIFY(churn.waitForEnd(60000));     // then churn.opened(), churn.answered()
class AccountChurn
{
public:
    AccountChurn() = default;
    AccountChurn(const AccountChurn&) = delete;
    AccountChurn& operator=(const AccountChurn&) = delete;
    ~AccountChurn()
    {
        m_other.stop();
        if (m_raised)
            ::setrlimit(RLIMIT_NOFILE, &m_was);
    }

    // Starts the churn and returns once its connections are open; empty then, else
    // why there is none (the test skips).
    QString start(quint16 port, int durationMs, int idle = 2000, int trickling = 60)
    {
        if (::geteuid() != 0)
            return QStringLiteral("acting as another account (uid 65534) takes a test run as root");
        const int total = idle + trickling;
        rlimit descriptors = {};
        if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0)
            return QStringLiteral("the system tells no limit of descriptors");
        m_was = descriptors;
        if (descriptors.rlim_cur < rlim_t(total + 64)) {
            if (descriptors.rlim_max < rlim_t(total + 64))
                return QStringLiteral("the system lets a process open too few descriptors");
            descriptors.rlim_cur = rlim_t(total + 64);
            if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
                return QStringLiteral("the limit of descriptors cannot be raised");
            m_raised = true;
        }
        m_fds.assign(size_t(total), -1);
        m_polls.assign(size_t(total), pollfd{});
        m_churn.port = port;
        m_churn.idle = idle;
        m_churn.trickling = trickling;
        m_churn.durationMs = durationMs;
        m_churn.fds = m_fds.data();
        m_churn.polls = m_polls.data();
        if (!m_other.start(&churnConnections, &m_churn))
            return QStringLiteral("no other process could be started");
        const QByteArray first = m_other.nextReport(60000);
        if (first != "churning")
            return QStringLiteral("the other process did not churn: ") + QString::fromLatin1(first);
        return QString();
    }

    // Waits for the churn's end and reads what it counted.
    bool waitForEnd(int timeoutMs)
    {
        const QByteArray opened = m_other.nextReport(timeoutMs);
        const QByteArray ended = m_other.nextReport(10000);
        const QByteArray answered = m_other.nextReport(10000);
        if (!opened.startsWith("opened ") || !ended.startsWith("ended ") || !answered.startsWith("answered "))
            return false;
        m_opened = opened.mid(7).toLongLong();
        m_ended = ended.mid(6).toLongLong();
        m_answered = answered.mid(9).toLongLong();
        return true;
    }
    // The connections it keeps open at once.
    int size() const { return m_churn.idle + m_churn.trickling; }
    // The connections it made, those the listener ended, and the bytes it was sent.
    qint64 opened() const { return m_opened; }
    qint64 ended() const { return m_ended; }
    qint64 answered() const { return m_answered; }

private:
    OtherProcess m_other;
    Churn m_churn;
    std::vector<int> m_fds;
    std::vector<pollfd> m_polls;
    rlimit m_was = {};
    bool m_raised = false;
    qint64 m_opened = -1;
    qint64 m_ended = -1;
    qint64 m_answered = -1;
};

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

// What the program's own process shows while another process acts against it, from
// the watch's making on, seen at every turn of its event loop that a timer of
// `intervalMs` catches: how long the loop went without turning, in the processor time
// of the thread that runs it (a machine busy with other work stretches the wall clock
// between two turns, not the work the program did in between: this is the part of a
// lag that is the program's own), the same on the wall clock (for the record), and the
// resident memory before and at most (the process's peak is set back to the present
// when the watch is made).
class LoopWatch
{
public:
    explicit LoopWatch(int intervalMs = 5)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_wall.start();
        m_lastCpu = threadCpuMicroseconds();
        m_lastWall = m_wall.nsecsElapsed() / 1000;
        m_beforeKiB = statusKiB("VmRSS");
        m_mostKiB = m_beforeKiB;
        resetPeakMemory();
        m_timer.start();
    }
    void sample()
    {
        const qint64 cpu = threadCpuMicroseconds();
        const qint64 wall = m_wall.nsecsElapsed() / 1000;
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_longestWall = std::max(m_longestWall, wall - m_lastWall);
        m_lastCpu = cpu;
        m_lastWall = wall;
        m_mostKiB = std::max(m_mostKiB, statusKiB("VmRSS"));
    }
    void stop()
    {
        sample();
        m_timer.stop();
    }
    // The turns counted from now on (what the test itself did before, such as starting
    // another process, is none of the program's).
    void restartTurns()
    {
        m_lastCpu = threadCpuMicroseconds();
        m_lastWall = m_wall.nsecsElapsed() / 1000;
        m_longestCpu = 0;
        m_longestWall = 0;
    }
    // The most processor time of the event loop's thread between two turns, in ms.
    qint64 longestTurnMs() const { return m_longestCpu / 1000; }
    // The longest wall time between two turns, in ms.
    qint64 longestWallTurnMs() const { return m_longestWall / 1000; }
    qint64 residentBeforeKiB() const { return m_beforeKiB; }
    // The most resident memory seen, the process's peak among it.
    qint64 mostResidentKiB() const { return std::max(m_mostKiB, statusKiB("VmHWM")); }

private:
    static qint64 threadCpuMicroseconds()
    {
        timespec spent = {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000000 + spent.tv_nsec / 1000;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastCpu = 0;
    qint64 m_lastWall = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestWall = 0;
    qint64 m_beforeKiB = -1;
    qint64 m_mostKiB = -1;
};

// The slowest of `count` loads (`load` as below) without the churn: the machine's own
// pace, which the loads under the churn are measured against; -1 when one failed.
inline qint64 slowestLoad(const std::function<qint64()>& load, int count)
{
    qint64 slowest = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 ms = load();
        if (ms < 0)
            return -1;
        slowest = std::max(slowest, ms);
    }
    return slowest;
}

// Loads one after the other while another account churns: `load` gives the time one
// took in ms (-1 when it did not load whole); one every `paceMs` at most, for
// `durationMs`.
struct ChurnLoads
{
    int loads = 0;
    int failed = 0;
    qint64 slowestMs = 0;
};
inline ChurnLoads loadWhileChurning(const std::function<qint64()>& load, qint64 durationMs, int paceMs = 0)
{
    ChurnLoads done;
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < durationMs) {
        const qint64 started = during.elapsed();
        const qint64 ms = load();
        if (ms < 0)
            ++done.failed;
        done.slowestMs = std::max(done.slowestMs, ms);
        ++done.loads;
        // However fast the machine, so that what the loads themselves make the engine
        // keep (its caches) does not grow with its speed.
        if (paceMs > 0)
            QTest::qWait(int(std::max<qint64>(0, started + paceMs - during.elapsed())));
    }
    return done;
}

// Checks what the program showed during another account's churn (`watch` made before
// it and stopped, `churn` ended): every load whole and within a second more than the
// slowest without the churn (`idleMostMs`, the machine's own pace); the event loop's
// longest turn within 100 ms of its processor time; the program's memory within 16 MB
// of what it was before, at its peak and now (the turns wider and the memory not
// judged under the sanitizer); `refused` connections refused (more
// than the churn keeps open at once) and not a byte sent to the other account.
inline void verifyChurnKeptOut(const ChurnLoads& loads, qint64 idleMostMs, const LoopWatch& watch, qint64 refused,
                               const AccountChurn& churn)
{
    const qint64 beforeKiB = watch.residentBeforeKiB();
    const qint64 peak = watch.mostResidentKiB();
    const qint64 after = statusKiB("VmRSS");
    const QString seen =
        QStringLiteral("%1 loads, %2 failed, the slowest %3 ms (%4 ms without the churn); the event loop's longest "
                       "turn %5 ms of processor time (%6 ms on the clock); memory %7 KiB before, %8 KiB at most, %9 "
                       "KiB after; %10 connections refused, %11 bytes sent to the other account")
            .arg(loads.loads)
            .arg(loads.failed)
            .arg(loads.slowestMs)
            .arg(idleMostMs)
            .arg(watch.longestTurnMs())
            .arg(watch.longestWallTurnMs())
            .arg(beforeKiB)
            .arg(peak)
            .arg(after)
            .arg(refused)
            .arg(churn.answered());
    qInfo().noquote() << seen;
    QVERIFY2(loads.loads > 0 && loads.failed == 0, qPrintable(seen));
    QVERIFY2(loads.slowestMs < 1000 + idleMostMs, qPrintable(seen));
    QVERIFY2(watch.longestTurnMs() < widerUnderSanitizer(100, 5), qPrintable(seen));
    // Not under the address sanitizer, whose quarantine keeps up to 256 MB of what the
    // loads themselves free, churn or no churn.
    if (widerUnderSanitizer(1, 2) == 1) {
        QVERIFY2(peak - beforeKiB < 16 * 1024, qPrintable(seen));
        QVERIFY2(after - beforeKiB < 16 * 1024, qPrintable(seen));
    }
    QVERIFY2(churn.answered() == 0, qPrintable(seen));
    QVERIFY2(refused > qint64(churn.size()), qPrintable(seen));
}

} // namespace pgr::test
