#include "foundation/globals.h"
#include "shell/crashreport.h"
#include "shell/loghandler.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QFileDevice::Permissions kOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestLogHandler : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        logSettings() = LogSettings();
        logSettings().path = m_dir.filePath(QStringLiteral("debuglog.txt"));
        QFile::remove(logSettings().path);
        CrashReport::setRunner(nullptr);
    }

    void levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        const QList<QPair<int, QString>> types = {{QtDebugMsg, "Debug"},
                                                  {QtInfoMsg, "Info"},
                                                  {QtWarningMsg, "Warning"},
                                                  {QtCriticalMsg, "Critical"},
                                                  {QtFatalMsg, "Fatal"}};
        // The level table: which levels each log level writes.
        const QMap<int, QStringList> written = {{0, {"Debug", "Info", "Warning", "Critical", "Fatal"}},
                                                {1, {"Info", "Warning", "Critical", "Fatal"}},
                                                {2, {"Warning", "Critical", "Fatal"}}};
        for (int level = 0; level <= 2; ++level) {
            for (const auto& [type, name] : types) {
                QTest::addRow("level %d %s", level, qPrintable(name))
                    << level << type << (written.value(level).contains(name) ? name : QString());
            }
        }
    }
    void levels()
    {
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(QString, name);
        const QString line = formatLogLine(QtMsgType(type), QMessageLogContext(), QStringLiteral("text"), level);
        if (name.isEmpty()) {
            QVERIFY(line.isEmpty());
            return;
        }
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[%1\\] "
                                                   ":0 - text$")
                                        .arg(name))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
    }

    void lineParts()
    {
        // Placeholders of the message stay as they are.
        QVERIFY(formatLogLine(QtInfoMsg, QMessageLogContext(), QStringLiteral("%1 of %2"), 1).endsWith(" :0 - %1 of %2"));
        // An empty message still gives a whole line.
        QVERIFY(formatLogLine(QtWarningMsg, QMessageLogContext(), QString(), 1).endsWith(" :0 - "));
        // A full context shows the function and the line.
        const QMessageLogContext context("file.cpp", 42, "void Page::open()", "default");
        QVERIFY(formatLogLine(QtWarningMsg, context, QStringLiteral("x"), 1).endsWith("] [Warning] void Page::open():42 - x"));
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("bearer") << QStringLiteral("\"Authorization\" \"Bearer abc.def-123\"")
                                << QStringLiteral("\"Authorization\" \"Bearer ***\"");
        QTest::newRow("query") << QStringLiteral("GET https://h/x?token=s3cr3t&a=1")
                               << QStringLiteral("GET https://h/x?token=***&a=1");
        QTest::newRow("session token") << QStringLiteral("App Arguments (\"pgr\", \"--url\", \"x?access_token=zz\")")
                                       << QStringLiteral("App Arguments (\"pgr\", \"--url\", \"x?access_token=***\")");
        QTest::newRow("password") << QStringLiteral("https://mario:pw@host/a") << QStringLiteral("https://mario:***@host/a");
        QTest::newRow("plain") << QStringLiteral("tokens and bearers") << QStringLiteral("tokens and bearers");
        QTest::newRow("local server's key")
            << QStringLiteral("indexUrl: http://127.0.0.1:4000/%1/app/index.html").arg(Globals::internalServerKey())
            << QStringLiteral("indexUrl: http://127.0.0.1:4000/***/app/index.html");
    }
    void secretsAreMasked()
    {
        QFETCH(QString, message);
        QFETCH(QString, logged);
        QVERIFY2(formatLogLine(QtInfoMsg, QMessageLogContext(), message, 1).endsWith(" - " + logged),
                 qPrintable(formatLogLine(QtInfoMsg, QMessageLogContext(), message, 1)));
    }

    void writesEachLine()
    {
        customMessageHandler(QtInfoMsg, QMessageLogContext(), QStringLiteral("first"));
        customMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("dropped"));
        customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("second"));
        const QStringList lines = readAll(logSettings().path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("[Info] :0 - first"));
        QVERIFY(lines.at(1).endsWith("[Warning] :0 - second"));
    }

    void linesOfThreadsStayWhole()
    {
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < 50; ++i)
                    customMessageHandler(QtInfoMsg, QMessageLogContext(),
                                         QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(80, 'x')));
            });
            threads.last()->start();
        }
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        const QStringList lines = readAll(logSettings().path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 200);
        for (const QString& line : lines)
            QVERIFY2(line.endsWith(QString(80, 'x')) && line.count(QLatin1Char('[')) == 2, qPrintable(line));
    }

    void fatalLineBeforeTheDialog()
    {
        QString seenByDialog;
        int dialogs = 0;
        CrashReport::setRunner([&] {
            ++dialogs;
            seenByDialog = readAll(logSettings().path);
        });
        customMessageHandler(QtFatalMsg, QMessageLogContext(), QStringLiteral("the end"));
        QCOMPARE(dialogs, 1);
        QVERIFY(seenByDialog.contains("[Fatal] :0 - the end\n"));
    }

    void fatalOffTheGuiThreadLeavesTheMarker()
    {
        const QString marker = crashMarkerPath(logSettings().path);
        QFile::remove(marker);
        prepareCrashMarker(marker);
        int dialogs = 0;
        CrashReport::setRunner([&] { ++dialogs; });
        QThread* thread =
            QThread::create([] { customMessageHandler(QtFatalMsg, QMessageLogContext(), QStringLiteral("worker")); });
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        QCOMPARE(dialogs, 0);
        QCOMPARE(readAll(marker), QStringLiteral("Fatal\n"));
        QVERIFY(readAll(logSettings().path).contains("[Fatal] :0 - worker"));

        // The next start reports it once and removes it.
        QVERIFY(reportPreviousCrash(marker, true));
        QCOMPARE(dialogs, 1);
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!reportPreviousCrash(marker, true));
        QCOMPARE(dialogs, 1);
    }

    // A log or a marker planted as a link (in the disc edition both lie in the shared
    // temporary folder) is never written through: the file it points to is untouched.
    void linksAreNotFollowed()
    {
        const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own text\n");
        file.close();
        QVERIFY(QFile::link(victim, logSettings().path));
        customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("planted"));
        QCOMPARE(readAll(victim), QStringLiteral("the user's own text\n"));

        const QString marker = crashMarkerPath(logSettings().path);
        QVERIFY(QFile::link(victim, marker));
        prepareCrashMarker(marker);
        writeCrashMarker("Fatal");
        QCOMPARE(readAll(victim), QStringLiteral("the user's own text\n"));
        // Nor is a planted marker read at the next start: it is dropped.
        QVERIFY(reportPreviousCrash(marker, false));
        QVERIFY(!QFileInfo(marker).isSymLink());
        QCOMPARE(readAll(victim), QStringLiteral("the user's own text\n"));
        QFile::remove(logSettings().path);
        prepareCrashMarker(QString());
    }

    // The log and the marker are the user's alone; a log of an earlier run that others
    // could read is narrowed at the next line.
    void logIsPrivate()
    {
        customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("first"));
        QCOMPARE(QFile::permissions(logSettings().path) & kOthers, QFileDevice::Permissions());
        QVERIFY(QFile::setPermissions(logSettings().path, QFile::permissions(logSettings().path) |
                                                              QFileDevice::ReadOther | QFileDevice::ReadGroup));
        customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("second"));
        QCOMPARE(QFile::permissions(logSettings().path) & kOthers, QFileDevice::Permissions());
        QCOMPARE(readAll(logSettings().path).count(QLatin1Char('\n')), 2);

        const QString marker = crashMarkerPath(logSettings().path);
        QFile::remove(marker);
        prepareCrashMarker(marker);
        writeCrashMarker("Fatal");
        QCOMPARE(QFile::permissions(marker) & kOthers, QFileDevice::Permissions());
        QFile::remove(marker);
        prepareCrashMarker(QString());
    }

    // Problem and crash reports attach the whole log: past its bound the oldest half
    // goes, and what stays begins with a whole line and ends with the newest.
    void logStaysBounded()
    {
        logSettings().maxBytes = 20000;
        const QString filler(80, QLatin1Char('x'));
        for (int i = 0; i < 1000; ++i) {
            customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("line %1 %2").arg(i).arg(filler));
            QVERIFY(QFileInfo(logSettings().path).size() <= logSettings().maxBytes);
        }
        const QString log = readAll(logSettings().path);
        QVERIFY(log.size() >= 20000 / 2 - 200);
        const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QLatin1Char('[')) && line.endsWith(filler), qPrintable(line));
        QVERIFY(lines.last().contains(QStringLiteral(" line 999 ")));
        QVERIFY(!log.contains(QStringLiteral(" line 0 ")));
        QCOMPARE(QFile::permissions(logSettings().path) & kOthers, QFileDevice::Permissions());
    }

    void echo()
    {
        // Standard output is the test's; only the file is checked here, the echo is
        // checked by the start-up tests on a child's output.
        logSettings().echo = true;
        customMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("both"));
        QVERIFY(readAll(logSettings().path).contains("[Warning] :0 - both"));
    }
};

QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
