#pragma once

// Another process of the computer, as another local account runs one: a child forked
// from the test runs `body` with the write end of a pipe for its reports, as the
// account 65534 when the test runs as root. The parent reads the reports, one line
// each, while its own event loop (and so the program's server, say) runs.
//
//     OtherProcess other;
//     QVERIFY(other.start(&holdPort, &port));     // body(reportFd, &port) in the child
//     QCOMPARE(other.nextReport(10000), QByteArray("listening"));
//     ... the test acts while the other process holds on ...
//                                                   // the destructor ends the child
//
// The child of a process with threads may use nothing but system calls: no Qt, no
// allocation, no locks. A body prepares nothing itself; what it needs is made before
// start() and handed in through `argument`. It reports with report() and ends with
// _exit() (start() ends it so when the body returns).

#include <QByteArray>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace pgr::test {

class OtherProcess
{
public:
    using Body = void (*)(int report, const void* argument);

    OtherProcess() = default;
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    ~OtherProcess() { stop(); }

    bool start(Body body, const void* argument, bool asAnotherAccount = true)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        const bool root = ::geteuid() == 0;
        m_pid = ::fork();
        if (m_pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (m_pid == 0) {
            ::close(fds[0]);
            if (asAnotherAccount && root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            body(fds[1], argument);
            ::_exit(0);
        }
        ::close(fds[1]);
        m_read = fds[0];
        ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(m_read, QSocketNotifier::Read);
        return true;
    }

    // The next line the child reported, without its end; empty when the child ended
    // (or wrote nothing more) within `timeoutMs`.
    QByteArray nextReport(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const bool open = readAvailable();
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            const qint64 left = timeoutMs - waited.elapsed();
            if (!open || left <= 0)
                return {};
            // The notifier is level-triggered: what came since the read above wakes it too.
            QSignalSpy ready(m_notifier.get(), &QSocketNotifier::activated);
            ready.wait(int(left));
        }
    }

    // Ends the child (when it still runs) and waits for it.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        m_notifier.reset();
        if (m_read >= 0) {
            ::close(m_read);
            m_read = -1;
        }
    }

    // For the child: writes `line` and its end to the parent.
    static void report(int fd, const char* line)
    {
        const size_t size = std::strlen(line);
        (void)!::write(fd, line, size);
        (void)!::write(fd, "\n", 1);
    }
    // For the child: "<name> <value>" as a report.
    static void report(int fd, const char* name, long long value)
    {
        char text[64];
        size_t at = 0;
        for (const char* c = name; *c && at < 40; ++c)
            text[at++] = *c;
        text[at++] = ' ';
        char digits[24];
        size_t count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ull - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative)
            text[at++] = '-';
        while (count > 0)
            text[at++] = digits[--count];
        text[at] = '\0';
        report(fd, text);
    }

private:
    // Takes what the pipe holds; false once the child has closed its end.
    bool readAvailable()
    {
        if (m_read < 0)
            return false;
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(m_read, chunk, sizeof(chunk));
            if (got > 0) {
                m_buffer.append(chunk, got);
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EINTR);
        }
    }

    pid_t m_pid = -1;
    int m_read = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
};

} // namespace pgr::test
