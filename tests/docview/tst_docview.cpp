// The document view: plugin choice, spreads and navigation, zoom, page sinks, mouse
// routing, and the image and blank-page plugins.

#include "content/contentreference.h"
#include "docview/plugins/emptyplugin.h"
#include "docview/plugins/imageplugin.h"
#include "pdffixtures.h"
#include "probeview.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace pgr;

using test::coverStructure;

using Calls = QList<RecordingPlugin::Call>;
// Lets a Call travel in a QVariant, which the data columns and QFETCH need. The declaration has to
// stand outside any namespace.
Q_DECLARE_METATYPE(RecordingPlugin::Call)

namespace {

// A plugin whose pages are live widgets that it owns and swaps, as the web plugins do.
class WidgetPagesPlugin : public RecordingPlugin
{
public:
    using RecordingPlugin::RecordingPlugin;
    // Creates the widgets up to index i on first request. They have no parent, so the vector alone
    // owns them. After drop(i) the slot still exists, and page(i) returns null instead of making a
    // new widget.
    QWidget* page(int i)
    {
        while (int(pages.size()) <= i) {
            pages.push_back(std::make_unique<QWidget>());
            // The size is read after the push, so page 0 is 250 wide and page 1 is 300. The
            // different widths let a test tell from the scene rectangle which page is shown.
            pages.back()->resize(200 + 50 * int(pages.size()), 150);
        }
        return pages[i].get();
    }
    void show(int i) { view->setPage(page(i)); }
    // Empties the slot without erasing it, so the indices of the other pages stay valid.
    void drop(int i) { pages[i].reset(); }

    std::vector<std::unique_ptr<QWidget>> pages;
};

// Keeps a typed pointer to the plugin of the latest opening. selectPlugin() calls makePlugin()
// each time, so a pointer copied from here earlier belongs to a plugin that a new opening
// replaces.
class WidgetPagesView : public RecordingView
{
public:
    using RecordingView::RecordingView;
    RecordingPlugin* makePlugin() override { return pages = new WidgetPagesPlugin(this, this); }
    WidgetPagesPlugin* pages = nullptr;
};

} // namespace

// QTest runs a slot ending in _data before the slot of the same name, which then runs once per row
// and reads it with QFETCH. Each test builds its own view. What they share is the set of files
// made in initTestCase().
class TestDocView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pluginChoice_data();
    void pluginChoice();
    void structureOpeningErrors();
    void blankPagesOpening();
    void spreadParity_data();
    void spreadParity();
    void navigationTable_data();
    void navigationTable();
    void nextOnLastPageKeepsThePage();
    void zoomSteps();
    void greyHalfOfAnEmptySide();
    void releaseSidePicksThePage_data();
    void releaseSidePicksThePage();
    void rightButtonPressOnlyClears();
    void withoutDocumentEverythingIsNeutral();
    void pageWidgetsStayWithTheirPlugin();
    void imagePluginCanvas_data();
    void imagePluginCanvas();
    void blankPageGeometry_data();
    void blankPageGeometry();
    void blankPageCount_data();
    void blankPageCount();
    void changedIconIsDrawnAgain();
    void iconPictureWithinTheView();
    void bookIconReadsNothingItNames_data();
    void bookIconReadsNothingItNames();

private:
    // Set up once in initTestCase() and kept for the whole run. The paths below lie inside it, and
    // tests reach the other files by appending a name to its path.
    std::unique_ptr<test::TempDataRoot> root;
    QString png;
    QString pdf;
};

void TestDocView::initTestCase()
{
    root = std::make_unique<test::TempDataRoot>();
    // The suffix is in capitals on purpose for the plugin choice rows, so the format is given to
    // save() explicitly.
    png = root->path() + QStringLiteral("/x.PNG");
    // Twice as wide as high. The canvas and coordinate tests count on this: fitted to a width of
    // 1000, the picture is 500 high and one widget pixel covers two document units.
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(png, "PNG"));
    pdf = root->path() + QStringLiteral("/a.pdf");
    QVERIFY(test::writeFixturePdf(pdf, test::bookPages(3)));
    QFile text(root->path() + QStringLiteral("/a.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("testo");
    text.close();
    QFile swf(root->path() + QStringLiteral("/page.swf"));
    QVERIFY(swf.open(QIODevice::WriteOnly));
    swf.write("FWS");
    swf.close();
    QFile source(pdf);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QFile truncated(root->path() + QStringLiteral("/truncated.pdf"));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    // A PDF keeps its cross-reference table and trailer at the end, so the first half has the
    // right suffix and header but cannot be read as a complete document.
    truncated.write(source.read(source.size() / 2));
    truncated.close();
    QVERIFY(test::writeEmptyPdf(root->path() + QStringLiteral("/nopages.pdf")));
}

// Each row fills exactly one of the last three columns: the type of the plugin that opens the
// file, the name reported as missing, or the error text. In the error text %1 stands for the data
// folder.
void TestDocView::pluginChoice_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("pluginType");
    QTest::addColumn<QString>("notFound");
    QTest::addColumn<QString>("error");
    // The image plugin reports its type as "jpeg" for a PNG file too, so this is the expected type
    // for both image rows.
    QTest::newRow("upper-case suffix, empty type") << "x.PNG"
                                                   << ""
                                                   << "jpeg"
                                                   << ""
                                                   << "";
    QTest::newRow("upper-case type dropped, suffix decides") << "a.pdf"
                                                             << "PDF"
                                                             << "pdf"
                                                             << ""
                                                             << "";
    QTest::newRow("jpg type over a png file") << "x.PNG"
                                              << "jpg"
                                              << "jpeg"
                                              << ""
                                              << "";
    QTest::newRow("missing path") << "missing.png"
                                  << ""
                                  << ""
                                  << "missing.png"
                                  << "";
    QTest::newRow("text file") << "a.txt"
                               << ""
                               << ""
                               << ""
                               << "Unsupported type for document: %1/a.txt ()";
    QTest::newRow("flash page, no web plugin") << "page.swf"
                                               << "swf"
                                               << ""
                                               << ""
                                               << "Unsupported type for document: %1/page.swf (swf)";
    // An address is not looked up as a file. It has to reach the choice of plugin and fail there
    // as unsupported, not be reported as missing.
    QTest::newRow("web address goes on") << "http://example.invalid/x"
                                         << "browser"
                                         << ""
                                         << ""
                                         << "Unsupported type for document: http://example.invalid/x (browser)";
    // For a PDF that a plugin was chosen for but could not open, this way of opening reports the
    // bare path. The one that takes a structure reports a full sentence, as
    // structureOpeningErrors() checks.
    QTest::newRow("truncated pdf") << "truncated.pdf"
                                   << "pdf"
                                   << ""
                                   << ""
                                   << "%1/truncated.pdf";
    QTest::newRow("pdf without pages") << "nopages.pdf"
                                       << ""
                                       << ""
                                       << ""
                                       << "%1/nopages.pdf";
}

void TestDocView::pluginChoice()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(QString, pluginType);
    QFETCH(QString, notFound);
    QFETCH(QString, error);
    QWidget host;
    ProbeView view(&host);
    QSignalSpy ok(&view, &DOCView::openDocumentOk);
    QSignalSpy missing(&view, &DOCView::documentNotFoundError);
    QSignalSpy failed(&view, &DOCView::openDocumentError);
    // Names with a scheme are passed as they are. The others become absolute paths in the data
    // folder, which is also the form the missing-file signal must carry.
    const QString path = file.contains(QLatin1String("://")) ? file : root->path() + QLatin1Char('/') + file;
    view.openDocument(path, type, QStringLiteral("unit-1"));
    QCOMPARE(view.getPluginType(), pluginType);
    QCOMPARE(ok.size(), pluginType.isEmpty() ? 0 : 1);
    if (!notFound.isEmpty()) {
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first().first().toString(), path);
    } else {
        QCOMPARE(missing.size(), 0);
    }
    if (!error.isEmpty()) {
        QCOMPARE(failed.size(), 1);
        // The row with the web address has no %1, and arg() then returns its text unchanged.
        QCOMPARE(failed.first().first().toString(), error.arg(root->path()));
    } else {
        QCOMPARE(failed.size(), 0);
    }
    // A successful opening already stands on the first page, with no call to goToFirst(), and its
    // structure carries the identifier given to openDocument().
    if (!pluginType.isEmpty()) {
        QCOMPARE(view.getDocStructure().getUnitPgrId(), QStringLiteral("unit-1"));
        QCOMPARE(view.getPage().sourcePageNumber(), 1);
    }
}

void TestDocView::structureOpeningErrors()
{
    QWidget host;
    ProbeView view(&host);
    QSignalSpy failed(&view, &DOCView::openDocumentError);
    const QString truncated = root->path() + QStringLiteral("/truncated.pdf");
    // The structure offered has three pages, so finding one page afterwards proves that the failed
    // opening did not adopt it.
    view.openDocument(truncated, DocStructure::trivial(3, QStringLiteral("u")), QStringLiteral("pdf"));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Error opening pdf document: %1 (pdf)").arg(truncated));
    QCOMPARE(view.getPluginType(), QString());
    // The structure of the earlier state is kept.
    QCOMPARE(view.getDocStructure().getPages().size(), 1);

    // The spy still holds the first failure, hence the count of 2. No type is given here, so the
    // choice rests on the suffix.
    view.openDocument(root->path() + QStringLiteral("/a.txt"), DocStructure::trivial(1, QStringLiteral("u")));
    QCOMPARE(failed.size(), 2);
    QVERIFY(failed.last().first().toString().startsWith(QStringLiteral("Unsupported type for document: ")));

    // A second opening replaces the plugin.
    QSignalSpy ok(&view, &DOCView::openDocumentOk);
    view.openDocument(pdf, DocStructure::trivial(3, QStringLiteral("u")), QStringLiteral("pdf"));
    QCOMPARE(view.getPluginType(), QStringLiteral("pdf"));
    // Opened without structure or type. The spy was created after the two failures and counts just
    // this opening and the PDF before it.
    view.openDocument(png);
    QCOMPARE(view.getPluginType(), QStringLiteral("jpeg"));
    QCOMPARE(ok.size(), 2);
}

void TestDocView::blankPagesOpening()
{
    QWidget host;
    ProbeView view(&host);
    view.resize(800, 600);
    QSignalSpy ok(&view, &DOCView::openDocumentOk);
    view.openDocument(DocStructure::trivial(5, QStringLiteral("board")));
    QCOMPARE(ok.size(), 1);
    QCOMPARE(view.getPluginType(), QStringLiteral("empty"));
    // No file is involved: the blank-page plugin takes its last page from the number of pages in
    // the structure.
    QCOMPARE(view.getPlugin()->getLastPage(), 5);
    QVERIFY(!view.is2xRenderAvailable());
}

// The columns left and right hold source page numbers, and 0 means an empty side. The expected
// mode follows the parity of the spread, not the view's setting: 7 and 8 need the plain facing
// mode, 8 and 9 the one with a cover. The page handed over is the left one, or the right one when
// the left side is empty.
void TestDocView::spreadParity_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<RecordingPlugin::Call>("call");
    QTest::newRow("right page 1 alone") << 0 << 1 << RecordingPlugin::Call{DOCFacingWithCover, 1, DOCRightPageOnly};
    QTest::newRow("right page 2 alone") << 0 << 2 << RecordingPlugin::Call{DOCFacing, 2, DOCRightPageOnly};
    QTest::newRow("7 and 8") << 7 << 8 << RecordingPlugin::Call{DOCFacing, 7, DOCWholeSpread};
    QTest::newRow("8 and 9") << 8 << 9 << RecordingPlugin::Call{DOCFacingWithCover, 8, DOCWholeSpread};
    QTest::newRow("left page 9 alone") << 9 << 0 << RecordingPlugin::Call{DOCFacing, 9, DOCLeftPageOnly};
    QTest::newRow("left page 10 alone") << 10 << 0 << RecordingPlugin::Call{DOCFacingWithCover, 10, DOCLeftPageOnly};
}

void TestDocView::spreadParity()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(RecordingPlugin::Call, call);
    QWidget host;
    RecordingView view(&host);
    // The path can be any text, because RecordingView::selectPlugin() ignores its arguments and
    // accepts every document.
    view.openDocument(QStringLiteral("any"), DocStructure::trivial(10, QStringLiteral("u")));
    QSignalSpy changed(&view, &DOCView::pagePairChanged);
    // A default PageInfo stands for the empty side. The index is one less than the source number,
    // as in the ten-page structure just opened.
    const PageInfo l = left ? test::unitPage(left - 1, left, Left) : PageInfo();
    const PageInfo r = right ? test::unitPage(right - 1, right, Right) : PageInfo();
    view.displayPage(qMakePair(l, r));
    // Comparing the whole list also proves that opening the document sent no page request of its
    // own.
    QCOMPARE(view.recorder->calls, Calls{call});
    QCOMPARE(view.recorder->refreshes, 1);
    QCOMPARE(changed.size(), 1);
    // The view's own mode stays as it was.
    QCOMPARE(view.getPagePresentationMode(), DOCFacing);
}

// The first expected call comes from goToFirst() and each later one from one goToNext(), so the
// length of the list sets the number of steps.
void TestDocView::navigationTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<Calls>("calls");
    QTest::newRow("single") << int(DOCSinglePage) << false
                            << Calls{{DOCSinglePage, 1, 0},
                                     {DOCSinglePage, 2, 0},
                                     {DOCSinglePage, 3, 0},
                                     {DOCSinglePage, 4, 0},
                                     {DOCSinglePage, 5, 0}};
    // Five pages pair as 1-2, 3-4 and 5 alone, so the last call asks for the left page only.
    QTest::newRow("facing") << int(DOCFacing) << false
                            << Calls{{DOCFacing, 1, 0}, {DOCFacing, 3, 0}, {DOCFacing, 5, DOCLeftPageOnly}};
    // With a cover the pairs are 1 alone on the right, 2-3 and 4-5. The odd page is used up at the
    // start, so the last spread is whole.
    QTest::newRow("facing with cover") << int(DOCFacingWithCover) << true
                                       << Calls{{DOCFacingWithCover, 1, DOCRightPageOnly},
                                                {DOCFacingWithCover, 2, 0},
                                                {DOCFacingWithCover, 4, 0}};
}

void TestDocView::navigationTable()
{
    QFETCH(int, mode);
    QFETCH(bool, cover);
    QFETCH(Calls, calls);
    QWidget host;
    RecordingView view(&host);
    view.setPagePresentationMode(DOCPagePresentationMode(mode));
    // Sides matter for the cover case: coverStructure() puts the first page on the right, then
    // alternates. The mode is set before opening, so the first call already uses it.
    view.openDocument(QStringLiteral("any"), cover ? coverStructure(5) : DocStructure::trivial(5, QStringLiteral("u")));
    QSignalSpy notFound(&view, &DOCView::pageNotFound);
    view.goToFirst();
    QVERIFY(view.isFirst());
    // Starts at 1 because goToFirst() has already produced the first call.
    for (int i = 1; i < calls.size(); ++i)
        view.goToNext();
    QCOMPARE(view.recorder->calls, calls);
    QVERIFY(view.isLast());
    QCOMPARE(notFound.size(), 0);
    view.goToPrev();
    // Going back one step from the end must repeat the last call but one, hint included. This
    // needs rows with at least two calls.
    QCOMPARE(view.recorder->calls.last(), calls.at(calls.size() - 2));
}

void TestDocView::nextOnLastPageKeepsThePage()
{
    // A new view for each mode keeps the recorded calls and the signal counts of one pass out of
    // the next.
    for (auto mode : {DOCSinglePage, DOCFacing, DOCFacingWithCover}) {
        QWidget host;
        RecordingView view(&host);
        view.setPagePresentationMode(mode);
        view.openDocument(QStringLiteral("any"), DocStructure::trivial(4, QStringLiteral("u")));
        view.goToLast();
        const PageInfo before = view.getPage();
        const auto pairBefore = view.getPagePair();
        // Counted after goToLast(), so the comparison below shows that the refused step sent
        // nothing to the plugin.
        const int calls = view.recorder->calls.size();
        QSignalSpy notFound(&view, &DOCView::pageNotFound);
        QSignalSpy changed(&view, &DOCView::pageChanged);
        view.goToNext();
        QCOMPARE(notFound.size(), 1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(view.getPage().sourcePageNumber(), before.sourcePageNumber());
        QCOMPARE(view.getPagePair().second.sourcePageNumber(), pairBefore.second.sourcePageNumber());
        QCOMPARE(view.recorder->calls.size(), calls);
        // Three lookups that cannot succeed, by number, identifier and label. Each adds one notice
        // to the one from goToNext(), which makes four.
        view.goToPhys(99);
        view.goToPgrId(QStringLiteral("nothing"));
        view.goToLabel(QStringLiteral("nothing"));
        QCOMPARE(notFound.size(), 4);
    }
}

void TestDocView::zoomSteps()
{
    QWidget host;
    ProbeView view(&host);
    view.resize(600, 400);
    view.openDocument(png);
    view.goToFirst();
    QCOMPARE(view.zoomScale(), 1.0f);
    // Step 9 doubles the page and step 3, further down, enlarges it by 1.25; both fit 1 + (step -
    // 1) / 8. The zoomed size grows from the view's 600 x 400, not from the picture's 2000 x 1000.
    view.setZoom(9);
    QCOMPARE(view.zoomScale(), 2.0f);
    QCOMPARE(view.zoomedSize(), QSize(1200, 800));
    QCOMPARE(view.getZoom(), 9);
    // While zoomed, the mouse drags the page, and the scene must not take the clicks meant for
    // panning.
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QVERIFY(!view.isInteractive());

    view.setZoom(3);
    // Counted after the first change to step 3, so only images caused by repeating that step would
    // show.
    const int images = view.pixmaps;
    view.setZoom(3);
    QCOMPARE(view.pixmaps, images); // the same step only sets the scene rectangle again
    QCOMPARE(view.sceneRect(), QRectF(0, 0, 600 * 1.25, 400 * 1.25));

    view.setZoom(4);
    // With the second argument set, hand panning survives the return to step 1. Without it, the
    // same step gives the mouse back to the scene.
    view.setZoom(1, true);
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    // Passing through step 2 makes the return to 1 a real change, since a repeated step takes the
    // shorter path checked above.
    view.setZoom(2);
    view.setZoom(1);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    QVERIFY(view.isInteractive());

    // Tools get the mouse back while the page stays zoomed.
    view.setZoom(5);
    view.setToolsDragMode(false);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    QCOMPARE(view.getZoom(), 5);
}

void TestDocView::greyHalfOfAnEmptySide()
{
    QWidget host;
    ProbeView view(&host);
    view.setPagePresentationMode(DOCFacing);
    // No document is open. The pair is set directly, and the pixmap goes straight to the page
    // sink, which needs only the mode and the empty side to decide what to paint grey.
    view.setPair(qMakePair(test::unitPage(0, 1, Left), PageInfo()));
    // An odd width shows how the halves are cut: 1001 / 2 = 500, so the grey half on the right
    // covers columns 500 to 999 and column 1000 keeps the page's colour.
    QPixmap pixmap(1001, 4);
    pixmap.fill(Qt::red);
    view.setPage(pixmap);
    const QImage image = view.last.toImage();
    QCOMPARE(QColor(image.pixel(499, 1)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(500, 1)), QColor(229, 229, 229));
    QCOMPARE(QColor(image.pixel(999, 1)), QColor(229, 229, 229));
    QCOMPARE(QColor(image.pixel(1000, 1)), QColor(Qt::red));

    // With the left side empty, the grey covers columns 0 to 499 and the page starts at 500.
    view.setPair(qMakePair(PageInfo(), test::unitPage(0, 1, Right)));
    pixmap.fill(Qt::blue);
    view.setPage(pixmap);
    const QImage left = view.last.toImage();
    QCOMPARE(QColor(left.pixel(0, 1)), QColor(229, 229, 229));
    QCOMPARE(QColor(left.pixel(499, 1)), QColor(229, 229, 229));
    QCOMPARE(QColor(left.pixel(500, 1)), QColor(Qt::blue));
    QCOMPARE(view.sceneRect(), QRectF(0, 0, 1001, 4));
}

// In a view 1000 pixels wide the middle falls at 500, which still belongs to the left page. The
// two rows stand on either side of that border.
void TestDocView::releaseSidePicksThePage_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("source");
    QTest::newRow("500 is the left page") << 500 << 1;
    QTest::newRow("501 is the right page") << 501 << 2;
}

void TestDocView::releaseSidePicksThePage()
{
    QFETCH(int, x);
    QFETCH(int, source);
    QWidget host;
    RecordingView view(&host);
    // ProbeView has no frame, so the viewport is as wide as the view and the x of the click is the
    // one compared with the middle.
    view.resize(1000, 600);
    view.openDocument(QStringLiteral("any"), DocStructure::trivial(4, QStringLiteral("u")));
    view.goToFirst();
    QSignalSpy selected(&view, qOverload<PageInfo, QPointF, QSize, QString>(&DOCView::textSelected));
    // The mouse does not move between press and release. A selection is still reported, because
    // the recording plugin claims to have one at all times.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(x, 100));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(x, 100));
    // The button reaches the plugin as a plain integer, and 1 is the value of Qt::LeftButton.
    QCOMPARE(view.recorder->presses, QList<int>{1});
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(0).value<PageInfo>().sourcePageNumber(), source);
    // The signal carries the position in the view. Had it been converted, the recorder's
    // Widget2Doc() would have doubled it.
    QCOMPARE(selected.first().at(1).toPointF(), QPointF(x, 100));
    QCOMPARE(selected.first().at(3).toString(), QStringLiteral("testo"));
}

void TestDocView::rightButtonPressOnlyClears()
{
    QWidget host;
    RecordingView view(&host);
    view.resize(400, 300);
    view.openDocument(QStringLiteral("any"), DocStructure::trivial(2, QStringLiteral("u")));
    QSignalSpy cleared(&view, &DOCView::selectionCleared);
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(10, 10));
    // A right press clears the selection once, in the view's signal and in the plugin, but is not
    // passed on as a press.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(view.recorder->clears, 1);
    QVERIFY(view.recorder->presses.isEmpty());
    // In hand-panning mode a left press does not start a selection either.
    view.setToolsDragMode(true);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(view.recorder->presses.isEmpty());
}

void TestDocView::withoutDocumentEverythingIsNeutral()
{
    QWidget host;
    ProbeView view(&host);
    // Qt holds back the resize event of a hidden widget until it is shown, so without this the
    // resize below would deliver nothing to wait for.
    host.show();
    QSignalSpy cleared(&view, &DOCView::selectionCleared);
    view.resize(300, 200);
    QTRY_VERIFY_WITH_TIMEOUT(cleared.size() >= 1, 10000); // a resize clears the selection even without a document
    QCOMPARE(view.Widget2Doc(QPointF(5, 5)), QPointF(0, 0));
    QCOMPARE(view.Doc2Widget(QPointF(5, 5)), QPointF(0, 0));
    // The neutral size is 0 x 0, which differs from a default QSizeF, whose sides are -1.
    QCOMPARE(view.Widget2Doc(QSizeF(5, 5)), QSizeF(0, 0));
    QCOMPARE(view.Doc2Widget(QRectF(1, 2, 3, 4)), QRectF(0, 0, 0, 0));
    QVERIFY(!view.draw(QPixmap(4, 4), QPoint(1, 1), QStringLiteral("t"), false));
    QVERIFY(!view.draw(QStringLiteral("x.svg"), QPoint(1, 1), QStringLiteral("t"), false));
    QVERIFY(!view.draw(new QWidget, QPoint(1, 1), QStringLiteral("t"), false));
    QCOMPARE(view.getSelectedText(), QString());
    QCOMPARE(view.getPluginType(), QString());
    QCOMPARE(view.getCurrentPageSize(), QSizeF(0, 0));
    QVERIFY(!view.supportSearch());
    QVERIFY(!view.supportZoom());
    QCOMPARE(view.getPageRefOff(QPointF(3, 3)), (QPair<QString, QPointF>(QString(), QPointF(0, 0))));
    view.horizontalScrollBar()->setValue(10);
    QCOMPARE(view.getPanValue(), QPoint(0, 0));
    // The mode belongs to the view, so it can be set and read back with no plugin present.
    view.setPagePresentationMode(DOCSinglePage);
    QCOMPARE(view.getPagePresentationMode(), DOCSinglePage);
    // A plain view is a tools layer with neutral answers; removed items stay alive.
    auto* item = new QGraphicsRectItem(0, 0, 5, 5);
    view.addToolItem(QStringLiteral("box"), item);
    QVERIFY(view.getItems().contains(item));
    view.delToolItem(item);
    // delToolItem() takes the item out of the scene without deleting it, so ownership returns to
    // the caller and the test deletes it.
    QVERIFY(!item->scene());
    delete item;
}

void TestDocView::pageWidgetsStayWithTheirPlugin()
{
    QWidget host;
    WidgetPagesView view(&host);
    view.resize(500, 400);
    host.show();
    view.openDocument(QStringLiteral("web.html"), QStringLiteral("browser"));
    // Stays valid only until the next opening. After that, view.pages points to the new plugin.
    WidgetPagesPlugin* plugin = view.pages;
    QVERIFY(plugin);
    QWidget* a = plugin->page(0);
    QWidget* b = plugin->page(1);
    // These pointers become null when the widgets are destroyed, so the test can tell a hidden
    // page from a deleted one without touching freed memory.
    const QPointer<QWidget> aAlive(a);
    const QPointer<QWidget> bAlive(b);

    plugin->show(0);
    // A widget has a proxy exactly while it is embedded in a scene, so the proxy serves throughout
    // as the sign that a page is on show.
    QVERIFY(a->graphicsProxyWidget());
    QCOMPARE(a->graphicsProxyWidget()->scene(), view.scene());
    // Showing B takes A off the page but leaves it to its plugin, hidden and alive.
    plugin->show(1);
    QVERIFY(aAlive);
    QVERIFY(!a->graphicsProxyWidget());
    QVERIFY(!a->isVisible());
    QVERIFY(b->graphicsProxyWidget());
    // The scene has to follow the new page: B is 300 x 150, whereas A was 250 x 150.
    QCOMPARE(view.scene()->sceneRect(), QRectF(0, 0, b->width(), b->height()));
    // Back to A, and A again: B stays alive too.
    plugin->show(0);
    plugin->show(0);
    QVERIFY(bAlive);
    QVERIFY(!b->graphicsProxyWidget());
    QVERIFY(a->graphicsProxyWidget());
    QCOMPARE(view.scene()->sceneRect(), QRectF(0, 0, a->width(), a->height()));

    // A plugin dropping the page on show before handing over the next one.
    plugin->drop(0);
    // Slot 0 is now empty and its widget destroyed while on show, so the view must take B without
    // touching the old page.
    plugin->show(1);
    QVERIFY(b->graphicsProxyWidget());

    // A new document: the old plugin goes with its pages, none of them shown any more.
    view.openDocument(QStringLiteral("web2.html"), QStringLiteral("browser"));
    // The old plugin is only marked for deletion at this point, so its pages still exist, already
    // detached from the scene.
    QVERIFY(bAlive);
    QVERIFY(!b->graphicsProxyWidget());
    // Runs the pending deletions at once, without an event loop. The old plugin's vector then
    // destroys B, and the local plugin pointer must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bAlive);
}

// The picture fitted to a width of 1000 is 500 high. A view 700 high is 200 away, so the canvas
// takes the picture's height. A view 505 high is 5 away, so the canvas takes the view's size.
void TestDocView::imagePluginCanvas_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("fitted height far from the view's") << QSize(1000, 700) << QSize(1000, 500);
    QTest::newRow("fitted height within 10 pixels") << QSize(1000, 505) << QSize(1000, 505);
}

void TestDocView::imagePluginCanvas()
{
    QFETCH(QSize, viewSize);
    QFETCH(QSize, canvas);
    QWidget host;
    ProbeView view(&host);
    view.resize(viewSize);
    // A colour absent from the red picture, so that any uncovered strip of the canvas can be
    // recognised.
    view.setBackgroundColor(0, 255, 0);
    view.openDocument(png);
    view.goToFirst();
    QCOMPARE(view.last.size(), canvas);
    QCOMPARE(view.getCurrentPageSize(), QSizeF(2000, 1000));
    // The 2000-unit picture is shown 1000 pixels wide, so positions and sizes both double on the
    // way to the document.
    QCOMPARE(view.Widget2Doc(QPointF(500, 250)), QPointF(1000, 500));
    QCOMPARE(view.Widget2Doc(QRectF(10, 20, 100, 50)), QRectF(20, 40, 200, 100));
    const QImage image = view.last.toImage();
    QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::red));
    // Only the 505-pixel canvas has rows below the picture. Row 502 lies in that strip of rows 500
    // to 504 and must show the background.
    if (canvas.height() > 500)
        QCOMPARE(QColor(image.pixel(10, 502)), QColor(0, 255, 0));
}

// The blank page is 800 x 600 units, so at a width of 1000 it is 750 high. In a view 900 high it
// is centred, from (900 - 750) / 2 = 75 to 825. In one 700 high it starts at 0 and runs past the
// bottom, and only this row expects the full-screen flag. The top mode skips the centring.
void TestDocView::blankPageGeometry_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QPointF>("corner");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("fit width, page fits")
        << int(DOCFitWidth) << QSize(1000, 900) << QPointF(0, 75) << QPointF(1000, 825) << false;
    QTest::newRow("fit width, page taller")
        << int(DOCFitWidth) << QSize(1000, 700) << QPointF(0, 0) << QPointF(1000, 750) << true;
    QTest::newRow("fit width top") << int(DOCFitWidthTop) << QSize(1000, 900) << QPointF(0, 0) << QPointF(1000, 750)
                                   << false;
}

void TestDocView::blankPageGeometry()
{
    QFETCH(int, viewMode);
    QFETCH(QSize, viewSize);
    QFETCH(QPointF, origin);
    QFETCH(QPointF, corner);
    QFETCH(bool, fullScreen);
    // The flag lives in a single instance shared by the whole program. It is reset here as well as
    // at the end, because a failed check leaves the function before the last line.
    ContentReference::getInstance().setDashBoardFullScreenMode(false);
    QWidget host;
    ProbeView view(&host);
    view.resize(viewSize);
    view.setPagePresentationMode(DOCSinglePage);
    view.setPageViewMode(DOCPageViewMode(viewMode));
    view.setBackgroundColor(128, 128, 128);
    view.openDocument(DocStructure::trivial(1, QStringLiteral("board")));
    view.goToFirst();
    QCOMPARE(view.Doc2Widget(QPointF(0, 0)), origin);
    QCOMPARE(view.Doc2Widget(QPointF(800, 600)), corner);
    QCOMPARE(view.Widget2Doc(corner), QPointF(800, 600));
    QCOMPARE(view.getCurrentPageSize(), QSizeF(800, 600));
    QCOMPARE(ContentReference::getInstance().getDashBoardFullScreenMode(), fullScreen);
    // The page is white where Doc2Widget puts it, the rest is the background colour.
    const QImage image = view.last.toImage();
    QCOMPARE(QColor(image.pixel(500, int(origin.y()) + 10)), QColor(Qt::white));
    // Only the centred row has background above the page, and there is no pixel to sample when the
    // page starts at 0.
    if (origin.y() > 2)
        QCOMPARE(QColor(image.pixel(500, int(origin.y()) - 2)), QColor(128, 128, 128));
    // The image must hold the whole page even when it is taller than the view, 750 rows against
    // 700, so that scrolling can reach the bottom.
    QVERIFY(image.height() >= int(corner.y()));
    ContentReference::getInstance().setDashBoardFullScreenMode(false);
}

// This plugin reads its document name as a number of pages. Text that is no number gives one page,
// not a failed opening.
void TestDocView::blankPageCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("last");
    QTest::newRow("number") << "12" << 12;
    QTest::newRow("not a number") << "dodici" << 1;
}

void TestDocView::blankPageCount()
{
    QFETCH(QString, text);
    QFETCH(int, last);
    QWidget host;
    DOCView view(&host);
    // Built directly, without the view's choice of plugin. It is declared after the view, so it is
    // destroyed before the view it refers to.
    EmptyPlugin plugin(&view, nullptr);
    QVERIFY(plugin.openDocument(text));
    QCOMPARE(plugin.getLastPage(), last);
    // The page count stays 1 whatever the text says; only the last page follows it.
    QCOMPARE(plugin.getPageCount(), 1);
}

void TestDocView::changedIconIsDrawnAgain()
{
    // An icon file drawn over the page, changed on disc between two drawings: the
    // second drawing shows the new icon.
    const QString icon = root->path() + QStringLiteral("/icona.svg");
    // QVERIFY inside a lambda returns from the lambda only. A failed write is recorded as a
    // failure, but the test goes on to the drawings.
    const auto writeIcon = [&icon](const char* colour) {
        QFile file(icon);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"29\" height=\"29\">"
                              "<rect width=\"29\" height=\"29\" fill=\"") +
                   colour + "\"/></svg>");
    };
    // An item of another kind, or one with an empty picture, gives an invalid colour, so the
    // comparison fails instead of reading through a null pointer.
    const auto centre = [](QGraphicsItem* item) {
        auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
        const QImage image = picture ? picture->pixmap().toImage() : QImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    QWidget host;
    ProbeView view(&host);
    view.resize(1000, 700);
    view.openDocument(png);
    view.goToFirst();
    writeIcon("red");
    // The caller owns the returned items. They are declared after the view and so are destroyed
    // first. Deleting an item takes it out of its scene, which therefore cannot delete it again.
    std::unique_ptr<QGraphicsItem> first(view.draw(icon, QPoint(10, 10), QSize(29, 29), QStringLiteral("a"), false));
    QCOMPARE(centre(first.get()), QColor(Qt::red));
    // The same file at another place, unchanged on disc: a picture kept from the first drawing may
    // serve here.
    std::unique_ptr<QGraphicsItem> again(view.draw(icon, QPoint(50, 10), QSize(29, 29), QStringLiteral("b"), false));
    QCOMPARE(centre(again.get()), QColor(Qt::red));
    // The new colour name makes the file one byte longer, so the two versions differ in size even
    // if both writes fall within the same time stamp.
    writeIcon("blue");
    std::unique_ptr<QGraphicsItem> changed(view.draw(icon, QPoint(90, 10), QSize(29, 29), QStringLiteral("c"), false));
    QCOMPARE(centre(changed.get()), QColor(Qt::blue));
    // The form without a size must notice the change as well.
    std::unique_ptr<QGraphicsItem> plain(view.draw(icon, QPoint(130, 10), QStringLiteral("d"), false));
    QCOMPARE(centre(plain.get()), QColor(Qt::blue));
}

void TestDocView::iconPictureWithinTheView()
{
    // An icon asked for far larger than the view (a page item's box of 20000 x 20000
    // document units) is drawn as a picture no larger than the view, its proportions
    // kept, and shows as large as asked; the pictures kept for the next drawings hold
    // no more than their budget, however many large icons were drawn.
    QWidget host;
    ProbeView view(&host);
    view.resize(1000, 700);
    view.openDocument(png);
    view.goToFirst();
    // The limit is counted in device pixels, so the view's size is multiplied by the screen's
    // pixel ratio.
    const QSize shown = (QSizeF(view.size()) * view.devicePixelRatioF()).toSize();
    // Widget pixels per document unit, measured over 1000 units. Here the 2000-unit picture fills
    // 1000 pixels, which gives 0.5.
    const double perUnit = (view.Doc2Widget(QPointF(1000, 1000)).x() - view.Doc2Widget(QPointF(0, 0)).x()) / 1000;
    // Each pass uses a file name of its own, so no pass can reuse an earlier picture and the kept
    // ones add up against the budget.
    for (int i = 0; i < 20; ++i) {
        const QString icon = root->path() + QStringLiteral("/grande%1.svg").arg(i);
        QFile file(icon);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"29\" height=\"29\">"
                   "<rect width=\"29\" height=\"29\" fill=\"red\"/></svg>");
        file.close();
        // The two shapes meet different limits. At a pixel ratio of 1, the 2:1 icon is bounded by
        // the width at 1000 x 500 and the square one by the height at 700 x 700.
        const QSize asked = i % 2 ? QSize(20000, 20000) : QSize(20000, 10000);
        std::unique_ptr<QGraphicsItem> item(view.draw(icon, QPoint(0, 0), asked, QStringLiteral("grande"), false));
        auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item.get());
        QVERIFY(picture);
        const QSize pixels = picture->pixmap().size();
        QVERIFY2(pixels.width() <= shown.width() && pixels.height() <= shown.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height())));
        // At least one side must come within a pixel of the view, so a picture made smaller than
        // necessary fails too.
        QVERIFY(pixels.width() >= shown.width() - 1 || pixels.height() >= shown.height() - 1);
        // As large on screen as the whole picture would have been.
        const double onScreen = picture->boundingRect().width() * picture->scale();
        // At a pixel ratio of 1, 20000 units make 10000 pixels, which the item's scale of 0.5
        // would show 5000 wide. The reduced picture has to reach that width through a larger
        // scale, and one per cent is allowed for rounding.
        const double whole = int(asked.width() * perUnit * view.devicePixelRatioF()) * perUnit;
        QVERIFY2(qAbs(onScreen - whole) <= whole * 0.01, qPrintable(QString::number(onScreen)));
        QVERIFY(DOCPlugin::keptIconBytes() <= DOCPlugin::kKeptIconBytes);
    }
}

// The names between percent signs are placeholders, which the test passes through pictures.named()
// before writing them into the icon.
void TestDocView::bookIconReadsNothingItNames_data()
{
    QTest::addColumn<QString>("named");
    QTest::newRow("picture outside") << QStringLiteral("%OUT%");
    QTest::newRow("picture outside by address") << QStringLiteral("file://%OUT%");
    QTest::newRow("terminal device") << QStringLiteral("/dev/ptmx");
    QTest::newRow("FIFO") << QStringLiteral("%FIFO%");
    QTest::newRow("drawing naming the picture outside") << QStringLiteral("%SVGOUT%");
    QTest::newRow("drawing written into it") << QStringLiteral("%SVGDATA%");
}

void TestDocView::bookIconReadsNothingItNames()
{
    // A book's SVG icon drawn over the page: what its pictures name (a picture of the
    // user's, a terminal device, a FIFO, another drawing) is never read, at drawing or
    // at measuring, and the icon's own shapes still show.
    QFETCH(QString, named);
    test::HostilePictures pictures;
    named = pictures.named(named);
    const QString icon = root->path() + QStringLiteral("/mostra-ostile.svg");
    QFile file(icon);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A green square of 60 x 60 with the named picture laid over its upper half, rows 0 to 30. The
    // lower half shows green whatever happens to the picture.
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                              "width=\"60\" height=\"60\"><rect width=\"60\" height=\"60\" fill=\"#00ff00\"/>"
                              "<image x=\"0\" y=\"0\" width=\"60\" height=\"30\" xlink:href=\"%1\"/></svg>")
                   .arg(named)
                   .toUtf8());
    file.close();
    QWidget host;
    ProbeView view(&host);
    view.resize(1000, 700);
    view.openDocument(png);
    view.goToFirst();
    // Starts after the icon is written and the document is open, so what it reports belongs to the
    // drawing.
    test::OutsideWatch watch(pictures);
    std::unique_ptr<QGraphicsItem> item;
    {
        // Opening a FIFO for reading can block until someone writes to it, so the drawing runs
        // under a guard. The inner block ends the guard before the checks.
        const test::HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        item.reset(view.draw(icon, QPoint(10, 10), QStringLiteral("ostile"), false));
    }
    const QStringList read = watch.reads();
    QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item.get());
    QVERIFY(picture);
    const QImage image = picture->pixmap().toImage();
    QCOMPARE(test::redPixels(image), 0);
    // Three quarters down is row 45 of 60, below the picture's area. Green there proves that the
    // icon was still drawn and not dropped altogether.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() * 3 / 4), QColor(Qt::green));
}

// Supplies main() with the application object that widgets and pixmaps need. The class is declared
// in a source file, so the meta-object code generated for it has to be included below.
QTEST_MAIN(TestDocView)
#include "tst_docview.moc"
