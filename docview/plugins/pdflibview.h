#pragma once

// The off-screen view of the PDF layer: it lays the current page or spread out in a
// pixel buffer by its presentation and fit modes, renders it on its own thread, and
// converts between buffer pixels and page points.

#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdfliblayout.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>
#include <optional>

namespace pgr::pdflib {

// The text selected in the view and its boxes (points, origin top left, y down).
struct Selection
{
    int page = -1;
    QString text;
    QList<QRectF> boxes;
    bool isEmpty() const { return text.isEmpty(); }
};

class View
{
public:
    using RenderBeginProc = void (*)(void* data);
    using RenderFinishProc = void (*)(void* data, bool cancelled);
    using ErrorReportProc = void (*)(const char* message, void* data);
    using HitsMeasuredProc = void (*)(void* data);
    using PictureSoonProc = void (*)(void* data);

    // Buffers are never larger than this on either side; a larger request is reduced.
    static constexpr int kMaxBufferSide = 8192;

    View();
    // Cancels a running render and waits for it: no callback runs after this returns.
    ~View();
    // Starts a render thread and a finishing thread for the next view made, if none is
    // waiting already: a view takes its two threads from the ones left by closed views,
    // so a document view calls this when it is made and its first render finds them
    // running. Threads left over are ended when the application object goes.
    static void warmUp();
    // Frees the memory kept from gone pictures for the next ones (a seam for the
    // tests: the memory is the process's, and a test must not depend on the pictures
    // of the ones that ran before it).
    static void freeKeptPictureMemory();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void setDoc(std::shared_ptr<Document> doc);
    void closeDoc();
    std::shared_ptr<Document> getDoc() const { return m_doc; }

    void setPagePresentationMode(int mode);
    int getPagePresentationMode() const { return m_presentationMode; }
    void setPageViewMode(int mode);
    int getPageViewMode() const { return m_viewMode; }
    void setVerticalAlignment(int align) { m_verticalAlign = align; }
    void setHorizontalAlignment(int) {}
    void setPageSpacing(int horizontalColumn, int verticalColumn, int horizontalPad, int verticalPad);
    void setPageBorderVisibility(bool visible) { m_pageBorders = visible; }
    void setAntiAliasing(bool on) { m_antiAliasing = on; }
    void setImageSmoothing(bool on) { m_imageSmoothing = on; }
    void setRasterizerType(int type) { m_rasterizer = type; }
    void setTextSelectionMode(int mode) { m_textSelectionMode = mode; }
    void setBackgroundColor(int r, int g, int b, int a);
    QColor backgroundColor() const { return m_background; }

    // Pages are 1-based; a page outside the document is refused.
    bool setCurrentPage(int page);
    int getCurrentPage() const { return m_currentPage; }
    int getPageCount() const { return m_doc ? m_doc->pageCount() : 0; }
    void goToFirstPage() { setCurrentPage(1); }

    // Sets the buffer size in pixels (reduced to kMaxBufferSide on each side).
    void onSize(int width, int height);
    int getBufferWidth() const { return m_bufferSize.width(); }
    int getBufferHeight() const { return m_bufferSize.height(); }

    void setRenderBeginProc(RenderBeginProc proc, void* data);
    void setRenderFinishProc(RenderFinishProc proc, void* data);
    void setErrorReportProc(ErrorReportProc proc, void* data);
    // Called on the render thread when a render measured the hits of the search on show
    // on its pages (see setSearchOnShow), after its finish call.
    void setHitsMeasuredProc(HitsMeasuredProc proc, void* data);
    // Called on the render thread when a render's engine work is over and its last page
    // is being laid into its buffer, shortly before its finish call: the receiver of the
    // picture may wake meanwhile and call takePictureSoon().
    void setPictureSoonProc(PictureSoonProc proc, void* data);
    // On the thread that receives the pictures, once told a picture comes soon: lays the
    // rest of the current render's last page beside the render thread and returns true
    // once that render made its finish call (uncancelled), so that its picture can be
    // shown at once rather than when the call's own notice arrives. False at once when
    // no render is laying its last page, and after a short wait (a millisecond) when the
    // render thread is kept from finishing; the picture then comes as usual.
    bool takePictureSoon();

    // Tells the view that a render is asked for shortly (a document is being opened to be
    // shown): the render thread stays awake for it, for at most a few milliseconds, so that
    // it starts the render the moment it is asked rather than once the system wakes it.
    // Nothing on a single processor, where it would take the processor from the caller.
    void expectRender();
    // Starts a render of the current layout and returns at once. A newer update cancels
    // an older one; every update ends in exactly one finish call (cancelled or not) or
    // one error call, on the render thread. Throws Error without a document.
    void update(bool all = false);
    // Cancels the running or waiting render; it ends with a cancelled finish call.
    void cancelRendering();
    // Renders, on the render thread, the pages of the spreads before and after the
    // current layout into the page cache, so that turning to them needs no render, then
    // reads the sizes of the document's pages not known yet (the engine reads a size by
    // loading the page), so that a page turned to far away is laid out at once; a newer
    // update stops it between pages. Its owner asks once the page is on show, so that the
    // engine is free for whatever is drawn over the page meanwhile.
    void prepareNeighbours();
    // Renders, on the render thread once no render or other preparation waits, the pages
    // that show with `page` in the current presentation mode into the page cache, and
    // nothing else, so that an update that turns to `page` later finds its pages rendered.
    // The buffer is the current one, or the size `bufferSize` gives for the page's size in
    // points, worked out on the render thread (the engine reads a size by loading the
    // page: read there, it keeps no render waiting). Newer updates do not stop it (its
    // owner asks for those pages next); a new document, cancelRendering() or the view's
    // end do. The cache keeps a dozen pages of a size (a few megabytes of small ones): an
    // owner prepares a few spreads ahead, no more. Not bound to setPrefetch: for owners
    // that go through a document spread by spread.
    void prepare(int page, std::function<QSize(const QSizeF& pagePoints)> bufferSize = {});
    // With false, prepareNeighbours() does nothing.
    void setPrefetch(bool on) { m_prefetch = on; }
    // The pages rendered and the neighbouring pages prepared come with the boxes of the
    // hits of `pattern` measured (Document::pageHitBoxes), on the render thread, so that
    // drawing the hits of a page asks nothing of the engine: a render measures them once
    // its picture is on its way (the engine renders first: the picture never waits for
    // the hits) and then says so; a preparation measures them after each page.
    // Only `pages` (page numbers from 1) have hits. Empty pattern: no search on show.
    void setSearchOnShow(const QString& pattern, const QList<int>& pages)
    {
        m_searchOnShow = pattern;
        m_searchPages = QSet<int>(pages.cbegin(), pages.cend());
    }

    // Makes the result of the last finished render the buffer; false when there is none.
    bool updateBuffer();
    // The buffer: 4 bytes a pixel (B, G, R, A), rows without gaps, opaque; held as
    // RGB32, whose bytes are those of opaque ARGB32. Never written again once handed out.
    QImage getBuffer() const;

    // Buffer pixels (origin top left) to page points (origin bottom left, y up) of a page;
    // page -1 is the current page. A page off show is taken at the current page's place.
    QPointF convScreenPtToPagePt(const QPointF& screen, int page = -1) const;
    QPointF convPagePtToScreenPt(const QPointF& pagePt, int page = -1) const;
    // The page under a buffer point, or -1.
    int getPageNumberFromScreenPt(const QPointF& screen) const;
    // The layout the next render uses.
    Layout currentLayout() const;

    // Selects the text from one point to another (page points); true when text was selected.
    // The next render shows the selection highlighted.
    bool selectByStruct(int page1, const QPointF& pt1, int page2, const QPointF& pt2);
    void clearSelection();
    Selection getSelection(int page = -1) const;

    // Number of pages the engine rendered so far (not taken from the cache); for tests
    // and the benchmark.
    int enginePageRenders() const { return m_engineRenders.load(); }

private:
    struct Job;
    // A job for the current layout and settings (without generation and callbacks).
    std::shared_ptr<Job> makeJob() const;
    void runJob(const std::shared_ptr<Job>& job);
    // Prepares the spreads next to the job's layout and reads the unknown page sizes.
    void prefetch(const std::shared_ptr<Job>& job);
    // Renders the pages the layout of `params` shows into the page cache (and measures the
    // hits of the job's search on them) until `stopped` says so; false when it did.
    bool preparePages(const std::shared_ptr<Job>& job, const LayoutParams& params,
                      const std::function<bool()>& stopped);
    // The part `clip` of a page scaled to `pixels`, from the cache or the engine.
    QImage pageImage(const std::shared_ptr<Document>& doc, int page, const QSize& pixels, const QRect& clip, int flags,
                     bool* failed);
    static QString pageKey(const Document* doc, int page, const QSize& pixels, const QRect& clip, int flags);
    QImage cachedPage(const QString& key);
    void storePage(const QString& key, const QImage& image);
    const PagePlacement* placementFor(const Layout& layout, int page) const;
    // Where a page lies in the buffer: its top-left corner, pixels per point, its height in points.
    struct PageFrame
    {
        QPointF topLeft;
        double scale;
        double height;
    };
    PageFrame frameOf(int page) const;
    void waitForRenders();

    std::shared_ptr<Document> m_doc;
    int m_presentationMode = SinglePage;
    int m_viewMode = FitPage;
    int m_verticalAlign = 0;
    double m_horizontalSpacing = 0;
    bool m_pageBorders = false;
    bool m_antiAliasing = true;
    bool m_imageSmoothing = true;
    int m_rasterizer = 0;
    int m_textSelectionMode = 0;
    QColor m_background = QColor(255, 255, 255);
    int m_currentPage = 1;
    QSize m_bufferSize = QSize(800, 600);
    bool m_prefetch = true;
    QString m_searchOnShow;
    QSet<int> m_searchPages;
    Selection m_selection;

    RenderBeginProc m_beginProc = nullptr;
    void* m_beginData = nullptr;
    RenderFinishProc m_finishProc = nullptr;
    void* m_finishData = nullptr;
    ErrorReportProc m_errorProc = nullptr;
    void* m_errorData = nullptr;
    HitsMeasuredProc m_hitsProc = nullptr;
    void* m_hitsData = nullptr;
    PictureSoonProc m_soonProc = nullptr;
    void* m_soonData = nullptr;

    std::atomic<quint64> m_generation{0};
    // Moves on whatever stops the preparations too: a new document, a cancel, the end.
    std::atomic<quint64> m_stops{0};
    // A render or a preparation was ever started (closing waits only then).
    bool m_jobsStarted = false;
    // The render thread is awake for a render asked shortly (expectRender).
    std::atomic<bool> m_standingBy{false};
    std::atomic<int> m_engineRenders{0};
    // The layout last computed, with what it was computed from: the page's coordinates
    // are asked for many times between two changes of the view.
    mutable QMutex m_layoutMutex;
    mutable std::optional<LayoutParams> m_layoutParams;
    mutable std::weak_ptr<Document> m_layoutDoc;
    mutable Layout m_layout;
    // The render laying its last page (takePictureSoon), while it does.
    QMutex m_layingMutex;
    std::shared_ptr<Job> m_laying;
    mutable QMutex m_bufferMutex;
    QImage m_rendered; // last finished render, written by the render thread
    QImage m_buffer;   // what getBuffer() hands out

    struct CacheEntry
    {
        QImage image;
        quint64 used = 0;
    };
    QMutex m_cacheMutex;
    QHash<QString, CacheEntry> m_cache;
    qint64 m_cacheBytes = 0;
    quint64 m_cacheClock = 0;

    // The view's render thread and its finishing thread, which lays the rendered pages of
    // a render on white paper and into its buffer while the render thread renders the
    // next page; each one thread of a pool, kept by the view until it goes.
    struct Threads;
    std::unique_ptr<Threads> m_threads;
    struct IdleThreads;
    static std::unique_ptr<Threads> takeIdleThreads();
    static void keepIdleThreads(std::unique_ptr<Threads> threads);
    // Whether the finishing thread is used (more than one processor to run on).
    bool m_finishingThread = true;
};

} // namespace pgr::pdflib
