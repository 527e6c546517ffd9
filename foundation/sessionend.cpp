#include "foundation/sessionend.h"

#include "foundation/foundationlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace pgr {

namespace {

struct Screens
{
    SessionEnd::CloseWindows close;
    SessionEnd::SaveWindows save;
    // The end whose windows are closing.
    bool running = false;
};

Screens& screens()
{
    static Screens installed;
    return installed;
}

} // namespace

void SessionEnd::setScreens(CloseWindows close, SaveWindows save)
{
    screens().close = std::move(close);
    screens().save = std::move(save);
}

bool SessionEnd::running()
{
    return screens().running;
}

void SessionEnd::run(const QString& what, std::function<void()> end, std::function<void()> kept)
{
    Screens& installed = screens();
    if (installed.running) {
        qCInfo(lcFoundation).noquote() << "session end" << what
                                       << "not taken: another end waits for the windows to close";
        if (kept)
            kept();
        return;
    }
    if (!installed.close) {
        if (end)
            end();
        return;
    }
    qCInfo(lcFoundation).noquote() << "session end" << what << ": the windows save and close first";
    installed.running = true;
    // The closer may answer at once, inside the call, or later; only the first answer counts.
    auto answered = std::make_shared<bool>(false);
    const CloseWindows close = installed.close;
    close([what, end = std::move(end), kept = std::move(kept), answered](bool closed) {
        if (std::exchange(*answered, true))
            return;
        screens().running = false;
        if (closed) {
            qCInfo(lcFoundation).noquote() << "session end" << what << ": every window has saved and closed";
            if (end)
                end();
            return;
        }
        qCInfo(lcFoundation).noquote() << "session end" << what << "not taken: a window stays open";
        if (kept)
            kept();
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
        limit->start(saveWaitMs);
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

bool SessionEnd::saveOpenWindowsAndWait()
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
        QTimer::singleShot(saveWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool saved = *state == 1;
    *state = 2;
    if (!saved)
        qCWarning(lcFoundation) << "the open windows did not all save in time: what they stored is taken";
    return saved;
}

} // namespace pgr
