#include "docview/plugins/pdflibview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace pgr::pdflib {

namespace {

// Rendered pages kept for quick page turns and redraws: at most this many pages of the
// size being stored (the spread on show, the neighbours prepared on both sides and a few
// turned past), and never more than the budget in bytes. A reader going through a whole
// book then keeps the memory of a few spreads, not of every page read.
constexpr qint64 kCachePages = 12;
constexpr qint64 kCacheBudget = 160LL * 1024 * 1024;
// Small pages (thumbnails, previews) may take this much whatever their number, so that
// an owner that prepares several spreads ahead finds them all still there.
constexpr qint64 kCacheSmallPages = 8LL * 1024 * 1024;

// Buffers smaller than this (in pixels) are laid out by the render thread alone: laying
// such small pages takes less time than handing them to the finishing thread and
// waiting for it (thumbnails, small previews).
constexpr qint64 kHandOverPixels = 256LL * 256;

// How long the render thread stays awake for a render announced (View::expectRender):
// longer than opening a document takes before its first page is asked for.
constexpr int kStandByMs = 20;

// Priority of the preparations asked with View::prepare() on the render thread's queue:
// after the renders and the other preparations (0), which keep their order.
constexpr int kAnnouncedPriority = -1;

// Flags that change the pixels of a rendered page, part of its cache key.
enum RenderFlag { NoAntiAliasing = 1, NoImageSmoothing = 2 };

// Copies an opaque page into an opaque 32-bit image with its top-left corner at `at`
// (what falls outside `target` is left out).
void copyInto(const QImage& page, QImage& target, const QPoint& at)
{
    const QRect area = QRect(at, page.size()).intersected(target.rect());
    if (area.isEmpty())
        return;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(bits + y * stride + area.left() * 4, page.constScanLine(y - at.y()) + (area.left() - at.x()) * 4,
                    size_t(area.width()) * 4);
}

// Fills a part of an opaque 32-bit image (its pixels at `bits`, `stride` bytes a row).
void fillArea(uchar* bits, qsizetype stride, const QRect& area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), colour);
}

// The memory of the page pictures, kept when a picture goes for the next one. A
// picture is megabytes of memory, and memory fresh from the system is paid for once
// more on first touch, page by page, which costs many times the render itself on
// some systems; the allocator does not keep such blocks either (the picture on show
// outlives the render of the next one, so its memory is never the one at hand). At
// most kKeptPictureBytes of free blocks are kept.
class PictureMemory
{
public:
    // An opaque picture (RGB32) of `size` whose pixels are not set yet.
    static QImage take(const QSize& size)
    {
        const qsizetype stride = qsizetype(size.width()) * 4;
        const size_t bytes = size_t(stride) * size_t(size.height());
        if (size.isEmpty())
            return QImage(size, QImage::Format_RGB32);
        Block* block = instance().reuse(bytes);
        if (!block) {
            void* data = std::malloc(bytes);
            if (!data)
                return QImage(size, QImage::Format_RGB32);
            block = new Block{data, bytes};
        }
        return QImage(static_cast<uchar*>(block->data), size.width(), size.height(), stride, QImage::Format_RGB32,
                      &PictureMemory::giveBack, block);
    }
    // Frees every kept block.
    static void freeKept()
    {
        PictureMemory& memory = instance();
        QMutexLocker lock(&memory.mutex);
        for (Block* block : memory.kept) {
            std::free(block->data);
            delete block;
        }
        memory.kept.clear();
        memory.keptBytes = 0;
    }

private:
    struct Block
    {
        void* data;
        size_t bytes;
    };
    static constexpr size_t kKeptPictureBytes = 64u * 1024 * 1024;

    static PictureMemory& instance()
    {
        // Never deleted: a picture may go after the program's statics.
        static auto* memory = new PictureMemory;
        return *memory;
    }
    static void giveBack(void* info) { instance().keep(static_cast<Block*>(info)); }

    // The smallest kept block that holds `bytes` and is not more than twice as large.
    Block* reuse(size_t bytes)
    {
        QMutexLocker lock(&mutex);
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if ((*it)->bytes >= bytes && (*it)->bytes / 2 <= bytes &&
                (best == kept.end() || (*it)->bytes < (*best)->bytes))
                best = it;
        }
        if (best == kept.end())
            return nullptr;
        Block* block = *best;
        kept.erase(best);
        keptBytes -= block->bytes;
        return block;
    }
    void keep(Block* block)
    {
        QMutexLocker lock(&mutex);
        kept.push_back(block);
        keptBytes += block->bytes;
        // The blocks kept longest go first.
        while (keptBytes > kKeptPictureBytes && !kept.empty()) {
            Block* oldest = kept.front();
            kept.erase(kept.begin());
            keptBytes -= oldest->bytes;
            std::free(oldest->data);
            delete oldest;
        }
    }

    QMutex mutex;
    std::vector<Block*> kept;
    size_t keptBytes = 0;
};

QSize boundedBuffer(const QSize& size)
{
    return QSize(std::clamp(size.width(), 0, View::kMaxBufferSide), std::clamp(size.height(), 0, View::kMaxBufferSide));
}

QRect pixelRect(const QRectF& rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return QRect(left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top);
}

// A page on show in a render: where it lies in the buffer.
struct PageSlot
{
    int page;
    QRect target;  // the whole page, buffer pixels
    QRect visible; // the part of it in the buffer
};

// The pages of a layout that show in a buffer of `size`.
QList<PageSlot> pageSlots(const Layout& layout, const QSize& size)
{
    QList<PageSlot> onShow;
    for (const PagePlacement& place : layout.places) {
        // Only the part of the page that lies in the buffer is rendered.
        const QRect visible = pixelRect(place.rect).intersected(QRect(QPoint(0, 0), size));
        if (place.page != 0 && !visible.isEmpty())
            onShow.append({place.page, pixelRect(place.rect), visible});
    }
    return onShow;
}

// Whether a render lays its pages into a buffer of its own: unless one page fills the
// buffer and nothing is drawn over it (the page image is then the buffer).
bool composesPages(const QList<PageSlot>& onShow, const QSize& size, bool highlights)
{
    return !(onShow.size() == 1 && onShow.first().visible == QRect(QPoint(0, 0), size) && !highlights);
}

// Fills the background around the pages of a composed buffer: each page's place is
// written once, by its page.
void fillMargins(uchar* bits, qsizetype stride, const QSize& size, const QList<PageSlot>& onShow, QRgb background)
{
    QRegion margins(QRect(QPoint(0, 0), size));
    for (const PageSlot& slot : onShow)
        margins -= slot.visible;
    for (const QRect& area : margins)
        fillArea(bits, stride, area, background);
}

// The last page of a render laid into its place in the buffer (which it does not cross
// at the top), band after band of rows, by every thread that calls lay(). A thread that
// comes when every band is taken touches nothing, so it may come after the buffer is gone.
class LastPageBands
{
public:
    static constexpr int kRows = 32;

    // `page` is opaque, or on clear paper when `clearPaper`; `area` is its place in the
    // buffer of `size` (opaque 32-bit pixels at `bits`, `stride` bytes a row).
    LastPageBands(const QImage& page, uchar* bits, qsizetype stride, const QSize& size, const QRect& area,
                  bool clearPaper)
        : m_page(page), m_bits(bits), m_stride(stride), m_width(size.width()), m_area(area), m_clearPaper(clearPaper),
          m_rows(std::clamp(std::min(area.height(), size.height() - area.top()), 0, page.height())),
          m_count(area.top() >= 0 ? (m_rows + kRows - 1) / kRows : 0)
    {
    }

    void lay()
    {
        for (int band = m_next.fetch_add(1); band < m_count; band = m_next.fetch_add(1)) {
            layBand(band);
            m_done.fetch_add(1, std::memory_order_release);
        }
    }
    // Waits for the bands another thread took (a band is short: the wait yields).
    void waitUntilLaid() const
    {
        while (m_done.load(std::memory_order_acquire) < m_count)
            QThread::yieldCurrentThread();
    }

private:
    void layBand(int band) const
    {
        const int first = band * kRows;
        const int rows = std::min(kRows, m_rows - first);
        const QImage from(m_page.constScanLine(first), m_page.width(), rows, m_page.bytesPerLine(), m_page.format());
        QImage to(m_bits + qsizetype(m_area.top() + first) * m_stride, m_width, rows, m_stride, QImage::Format_RGB32);
        const QPoint at(m_area.left(), 0);
        if (m_clearPaper)
            layOnWhitePaper(from, to, at);
        else
            copyInto(from, to, at);
    }

    const QImage m_page;
    uchar* const m_bits;
    const qsizetype m_stride;
    const int m_width;
    const QRect m_area;
    const bool m_clearPaper;
    const int m_rows; // rows of the page that fall in the buffer
    const int m_count;
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
};

} // namespace

struct View::Job
{
    quint64 generation = 0;
    std::shared_ptr<Document> doc;
    LayoutParams params;
    Layout layout;
    QColor background;
    int flags = 0;
    QList<QRectF> highlights; // buffer pixels
    // The buffer of a render that composes its pages (composesPages), made by update(),
    // which fills its margins on the calling thread while the engine renders.
    QImage buffer;
    uchar* bufferBits = nullptr;
    qsizetype bufferStride = 0;
    std::atomic<bool> marginsFilled{false};
    QString search;        // whose hits are measured on the pages rendered or prepared
    QSet<int> searchPages; // the pages with hits of `search`

    bool hasHits(int page) const { return !search.isEmpty() && searchPages.contains(page); }
    RenderBeginProc beginProc = nullptr;
    void* beginData = nullptr;
    RenderFinishProc finishProc = nullptr;
    void* finishData = nullptr;
    ErrorReportProc errorProc = nullptr;
    void* errorData = nullptr;
    HitsMeasuredProc hitsProc = nullptr;
    void* hitsData = nullptr;
    PictureSoonProc soonProc = nullptr;
    void* soonData = nullptr;
    // The bands of the last page while they are laid, and whether the render made its
    // uncancelled finish call (set once, after it) or ended without a picture.
    std::shared_ptr<LastPageBands> lastPage;
    std::atomic<bool> handedOver{false};
    std::atomic<bool> over{false};
};

namespace {

// One thread that runs the tasks given to it in turn, by priority (higher first) and
// then in the order given. A task given to a thread that waits for work wakes it once
// the queue is unlocked: woken while the giver still held the lock, the thread would
// run at once on the giver's processor only to wait for that lock, and then wait there
// behind the giver until the system moves it (milliseconds on some machines).
class TaskThread
{
public:
    // A helper thread never takes the processor from the thread that gives it work: on
    // that thread's processor it waits for its turn, or for another processor, instead
    // of stopping the render it helps (the system may wake it on the giver's processor).
    explicit TaskThread(bool helper = false)
        : m_thread(QThread::create([this, helper] {
#ifdef SCHED_BATCH
              if (helper) {
                  const sched_param param{};
                  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
              }
#endif
              work();
          }))
    {
        m_thread->start();
    }
    // Runs the tasks still queued, then ends the thread.
    ~TaskThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread->wait();
    }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void start(std::function<void()> task, int priority = 0)
    {
        bool waiting = false;
        {
            const std::lock_guard lock(m_mutex);
            auto at = std::find_if(m_tasks.begin(), m_tasks.end(),
                                   [priority](const Task& queued) { return queued.priority < priority; });
            m_tasks.insert(at, Task{std::move(task), priority});
            waiting = m_waiting;
        }
        if (waiting)
            m_wake.notify_one();
    }
    // Returns once no task is queued or running.
    void waitForDone()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_tasks.empty() && !m_running; });
    }

private:
    struct Task
    {
        std::function<void()> run;
        int priority;
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_tasks.empty()) {
                m_running = false;
                m_done.notify_all();
                if (m_ending)
                    return;
                m_waiting = true;
                m_wake.wait(lock, [this] { return !m_tasks.empty() || m_ending; });
                m_waiting = false;
                continue;
            }
            std::function<void()> task = std::move(m_tasks.front().run);
            m_tasks.pop_front();
            m_running = true;
            lock.unlock();
            task();
            task = nullptr; // what the task holds goes on this thread, before it counts as done
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Task> m_tasks;
    bool m_running = false;
    bool m_waiting = false;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

struct View::Threads
{
    // Both threads are started at once and wait for work from then on.
    TaskThread render;
    TaskThread finishing{true};
};

namespace {

// Threads of closed views, and of View::warmUp(), waiting for the next view: starting a
// thread costs about as much as laying a page out, and a first render would wait for it.
// Ended with the application object (Qt is gone at exit); at most two pairs wait.
constexpr size_t kIdleThreads = 2;

} // namespace

struct View::IdleThreads
{
    QMutex mutex;
    std::vector<std::unique_ptr<Threads>> threads;

    static IdleThreads& instance()
    {
        static IdleThreads* idle = [] {
            auto* made = new IdleThreads;
            qAddPostRoutine([] {
                std::vector<std::unique_ptr<Threads>> ending;
                const QMutexLocker lock(&instance().mutex);
                ending.swap(instance().threads);
            });
            return made;
        }();
        return *idle;
    }
};

std::unique_ptr<View::Threads> View::takeIdleThreads()
{
    IdleThreads& idle = IdleThreads::instance();
    const QMutexLocker lock(&idle.mutex);
    if (idle.threads.empty())
        return {};
    std::unique_ptr<Threads> threads = std::move(idle.threads.back());
    idle.threads.pop_back();
    return threads;
}

void View::keepIdleThreads(std::unique_ptr<Threads> threads)
{
    IdleThreads& idle = IdleThreads::instance();
    const QMutexLocker lock(&idle.mutex);
    if (idle.threads.size() < kIdleThreads)
        idle.threads.push_back(std::move(threads));
}

void View::freeKeptPictureMemory()
{
    PictureMemory::freeKept();
}

void View::warmUp()
{
    IdleThreads& idle = IdleThreads::instance();
    {
        const QMutexLocker lock(&idle.mutex);
        if (!idle.threads.empty())
            return;
    }
    keepIdleThreads(std::make_unique<Threads>());
}

View::View()
{
    // The threads are running before the first render, which would otherwise wait for
    // them to start. On a single processor the render thread does the finishing work
    // itself (handing it over would only add waits for the other thread).
    m_finishingThread = QThread::idealThreadCount() > 1;
    m_threads = takeIdleThreads();
    if (!m_threads)
        m_threads = std::make_unique<Threads>();
}

View::~View()
{
    waitForRenders();
    // A finishing task may still be queued after its render ended (it then finds nothing
    // left to do); the next view gets the threads with nothing waiting.
    m_threads->finishing.waitForDone();
    keepIdleThreads(std::move(m_threads));
}

void View::waitForRenders()
{
    m_standingBy = false;
    ++m_generation;
    ++m_stops;
    m_threads->render.waitForDone();
}

void View::setDoc(std::shared_ptr<Document> doc)
{
    // The render thread may still hold the old document: let it finish first, so that
    // the document is released here on the calling thread. A view that never rendered
    // has nothing to wait for (its thread may still be starting).
    if (m_jobsStarted) {
        waitForRenders();
    } else {
        ++m_generation;
        ++m_stops;
    }
    m_doc = std::move(doc);
    m_currentPage = 1;
    m_selection = {};
    {
        QMutexLocker lock(&m_bufferMutex);
        m_rendered = QImage();
        m_buffer = QImage();
    }
    QMutexLocker lock(&m_cacheMutex);
    m_cache.clear();
    m_cacheBytes = 0;
}

void View::closeDoc()
{
    setDoc(nullptr);
}

void View::setPagePresentationMode(int mode)
{
    if (mode >= SinglePage && mode <= FacingContinuousCover)
        m_presentationMode = mode;
}

void View::setPageViewMode(int mode)
{
    if (mode >= FitPage && mode <= Zoom)
        m_viewMode = mode;
}

void View::setPageSpacing(int horizontalColumn, int, int, int)
{
    m_horizontalSpacing = std::max(0, horizontalColumn);
}

void View::setBackgroundColor(int r, int g, int b, int a)
{
    m_background = QColor(r & 0xff, g & 0xff, b & 0xff, a & 0xff);
}

bool View::setCurrentPage(int page)
{
    if (!m_doc || !m_doc->hasPage(page))
        return false;
    m_currentPage = page;
    return true;
}

void View::onSize(int width, int height)
{
    m_bufferSize = boundedBuffer(QSize(width, height));
}

void View::setRenderBeginProc(RenderBeginProc proc, void* data)
{
    m_beginProc = proc;
    m_beginData = data;
}

void View::setRenderFinishProc(RenderFinishProc proc, void* data)
{
    m_finishProc = proc;
    m_finishData = data;
}

void View::setErrorReportProc(ErrorReportProc proc, void* data)
{
    m_errorProc = proc;
    m_errorData = data;
}

void View::setHitsMeasuredProc(HitsMeasuredProc proc, void* data)
{
    m_hitsProc = proc;
    m_hitsData = data;
}

void View::setPictureSoonProc(PictureSoonProc proc, void* data)
{
    m_soonProc = proc;
    m_soonData = data;
}

bool View::takePictureSoon()
{
    std::shared_ptr<Job> job;
    {
        const QMutexLocker lock(&m_layingMutex);
        job = m_laying;
    }
    if (!job || job->generation != m_generation.load())
        return false;
    job->lastPage->lay();
    job->lastPage->waitUntilLaid();
    // What the render thread does between the last band and its finish call is short: a
    // wait longer than this means it was kept from running, and the picture comes as usual.
    const QDeadlineTimer limit(1);
    while (!job->over.load(std::memory_order_acquire) && !limit.hasExpired())
        QThread::yieldCurrentThread();
    return job->handedOver.load(std::memory_order_acquire);
}

Layout View::currentLayout() const
{
    if (!m_doc)
        return {};
    LayoutParams params;
    params.pageCount = m_doc->pageCount();
    params.currentPage = m_currentPage;
    params.presentationMode = m_presentationMode;
    params.viewMode = m_viewMode;
    params.buffer = m_bufferSize;
    params.verticalAlign = m_verticalAlign;
    params.horizontalSpacing = m_horizontalSpacing;
    const auto doc = m_doc;
    // A document's pages keep their sizes: the same parameters give the same layout.
    const auto sameDocument = [this, &doc] {
        return !m_layoutDoc.owner_before(doc) && !doc.owner_before(m_layoutDoc) && !m_layoutDoc.expired();
    };
    {
        const QMutexLocker lock(&m_layoutMutex);
        if (m_layoutParams && *m_layoutParams == params && sameDocument())
            return m_layout;
    }
    const Layout layout = computeLayout(params, [doc](int page) { return doc->pageSize(page); });
    const QMutexLocker lock(&m_layoutMutex);
    m_layoutParams = params;
    m_layoutDoc = doc;
    m_layout = layout;
    return layout;
}

const PagePlacement* View::placementFor(const Layout& layout, int page) const
{
    if (page < 1)
        page = m_currentPage;
    if (const PagePlacement* place = layout.find(page))
        return place;
    return layout.find(m_currentPage);
}

View::PageFrame View::frameOf(int page) const
{
    if (!m_doc)
        throw Error(StatusNoDocument, QStringLiteral("no document in the view"));
    if (page < 1)
        page = m_currentPage;
    const Layout layout = currentLayout();
    const PagePlacement* place = placementFor(layout, page);
    if (!place || layout.scale <= 0)
        throw Error(StatusBadPage, QStringLiteral("page %1 has no place in the view").arg(page));
    return {place->rect.topLeft(), layout.scale, m_doc->pageSize(page).height()};
}

QPointF View::convScreenPtToPagePt(const QPointF& screen, int page) const
{
    const PageFrame frame = frameOf(page);
    const double x = (screen.x() - frame.topLeft.x()) / frame.scale;
    const double yDown = (screen.y() - frame.topLeft.y()) / frame.scale;
    return QPointF(x, frame.height - yDown);
}

QPointF View::convPagePtToScreenPt(const QPointF& pagePt, int page) const
{
    const PageFrame frame = frameOf(page);
    const double yDown = frame.height - pagePt.y();
    return QPointF(frame.topLeft.x() + pagePt.x() * frame.scale, frame.topLeft.y() + yDown * frame.scale);
}

int View::getPageNumberFromScreenPt(const QPointF& screen) const
{
    const Layout layout = currentLayout();
    for (const PagePlacement& place : layout.places) {
        if (place.page != 0 && place.rect.contains(screen))
            return place.page;
    }
    return -1;
}

bool View::selectByStruct(int page1, const QPointF& pt1, int page2, const QPointF& pt2)
{
    Q_UNUSED(page2) // selections stay on the page where they start
    if (!m_doc)
        throw Error(StatusNoDocument, QStringLiteral("no document in the view"));
    if (page1 < 1)
        page1 = m_currentPage;
    if (!m_doc->hasPage(page1)) {
        m_selection = {};
        return false;
    }
    const double height = m_doc->pageSize(page1).height();
    Selection selection;
    selection.page = page1;
    selection.text = m_doc->selectText(page1, QPointF(pt1.x(), height - pt1.y()), QPointF(pt2.x(), height - pt2.y()),
                                       &selection.boxes);
    if (selection.text.isEmpty()) {
        m_selection = {};
        return false;
    }
    m_selection = selection;
    return true;
}

void View::clearSelection()
{
    m_selection = {};
}

Selection View::getSelection(int page) const
{
    if (page < 1 || page == m_selection.page)
        return m_selection;
    return {};
}

std::shared_ptr<View::Job> View::makeJob() const
{
    auto job = std::make_shared<Job>();
    job->doc = m_doc;
    job->params.pageCount = m_doc->pageCount();
    job->params.currentPage = m_currentPage;
    job->params.presentationMode = m_presentationMode;
    job->params.viewMode = m_viewMode;
    job->params.buffer = m_bufferSize;
    job->params.verticalAlign = m_verticalAlign;
    job->params.horizontalSpacing = m_horizontalSpacing;
    job->flags = (m_antiAliasing ? 0 : NoAntiAliasing) | (m_imageSmoothing ? 0 : NoImageSmoothing);
    job->search = m_searchOnShow;
    job->searchPages = m_searchPages;
    return job;
}

void View::expectRender()
{
    if (!m_finishingThread || m_standingBy.exchange(true))
        return;
    m_threads->render.start([this] {
        // Awake, yielding to any other thread that has work, until a render is asked
        // (it is queued behind this task and runs next) or the time is over.
        const QDeadlineTimer limit(kStandByMs);
        while (m_standingBy.load(std::memory_order_acquire) && !limit.hasExpired())
            QThread::yieldCurrentThread();
        m_standingBy = false;
    });
}

void View::update(bool)
{
    if (!m_doc)
        throw Error(StatusNoDocument, QStringLiteral("render without a document"));
    auto job = makeJob();
    job->layout = currentLayout();
    job->background = m_background;
    if (!m_selection.isEmpty()) {
        if (const PagePlacement* place = job->layout.find(m_selection.page)) {
            const double scale = job->layout.scale;
            for (const QRectF& box : m_selection.boxes)
                job->highlights.append(QRectF(place->rect.left() + box.left() * scale,
                                              place->rect.top() + box.top() * scale, box.width() * scale,
                                              box.height() * scale));
        }
    }
    job->beginProc = m_beginProc;
    job->beginData = m_beginData;
    job->finishProc = m_finishProc;
    job->finishData = m_finishData;
    job->errorProc = m_errorProc;
    job->errorData = m_errorData;
    job->hitsProc = m_hitsProc;
    job->hitsData = m_hitsData;
    job->soonProc = m_soonProc;
    job->soonData = m_soonData;
    const QSize size = job->params.buffer;
    const QList<PageSlot> onShow = pageSlots(job->layout, size);
    if (!size.isEmpty() && composesPages(onShow, size, !job->highlights.isEmpty())) {
        job->buffer = PictureMemory::take(size);
        job->bufferBits = job->buffer.bits();
        job->bufferStride = job->buffer.bytesPerLine();
    }
    job->generation = ++m_generation;
    m_jobsStarted = true;
    m_threads->render.start([this, job] { runJob(job); });
    m_standingBy = false;
    if (job->bufferBits) {
        // Here rather than on another thread while the engine renders: this thread is
        // running already, and a thread woken for it may share the processor of the render.
        fillMargins(job->bufferBits, job->bufferStride, size, onShow, job->background.rgb());
        job->marginsFilled.store(true, std::memory_order_release);
    }
}

void View::prepareNeighbours()
{
    if (!m_prefetch || !m_doc)
        return;
    auto job = makeJob();
    // The render on show keeps its generation: a newer update stops the preparation.
    job->generation = m_generation.load();
    m_jobsStarted = true;
    m_threads->render.start([this, job] { prefetch(job); });
    m_standingBy = false;
}

void View::prepare(int page, std::function<QSize(const QSizeF& pagePoints)> bufferSize)
{
    if (!m_doc || !m_doc->hasPage(page))
        return;
    auto job = makeJob();
    job->params.currentPage = page;
    job->generation = m_stops.load();
    m_jobsStarted = true;
    m_threads->render.start(
        [this, job, bufferSize = std::move(bufferSize)] {
            if (bufferSize)
                job->params.buffer = boundedBuffer(bufferSize(job->doc->pageSize(job->params.currentPage)));
            preparePages(job, job->params, [this, &job] { return job->generation != m_stops.load(); });
        },
        kAnnouncedPriority);
    m_standingBy = false;
}

void View::cancelRendering()
{
    ++m_generation;
    ++m_stops;
}

bool View::updateBuffer()
{
    QMutexLocker lock(&m_bufferMutex);
    if (m_rendered.isNull())
        return false;
    m_buffer = m_rendered;
    return true;
}

QImage View::getBuffer() const
{
    QMutexLocker lock(&m_bufferMutex);
    return m_buffer;
}

QImage View::cachedPage(const QString& key)
{
    QMutexLocker lock(&m_cacheMutex);
    auto it = m_cache.find(key);
    if (it == m_cache.end())
        return {};
    it->used = ++m_cacheClock;
    return it->image;
}

void View::storePage(const QString& key, const QImage& image)
{
    const qint64 bytes = image.sizeInBytes();
    if (bytes > kCacheBudget)
        return;
    const qint64 budget = std::min(kCacheBudget, std::max(bytes * kCachePages, kCacheSmallPages));
    QMutexLocker lock(&m_cacheMutex);
    if (m_cache.contains(key))
        return;
    // Drop the least recently used pages until the new one fits.
    while (m_cacheBytes + bytes > budget && !m_cache.isEmpty()) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->used < oldest->used)
                oldest = it;
        }
        m_cacheBytes -= oldest->image.sizeInBytes();
        m_cache.erase(oldest);
    }
    m_cache.insert(key, CacheEntry{image, ++m_cacheClock});
    m_cacheBytes += bytes;
}

QString View::pageKey(const Document* doc, int page, const QSize& pixels, const QRect& clip, int flags)
{
    return QStringLiteral("%1|%2|%3x%4|%5,%6,%7x%8|%9")
        .arg(quintptr(doc), 0, 16)
        .arg(page)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(clip.x())
        .arg(clip.y())
        .arg(clip.width())
        .arg(clip.height())
        .arg(flags);
}

QImage View::pageImage(const std::shared_ptr<Document>& doc, int page, const QSize& pixels, const QRect& clip,
                       int flags, bool* failed)
{
    const QString key = pageKey(doc.get(), page, pixels, clip, flags);
    QImage image = cachedPage(key);
    if (!image.isNull())
        return image;
    // The engine's picture goes as soon as it is laid on white paper, on this thread: the
    // next render's picture then takes its memory again.
    const QImage rendered = doc->renderPageOnClearPaper(page, pixels, clip);
    ++m_engineRenders;
    if (rendered.isNull()) {
        if (failed)
            *failed = true;
        return rendered;
    }
    image = PictureMemory::take(rendered.size());
    layOnWhitePaper(rendered, image, QPoint(0, 0));
    storePage(key, image);
    return image;
}

void View::runJob(const std::shared_ptr<Job>& job)
{
    auto cancelled = [this, &job] { return job->generation != m_generation.load(); };
    // Whoever waits for this render's picture (takePictureSoon) is told it ended.
    const auto endJob = [this, &job] {
        job->over.store(true, std::memory_order_release);
        const QMutexLocker lock(&m_layingMutex);
        if (m_laying == job)
            m_laying.reset();
    };
    const auto ended = qScopeGuard(endJob);
    auto finish = [&job](bool wasCancelled) {
        if (job->finishProc)
            job->finishProc(job->finishData, wasCancelled);
    };
    auto fail = [&job](const QString& message) {
        if (job->errorProc) {
            const QByteArray text = message.toUtf8();
            job->errorProc(text.constData(), job->errorData);
        }
    };
    if (cancelled()) {
        finish(true);
        return;
    }
    if (job->beginProc)
        job->beginProc(job->beginData);

    const QSize size = job->params.buffer;
    if (size.isEmpty()) {
        fail(QStringLiteral("empty render buffer"));
        return;
    }
    const QList<PageSlot> onShow = pageSlots(job->layout, size);
    const auto clipOf = [](const PageSlot& slot) { return slot.visible.translated(-slot.target.topLeft()); };

    QImage out;
    // The last page laid into the buffer by this thread: its key and place there.
    std::pair<QString, QRect> toCache;
    if (!job->bufferBits) {
        // One page that fills the buffer: the page image is the buffer.
        const PageSlot& slot = onShow.first();
        bool failed = false;
        out = pageImage(job->doc, slot.page, slot.target.size(), clipOf(slot), job->flags, &failed);
        if (failed) {
            fail(QStringLiteral("cannot render page %1 of %2").arg(slot.page).arg(job->doc->path()));
            return;
        }
    } else {
        // Pages and buffer are opaque RGB32; the caller of update() fills the background.
        // The finishing thread lays each page but the last into the buffer (on white
        // paper, in the same pass, when the engine rendered it) while the engine renders
        // the next one; every task it is given ends before the buffer goes out of this
        // scope. The pages rendered go to the cache as the buffer holds them.
        QImage* buffer = &job->buffer;
        QSemaphore laid;
        int tasks = 0;
        const auto waitForTasks = qScopeGuard([&] { laid.acquire(tasks); });
        const bool handOver = m_finishingThread && qint64(size.width()) * size.height() >= kHandOverPixels;
        const auto finishing = [this, handOver](std::function<void()> task) {
            if (handOver)
                m_threads->finishing.start(std::move(task));
            else
                task();
        };
        const QRgb background = job->background.rgb();
        uchar* const outBits = job->bufferBits;
        const qsizetype outStride = job->bufferStride;
        const auto lay = [](const QImage& image, bool clearPaper, QImage& target, const QPoint& at) {
            if (clearPaper)
                layOnWhitePaper(image, target, at);
            else
                copyInto(image, target, at);
        };
        for (qsizetype i = 0; i < onShow.size(); ++i) {
            if (cancelled()) {
                finish(true);
                return;
            }
            const PageSlot& slot = onShow.at(i);
            const QRect clip = clipOf(slot);
            const QString key = pageKey(job->doc.get(), slot.page, slot.target.size(), clip, job->flags);
            QImage image = cachedPage(key);
            const bool rendered = image.isNull();
            if (rendered) {
                image = job->doc->renderPageOnClearPaper(slot.page, slot.target.size(), clip);
                ++m_engineRenders;
                if (image.isNull()) {
                    fail(QStringLiteral("cannot render page %1 of %2").arg(slot.page).arg(job->doc->path()));
                    return;
                }
            }
            const QRect area(slot.visible.topLeft(), image.size());
            if (image.size() != slot.visible.size())
                fillArea(outBits, outStride, slot.visible, background); // the page does not cover its place
            if (i + 1 == onShow.size()) {
                // Nothing is left to render meanwhile: the last page is laid in bands of
                // rows, taken in turn by this thread and by the finishing thread once it
                // is free, so the buffer waits at most for one band of the other thread,
                // never for that thread to wake. It goes to the cache once the buffer is
                // on its way.
                auto bands = std::make_shared<LastPageBands>(image, outBits, outStride, size, area, rendered);
                if (handOver)
                    m_threads->finishing.start([bands] { bands->lay(); });
                if (job->soonProc) {
                    job->lastPage = bands;
                    {
                        const QMutexLocker lock(&m_layingMutex);
                        m_laying = job;
                    }
                    job->soonProc(job->soonData);
                }
                bands->lay();
                bands->waitUntilLaid();
                if (rendered)
                    toCache = {key, area};
                break;
            }
            finishing([this, buffer, image = std::move(image), rendered, key, area, lay, &laid] {
                lay(image, rendered, *buffer, area.topLeft());
                if (rendered)
                    storePage(key, buffer->copy(area));
                laid.release();
            });
            ++tasks;
        }
        laid.acquire(tasks);
        tasks = 0;
        // The margins are filled by then (the engine took longer than filling them).
        while (!job->marginsFilled.load(std::memory_order_acquire))
            QThread::yieldCurrentThread();
        out = std::move(job->buffer); // the one holder: painting over it copies nothing
        if (!job->highlights.isEmpty()) {
            QPainter painter(&out);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 110, 220, 90));
            for (const QRectF& box : job->highlights)
                painter.drawRect(box);
        }
    }
    if (cancelled()) {
        finish(true);
        return;
    }
    {
        QMutexLocker lock(&m_bufferMutex);
        m_rendered = out;
    }
    finish(false);
    job->handedOver.store(true, std::memory_order_release);
    endJob();
    // The picture's receiver may have been woken on this processor: it goes first, the
    // cache and the hits below can wait.
    QThread::yieldCurrentThread();
    if (!toCache.first.isEmpty())
        storePage(toCache.first, out.copy(toCache.second));

    // The hits of the search on show, once the picture is on its way: the engine has one
    // lock, and measuring them first kept the picture waiting. Whoever draws them is told.
    bool measured = false;
    for (const PageSlot& slot : onShow) {
        if (!job->hasHits(slot.page))
            continue;
        if (cancelled())
            return;
        job->doc->pageHitBoxes(slot.page, job->search);
        measured = true;
    }
    if (measured && job->hitsProc && !cancelled())
        job->hitsProc(job->hitsData);
}

void View::prefetch(const std::shared_ptr<Job>& job)
{
    LayoutParams params = job->params;
    const int current = params.currentPage;
    const int targets[] = {nextPageOnShow(current, params.pageCount, params.presentationMode),
                           previousPageOnShow(current, params.pageCount, params.presentationMode)};
    const auto doc = job->doc;
    const auto stopped = [this, &job] { return job->generation != m_generation.load(); };
    for (int target : targets) {
        if (target == 0)
            continue;
        params.currentPage = target;
        if (!preparePages(job, params, stopped))
            return;
    }
    for (int page = 1; page <= doc->pageCount() && !doc->allPageSizesKnown(); ++page) {
        if (job->generation != m_generation.load())
            return;
        doc->pageSize(page);
    }
}

bool View::preparePages(const std::shared_ptr<Job>& job, const LayoutParams& params,
                        const std::function<bool()>& stopped)
{
    const auto doc = job->doc;
    const Layout layout = computeLayout(params, [doc](int page) { return doc->pageSize(page); });
    for (const PagePlacement& place : layout.places) {
        if (stopped())
            return false;
        const QRect target = pixelRect(place.rect);
        const QRect visible = target.intersected(QRect(QPoint(0, 0), params.buffer));
        if (place.page == 0 || visible.isEmpty())
            continue;
        pageImage(doc, place.page, target.size(), visible.translated(-target.topLeft()), job->flags, nullptr);
        if (job->hasHits(place.page) && !stopped())
            doc->pageHitBoxes(place.page, job->search);
    }
    return true;
}

} // namespace pgr::pdflib
