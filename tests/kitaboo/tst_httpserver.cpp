// The loopback file server through real HTTP requests on 127.0.0.1: what it
// answers for each kind of file, which files it refuses, requests without the run's
// key, byte ranges, methods, foreign hosts, requests on one connection, and its
// listener.

#include "catalog/volume.h"
#include "foundation/globals.h"
#include "loopback/refusallog.h"
#include "loopback/requesthead.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagorahttpserver.h"
#include "media/mediafilestorage.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostileclient.h"
#include "tests/support/logcapture.h"
#include "tests/support/otherprocess.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTestRefusals, "pgr.test.refusals")

namespace {

const QByteArray kRefused = QByteArrayLiteral("internal server error\n");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray counting(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// `text` as a gzip stream of one stored block, which every client inflates.
QByteArray gzipped(const QByteArray& text)
{
    QByteArray out = QByteArrayLiteral("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x01");
    appendLittleEndian(out, quint32(text.size()), 2);
    appendLittleEndian(out, quint32(~text.size()), 2);
    out += text;
    appendLittleEndian(out, crc32(text), 4);
    appendLittleEndian(out, quint32(text.size()), 4);
    return out;
}

struct Reply
{
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// More bytes from `socket`, the event loop (and so the server) running meanwhile.
bool readMore(QTcpSocket& socket, QByteArray& buffer)
{
    if (socket.bytesAvailable() == 0) {
        QSignalSpy ready(&socket, &QTcpSocket::readyRead);
        if (!ready.wait(20000))
            return false;
    }
    buffer += socket.readAll();
    return true;
}

// One answer read off a raw connection: status line, head, and the body framed by
// its "Content-Length" (the server keeps the connection open).
bool readAnswer(QTcpSocket& socket, QByteArray& buffer, Reply* reply, bool headOnly = false)
{
    qsizetype end = -1;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!readMore(socket, buffer))
            return false;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    reply->status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply->headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    buffer.remove(0, end + 4);
    const qsizetype length = headOnly ? 0 : reply->header("Content-Length").toLongLong();
    while (buffer.size() < length) {
        if (!readMore(socket, buffer))
            return false;
    }
    reply->body = buffer.left(length);
    buffer.remove(0, length);
    return true;
}

// The header line with the run's key, as the web engine's gate adds it for the
// program's own pages.
QByteArray keyLine()
{
    return Globals::internalServerKeyHeader() + ": " + Globals::internalServerKey().toLatin1() + "\r\n";
}

// A request written byte for byte (no client tidies its target up), with the run's key
// unless `withKey` is false.
Reply raw(quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& host = QByteArray(),
          const QByteArray& extra = QByteArray(), bool withKey = true)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    const QByteArray hostLine = host.isNull() ? "127.0.0.1:" + QByteArray::number(port) : host;
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + hostLine + "\r\n" + (withKey ? keyLine() : "") +
                 extra + "\r\n");
    QByteArray buffer;
    Reply reply;
    readAnswer(socket, buffer, &reply, method == "HEAD");
    return reply;
}

Reply get(const QUrl& url, const QByteArray& range = QByteArray())
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* answer = network.get(request);
    QSignalSpy finished(answer, &QNetworkReply::finished);
    Reply reply;
    if (!finished.wait(20000))
        return reply;
    reply.status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply.body = answer->readAll();
    for (const auto& [name, value] : answer->rawHeaderPairs())
        reply.headers.insert(name.toLower(), value);
    delete answer;
    return reply;
}

// Percent-encodes a local path the way the program's URLs carry it.
QByteArray target(const QString& path)
{
    return QUrl::toPercentEncoding(path, "/");
}

// ---- Another process of the computer, acting against the server -------------------
// The children below use system calls alone (see OtherProcess): what they send is
// made by the test before it starts them.

using pgr::test::connectedSocket;
using pgr::test::Flood;
using pgr::test::sendFlood;

using pgr::test::childMonotonicMs;

// Connections held open: `idle` that send nothing, then `trickling` that send a byte
// every `trickleMs`. The child reports "opened <n>" once all are open, then, once the
// server has closed them all (or `patienceMs` passed), "closed <n>" and "trickled
// <bytes>". `fds` and `polls` are room for every connection.
struct Holders
{
    quint16 port = 0;
    int idle = 0;
    int trickling = 0;
    int trickleMs = 0;
    int patienceMs = 30000;
    int* fds = nullptr;
    pollfd* polls = nullptr;
};

void holdConnections(int report, const void* argument)
{
    using pgr::test::OtherProcess;
    const Holders& held = *static_cast<const Holders*>(argument);
    const int total = held.idle + held.trickling;
    int closed = 0;
    for (int i = 0; i < total; ++i) {
        held.fds[i] = connectedSocket(held.port);
        if (held.fds[i] < 0 && errno == ECONNRESET) {
            ++closed; // ended by the server before the connecting call returned
            continue;
        }
        if (held.fds[i] < 0) {
            OtherProcess::report(report, "failed", i);
            return;
        }
    }
    OtherProcess::report(report, "opened", total);
    qint64 trickled = 0;
    const qint64 start = childMonotonicMs();
    qint64 nextByte = start + held.trickleMs;
    while (closed < total && childMonotonicMs() - start < held.patienceMs) {
        int watched = 0;
        for (int i = 0; i < total; ++i) {
            if (held.fds[i] >= 0)
                held.polls[watched++] = {held.fds[i], short(POLLRDHUP), 0};
        }
        ::poll(held.polls, nfds_t(watched), int(std::max<qint64>(1, nextByte - childMonotonicMs())));
        for (int i = 0; i < watched; ++i) {
            if (held.polls[i].revents & (POLLERR | POLLHUP | POLLRDHUP)) {
                for (int j = 0; j < total; ++j) {
                    if (held.fds[j] == held.polls[i].fd) {
                        ::close(held.fds[j]);
                        held.fds[j] = -1;
                        ++closed;
                    }
                }
            }
        }
        if (childMonotonicMs() >= nextByte) {
            nextByte += held.trickleMs;
            for (int i = held.idle; i < total; ++i) {
                if (held.fds[i] >= 0 && ::send(held.fds[i], "G", 1, MSG_NOSIGNAL) == 1)
                    ++trickled;
            }
        }
    }
    OtherProcess::report(report, "closed", closed);
    OtherProcess::report(report, "trickled", trickled);
}

// Requests sent one after the other, each on a connection of its own, the answer
// read until the server closes the connection: `count` times `request` (nothing, when
// it is empty). The child reports "refused <n>", the connections the server closed, or
// "stuck" when one stayed open for `patienceMs`.
struct OneByOne
{
    quint16 port = 0;
    QByteArray request;
    int count = 0;
    int patienceMs = 20000;
};

void askOneByOne(int report, const void* argument)
{
    using pgr::test::OtherProcess;
    const OneByOne& asked = *static_cast<const OneByOne*>(argument);
    int closed = 0;
    for (int i = 0; i < asked.count; ++i) {
        const int fd = connectedSocket(asked.port);
        if (fd < 0 && errno == ECONNRESET) {
            ++closed; // ended by the server before the connecting call returned
            continue;
        }
        if (fd < 0) {
            OtherProcess::report(report, "failed", i);
            return;
        }
        qsizetype sent = 0;
        while (sent < asked.request.size()) {
            const ssize_t n =
                ::send(fd, asked.request.constData() + sent, size_t(asked.request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        static char received[16 * 1024];
        for (;;) {
            pollfd wait = {fd, short(POLLIN | POLLRDHUP), 0};
            if (::poll(&wait, 1, asked.patienceMs) <= 0) {
                OtherProcess::report(report, "stuck");
                return;
            }
            if (::recv(fd, received, sizeof(received), 0) <= 0)
                break;
        }
        ::close(fd);
        ++closed;
    }
    OtherProcess::report(report, "refused", closed);
}

// ---- What the program holds --------------------------------------------------------

using pgr::test::kFewMegabytesKiB;
using pgr::test::resetPeakMemory;
using pgr::test::statusKiB;

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Samples the process's open descriptors while it lives; the largest count seen.
class DescriptorWatch
{
public:
    DescriptorWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_most = std::max(m_most, openDescriptors()); });
        m_timer.start();
    }
    int most() const { return std::max(m_most, openDescriptors()); }

private:
    QTimer m_timer;
    int m_most = 0;
};

} // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_root;
    std::unique_ptr<PagoraHttpServer> m_server;
    QString m_working;
    QString m_user; // the anonymous user's folder
    QString m_book; // the folder of a book of that user's database
    QString m_outside;

    // A book of the database, with its folder.
    bool addBook(const QString& isbn)
    {
        pgr::Volume volume;
        volume.setIsbn(isbn);
        return volume.save() && QDir().mkpath(m_user + QLatin1Char('/') + isbn);
    }

    QUrl urlOf(const QString& path) const
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
        url.setPath(path, QUrl::DecodedMode);
        return url;
    }

    // `request` with the address of `page` in place of TARGET, the key's header line for
    // KEY (KEYN: ended by "\n" alone), the server's address for HOST and its port for PORT.
    QByteArray filledIn(QByteArray request, const QString& page) const
    {
        const QByteArray port = QByteArray::number(m_server->port());
        request.replace("TARGET", target(page));
        request.replace("KEYN", keyLine().chopped(2) + "\n");
        request.replace("KEY", keyLine());
        request.replace("HOST", "127.0.0.1:" + port);
        request.replace("PORT", port);
        return request;
    }

    // A book page asked now loads whole, and the program's work meanwhile (its server
    // answering whatever else comes, too) stays within a hang bound of processor time.
    void bookPageLoads(const QString& page, const QByteArray& body)
    {
        pgr::test::WorkClock work;
        QNetworkAccessManager network;
        QNetworkRequest request(urlOf(page));
        request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
        const std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy loaded(reply.get(), &QNetworkReply::finished);
        QVERIFY(loaded.wait(20000));
        const qint64 spent = work.elapsed();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), body);
        QVERIFY2(spent < pgr::test::hangBoundMs(1000), qPrintable(QStringLiteral("%1 ms").arg(spent)));
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_root->isValid());
        QVERIFY(m_root->opened());
        m_working = pgr::ResourceManager().getPagoraWorkingDir(false).absolutePath();
        m_user = m_working + QStringLiteral("/YW5vbnltb3Vz");
        QCOMPARE(m_root->home(), m_user);
        m_book = m_user + QStringLiteral("/9788800000017");
        QVERIFY(addBook(QStringLiteral("9788800000017")));
        m_outside = m_root->path() + QStringLiteral("/outside");
        m_server = std::make_unique<PagoraHttpServer>();
        QVERIFY(m_server->listen());
    }

    void cleanup()
    {
        m_server.reset();
        m_root.reset();
        PagoraHttpServer::setStartListening({});
        Globals::dvdMode = false;
    }

    void listensOnLoopbackOnly()
    {
        PagoraHttpServer server;
        QCOMPARE(server.port(), quint16(0));
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://127.0.0.1:0")));
        QVERIFY(server.listen());
        QVERIFY(server.port() != 0);
        // Named by the address it listens on, never by a name that may resolve to ::1.
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())));
        QVERIFY(server.listener());
        QCOMPARE(server.listener()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        // A second call keeps the listener.
        const quint16 port = server.port();
        QTcpServer* const listener = server.listener();
        QVERIFY(server.listen());
        QCOMPARE(server.port(), port);
        QCOMPARE(server.listener(), listener);
    }

    // Listening on the IPv6 loopback address (as a start-up may), the server is named
    // by that address, and only a request naming it so is answered.
    void namedByTheAddressItListensOn()
    {
        PagoraHttpServer::setStartListening(
            [](QTcpServer& listener) { return listener.listen(QHostAddress::LocalHostIPv6, 0); });
        PagoraHttpServer server;
        if (!server.listen())
            QSKIP("no IPv6 loopback address here");
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://[::1]:%1").arg(server.port())));
        writeFile(m_book + QStringLiteral("/page.html"), "<p>ok</p>");
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHostIPv6, server.port());
        QVERIFY(socket.waitForConnected(10000));
        const QByteArray port = QByteArray::number(server.port());
        socket.write("GET " + target(m_book + QStringLiteral("/page.html")) + " HTTP/1.1\r\nHost: [::1]:" + port +
                     "\r\n" + keyLine() + "\r\nGET " + target(m_book + QStringLiteral("/page.html")) +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + keyLine() + "\r\n");
        QByteArray buffer;
        Reply named, other;
        QVERIFY(readAnswer(socket, buffer, &named));
        QVERIFY(readAnswer(socket, buffer, &other));
        QCOMPARE(named.status, 200);
        QCOMPARE(other.status, 500);
    }

    void failedListen()
    {
        pgr::test::LogCapture log;
        PagoraHttpServer::setStartListening([](QTcpServer&) { return false; });
        PagoraHttpServer server;
        QVERIFY(!server.listen());
        QCOMPARE(server.port(), quint16(0));
        QVERIFY(!server.listener());
        QVERIFY(log.contains(QStringLiteral("QTcpServer::error")));
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://127.0.0.1:0")));
    }

    void acceptErrorKeepsListening()
    {
        writeFile(m_book + QStringLiteral("/page.html"), "<p>ok</p>");
        pgr::test::LogCapture log;
        QTcpServer* listener = m_server->listener();
        QVERIFY(listener);
        Q_EMIT listener->acceptError(QAbstractSocket::SocketResourceError);
        QVERIFY(log.contains(QStringLiteral("onSocketError()")));
        const Reply reply = get(urlOf(m_book + QStringLiteral("/page.html")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("<p>ok</p>"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");

        const QByteArray page =
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>p. 3</body></html>";
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        QTest::newRow("page") << "OPS/page3.xhtml" << page << "" << 200 << QByteArray("application/xhtml+xml")
                              << QByteArray() << page;
        QTest::newRow("page with a query")
            << "OPS/page3.xhtml" << page << "v=2" << 200 << QByteArray("application/xhtml+xml") << QByteArray() << page;
        QTest::newRow("folder") << "OPS" << QByteArray() << "" << 500 << QByteArray() << QByteArray() << kRefused;
        QTest::newRow("missing") << "OPS/page9.xhtml" << QByteArray() << "" << 500 << QByteArray() << QByteArray()
                                 << kRefused;
        QTest::newRow("flash movie") << "OPS/anim.swf"
                                     << QByteArray("FWS\x0a"
                                                   "abcdefgh")
                                     << "" << 410 << QByteArray() << QByteArray()
                                     << QByteArray("Flash content unavailable.\n");
        QTest::newRow("svgz") << "OPS/icon.svgz" << gzipped(svg) << "" << 200
                              << QByteArray("image/svg+xml; charset=utf-8") << QByteArray("gzip") << svg;
        QTest::newRow("packed svg") << "OPS/icon.svg" << gzipped(svg) << "" << 200
                                    << QByteArray("image/svg+xml; charset=utf-8") << QByteArray("gzip") << svg;
        QTest::newRow("text svg") << "OPS/plain.svg" << svg << "" << 200 << QByteArray("image/svg+xml; charset=utf-8")
                                  << QByteArray() << svg;
        QTest::newRow("empty file") << "OPS/empty.css" << QByteArray("") << "" << 200 << QByteArray("text/css")
                                    << QByteArray() << QByteArray();
    }
    void answers()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);

        const QString book = m_working + QStringLiteral("/YW5vbnltb3Vz/9788800000017/");
        QDir().mkpath(book + QStringLiteral("OPS"));
        if (!bytes.isNull())
            writeFile(book + name, bytes);
        QUrl url = urlOf(book + name);
        url.setQuery(query);

        // Through a client that inflates what is marked gzip-encoded, as a web view
        // does, and byte for byte.
        const Reply reply = get(url);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.header("Content-encoding"), encoding);
        if (status == 200) {
            QCOMPARE(reply.header("Content-Type"), type);
            // A client that inflates drops the stored length; the raw head below has it.
            if (encoding.isEmpty())
                QCOMPARE(reply.header("Content-Length"), QByteArray::number(bytes.size()));
            QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
        }
        const Reply head = raw(m_server->port(), "HEAD", url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        QCOMPARE(head.status, status);
        QCOMPARE(head.header("Content-encoding"), encoding);
        QCOMPARE(head.header("Content-Length"), QByteArray::number(status == 200 ? bytes.size() : body.size()));
    }

    void unreadableFile()
    {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = m_book + QStringLiteral("/locked.html");
        writeFile(path, "secret");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const Reply reply = get(urlOf(path));
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, kRefused);
    }

    // A named pipe among the book files is refused without being opened: opening it
    // for reading would wait for a writer for ever.
    void namedPipe()
    {
        const QString path = m_book + QStringLiteral("/pipe.html");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const Reply reply = get(urlOf(path));
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, kRefused);
    }

    void namesThroughTheProgramsUrls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << QStringLiteral("pagina uno.xhtml");
        QTest::newRow("hash") << QStringLiteral("es#1.html");
        QTest::newRow("question mark") << QStringLiteral("perché?.html");
        QTest::newRow("percent") << QStringLiteral("sconto 20%.html");
        QTest::newRow("colon") << QStringLiteral("http:x.html");
        QTest::newRow("accent") << QStringLiteral("unità.html");
        QTest::newRow("apostrophe") << QStringLiteral("l'acqua.html");
    }
    void namesThroughTheProgramsUrls()
    {
        QFETCH(QString, name);
        const QString folder = m_book + QStringLiteral("/libro: prova #2");
        writeFile(folder + QLatin1Char('/') + name, "file " + name.toUtf8());
        // A neighbour whose name is a prefix, so a name cut short would find it.
        writeFile(folder + QStringLiteral("/es"), "wrong");
        Globals::getInstance()->setInternalServerAddress(m_server->url().adjusted(QUrl::RemovePort).toString(),
                                                         m_server->port());
        const Reply reply = get(Globals::resolveInternalUrl(folder + QLatin1Char('/') + name));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, "file " + name.toUtf8());
    }

    void containment_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        // In the requests: W the working folder, U the anonymous user's folder in it,
        // B a book folder of that user, O a folder outside every root, T the system
        // temporary folder, A the web-apps folder.
        // UP climbs from the working folder to the temporary root, %UP the same encoded.
        QTest::newRow("dot-dot to a file outside") << "W/UP/outside/secret.txt" << 500;
        QTest::newRow("encoded dot-dot") << "W/%UP/outside/secret.txt" << 500;
        QTest::newRow("encoded slash") << "B%2Fpage.html" << 500;
        QTest::newRow("absolute path outside") << "O/secret.txt" << 500;
        QTest::newRow("system file") << "/etc/passwd" << 500;
        QTest::newRow("nul byte") << "B/page.html%00.png" << 500;
        QTest::newRow("link pointing out") << "B/out.html" << 500;
        QTest::newRow("user database") << "U/pagora.sqlite" << 500;
        QTest::newRow("database journal") << "U/andb.sqlite-journal" << 500;
        QTest::newRow("analytics queue") << "U/andb.sqlite" << 500;
        QTest::newRow("link to the database") << "B/db.html" << 500;
        QTest::newRow("log") << "W/debuglog.txt" << 500;
        QTest::newRow("last user") << "W/app_state" << 500;
        QTest::newRow("analytics configuration") << "W/anconf.json" << 500;
        QTest::newRow("file beside a media copy") << "T/beside.mp4" << 500;
        // The user's own work and records, whatever their name.
        QTest::newRow("cloud state") << "U/tmp/state_downloaded.json" << 500;
        QTest::newRow("clip picture") << "U/clips/clip.png" << 500;
        QTest::newRow("concept map") << "U/maps/m1/map.json" << 500;
        QTest::newRow("board") << "U/boards/b1.png" << 500;
        QTest::newRow("file of the user folder") << "U/notes.txt" << 500;
        QTest::newRow("file of the working folder") << "W/page.html" << 500;
        QTest::newRow("dot-dot from a book to the user's files") << "B/../tmp/state_downloaded.json" << 500;
        QTest::newRow("link from a book to a clip") << "B/clip.png" << 500;
        QTest::newRow("book page") << "B/page.html" << 200;
        QTest::newRow("dot-dot staying inside") << "B/../9788800000017/page.html" << 200;
        QTest::newRow("link pointing inside") << "B/alias.html" << 200;
        QTest::newRow("web app") << "A/kitaboo/index.html" << 200;
        QTest::newRow("media copy") << "T/copy.mp4" << 200;
        // What the program writes for the extra-activity page app.
        QTest::newRow("sheet description") << "U/tmp/sheet.xml" << 200;
        QTest::newRow("sheet's file map") << "U/tmp/filemap.xml" << 200;
    }
    void containment()
    {
        QFETCH(QString, request);
        QFETCH(int, status);

        const QString temp = m_root->tmpPath();
        QCOMPARE(QDir(temp).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
        const QString apps = m_root->path() + QStringLiteral("/system/Orvessa/PagoraX/webapps");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root->path() + QStringLiteral("/system")));
        writeFile(apps + QStringLiteral("/kitaboo/index.html"), "ok");
        writeFile(m_outside + QStringLiteral("/secret.txt"), "secret");
        writeFile(m_book + QStringLiteral("/page.html"), "ok");
        writeFile(m_working + QStringLiteral("/page.html"), "secret");
        writeFile(m_working + QStringLiteral("/debuglog.txt"), "secret");
        writeFile(m_working + QStringLiteral("/app_state"), "secret");
        writeFile(m_working + QStringLiteral("/anconf.json"), "secret");
        // The user database is the test's own, open.
        QVERIFY(QFileInfo(m_user + QStringLiteral("/pagora.sqlite")).size() > 0);
        for (const char* name : {"andb.sqlite-journal", "andb.sqlite", "notes.txt", "tmp/state_downloaded.json",
                                 "clips/clip.png", "maps/m1/map.json", "boards/b1.png"})
            writeFile(m_user + QLatin1Char('/') + QLatin1String(name), "secret");
        for (const char* name : {"tmp/sheet.xml", "tmp/filemap.xml"})
            writeFile(m_user + QLatin1Char('/') + QLatin1String(name), "ok");
        QVERIFY(QFile::link(m_outside + QStringLiteral("/secret.txt"), m_book + QStringLiteral("/out.html")));
        QVERIFY(QFile::link(m_book + QStringLiteral("/page.html"), m_book + QStringLiteral("/alias.html")));
        QVERIFY(QFile::link(m_user + QStringLiteral("/pagora.sqlite"), m_book + QStringLiteral("/db.html")));
        QVERIFY(QFile::link(m_user + QStringLiteral("/clips/clip.png"), m_book + QStringLiteral("/clip.png")));
        writeFile(temp + QStringLiteral("/copy.mp4"), "ok");
        writeFile(temp + QStringLiteral("/beside.mp4"), "secret");
        m_server->setMediaCopies(
            [temp] { return QList<QUrl>{QUrl::fromLocalFile(temp + QStringLiteral("/copy.mp4"))}; });

        QByteArray path = request.toUtf8();
        const QByteArray up = QDir(m_working).relativeFilePath(m_root->path()).toUtf8();
        QVERIFY(up.startsWith(".."));
        path.replace("%UP", QByteArray(up).replace("..", "%2e%2E"));
        path.replace("UP", up);
        if (path.startsWith("W/"))
            path = target(m_working) + path.mid(1);
        else if (path.startsWith("U/"))
            path = target(m_user) + path.mid(1);
        else if (path.startsWith("B/") || path.startsWith("B%"))
            path = target(m_book) + path.mid(1);
        else if (path.startsWith("O/"))
            path = target(m_outside) + path.mid(1);
        else if (path.startsWith("T/"))
            path = target(temp) + path.mid(1);
        else if (path.startsWith("A/"))
            path = target(apps) + path.mid(1);
        else
            path = target(QString()) + path;

        const Reply reply = raw(m_server->port(), "GET", path);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, status == 200 ? QByteArray("ok") : kRefused);
        qunsetenv("XDG_DATA_DIRS");
    }

    // Of the user's folder only the books of the database go out: what a cloud load or
    // an import set aside beside the user's own folders (one killed half-way leaves
    // them there), what an older version left, and any folder that merely looks like a
    // book stay in, however the request names them.
    void onlyTheBooksOfTheDatabase_data()
    {
        QTest::addColumn<QString>("request"); // U the user's folder, B the book's, W the working folder
        QTest::addColumn<int>("status");
        QTest::newRow("a page of the book") << "B/OPS/page.html" << 200;
        QTest::newRow("the book's name percent-encoded") << "U/%39788800000017/OPS/page.html" << 200;
        QTest::newRow("maps set aside by an import") << "U/maps.before-import-7f3a/m1/map.json" << 500;
        QTest::newRow("boards set aside by an import") << "U/boards.before-import-7f3a/b1.png" << 500;
        QTest::newRow("clips set aside by an import") << "U/clips.before-import-7f3a/clip.png" << 500;
        QTest::newRow("maps set aside by a cloud load") << "U/maps.before-load-1718000000000/m1/map.json" << 500;
        QTest::newRow("boards set aside by a cloud load") << "U/boards.before-load-1718000000000/b1.png" << 500;
        QTest::newRow("a folder an older version left") << "U/maps_old/m1/map.json" << 500;
        QTest::newRow("a folder that is no book of the database") << "U/9788800000099/OPS/page.html" << 500;
        QTest::newRow("the maps folder in upper case") << "U/MAPS/m1/map.json" << 500;
        QTest::newRow("the book's name with a trailing dot") << "U/9788800000017./OPS/page.html" << 500;
        QTest::newRow("the book's name with a trailing blank") << "U/9788800000017%20/OPS/page.html" << 500;
        QTest::newRow("the book's name with a no-break space") << "U/9788800000017%C2%A0/OPS/page.html" << 500;
        QTest::newRow("the book's name in full-width digits") << "U/%EF%BC%99788800000017/OPS/page.html" << 500;
        QTest::newRow("dot-dot from the book to a folder set aside")
            << "B/../maps.before-import-7f3a/m1/map.json" << 500;
        QTest::newRow("encoded dot-dot from the book to a folder set aside")
            << "B/%2e%2e/maps.before-import-7f3a/m1/map.json" << 500;
        QTest::newRow("a link in the book to a folder set aside") << "B/aside/m1/map.json" << 500;
        QTest::newRow("a link in the book to the user's maps") << "B/mine/m1/map.json" << 500;
        QTest::newRow("a link in the book to a device") << "B/terminal.html" << 500;
        QTest::newRow("a book of the database whose folder is a link") << "U/9788800000024/m1/map.json" << 500;
        QTest::newRow("a book of the database named as the user's maps") << "U/Maps/m1/map.json" << 500;
        QTest::newRow("the same book in another user's folder") << "W/b3RoZXI=/9788800000017/OPS/page.html" << 500;
        QTest::newRow("a book folder of the working folder") << "W/Local/9788800000017/OPS/page.html" << 500;
        QTest::newRow("a sheet file set aside") << "U/tmp.before-import-7f3a/sheet.xml" << 500;
        QTest::newRow("a link named as the sheet file") << "U/tmp/filemap.xml" << 500;
        QTest::newRow("the sheet file") << "U/tmp/sheet.xml" << 200;
        // The book list names them as books: still no book's own folder.
        QTest::newRow("a book of the database named as a book set aside")
            << "U/9788800000017.before-load-1718000000000/OPS/page.html" << 500;
        QTest::newRow("a book of the database named as a hidden folder") << "U/.nascosto/OPS/page.html" << 500;
        QTest::newRow("a book of the database named as a migration's earlier data")
            << "U/libro.before-noValt/OPS/page.html" << 500;
        QTest::newRow("a book of the database named as the user's clips, another case") << "U/Clips.x/clip.png" << 500;
    }
    void onlyTheBooksOfTheDatabase()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        writeFile(m_book + QStringLiteral("/OPS/page.html"), "ok");
        writeFile(m_user + QStringLiteral("/tmp/sheet.xml"), "ok");
        for (const char* name :
             {"maps/m1/map.json", "maps.before-import-7f3a/m1/map.json", "boards.before-import-7f3a/b1.png",
              "clips.before-import-7f3a/clip.png", "maps.before-load-1718000000000/m1/map.json",
              "boards.before-load-1718000000000/b1.png", "maps_old/m1/map.json", "9788800000099/OPS/page.html",
              "MAPS/m1/map.json", "9788800000017./OPS/page.html", "9788800000017 /OPS/page.html",
              "9788800000017\u00a0/OPS/page.html", "\uff19788800000017/OPS/page.html", "Maps/m1/map.json",
              "tmp.before-import-7f3a/sheet.xml", "9788800000017.before-load-1718000000000/OPS/page.html",
              ".nascosto/OPS/page.html", "libro.before-noValt/OPS/page.html", "Clips.x/clip.png"})
            writeFile(m_user + QLatin1Char('/') + QString::fromUtf8(name), "secret");
        writeFile(m_working + QStringLiteral("/b3RoZXI=/9788800000017/OPS/page.html"), "secret");
        writeFile(m_working + QStringLiteral("/Local/9788800000017/OPS/page.html"), "secret");
        QVERIFY(QFile::link(m_user + QStringLiteral("/maps.before-import-7f3a"), m_book + QStringLiteral("/aside")));
        QVERIFY(QFile::link(m_user + QStringLiteral("/maps"), m_book + QStringLiteral("/mine")));
        QVERIFY(QFile::link(QStringLiteral("/dev/ptmx"), m_book + QStringLiteral("/terminal.html")));
        QVERIFY(QFile::link(m_user + QStringLiteral("/maps"), m_user + QStringLiteral("/9788800000024")));
        QVERIFY(QFile::link(m_user + QStringLiteral("/maps/m1/map.json"), m_user + QStringLiteral("/tmp/filemap.xml")));
        // Rows of the database whose ISBNs name no book folder of their own.
        // Among them the folders an import or a cloud load set aside, as a lying book list
        // may name them.
        for (const QString& isbn :
             {QStringLiteral("9788800000024"), QStringLiteral("Maps"), QStringLiteral(".."),
              QStringLiteral("../b3RoZXI="), QStringLiteral(""), QStringLiteral("maps.before-import-7f3a"),
              QStringLiteral("boards.before-import-7f3a"), QStringLiteral("clips.before-import-7f3a"),
              QStringLiteral("maps.before-load-1718000000000"), QStringLiteral("boards.before-load-1718000000000"),
              QStringLiteral("tmp.before-import-7f3a"), QStringLiteral("9788800000017.before-load-1718000000000"),
              QStringLiteral(".nascosto"), QStringLiteral("libro.before-noValt"), QStringLiteral("Clips.x")}) {
            pgr::Volume volume;
            volume.setIsbn(isbn);
            QVERIFY(volume.save());
        }

        QByteArray path = request.toUtf8();
        if (path.startsWith("W/"))
            path = target(m_working) + path.mid(1);
        else if (path.startsWith("U/"))
            path = target(m_user) + path.mid(1);
        else if (path.startsWith("B/"))
            path = target(m_book) + path.mid(1);
        QElapsedTimer clock;
        clock.start();
        const Reply reply = raw(m_server->port(), "GET", path);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, status == 200 ? QByteArray("ok") : kRefused);
        // No wait on a device behind a link: the wall clock, with a hang guard's margin.
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(5000), qPrintable(QString::number(clock.elapsed())));
    }

    // Any process of the computer, of any account, may connect to the port: only a
    // request carrying the run's key in its header, which the web engine's gate adds
    // for the program's own pages alone, is answered. The key in the address (as the
    // program's addresses once had it), in another header or spelt otherwise opens
    // nothing.
    void requestsWithoutTheKey_data()
    {
        QTest::addColumn<QByteArray>("request"); // KEY the run's key, PATH the page's encoded path
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        const QByteArray header = Globals::internalServerKeyHeader();
        QTest::newRow("the key in its header") << QByteArray("PATH") << header + ": KEY\r\n" << 200;
        QTest::newRow("the header's name in lower case") << QByteArray("PATH") << header.toLower() + ": KEY\r\n" << 200;
        QTest::newRow("the path alone") << QByteArray("PATH") << QByteArray() << 500;
        QTest::newRow("the key in front of the path") << QByteArray("/KEYPATH") << QByteArray() << 500;
        QTest::newRow("the key as a query") << QByteArray("PATH?KEY") << QByteArray() << 500;
        QTest::newRow("another key") << QByteArray("PATH") << header + ": 0123456789abcdef0123456789abcdef\r\n" << 500;
        QTest::newRow("the key cut short") << QByteArray("PATH") << header + ": KEY_SHORT\r\n" << 500;
        QTest::newRow("the key and more") << QByteArray("PATH") << header + ": KEYa\r\n" << 500;
        QTest::newRow("the key in upper case") << QByteArray("PATH") << header + ": KEY_UPPER\r\n" << 500;
        QTest::newRow("the key percent-encoded") << QByteArray("PATH") << header + ": KEY_ENCODED\r\n" << 500;
        QTest::newRow("the key in base64") << QByteArray("PATH") << header + ": KEY_BASE64\r\n" << 500;
        QTest::newRow("an empty key") << QByteArray("PATH") << header + ":\r\n" << 500;
        QTest::newRow("the key in another header") << QByteArray("PATH") << QByteArray("Authorization: KEY\r\n") << 500;
        QTest::newRow("the key in a cookie") << QByteArray("PATH") << QByteArray("Cookie: k=KEY\r\n") << 500;
        // A request with a body is refused before its key is looked at.
        QTest::newRow("the key in the body")
            << QByteArray("PATH") << QByteArray("Content-Length: 34\r\n\r\nKEY") << 413;
    }
    void requestsWithoutTheKey()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        const QString page = m_book + QStringLiteral("/OPS/page1.xhtml");
        writeFile(page, "<html/>");
        const QByteArray key = Globals::internalServerKey().toLatin1();
        if (QByteArray(QTest::currentDataTag()) == "the key in upper case" && key.toUpper() == key)
            QSKIP("a key without letters");
        QByteArray encoded;
        for (const char c : key)
            encoded += '%' + QByteArray::number(quint8(c), 16);
        for (QByteArray* text : {&request, &headers}) {
            text->replace("KEY_SHORT", key.left(31));
            text->replace("KEY_UPPER", key.toUpper());
            text->replace("KEY_ENCODED", encoded);
            text->replace("KEY_BASE64", key.toBase64());
            text->replace("KEY", key);
            text->replace("PATH", target(page));
        }
        pgr::test::LogCapture log;
        const Reply reply = raw(m_server->port(), "GET", request, QByteArray(), headers, false);
        QCOMPARE(reply.status, status);
        if (status != 413)
            QCOMPARE(reply.body, status == 200 ? QByteArray("<html/>") : kRefused);
        if (status == 500)
            QVERIFY(log.contains(QStringLiteral("refused a request without the key of this run")));
        // The server's own lines on a page it sends do not carry the key.
        for (const QString& line : log.lines())
            QVERIFY2(status != 200 || !line.contains(QString::fromLatin1(key)), qPrintable(line));
    }

    // A page served through the program's address loads its pictures and scripts by
    // addresses relative to its own.
    void relativeAddressesOfAPage()
    {
        writeFile(m_book + QStringLiteral("/OPS/page1.xhtml"), "<html/>");
        writeFile(m_book + QStringLiteral("/OPS/images/fig 1.png"), "png");
        writeFile(m_book + QStringLiteral("/css/book.css"), "css");
        const QUrl page = urlOf(m_book + QStringLiteral("/OPS/page1.xhtml"));
        QCOMPARE(get(page.resolved(QUrl(QStringLiteral("images/fig%201.png")))).body, QByteArray("png"));
        QCOMPARE(get(page.resolved(QUrl(QStringLiteral("../css/book.css")))).body, QByteArray("css"));
        QCOMPARE(get(page.resolved(QUrl(m_book + QStringLiteral("/css/book.css")))).body, QByteArray("css"));
    }

    // "PagoraCD" holds the disc edition's user folder: a link in its place (to this
    // user's home), or a folder of another account's, is not served. What the page apps
    // read of it (the sheet description in the user's temporary folder) is served in the
    // disc edition only, and only while it is a real folder of this user; the user's
    // work kept there never.
    void discEditionTemporaryFolder_data()
    {
        QTest::addColumn<bool>("disc");
        QTest::addColumn<QString>("planted"); // "link", "other", or empty for the user's own folder
        QTest::addColumn<int>("status");
        QTest::newRow("disc edition, own folder") << true << QString() << 200;
        QTest::newRow("normal edition, own folder") << false << QString() << 500;
        QTest::newRow("disc edition, link to the home folder") << true << QStringLiteral("link") << 500;
        QTest::newRow("normal edition, link to the home folder") << false << QStringLiteral("link") << 500;
        QTest::newRow("disc edition, another user's folder") << true << QStringLiteral("other") << 500;
    }
    void discEditionTemporaryFolder()
    {
        QFETCH(bool, disc);
        QFETCH(QString, planted);
        QFETCH(int, status);
        if (planted == QLatin1String("other") && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCoreApplication::instance()->setProperty("cdModePath", m_root->path() + QStringLiteral("/disc"));
        auto restore = qScopeGuard([] { QCoreApplication::instance()->setProperty("cdModePath", QVariant()); });
        Globals::dvdMode = disc;
        // The server has answered already (its folders are known) when the folder is planted.
        const QString working = pgr::ResourceManager().getPagoraWorkingDir(false).absolutePath();
        writeFile(working + QStringLiteral("/YW5vbnltb3Vz/9788800000017/page.html"), "ok");
        QCOMPARE(get(urlOf(working + QStringLiteral("/YW5vbnltb3Vz/9788800000017/page.html"))).status, 200);

        const QString home = QDir::homePath();
        QCOMPARE(home, m_root->path());
        writeFile(home + QStringLiteral("/.ssh/id_ed25519"), "secret key");
        const QString folder = pgr::ResourceManager().getPagoraTempFolder().absolutePath();
        QString file = folder + QStringLiteral("/YW5vbnltb3Vz/tmp/sheet.xml");
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(home, folder));
            file = folder + QStringLiteral("/.ssh/id_ed25519");
        } else {
            writeFile(file, "ok");
            writeFile(folder + QStringLiteral("/YW5vbnltb3Vz/clips/clip.png"), "secret");
            if (planted == QLatin1String("other"))
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }

        pgr::test::LogCapture log;
        const Reply reply = raw(m_server->port(), "GET", target(file));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, status == 200 ? QByteArray("ok") : kRefused);
        if (disc && !planted.isEmpty())
            QVERIFY(log.contains(QStringLiteral("not served: the temporary folder is not a folder of this user")));
        if (planted.isEmpty())
            QCOMPARE(
                raw(m_server->port(), "GET", target(folder + QStringLiteral("/YW5vbnltb3Vz/clips/clip.png"))).status,
                500);
    }

    // A request outside the served folders as they were makes the server look again:
    // a web-apps folder installed while it runs is served.
    void folderMadeWhileServing()
    {
        writeFile(m_book + QStringLiteral("/page.html"), "ok");
        QCOMPARE(get(urlOf(m_book + QStringLiteral("/page.html"))).status, 200);
        const QString apps = m_root->path() + QStringLiteral("/system/Orvessa/PagoraX/webapps");
        writeFile(apps + QStringLiteral("/kitaboo/index.html"), "app");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root->path() + QStringLiteral("/system")));
        const Reply reply = get(urlOf(apps + QStringLiteral("/kitaboo/index.html")));
        qunsetenv("XDG_DATA_DIRS");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("app"));
    }

    // By default the copies are those of the process's media-file storage, as it is
    // at each request.
    void copiesOfTheMediaStorage()
    {
        MediaFileStorage storage;
        MediaFileStorage* const before = Globals::mediaFiles;
        Globals::mediaFiles = &storage;
        const QString source = m_outside + QStringLiteral("/film.mp4");
        writeFile(source, "film");
        const QString beside = QDir::tempPath() + QStringLiteral("/beside.mp4");
        writeFile(beside, "secret");
        QCOMPARE(raw(m_server->port(), "GET", target(source)).status, 500);

        const QString copy = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
        const Reply reply = get(urlOf(copy));
        const Reply other = get(urlOf(beside));
        Globals::mediaFiles = before;
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("film"));
        QCOMPARE(other.status, 500);
    }

    void ranges_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");

        QTest::newRow("none") << 1000 << QByteArray() << 200 << QByteArray() << 0 << 1000;
        QTest::newRow("first hundred") << 1000 << QByteArray("bytes=0-99") << 206 << QByteArray("bytes 0-99/1000") << 0
                                       << 100;
        QTest::newRow("open end") << 1000 << QByteArray("bytes=900-") << 206 << QByteArray("bytes 900-999/1000") << 900
                                  << 100;
        QTest::newRow("suffix") << 1000 << QByteArray("bytes=-10") << 206 << QByteArray("bytes 990-999/1000") << 990
                                << 10;
        QTest::newRow("end past the file")
            << 1000 << QByteArray("bytes=990-5000") << 206 << QByteArray("bytes 990-999/1000") << 990 << 10;
        QTest::newRow("suffix longer than the file")
            << 1000 << QByteArray("bytes=-4000") << 206 << QByteArray("bytes 0-999/1000") << 0 << 1000;
        QTest::newRow("start at the end")
            << 1000 << QByteArray("bytes=1000-") << 416 << QByteArray("bytes */1000") << 0 << 0;
        QTest::newRow("empty suffix") << 1000 << QByteArray("bytes=-0") << 416 << QByteArray("bytes */1000") << 0 << 0;
        QTest::newRow("reversed: ignored") << 1000 << QByteArray("bytes=50-10") << 200 << QByteArray() << 0 << 1000;
        QTest::newRow("several: ignored") << 1000 << QByteArray("bytes=0-1,5-6") << 200 << QByteArray() << 0 << 1000;
        // A video: its answers go out in several pieces.
        QTest::newRow("large, whole") << 5000000 << QByteArray() << 200 << QByteArray() << 0 << 5000000;
        QTest::newRow("large, across pieces") << 5000000 << QByteArray("bytes=1048000-3200000") << 206
                                              << QByteArray("bytes 1048000-3200000/5000000") << 1048000 << 2152001;
        QTest::newRow("large, suffix") << 5000000 << QByteArray("bytes=-1500000") << 206
                                       << QByteArray("bytes 3500000-4999999/5000000") << 3500000 << 1500000;
        QTest::newRow("other unit: ignored") << 1000 << QByteArray("items=0-1") << 200 << QByteArray() << 0 << 1000;
    }
    void ranges()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, from);
        QFETCH(int, count);

        const QByteArray bytes = counting(size);
        const QString path = m_book + QStringLiteral("/video.mp4");
        writeFile(path, bytes);
        const Reply reply = get(urlOf(path), range);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Range"), contentRange);
        QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(reply.header("Content-Length"), QByteArray::number(count));
        QVERIFY(reply.body == bytes.mid(from, count));
    }

    void methods()
    {
        const QString path = m_book + QStringLiteral("/page.html");
        writeFile(path, "<p>ok</p>");
        for (const QByteArray method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
            const Reply reply = raw(m_server->port(), method, target(path), QByteArray(), "Content-Length: 0\r\n");
            QCOMPARE(reply.status, 405);
            QCOMPARE(reply.header("Allow"), QByteArray("GET, HEAD"));
        }
        const Reply head = raw(m_server->port(), "HEAD", target(path));
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("Content-Length"), QByteArray("9"));
        QVERIFY(head.body.isEmpty());
    }

    void foreignHosts_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        // The program names its server by the address it listens on alone.
        QTest::newRow("loopback address") << QByteArray("127.0.0.1:PORT") << 200;
        QTest::newRow("localhost") << QByteArray("localhost:PORT") << 500;
        QTest::newRow("upper-case localhost") << QByteArray("LocalHost:PORT") << 500;
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:PORT") << 500;
        QTest::newRow("another loopback address") << QByteArray("127.0.0.2:PORT") << 500;
        QTest::newRow("rebound name") << QByteArray("attacker.example:PORT") << 500;
        QTest::newRow("other port") << QByteArray("localhost:1") << 500;
        QTest::newRow("no port") << QByteArray("localhost") << 500;
        QTest::newRow("empty") << QByteArray("") << 500;
    }
    void foreignHosts()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        const QString path = m_book + QStringLiteral("/page.html");
        writeFile(path, "<p>ok</p>");
        host.replace("PORT", QByteArray::number(m_server->port()));
        const Reply reply = raw(m_server->port(), "GET", target(path), host);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, status == 200 ? QByteArray("<p>ok</p>") : kRefused);
    }

    // A client that sends its next request before the last answer is through gets
    // the answers whole and in order, a large file included.
    void requestsOnOneConnection()
    {
        const QByteArray big = counting(6 * 1024 * 1024 + 123);
        writeFile(m_book + QStringLiteral("/big.mp4"), big);
        writeFile(m_book + QStringLiteral("/small.html"), "<p>small</p>");
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n" + keyLine();

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(10000));
        socket.write("GET " + target(m_book + QStringLiteral("/big.mp4")) + " HTTP/1.1\r\n" + host + "\r\n" + "GET " +
                     target(m_book + QStringLiteral("/missing.html")) + " HTTP/1.1\r\n" + host + "\r\n" + "GET " +
                     target(m_book + QStringLiteral("/small.html")) + " HTTP/1.1\r\n" + host +
                     "Range: bytes=3-7\r\n\r\n");
        QByteArray buffer;
        Reply first, second, third;
        QVERIFY(readAnswer(socket, buffer, &first));
        QVERIFY(readAnswer(socket, buffer, &second));
        QVERIFY(readAnswer(socket, buffer, &third));
        QCOMPARE(first.status, 200);
        QVERIFY(first.body == big);
        QCOMPARE(second.status, 500);
        QCOMPARE(second.body, kRefused);
        QCOMPARE(third.status, 206);
        QCOMPARE(third.body, QByteArray("small"));
        QVERIFY(buffer.isEmpty());
    }

    // A client that goes away in the middle of a large answer leaves the server
    // serving the next one.
    void clientLeavesDuringAnAnswer()
    {
        writeFile(m_book + QStringLiteral("/big.mp4"), counting(8 * 1024 * 1024));
        writeFile(m_book + QStringLiteral("/page.html"), "<p>ok</p>");
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_server->port());
            QVERIFY(socket.waitForConnected(10000));
            socket.write("GET " + target(m_book + QStringLiteral("/big.mp4")) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                         QByteArray::number(m_server->port()) + "\r\n" + keyLine() + "\r\n");
            QByteArray buffer;
            QVERIFY(readMore(socket, buffer));
            socket.abort();
        }
        const Reply reply = get(urlOf(m_book + QStringLiteral("/page.html")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("<p>ok</p>"));
    }

    // What one connection may send: a head within the bound, no body, line ends with
    // or without "\r", the fields a client of HTTP/1.1 sends. Past a bound the
    // connection gets its refusal and is closed; a request that is not one of the
    // program's own is answered and closed too. (Each request here is sent whole and
    // read whole by the server, so that its refusal reaches the client.)
    void boundedRequests_data()
    {
        QTest::addColumn<QByteArray>(
            "request"); // TARGET the page's address, HOST the server's, KEY the key's header line
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept"); // the connection takes another request
        const QByteArray page = "GET TARGET HTTP/1.1\r\nHost: HOST\r\nKEY";
        QTest::newRow("a page") << page + "\r\n" << 200 << true;
        QTest::newRow("a page, line ends without \\r")
            << QByteArray("GET TARGET HTTP/1.1\nHost: HOST\nKEYN\n") << 200 << true;
        QTest::newRow("a page, HEAD") << QByteArray("HEAD TARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n") << 200 << true;
        QTest::newRow("HTTP/1.0") << QByteArray("GET TARGET HTTP/1.0\r\nHost: HOST\r\nKEY\r\n") << 200 << false;
        QTest::newRow("HTTP/1.0, kept alive")
            << QByteArray("GET TARGET HTTP/1.0\r\nHost: HOST\r\nKEYConnection: keep-alive\r\n\r\n") << 200 << true;
        QTest::newRow("the client closes") << page + "Connection: close\r\n\r\n" << 200 << false;
        QTest::newRow("an empty body") << page + "Content-Length: 0\r\n\r\n" << 200 << true;
        QTest::newRow("a body announced") << page + "Content-Length: 1073741824\r\n\r\n" << 413 << false;
        QTest::newRow("a body of a negative length") << page + "Content-Length: -1\r\n\r\n" << 413 << false;
        QTest::newRow("a body of lengths that differ") << page + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n"
                                                       << 413 << false;
        QTest::newRow("a chunked body") << page + "Transfer-Encoding: chunked\r\n\r\n" << 413 << false;
        QTest::newRow("a body of another coding") << page + "transfer-encoding: gzip\r\n\r\n" << 413 << false;
        QTest::newRow("a POST with a body")
            << QByteArray("POST TARGET HTTP/1.1\r\nHost: HOST\r\nKEYContent-Length: 4000000000\r\n\r\n") << 413
            << false;
        QTest::newRow("a head as large as the bound") << page + "X-Pad: " + QByteArray(8192, 'a') << 431 << false;
        QTest::newRow("a request line as large as the bound") << "GET /" + QByteArray(8187, 'a') << 431 << false;
        QTest::newRow("a field at the bound, ended")
            << page + "X-Pad: " + QByteArray(8192 - page.size() - 11, 'a') + "\r\n\r\n"
            << 431 << false;
        QTest::newRow("a field well within the bound") << page + "X-Pad: " + QByteArray(6000, 'a') + "\r\n\r\n"
                                                       << 200 << true;
        QTest::newRow("two hosts") << page + "Host: HOST\r\n\r\n" << 400 << false;
        QTest::newRow("a folded field") << page + "X-A: a\r\n b\r\n\r\n" << 400 << false;
        QTest::newRow("a NUL in a field") << page + QByteArray("X-A: a\0b\r\n\r\n", 12) << 400 << false;
        QTest::newRow("a blank before a field's colon") << page + "X-A : a\r\n\r\n" << 400 << false;
        QTest::newRow("a field without a colon") << page + "X-A\r\n\r\n" << 400 << false;
        QTest::newRow("a lone \\r in a field") << page + "X-A: a\rb\r\n\r\n" << 400 << false;
        QTest::newRow("an absolute target")
            << QByteArray("GET http://HOSTTARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n") << 400 << false;
        QTest::newRow("another version") << QByteArray("GET TARGET HTTP/2.0\r\nHost: HOST\r\nKEY\r\n") << 400 << false;
        QTest::newRow("two blanks in the request line")
            << QByteArray("GET  TARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n") << 400 << false;
        QTest::newRow("an empty line first") << "\r\n" + page + "\r\n" << 400 << false;
        QTest::newRow("a method in lower case")
            << QByteArray("get TARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n") << 405 << true;
        QTest::newRow("without the key") << QByteArray("GET TARGET HTTP/1.1\r\nHost: HOST\r\n\r\n") << 500 << false;
        QTest::newRow("for another host")
            << QByteArray("GET TARGET HTTP/1.1\r\nHost: localhost:PORT\r\nKEY\r\n") << 500 << false;
        QTest::newRow("without a host") << QByteArray("GET TARGET HTTP/1.1\r\nKEY\r\n") << 500 << false;
    }
    void boundedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, kept);
        const QString path = m_book + QStringLiteral("/page.html");
        writeFile(path, "<p>ok</p>");
        const QByteArray port = QByteArray::number(m_server->port());
        request = filledIn(request, path);
        pgr::test::LogCapture log;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(10000));
        socket.write(request);
        QByteArray buffer;
        Reply reply;
        QVERIFY(readAnswer(socket, buffer, &reply, request.startsWith("HEAD")));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Connection") == "close", !kept);
        if (!kept) {
            if (socket.state() != QAbstractSocket::UnconnectedState) {
                QSignalSpy closed(&socket, &QTcpSocket::disconnected);
                QVERIFY(closed.wait(10000));
            }
            QCOMPARE(m_server->connectionCount(), 0);
            return;
        }
        socket.write("GET " + target(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + keyLine() + "\r\n");
        Reply next;
        QVERIFY(readAnswer(socket, buffer, &next));
        QCOMPARE(next.status, 200);
        QCOMPARE(next.body, QByteArray("<p>ok</p>"));
    }

    // The bound of a head, read however it comes: in one piece or byte by byte, a head
    // whose end straddles two reads, several heads in one read.
    void requestHeadsInPieces()
    {
        const QByteArray one = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
        QCOMPARE(requestHeadEnd(one), one.size());
        for (qsizetype cut = 1; cut < one.size(); ++cut) {
            const qsizetype end = requestHeadEnd(one.left(cut));
            QVERIFY2(end < 0, qPrintable(QString::number(cut)));
            QCOMPARE(requestHeadEnd(one, cut), one.size());
        }
        const QByteArray two = one + "GET /b HTTP/1.1\nHost: h\n\n";
        QCOMPARE(requestHeadEnd(two), one.size());
        const HeadParse first = parseRequestHead(two, 8192);
        QCOMPARE(int(first.status), int(HeadParse::Status::Complete));
        QCOMPARE(first.length, one.size());
        QCOMPARE(first.head.target, QByteArray("/a"));
        QCOMPARE(first.head.value("HOST"), QByteArray("h"));
        const HeadParse second = parseRequestHead(QByteArrayView(two).sliced(one.size()), 8192);
        QCOMPARE(int(second.status), int(HeadParse::Status::Complete));
        QCOMPARE(second.head.target, QByteArray("/b"));
        QCOMPARE(int(parseRequestHead(one.left(20), 8192).status), int(HeadParse::Status::Incomplete));
        QCOMPARE(int(parseRequestHead(one, 20).status), int(HeadParse::Status::TooLarge));
        // A target outside ASCII is read as the client that encodes it would send it.
        HeadParse accented = parseRequestHead("GET /unit\xc3\xa0.html?p=\xc3\xa0 HTTP/1.1\r\n\r\n", 8192);
        QCOMPARE(accented.head.url().path(QUrl::FullyEncoded), QStringLiteral("/unit%C3%A0.html"));
        QCOMPARE(accented.head.url().path(), QStringLiteral("/unit\u00e0.html"));
        QCOMPARE(accented.head.url().query(QUrl::FullyEncoded), QStringLiteral("p=%C3%A0"));
    }

    // Another process of the computer sends the server what no view sends and reads
    // nothing back. One of the user's own account (a program of the user's gone wrong,
    // or a client the engine runs for a page) meets the bounds of a connection: the
    // server keeps no more of it than a head and one answer, so the program's memory
    // hardly grows, and closes the connection long before the stream ends. One of
    // another account (when the test runs as root) is refused as it comes, before a
    // byte of it is read. Meanwhile a book page loads as usual.
    void floodsFromAnotherProcess_data()
    {
        QTest::addColumn<bool>("anotherAccount"); // the process runs as uid 65534
        QTest::addColumn<QByteArray>(
            "head"); // TARGET the page's address, BIG the large file's, HOST the server's, KEY the key's line
        QTest::addColumn<QByteArray>("chunk"); // sent after the head, `chunks` times
        QTest::addColumn<qint64>("chunks");
        QTest::addColumn<int>("stallMs"); // the server's time for an answer nobody reads
        QTest::addColumn<int>("answers"); // the answers the server sends at most
        const QByteArray piece(64 * 1024, 'a');
        const qint64 gib = (qint64(1) << 30) / piece.size();
        QByteArray chunked = QByteArray::number(piece.size() - 10, 16) + "\r\n" + piece.left(piece.size() - 10);
        chunked += "\r\n";
        QByteArray pages;
        for (int i = 0; i < 1000; ++i)
            pages += "GET TARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n";
        QByteArray bare;
        for (int i = 0; i < 1000; ++i)
            bare += "GET TARGET HTTP/1.1\r\nHost: HOST\r\n\r\n";
        QByteArray large;
        for (int i = 0; i < 1000; ++i)
            large += "GET BIG HTTP/1.1\r\nHost: HOST\r\nKEY\r\n";
        for (const bool other : {false, true}) {
            const char* who = other ? "another account" : "the user's account";
            // Another account's connection gets no answer at all.
            const auto most = [other](int answers) { return other ? 0 : answers; };
            QTest::addRow("%s: a body of 1 GiB announced by its length", who)
                << other << QByteArray("POST /x HTTP/1.1\r\nHost: HOST\r\nContent-Length: 1073741824\r\n\r\n") << piece
                << gib << 30000 << most(1);
            QTest::addRow("%s: a chunked body of 1 GiB", who)
                << other << QByteArray("POST /x HTTP/1.1\r\nHost: HOST\r\nTransfer-Encoding: chunked\r\n\r\n")
                << chunked << gib << 30000 << most(1);
            QTest::addRow("%s: a header line of 1 GiB", who)
                << other << QByteArray("GET TARGET HTTP/1.1\r\nHost: HOST\r\nKEYX-Line: ") << piece << gib << 30000
                << most(1);
            QTest::addRow("%s: a request line of 1 GiB", who)
                << other << QByteArray("GET /") << piece << gib << 30000 << most(1);
            QTest::addRow("%s: 100,000 pipelined requests of a page, never read", who)
                << other << QByteArray() << pages << qint64(100) << 30000
                << most(LoopbackLimits().requestsPerConnection);
            QTest::addRow("%s: 100,000 pipelined requests without the key, never read", who)
                << other << QByteArray() << bare << qint64(100) << 30000 << most(1);
            QTest::addRow("%s: 100,000 pipelined requests of a video, never read", who)
                << other << QByteArray() << large << qint64(100) << 1000 << most(1);
        }
    }
    void floodsFromAnotherProcess()
    {
        QFETCH(bool, anotherAccount);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, chunk);
        QFETCH(qint64, chunks);
        QFETCH(int, stallMs);
        QFETCH(int, answers);
        if (anotherAccount && ::geteuid() != 0)
            QSKIP("acting as another account (uid 65534) takes a test run as root");
        const QString page = m_book + QStringLiteral("/OPS/page1.xhtml");
        writeFile(page, "<html><body>p. 1</body></html>");
        const QString big = m_book + QStringLiteral("/video.mp4");
        writeFile(big, counting(16 * 1024 * 1024));
        LoopbackLimits limits;
        limits.stallTimeoutMs = stallMs;
        m_server->setLimits(limits);
        const QByteArray host = "127.0.0.1:" + QByteArray::number(m_server->port());
        for (QByteArray* text : {&head, &chunk}) {
            text->replace("TARGET", target(page));
            text->replace("KEY", keyLine());
            text->replace("BIG", target(big));
            text->replace("HOST", host);
        }
        // The server's log lines of every refusal say nothing the case looks at.
        QLoggingCategory::setFilterRules(
            QStringLiteral("pgr.kitaboo.server.info=false\npgr.kitaboo.server.debug=false"));
        auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // The program as it is before: its page loaded once.
        QCOMPARE(get(urlOf(page)).status, 200);
        const qint64 before = statusKiB("VmRSS");
        QVERIFY(before > 0);
        QVERIFY(resetPeakMemory());
        const int baseline = openDescriptors();
        DescriptorWatch descriptors;

        Flood flood;
        flood.port = m_server->port();
        flood.head = head;
        flood.chunk = chunk;
        flood.chunks = chunks;
        pgr::test::OtherProcess other;
        QVERIFY(other.start(&sendFlood, &flood, anotherAccount));
        QCOMPARE(other.nextReport(20000), QByteArray("connected"));
        // A book page asked while the stream comes.
        bookPageLoads(page, "<html><body>p. 1</body></html>");
        if (QTest::currentTestFailed())
            return;

        pgr::test::verifyFloodCutShort(other, flood, answers);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_server->refusedConnections(), anotherAccount ? 1 : 0);
        const qint64 grown = statusKiB("VmHWM") - before;
        QVERIFY2(grown < kFewMegabytesKiB, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
        QTRY_COMPARE(m_server->connectionCount(), 0);
        QVERIFY2(descriptors.most() < baseline + 16,
                 qPrintable(QStringLiteral("%1 descriptors at most, %2 before").arg(descriptors.most()).arg(baseline)));
    }

    // Another process holds connections that send nothing and connections that send a
    // byte now and then, each kept open for as long as the server lets it. What is
    // judged is what the server does with each connection it is given, whatever the
    // other process manages to send meanwhile: another account's (2,000 idle, 50
    // trickling) are each refused as they come and none takes a place; the user's own
    // (within the places there are) are each closed by the server once their time for
    // a head is over, however they trickle. A book page loads meanwhile, and the
    // program's descriptors stay bounded.
    void connectionsHeldByAnotherProcess_data()
    {
        QTest::addColumn<bool>("anotherAccount");
        QTest::addColumn<int>("idle");
        QTest::addColumn<int>("trickling");
        QTest::newRow("another account") << true << 2000 << 50;
        QTest::newRow("the user's account") << false << 30 << 8;
    }
    void connectionsHeldByAnotherProcess()
    {
        QFETCH(bool, anotherAccount);
        QFETCH(int, idle);
        QFETCH(int, trickling);
        if (anotherAccount && ::geteuid() != 0)
            QSKIP("acting as another account (uid 65534) takes a test run as root");
        rlimit descriptors = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
        const rlimit was = descriptors;
        const rlim_t needed = rlim_t(idle + trickling + 64);
        if (descriptors.rlim_cur < needed) {
            if (descriptors.rlim_max < needed)
                QSKIP("the system lets a process open too few descriptors");
            descriptors.rlim_cur = needed;
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &descriptors), 0);
        }
        auto restore = qScopeGuard([was] { ::setrlimit(RLIMIT_NOFILE, &was); });
        const QString page = m_book + QStringLiteral("/OPS/page1.xhtml");
        writeFile(page, "<html><body>p. 1</body></html>");
        // The time for a head shortened: a byte comes every quarter of it.
        LoopbackLimits limits;
        limits.headTimeoutMs = 1000;
        m_server->setLimits(limits);
        QVERIFY(anotherAccount || idle + trickling < limits.connections);
        QLoggingCategory::setFilterRules(
            QStringLiteral("pgr.kitaboo.server.info=false\npgr.kitaboo.server.debug=false"));
        auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        QCOMPARE(get(urlOf(page)).status, 200);
        QTRY_COMPARE(m_server->connectionCount(), 0);
        const int baseline = openDescriptors();
        DescriptorWatch watch;
        int mostPlaces = 0;
        QTimer places;
        places.setInterval(5);
        connect(&places, &QTimer::timeout, this,
                [&] { mostPlaces = std::max(mostPlaces, m_server->connectionCount()); });
        places.start();

        const int total = idle + trickling;
        std::vector<int> fds(total, -1);
        std::vector<pollfd> polls(total);
        Holders held;
        held.port = m_server->port();
        held.idle = idle;
        held.trickling = trickling;
        held.trickleMs = limits.headTimeoutMs / 4;
        held.fds = fds.data();
        held.polls = polls.data();
        pgr::test::OtherProcess other;
        QVERIFY(other.start(&holdConnections, &held, anotherAccount));
        QCOMPARE(other.nextReport(60000), "opened " + QByteArray::number(total));
        bookPageLoads(page, "<html><body>p. 1</body></html>");
        if (QTest::currentTestFailed())
            return;

        // Every connection ended by the server (none is left to the other process's
        // patience); how much it trickled meanwhile is the other process's affair.
        QCOMPARE(other.nextReport(60000), "closed " + QByteArray::number(total));
        QVERIFY(other.nextReport(10000).startsWith("trickled "));
        QTRY_COMPARE(m_server->connectionCount(), 0);
        places.stop();
        if (anotherAccount) {
            QCOMPARE(m_server->refusedConnections(), qint64(total));
            // The book page's own connection at most.
            QVERIFY2(mostPlaces <= 1, qPrintable(QStringLiteral("%1 places taken").arg(mostPlaces)));
            QVERIFY2(watch.most() <= baseline + 8,
                     qPrintable(QStringLiteral("%1 descriptors at most, %2 before").arg(watch.most()).arg(baseline)));
        } else {
            QCOMPARE(m_server->refusedConnections(), 0);
            QVERIFY2(watch.most() <= baseline + limits.connections + 8,
                     qPrintable(QStringLiteral("%1 descriptors at most, %2 before").arg(watch.most()).arg(baseline)));
        }
    }

    // Another account's churn: 2,000 connections that send nothing and 60 that send a
    // byte a second, each opened again as soon as the server ends it, for 10 s (the
    // web views meet 30 s of it in kitaboo.serverchurn). Every book page the program asks
    // meanwhile, each on a connection of its own, loads within a second more than the
    // slowest load of it without the churn; the event loop turns within 100 ms of its
    // processor time; the program's memory stays within 16 MB of what it was before,
    // during the churn and after it; and the other account gets not a byte.
    void churnOfAnotherAccount()
    {
        const QString page = m_book + QStringLiteral("/OPS/page1.xhtml");
        const QByteArray body = "<html><body>p. 1</body></html>";
        writeFile(page, body);
        QLoggingCategory::setFilterRules(
            QStringLiteral("pgr.kitaboo.server.info=false\npgr.kitaboo.server.debug=false"));
        auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // One load of the page on a connection of its own (one client for all, so that
        // what is measured is the server's, not a client made each time).
        QNetworkAccessManager network;
        const auto load = [&] {
            network.clearConnectionCache();
            QNetworkRequest request(urlOf(page));
            request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
            QElapsedTimer took;
            took.start();
            const std::unique_ptr<QNetworkReply> reply(network.get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            if (!finished.wait(20000))
                return qint64(-1);
            const bool whole =
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && reply->readAll() == body;
            return whole ? took.elapsed() : qint64(-1);
        };
        // The same load without the churn, before it, is the machine's measure.
        const qint64 idleMost = pgr::test::slowestLoad(load, 5);
        QVERIFY(idleMost >= 0);
        QCOMPARE(m_server->refusedConnections(), 0);

        constexpr int churnMs = 10000;
        pgr::test::LoopWatch watch;
        pgr::test::AccountChurn churn;
        const QString why = churn.start(m_server->port(), churnMs);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The other process forked: that is the test's own time.
        watch.restartTurns();
        const pgr::test::ChurnLoads loads = pgr::test::loadWhileChurning(load, churnMs, 10);
        QVERIFY(churn.waitForEnd(60000));
        watch.stop();
        network.clearConnectionCache();
        QTRY_COMPARE(m_server->connectionCount(), 0);
        pgr::test::verifyChurnKeptOut(loads, idleMost, watch, m_server->refusedConnections(), churn);
    }

    // Out of descriptors (a moment when the whole program has none left), the listener
    // stops taking connections; it takes them again once there are some.
    void acceptsAgainAfterRunningOutOfDescriptors()
    {
        const QString page = m_book + QStringLiteral("/page.html");
        writeFile(page, "<p>ok</p>");
        rlimit descriptors = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
        const rlimit was = descriptors;
        // The client's socket made first: it connects when there is no descriptor left.
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QSignalSpy refused(m_server->listener(), &QTcpServer::acceptError);
        // No descriptor left for the connection that comes: a new one takes the lowest
        // number free, which the limit puts out of reach.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        descriptors.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &descriptors), 0);
        const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        const bool failed = connected && refused.wait(20000);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &was), 0);
        QVERIFY(connected);
        QVERIFY(failed);
        QCOMPARE(refused.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::SocketResourceError);
        // Answered and closed once the server takes the connection again.
        QTcpSocket socket;
        QVERIFY(socket.setSocketDescriptor(client));
        socket.write("GET " + target(page) + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) +
                     "\r\n" + keyLine() + "Connection: close\r\n\r\n");
        QByteArray buffer;
        Reply reply;
        QVERIFY(readAnswer(socket, buffer, &reply));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("<p>ok</p>"));
        QCOMPARE(get(urlOf(page)).status, 200);
    }

    // Another process asks the server, one connection after the other, for what it
    // refuses: the first refusals of each kind are logged in full, the others counted,
    // and the count is told at most once a period (and when the server ends), so that a
    // flood writes a few lines into the user's log, not one a connection. (The process
    // is of the user's account, whose requests the server reads, but for the refusals
    // of another account's connections.)
    void refusalsLoggedWithinABound_data()
    {
        QTest::addColumn<bool>("anotherAccount");
        QTest::addColumn<QByteArray>("request"); // TARGET the page's address, KEY the key's line, HOST the server's
        QTest::addColumn<QString>("kind");       // the text of the refusal's line
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("periodMs"); // 0: longer than the test, the count told as the server ends
        QTest::addColumn<int>("headTimeoutMs");
        const QString bounds = QStringLiteral("closed a connection past the server's bounds");
        const QString noKey = QStringLiteral("refused a request without the key of this run");
        const int head = LoopbackLimits().headTimeoutMs;
        QTest::newRow("without the key") << false << QByteArray("GET TARGET HTTP/1.1\r\nHost: HOST\r\n\r\n") << noKey
                                         << 300 << 0 << head;
        QTest::newRow("for another host")
            << false << QByteArray("GET TARGET HTTP/1.1\r\nHost: localhost:PORT\r\nKEY\r\n")
            << QStringLiteral("refused a request for another host") << 300 << 0 << head;
        QTest::newRow("with a body") << false
                                     << QByteArray(
                                            "POST TARGET HTTP/1.1\r\nHost: HOST\r\nKEYContent-Length: 5\r\n\r\nhello")
                                     << bounds << 300 << 0 << head;
        QTest::newRow("a head too large")
            << false << "GET TARGET HTTP/1.1\r\nHost: HOST\r\nKEYX-Line: " + QByteArray(9000, 'a') + "\r\n\r\n"
            << bounds << 300 << 0 << head;
        QTest::newRow("malformed") << false << QByteArray("GET TARGET HTTP/3\r\n\r\n") << bounds << 300 << 0 << head;
        QTest::newRow("nothing sent") << false << QByteArray()
                                      << QStringLiteral("closed a connection that sent no whole request in time") << 20
                                      << 0 << 100;
        QTest::newRow("without the key, told every period")
            << false << QByteArray("GET TARGET HTTP/1.1\r\nHost: HOST\r\n\r\n") << noKey << 300 << 100 << head;
        QTest::newRow("another account's page with the key")
            << true << QByteArray("GET TARGET HTTP/1.1\r\nHost: HOST\r\nKEY\r\n")
            << QStringLiteral("refused a connection of another account of this computer") << 300 << 0 << head;
    }
    void refusalsLoggedWithinABound()
    {
        QFETCH(bool, anotherAccount);
        QFETCH(QByteArray, request);
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(int, periodMs);
        QFETCH(int, headTimeoutMs);
        if (anotherAccount && ::geteuid() != 0)
            QSKIP("acting as another account (uid 65534) takes a test run as root");
        const QString page = m_book + QStringLiteral("/page.html");
        writeFile(page, "<p>ok</p>");
        request = filledIn(request, page);
        LoopbackLimits limits;
        if (periodMs > 0)
            limits.refusalPeriodMs = periodMs;
        else
            limits.refusalPeriodMs = 24 * 3600 * 1000;
        limits.headTimeoutMs = headTimeoutMs;
        m_server->setLimits(limits);
        pgr::test::LogCapture log;
        // The lines of the kind: those in full, and the refusals the others count.
        static const QRegularExpression summary(
            QStringLiteral("^(.*) \\((\\d+) more since [-0-9: ]+, not logged one by one\\)$"));
        int full = 0;
        int summaries = 0;
        qint64 counted = 0;
        const auto read = [&] {
            full = summaries = 0;
            counted = 0;
            for (const QString& line : log.lines()) {
                if (!line.startsWith(kind))
                    continue;
                const QRegularExpressionMatch told = summary.match(line);
                if (told.hasMatch() && told.captured(1) == kind) {
                    ++summaries;
                    counted += told.captured(2).toLongLong();
                } else {
                    ++full;
                }
            }
            return full + counted;
        };
        QElapsedTimer elapsed;
        elapsed.start();
        OneByOne asked;
        asked.port = m_server->port();
        asked.request = request;
        asked.count = count;
        pgr::test::OtherProcess other;
        QVERIFY(other.start(&askOneByOne, &asked, anotherAccount));
        QCOMPARE(other.nextReport(60000), "refused " + QByteArray::number(count));
        if (periodMs > 0) {
            // Told while the server goes on, within a period of the last refusal.
            QTRY_COMPARE_WITH_TIMEOUT(read(), qint64(count), 20000);
            QVERIFY(summaries >= 1);
            const qint64 periods = elapsed.elapsed() / periodMs + 2;
            QVERIFY2(full + summaries <= (limits.refusalsInFull + 1) * periods,
                     qPrintable(QStringLiteral("%1 lines in %2 periods").arg(full + summaries).arg(periods)));
        } else {
            QTRY_COMPARE(read(), qint64(limits.refusalsInFull));
            QCOMPARE(summaries, 0);
            // The server ends: it tells what it counted.
            m_server.reset();
            QCOMPARE(read(), qint64(count));
            QCOMPARE(full, limits.refusalsInFull);
            QCOMPARE(summaries, 1);
        }
    }

    // The log of refusals itself: lines in full within the budget, the rest told at
    // each period, a kind's lines in full given back once a whole period passed
    // without a refusal of that kind, the count held told at the end.
    void refusalLogBudget()
    {
        pgr::test::LogCapture log;
        {
            RefusalLog refusals(lcTestRefusals);
            refusals.setBudget(2, 24 * 3600 * 1000);
            for (int i = 0; i < 5; ++i)
                refusals.note(QtInfoMsg, "refused a", QString::number(i));
            refusals.note(QtInfoMsg, "refused b");
            refusals.tell(); // a told; b, refused once only, has its two lines again
            refusals.note(QtInfoMsg, "refused a", QStringLiteral("5"));
            refusals.note(QtInfoMsg, "refused b", QStringLiteral("x"));
            refusals.note(QtInfoMsg, "refused b", QStringLiteral("y"));
            refusals.tell(); // a told again
            refusals.tell(); // a quiet for a period: its lines in full again
            for (int i = 6; i < 10; ++i)
                refusals.note(QtInfoMsg, "refused a", QString::number(i));
        }
        QStringList lines = log.lines();
        static const QRegularExpression since(QStringLiteral(" since \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,"));
        for (QString& line : lines)
            line.replace(since, QStringLiteral(" since T,"));
        const QStringList expected = {
            QStringLiteral("refused a: 0"),
            QStringLiteral("refused a: 1"),
            QStringLiteral("refused b"),
            QStringLiteral("refused a (3 more since T, not logged one by one)"),
            QStringLiteral("refused b: x"),
            QStringLiteral("refused b: y"),
            QStringLiteral("refused a (1 more since T, not logged one by one)"),
            QStringLiteral("refused a: 6"),
            QStringLiteral("refused a: 7"),
            QStringLiteral("refused a (2 more since T, not logged one by one)"),
        };
        QCOMPARE(lines, expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
