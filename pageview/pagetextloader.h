#pragma once

#include <QThread>

#include <atomic>
#include <memory>

namespace pgr::pdflib {
class Document;
}

// Reads the texts of every page of an open PDF once, on a thread of its own at low
// priority, so that searches answer from memory: the document keeps each page's text
// once read, and a search that comes early reads only the pages not done yet. The
// reader gives way to page renders and to the measuring of the hits of the pages on show
// (they share the engine's lock): it reads one page at a time and waits while they run.
class PageTextLoader
{
public:
    PageTextLoader() = default;
    ~PageTextLoader();
    PageTextLoader(const PageTextLoader&) = delete;
    PageTextLoader& operator=(const PageTextLoader&) = delete;

    // Starts reading the document's texts; a reading under way is stopped first.
    void start(std::shared_ptr<pgr::pdflib::Document> document);
    // Stops the reading and waits for its thread.
    void stop();
    // True once every page's text is held (or nothing was started).
    bool finished() const;
    // Waits until the reading has ended; false on time-out.
    bool wait(int milliseconds);

private:
    std::unique_ptr<QThread> thread;
    std::shared_ptr<std::atomic<bool>> cancelled;
};
