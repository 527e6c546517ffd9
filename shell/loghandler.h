#pragma once

#include <QString>
#include <QtGlobal>

// The log: every message of the program, from any thread, passes through
// customMessageHandler, which stamps it with the local time and its level, drops
// the levels below the log level, appends the line to the log file and, when
// asked, echoes it on standard output. The line format is fixed: problem and crash
// reports attach the file.

// The values start-up owns and the handler reads.
struct LogSettings
{
    // 0 writes everything, 1 drops Debug, 2 drops Debug and Info.
    int level = 1;
    // The log file ("debuglog.txt"); set before the handler is installed. It is
    // opened without following links and made readable by the user alone.
    QString path;
    // Past this size the oldest half of the log is cut away (0: no bound): problem
    // and crash reports attach the whole file.
    qint64 maxBytes = 4 * 1024 * 1024;
    // Lines are also written to standard output.
    bool echo = false;
};
LogSettings& logSettings();

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Runs after each warning the handler has written on the GUI thread (null: none). Qt's
// X plug-in tells of a broken connection to the display only so, by a warning right
// before it ends the process: SystemEnd watches it.
void setGuiWarningWatch(void (*watch)());

// The line the handler writes for a message, without its line end; empty when the
// level drops it. Secrets are masked: a bearer token, a "token" query item, the
// password of an address and the loopback server's key of this run.
QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message, int level);
QString maskSecrets(QString text);

// A segmentation fault: SignalHandler writes a marker file beside the log (its path
// fixed when the handler is installed, as nothing else can be done safely inside a
// signal handler) and lets the default action end the process by the signal. The
// next start finds the marker, logs it, runs the crash-report path once and
// removes it.
void prepareCrashMarker(const QString& markerPath);
void installSignalHandler();
void SignalHandler(int signal);
// The marker beside the log file `logPath`.
QString crashMarkerPath(const QString& logPath);
// Writes the marker now (a fatal message off the GUI thread).
void writeCrashMarker(const char* reason);
// When the marker exists: logs it, removes it and, with `showDialog`, runs the
// crash-report path. True when there was one.
bool reportPreviousCrash(const QString& markerPath, bool showDialog);
