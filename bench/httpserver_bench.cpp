// Speed of the loopback file server as the web views use it: the files of a book of a
// user's database (a video, and a Kitaboo page's scripts, styles and pictures) fetched
// through the program's own server with the run's key in the header the views send it
// in, by a QNetworkAccessManager on a second thread, six requests at a time. Every
// answer is checked byte for byte against its file as it comes: a wrong answer (a
// refusal, a short body, other bytes) stops the benchmark before any figure, and it
// exits 1. Beside each fetch, in the same round, the same fetches from a bare server
// that answers with the files' bytes from memory (the floor of the measure: what the
// loopback and the client cost), and QFile reads of the same files; the process's peak
// memory during the large answer, beside its memory before it. Last, one page's files
// loaded idle and while another
// account of the computer (uid 65534: the benchmark runs as root for it) churns
// connections at the server's port, 2,000 that send nothing and 60 that trickle a
// byte a second, opened again as fast as the server ends them: the ratio of a page
// load under the churn to an idle one.
//
// Usage: bench_httpserver [--wrong-key] [rounds] [large MB] [small files]
//
// --wrong-key sends a key that is not the run's, as a page that guessed it would: the
// server refuses every answer, and the benchmark says so and exits 1 without a figure.

#include "benchstats.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/support/hostileclient.h"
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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr int kParallel = 6;
// The files of one page: its document, scripts, styles and pictures.
constexpr int kPageFiles = 40;
constexpr int kChurnMs = 10000;

// A file the client asks for, whose bytes the answer must be.
struct Expected
{
    QUrl url;
    QString path;
};

// The client side: a network manager on its own thread that fetches a list of files,
// at most six at a time, reading each answer as it comes (as a web view does) and
// comparing it with the file's bytes.
class Fetcher : public QObject
{
    Q_OBJECT

public:
    // The key sent with every request (the run's, or a wrong one).
    void setKey(const QByteArray& key) { m_key = key; }

    // With `anew`, on connections of its own (as a view just opened makes them), not
    // on those kept from the fetches before.
    void fetch(const QList<Expected>& files, bool anew)
    {
        if (m_network && anew) {
            delete m_network;
            m_network = nullptr;
        }
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        m_files = files;
        m_next = 0;
        m_running = 0;
        m_bytes = 0;
        m_wrong.clear();
        m_clock.start();
        while (m_running < kParallel && m_next < m_files.size())
            startOne();
    }

Q_SIGNALS:
    // `wrong` says what the first wrong answer was; empty when every one was right.
    void done(double seconds, qint64 bytes, const QString& wrong);

private:
    // An answer as it comes, checked against its file read beside it (read, not
    // mapped: the memory the process holds is the server's to show).
    struct Answer
    {
        std::unique_ptr<QFile> file;
        qint64 size = -1;
        qint64 checked = 0;
        bool differs = false;
    };

    void startOne()
    {
        const Expected& expected = m_files.at(m_next++);
        QNetworkRequest request(expected.url);
        if (!m_key.isNull())
            request.setRawHeader(Globals::internalServerKeyHeader(), m_key);
        QNetworkReply* reply = m_network->get(request);
        reply->setReadBufferSize(1 << 20);
        auto answer = std::make_shared<Answer>();
        answer->file = std::make_unique<QFile>(expected.path);
        if (answer->file->open(QIODevice::ReadOnly))
            answer->size = answer->file->size();
        ++m_running;
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, answer] { check(reply, *answer); });
        connect(reply, &QNetworkReply::finished, this, [this, reply, answer, path = expected.path] {
            check(reply, *answer);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (m_wrong.isEmpty()) {
                if (reply->error() != QNetworkReply::NoError || status != 200)
                    m_wrong = QStringLiteral("%1: status %2 (%3)").arg(path).arg(status).arg(reply->errorString());
                else if (answer->differs || answer->checked != answer->size)
                    m_wrong = QStringLiteral("%1: %2 bytes of %3 came, %4")
                                  .arg(path)
                                  .arg(answer->checked)
                                  .arg(answer->size)
                                  .arg(answer->differs ? QStringLiteral("not the file's") : QStringLiteral("right"));
            }
            reply->deleteLater();
            --m_running;
            if (m_next < m_files.size())
                startOne();
            else if (m_running == 0)
                Q_EMIT done(m_clock.nsecsElapsed() / 1e9, m_bytes, m_wrong);
        });
    }
    void check(QNetworkReply* reply, Answer& answer)
    {
        while (reply->bytesAvailable() > 0) {
            const qint64 got = reply->read(m_buffer, sizeof m_buffer);
            if (got <= 0)
                break;
            m_bytes += got;
            if (answer.checked + got > answer.size || answer.file->read(m_expected, got) != got ||
                std::memcmp(m_expected, m_buffer, size_t(got)) != 0)
                answer.differs = true;
            answer.checked += got;
        }
    }

    QNetworkAccessManager* m_network = nullptr;
    QByteArray m_key;
    QList<Expected> m_files;
    qsizetype m_next = 0;
    int m_running = 0;
    qint64 m_bytes = 0;
    QString m_wrong;
    QElapsedTimer m_clock;
    char m_buffer[256 * 1024];
    char m_expected[256 * 1024];
};

// The floor of the measure: a bare server that answers each request of a connection
// with a fixed head and the file's bytes, from memory (the files mapped). Nothing is
// looked up, checked or read: what it takes is the client's and the loopback's.
class BareServer : public QObject
{
public:
    explicit BareServer(const QStringList& files)
    {
        for (const QString& path : files) {
            auto file = std::make_shared<QFile>(path);
            if (!file->open(QIODevice::ReadOnly))
                continue;
            const qint64 size = file->size();
            const uchar* bytes = size > 0 ? file->map(0, size) : nullptr;
            m_files.insert(QUrl::toPercentEncoding(path, "/"),
                           {QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), bytes ? size : 0), file});
        }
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
    struct Mapped
    {
        QByteArray bytes;
        std::shared_ptr<QFile> file;
    };
    struct Connection
    {
        QByteArray request;
        QByteArray body;
        qint64 sent = 0;
    };
    void read(QTcpSocket* socket)
    {
        Connection& connection = m_connections[socket];
        connection.request += socket->readAll();
        qsizetype end = 0;
        while (connection.sent == connection.body.size() && (end = connection.request.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray path = connection.request.left(connection.request.indexOf('\n')).split(' ').value(1);
            connection.request.remove(0, end + 4);
            connection.body = m_files.value(path).bytes;
            connection.sent = 0;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(connection.body.size()) + "\r\n\r\n");
            pump(socket);
        }
    }
    void pump(QTcpSocket* socket)
    {
        constexpr qint64 block = 1 << 20;
        Connection& connection = m_connections[socket];
        while (connection.sent < connection.body.size() && socket->bytesToWrite() < 2 * block) {
            const qint64 piece = qMin<qint64>(connection.body.size() - connection.sent, block);
            socket->write(QByteArray::fromRawData(connection.body.constData() + connection.sent, piece));
            connection.sent += piece;
        }
        socket->flush();
        if (connection.sent < connection.body.size() && socket->bytesToWrite() == 0)
            QMetaObject::invokeMethod(
                this, [this, socket] { pump(socket); }, Qt::QueuedConnection);
        else if (connection.sent == connection.body.size() && !connection.request.isEmpty())
            read(socket);
    }

    QTcpServer m_listener;
    QHash<QByteArray, Mapped> m_files;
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

// What went wrong first in the run: a wrong answer ends it before any figure.
QString& firstWrong()
{
    static QString wrong;
    return wrong;
}

// The seconds a fetch of `files` took (each answer checked), on new connections when
// `anew`; -1 once an answer was wrong.
double fetchThrough(Fetcher* fetcher, const QList<Expected>& files, bool anew = false)
{
    if (!firstWrong().isEmpty())
        return -1;
    double seconds = -1;
    QEventLoop loop;
    const auto connection =
        QObject::connect(fetcher, &Fetcher::done, &loop, [&](double s, qint64, const QString& wrong) {
            seconds = s;
            if (!wrong.isEmpty() && firstWrong().isEmpty())
                firstWrong() = wrong;
            loop.quit();
        });
    QMetaObject::invokeMethod(fetcher, [fetcher, files, anew] { fetcher->fetch(files, anew); });
    loop.exec();
    QObject::disconnect(connection);
    return firstWrong().isEmpty() ? seconds : -1;
}

// The URL of the file `path` on the server at `server`.
QList<Expected> filesAt(const QUrl& server, const QStringList& paths)
{
    QList<Expected> files;
    for (const QString& path : paths) {
        QUrl url(server);
        url.setPath(path);
        files.append({url, path});
    }
    return files;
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
    bool wrongKey = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--wrong-key") == 0) {
            wrongKey = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qint64 largeMb = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const int smallCount = argc > 3 ? std::max(kPageFiles, atoi(argv[3])) : 2000;

    // A book of the user's database, as the server serves it.
    pgr::test::TempUser user;
    if (!user.opened()) {
        std::fprintf(stderr, "the user's database does not open\n");
        return 1;
    }
    const QString isbn = QStringLiteral("9788800000017");
    pgr::Volume volume;
    volume.setIsbn(isbn);
    const QString folder = user.home() + QLatin1Char('/') + isbn;
    if (!volume.save() || !QDir().mkpath(folder + QStringLiteral("/OPS"))) {
        std::fprintf(stderr, "cannot add the book to the user's database\n");
        return 1;
    }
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
    const QStringList pageFiles = smallFiles.mid(0, kPageFiles);

    PagoraHttpServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
    const QList<Expected> largeThrough = filesAt(server.url(), {large});
    const QList<Expected> smallThrough = filesAt(server.url(), smallFiles);
    const QList<Expected> pageThrough = filesAt(server.url(), pageFiles);

    QThread clientThread;
    auto* fetcher = new Fetcher;
    // The key as the web engine's gate adds it to the program's own pages.
    QByteArray key = Globals::internalServerKey().toLatin1();
    if (wrongKey)
        std::reverse(key.begin(), key.end());
    fetcher->setKey(key);
    fetcher->moveToThread(&clientThread);
    QObject::connect(&clientThread, &QThread::finished, fetcher, &QObject::deleteLater);
    clientThread.start();
    const auto stopClient = [&] {
        clientThread.quit();
        clientThread.wait();
    };

    // Each round: QFile reads, the program's server and the bare one, one after the
    // other, for the large file and for the small ones.
    QList<double> largeServer, largeFile, largeBare, smallServer, smallFile, smallBare, smallServerCpu;
    QList<double> pageBare, pageIdle, pageChurned;
    qint64 peakGrowthKb = 0;
    qint64 baseKb = 0;
    {
        BareServer bare(QStringList(smallFiles) << large);
        const QList<Expected> largeFromBare = filesAt(bare.url(), {large});
        const QList<Expected> smallFromBare = filesAt(bare.url(), smallFiles);
        const QList<Expected> pageFromBare = filesAt(bare.url(), pageFiles);
        for (int round = 0; round < rounds && firstWrong().isEmpty(); ++round) {
            largeFile << readWithQFile({large});
            baseKb = bench::statusKb("VmRSS");
            resetPeak();
            largeServer << fetchThrough(fetcher, largeThrough);
            peakGrowthKb = std::max(peakGrowthKb, bench::statusKb("VmHWM") - baseKb);
            largeBare << fetchThrough(fetcher, largeFromBare);

            smallFile << readWithQFile(smallFiles);
            const double cpuBefore = threadCpuSeconds();
            smallServer << fetchThrough(fetcher, smallThrough);
            smallServerCpu << threadCpuSeconds() - cpuBefore;
            smallBare << fetchThrough(fetcher, smallFromBare);
        }
        // One page's files, from the bare server and through the program's, in turns,
        // each time on new connections (as a view just opened asks them).
        for (int round = 0; round < 20 && firstWrong().isEmpty(); ++round) {
            pageBare << fetchThrough(fetcher, pageFromBare, true);
            pageIdle << fetchThrough(fetcher, pageThrough, true);
        }
    }
    // The same page while another account churns connections at the server's port.
    QString noChurn;
    if (firstWrong().isEmpty()) {
        pgr::test::AccountChurn churn;
        noChurn = churn.start(server.port(), kChurnMs);
        if (noChurn.isEmpty()) {
            QElapsedTimer during;
            during.start();
            while (during.elapsed() < kChurnMs - 500 && firstWrong().isEmpty())
                pageChurned << fetchThrough(fetcher, pageThrough, true);
            if (!churn.waitForEnd(60000))
                noChurn = QStringLiteral("the other account's churn did not end as it should");
            else if (churn.answered() != 0)
                firstWrong() = QStringLiteral("the server sent %1 bytes to another account").arg(churn.answered());
            std::printf("under the churn: %lld connections of another account refused, %lld bytes sent to it\n",
                        static_cast<long long>(server.refusedConnections()), static_cast<long long>(churn.answered()));
        }
    }
    stopClient();

    if (!firstWrong().isEmpty()) {
        std::fprintf(stderr, "a wrong answer, so no figure: %s\n", qPrintable(firstWrong()));
        return 1;
    }

    const double largeMbs = largeMb / bench::best(largeServer);
    const double smallMb = smallCount * 16.0 / 1024;
    std::printf("every answer checked: %d rounds of a %lld MB file and %d files of 16 KB, a page of %d files %lld "
                "times, each the file's bytes\n",
                rounds, static_cast<long long>(largeMb), smallCount, kPageFiles,
                static_cast<long long>(pageBare.size() + pageIdle.size() + pageChurned.size()));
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
    std::printf("floor, a bare server answering from memory: large ratio %.2f, small ratio %.2f to QFile\n",
                bench::medianRatio(largeBare, largeFile), bench::medianRatio(smallBare, smallFile));
    // What any server costs through the loopback and the client is the bare server's:
    // the program's is measured against it.
    bench::figure("a large file through the server (ref: the bare server)", bench::median(largeServer) * 1000,
                  bench::median(largeBare) * 1000, bench::ratioAtMost(1.5), bench::medianRatio(largeServer, largeBare));
    bench::figure("2,000 small files through the server (ref: the bare server)", bench::median(smallServer) * 1000,
                  bench::median(smallBare) * 1000, bench::ratioAtMost(1.5), bench::medianRatio(smallServer, smallBare));
    bench::figure("floor: a large file from a bare in-memory server (ref: QFile)", bench::median(largeBare) * 1000,
                  bench::median(largeFile) * 1000, {}, bench::medianRatio(largeBare, largeFile));
    bench::figure("floor: 2,000 small files from a bare in-memory server (ref: QFile)", bench::median(smallBare) * 1000,
                  bench::median(smallFile) * 1000, {}, bench::medianRatio(smallBare, smallFile));
    bench::figure("a page of 40 files through the server (ref: the bare server)", bench::median(pageIdle) * 1000,
                  bench::median(pageBare) * 1000, {}, bench::medianRatio(pageIdle, pageBare));
    if (noChurn.isEmpty())
        bench::figure("a page of 40 files under another account's churn (ref: idle)", bench::median(pageChurned) * 1000,
                      bench::median(pageIdle) * 1000, bench::ratioAtMost(2));
    else
        std::printf("no figure under another account's churn: %s\n", qPrintable(noChurn));
    bench::figure("peak memory growth during the large answer (ref: the file)", peakGrowthKb / 1024.0, double(largeMb),
                  bench::ratioAtMost(1), -1, "MB");
    return 0;
}

#include "httpserver_bench.moc"
