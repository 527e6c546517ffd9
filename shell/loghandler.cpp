#include "shell/loghandler.h"

#include "shell/crashreport.h"
#include "shell/shelllog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

LogSettings& logSettings()
{
    static LogSettings settings;
    return settings;
}

QString maskSecrets(QString text)
{
    // Cheap tests first: almost no line carries any of these.
    if (text.contains(QLatin1String("Bearer"), Qt::CaseInsensitive)) {
        static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[^\\s\"',;]+"),
                                               QRegularExpression::CaseInsensitiveOption);
        text.replace(bearer, QStringLiteral("\\1***"));
    }
    if (text.contains(QLatin1String("token="), Qt::CaseInsensitive)) {
        static const QRegularExpression token(QStringLiteral("((?:^|[?&\\s])[A-Za-z_]*token=)[^&\\s\"',;]+"),
                                              QRegularExpression::CaseInsensitiveOption);
        text.replace(token, QStringLiteral("\\1***"));
    }
    if (text.contains(QLatin1String("://")) && text.contains(QLatin1Char('@'))) {
        static const QRegularExpression password(QStringLiteral("(://[^/\\s:@\"']+:)[^/\\s@\"']+@"));
        text.replace(password, QStringLiteral("\\1***@"));
    }
    return text;
}

QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message, int level)
{
    const char* name = nullptr;
    switch (type) {
    case QtDebugMsg:
        if (level > 0)
            return {};
        name = "Debug";
        break;
    case QtInfoMsg:
        if (level > 1)
            return {};
        name = "Info";
        break;
    case QtWarningMsg:
        name = "Warning";
        break;
    case QtCriticalMsg:
        name = "Critical";
        break;
    case QtFatalMsg:
        name = "Fatal";
        break;
    }
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // One pass: a "%1" inside the message stays as it is.
    return QStringLiteral("[%1] [%2] %3:%4 - %5")
        .arg(time, QLatin1String(name), QString::fromUtf8(context.function ? context.function : ""),
             QString::number(context.line), maskSecrets(message));
}

namespace {

void logWriteLine(const QString& line)
{
    const LogSettings& settings = logSettings();
    const QByteArray bytes = line.toUtf8() + '\n';
    // A line on the console and the notice that follows it stay together when
    // several threads log at once (the analytics thread among them).
    static QMutex writing;
    QMutexLocker lock(&writing);
    if (settings.echo) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
    // One open, one write of the whole line and one close per line, so that lines
    // of different threads never mix.
    QFile file(settings.path);
    if (!settings.path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(bytes);
        file.close();
    } else {
        std::fputs("cannot write to debug file\n", stdout);
        std::fflush(stdout);
    }
}

bool logOnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = formatLogLine(type, context, message, logSettings().level);
    if (line.isEmpty())
        return;
    // A fatal line is written before anything else can go wrong.
    logWriteLine(line);
    if (type != QtFatalMsg)
        return;
    // The dialog is a window: only the GUI thread may build it. Elsewhere the marker
    // makes the next start report the crash.
    if (logOnGuiThread())
        CrashReport::run();
    else
        writeCrashMarker("Fatal");
}

namespace {

// Set when the marker path is prepared: a signal handler may only use what is
// ready before the signal arrives.
char crashMarker[4096] = {};

void crashWriteMarker(const char* reason, int signal)
{
    if (!crashMarker[0])
        return;
    const int fd = ::open(crashMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    char text[64];
    size_t length = 0;
    for (const char* c = reason; *c && length < 40; ++c)
        text[length++] = *c;
    if (signal > 0) {
        text[length++] = ' ';
        char digits[12];
        int count = 0;
        for (int n = signal; n > 0 && count < 11; n /= 10)
            digits[count++] = char('0' + n % 10);
        while (count > 0)
            text[length++] = digits[--count];
    }
    text[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, text, length);
    ::close(fd);
}

} // namespace

QString crashMarkerPath(const QString& logPath)
{
    return logPath + QStringLiteral(".crash");
}

void prepareCrashMarker(const QString& markerPath)
{
    const QByteArray path = QFile::encodeName(markerPath);
    if (size_t(path.size()) >= sizeof(crashMarker)) {
        qCWarning(lcShell) << "crash marker path too long, no marker will be written:" << markerPath;
        crashMarker[0] = 0;
        return;
    }
    std::memcpy(crashMarker, path.constData(), size_t(path.size()));
    crashMarker[path.size()] = 0;
}

void writeCrashMarker(const char* reason)
{
    crashWriteMarker(reason, 0);
}

void SignalHandler(int signal)
{
    // Only async-signal-safe calls here: the marker, then the default action.
    crashWriteMarker("Signal", signal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGSEGV, &action, nullptr);
}

bool reportPreviousCrash(const QString& markerPath, bool showDialog)
{
    QFile marker(markerPath);
    if (!marker.exists())
        return false;
    QString reason;
    if (marker.open(QIODevice::ReadOnly))
        reason = QString::fromUtf8(marker.read(64)).trimmed();
    marker.close();
    qCWarning(lcShell) << "The previous run ended abnormally:" << reason;
    // Removed first, so that a failing report cannot make every start report again.
    if (!QFile::remove(markerPath))
        qCWarning(lcShell) << "cannot remove the crash marker" << markerPath;
    if (showDialog)
        CrashReport::run();
    return true;
}
