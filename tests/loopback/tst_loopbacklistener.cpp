// The bounded loopback listener as another account of the computer meets it: whose
// connections it takes (the program's own account's alone, asked of the kernel for
// each one, however the client reaches the port), how many it takes before the event
// loop turns again, and that a connection of the program's own is never closed to make
// room for a newcomer.

#include "loopback/loopbacklistener.h"
#include "loopback/requesthead.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostileclient.h"
#include "tests/support/logcapture.h"
#include "tests/support/otherprocess.h"

#include <QDir>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTestListener, "pgr.test.listener")

using pgr::test::OtherProcess;

namespace {

const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// ---- The client's part (system calls alone, see OtherProcess) ----------------------

// How a client meets the listener: where it connects from and to, and what becomes of
// its socket once the request is sent.
enum class End {
    Waits,        // waits for the answer
    HalfCloses,   // shuts its sending side, then waits for the answer
    Closes,       // closes its socket before the listener takes the connection
    Resets,       // resets the connection before the listener takes it
    HandsToOwner, // hands its socket to the program's own process, which asks
};

struct Client
{
    sockaddr_storage to = {};
    socklen_t toSize = 0;
    sockaddr_storage from = {}; // bound first when its family is set
    socklen_t fromSize = 0;
    QByteArray request;
    End end = End::Waits;
    int handOver = -1; // a Unix socket to the program's process, for End::HandsToOwner
    int given = -1;    // a socket the program's own process made and handed on (connected already)
};

// A message of one byte that carries one descriptor (SCM_RIGHTS), to send or to
// receive into.
struct RightsMessage
{
    explicit RightsMessage(int descriptor = -1)
    {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = room;
        message.msg_controllen = sizeof(room);
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
    }
    RightsMessage(const RightsMessage&) = delete;
    RightsMessage& operator=(const RightsMessage&) = delete;
    // The descriptor received; -1 when none came.
    int descriptor()
    {
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        if (!rights || rights->cmsg_type != SCM_RIGHTS)
            return -1;
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(rights), sizeof(int));
        return descriptor;
    }

    char token = 'x';
    iovec part = {&token, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
};

// Reads until the other end closes (or 10 s pass); the bytes read.
long long readToEnd(int fd, char* buffer, size_t size)
{
    long long total = 0;
    for (;;) {
        pollfd wait = {fd, short(POLLIN | POLLRDHUP), 0};
        if (::poll(&wait, 1, 10000) <= 0)
            return total;
        const ssize_t got = ::recv(fd, buffer + std::min<size_t>(size_t(total), size - 1),
                                   size - std::min<size_t>(size_t(total), size - 1), 0);
        if (got <= 0)
            return total;
        total += got;
    }
}

// Reports "sent" once the request is out (and the socket's end done), then "answer <n>"
// with the bytes the listener sent, or "handed" once the socket is with the program's
// process.
void askAsClient(int report, const void* argument)
{
    const Client& client = *static_cast<const Client*>(argument);
    int fd = client.given;
    if (fd < 0) {
        fd = ::socket(client.to.ss_family, SOCK_STREAM, 0);
        if (fd < 0 ||
            (client.fromSize > 0 &&
             ::bind(fd, reinterpret_cast<const sockaddr*>(&client.from), client.fromSize) != 0) ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&client.to), client.toSize) != 0) {
            OtherProcess::report(report, "failed");
            return;
        }
    }
    if (client.end == End::HandsToOwner) {
        RightsMessage handed(fd);
        OtherProcess::report(report, ::sendmsg(client.handOver, &handed.message, 0) == 1 ? "handed" : "failed");
        ::close(fd);
        ::pause();
        return;
    }
    (void)!::send(fd, client.request.constData(), size_t(client.request.size()), MSG_NOSIGNAL);
    if (client.end == End::Resets) {
        const linger reset = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    }
    if (client.end == End::Closes || client.end == End::Resets) {
        ::close(fd);
        OtherProcess::report(report, "sent");
        OtherProcess::report(report, "answer", 0);
        return;
    }
    if (client.end == End::HalfCloses)
        ::shutdown(fd, SHUT_WR);
    OtherProcess::report(report, "sent");
    static char answer[4096];
    OtherProcess::report(report, "answer", readToEnd(fd, answer, sizeof(answer)));
}

// Opens `count` connections that send nothing (or, when `kept`, one request each,
// whose answer they read), each kept until the listener closes it; reports "opened"
// once all are, then "shortest <ms>", the shortest time one was kept from its last
// byte read (or its opening) to its end, once all are closed.
struct Holders
{
    quint16 port = 0;
    int count = 0;
    QByteArray request; // empty: nothing sent
};

void holdUntilClosed(int report, const void* argument)
{
    const Holders& held = *static_cast<const Holders*>(argument);
    int fds[64];
    qint64 since[64];
    static char answer[4096];
    for (int i = 0; i < held.count; ++i) {
        fds[i] = pgr::test::connectedSocket(held.port);
        if (fds[i] < 0) {
            OtherProcess::report(report, "failed");
            return;
        }
        if (!held.request.isEmpty()) {
            (void)!::send(fds[i], held.request.constData(), size_t(held.request.size()), MSG_NOSIGNAL);
            // The answer whole (it ends with the listener's text), the connection kept.
            long long got = 0;
            while (got < 3 || std::memcmp(answer + got - 3, "ok\n", 3) != 0) {
                pollfd wait = {fds[i], POLLIN, 0};
                const ssize_t n =
                    ::poll(&wait, 1, 10000) > 0 ? ::recv(fds[i], answer + got, sizeof(answer) - size_t(got), 0) : 0;
                if (n <= 0) {
                    OtherProcess::report(report, "failed");
                    return;
                }
                got += n;
            }
        }
        since[i] = pgr::test::childMonotonicMs();
    }
    OtherProcess::report(report, "opened");
    qint64 shortest = -1;
    for (int open = held.count; open > 0;) {
        pollfd polls[64];
        for (int i = 0; i < held.count; ++i)
            polls[i] = {fds[i], short(POLLIN | POLLRDHUP), 0};
        if (::poll(polls, nfds_t(held.count), 60000) <= 0)
            break;
        for (int i = 0; i < held.count; ++i) {
            if (fds[i] < 0 || polls[i].revents == 0)
                continue;
            if (::recv(fds[i], answer, sizeof(answer), MSG_DONTWAIT) > 0)
                continue;
            const qint64 kept = pgr::test::childMonotonicMs() - since[i];
            shortest = shortest < 0 ? kept : std::min(shortest, kept);
            ::close(fds[i]);
            fds[i] = -1;
            --open;
        }
    }
    OtherProcess::report(report, "shortest", shortest);
}

sockaddr_storage socketAddress(const char* text, quint16 port, socklen_t* size)
{
    sockaddr_storage address = {};
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, text, &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        *size = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text, &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        *size = sizeof(sockaddr_in6);
    }
    return address;
}

AnswerQueue::Answer okAnswer(const RequestHead&, bool*)
{
    AnswerQueue::Answer answer;
    answer.headers = {{QByteArrayLiteral("Content-Length"), QByteArray::number(kAnswer.size())}};
    answer.body = kAnswer;
    return answer;
}

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

class TestLoopbackListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whose connections the listener takes, however the client reaches its port: the
    // kernel's owner of the client's socket decides, found by the connection's own
    // addresses (IPv4, IPv4 mapped into IPv6, another loopback address, IPv6); what is
    // left of a client that has let its socket go is nobody's. Another account's
    // connection is reset as it comes, before it takes a place or a byte is read.
    void whoseConnectionsAreTaken_data()
    {
        QTest::addColumn<QString>("listenOn");
        QTest::addColumn<QString>("connectTo");
        QTest::addColumn<QString>("connectFrom"); // empty: the system chooses
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("anotherAccount"); // the client's process runs as uid 65534
        QTest::addColumn<QString>(
            "refusal"); // the kinds of refusal logged, one of them ("|"); empty: taken and answered
        const QString other = QStringLiteral("refused a connection of another account of this computer");
        const QString nobody = QStringLiteral("refused a connection whose other end no process holds");
        const QString gone = QStringLiteral("refused a connection that was gone before it was taken");
        const auto both = [&](const char* name, const QString& listen, const QString& to, const QString& from, End end,
                              const QString& ownRefusal, const QString& otherRefusal) {
            QTest::addRow("%s, own account", name) << listen << to << from << int(end) << false << ownRefusal;
            QTest::addRow("%s, another account", name) << listen << to << from << int(end) << true << otherRefusal;
        };
        const QString v4 = QStringLiteral("127.0.0.1");
        both("IPv4", v4, v4, QString(), End::Waits, QString(), other);
        both("IPv4 mapped into IPv6", v4, QStringLiteral("::ffff:127.0.0.1"), QString(), End::Waits, QString(), other);
        both("IPv4 from 127.0.0.2", v4, v4, QStringLiteral("127.0.0.2"), End::Waits, QString(), other);
        both("IPv4 mapped, from ::ffff:127.0.0.2", v4, QStringLiteral("::ffff:127.0.0.1"),
             QStringLiteral("::ffff:127.0.0.2"), End::Waits, QString(), other);
        both("IPv6", QStringLiteral("::1"), QStringLiteral("::1"), QString(), End::Waits, QString(), other);
        both("half closed after the request", v4, v4, QString(), End::HalfCloses, QString(), other);
        both("closed before it is taken", v4, v4, QString(), End::Closes, nobody, nobody);
        // (The kernel may still tell the addresses of a reset connection, or no more.)
        const QString reset =
            gone + QLatin1Char('|') + QStringLiteral("refused a connection the system knows no other end of");
        both("reset before it is taken", v4, v4, QString(), End::Resets, reset, reset);
        // The socket stays its maker's wherever it goes: another account's, handed to a
        // process of the program's account, is refused; the program's account's own,
        // handed to another, is that account's choice.
        QTest::newRow("another account's socket handed to the program's process")
            << v4 << v4 << QString() << int(End::HandsToOwner) << true << other;
        QTest::newRow("the program's account's socket handed to another account")
            << v4 << v4 << QString() << -1 << true << QString();
    }
    void whoseConnectionsAreTaken()
    {
        QFETCH(QString, listenOn);
        QFETCH(QString, connectTo);
        QFETCH(QString, connectFrom);
        QFETCH(int, end);
        QFETCH(bool, anotherAccount);
        QFETCH(QString, refusal);
        if (anotherAccount && !asRoot())
            QSKIP("acting as another account (uid 65534) takes a test run as root");
        pgr::test::LogCapture log;
        LoopbackListener listener(lcTestListener, &okAnswer);
        if (!listener.listen([&](QTcpServer& tcp) { return tcp.listen(QHostAddress(listenOn), 0); }))
            QSKIP("no such loopback address here");
        const quint16 port = listener.server()->serverPort();
        // The client does all it does before the listener takes the connection.
        listener.pauseAccepting();

        Client client;
        client.to = socketAddress(connectTo.toLatin1().constData(), port, &client.toSize);
        if (!connectFrom.isEmpty())
            client.from = socketAddress(connectFrom.toLatin1().constData(), 0, &client.fromSize);
        client.request = "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
        client.end = end < 0 ? End::Waits : End(end);
        int pair[2] = {-1, -1};
        if (client.end == End::HandsToOwner)
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        client.handOver = pair[1];
        if (end < 0) {
            // Made by this process, then used by the other one alone.
            client.given = ::socket(client.to.ss_family, SOCK_STREAM, 0);
            QCOMPARE(::connect(client.given, reinterpret_cast<const sockaddr*>(&client.to), client.toSize), 0);
        }
        OtherProcess other;
        QVERIFY(other.start(&askAsClient, &client, anotherAccount));
        if (client.given >= 0)
            ::close(client.given);

        QByteArray answer;
        if (client.end == End::HandsToOwner) {
            QCOMPARE(other.nextReport(20000), QByteArray("handed"));
            RightsMessage handed;
            QCOMPARE(::recvmsg(pair[0], &handed.message, 0), ssize_t(1));
            const int fd = handed.descriptor();
            QVERIFY(fd >= 0);
            ::close(pair[0]);
            ::close(pair[1]);
            listener.resumeAccepting();
            // This process asks through it, and reads what comes while the listener runs.
            QTcpSocket socket;
            QVERIFY(socket.setSocketDescriptor(fd));
            connect(&socket, &QTcpSocket::readyRead, this, [&] { answer += socket.readAll(); });
            socket.write(client.request);
            QSignalSpy closed(&socket, &QTcpSocket::disconnected);
            QVERIFY(closed.wait(20000));
        } else {
            QCOMPARE(other.nextReport(20000), QByteArray("sent"));
            listener.resumeAccepting();
            const QByteArray got = other.nextReport(20000);
            QVERIFY2(got.startsWith("answer "), got.constData());
            answer = got.mid(7);
        }
        if (refusal.isEmpty()) {
            if (client.end == End::HandsToOwner)
                QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith(kAnswer), answer.constData());
            else
                QVERIFY2(answer.toInt() > kAnswer.size(), answer.constData());
            QCOMPARE(listener.refusedConnections(), 0);
            for (const QString& line : log.lines())
                QVERIFY2(!line.startsWith(QLatin1String("refused")), qPrintable(line));
            return;
        }
        // Nothing sent back, no place taken, the refusal logged with its reason.
        QCOMPARE(answer, client.end == End::HandsToOwner ? QByteArray() : QByteArray("0"));
        QTRY_COMPARE(listener.refusedConnections(), 1);
        QCOMPARE(listener.connectionCount(), 0);
        const auto logged = [&] {
            for (const QString& kind : refusal.split(QLatin1Char('|'))) {
                if (log.contains(kind))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2(logged(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        if (refusal.contains(QLatin1String("another account")))
            QVERIFY(log.contains(refusal + QStringLiteral(": uid 65534")));
    }

    // However fast another account's connections come, the listener takes and refuses
    // them off the thread of the event loop (the views, the server, the user
    // interface): while tens of thousands are refused, that thread spends a small part
    // of the processor time the process spends, and the listener still answers the
    // program's own requests; also when the other account keeps more connections open
    // than the program may open descriptors (each is let go of as it comes).
    void anotherAccountTakesNoTimeOfTheEventLoop_data()
    {
        QTest::addColumn<int>("descriptors"); // the program's limit meanwhile; 0: as it is
        QTest::newRow("as the program is") << 0;
        QTest::newRow("fewer descriptors than the other's connections") << 128;
    }
    void anotherAccountTakesNoTimeOfTheEventLoop()
    {
        QFETCH(int, descriptors);
        LoopbackListener listener(lcTestListener, &okAnswer);
        QVERIFY(listener.listen([](QTcpServer& tcp) { return tcp.listen(QHostAddress::LocalHost, 0); }));
        const quint16 port = listener.server()->serverPort();
        pgr::test::AccountChurn churn;
        const QString why = churn.start(port, 3000, 600, 0);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        rlimit was = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &was), 0);
        auto restore = qScopeGuard([was] { ::setrlimit(RLIMIT_NOFILE, &was); });
        if (descriptors > 0) {
            QVERIFY(QDir(QStringLiteral("/proc/self/fd")).count() < uint(descriptors / 2));
            rlimit fewer = was;
            fewer.rlim_cur = rlim_t(descriptors);
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &fewer), 0);
        }
        const pgr::test::WorkClock loopThread(CLOCK_THREAD_CPUTIME_ID);
        const pgr::test::WorkClock process;
        // The event loop turns (as the program's would, idle) while the churn goes on.
        QVERIFY(churn.waitForEnd(20000));
        const qint64 onTheLoop = loopThread.elapsed();
        const qint64 inAll = process.elapsed();
        const QString seen =
            QStringLiteral("%1 refused; %2 ms of processor time on the event loop's thread, %3 ms in all")
                .arg(listener.refusedConnections())
                .arg(onTheLoop)
                .arg(inAll);
        qInfo().noquote() << seen;
        QVERIFY2(listener.refusedConnections() > 1000, qPrintable(seen));
        QVERIFY2(onTheLoop * 10 < inAll, qPrintable(seen));
        QCOMPARE(churn.answered(), 0);
        QTcpSocket own;
        own.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(own.waitForConnected(10000));
        QByteArray answer;
        connect(&own, &QTcpSocket::readyRead, this, [&] { answer += own.readAll(); });
        own.write("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        QSignalSpy closed(&own, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(20000));
        QVERIFY(answer.endsWith(kAnswer));
    }

    // With every place taken by the program's own connections (fresh ones that sent
    // nothing yet, or kept alive after an answer), a newcomer waits for a place: none
    // is closed before its time for a head to make room, and the newcomer is answered
    // once one ends.
    void noPlaceTakenFromTheOwnAccount_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("fresh connections") << false;
        QTest::newRow("connections kept alive after an answer") << true;
    }
    void noPlaceTakenFromTheOwnAccount()
    {
        QFETCH(bool, kept);
        LoopbackListener listener(lcTestListener, &okAnswer);
        LoopbackLimits limits;
        limits.connections = 4;
        limits.headTimeoutMs = 1500;
        listener.setLimits(limits);
        QVERIFY(listener.listen([](QTcpServer& tcp) { return tcp.listen(QHostAddress::LocalHost, 0); }));
        Holders held;
        held.port = listener.server()->serverPort();
        held.count = limits.connections;
        if (kept)
            held.request = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
        OtherProcess other;
        QVERIFY(other.start(&holdUntilClosed, &held, false));
        QCOMPARE(other.nextReport(20000), QByteArray("opened"));
        QTRY_COMPARE(listener.connectionCount(), limits.connections);

        QTcpSocket newcomer;
        newcomer.connectToHost(QHostAddress::LocalHost, held.port);
        QVERIFY(newcomer.waitForConnected(10000));
        newcomer.write("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        QSignalSpy closed(&newcomer, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(20000));
        QVERIFY(newcomer.readAll().endsWith(kAnswer));
        const QByteArray shortest = other.nextReport(20000);
        QVERIFY2(shortest.startsWith("shortest ") && shortest.mid(9).toInt() >= limits.headTimeoutMs * 9 / 10,
                 shortest.constData());
        QCOMPARE(listener.refusedConnections(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackListener)
#include "tst_loopbacklistener.moc"
