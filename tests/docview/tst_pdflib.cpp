// The PDF layer over Qt Pdf: layout, document errors, coordinates, asynchronous render,
// selection and search.

#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdflibview.h"
#include "pdffixtures.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace pgr;
using namespace pgr::pdflib;

namespace {

// Counts how the renders of a view end. The callbacks come while the test thread is blocked on the
// semaphore, so they run on another thread and the counters are atomic. Each callback releases the
// semaphore once, so acquiring n means that n renders have ended.
struct Callbacks
{
    std::atomic<int> finished{0};
    std::atomic<int> cancelled{0};
    std::atomic<int> errors{0};
    QSemaphore done;

    // The view takes a plain function and a data pointer, hence the static function and the cast
    // back. The counter goes up before the release: a test that has acquired the semaphore reads a
    // count that already includes this call.
    static void finish(void* data, bool wasCancelled)
    {
        auto* self = static_cast<Callbacks*>(data);
        (wasCancelled ? self->cancelled : self->finished)++;
        self->done.release();
    }
    static void error(const char*, void* data)
    {
        auto* self = static_cast<Callbacks*>(data);
        self->errors++;
        self->done.release();
    }
    // Has to run before the first update(), or the end of that render would go uncounted.
    void attach(View& view)
    {
        view.setRenderFinishProc(&Callbacks::finish, this);
        view.setErrorReportProc(&Callbacks::error, this);
    }
    int total() const { return finished + cancelled + errors; }
};

// What the buffer of a view must hold: its background, and each page on show rendered
// alone at its place (the part of it inside the buffer).
QImage pagesRenderedAlone(const View& view, const Document& doc, const QSize& size, QRgb background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    for (const PagePlacement& place : view.currentLayout().places) {
        // Page 0 stands for the empty side of a spread, where the background must stay visible.
        if (place.page == 0)
            continue;
        // The edges are rounded, not the width. A page from 10.4 to 20.6 covers 10 to 21 and is 11
        // wide, while rounding its width of 10.2 would give 10 and could leave a gap or overlap
        // beside the next page.
        const QRect target(qRound(place.rect.left()), qRound(place.rect.top()),
                           qRound(place.rect.right()) - qRound(place.rect.left()),
                           qRound(place.rect.bottom()) - qRound(place.rect.top()));
        // The visible part is cut in buffer coordinates, then moved into the page's own for the
        // render. A page placed at y = -40 is drawn at row 0 with its content from row 40 on.
        const QRect visible = target.intersected(image.rect());
        painter.drawImage(visible.topLeft(),
                          doc.renderPage(place.page, target.size(), visible.translated(-target.topLeft())));
    }
    return image;
}

} // namespace

class TestPdfLib : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagesOnShow_data();
    void pagesOnShow();
    void fitModes_data();
    void fitModes();
    void openErrors_data();
    void openErrors();
    void pageSizes();
    void clippedRenderMatchesFullRender_data();
    void clippedRenderMatchesFullRender();
    void conversionRoundTrip_data();
    void conversionRoundTrip();
    void renderEndsInOneCallback();
    void newerUpdateCancelsOlder();
    void destroyingDuringRenderIsSafe();
    void aPicturesMemoryServesTheNext();
    void preparedNeighboursNeedNoRender();
    void renderErrorWithoutDocument();
    void bufferIsReducedToTheLimit();
    void searchFindsMixedCase();
    void searchAbsentWord();
    void hitBoxesOfAPageInOnePass_data();
    void hitBoxesOfAPageInOnePass();
    void aPageAskedByTwoThreadsIsMeasuredOnce();
    void selectionByPoints();
    void pagesLieOnWhitePaper();
    void aSpreadIsItsPagesLaidOnTheBackground();
    void viewsInTurnRenderTheirAnnouncedPages();
    void aPictureTakenSoonIsTheWholePicture();

private:
    // Shows the book's spreads in `view`, 1000 x 600 on a green background, its calls
    // counted by `callbacks`; the book's document.
    std::shared_ptr<Document> showFacingBook(View& view, Callbacks& callbacks) const
    {
        // Sets the view up but starts no render: the caller chooses a page and calls update(). The
        // document is returned so that the caller can render its pages independently of the view
        // and compare.
        callbacks.attach(view);
        std::shared_ptr<Document> doc = Document::open(bookPdf);
        view.setDoc(doc);
        view.setPagePresentationMode(Facing);
        view.setBackgroundColor(10, 200, 30, 255);
        view.onSize(1000, 600);
        return doc;
    }

    std::unique_ptr<test::TempDataRoot> root;
    QString mixedPdf; // A4, A3, A4 landscape
    QString bookPdf;
    QString rotatedPdf;
};

void TestPdfLib::initTestCase()
{
    root = std::make_unique<test::TempDataRoot>();
    mixedPdf = root->path() + QStringLiteral("/mixed.pdf");
    test::FixturePage a4;
    // The first line has the searched word in two cases, neither equal to the pattern used later.
    // The second line is the one the selection test picks up.
    a4.lines << QStringLiteral("Il Gatto nero e il GATTO bianco") << QStringLiteral("seconda riga del testo");
    test::FixturePage a3;
    a3.size = QPageSize(QPageSize::A3);
    a3.lines << QStringLiteral("pagina grande con un gatto");
    test::FixturePage landscape;
    // ExactMatch keeps the size as given. The default fuzzy match may snap to a standard page size
    // that is close to it.
    landscape.size = QPageSize(QSizeF(842, 595), QPageSize::Point, QString(), QPageSize::ExactMatch);
    landscape.lines << QStringLiteral("pagina orizzontale");
    // The first page comes again as the fourth, behind a page without the searched word, so a
    // search has to go on past a page with no hit.
    QVERIFY(test::writeFixturePdf(mixedPdf, {a4, a3, landscape, a4}));
    bookPdf = root->path() + QStringLiteral("/book.pdf");
    QVERIFY(test::writeFixturePdf(bookPdf, test::bookPages(6)));
    rotatedPdf = root->path() + QStringLiteral("/rotated.pdf");
    QVERIFY(test::writeRotatedPdf(rotatedPdf, 90, QStringLiteral("Ruotata")));
}

void TestPdfLib::pagesOnShow_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mode");
    // The pages from left to right, with 0 for a side that stays empty. An empty list means there
    // is nothing to show.
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("single") << 3 << 5 << int(SinglePage) << QList<int>{3};
    QTest::newRow("single continuous") << 2 << 5 << int(SingleContinuous) << QList<int>{2};
    // Without a cover the odd page is on the left, so 3 and 4 both give the spread 3-4, and page 5
    // of 5 has an empty right side.
    QTest::newRow("facing odd") << 3 << 5 << int(Facing) << QList<int>{3, 4};
    QTest::newRow("facing even") << 4 << 5 << int(Facing) << QList<int>{3, 4};
    QTest::newRow("facing last alone") << 5 << 5 << int(Facing) << QList<int>{5, 0};
    // With a cover page 1 stands alone on the right, which shifts the pairs by one: 2-3, then 4-5.
    // Of four pages the last is then alone on the left.
    QTest::newRow("cover first") << 1 << 5 << int(FacingCover) << QList<int>{0, 1};
    QTest::newRow("cover even") << 2 << 5 << int(FacingCover) << QList<int>{2, 3};
    QTest::newRow("cover odd") << 5 << 5 << int(FacingContinuousCover) << QList<int>{4, 5};
    QTest::newRow("cover last alone") << 4 << 4 << int(FacingCover) << QList<int>{4, 0};
    // A current page beyond the end is brought back to the last one, here 9 to 3.
    QTest::newRow("past the end") << 9 << 3 << int(SinglePage) << QList<int>{3};
    QTest::newRow("no pages") << 1 << 0 << int(SinglePage) << QList<int>{};
}

void TestPdfLib::pagesOnShow()
{
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, mode);
    QFETCH(QList<int>, pages);
    QCOMPARE(pdflib::pagesOnShow(current, count, mode), pages);
}

void TestPdfLib::fitModes_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("rect");
    // An A4 page (595 x 842) in a 1190 x 842 buffer.
    QTest::newRow("fit page") << int(FitPage) << 0 << 1.0 << QRectF(297.5, 0, 595, 842);
    // The width sets the scale, 1190 / 595 = 2, so the page is 1684 high in a buffer of 842.
    // Centred, its top lies at (842 - 1684) / 2 = -421; aligned to the top, as in the next row, it
    // lies at 0.
    QTest::newRow("fit width, centred") << int(FitWidth) << 0 << 2.0 << QRectF(0, -421, 1190, 1684);
    QTest::newRow("fit width, top") << int(FitWidth) << -1 << 2.0 << QRectF(0, 0, 1190, 1684);
    QTest::newRow("fit height") << int(FitHeight) << 0 << 1.0 << QRectF(297.5, 0, 595, 842);
    QTest::newRow("zoom") << int(Zoom) << -1 << kZoomModeFactor << QRectF(297.5, 0, 595, 842);
}

void TestPdfLib::fitModes()
{
    QFETCH(int, viewMode);
    QFETCH(int, align);
    QFETCH(double, scale);
    QFETCH(QRectF, rect);
    LayoutParams params;
    params.pageCount = 1;
    params.presentationMode = SinglePage;
    params.viewMode = viewMode;
    params.buffer = QSize(1190, 842);
    params.verticalAlign = align;
    // The layout asks for page sizes through a function, so it can be computed here without a
    // document or a view.
    const Layout layout = computeLayout(params, [](int) { return QSizeF(595, 842); });
    QCOMPARE(layout.places.size(), 1);
    QCOMPARE(layout.scale, scale);
    QCOMPARE(layout.places.first().rect, rect);
}

void TestPdfLib::openErrors_data()
{
    QTest::addColumn<QString>("kind");
    // The status the error must have, or -1 where any status other than StatusOk will do.
    QTest::addColumn<int>("status");
    QTest::newRow("missing") << "missing" << int(StatusFileNotFound);
    QTest::newRow("truncated") << "truncated" << -1;
    QTest::newRow("not a pdf") << "garbage" << -1;
    QTest::newRow("no pages") << "empty" << -1;
}

void TestPdfLib::openErrors()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    // Each kind has a file name of its own. For "missing" no branch below creates the file, which
    // is the case under test.
    const QString path = root->path() + QStringLiteral("/broken-") + kind + QStringLiteral(".pdf");
    if (kind == QLatin1String("truncated")) {
        QFile source(bookPdf);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile target(path);
        QVERIFY(target.open(QIODevice::WriteOnly));
        // The first third of a valid file: it begins like a PDF but its end, where the
        // cross-reference data is found, is cut off.
        target.write(source.read(source.size() / 3));
    } else if (kind == QLatin1String("garbage")) {
        QFile target(path);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("this is not a PDF file at all\n");
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(test::writeEmptyPdf(path));
    }
    try {
        Document::open(path);
        QFAIL("opening succeeded");
    } catch (const Error& error) {
        QVERIFY(error.status() != StatusOk);
        if (status >= 0)
            QCOMPARE(error.status(), status);
    }
}

void TestPdfLib::pageSizes()
{
    const auto doc = Document::open(mixedPdf);
    QCOMPARE(doc->pageCount(), 4);
    QCOMPARE(doc->pageSize(1).toSize(), QSize(595, 842));
    QCOMPARE(doc->pageSize(2).toSize(), QSize(842, 1191));
    QCOMPARE(doc->pageSize(3).toSize(), QSize(842, 595));
    // Pages are numbered from 1, so 0 and 5 are the nearest numbers outside this four-page
    // document, and both must throw.
    QVERIFY_THROWS_EXCEPTION(Error, doc->pageSize(0));
    QVERIFY_THROWS_EXCEPTION(Error, doc->pageSize(5));
    const auto rotated = Document::open(rotatedPdf);
    // The size is the one the page has as shown, with its rotation applied, so callers need not
    // turn it themselves. The render below at half that size must fill 421 x 297 accordingly.
    QCOMPARE(rotated->pageSize(1).toSize(), QSize(842, 595));
    const QImage image = rotated->renderPage(1, QSize(421, 297));
    QCOMPARE(image.size(), QSize(421, 297));
    QCOMPARE(image.format(), QImage::Format_RGB32); // opaque: the bytes of ARGB32 with alpha 255
    QCOMPARE(qAlpha(image.pixel(1, 1)), 255);
}

void TestPdfLib::clippedRenderMatchesFullRender_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QRectF>("part"); // fractions of the page
    QTest::newRow("upright") << "mixed" << QRectF(0.1, 0.05, 0.5, 0.2);
    QTest::newRow("rotated") << "rotated" << QRectF(0.5, 0.0, 0.5, 0.5);
}

void TestPdfLib::clippedRenderMatchesFullRender()
{
    QFETCH(QString, file);
    QFETCH(QRectF, part);
    const auto doc = Document::open(file == QLatin1String("mixed") ? mixedPdf : rotatedPdf);
    const QSize full = (doc->pageSize(1) * 1.5).toSize();
    const QImage whole = doc->renderPage(1, full);
    // The fractions become whole pixels of the full picture. The same rectangle is given to the
    // clipped render and used as the offset into the full one.
    const QRect clip(int(full.width() * part.x()), int(full.height() * part.y()), int(full.width() * part.width()),
                     int(full.height() * part.height()));
    const QImage piece = doc->renderPage(1, full, clip);
    QCOMPARE(piece.size(), clip.size());
    // The same text shows in the same place (up to a pixel of anti-aliasing).
    qint64 difference = 0;
    // Ink is counted as pixels darker than 128, separately for the two pictures, so a piece that
    // lost its text is noticed even if the average difference is small.
    int ink = 0;
    int expectedInk = 0;
    for (int y = 0; y < clip.height(); ++y) {
        for (int x = 0; x < clip.width(); ++x) {
            const int a = qGray(piece.pixel(x, y));
            const int b = qGray(whole.pixel(clip.x() + x, clip.y() + y));
            difference += qAbs(a - b);
            ink += a < 128;
            expectedInk += b < 128;
        }
    }
    // Without enough text in the clip two blank pictures would pass, so this guards the
    // comparisons below.
    QVERIFY(expectedInk > 50);
    QVERIFY2(qAbs(ink - expectedInk) < expectedInk / 5, qPrintable(QStringLiteral("%1 %2").arg(ink).arg(expectedInk)));
    // Allows an average difference of less than 8 grey levels per pixel. The product is computed
    // in 64 bits, like the sum it is compared with.
    QVERIFY2(difference < qint64(clip.width()) * clip.height() * 8, qPrintable(QString::number(difference)));
}

void TestPdfLib::conversionRoundTrip_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("current");
    // Both loops step through enum values as integers and so rely on them being consecutive from
    // the first to the last one named here.
    for (int mode = SinglePage; mode <= FacingContinuousCover; ++mode) {
        for (int viewMode = FitPage; viewMode <= Zoom; ++viewMode) {
            for (int current : {1, 2, 3}) {
                QTest::addRow("mode %d view %d page %d", mode, viewMode, current) << mode << viewMode << current;
            }
        }
    }
}

void TestPdfLib::conversionRoundTrip()
{
    QFETCH(int, mode);
    QFETCH(int, viewMode);
    QFETCH(int, current);
    View view;
    view.setDoc(Document::open(mixedPdf));
    view.setPagePresentationMode(mode);
    view.setPageViewMode(viewMode);
    view.onSize(1400, 900);
    // Rejected pages return false. All three tried exist in the four-page document, so the layout
    // below is that of the page asked for.
    QVERIFY(view.setCurrentPage(current));
    const Layout layout = view.currentLayout();
    for (const PagePlacement& place : layout.places) {
        if (place.page == 0)
            continue;
        const QSizeF size = view.getDoc()->pageSize(place.page);
        // Two opposite corners and a point with fractions inside. The fractions would be lost if
        // either conversion rounded to whole pixels, and the tolerance of 1e-6 would show it.
        for (const QPointF& pt : {QPointF(0, 0), QPointF(size.width(), size.height()), QPointF(100.25, 333.5)}) {
            const QPointF screen = view.convPagePtToScreenPt(pt, place.page);
            const QPointF back = view.convScreenPtToPagePt(screen, place.page);
            QVERIFY2(qAbs(back.x() - pt.x()) < 1e-6 && qAbs(back.y() - pt.y()) < 1e-6,
                     qPrintable(QStringLiteral("page %1").arg(place.page)));
        }
        // The page's bottom-left corner is its point (0, 0).
        const QPointF corner = view.convPagePtToScreenPt(QPointF(0, 0), place.page);
        QVERIFY(qAbs(corner.x() - place.rect.left()) < 1e-6);
        QVERIFY(qAbs(corner.y() - place.rect.bottom()) < 1e-6);
        // The centre of each placed page must lead back to its own number, which on a spread tells
        // the left page from the right one.
        QCOMPARE(view.getPageNumberFromScreenPt(place.rect.center()), place.page);
    }
}

void TestPdfLib::renderEndsInOneCallback()
{
    View view;
    Callbacks callbacks;
    callbacks.attach(view);
    view.setDoc(Document::open(bookPdf));
    view.setPagePresentationMode(SinglePage);
    view.setBackgroundColor(10, 20, 30, 255);
    view.onSize(600, 900);
    view.update();
    QVERIFY(callbacks.done.tryAcquire(1, 10000));
    QCOMPARE(callbacks.finished.load(), 1);
    QCOMPARE(callbacks.total(), 1);
    // A finished render is not yet what getBuffer() returns: updateBuffer() takes the new picture
    // over first and reports whether it could.
    QVERIFY(view.updateBuffer());
    const QImage buffer = view.getBuffer();
    QCOMPARE(buffer.size(), QSize(600, 900));
    // Background beside the page, white paper and dark text on it.
    const Layout layout = view.currentLayout();
    const QRect page = layout.places.first().rect.toRect();
    // The next check samples row 2 as background, which makes sense only if the page does not
    // begin at the top edge.
    QVERIFY(page.top() > 0);
    QCOMPARE(QColor(buffer.pixel(300, 2)), QColor(10, 20, 30));
    QCOMPARE(QColor(buffer.pixel(page.left() + 5, page.top() + 5)), QColor(Qt::white));
    bool dark = false;
    // The box of the text is in points from the top of the page, so it is multiplied by the scale
    // and moved by the page's corner to get pixels. The loop walks along the middle of the line
    // and stops at the first dark pixel.
    const QRectF line = test::fixtureLineBox(0, 10);
    for (int x = int(page.left() + line.left() * layout.scale); x < page.left() + line.right() * layout.scale && !dark;
         ++x)
        dark = qGray(buffer.pixel(x, int(page.top() + (line.center().y()) * layout.scale))) < 128;
    QVERIFY(dark);
}

void TestPdfLib::newerUpdateCancelsOlder()
{
    View view;
    // Keeps neighbour pages out of this test, so the renders are those of the five updates.
    view.setPrefetch(false);
    Callbacks callbacks;
    callbacks.attach(view);
    view.setDoc(Document::open(bookPdf));
    // A large buffer makes a render last long enough for the next update to overtake it. The loop
    // below issues its five updates without waiting in between.
    view.onSize(1200, 1600);
    for (int page = 1; page <= 5; ++page) {
        view.setCurrentPage(page);
        view.update();
    }
    // Acquires all five at once: cancelled updates report as well, so fewer than five would mean
    // that one ended silently.
    QVERIFY(callbacks.done.tryAcquire(5, 20000));
    // Every update ended in exactly one callback; at least the newest one rendered.
    QCOMPARE(callbacks.total(), 5);
    QVERIFY(callbacks.finished >= 1);
    QVERIFY(callbacks.cancelled >= 1);
    // No sixth callback may follow, which would mean that some update had reported twice.
    QVERIFY(!callbacks.done.tryAcquire(1, 50));
}

void TestPdfLib::preparedNeighboursNeedNoRender()
{
    View view;
    Callbacks callbacks;
    callbacks.attach(view);
    view.setDoc(Document::open(bookPdf));
    view.setPagePresentationMode(Facing);
    view.onSize(1200, 800);
    view.setCurrentPage(3);
    view.update();
    QVERIFY(callbacks.done.tryAcquire(1, 10000));
    // The single render so far drew the two pages of spread 3-4.
    QCOMPARE(callbacks.finished.load(), 1);
    // A render prepares nothing by itself: its owner asks once the page is on show.
    QCOMPARE(view.enginePageRenders(), 2);
    view.prepareNeighbours();
    // The spreads 1-2 and 5-6 around 3-4.
    QTRY_COMPARE_WITH_TIMEOUT(view.enginePageRenders(), 6, 10000);
    // One spread after and one before the page on show, so both prepared neighbours are used. The
    // renders stay at six while each update still ends in its own callback.
    for (int page : {5, 1}) {
        view.setCurrentPage(page);
        view.update();
        QVERIFY(callbacks.done.tryAcquire(1, 10000));
        QVERIFY(view.updateBuffer());
        QCOMPARE(view.getBuffer().size(), QSize(1200, 800));
    }
    // Three updates, three finish calls: preparing the neighbours did not call back, so an owner
    // need not tell such calls apart.
    QCOMPARE(callbacks.finished.load(), 3);
    QCOMPARE(view.enginePageRenders(), 6);

    // Without preparation (an overlay's view) nothing is rendered ahead.
    View quiet;
    quiet.setPrefetch(false);
    quiet.setDoc(Document::open(bookPdf));
    // The call is made on purpose with preparation switched off. The count of 1 at the end is page
    // 2 alone, so it must have had no effect.
    quiet.prepareNeighbours();
    quiet.setCurrentPage(2);
    Callbacks more;
    more.attach(quiet);
    quiet.update();
    QVERIFY(more.done.tryAcquire(1, 10000));
    QCOMPARE(quiet.enginePageRenders(), 1);
}

void TestPdfLib::destroyingDuringRenderIsSafe()
{
    // Declared outside the inner block so that it outlives the view: a callback during the view's
    // destruction still finds its counters.
    Callbacks callbacks;
    {
        View view;
        callbacks.attach(view);
        view.setDoc(Document::open(bookPdf));
        view.onSize(2000, 2800);
        view.update();
    }
    // The view waited for its render: whatever it reported came before it was gone.
    QVERIFY(callbacks.total() <= 1);
}

void TestPdfLib::aPicturesMemoryServesTheNext()
{
    // Once a page picture is gone, its memory holds the next picture of its size (memory
    // fresh from the system costs more than the render on some systems), and the next
    // picture is the same as the first, pixel for pixel.
    View::freeKeptPictureMemory();
    QImage firstPicture;
    const uchar* firstMemory = nullptr;
    // The view and its picture are local to the loop body, so those of the first round are gone,
    // and their memory given back, before the second round renders.
    for (int round = 0; round < 2; ++round) {
        View view;
        view.setPrefetch(false);
        Callbacks callbacks;
        callbacks.attach(view);
        view.setDoc(Document::open(bookPdf));
        view.setPagePresentationMode(SinglePage);
        view.setBackgroundColor(10, 20, 30, 255);
        view.onSize(613, 917); // a size no other test renders
        view.update();
        QVERIFY(callbacks.done.tryAcquire(1, 10000));
        QVERIFY(view.updateBuffer());
        const QImage picture = view.getBuffer();
        QCOMPARE(picture.size(), QSize(613, 917));
        if (round == 0) {
            // A deep copy, since a plain QImage copy would share the pixels and keep the memory in
            // use, so the second round could not get it. The address is kept only to be compared.
            firstPicture = picture.copy();
            firstMemory = picture.constBits();
            continue;
        }
        QCOMPARE(picture.constBits(), firstMemory);
        QCOMPARE(picture, firstPicture);
    }
}

void TestPdfLib::renderErrorWithoutDocument()
{
    View view;
    // Both the render and the coordinate conversion throw without a document, while choosing a
    // page merely returns false.
    QVERIFY_THROWS_EXCEPTION(Error, view.update());
    QVERIFY_THROWS_EXCEPTION(Error, view.convScreenPtToPagePt(QPointF(1, 1)));
    QVERIFY(!view.setCurrentPage(1));
}

void TestPdfLib::bufferIsReducedToTheLimit()
{
    View view;
    view.onSize(View::kMaxBufferSide + 500, 100);
    // The limit applies to each side alone: 500 too many are cut from the width and the height of
    // 100 stays.
    QCOMPARE(view.getBufferWidth(), View::kMaxBufferSide);
    QCOMPARE(view.getBufferHeight(), 100);
}

void TestPdfLib::searchFindsMixedCase()
{
    TextSearch search;
    // PageStop makes run() return at page ends as well as at hits, which is why the loop below has
    // three outcomes to handle.
    search.begin(Document::open(mixedPdf), QStringLiteral("gAtTo"), TextSearch::PageStop | TextSearch::Highlight);
    QList<int> pages;
    QList<QString> matches;
    QList<Highlight> highlights;
    int endOfPages = 0;
    for (;;) {
        QString match;
        Highlight highlight;
        const auto result = search.run(&match, &highlight);
        if (result == TextSearch::Done)
            break;
        if (result == TextSearch::EndOfPage) {
            ++endOfPages;
            continue;
        }
        pages << highlight.page;
        matches << match;
        highlights << highlight;
    }
    // One entry per hit in reading order. Page 3 is absent because its text lacks the word.
    QCOMPARE(pages, (QList<int>{1, 1, 2, 4, 4}));
    QCOMPARE(matches.mid(0, 3),
             (QStringList{QStringLiteral("Gatto"), QStringLiteral("GATTO"), QStringLiteral("gatto")}));
    // Four pages give three stops, as the end of the last page is reported as Done.
    QCOMPARE(endOfPages, 3);
    // The quads of the first hit lie on the first line of page 1 (points, y up).
    const QRectF line = test::fixtureLineBox(0, 40);
    QVERIFY(!highlights.first().quads.isEmpty());
    for (const QPointF& corner : highlights.first().quads.first().p) {
        // Highlight corners have y upward from the bottom of the page, the fixture's box has y
        // downward, so 842 - y converts between them on this A4 page.
        const QPointF topDown(corner.x(), 842 - corner.y());
        QVERIFY2(line.adjusted(-2, -2, 2, 2).contains(topDown),
                 qPrintable(QStringLiteral("%1,%2").arg(topDown.x()).arg(topDown.y())));
    }
}

void TestPdfLib::searchAbsentWord()
{
    TextSearch search;
    search.begin(Document::open(mixedPdf), QStringLiteral("cane"), TextSearch::Highlight);
    // Both outputs may be null when the caller wants just the result.
    QCOMPARE(search.run(nullptr, nullptr), TextSearch::Done);
    TextSearch empty;
    // An empty pattern ends at once rather than matching at every position.
    empty.begin(Document::open(mixedPdf), QString(), TextSearch::Highlight);
    QCOMPARE(empty.run(nullptr, nullptr), TextSearch::Done);
}

void TestPdfLib::hitBoxesOfAPageInOnePass_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("hits");
    // The number of times the engine is expected to measure boxes, read below as the increase of
    // textBoxReads().
    QTest::addColumn<int>("engineCalls");
    QTest::newRow("mixed case on two lines")
        << QStringList{QStringLiteral("Il Gatto nero e il GATTO bianco"), QStringLiteral("un gatto")}
        << QStringLiteral("gatto") << 3 << 1;
    QTest::newRow("pattern in a case of its own")
        << QStringList{QStringLiteral("Il Gatto nero e il GATTO bianco"), QStringLiteral("un gatto")}
        << QStringLiteral("gAtTo") << 3 << 1;
    QTest::newRow("accented letters") << QStringList{QStringLiteral("La città è bella, CITTÀ e Città")}
                                      << QStringLiteral("città") << 3 << 1;
    // Hits do not overlap: "aaaa" holds "aa" at 0 and 2 but not at 1, and "banana" has none, hence
    // 2.
    QTest::newRow("hits side by side") << QStringList{QStringLiteral("aaaa banana")} << QStringLiteral("aa") << 2 << 1;
    // The engine also matches words of the pattern across a line break, which the plain
    // search does not: each hit is then measured on its own.
    QTest::newRow("engine looser than the search")
        << QStringList{QStringLiteral("fine riga il"), QStringLiteral("gatto e il gatto")} << QStringLiteral("il gatto")
        << 1 << 2;
    // With no hit there is nothing to measure, so the engine must not be called at all.
    QTest::newRow("no hit") << QStringList{QStringLiteral("nessun animale")} << QStringLiteral("gatto") << 0 << 0;
}

void TestPdfLib::hitBoxesOfAPageInOnePass()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, pattern);
    QFETCH(int, hits);
    QFETCH(int, engineCalls);
    // Hits that differ in case from the pattern are no fault of the document.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("not found in context")));
    const QString path = root->path() + QStringLiteral("/hits.pdf");
    test::FixturePage page;
    page.lines = lines;
    QVERIFY(test::writeFixturePdf(path, {page}));
    const auto doc = Document::open(path);
    const QString text = doc->pageText(1);
    QList<int> starts;
    // Finds the hits independently of the code under test. Stepping on by the whole pattern keeps
    // them from overlapping, the same rule the search follows.
    for (int at = text.indexOf(pattern, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(pattern, at + int(pattern.size()), Qt::CaseInsensitive))
        starts << at;
    QCOMPARE(starts.size(), hits);
    QList<QList<QRectF>> expected;
    // The reference boxes, measured hit by hit. The single pass below has to give exactly the
    // same.
    for (int start : std::as_const(starts))
        expected << doc->textBoxes(1, start, int(pattern.size()));

    // Read after the reference boxes were measured, so that their calls do not count against the
    // single pass.
    const int before = doc->textBoxReads();
    const QList<QList<QRectF>> boxes = doc->hitBoxes(1, pattern, starts);
    QCOMPARE(doc->textBoxReads() - before, engineCalls);
    QCOMPARE(boxes, expected);
    for (const QList<QRectF>& hit : boxes)
        QVERIFY(!hit.isEmpty());

    // The search hands each hit its own boxes, also when an earlier hit of the page was
    // found without asking for them; the page is measured once.
    TextSearch search;
    search.begin(doc, pattern, TextSearch::Highlight);
    QString match;
    QList<QList<QRectF>> found;
    const int beforeSearch = doc->textBoxReads();
    for (int hit = 0; hit < hits; ++hit) {
        Highlight highlight;
        // The first hit is taken without boxes when others follow. With a single hit it is not
        // skipped, or no boxes would be compared.
        const bool skipBoxes = hit == 0 && hits > 1;
        QCOMPARE(search.run(&match, skipBoxes ? nullptr : &highlight), TextSearch::Found);
        QCOMPARE(match.toLower(), pattern.toLower());
        QList<QRectF> rects;
        // Corner 3 is the top left and corner 1 the bottom right. Both are turned from y upward to
        // y downward, to be comparable with the document's boxes.
        for (const Quad& quad : std::as_const(highlight.quads))
            rects << QRectF(QPointF(quad.p[3].x(), 842 - quad.p[3].y()), QPointF(quad.p[1].x(), 842 - quad.p[1].y()));
        found << rects;
    }
    QCOMPARE(search.run(&match, nullptr), TextSearch::Done);
    // The search costs as many engine calls as the direct pass did, however many of its hits asked
    // for boxes.
    QCOMPARE(doc->textBoxReads() - beforeSearch, engineCalls);
    if (hits > 1)
        QVERIFY(found.first().isEmpty());
    // The boxes went through 842 - y twice, which can change the last digits, so they are compared
    // with a tolerance.
    auto near = [](const QRectF& a, const QRectF& b) {
        return (a.topLeft() - b.topLeft()).manhattanLength() < 1e-6 &&
               (a.bottomRight() - b.bottomRight()).manhattanLength() < 1e-6;
    };
    // Starts at the second hit where the first was taken without boxes, since its list is empty.
    for (int hit = hits > 1 ? 1 : 0; hit < hits; ++hit) {
        QCOMPARE(found.at(hit).size(), expected.at(hit).size());
        for (int box = 0; box < found.at(hit).size(); ++box)
            QVERIFY(near(found.at(hit).at(box), expected.at(hit).at(box)));
    }
}

void TestPdfLib::selectionByPoints()
{
    View view;
    view.setDoc(Document::open(mixedPdf));
    view.setPagePresentationMode(SinglePage);
    const QRectF line = test::fixtureLineBox(1, 22);
    // Page points have y upward.
    const QPointF from(line.left() - 2, 842 - line.center().y());
    const QPointF to(line.right() + 40, 842 - line.center().y());
    QVERIFY(view.selectByStruct(1, from, 1, to));
    QCOMPARE(view.getSelection(-1).text.trimmed(), QStringLiteral("seconda riga del testo"));
    QVERIFY(!view.getSelection(-1).boxes.isEmpty());
    view.clearSelection();
    QVERIFY(view.getSelection(-1).isEmpty());
    // Far from any text nothing is selected.
    QVERIFY(!view.selectByStruct(1, QPointF(500, 50), 1, QPointF(520, 40)));
}

void TestPdfLib::aPageAskedByTwoThreadsIsMeasuredOnce()
{
    const QString path = root->path() + QStringLiteral("/shared.pdf");
    test::FixturePage page;
    page.lines << QStringLiteral("il gatto e il gatto") << QStringLiteral("un altro gatto");
    QVERIFY(test::writeFixturePdf(path, {page}));
    const auto doc = Document::open(path);
    // Reads the text beforehand, so what the threads compete for is the measuring of the boxes.
    doc->pageText(1);
    // Threads that ask for the boxes of one page at once: one measures, the others
    // wait for its boxes.
    QSemaphore ready;
    // The threads spin on this flag once they are running, so they ask at nearly the same moment
    // instead of one after the other as they start.
    std::atomic<bool> go{false};
    // Sized up front: each thread writes the element of its own index, and the list must not grow
    // while they run. The index is captured by value because the loop goes on changing it.
    QList<QList<QList<QRectF>>> answers(4);
    QList<QThread*> threads;
    for (int i = 0; i < answers.size(); ++i) {
        threads << QThread::create([&, i] {
            ready.release();
            while (!go.load())
                QThread::yieldCurrentThread();
            answers[i] = doc->pageHitBoxes(1, QStringLiteral("gatto"));
        });
        threads.last()->start();
    }
    // Returns once all four threads have announced themselves, so none is still starting when the
    // flag is set.
    ready.acquire(int(answers.size()));
    go = true;
    for (QThread* thread : std::as_const(threads)) {
        // A thread made with QThread::create belongs to the caller, and it must have ended before
        // it is deleted. The wait also makes its answer readable here.
        QVERIFY(thread->wait(10000));
        delete thread;
    }
    QCOMPARE(doc->textBoxReads(1), 1);
    // Two hits on the first line and one on the second. Without this check, four empty answers
    // would count as equal.
    QCOMPARE(answers.first().size(), 3);
    for (const auto& answer : std::as_const(answers))
        QCOMPARE(answer, answers.first());
}

void TestPdfLib::pagesLieOnWhitePaper()
{
    // Every channel value at every alpha, in rows whose width is not a multiple of four
    // (the last pixels of a row take the plain path).
    QImage clear(259, 256, QImage::Format_ARGB32);
    const auto red = [](int x) { return x % 256; };
    const auto green = [](int x) { return 255 - x % 256; };
    // 7 shares no factor with 256, so blue also runs through all 256 values, but in another order
    // than red and green. Mixed-up channels would show.
    const auto blue = [](int x) { return (x * 7) % 256; };
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int x = 0; x < clear.width(); ++x)
            clear.setPixel(x, alpha, qRgba(red(x), green(x), blue(x), alpha));
    }
    const QImage paper = onWhitePaper(clear);
    QCOMPARE(paper.format(), QImage::Format_RGB32);
    QCOMPARE(paper.size(), clear.size());
    // A channel c of alpha a over white: (c * a + 255 * (255 - a)) / 255, rounded down.
    const auto onWhite = [](int channel, int alpha) { return (channel * alpha + 255 * (255 - alpha)) / 255; };
    // Worked example: channel 100 at alpha 128 gives (100 * 128 + 255 * 127) / 255 = 45185 / 255,
    // rounded down to 177.
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int x = 0; x < paper.width(); ++x) {
            const QRgb pixel = paper.pixel(x, alpha);
            const QRgb expected = qRgb(onWhite(red(x), alpha), onWhite(green(x), alpha), onWhite(blue(x), alpha));
            if (pixel != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1 at alpha %2: %3 instead of %4")
                                     .arg(x)
                                     .arg(alpha)
                                     .arg(pixel, 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }
    // Opaque pixels stay as they are, clear paper turns white.
    QCOMPARE(paper.pixel(10, 255), qRgb(red(10), green(10), blue(10)));
    QCOMPARE(paper.pixel(10, 0), qRgb(255, 255, 255));
    // Clear, opaque and translucent pixels side by side, in every mix of four.
    QImage mixed(259, 1, QImage::Format_ARGB32);
    // Clear at multiples of 3, opaque at the other multiples of 5, varied elsewhere: pixels 0 to 5
    // have alpha 0, 37, 74, 0, 148 and 255. Groups of four thus rarely hold one kind only, which a
    // shortcut for uniform groups must cope with.
    const auto alphaAt = [](int x) { return x % 3 == 0 ? 0 : x % 5 == 0 ? 255 : (x * 37) % 256; };
    for (int x = 0; x < mixed.width(); ++x)
        mixed.setPixel(x, 0, qRgba(red(x), green(x), blue(x), alphaAt(x)));
    const QImage mixedPaper = onWhitePaper(mixed);
    for (int x = 0; x < mixed.width(); ++x) {
        const int a = alphaAt(x);
        QCOMPARE(mixedPaper.pixel(x, 0), qRgb(onWhite(red(x), a), onWhite(green(x), a), onWhite(blue(x), a)));
    }

    // Laid straight into a larger picture, at a place where part of it falls outside:
    // the same pixels where it lies, nothing touched around it.
    QImage target(300, 200, QImage::Format_RGB32);
    // A colour of its own for untouched pixels, so that anything written outside the page is
    // noticed.
    target.fill(qRgb(1, 2, 3));
    // Cuts the page on three sides: its first 40 rows lie above the target, its last 16 below, and
    // its last 9 columns beyond the right edge (50 + 259 = 309 of 300). The 50 columns on the left
    // stay untouched.
    const QPoint at(50, -40);
    layOnWhitePaper(clear, target, at);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            // Back from the target to the page: target pixel (50, 0) shows page pixel (0, 40).
            const QPoint inPage = QPoint(x, y) - at;
            const QRgb expected = paper.rect().contains(inPage) ? paper.pixel(inPage) : qRgb(1, 2, 3);
            if (target.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("laid pixel %1,%2: %3 instead of %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(target.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }
}

void TestPdfLib::aSpreadIsItsPagesLaidOnTheBackground()
{
    View view;
    Callbacks callbacks;
    const std::shared_ptr<Document> doc = showFacingBook(view, callbacks);
    // A function rather than one picture, because it reads the view's current layout, which each
    // step below changes.
    const auto expected = [&] { return pagesRenderedAlone(view, *doc, QSize(1000, 600), qRgb(10, 200, 30)); };
    const auto render = [&] {
        view.update();
        return callbacks.done.tryAcquire(1, 10000) && view.updateBuffer();
    };
    // Two pages rendered afresh, then the same two from the cache, then the last page
    // alone on the left of its spread (six pages, the first alone on the right).
    struct Step
    {
        int mode, page, renders;
    };
    for (const Step& step : {Step{Facing, 3, 2}, Step{Facing, 3, 0}, Step{FacingCover, 6, 1}}) {
        view.setPagePresentationMode(step.mode);
        view.setCurrentPage(step.page);
        // The counter runs on over the life of the view, so each step checks the increase: 2 for
        // new pages, 0 for the same spread again, 1 for page 6 alone.
        const int renders = view.enginePageRenders();
        QVERIFY(render());
        QCOMPARE(view.enginePageRenders() - renders, step.renders);
        // QImage compares as equal only within one format, so the buffer is converted to that of
        // the reference.
        QCOMPARE(view.getBuffer().convertToFormat(QImage::Format_RGB32), expected());
    }
    QCOMPARE(callbacks.finished.load(), 3);
}

void TestPdfLib::viewsInTurnRenderTheirAnnouncedPages()
{
    // Views made one after the other (as documents are opened in turn) take the threads
    // of the views before them; a render announced comes, and a view whose announced
    // render never came still closes.
    const std::shared_ptr<Document> doc = Document::open(bookPdf);
    for (int round = 0; round < 3; ++round) {
        View::warmUp();
        {
            View view;
            Callbacks callbacks;
            callbacks.attach(view);
            // Announced before the view has a document or a size. The render that follows through
            // update() must still come as usual.
            view.expectRender();
            view.setDoc(doc);
            view.setPagePresentationMode(SinglePage);
            view.setBackgroundColor(10, 20, 30, 255);
            view.onSize(600, 900);
            view.setCurrentPage(1 + round);
            view.update();
            QVERIFY(callbacks.done.tryAcquire(1, 10000));
            QCOMPARE(callbacks.finished.load(), 1);
            QVERIFY(view.updateBuffer());
            const QImage buffer = view.getBuffer();
            const QRect page = view.currentLayout().places.first().rect.toRect();
            QCOMPARE(QColor(buffer.pixel(300, 2)), QColor(10, 20, 30));
            QCOMPARE(QColor(buffer.pixel(page.left() + 5, page.top() + 5)), QColor(Qt::white));
        }
        // Announces a render but never calls update(). It is destroyed at the end of each round,
        // and the test would hang here if closing waited for that render.
        View waiting;
        waiting.expectRender();
        waiting.setDoc(doc);
    }
}

void TestPdfLib::aPictureTakenSoonIsTheWholePicture()
{
    // The receiver of the pictures, told one comes soon, lays the last rows with the
    // render thread; when it takes the picture, the render has made its finish call and
    // the picture is the one the render alone would have made.
    View view;
    Callbacks callbacks;
    const std::shared_ptr<Document> doc = showFacingBook(view, callbacks);
    QCOMPARE(view.takePictureSoon(), false); // nothing is being laid

    struct Soon
    {
        // Lives in the test's thread, so calls queued to it run there as soon as that thread's
        // event loop does.
        QObject receiver;
        QSemaphore entered;
        // Incremented on the render thread and read by the test, hence atomic. The plain fields
        // below it are touched in the test's thread by the queued call and the checks.
        std::atomic<int> told{0};
        int taken = 0;
        int finishedWhenTaken = -1;
        QImage picture;
        View* view = nullptr;
        Callbacks* callbacks = nullptr;
        // Called by the view while it renders. It queues the taking to the test's thread and then
        // holds the render until that thread has arrived, for at most 5 seconds.
        static void tell(void* data)
        {
            auto* self = static_cast<Soon*>(data);
            ++self->told;
            QMetaObject::invokeMethod(
                &self->receiver,
                [self] {
                    // Released before the picture is taken, because the render thread is waiting
                    // for it in tell() and could not lay its share of the rows otherwise.
                    self->entered.release();
                    // False means there was nothing to take early; the picture then comes by the
                    // usual finish call.
                    if (!self->view->takePictureSoon())
                        return;
                    ++self->taken;
                    // Recorded at this very moment, to prove below that the finish call had been
                    // made before the picture was taken.
                    self->finishedWhenTaken = self->callbacks->finished.load();
                    if (self->view->updateBuffer())
                        self->picture = self->view->getBuffer();
                },
                Qt::QueuedConnection);
            // The rows are laid once the receiver is there to help.
            self->entered.tryAcquire(1, 5000);
        }
    } soon;
    // The pointers are set before the function is registered, as the queued call uses them.
    soon.view = &view;
    soon.callbacks = &callbacks;
    view.setPictureSoonProc(&Soon::tell, &soon);

    for (int page : {1, 3, 5}) {
        view.setCurrentPage(page);
        // Emptied for each page, so a picture left from the page before cannot pass for the new
        // one.
        soon.picture = QImage();
        const int finished = callbacks.finished.load();
        const int taken = soon.taken;
        view.update();
        // Waiting this way runs the event loop, which the queued call needs; blocking on the
        // semaphore would hold it back. page / 2 + 1 numbers the rounds: pages 1, 3 and 5 give 1,
        // 2 and 3. An empty semaphore shows that the render thread has used up the release.
        QTRY_VERIFY_WITH_TIMEOUT(callbacks.finished.load() == finished + 1 && soon.told.load() == page / 2 + 1 &&
                                     soon.entered.available() == 0,
                                 10000);
        QVERIFY(callbacks.done.tryAcquire(1, 10000));
        const QImage expected = pagesRenderedAlone(view, *doc, QSize(1000, 600), qRgb(10, 200, 30));
        // Taking early depends on timing, so its checks apply only when it happened. The finished
        // picture is compared in either case.
        if (soon.taken > taken) {
            QCOMPARE(soon.finishedWhenTaken, finished + 1);
            QCOMPARE(soon.picture.convertToFormat(QImage::Format_RGB32), expected);
        }
        QVERIFY(view.updateBuffer());
        QCOMPARE(view.getBuffer().convertToFormat(QImage::Format_RGB32), expected);
    }
    // A render thread kept from finishing for more than a moment is rare: one picture of
    // three taken early shows the way works.
    QVERIFY(soon.taken >= 1);
    // With the last render over there is again nothing to take, as before the first one.
    QCOMPARE(view.takePictureSoon(), false);
}

// Creates the application object, whose event loop the queued calls rely on, and runs the tests.
// The moc file is included after it because the test class is declared in this source and not in a
// header.
QTEST_MAIN(TestPdfLib)
#include "tst_pdflib.moc"
