/*
 * Reads page texts ahead of need: a single thread walks the pages from 1 up and calls pageText for
 * its effect on the document, ignoring the result. Each start makes a new atomic flag shared with
 * that thread, and stop raises it, waits and drops both.
 */
#include "pageview/pagetextloader.h"

#include "docview/plugins/pdflib.h"
#include "pageview/pageviewlog.h"

#include <QDebug>

#include <chrono>

PageTextLoader::~PageTextLoader()
{
    stop();
}

void PageTextLoader::start(std::shared_ptr<pgr::pdflib::Document> document)
{
    stop();
    if (!document)
        return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelled = cancel;
    // The thread holds the document itself: a view that drops it meanwhile loses nothing.
    thread.reset(QThread::create([document, cancel] {
        for (int page = 1; page <= document->pageCount() && !cancel->load(); ++page) {
            while (document->pageWorkRunning() > 0 && !cancel->load())
                QThread::msleep(2);
            if (cancel->load())
                break;
            // A page that throws is logged and passed over, so the pages after it are still read.
            try {
                document->pageText(page);
            } catch (const std::exception& error) {
                qCWarning(lcPageview) << "page text not read:" << document->path() << page << error.what();
            }
        }
    }));
    thread->setObjectName(QStringLiteral("PageTextLoader"));
    thread->start(QThread::LowestPriority);
}

void PageTextLoader::stop()
{
    if (cancelled)
        cancelled->store(true);
    if (thread) {
        // A pageText call under way is not interrupted, so this blocks until it returns; the
        // thread must have ended before reset deletes the QThread.
        thread->wait();
        thread.reset();
    }
    cancelled.reset();
}

bool PageTextLoader::finished() const
{
    return !thread || thread->isFinished();
}

bool PageTextLoader::wait(int milliseconds)
{
    return !thread || thread->wait(QDeadlineTimer(milliseconds));
}
