#include "shell/loghandler.h"

#include "foundation/globals.h"
#include "shell/crashreport.h"
#include "shell/shelllog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogSettings& logSettings()
{
    static LogSettings settings;
    return settings;
}

QString maskSecrets(QString text)
{
    // The loopback server's key of this run, in the local URLs the views load.
    static const QString serverKey = Globals::internalServerKey();
    text.replace(serverKey, QStringLiteral("***"));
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

// The rest of `descriptor`'s file from `offset`, as far as it can be read.
QByteArray readFrom(int descriptor, qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

bool writeWhole(int descriptor, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// Opened for appending as the user's own file (0600), never through a link: in the
// disc edition the log lies in "PagoraCD", one of the user's private temporary folders
// (pgr::privateTempRoot), which is a name of the shared temporary folder when no other
// place can be had.
int openLog(const QByteArray& path)
{
    const int descriptor =
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return -1;
    struct stat facts = {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    // A log of an earlier version may be readable by others.
    if ((facts.st_mode & 077) != 0)
        ::fchmod(descriptor, S_IRUSR | S_IWUSR);
    return descriptor;
}

// Keeps the newest half of the log, from the first whole line on: the log goes
// whole into every problem and crash report.
void cutOldestHalf(const QByteArray& path, qint64 limit)
{
    const int source = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source < 0)
        return;
    struct stat facts = {};
    QByteArray kept;
    if (::fstat(source, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > limit / 2) {
        kept = readFrom(source, facts.st_size - limit / 2, limit / 2);
        const qsizetype lineEnd = kept.indexOf('\n');
        kept.remove(0, lineEnd + 1);
    }
    ::close(source);
    if (kept.isEmpty())
        return;
    const QByteArray part = path + ".part";
    ::unlink(part.constData());
    const int target = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0)
        return;
    const bool written = writeWhole(target, kept);
    ::close(target);
    if (!written || ::rename(part.constData(), path.constData()) != 0)
        ::unlink(part.constData());
}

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
    const QByteArray path = QFile::encodeName(settings.path);
    const int descriptor = path.isEmpty() ? -1 : openLog(path);
    if (descriptor < 0) {
        std::fputs("cannot write to debug file\n", stdout);
        std::fflush(stdout);
        return;
    }
    writeWhole(descriptor, bytes);
    struct stat facts = {};
    const bool tooLong = ::fstat(descriptor, &facts) == 0 && settings.maxBytes > 0 && facts.st_size > settings.maxBytes;
    ::close(descriptor);
    if (tooLong)
        cutOldestHalf(path, settings.maxBytes);
}

bool logOnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

namespace {
std::atomic<void (*)()> guiWarningWatch{nullptr};
} // namespace

void setGuiWarningWatch(void (*watch)())
{
    guiWarningWatch = watch;
}

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = formatLogLine(type, context, message, logSettings().level);
    if (line.isEmpty())
        return;
    // A fatal line is written before anything else can go wrong.
    logWriteLine(line);
    if (type == QtWarningMsg) {
        void (*watch)() = guiWarningWatch;
        if (watch && logOnGuiThread())
            watch();
        return;
    }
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
    // Never through a link, which would cut the file it points to.
    const int fd = ::open(crashMarker, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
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
    return logPath.isEmpty() ? QString() : logPath + QStringLiteral(".crash");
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
    const QFileInfo facts(markerPath);
    if (markerPath.isEmpty() || (!facts.exists() && !facts.isSymLink()))
        return false;
    QString reason;
    // A link is no marker of this program's: what it points to is not read.
    QFile marker(markerPath);
    if (!facts.isSymLink() && facts.isFile() && marker.open(QIODevice::ReadOnly))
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
