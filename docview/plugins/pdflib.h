#pragma once

// The program's small PDF layer over Qt Pdf: an open document, a failure type and the
// text search. The off-screen view that lays pages out and renders them is in
// pdflibview.h.

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <stdexcept>

class QPdfDocument;

namespace pgr::pdflib {

// Status codes carried by a library failure (0 is success and never thrown).
enum Status {
    StatusOk = 0,
    StatusFileNotFound = 1,
    StatusInvalidFormat = 2,
    StatusPassword = 3,
    StatusNoPages = 4,
    StatusBadPage = 5,
    StatusNoDocument = 6,
    StatusRenderFailed = 7,
    StatusUnknown = 99,
};

// A failed library call.
class Error : public std::runtime_error
{
public:
    Error(int status, const QString& message);
    int status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }
    // The message with the status code, as a log line tells the failure.
    QString fullMessage() const;

private:
    int m_status;
};

// Makes the library ready for use: the engine opens a small built-in document.
// Throws Error when it cannot.
void init();
// The library's version as a decimal number (the Qt Pdf version, major.minor).
double getVersion();

// One open PDF file. Page sizes are read once, on first use, and kept under a lock, so
// the render thread and the GUI thread never race on them; Qt Pdf guards every call into
// its engine with its own lock, so rendering and text queries may run on any thread.
class Document
{
public:
    // Opens the file; throws Error when it is missing, unreadable, truncated or has no pages.
    static std::shared_ptr<Document> open(const QString& path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    QString path() const { return m_path; }
    int pageCount() const { return m_pageCount; }
    // Page sides are taken within what PDF itself allows a page: from 3 to 14,400 points.
    static constexpr double kMinPageSide = 3;
    static constexpr double kMaxPageSide = 14400;

    // Size of a page (1-based) in points, its crop box as shown (page rotation applied),
    // each side brought within kMinPageSide and kMaxPageSide. Throws Error for a page
    // outside the document.
    QSizeF pageSize(int page) const;
    // Whether every page's size was read (see View::prepareNeighbours).
    bool allPageSizesKnown() const;
    bool hasPage(int page) const { return page >= 1 && page <= pageCount(); }

    // Renders a page (1-based) scaled to `pixels` to an opaque image (RGB32, the bytes of
    // opaque ARGB32); with a
    // valid `clip` (a part of that scaled page) only that part is rendered. A null
    // image on failure.
    QImage renderPage(int page, const QSize& pixels, const QRect& clip = QRect()) const;
    // The same as the engine gives it: the paper left transparent (ARGB32, not
    // premultiplied), for a caller that lays it on white paper itself (onWhitePaper).
    QImage renderPageOnClearPaper(int page, const QSize& pixels, const QRect& clip = QRect()) const;

    // The text of a page in reading order, as the engine indexes its characters. Read
    // from the engine once and then kept, so searches answer from memory.
    QString pageText(int page) const;
    // How many renders of this document, and measurings of the hits of pages on show, are
    // running now; a reader of page texts gives way to them (all take the engine's lock).
    int pageWorkRunning() const { return m_pageWork.load(); }
    // Boxes (points, origin top left, y down) of `length` characters from `start` on a page.
    QList<QRectF> textBoxes(int page, int start, int length) const;
    // Boxes (as textBoxes) of the hits of `pattern` on a page, one list per hit, for the
    // hits at `starts` (indices in pageText(), in reading order, as a plain search finds
    // them). All the hits of a page are measured in one pass of the engine, which costs
    // about what reading the page's text costs.
    QList<QList<QRectF>> hitBoxes(int page, const QString& pattern, const QList<int>& starts) const;
    // The boxes of every hit of `pattern` on a page (one list per hit, in reading order,
    // as a plain, case-insensitive search of pageText() finds them). Measured once and
    // kept for the last pattern asked, so that the view's render thread can measure the
    // pages it renders and whoever draws their hits then finds them ready.
    QList<QList<QRectF>> pageHitBoxes(int page, const QString& pattern) const;
    // Whether pageHitBoxes has the boxes of a page for `pattern` kept (it then asks
    // nothing of the engine).
    bool hasPageHitBoxes(int page, const QString& pattern) const;
    // Text between two points (points, origin top left, y down) of a page, with its boxes.
    QString selectText(int page, const QPointF& from, const QPointF& to, QList<QRectF>* boxes) const;

    // How many page texts and how many boxes of characters were asked of the engine so far
    // (the boxes of all the hits of a page count once); for tests and the benchmark.
    int pageTextReads() const { return m_pageTextReads.load(); }
    int textBoxReads() const { return m_textBoxReads.load(); }
    // The same for one page (1-based).
    int textBoxReads(int page) const;

private:
    Document() = default;
    QString m_path;
    std::unique_ptr<QPdfDocument> m_doc;
    int m_pageCount = 0;
    // Page sizes are read on first use (a long document opens at once) and kept.
    mutable QMutex m_sizeMutex;
    mutable QList<QSizeF> m_sizes;
    mutable int m_sizesKnown = 0;
    // Page texts once read (1-based page to text).
    mutable QMutex m_textMutex;
    mutable QHash<int, QString> m_texts;
    // Hit boxes of the last pattern asked (1-based page to boxes of each hit).
    mutable QMutex m_hitMutex;
    mutable QString m_hitPattern;
    mutable QHash<int, QList<QList<QRectF>>> m_hitBoxes;
    // Pages whose boxes a thread is measuring: another thread asking for one waits for
    // them instead of measuring the page again.
    mutable QSet<int> m_hitMeasuring;
    mutable QWaitCondition m_hitMeasured;
    mutable std::atomic<int> m_pageWork{0};
    mutable std::atomic<int> m_pageTextReads{0};
    mutable std::atomic<int> m_textBoxReads{0};
    mutable QMutex m_readsMutex;
    mutable QHash<int, int> m_textBoxReadsByPage;
    void countTextBoxRead(int page) const;
};

// A rendered page with transparent paper laid on white paper; opaque, as RGB32.
QImage onWhitePaper(QImage rendered);
// The same pixels as onWhitePaper, written straight into an opaque 32-bit image with the
// page's top-left corner at `at` (what falls outside `target` is left out): one pass over
// the page instead of a pass and a copy.
void layOnWhitePaper(const QImage& rendered, QImage& target, const QPoint& at);

// One quad of a search hit: four corners in page points (origin bottom left, y up).
struct Quad
{
    QPointF p[4];
};

struct Highlight
{
    int page = 0;
    QList<Quad> quads;
};

// Plain, case-insensitive, forward search of a document that stops at the end of
// every page and delivers the highlights of every hit.
class TextSearch
{
public:
    enum Mode { PageStop = 16, Highlight = 32 };
    enum Result { Done = 0, EndOfPage = 1, Found = 2 };

    // Pages -1 to -1 search the whole document.
    void begin(std::shared_ptr<Document> doc, const QString& pattern, int mode, int startPage = -1, int endPage = -1);
    // Runs to the next event; on Found, `match` and `highlights` describe the hit.
    Result run(QString* match, pdflib::Highlight* highlights);

private:
    std::shared_ptr<Document> m_doc;
    QString m_pattern;
    int m_mode = 0;
    int m_page = 0;
    int m_endPage = 0;
    int m_offset = 0;
    bool m_pageLoaded = false;
    QString m_text;
    // The boxes of every hit of the current page, measured at the first hit whose boxes
    // are asked for; the index of the page's next hit among them.
    QList<QList<QRectF>> m_pageBoxes;
    bool m_pageBoxesMeasured = false;
    int m_nextHit = 0;
};

} // namespace pgr::pdflib
