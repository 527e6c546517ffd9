#pragma once

// The program started in a child process of a test, on a private data root: the
// test binary runs itself again (or the real program) with an environment whose
// every folder lies inside a temporary folder, and reads back how the child
// ended, what it printed and what it logged.

#include "shell/startup.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <unistd.h>

namespace pgr::test {

// The steps of the program's own start (startupStepsPassed()) that a child passes, in
// this order, before its road's steps run: its first requests, the stored sign-in's
// resume and the library's sync come as at a user's start, and the steps run inside
// the program's event loop as the user's clicks do.
inline QStringList programStartSteps()
{
    return {QStringLiteral("application"), QStringLiteral("command line"), QStringLiteral("log"),
            QStringLiteral("graphics"),    QStringLiteral("database"),     QStringLiteral("pdf library"),
            QStringLiteral("main window"), QStringLiteral("library"),      QStringLiteral("window shown"),
            QStringLiteral("event loop")};
}

// The steps of programStartSteps() that this process's start did not pass in order.
inline QStringList missedStartSteps()
{
    const QStringList passed = startupStepsPassed();
    QStringList missed;
    qsizetype from = 0;
    for (const QString& step : programStartSteps()) {
        const qsizetype at = passed.indexOf(step, from);
        if (at < 0)
            missed << step;
        else
            from = at + 1;
    }
    return missed;
}

// What a child prints once it has made sure that it started as the program does.
inline constexpr char programStartMark[] = "STARTED AS THE PROGRAM";
// How a child ends whose start was not the program's.
inline constexpr int startMissedExit = 4;

// The program started in this child as main() starts it, through runPagora(), the
// `seams` being the only difference; the road's steps (seams.windowShown) run once the
// window shows, inside the event loop. Before them the child makes sure that its start
// passed every step of the program's: one that missed a step ends with startMissedExit
// and says which, and runs no step of the road.
inline int runProgramChild(int& argc, char** argv, StartupSeams seams)
{
    std::function<void(MainWindow&)> steps = std::move(seams.windowShown);
    seams.windowShown = [steps](MainWindow& window) {
        const QStringList missed = missedStartSteps();
        if (!missed.isEmpty()) {
            std::fprintf(stderr, "the child's start is not the program's: it missed \"%s\" (it passed \"%s\")\n",
                         qPrintable(missed.join(QStringLiteral("\", \""))),
                         qPrintable(startupStepsPassed().join(QStringLiteral("\", \""))));
            std::fflush(stderr);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(startMissedExit); });
            return;
        }
        std::printf("%s\n", programStartMark);
        std::fflush(stdout);
        if (steps)
            steps(window);
    };
    return runPagora(argc, argv, std::move(seams));
}

// A road's child: the program started with `argv` (its name and options) as runProgramChild()
// starts it, without the kernel's module list, and the road's `Steps` (a test object made
// of the window and the scripted answers to its boxes) run as a test once the window
// shows; the child's exit says whether every step passed.
template <typename Steps> int runRoadChild(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    char* name = argv[0];
    seams.windowShown = [&answers, name](MainWindow& window) {
        Steps steps(window, answers);
        char* testArgs[] = {name, nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return runProgramChild(argc, argv, seams);
}

struct ChildRun
{
    int exitCode = 0;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QString out;
    QString err;
};

// Runs `program` to its end (at most `timeout` ms; a child killed then ends with -1000).
inline ChildRun runProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                           int timeout = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        run.exitCode = -1000;
    }
    run.exitStatus = process.exitStatus();
    if (run.exitCode != -1000)
        run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The child started as the program does (runProgramChild()) and passed every step;
// otherwise its report is shown.
inline bool childPassed(const ChildRun& run)
{
    const bool started = run.out.contains(QLatin1String(programStartMark));
    const bool passed = started && run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
    if (!started)
        qWarning().noquote() << "the child did not start as the program does (runProgramChild())";
    if (!passed)
        qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
    return passed;
}

// The stroke's place a child reported (readingroad.h's reportStroke(): "STROKE x y
// w h", fractions of the page); empty when it reported none.
inline QList<double> reportedStroke(const ChildRun& run)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("STROKE ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) ([-\\d.]+)")).match(run.out);
    QList<double> values;
    for (int i = 1; match.hasMatch() && i <= 4; ++i)
        values << match.captured(i).toDouble();
    return values;
}

// Runs `program` to its end (at most `timeout` ms; a child killed then ends with
// -1000) while this process's event loop runs, so that its stand-ins answer. Once
// the child has printed `mark` (when given), `act` is called with it, once (to send
// it a signal, say).
inline ChildRun runProcessServingUntil(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment, const QByteArray& mark,
                                       const std::function<void(QProcess&)>& act, int timeout = 180000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ChildRun run;
    QByteArray out;
    bool acted = mark.isEmpty() || !act;
    const bool ended = QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            if (!acted && out.contains(mark)) {
                acted = true;
                act(process);
            }
            return process.state() == QProcess::NotRunning;
        },
        timeout);
    if (!ended) {
        process.kill();
        process.waitForFinished();
        run.exitCode = -1000;
    } else {
        run.exitCode = process.exitCode();
    }
    run.exitStatus = process.exitStatus();
    run.out = QString::fromLocal8Bit(out + process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
inline ChildRun runProcessServing(const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& environment, int timeout = 180000)
{
    return runProcessServingUntil(program, arguments, environment, {}, {}, timeout);
}

// An X server of a child's own (Xvfb, on a display number it finds free), for a road
// that needs a real display; it goes with this object.
class ChildDisplay
{
public:
    ChildDisplay() = default;
    ChildDisplay(const ChildDisplay&) = delete;
    ChildDisplay& operator=(const ChildDisplay&) = delete;
    ~ChildDisplay() { end(); }

    // False when Xvfb is not installed or did not start.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int ends[2];
        if (xvfb.isEmpty() || ::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        // The server writes the display it took into its descriptor 3.
        const int writeEnd = ends[1];
        m_server.setChildProcessModifier([writeEnd] {
            if (writeEnd == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(writeEnd, 3);
        });
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        ::close(ends[1]);
        QByteArray number;
        pollfd ready = {ends[0], POLLIN, 0};
        while (!number.contains('\n') && ::poll(&ready, 1, 20000) > 0) {
            char bytes[16];
            const ssize_t got = ::read(ends[0], bytes, sizeof(bytes));
            if (got <= 0)
                break;
            number.append(bytes, got);
        }
        ::close(ends[0]);
        if (!number.contains('\n')) {
            end();
            return false;
        }
        m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return true;
    }
    // ":<number>", for DISPLAY.
    QString name() const { return m_name; }
    // The server goes at once, as a computer shut down takes it.
    void end()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QString m_name;
};

// The seams of a child whose REST client talks to the stand-in at `api` (its main
// and fast roots, its "/ping"), with no graphics driver to ask lsmod about.
inline StartupSeams standInSeams(const QUrl& api)
{
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [api] {
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api;
        settings.fastRoot = api;
        settings.pingUrl = api.resolved(QUrl(QStringLiteral("/ping")));
        return settings;
    };
    return seams;
}

// A private data root for one child: every folder the program computes is in it, in
// dataRootsFolder(), but its temporary folder, which lies in the temporary folder.
class ChildRoot
{
public:
    ChildRoot() : m_dir(dataRootsFolder() + QStringLiteral("/child-XXXXXX"))
    {
        for (const char* name : {"home", "data", "config", "cache", "runtime"})
            QDir(m_dir.path()).mkpath(QLatin1String(name));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        // Offscreen unless the run asks for real windows (scripts/screenshots
        // runs the roads in an X server of its own).
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   qEnvironmentVariable("PGR_ROAD_PLATFORM", QStringLiteral("offscreen")));
        // Under the sanitizer the children still stop at a memory error, but their
        // exit is not checked for leaks (the whole program's QML view leaves Qt
        // Quick's pixmap store to after the check) and a fault is left to the
        // program's own handler or the default action: these tests compare how
        // the child ends.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty())
            env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0:handle_segv=0"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }
    QString path() const { return m_dir.path(); }
    QString tmpPath() const { return m_tmp.path(); }
    QString workingDir() const { return m_dir.filePath(QStringLiteral("data/Orvessa/PagoraX")); }
    QString logPath() const { return workingDir() + QStringLiteral("/debuglog.txt"); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = workingDir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Variables added to the child's environment.
    QMap<QString, QString> extra;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_tmp;
};

} // namespace pgr::test
