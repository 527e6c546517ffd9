#include "foundation/sessionend.h"

#include "foundation/foundationlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace pgr {

namespace {

// An end asked while another waits for the windows.
struct QueuedEnd
{
    QString what;
    std::function<void()> end;
    std::function<void()> kept;
};

struct Screens
{
    SessionEnd::CloseWindows close;
    SessionEnd::SaveWindows save;
    SessionEnd::StoreWindows store;
    // The end whose windows are closing, and whether it has been answered (or dropped:
    // an answer that comes afterwards is not heard).
    bool running = false;
    QString runningWhat;
    std::shared_ptr<bool> answered;
    std::deque<QueuedEnd> queue;
    int answerWaitMs = SessionEnd::defaultAnswerWaitMs;
};

Screens& screens()
{
    static Screens installed;
    return installed;
}

// The next end asked meanwhile, once none waits for the windows.
void runNextQueued()
{
    Screens& installed = screens();
    if (installed.running || installed.queue.empty())
        return;
    QueuedEnd next = std::move(installed.queue.front());
    installed.queue.pop_front();
    qCInfo(lcFoundation).noquote() << "session end" << next.what << ": the end before it is over, it runs now";
    SessionEnd::run(next.what, std::move(next.end), std::move(next.kept));
}

} // namespace

void SessionEnd::setScreens(CloseWindows close, SaveWindows save, StoreWindows store)
{
    Screens& installed = screens();
    if (installed.running) {
        // The screens that were asked are going (the main window is destroyed): what
        // their end would do (open the next user's database, quit, read a file) has
        // no screens left to do it for, and must not run inside their teardown.
        qCWarning(lcFoundation).noquote()
            << "session end" << installed.runningWhat << "dropped: the screens it waited for are gone";
        if (installed.answered)
            *installed.answered = true;
        installed.running = false;
    }
    if (!installed.queue.empty()) {
        qCWarning(lcFoundation) << installed.queue.size() << "session ends asked meanwhile dropped with the screens";
        installed.queue.clear();
    }
    installed.answered.reset();
    installed.close = std::move(close);
    installed.save = std::move(save);
    installed.store = std::move(store);
}

void SessionEnd::storeWhatCanBeStored()
{
    // Taken first: a holder's store may install other screens (none does; the end's
    // order must not depend on it).
    const StoreWindows store = screens().store;
    if (store)
        store();
}

bool SessionEnd::running()
{
    return screens().running;
}

int SessionEnd::queued()
{
    return int(screens().queue.size());
}

int SessionEnd::answerWaitMs()
{
    return screens().answerWaitMs;
}

void SessionEnd::setAnswerWaitMs(int milliseconds)
{
    screens().answerWaitMs = milliseconds > 0 ? milliseconds : defaultAnswerWaitMs;
}

int SessionEnd::saveWaitMs()
{
    return answerWaitMs() + answerMarginMs;
}

void SessionEnd::run(const QString& what, std::function<void()> end, std::function<void()> kept)
{
    // Before any holder is asked to close (one may ask its user, and wait for ever), and
    // also when this end waits for another one that asks: what can be stored is stored.
    storeWhatCanBeStored();
    Screens& installed = screens();
    if (installed.running) {
        const bool asked = installed.runningWhat == what ||
                           std::any_of(installed.queue.cbegin(), installed.queue.cend(),
                                       [&what](const QueuedEnd& queued) { return queued.what == what; });
        if (asked) {
            // The user asked for it again (a second press of the window's close): the
            // first request stands for both.
            qCInfo(lcFoundation).noquote() << "session end" << what << "already asked: it is not queued again";
            if (kept)
                kept();
            return;
        }
        qCInfo(lcFoundation).noquote() << "session end" << what << "waits: another end waits for the windows to close";
        installed.queue.push_back(QueuedEnd{what, std::move(end), std::move(kept)});
        return;
    }
    if (!installed.close) {
        if (end)
            end();
        return;
    }
    qCInfo(lcFoundation).noquote() << "session end" << what << ": the windows save and close first";
    installed.running = true;
    installed.runningWhat = what;
    // The closer may answer at once, inside the call, or later; only the first answer counts.
    auto answered = std::make_shared<bool>(false);
    installed.answered = answered;
    const CloseWindows close = installed.close;
    close([what, end = std::move(end), kept = std::move(kept), answered](bool closed) {
        if (std::exchange(*answered, true))
            return;
        Screens& screensNow = screens();
        screensNow.running = false;
        screensNow.answered.reset();
        if (closed) {
            qCInfo(lcFoundation).noquote() << "session end" << what << ": every window has saved and closed";
            if (end)
                end();
        } else {
            qCInfo(lcFoundation).noquote() << "session end" << what << "not taken: a window stays open";
            if (kept)
                kept();
        }
        // An end the end itself started (a reset's sign-out) goes first.
        runNextQueued();
    });
}

void SessionEnd::saveOpenWindows(std::function<void()> then)
{
    const SaveWindows save = screens().save;
    if (!save) {
        if (then)
            then();
        return;
    }
    // The first of the windows' answer and the time limit goes on; the other is dropped.
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    auto finish = [done](bool inTime) {
        if (!*done)
            return;
        if (!inTime)
            qCWarning(lcFoundation) << "the open windows did not all save in time: what they stored is taken";
        const std::function<void()> next = std::exchange(*done, {});
        next();
    };
    if (QCoreApplication::instance()) {
        auto* limit = new QTimer(QCoreApplication::instance());
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, limit, [finish, limit] {
            limit->deleteLater();
            finish(false);
        });
        limit->start(saveWaitMs());
        const QPointer<QTimer> guard(limit);
        save([finish, guard] {
            if (guard)
                guard->deleteLater();
            finish(true);
        });
        return;
    }
    save([finish] { finish(true); });
}

bool SessionEnd::saveOpenWindowsAndWait(int withinMs)
{
    if (!screens().save)
        return true;
    auto state = std::make_shared<int>(0); // 0 waiting, 1 saved, 2 left
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    screens().save([state, waiting] {
        if (*state == 0)
            *state = 1;
        if (waiting)
            waiting->quit();
    });
    if (*state == 0) {
        QTimer::singleShot(withinMs > 0 ? withinMs : saveWaitMs(), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool saved = *state == 1;
    *state = 2;
    if (!saved)
        qCWarning(lcFoundation) << "the open windows did not all save in time: what they stored is taken";
    return saved;
}

} // namespace pgr
