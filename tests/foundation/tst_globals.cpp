/*
 * Checks the process-wide state held by Globals: the current tool, the order in which its managers
 * are built, the key of the internal file server, the mapping of file paths to that server's
 * addresses, and the high-density screen flag. The executable has a second role: started with
 * --print-tool or --print-key, it prints one line and exits before any test, which lets a test
 * compare its own process with a fresh one. The path tests set an address in the shared Globals
 * instance, resolve a path against it and fetch the result over HTTP from a FileServer running in
 * the same thread.
 */
#include "account/apiv5manager.h"
#include "catalog/toolconfig.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>

namespace {
// A loopback stand-in for the program's local file server: it takes the request
// path, decodes it and answers with that file.
class FileServer : public QTcpServer
{
public:
    FileServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    // Cutting at '?' has to come before the percent-decoding below. A '?'
                    // belonging to a file name arrives as %3F and survives the cut, while a bare
                    // one would start a query.
                    QByteArray target = request.split(' ').value(1).split('?').first();
                    // Files only with the run's key, as the program's server has them.
                    const QByteArray key = "\r\n" + Globals::internalServerKeyHeader().toLower() + ": " +
                                           Globals::internalServerKey().toLatin1() + "\r\n";
                    // The request is lowered because header names may come in any case; the key's
                    // hex digits are lower case already. The line breaks around the pattern make
                    // it match a whole header line. Without a match the empty target cannot be
                    // opened, and the answer is the 500 below.
                    if (!request.toLower().contains(key))
                        target.clear();
                    QFile file(QUrl::fromPercentEncoding(target));
                    QByteArray reply;
                    if (file.open(QIODevice::ReadOnly)) {
                        const QByteArray body = file.readAll();
                        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
                    } else {
                        reply = "HTTP/1.1 500 Internal\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    }
                    socket->write(reply);
                    // Closing waits until the queued reply has been written, so the body is not
                    // cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
};
} // namespace

// The slots run in the order of their declaration within one process, so what one test changes in
// Globals is still there for the next.
class TestGlobals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tool of a fresh run, asked of a run of its own: this one's tests change it.
    void freshToolIsSelect()
    {
        QProcess fresh;
        fresh.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-tool")});
        QVERIFY(fresh.waitForFinished(30000));
        // The line holds the tool's name, its number of colours and its number of config groups,
        // as main() prints them.
        QCOMPARE(QString::fromLatin1(fresh.readAllStandardOutput()).trimmed(), QStringLiteral("select 0 0"));
    }

    void setToolByNameAndByConfig()
    {
        Globals* g = Globals::getInstance();
        QSignalSpy spy(g, &Globals::currentToolChanged);
        g->setCurrentTool(QStringLiteral("pen"));
        QCOMPARE(g->getCurrentTool().getName(), QStringLiteral("pen"));
        QVERIFY(g->getCurrentTool().getConfigGroups().isEmpty());

        pgr::ToolConfig box;
        box.setName(QStringLiteral("box"));
        box.setColors({QStringLiteral("cc0000"), QStringLiteral("0000ff")});
        box.setupConfig();
        // Items count from zero: index 1 of cc0000, 0000ff is 0000ff, the value expected further
        // down.
        box.selectConfigItem(QStringLiteral("color"), 1);
        g->setCurrentTool(box);
        g->setCurrentTool(box);
        QCOMPARE(g->getCurrentTool().getSelectedConfigItem(QStringLiteral("color")), QStringLiteral("0000ff"));
        QCOMPARE(g->getCurrentTool().getColors(), box.getColors());
        g->refreshTool();
        // One signal for the pen, two for the box set twice, one for refreshTool(): setting an
        // equal tool is announced again.
        QCOMPARE(spy.count(), 4);
    }

    void setupBuildsInOrder()
    {
        pgr::test::TempUser user;
        QStringList order;
        bool libraryAfterClient = false;
        Globals::setBuilders({
            [&] {
                order << QStringLiteral("api");
                return Globals::built(new ApiV5Manager());
            },
            [&] {
                order << QStringLiteral("library");
                // Looks at the pointer while the second builder runs, which shows that setup()
                // stores each result before it calls the next builder, not after all of them.
                libraryAfterClient = Globals::apiManager != nullptr;
                return Globals::built(new Library());
            },
            [&] {
                order << QStringLiteral("media");
                return Globals::built(new MediaFileStorage());
            },
        });
        // Starts from the opposite value, so that the check after setup() proves it was reset.
        Globals::dvdMode = true;
        Globals::setup();
        QCOMPARE(order, (QStringList{QStringLiteral("api"), QStringLiteral("library"), QStringLiteral("media")}));
        QVERIFY(libraryAfterClient);
        QVERIFY(Globals::apiManager && Globals::library && Globals::mediaFiles);
        // The build's run mode is "normal"; start-up sets the disc edition later.
        QVERIFY(!Globals::dvdMode);
        QVERIFY(!Globals::listener);
        QVERIFY(Globals::apiManager->parent() == nullptr);
    }

    // The key: a fresh one for each run, the same all through one run.
    void internalServerKeyOfARun()
    {
        const QString key = Globals::internalServerKey();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch());
        QCOMPARE(Globals::internalServerKey(), key);
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-key")});
        QVERIFY(other.waitForFinished(30000));
        const QString otherKey = QString::fromLatin1(other.readAllStandardOutput()).trimmed();
        // The length is checked first; otherwise empty output from a failed child would pass as a
        // different key.
        QCOMPARE(otherKey.size(), 32);
        QVERIFY(otherKey != key);
    }

    void resolveWithoutServerIsRelative()
    {
        // An empty host with port 0 stands for no server, and resolve() then yields a bare path
        // without a scheme.
        Globals::getInstance()->setInternalServerAddress(QString(), 0);
        QCOMPARE(Globals::getInstance()->resolve(QStringLiteral("/a b/c.html")).path(), QStringLiteral("/a b/c.html"));
        QVERIFY(Globals::getInstance()->resolve(QStringLiteral("/a b/c.html")).scheme().isEmpty());
    }

    void resolveMapsBackToTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << QStringLiteral("pagina con spazi.html");
        // Read as an address, this name would begin with a scheme.
        QTest::newRow("colon") << QStringLiteral("http:x.html");
        QTest::newRow("accents") << QStringLiteral("unità è perché.html");
        // The %41 is literal text here. Unless its percent sign is encoded as %25, the server
        // would decode it to "A" and look for another file.
        QTest::newRow("query and fragment marks") << QStringLiteral("a?b#c%41.html");
    }
    void resolveMapsBackToTheFile()
    {
        QFETCH(QString, name);
        pgr::test::TempDataRoot root;
        const QString folder = root.path() + QStringLiteral("/libro 1:2");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content carries the name, so each row expects a different body.
        file.write("contenuto " + name.toUtf8());
        file.close();

        FileServer server;
        // No port is given, so the system picks a free one, read back through serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.serverPort());
        // A failing check returns from the function at once; the guard still clears the address,
        // which later tests would otherwise inherit.
        const auto noServer = qScopeGuard([] { Globals::getInstance()->setInternalServerAddress(QString(), 0); });
        const QUrl url = Globals::resolveInternalUrl(path);
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.port(), int(server.serverPort()));
        // The path alone: the key is in no address.
        QCOMPARE(url.path(), path);
        QVERIFY(!url.toEncoded().contains(Globals::internalServerKey().toLatin1()));
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());

        QNetworkAccessManager nam;
        QNetworkRequest request(url);
        request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
        QNetworkReply* reply = nam.get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waiting here runs the event loop that also drives FileServer, so a blocking wait would
        // keep the reply from ever being sent.
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), "contenuto " + name.toUtf8());
        reply->deleteLater();
    }

    void hdpiScreen()
    {
        const bool scaled = qEnvironmentVariableIsSet("PGR_TEST_SCALE");
        QCOMPARE(Globals::hdpiScreen(), scaled);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--print-key") == 0) {
        std::printf("%s\n", qPrintable(Globals::internalServerKey()));
        return 0;
    }
    // Both print modes return before qExec(), which would take their arguments for its own.
    if (argc > 1 && qstrcmp(argv[1], "--print-tool") == 0) {
        QCoreApplication app(argc, argv);
        const pgr::ToolConfig tool = Globals::getInstance()->getCurrentTool();
        std::printf("%s %d %d\n", qPrintable(tool.getName()), int(tool.getColors().size()),
                    int(tool.getConfigGroups().size()));
        return 0;
    }
    // Qt reads the scale factor while the application object is built, so it must be in the
    // environment before that. The hdpiScreen test looks at the same variable to know which answer
    // to expect.
    if (qEnvironmentVariableIsSet("PGR_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("PGR_TEST_SCALE"));
    QGuiApplication app(argc, argv);
    TestGlobals test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_globals.moc"
