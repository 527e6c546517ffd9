#include "shell/systemend.h"

#include "foundation/sessionend.h"
#include "shell/loghandler.h"
#include "shell/mainwindow.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

// The pipe's end the handler writes to; -1 while no SystemEnd holds the signals.
volatile sig_atomic_t endSignalPipe = -1;

// Nothing but async-signal-safe calls: one byte, the signal's number, into the pipe.
void onEndSignal(int signal)
{
    const int saved = errno;
    const int pipe = endSignalPipe;
    if (pipe >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(pipe, &number, 1);
    }
    errno = saved;
}

constexpr int endSignals[] = {SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(endSignals)];
int endPipe[2] = {-1, -1};

SystemEnd* holder = nullptr;

// libxcb's own test of the connection, from the library the X plug-in has loaded (the
// program does not link it: without the plug-in there is no connection to test).
using ConnectionHasError = int (*)(xcb_connection_t*);
ConnectionHasError connectionHasError()
{
    static const ConnectionHasError found = [] {
        void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<ConnectionHasError>(::dlsym(library, "xcb_connection_has_error")) : nullptr;
    }();
    return found;
}

} // namespace

SystemEnd::SystemEnd(MainWindow& window) : m_window(&window)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(endWaitMs);
    connect(&m_deadline, &QTimer::timeout, this, &SystemEnd::giveUp);

    if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemEnd::readSignals);
        endSignalPipe = endPipe[1];
        for (size_t i = 0; i < std::size(endSignals); ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof(action));
            action.sa_handler = onEndSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(endSignals[i], &action, &previousActions[i]);
        }
    } else {
        qCWarning(lcShell) << "no pipe for the system's requests to end:" << std::strerror(errno)
                           << "; SIGTERM and SIGHUP end the program at once";
    }

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &SystemEnd::saveForTheSessionManager,
                Qt::DirectConnection);

    holder = this;
    setGuiWarningWatch([] {
        if (holder)
            holder->checkDisplay();
    });
}

SystemEnd::~SystemEnd()
{
    setGuiWarningWatch(nullptr);
    holder = nullptr;
    if (endPipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &previousActions[i], nullptr);
    endSignalPipe = -1;
    delete m_notifier;
    ::close(endPipe[0]);
    ::close(endPipe[1]);
    endPipe[0] = endPipe[1] = -1;
}

bool SystemEnd::displayConnectionBroken()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const ConnectionHasError hasError = connection ? connectionHasError() : nullptr;
    return hasError && hasError(connection) != 0;
}

void SystemEnd::readSignals()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    while ((got = ::read(endPipe[0], numbers, sizeof(numbers))) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            endAsked(numbers[i]);
    }
}

void SystemEnd::endAsked(int signal)
{
    if (m_signal != 0) {
        qCInfo(lcShell) << "the system asks again to end (signal" << signal << "): the end asked first goes on";
        return;
    }
    m_signal = signal;
    qCInfo(lcShell) << "the system asks the program to end (signal" << signal << "): it quits as when closed";
    m_deadline.start();
    if (m_window)
        m_window->quitAsAsked();
}

void SystemEnd::giveUp()
{
    qCWarning(lcShell) << "the end the system asked for is not over after" << endWaitMs
                       << "ms: the program ends now (signal" << m_signal << ")";
    // A holder's question may be what holds the end (a map whose editor ended, asking its
    // user, while nobody is there to answer): what every holder can store without asking
    // goes into the user's database first, as typed up to now.
    pgr::SessionEnd::storeWhatCanBeStored();
    // The default action, as before the end was asked: what has not been stored by now
    // is lost, as it would have been at once.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(m_signal, &action, nullptr);
    ::raise(m_signal);
}

void SystemEnd::saveForTheSessionManager(QSessionManager& manager)
{
    Q_UNUSED(manager);
    // Before a log-out, or only a checkpoint of the session: the windows save and stay.
    qCInfo(lcShell) << "the session manager asks the program to save its data";
    // What needs no answer of anyone is in before any holder waits for one.
    pgr::SessionEnd::storeWhatCanBeStored();
    // Within the time a desktop gives, not the longer one an export waits for a map.
    if (!pgr::SessionEnd::saveOpenWindowsAndWait(endWaitMs))
        qCWarning(lcShell) << "the open windows did not all save for the session manager";
}

void SystemEnd::checkDisplay()
{
    // Once, on the GUI thread, where the X plug-in handles its connection.
    if (m_displayGone || QThread::currentThread() != thread() || !displayConnectionBroken())
        return;
    m_displayGone = true;
    // The X plug-in ends the process once this warning returns, and any turn of an
    // event loop would end it sooner: the end runs now, as far as it runs without
    // waiting. (Lines logged meanwhile go to standard error: Qt gives a message
    // handler no messages of its own.)
    customMessageHandler(QtWarningMsg, QMessageLogContext(),
                         QStringLiteral("the display has gone: the program quits as when closed, at once"));
    if (m_window)
        m_window->quitAsAsked();
}
