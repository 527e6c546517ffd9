// Speed of the loopback file server as the web views use it: one large file (a
// video) and many small ones (a Kitaboo page's scripts, styles and pictures) fetched
// through the server by a QNetworkAccessManager on a second thread, six requests at
// a time; beside each, in the same round, QFile reads of the same files. Also the
// process's peak memory during the large answer, beside its memory before it. Last,
// the floor of the measure: the same fetches from a bare server that answers from
// memory, beside QFile reads.
//
// Usage: bench_httpserver [rounds] [large MB] [small files]

#include "benchstats.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kParallel = 6;

// The client side: a network manager on its own thread that fetches a list of URLs,
// at most six at a time, reading each answer as it comes (as a web view does).
class Fetcher : public QObject
{
    Q_OBJECT

public:
    void fetch(const QList<QUrl>& urls)
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        m_urls = urls;
        m_next = 0;
        m_running = 0;
        m_bytes = 0;
        m_failures = 0;
        m_clock.start();
        while (m_running < kParallel && m_next < m_urls.size())
            startOne();
    }

Q_SIGNALS:
    void done(double seconds, qint64 bytes, int failures);

private:
    void startOne()
    {
        QNetworkReply* reply = m_network->get(QNetworkRequest(m_urls.at(m_next++)));
        reply->setReadBufferSize(1 << 20);
        ++m_running;
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { drain(reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            drain(reply);
            if (reply->error() != QNetworkReply::NoError)
                ++m_failures;
            reply->deleteLater();
            --m_running;
            if (m_next < m_urls.size())
                startOne();
            else if (m_running == 0)
                Q_EMIT done(m_clock.nsecsElapsed() / 1e9, m_bytes, m_failures);
        });
    }
    void drain(QNetworkReply* reply)
    {
        while (reply->bytesAvailable() > 0)
            m_bytes += reply->read(m_buffer, sizeof m_buffer);
    }

    QNetworkAccessManager* m_network = nullptr;
    QList<QUrl> m_urls;
    qsizetype m_next = 0;
    int m_running = 0;
    qint64 m_bytes = 0;
    int m_failures = 0;
    QElapsedTimer m_clock;
    char m_buffer[256 * 1024];
};

// The floor of the measure: a bare server that answers each request of a connection
// with a fixed head and as many bytes as the file asked for has, from memory. Nothing
// is looked up, checked or read: what it takes is the client's and the loopback's.
class BareServer : public QObject
{
public:
    explicit BareServer(const QStringList& files) : m_block(1 << 20, 'b')
    {
        for (const QString& path : files)
            m_sizes.insert(QUrl::toPercentEncoding(path, "/"), QFileInfo(path).size());
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                socket->setParent(this);
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_listener.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort())); }

private:
    struct Connection
    {
        QByteArray request;
        qint64 left = 0;
    };
    void read(QTcpSocket* socket)
    {
        Connection& connection = m_connections[socket];
        connection.request += socket->readAll();
        qsizetype end = 0;
        while (connection.left == 0 && (end = connection.request.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray path = connection.request.left(connection.request.indexOf('\n')).split(' ').value(1);
            connection.request.remove(0, end + 4);
            connection.left = m_sizes.value(path);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(connection.left) + "\r\n\r\n");
            pump(socket);
        }
    }
    void pump(QTcpSocket* socket)
    {
        Connection& connection = m_connections[socket];
        while (connection.left > 0 && socket->bytesToWrite() < 2 * m_block.size()) {
            const qint64 piece = qMin<qint64>(connection.left, m_block.size());
            socket->write(piece == m_block.size() ? m_block : m_block.left(piece));
            connection.left -= piece;
        }
        socket->flush();
        if (connection.left > 0 && socket->bytesToWrite() == 0)
            QMetaObject::invokeMethod(
                this, [this, socket] { pump(socket); }, Qt::QueuedConnection);
        else if (connection.left == 0 && !connection.request.isEmpty())
            read(socket);
    }

    QTcpServer m_listener;
    QByteArray m_block;
    QHash<QByteArray, qint64> m_sizes;
    QHash<QTcpSocket*, Connection> m_connections;
};

// Starts a new peak ("VmHWM" falls back to the current size).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// CPU seconds used by the calling thread (here the server's: the client has its own).
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double readWithQFile(const QStringList& paths)
{
    static char buffer[256 * 1024];
    QElapsedTimer clock;
    clock.start();
    qint64 total = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        qint64 read = 0;
        while ((read = file.read(buffer, sizeof buffer)) > 0)
            total += read;
    }
    return total > 0 ? clock.nsecsElapsed() / 1e9 : -1;
}

struct Run
{
    double seconds = 0;
    qint64 bytes = 0;
};

Run fetchThroughServer(Fetcher* fetcher, const QList<QUrl>& urls)
{
    Run run;
    int failures = 0;
    QEventLoop loop;
    const auto connection = QObject::connect(fetcher, &Fetcher::done, &loop, [&](double s, qint64 b, int f) {
        run = {s, b};
        failures = f;
        loop.quit();
    });
    QMetaObject::invokeMethod(fetcher, [fetcher, urls] { fetcher->fetch(urls); });
    loop.exec();
    QObject::disconnect(connection);
    if (failures)
        std::fprintf(stderr, "%d requests failed\n", failures);
    return run;
}

// The URL of the file `path` on the server at `server`, below its path.
QUrl fileUrl(const QUrl& server, const QString& path)
{
    QUrl url(server);
    url.setPath(server.path() + path);
    return url;
}

QList<QUrl> fileUrls(const QUrl& server, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << fileUrl(server, path);
    return urls;
}

bool writeFile(const QString& path, qint64 size, char seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(qMin<qint64>(size, 1 << 20), seed);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 251);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qint64 largeMb = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const int smallCount = argc > 3 ? std::max(1, atoi(argv[3])) : 2000;

    pgr::test::TempDataRoot root;
    // A book folder of a user, as the server serves them.
    const QString folder =
        pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("YW5vbnltb3Vz/bench"));
    QDir().mkpath(folder + QStringLiteral("/OPS"));
    const QString large = folder + QStringLiteral("/video.mp4");
    if (!writeFile(large, largeMb << 20, 'v')) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(large));
        return 1;
    }
    QStringList smallFiles;
    for (int i = 0; i < smallCount; ++i) {
        smallFiles << folder + QStringLiteral("/OPS/part%1.js").arg(i, 4, 10, QLatin1Char('0'));
        if (!writeFile(smallFiles.last(), 16 * 1024, char('a' + i % 26)))
            return 1;
    }

    PagoraHttpServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    // The program's own URLs, behind the run's key.
    QUrl serverUrl = server.url();
    serverUrl.setPath(QLatin1Char('/') + Globals::internalServerKey());
    const QList<QUrl> smallUrls = fileUrls(serverUrl, smallFiles);

    QThread clientThread;
    auto* fetcher = new Fetcher;
    fetcher->moveToThread(&clientThread);
    QObject::connect(&clientThread, &QThread::finished, fetcher, &QObject::deleteLater);
    clientThread.start();

    QList<double> largeServer, largeFile, smallServer, smallFile, smallServerCpu;
    qint64 peakGrowthKb = 0;
    qint64 baseKb = 0;
    for (int round = 0; round < rounds; ++round) {
        largeFile << readWithQFile({large});
        baseKb = bench::statusKb("VmRSS");
        resetPeak();
        const Run big = fetchThroughServer(fetcher, {fileUrl(serverUrl, large)});
        peakGrowthKb = std::max(peakGrowthKb, bench::statusKb("VmHWM") - baseKb);
        if (big.bytes != (largeMb << 20))
            std::fprintf(stderr, "large answer: %lld bytes\n", static_cast<long long>(big.bytes));
        largeServer << big.seconds;

        smallFile << readWithQFile(smallFiles);
        const double cpuBefore = threadCpuSeconds();
        const Run small = fetchThroughServer(fetcher, smallUrls);
        smallServerCpu << threadCpuSeconds() - cpuBefore;
        if (small.bytes != qint64(smallCount) * 16 * 1024)
            std::fprintf(stderr, "small answers: %lld bytes\n", static_cast<long long>(small.bytes));
        smallServer << small.seconds;
    }
    // The floor: the same fetches from the bare server, each beside QFile reads.
    QList<double> largeBare, largeBareFile, smallBare, smallBareFile;
    {
        BareServer bare(QStringList(smallFiles) << large);
        const QList<QUrl> smallBareUrls = fileUrls(bare.url(), smallFiles);
        for (int round = 0; round < rounds; ++round) {
            largeBareFile << readWithQFile({large});
            largeBare << fetchThroughServer(fetcher, {fileUrl(bare.url(), large)}).seconds;
            smallBareFile << readWithQFile(smallFiles);
            smallBare << fetchThroughServer(fetcher, smallBareUrls).seconds;
        }
    }
    clientThread.quit();
    clientThread.wait();

    const double largeMbs = largeMb / bench::best(largeServer);
    const double smallMb = smallCount * 16.0 / 1024;
    std::printf("large file (%lld MB): server %.0f MB/s, QFile %.0f MB/s, ratio %.2f\n",
                static_cast<long long>(largeMb), largeMbs, largeMb / bench::best(largeFile),
                bench::medianRatio(largeServer, largeFile));
    std::printf("small files (%d x 16 KB): server %.1f MB/s (%.0f files/s), QFile %.1f MB/s, ratio %.2f\n", smallCount,
                smallMb / bench::best(smallServer), smallCount / bench::best(smallServer),
                smallMb / bench::best(smallFile), bench::medianRatio(smallServer, smallFile));
    std::printf("server thread: %.0f us of CPU per small answer\n", bench::best(smallServerCpu) / smallCount * 1e6);
    std::printf("peak memory during the large answer: %lld KB above the %lld KB before it (file %lld KB)\n",
                static_cast<long long>(peakGrowthKb), static_cast<long long>(baseKb),
                static_cast<long long>(largeMb << 10));
    bench::figure("a large file through the server (ref: QFile)", bench::median(largeServer) * 1000,
                  bench::median(largeFile) * 1000, bench::ratioAtMost(1.5), bench::medianRatio(largeServer, largeFile));
    bench::figure("2,000 small files through the server (ref: QFile)", bench::median(smallServer) * 1000,
                  bench::median(smallFile) * 1000, bench::ratioAtMost(1.5), bench::medianRatio(smallServer, smallFile));
    std::printf("floor, a bare server answering from memory: large ratio %.2f, small ratio %.2f\n",
                bench::medianRatio(largeBare, largeBareFile), bench::medianRatio(smallBare, smallBareFile));
    bench::figure("floor: a large file from a bare in-memory server (ref: QFile)", bench::median(largeBare) * 1000,
                  bench::median(largeBareFile) * 1000, {}, bench::medianRatio(largeBare, largeBareFile));
    bench::figure("floor: 2,000 small files from a bare in-memory server (ref: QFile)", bench::median(smallBare) * 1000,
                  bench::median(smallBareFile) * 1000, {}, bench::medianRatio(smallBare, smallBareFile));
    bench::figure("peak memory growth during the large answer (ref: the file)", peakGrowthKb / 1024.0, double(largeMb),
                  bench::ratioAtMost(1), -1, "MB");
    return 0;
}

#include "httpserver_bench.moc"
