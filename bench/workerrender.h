#pragma once
// A raw Qt Pdf render asked of a thread of its own, as a viewer that keeps its GUI thread
// free renders: the worker sleeps between renders and the asking thread waits for the
// picture. The time runs from the request to the picture's arrival on the asking thread,
// so it holds what any threaded render pays besides the engine: the worker's wake-up and
// the speed of the processor the system gives it, which on a virtual machine may differ
// from the asking thread's by half.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPdfDocument>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace bench {

class WorkerRender
{
public:
    WorkerRender() : worker([this] { work(); }) {}
    ~WorkerRender()
    {
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_one();
        worker.join();
    }
    WorkerRender(const WorkerRender&) = delete;
    WorkerRender& operator=(const WorkerRender&) = delete;

    // Milliseconds from asking the worker for the pages `pages` (0-based) of `doc`, each at
    // the size `pixels` gives for its size in points, until the last picture is back on
    // this thread; -1 when the engine rendered nothing for one of them.
    double render(QPdfDocument& doc, const QList<int>& pages, const std::function<QSize(const QSizeF&)>& pixels)
    {
        QElapsedTimer timer;
        timer.start();
        {
            const std::lock_guard lock(mutex);
            job = [&doc, pages, pixels] {
                for (const int page : pages) {
                    if (doc.render(page, pixels(doc.pagePointSize(page))).isNull())
                        return false;
                }
                return true;
            };
            done = false;
        }
        wake.notify_one();
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
        const double ms = timer.nsecsElapsed() / 1e6;
        return rendered ? ms : -1;
    }

private:
    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return bool(job) || ending; });
            if (!job)
                return;
            const std::function<bool()> task = std::exchange(job, nullptr);
            lock.unlock();
            const bool ok = task();
            lock.lock();
            rendered = ok;
            done = true;
            finished.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::function<bool()> job;
    bool rendered = false;
    bool done = false;
    bool ending = false;
    std::thread worker;
};

} // namespace bench
