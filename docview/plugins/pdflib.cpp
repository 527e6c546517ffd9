#include "docview/plugins/pdflib.h"

#include "docview/docviewlog.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QPolygonF>
#include <QScopeGuard>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>

namespace pgr::pdflib {

Error::Error(int status, const QString& message) : std::runtime_error(message.toStdString()), m_status(status) {}

QString Error::fullMessage() const
{
    return QStringLiteral("PDF library error %1: %2").arg(m_status).arg(message());
}

namespace {

int statusOf(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        return StatusOk;
    case QPdfDocument::Error::FileNotFound:
        return StatusFileNotFound;
    case QPdfDocument::Error::InvalidFileFormat:
    case QPdfDocument::Error::DataNotYetAvailable:
        return StatusInvalidFormat;
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return StatusPassword;
    default:
        return StatusUnknown;
    }
}

} // namespace

void init()
{
    // One blank A4 page: enough for the engine to parse a document end to end.
    static const QByteArray probe = QByteArrayLiteral(
        "%PDF-1.4\n"
        "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
        "trailer<</Root 1 0 R>>\n"
        "%%EOF\n");
    QBuffer buffer;
    buffer.setData(probe);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() != 1)
        throw Error(statusOf(document.error()), QStringLiteral("the PDF engine cannot read a document"));
}

double getVersion()
{
    return QT_VERSION_MAJOR + QT_VERSION_MINOR / 100.0;
}

std::shared_ptr<Document> Document::open(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw Error(StatusFileNotFound, QStringLiteral("file not found: %1").arg(path));
    std::shared_ptr<Document> doc(new Document);
    doc->m_path = path;
    doc->m_doc = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error error = doc->m_doc->load(path);
    if (error != QPdfDocument::Error::None || doc->m_doc->status() != QPdfDocument::Status::Ready)
        throw Error(error == QPdfDocument::Error::None ? StatusUnknown : statusOf(error),
                    QStringLiteral("cannot open PDF %1 (error %2)").arg(path).arg(int(error)));
    const int count = doc->m_doc->pageCount();
    if (count <= 0)
        throw Error(StatusNoPages, QStringLiteral("PDF without pages: %1").arg(path));
    doc->m_pageCount = count;
    doc->m_sizes = QList<QSizeF>(count);
    if (doc->pageSize(1).isEmpty())
        throw Error(StatusInvalidFormat, QStringLiteral("PDF first page has no size: %1").arg(path));
    return doc;
}

Document::~Document() = default;

QSizeF Document::pageSize(int page) const
{
    if (!hasPage(page))
        throw Error(StatusBadPage, QStringLiteral("no page %1 in %2").arg(page).arg(m_path));
    {
        const QMutexLocker lock(&m_sizeMutex);
        const QSizeF known = m_sizes.at(page - 1);
        if (known.isValid())
            return known;
    }
    // The engine reads the size by loading the page: not under the lock, so that a size
    // already known never waits for it.
    QSizeF size = m_doc->pagePointSize(page - 1);
    if (size.width() <= 0 || size.height() <= 0) {
        // A page without a usable box is shown as a Letter page rather than not at all.
        qCWarning(lcDocview) << "PDF page" << page << "has no size in" << m_path;
        size = QSizeF(612, 792);
    }
    // A box of an extreme shape (1 x 100,000,000 points) would leave no scale at which
    // the page both fits the view and keeps a readable size.
    const QSizeF bounded(std::clamp(size.width(), kMinPageSide, kMaxPageSide),
                         std::clamp(size.height(), kMinPageSide, kMaxPageSide));
    if (bounded != size) {
        qCWarning(lcDocview) << "PDF page" << page << "of" << size << "points taken as" << bounded << "in" << m_path;
        size = bounded;
    }
    const QMutexLocker lock(&m_sizeMutex);
    QSizeF& kept = m_sizes[page - 1];
    if (!kept.isValid()) {
        kept = size;
        ++m_sizesKnown;
    }
    return kept;
}

bool Document::allPageSizesKnown() const
{
    const QMutexLocker lock(&m_sizeMutex);
    return m_sizesKnown == m_pageCount;
}

QImage Document::renderPage(int page, const QSize& pixels, const QRect& clip) const
{
    QImage rendered = renderPageOnClearPaper(page, pixels, clip);
    if (rendered.isNull())
        return rendered;
    return onWhitePaper(std::move(rendered));
}

QImage Document::renderPageOnClearPaper(int page, const QSize& pixels, const QRect& clip) const
{
    if (!hasPage(page) || pixels.isEmpty())
        return {};
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QSize imageSize = pixels;
    if (clip.isValid() && clip != QRect(QPoint(0, 0), pixels)) {
        options.setScaledSize(pixels);
        options.setScaledClipRect(clip);
        imageSize = clip.size();
    }
    ++m_pageWork;
    QImage rendered = m_doc->render(page - 1, imageSize, options);
    --m_pageWork;
    return rendered;
}

namespace {

// A channel c of alpha a laid on white: (c * a + 255 * (255 - a)) / 255, rounded down;
// c itself when opaque, white when transparent. (x + 1 + (x >> 8)) >> 8 is x / 255 for
// every x up to 255 * 255.
inline uint onWhite(uint channel, uint alpha)
{
    const uint x = channel * alpha + (255 - alpha) * 255;
    return (x + 1 + (x >> 8)) >> 8;
}

// Lays `width` pixels of `from` on white paper into `to` (which may be `from` itself).
void lineOnWhitePaper(const QRgb* from, QRgb* to, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel widened to 16 bits: the products stay below 2^16.
    // Most of a page is clear paper or opaque ink: four pixels of either are written as
    // they come out (white, or the pixels themselves) without the arithmetic.
    const __m128i zero = _mm_setzero_si128();
    const __m128i white = _mm_set1_epi32(-1);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    auto blend = [&](__m128i channels) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(channels, alpha),
                                          _mm_mullo_epi16(_mm_sub_epi16(full, alpha), full));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), _mm_srli_epi16(sum, 8)), 8);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i alphas = _mm_and_si128(pixels, opaque);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), white);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), pixels);
            continue;
        }
        const __m128i low = blend(_mm_unpacklo_epi8(pixels, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    for (; x < width; ++x) {
        const QRgb pixel = from[x];
        const uint alpha = qAlpha(pixel);
        to[x] = qRgb(int(onWhite(qRed(pixel), alpha)), int(onWhite(qGreen(pixel), alpha)),
                     int(onWhite(qBlue(pixel), alpha)));
    }
}

} // namespace

QImage onWhitePaper(QImage rendered)
{
    // The engine leaves the paper transparent: lay the page on white paper. The result is
    // opaque; it is kept as RGB32 (0xffRRGGBB), whose bytes are those of opaque ARGB32,
    // so that composing pages is a plain copy of rows. A freshly rendered image is not
    // shared, so the pass runs in place.
    if (rendered.format() != QImage::Format_ARGB32)
        rendered = rendered.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rendered.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(rendered.scanLine(y));
        lineOnWhitePaper(line, line, rendered.width());
    }
    rendered.reinterpretAsFormat(QImage::Format_RGB32);
    return rendered;
}

void layOnWhitePaper(const QImage& rendered, QImage& target, const QPoint& at)
{
    Q_ASSERT(target.depth() == 32);
    const QImage page =
        rendered.format() == QImage::Format_ARGB32 ? rendered : rendered.convertToFormat(QImage::Format_ARGB32);
    const QRect area = QRect(at, page.size()).intersected(target.rect());
    if (area.isEmpty())
        return;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(page.constScanLine(y - at.y())) + (area.left() - at.x());
        lineOnWhitePaper(from, reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width());
    }
}

QString Document::pageText(int page) const
{
    if (!hasPage(page))
        return {};
    {
        QMutexLocker lock(&m_textMutex);
        const auto kept = m_texts.constFind(page);
        if (kept != m_texts.cend())
            return kept.value();
    }
    ++m_pageTextReads;
    const QString text = m_doc->getAllText(page - 1).text();
    QMutexLocker lock(&m_textMutex);
    m_texts.insert(page, text);
    return text;
}

// The engine gives one box per character (or per run of characters); a hit or a
// selection is wanted as one box per line it covers: boxes that share a text row are joined.
static QList<QRectF> pdflibLineBoxes(const QList<QRectF>& boxes)
{
    QList<QRectF> lines;
    for (const QRectF& box : boxes) {
        if (box.isEmpty())
            continue;
        if (!lines.isEmpty()) {
            QRectF& last = lines.last();
            const double overlap = std::min(last.bottom(), box.bottom()) - std::max(last.top(), box.top());
            if (overlap > 0.5 * std::min(last.height(), box.height())) {
                last = last.united(box);
                continue;
            }
        }
        lines.append(box);
    }
    return lines;
}

static QList<QRectF> boxesOf(const QPdfSelection& selection)
{
    QList<QRectF> boxes;
    const auto polygons = selection.bounds();
    for (const QPolygonF& polygon : polygons)
        boxes.append(polygon.boundingRect());
    return pdflibLineBoxes(boxes);
}

QList<QRectF> Document::textBoxes(int page, int start, int length) const
{
    if (!hasPage(page) || length <= 0)
        return {};
    countTextBoxRead(page);
    return boxesOf(m_doc->getSelectionAtIndex(page - 1, start, length));
}

void Document::countTextBoxRead(int page) const
{
    ++m_textBoxReads;
    const QMutexLocker lock(&m_readsMutex);
    ++m_textBoxReadsByPage[page];
}

int Document::textBoxReads(int page) const
{
    const QMutexLocker lock(&m_readsMutex);
    return m_textBoxReadsByPage.value(page);
}

namespace {

// Qt Pdf's search model finds every hit of a page with its boxes in one pass of the
// engine (asking for the boxes of one stretch of text loads the whole page again each
// time). On its own it then searches every other page on timer events; this one searches
// only the page it is asked for.
class PdfLibPageSearch : public QPdfSearchModel
{
protected:
    void timerEvent(QTimerEvent* event) override { killTimer(event->timerId()); }
};

// The model also warns of every hit whose letters differ in case from the pattern (the
// engine finds hits regardless of case, the model's own look at the words around a hit
// does not). The layer searches regardless of case, so those warnings are dropped on the
// thread that measures, while it measures. The filter is put in front of the message
// handler of the moment once, at the first measure, and passes every other message on.
std::atomic<QtMessageHandler> pdflibLoudHandler{nullptr};
thread_local bool pdflibQuiet = false;

void pdflibQuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (pdflibQuiet && type == QtWarningMsg && text.startsWith(QLatin1String("search string "))
        && text.contains(QLatin1String(" not found in context ")))
        return;
    if (const QtMessageHandler loud = pdflibLoudHandler.load())
        loud(type, context, text);
}

class PdfLibQuietSearch
{
public:
    PdfLibQuietSearch()
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            // Qt hands its own default handler back when none was installed.
            pdflibLoudHandler.store(qInstallMessageHandler(&pdflibQuietHandler));
        });
        pdflibQuiet = true;
    }
    ~PdfLibQuietSearch() { pdflibQuiet = false; }
    PdfLibQuietSearch(const PdfLibQuietSearch&) = delete;
    PdfLibQuietSearch& operator=(const PdfLibQuietSearch&) = delete;
};

} // namespace

QList<QList<QRectF>> Document::hitBoxes(int page, const QString& pattern, const QList<int>& starts) const
{
    QList<QList<QRectF>> boxes;
    if (!hasPage(page) || pattern.isEmpty() || starts.isEmpty())
        return boxes;
    // The model lives on this thread for the call only and needs its timers (it never
    // gets to use them).
    if (QAbstractEventDispatcher::instance()) {
        countTextBoxRead(page);
        QList<QPdfLink> hits;
        {
            const PdfLibQuietSearch quiet;
            PdfLibPageSearch search;
            search.setDocument(m_doc.get());
            search.setSearchString(pattern);
            hits = search.resultsOnPage(page - 1);
        }
        // The engine matches a word as the plain search does, on the same text, and finds
        // more only where it is looser (words of the pattern across a line break): when
        // it finds as many hits as the plain search, they are the same hits.
        if (hits.size() == starts.size()) {
            for (const QPdfLink& hit : hits)
                boxes.append(pdflibLineBoxes(hit.rectangles()));
            return boxes;
        }
    }
    for (int start : starts)
        boxes.append(textBoxes(page, start, int(pattern.size())));
    return boxes;
}

QList<QList<QRectF>> Document::pageHitBoxes(int page, const QString& pattern) const
{
    if (!hasPage(page) || pattern.isEmpty())
        return {};
    QMutexLocker lock(&m_hitMutex);
    for (;;) {
        if (pattern != m_hitPattern) {
            m_hitPattern = pattern;
            m_hitBoxes.clear();
        }
        const auto kept = m_hitBoxes.constFind(page);
        if (kept != m_hitBoxes.cend())
            return kept.value();
        if (!m_hitMeasuring.contains(page))
            break;
        m_hitMeasured.wait(&m_hitMutex);
    }
    m_hitMeasuring.insert(page);
    lock.unlock();
    ++m_pageWork;
    const auto measured = qScopeGuard([this] { --m_pageWork; });
    const QString text = pageText(page);
    QList<int> starts;
    for (int at = text.indexOf(pattern, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(pattern, at + int(pattern.size()), Qt::CaseInsensitive))
        starts.append(at);
    const QList<QList<QRectF>> boxes = hitBoxes(page, pattern, starts);
    lock.relock();
    m_hitMeasuring.remove(page);
    if (pattern == m_hitPattern)
        m_hitBoxes.insert(page, boxes);
    m_hitMeasured.wakeAll();
    return boxes;
}

bool Document::hasPageHitBoxes(int page, const QString& pattern) const
{
    const QMutexLocker lock(&m_hitMutex);
    return pattern == m_hitPattern && m_hitBoxes.contains(page);
}

QString Document::selectText(int page, const QPointF& from, const QPointF& to, QList<QRectF>* boxes) const
{
    if (!hasPage(page))
        return {};
    // The engine selects only between two points that each lie on a character. A drag
    // that ends beyond the text is brought back along the drag to the last point that
    // still lies on the text (and likewise for a start before the text), so a drag over
    // a whole line selects the whole line.
    auto select = [&](const QPointF& a, const QPointF& b) { return m_doc->getSelection(page - 1, a, b); };
    QPdfSelection selection = select(from, to);
    auto search = [&](bool moveEnd) {
        double valid = -1, low = 0, high = 1;
        for (int step = 0; step < 12; ++step) {
            const double t = (low + high) / 2;
            const QPointF a = moveEnd ? from : to + (from - to) * t;
            const QPointF b = moveEnd ? from + (to - from) * t : to;
            const QPdfSelection attempt = select(a, b);
            if (attempt.isValid() && !attempt.text().isEmpty()) {
                valid = t;
                selection = attempt;
                low = t;
            } else {
                high = t;
            }
        }
        return valid >= 0;
    };
    if (!selection.isValid() || selection.text().isEmpty()) {
        if (!search(true))
            search(false);
    }
    if (!selection.isValid())
        return {};
    if (boxes)
        *boxes = boxesOf(selection);
    return selection.text();
}

void TextSearch::begin(std::shared_ptr<Document> doc, const QString& pattern, int mode, int startPage, int endPage)
{
    if (!doc)
        throw Error(StatusNoDocument, QStringLiteral("text search without a document"));
    m_doc = std::move(doc);
    m_pattern = pattern;
    m_mode = mode;
    m_page = startPage < 1 ? 1 : startPage;
    m_endPage = endPage < 1 ? m_doc->pageCount() : qMin(endPage, m_doc->pageCount());
    m_offset = 0;
    m_pageLoaded = false;
    m_text.clear();
    m_pageBoxes.clear();
    m_pageBoxesMeasured = false;
    m_nextHit = 0;
}

TextSearch::Result TextSearch::run(QString* match, pdflib::Highlight* highlights)
{
    if (!m_doc || m_pattern.isEmpty())
        return Done;
    while (m_page <= m_endPage) {
        if (!m_pageLoaded) {
            m_text = m_doc->pageText(m_page);
            m_offset = 0;
            m_pageLoaded = true;
            m_pageBoxes.clear();
            m_pageBoxesMeasured = false;
            m_nextHit = 0;
        }
        const int at = m_text.indexOf(m_pattern, m_offset, Qt::CaseInsensitive);
        if (at >= 0) {
            m_offset = at + int(m_pattern.size());
            if (match)
                *match = m_text.mid(at, m_pattern.size());
            if (highlights) {
                highlights->page = m_page;
                highlights->quads.clear();
                if (m_mode & Highlight) {
                    if (!m_pageBoxesMeasured) {
                        // The first hit asked for measures all the page's hits at once.
                        m_pageBoxes = m_doc->pageHitBoxes(m_page, m_pattern);
                        m_pageBoxesMeasured = true;
                    }
                    // Boxes come top-left based; quads are in page points with y upward.
                    const double height = m_doc->pageSize(m_page).height();
                    for (const QRectF& box : m_pageBoxes.value(m_nextHit)) {
                        Quad quad;
                        quad.p[0] = QPointF(box.left(), height - box.bottom());
                        quad.p[1] = QPointF(box.right(), height - box.bottom());
                        quad.p[2] = QPointF(box.right(), height - box.top());
                        quad.p[3] = QPointF(box.left(), height - box.top());
                        highlights->quads.append(quad);
                    }
                }
            }
            ++m_nextHit;
            return Found;
        }
        ++m_page;
        m_pageLoaded = false;
        if ((m_mode & PageStop) && m_page <= m_endPage)
            return EndOfPage;
    }
    return Done;
}

} // namespace pgr::pdflib
