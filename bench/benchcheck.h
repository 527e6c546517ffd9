#pragma once
// A benchmark's figures stand only on right answers. Every answer a benchmark gets (the
// page it timed is the page it meant, the rows are stored, the file's bytes arrived, the
// picture shows) passes check(), which says on standard error what was wrong; what the
// benchmark prints (print() and figure()) is held until finish(), which writes it out
// when every check passed and otherwise writes none of it and gives the exit status of
// a failed run (scripts/bench shows the benchmark as failed).
//
// watchLog() adds a net for the engines' own errors, which no answer may show: a page's
// uncaught script error, a database the program could not use. They count as wrong
// answers. What the net lets pass, as seen in the benchmarks' logs:
// - "XDG_RUNTIME_DIR not set": the environment of a run as root;
// - "This plugin does not support propagateSizeHints()", "No suitable graphics backend
//   found": the offscreen platform, drawing in software, as in the tests;
// - "QMetaObject::connectSlotsByName: No matching signal for ...": a widget's slots
//   whose names look like automatic connections, said once as the widget is built;
// - "QFont::setPixelSize: Pixel size <= 0 (0)": a text that asks for a font of no size,
//   among the hostile texts a guard is measured on;
// - the program's own debug and info lines (it logs its queries' failures among them at
//   debug level, where the benchmarks keep them off: what they cost would be timed).
//
// PGR_BENCH_SPOIL set in the environment asks a benchmark that knows how to spoil its
// own answers (a broken input, a missing file) to do so: the check that its run then
// fails and prints no figure (bench.wronganswers).

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace detail {

struct Verdict
{
    std::atomic<int> wrong = 0; // the engines log from their own threads too
    QByteArray held;
    bool finished = false;
    QtMessageHandler previous = nullptr;
    bool quiet = false;
};

// Never destroyed: the check at exit (FinishAtExit) reads it after the statics go.
inline Verdict& verdict()
{
    static Verdict* state = new Verdict;
    return *state;
}

inline QByteArray formatted(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    QByteArray text(size > 0 ? size : 0, Qt::Uninitialized);
    if (size > 0)
        std::vsnprintf(text.data(), size_t(size) + 1, format, args);
    return text;
}

// Says what was wrong, the first few times: a check in a loop of thousands would
// bury the log; finish() gives the count.
inline void wrongAnswer(const QByteArray& what)
{
    constexpr int kShown = 20;
    const int number = ++verdict().wrong;
    if (number <= kShown)
        std::fprintf(stderr, "wrong answer: %s\n", what.constData());
    if (number == kShown)
        std::fprintf(stderr, "wrong answer: (the next ones are counted, not shown)\n");
    std::fflush(stderr);
}

// The engines' errors that are wrong answers, found in a message or in a line of a
// program's log as the engines word them: the web engine's console ("js: Uncaught
// ReferenceError: ..."), also as the program's pages pass a console error on
// ("Console error:  Uncaught ..."); Qt's SQL module ("QSqlQuery::prepare: database not
// open", "QSqlQuery::exec: ...").
inline bool engineError(const QString& text)
{
    // Kept to the end: an engine's thread may still log while the statics go.
    static const auto* errors =
        new QRegularExpression(QStringLiteral("(^|[\\s:])Uncaught |QSqlQuery::|database not open"));
    return errors->match(text).hasMatch();
}

inline void watch(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Verdict& state = verdict();
    // The engines say their errors as warnings or worse; the debug lines (thousands in
    // some runs, timed) are not looked at.
    if (type != QtDebugMsg && type != QtInfoMsg && engineError(message)) {
        const QByteArray category = context.category ? QByteArray(context.category) + ": " : QByteArray();
        wrongAnswer("the log says \"" + category + message.toUtf8() + '"');
        return;
    }
    // Quiet: the program's log lines would only measure the terminal; its errors show.
    if (state.quiet && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (state.previous)
        state.previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace detail

enum class LogEcho { All, ErrorsOnly };

// Counts the engines' errors (see above) as wrong answers from now on; with
// `ErrorsOnly`, the other lines below critical are not written.
inline void watchLog(LogEcho echo = LogEcho::All)
{
    detail::Verdict& state = detail::verdict();
    state.quiet = echo == LogEcho::ErrorsOnly;
    const QtMessageHandler previous = qInstallMessageHandler(&detail::watch);
    if (previous != &detail::watch)
        state.previous = previous;
}

// The lines of `output` (a program's log, a child's output) that show an engine's error.
inline QList<QByteArray> engineErrorLines(const QByteArray& output)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : output.split('\n')) {
        if (detail::engineError(QString::fromUtf8(line)))
            lines << line;
    }
    return lines;
}

// Whether `ok`; when not, says on standard error what was wrong (`what`, a printf
// format), and the run prints no figure.
[[gnu::format(printf, 2, 3)]] inline bool check(bool ok, const char* what, ...)
{
    if (ok)
        return true;
    va_list args;
    va_start(args, what);
    const QByteArray text = detail::formatted(what, args);
    va_end(args);
    detail::wrongAnswer(text);
    return false;
}

// The number of wrong answers so far.
inline int wrongAnswers()
{
    return detail::verdict().wrong;
}

// Holds a line of the benchmark's report (a printf format) until finish().
[[gnu::format(printf, 1, 2)]] inline void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    detail::verdict().held += detail::formatted(format, args);
    va_end(args);
}

// Whether the benchmark was asked to spoil its answers (PGR_BENCH_SPOIL).
inline bool spoiled()
{
    return qEnvironmentVariableIsSet("PGR_BENCH_SPOIL");
}

// The end of a run: everything held, when every answer was right (0); otherwise nothing
// of it and 1.
inline int finish()
{
    detail::Verdict& state = detail::verdict();
    state.finished = true;
    const int wrong = state.wrong;
    if (wrong > 0) {
        std::fprintf(stderr, "no figure: %d wrong answer%s\n", wrong, wrong == 1 ? "" : "s");
        std::fflush(stderr);
        state.held.clear();
        return 1;
    }
    std::fwrite(state.held.constData(), 1, size_t(state.held.size()), stdout);
    std::fflush(stdout);
    state.held.clear();
    return 0;
}

namespace detail {

// A benchmark that returns from main without finish() is finished as it exits: its
// report shows only when every answer was right, and a wrong one fails the run.
struct FinishAtExit
{
    ~FinishAtExit()
    {
        if (verdict().finished)
            return;
        const int code = finish();
        if (code != 0)
            std::_Exit(code);
    }
};
inline FinishAtExit finishAtExit;

} // namespace detail

// A run that cannot go on: says why, and ends as a failed run (no figure).
[[gnu::format(printf, 1, 2)]] inline int fail(const char* why, ...)
{
    va_list args;
    va_start(args, why);
    const QByteArray text = detail::formatted(why, args);
    va_end(args);
    detail::wrongAnswer(text);
    return finish();
}

} // namespace bench
