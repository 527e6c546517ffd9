// The Kitaboo page over the fixture book, stretched to a unit of ten pages (1-10,
// starting on the left) and one of six (11-16, starting on the right): the cache of
// web views, the page app's calls through the loopback server, layout, navigation,
// the side panels, events and the left bar. The pure rules (keys, files, scripts,
// sizes) are tested first.
#include "annotation/annotationanalytics.h"
#include "annotation/iconitem.h"
#include "annotation/iteminterface.h"
#include "annotation/penitem.h"
#include "annotation/toolbase.h"
#include "catalog/toolconfig.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/history.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "kitaboo/cachedpage.h"
#include "kitaboo/kitabooleftbarwidget.h"
#include "kitaboo/kitaboopagebridge.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/pagorahttpserver.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "reader/contentstack.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/fulldisk.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "ui_leftbarwidget.h"
#include "userdata/annotation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QWebEngineView>

using kitaboopages::CacheKey;
using pgr::test::KitabooFixtureFacts;

namespace {

// The number goes in as 100 + n padded to eight digits, so that the last group keeps the twelve
// digits of a UUID: page 7 ends in 5c4b00000107. stretchUnits writes these ids into the table of
// contents.
QString pagePgrid(int n)
{
    return QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b%1").arg(100 + n, 8, 10, QLatin1Char('0'));
}

// Three things here are counted on elsewhere: the viewport of 600 x 800 is the page size the tests
// expect, the heading text is what pageShows compares, and the heading's background #2a6, which is
// #22aa66, is the colour greenShown looks for. Change one and its reader must change too.
QByteArray pageXhtml(int n)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"it\"><head><meta charset=\"utf-8\"/>"
                          "<meta name=\"viewport\" content=\"width=600, height=800\"/><title>Pagina %1</title>"
                          "<style>body{margin:0;width:600px;height:800px;background:#fff}"
                          "h1{margin:0;padding:40px;background:#2a6;color:#fff;font-size:48px}</style></head>"
                          "<body><h1>Pagina %1</h1><p>Testo della pagina %1.</p></body></html>")
        .arg(n)
        .toUtf8();
}

// Ten pages in the first unit, six in the second.
void stretchUnits(const QString& folder)
{
    // A failed QVERIFY returns from this function at once, so the steps after it are not done and
    // the folder can be left half rewritten.
    const QString tocPath = folder + QStringLiteral("/OPS/book_toc.xml");
    QFile toc(tocPath);
    QVERIFY(toc.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(toc.readAll());
    toc.close();
    // replace() does nothing, and says nothing, when the text is not found. These literals must
    // therefore match the fixture's table of contents character for character; a changed fixture
    // shows up only later, as wrong units or pages.
    text.replace(QStringLiteral("<pageRange>1-4</pageRange>"), QStringLiteral("<pageRange>1-10</pageRange>"));
    text.replace(QStringLiteral("<pageRange>5-6</pageRange>"), QStringLiteral("<pageRange>11-16</pageRange>"));
    // The second unit now starts at page 11, so its links move by six: 5 becomes 11 and 6 becomes
    // 12.
    text.replace(QStringLiteral("href=\"page0005.xhtml\""), QStringLiteral("href=\"page0011.xhtml\""));
    text.replace(QStringLiteral("href=\"page0006.xhtml\""), QStringLiteral("href=\"page0012.xhtml\""));
    // The second unit's pages are counted from its node's page on.
    text.replace(QStringLiteral("<node type=\"Chapter\" id=\"5\""), QStringLiteral("<node type=\"Chapter\" id=\"11\""));
    // The fixture's page list is replaced as a whole. In each entry %1 is the number padded to
    // four digits, as in page0007.xhtml, while %3 is the plain number, used both as sequence
    // number and as printed folio.
    QString pages;
    for (int n = 1; n <= 16; ++n)
        pages += QStringLiteral("  <page src=\"page%1.xhtml\" uuid=\"%2\" sequenceNumber=\"%3\" folioNumber=\"%3\" "
                                "thumbsrc=\"images/thumbnails/page%1.png\"/>\n")
                     .arg(n, 4, 10, QLatin1Char('0'))
                     .arg(pagePgrid(n))
                     .arg(n);
    // 7 is the length of "<pages>", so the cut starts behind the opening tag and ends before the
    // closing one; both tags stay in the text.
    const qsizetype start = text.indexOf(QStringLiteral("<pages>")) + 7;
    const qsizetype end = text.indexOf(QStringLiteral("</pages>"));
    text.replace(start, end - start, QLatin1Char('\n') + pages + QLatin1Char(' '));
    QVERIFY(toc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    toc.write(text.toUtf8());
    toc.close();
    for (int n = 1; n <= 16; ++n) {
        // Index 0 is the folder of the first unit, which gets pages 1 to 10; pages 11 to 16 go to
        // the second. This split has to agree with the page ranges written above.
        const QString unit = KitabooFixtureFacts::units().at(n <= 10 ? 0 : 1);
        // The first arg() call fills folder and unit in one step, the second the page number,
        // padded to four digits as kitaboopages::pageFile names the files.
        QFile page(QStringLiteral("%1/%2/OPS/page%3.xhtml").arg(folder, unit).arg(n, 4, 10, QLatin1Char('0')));
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed, and its buffer written, when `page` goes out of scope at the end of
        // each round.
        page.write(pageXhtml(n));
    }
}

// Gives the cached keys of one mode alone, so a test can compare the spreads without the single
// pages that share the cache, and the other way round.
QStringList keysOf(const KitabooPageWidget& page, PageModeLayout mode)
{
    QStringList keys;
    for (const CacheKey& key : page.cache().keys()) {
        if (key.second == mode)
            keys.append(key.first);
    }
    // Compares the number before the first hyphen, because as text "10" would come before "9".
    // "9-10" sorts as 9. A spread with an empty left page, such as "-1-11", has nothing before its
    // first hyphen, which toInt() reads as 0, so it comes first.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('-'), 0, 0).toInt() < b.section(QLatin1Char('-'), 0, 0).toInt();
    });
    return keys;
}

// Tells an annotation from the page by its z-value: an item at height 0, the default of a graphics
// item, counts as no annotation. itemAt() takes view coordinates and gives the topmost item, or
// null on an empty spot, which also answers false.
bool hasAnnotation(QGraphicsView* view, QPoint at)
{
    QGraphicsItem* item = view->itemAt(at);
    return item && qAbs(item->zValue()) > 1e-12;
}

// The key's text without its mode; the form tells the two apart, "5" for a single page and "5-6"
// for a spread. In single mode the page on show sits in pages.first, also when it is a right page
// such as 11. Without a current page the text is empty.
QString shownKey(const KitabooPageWidget& page)
{
    CachedPage* current = page.currentPage();
    if (!current)
        return QString();
    return current->info.modeLayout == DoublePage ? kitaboopages::pairHash(current->info.pages)
                                                  : kitaboopages::pageHash(current->info.pages.first);
}

} // namespace

// QTest runs the private slots in the order they stand here, with init() and cleanup() around each
// test and each data row. The user, library and server are built once and shared, so a test that
// stores annotations or changes a setting has to undo it; the window and the page are new wherever
// newPage() is called.
class TestKitabooPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<PagoraHttpServer> m_server;
    std::unique_ptr<pgr::test::ScriptedResponder> m_answers;
    // Owns the page on show through the parent link: releasing the window deletes the page with
    // it.
    std::unique_ptr<QWidget> m_window;
    // Not owned here. It points at a child of m_window and has to be set to null once that window
    // is gone or the page has already been torn down, because cleanup() calls tearDown() on
    // whatever it finds.
    KitabooPageWidget* m_page = nullptr;

    // Index 0 is the unit of pages 1 to 10, index 1 the one of pages 11 to 16. The book is used
    // without a null check: initTestCase() has verified it, and when that fails QTest runs no
    // tests.
    Chapter* unit(int index) const { return m_library->getBook(KitabooFixtureFacts::isbn())->chapters().at(index); }
    int unitId(int index) const { return unit(index)->unitID(); }

    // A new page in a window of 1280 x 800 on show, as the main window adds its pages.
    KitabooPageWidget* newPage()
    {
        // The assignment deletes the window of an earlier call together with its page. A test that
        // calls newPage() twice must not touch the first page afterwards.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        m_page = new KitabooPageWidget(m_window.get());
        // The mouse tests use fixed positions in the view, for example x = 700 for a point on the
        // right page of a spread. They hold for this size and have to be worked out anew if it
        // changes.
        m_page->setGeometry(0, 0, 1280, 800);
        m_page->show();
        return m_page;
    }

    // The calls the current page app received, once it received one (empty after 20 s).
    QVariantList appCalls(CachedPage* page)
    {
        QVariantList calls;
        QDeadlineTimer deadline(20000);
        while (calls.isEmpty() && !deadline.hasExpired()) {
            // Each call is a list of the function's name followed by its arguments. While the page
            // app is not loaded, window.calls gives no list and toList() makes an empty one, so
            // "not loaded yet" and "not called yet" both lead to another round.
            calls = pgr::test::runScript(page->webPage, QStringLiteral("window.calls")).toList();
            if (calls.isEmpty())
                QTest::qWait(50);
        }
        return calls;
    }

    void shot(const QString& name) { pgr::test::keepPicture(m_window->grab().toImage(), name); }

    // The page app of the page on show holds page `n` and the view paints its green heading.
    bool pageShows(KitabooPageWidget* page, int n)
    {
        // Reads the first iframe, which in a spread is the left page: for the spread 3-4 the
        // number to ask for is 3. The checks on the way down give an empty text while the frame or
        // its heading is not there yet, instead of a script error.
        const QString heading = QStringLiteral("(function(){var f=document.querySelector('iframe');"
                                               "return f&&f.contentDocument&&f.contentDocument.querySelector('h1')?"
                                               "f.contentDocument.querySelector('h1').textContent:''})()");
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            // Both conditions are needed: the text proves that the right page is loaded, the green
            // that it has been painted. The text comes first, so no picture is taken before it
            // fits. There must be a current page, as it is used without a check.
            if (pgr::test::runScript(page->currentPage()->webPage, heading).toString() ==
                    QStringLiteral("Pagina %1").arg(n) &&
                greenShown(page))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    static bool greenShown(KitabooPageWidget* page)
    {
        // Looks at every eighth pixel both across and down, and wants more than 20 with exactly
        // the heading's colour, which stands for about 21 x 64 = 1344 pixels. Pages share this
        // colour, so it tells that some page is painted, not which one.
        const QImage image = page->graphicsView()->viewport()->grab().toImage();
        int green = 0;
        for (int y = 0; y < image.height(); y += 8) {
            for (int x = 0; x < image.width(); x += 8)
                green += image.pixelColor(x, y) == QColor(0x22, 0xaa, 0x66) ? 1 : 0;
        }
        return green > 20;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the temporary user comes before the library, and the fixture is
        // installed and stretched before generateBooks(), so that the library finds the sixteen
        // pages and not the fixture's six.
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installKitabooFixture(nullptr, stretchUnits));
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
        m_library->generateBooks();
        Book* book = m_library->getBook(KitabooFixtureFacts::isbn());
        QVERIFY(book);
        m_library->setCurrentBook(book);
        pgr::ContentReference::getInstance().setSelectedBook(book->isbn());
        QVERIFY(pgr::test::installWebAppPage(QStringLiteral("kitaboo")));
        m_server = std::make_unique<PagoraHttpServer>();
        QVERIFY(m_server->listen());
        // Done after listen(), when the server has its port. Address and port are two arguments,
        // so the port is taken off the address first.
        Globals::getInstance()->setInternalServerAddress(m_server->url().adjusted(QUrl::RemovePort).toString(),
                                                         m_server->port());
        m_answers = std::make_unique<pgr::test::ScriptedResponder>();
    }
    // Tests may leave any tool behind; each starts again from the select tool.
    void init() { Globals::getInstance()->setCurrentTool(QStringLiteral("select")); }
    void cleanup()
    {
        // The page is torn down while it and its window still exist; only then is the window
        // released, which deletes the page, and the pointer cleared for the next test.
        if (m_page)
            m_page->tearDown();
        m_window.reset();
        m_page = nullptr;
        // The history is one object for the whole program and would carry the links followed in
        // one test into the next.
        pgr::History::getInstance().clear();
        // evictsTheOldest and teardownKeepsOtherListeners write other sizes into this shared
        // setting. 6 is the limit later tests count on, and it is put back after the page is gone,
        // so no cache is trimmed by it.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("page_cache_max_size"), 6);
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of initTestCase(). The global pointer is cleared before
        // the library is deleted, so that it never points at a dead one, and the temporary user
        // goes last.
        m_answers.reset();
        m_server.reset();
        Globals::library = nullptr;
        m_library.reset();
        m_user.reset();
    }

    // --- The rules -------------------------------------------------------------------

    void pageFilesAndKeys()
    {
        pgr::PageInfo seven(0, 7, 0, QStringLiteral("p7"), QStringLiteral("7"), false, pgr::PageSide::Left);
        // The label is "b", so the 12345 expected in the file name and in the key can come only
        // from the page's number.
        pgr::PageInfo big(0, 12345, 0, QStringLiteral("pb"), QStringLiteral("b"), false, pgr::PageSide::Left);
        QCOMPARE(kitaboopages::pageFile(QStringLiteral("/b/OPS"), seven), QStringLiteral("/b/OPS/page0007.xhtml"));
        // Four digits are a minimum and not a limit: 7 is filled up to 0007, 12345 keeps its five.
        QCOMPARE(kitaboopages::pageFile(QStringLiteral("/b/OPS"), big), QStringLiteral("/b/OPS/page12345.xhtml"));
        QCOMPARE(kitaboopages::pageHash(seven), QStringLiteral("7"));
        // An empty page counts as -1. On the left it gives "-1-7", on the right "7--1", so the
        // side that is missing can be read from the key.
        QCOMPARE(kitaboopages::pairHash({pgr::PageInfo(), seven}), QStringLiteral("-1-7"));
        QCOMPARE(kitaboopages::pairKey({seven, big}), (CacheKey{QStringLiteral("7-12345"), DoublePage}));
        // The same page alone and in a spread: two keys.
        QVERIFY(kitaboopages::pageKey(seven) != kitaboopages::pairKey({seven, pgr::PageInfo()}));
    }

    void viewport_data()
    {
        // QSizeF(-1, -1) means that no size was found. It is the answer as a whole as soon as one
        // of the two values is missing, is no number or is zero; a usable half, such as the width
        // in "width=800", is not kept.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("width, blank, height") << "width=800, height=1200" << QSizeF(800, 1200);
        // The two values are taken by position: the first becomes the width whatever its key says,
        // so height=1024 ends up as a width of 1024.
        QTest::newRow("keys not looked at") << "height=1024,width=1366" << QSizeF(1024, 1366);
        QTest::newRow("one part") << "width=800" << QSizeF(-1, -1);
        QTest::newRow("no equals sign") << "800, 1200" << QSizeF(-1, -1);
        QTest::newRow("garbage") << "width=abc, height=" << QSizeF(-1, -1);
        QTest::newRow("zero") << "width=0, height=10" << QSizeF(-1, -1);
    }
    void viewport()
    {
        QFETCH(QString, content);
        QFETCH(QSizeF, size);
        QCOMPARE(kitaboopages::parseViewport(content), size);
    }

    void pageSizeFromFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page0001.xhtml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The author tag stands first on purpose: the reader has to look for the meta tag named
        // viewport and not take the first one it meets.
        file.write("<html><head><meta name=\"author\" content=\"x\"/>"
                   "<meta name=\"viewport\" content=\"width=800, height=1200\"/></head><body/></html>");
        // Closing writes the buffered text to disk; readPageSize() opens the file by its path and
        // would otherwise find it empty.
        file.close();
        QCOMPARE(kitaboopages::readPageSize(path), QSizeF(800, 1200));
        // A file that is not there gives the same "no size" as a viewport that cannot be read.
        QCOMPARE(kitaboopages::readPageSize(dir.filePath(QStringLiteral("missing.xhtml"))), QSizeF(-1, -1));
    }

    void fit_data()
    {
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QSize>("size");
        // The height follows from the full width of the view, 800 x 1414 / 1000 = 1131.2, and may
        // be larger than the 600 there are. The width is given as 790, ten less than the view.
        QTest::newRow("width, taller than the view")
            << QSizeF(1000, 1414) << int(SinglePage) << int(FitWidth) << QSize(800, 600) << 1.0f << QSize(790, 1131);
        // The zoom multiplies the fitted size: 790 x 1.5 = 1185, and 1131 x 1.5 = 1696.5, expected
        // as 1696.
        QTest::newRow("width, zoom 1.5") << QSizeF(1000, 1414) << int(SinglePage) << int(FitWidth) << QSize(800, 600)
                                         << 1.5f << QSize(1185, 1696);
        // The page size is that of one page, so a spread is twice as wide: 2000 x 1414. With 600
        // of height this gives 600 x 2000 / 1414 = 848.7, expected as 849.
        QTest::newRow("spread, whole") << QSizeF(1000, 1414) << int(DoublePage) << int(FitPage) << QSize(1600, 600)
                                       << 1.0f << QSize(849, 600);
        // Here the width is the limit: 600 of height would need a width of 1200, so the page takes
        // the full 800 and is 400 high.
        QTest::newRow("wide page, whole")
            << QSizeF(1000, 500) << int(SinglePage) << int(FitPage) << QSize(800, 600) << 1.0f << QSize(800, 400);
        // Without a page size a page counts as a square, 600 x 600 in this view. The spread in the
        // next row is then two squares side by side, twice as wide as high, which gives 800 x 400.
        QTest::newRow("size unknown, single")
            << QSizeF(-1, -1) << int(SinglePage) << int(FitPage) << QSize(800, 600) << 1.0f << QSize(600, 600);
        QTest::newRow("size unknown, spread")
            << QSizeF(-1, -1) << int(DoublePage) << int(FitPage) << QSize(800, 600) << 1.0f << QSize(800, 400);
        // This layout gives the view's own size and leaves the page's ratio aside: 600 of height
        // would make the page only 424 wide.
        QTest::newRow("height") << QSizeF(1000, 1414) << int(SinglePage) << int(FitHeight) << QSize(800, 600) << 1.0f
                                << QSize(800, 600);
    }
    void fit()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(int, mode);
        QFETCH(int, fit);
        QFETCH(QSize, viewport);
        QFETCH(float, zoom);
        QFETCH(QSize, size);
        // The two enums travel through the data table as plain integers and are turned back here.
        QCOMPARE(kitaboopages::fitSize(pageSize, PageModeLayout(mode), PageViewLayout(fit), viewport, zoom), size);
    }

    void loadScripts()
    {
        // Takes the place of the server's address, so that the expected scripts are fixed texts
        // and do not depend on a port.
        auto url = [](const QString& path) { return QStringLiteral("http://localhost:1") + path; };
        CachedPageInfo single;
        single.modeLayout = SinglePage;
        single.pages = {pgr::PageInfo(0, 7, 0, QStringLiteral("p"), QStringLiteral("7"), false, pgr::PageSide::Left),
                        pgr::PageInfo()};
        single.leftPagePath = QStringLiteral("/b/page0007.xhtml");
        // Neither this info nor the spread below sets a view layout, yet the one is loaded with
        // "fit_width" and the other with "fit_page": the word follows the page mode. The last
        // argument is the page's key.
        QCOMPARE(kitaboopages::loadScript(single, url),
                 QStringLiteral("loadWebPage(\"http://localhost:1/b/page0007.xhtml\", \"fit_width\",\"7\")"));
        CachedPageInfo spread;
        spread.modeLayout = DoublePage;
        spread.pages = {single.pages.first, pgr::PageInfo()};
        spread.leftPagePath = single.leftPagePath;
        // An empty right page: the empty text.
        QCOMPARE(kitaboopages::loadScript(spread, url),
                 QStringLiteral("loadWebPages(\"http://localhost:1/b/page0007.xhtml\",\"\", \"fit_page\",\"7--1\")"));
        // A quote in a path cannot end the argument.
        spread.leftPagePath = QStringLiteral("/b/\");alert(1);//.xhtml");
        // The quote in the path has to arrive in the script as backslash and quote, so that it
        // stays inside the text. Only the start is compared, up to the point where an unescaped
        // quote would have ended it.
        QVERIFY(kitaboopages::loadScript(spread, url)
                    .startsWith(QStringLiteral("loadWebPages(\"http://localhost:1/b/\\\");")));
    }

    // --- The screen ---------------------------------------------------------------------

    void newScreen()
    {
        KitabooPageWidget* page = newPage();
        QVERIFY(page);
        // The splitter's first pane starts closed, with no width, and the second has the room.
        QCOMPARE(page->splitterWidget()->sizes().value(0), 0);
        QVERIFY(page->splitterWidget()->sizes().value(1) > 0);
        QVERIFY(!page->currentPage());
        // The left bar of features 95: no sync button.
        Ui::LeftBarWidget* form = page->leftBarWidget()->form();
        // isVisibleTo() asks whether the button would show along with the page, so the answer does
        // not hang on the state of the window.
        QVERIFY(!form->syncButton->isVisibleTo(page));
        for (QPushButton* shown : {form->homeButton, form->backButton, form->tocButton, form->blackboardButton,
                                   form->mapsButton, form->flipbarButton, form->supportButton})
            QVERIFY2(shown->isVisibleTo(page), qPrintable(shown->objectName()));
        QSignalSpy sync(page->leftBarWidget(), &KitabooLeftBarWidget::syncButtonClicked);
        QSignalSpy home(page, &KitabooPageWidget::homePressed);
        QTest::mousePress(form->homeButton, Qt::LeftButton);
        // On press, before the release.
        QCOMPARE(home.size(), 1);
        QTest::mouseRelease(form->homeButton, Qt::LeftButton);
        QCOMPARE(sync.size(), 0);
        // Without a page nothing happens.
        QCOMPARE(page->getViewInfo().value("payload").toMap().value("page").toString(), QString());
        // Nothing is compared after these two calls: the test passes if they return while there is
        // no current page.
        page->toggleBoardsPanel();
        page->zoomValueChanged(3);
    }

    void opensASpreadServedByTheLoopbackServer()
    {
        KitabooPageWidget* page = newPage();
        QSignalSpy changed(page, &KitabooPageWidget::pageChanged);
        page->setup(unitId(0), 1);
        CachedPage* current = page->currentPage();
        QVERIFY(current);
        QCOMPARE(shownKey(*page), QStringLiteral("1-2"));
        // One signal for the page opened; the spreads loaded ahead of it do not report themselves.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(2).value<pgr::PageInfo>().sourcePageNumber(), 1);
        // The spread and the next three, read ahead.
        QCOMPARE(keysOf(*page, DoublePage), (QStringList{"1-2", "3-4", "5-6", "7-8"}));
        // Taken from the viewport of one page; the spread itself is 1200 x 800.
        QCOMPARE(current->info.pageSize, QSizeF(600, 800));
        QVERIFY(page->graphicsScene()->items().contains(current->proxy));
        // The cache holds four spreads but the scene only one item: the pages read ahead wait
        // outside the scene until they are turned to.
        QCOMPARE(page->graphicsScene()->items().size(), 1);

        const QVariantList calls = appCalls(current);
        QVERIFY(!calls.isEmpty());
        const QString folder = unit(0)->documentAbsolutePath(true).first;
        const QString first = Globals::resolveInternalUrl(folder + QStringLiteral("/page0001.xhtml")).toString();
        const QString second = Globals::resolveInternalUrl(folder + QStringLiteral("/page0002.xhtml")).toString();
        // The expected addresses come from the same function the program may use, so equal texts
        // alone could both be wrong. This line ties them to the test's own server and port.
        QVERIFY(first.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port())));
        // The first call the page app received: the function for a spread, the addresses of the
        // left and right page, the fit and the key of the pair.
        QVERIFY2(calls.first().toList() == (QVariantList{"loadWebPages", first, second, "fit_page", "1-2"}),
                 qPrintable(calls.first().toStringList().join(QLatin1Char(' '))));
        // The page came from the server into the page app.
        QTRY_COMPARE_WITH_TIMEOUT(
            pgr::test::runScript(current->webPage, QStringLiteral("(function(){var f=document.querySelector('"
                                                                  "iframe');return f&&f.contentDocument&&f."
                                                                  "contentDocument.querySelector('h1')?f."
                                                                  "contentDocument.querySelector('h1')."
                                                                  "textContent:''})()"))
                .toString(),
            QStringLiteral("Pagina 1"), 20000);
        // The web view fills the view's height with the spread's ratio.
        const QSize viewport = page->graphicsView()->viewport()->size();
        // Two pages of 600 x 800 side by side have a ratio of 3 to 2. The size is worked out from
        // the view as it is now, because bars and borders take some of the window.
        QCOMPARE(current->webView->size(),
                 kitaboopages::fitSize(QSizeF(600, 800), DoublePage, FitPage, viewport, 1.0f));
        // Gives the view time to paint before the picture is kept; no check depends on it.
        QTest::qWait(300);
        shot(QStringLiteral("kitaboopage_spread"));
    }

    // The page app's "plugin" stays with it: a script that sends a page's top frame
    // to another site is refused, and nothing there reaches the page.
    void thePageAppStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        CachedPage* current = page->currentPage();
        QVERIFY(current);
        // Waits until the page app runs, so that the attempt to leave is made from the loaded app
        // and not from a page still on its way.
        QVERIFY(!appCalls(current).isEmpty());
        QVERIFY(site.isRefusedBy(current->webPage));
    }

    void turnsFromTheCache()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        // Taken before the turn, so that comparing pointers afterwards proves that the very view
        // read ahead is shown and not a new one with the same key.
        CachedPage* next = page->cache().value(CacheKey{QStringLiteral("3-4"), DoublePage});
        QVERIFY(next);
        QVERIFY(pageShows(page, 1));
        QSignalSpy changed(page, &KitabooPageWidget::pageChanged);
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        QCOMPARE(page->currentPage(), next);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(page->navigation()->pageField()->text(), QStringLiteral("3 - 4"));
        // The turn adds one more spread at the far end, 9-10, where the unit stops. The one left
        // behind stays, as five are still below the limit of six.
        QCOMPARE(keysOf(*page, DoublePage), (QStringList{"1-2", "3-4", "5-6", "7-8", "9-10"}));
        // Polled, so the library may learn of the turn a little later than the page.
        QTRY_COMPARE(Globals::library->currentPage().sourcePageNumber(), 3);
        // Both loaded, back and forth: shown again, nothing loaded again.
        QVERIFY(pageShows(page, 3));
        QTest::mouseClick(page->navigation()->prevPageButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(greenShown(page), 10000);
        // The prefix fits both loadWebPage and loadWebPages, so either kind of load is counted. A
        // result of 1 is the first load alone: coming back did not load the page a second time.
        const QString loads =
            QStringLiteral("window.calls.filter(function(c){return c[0].indexOf('loadWebPage')==0}).length");
        QCOMPARE(pgr::test::runScript(page->currentPage()->webPage, loads).toInt(), 1);
        // Back on a cached page the page app hears the annotated version again.
        QCOMPARE(
            pgr::test::runScript(page->currentPage()->webPage, QStringLiteral("window.calls[window.calls.length-1]"))
                .toList(),
            (QVariantList{"setAnnotated", unit(0)->annotatedActive()}));
        // Forward to 3-4 again, so that the next setup() asks for the page already on show and has
        // to leave it as it is.
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        // The same unit again keeps the cache; another releases it.
        QPointer<CachedPage> kept = next;
        // A QPointer turns null by itself when its object is deleted, which is how the release is
        // seen further down.
        page->setup(unitId(0), 3);
        QCOMPARE(page->currentPage(), next);
        page->setup(unitId(1), 12);
        // The spread has to be out of the cache at once, while the object itself may be deleted a
        // little later, hence the polling in the next line.
        QVERIFY(!page->cache().values().contains(kept.data()));
        QTRY_VERIFY(!kept);
        // An unknown unit changes nothing.
        CachedPage* shown = page->currentPage();
        page->setup(999999, 1);
        QCOMPARE(page->currentPage(), shown);
    }

    void turnsToAPageStillLoading()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        // Unlike in turnsFromTheCache there is no wait for the first page, so the click comes
        // while 3-4 may still be loading. It has to be painted all the same once it is there.
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        QVERIFY(pageShows(page, 3));
    }

    // A page built after another was torn down and released paints its pages too.
    void aSecondPageAfterTheFirst()
    {
        KitabooPageWidget* first = newPage();
        first->setup(unitId(0), 1);
        QVERIFY(pageShows(first, 1));
        // Torn down by hand, because from here on m_page is the second page and cleanup() tears
        // down only that one.
        first->tearDown();
        QPointer<KitabooPageWidget> gone = first;
        first->hide();
        // The first page lives on for 300 ms, so the second is built and set up beside it in the
        // same window.
        QTimer::singleShot(300, first, &QObject::deleteLater);
        auto* second = new KitabooPageWidget(m_window.get());
        m_page = second;
        second->setGeometry(0, 0, 1280, 800);
        second->show();
        second->setup(unitId(0), 1);
        // The painting is checked only after the first page is gone: its deletion must not take
        // away anything the second one needs.
        QTRY_VERIFY(!gone);
        QVERIFY(pageShows(second, 1));
    }

    void readsAheadSinglePages()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 7);
        pgr::DocStructure structure = unit(0)->docStructure();
        // setup() opens the spread around page 7; going to the page with FitWidth changes to
        // single pages. The spreads stay out of the comparison because keysOf() is asked for one
        // mode.
        page->gotoPage(structure.getPageWithPhysIndex(7), FitWidth);
        QCOMPARE(keysOf(*page, SinglePage), (QStringList{"7", "8", "9", "10"}));
        // Deletes the first page with its window. `structure` is a variable of this test and
        // remains usable.
        KitabooPageWidget* other = newPage();
        other->setup(unitId(0), 9);
        other->gotoPage(structure.getPageWithPhysIndex(9), FitWidth);
        // Reading ahead stops at the end of the unit: after 9 there is only 10, and page 11 of the
        // next unit is not fetched.
        QCOMPARE(keysOf(*other, SinglePage), (QStringList{"9", "10"}));
        QCOMPARE(other->currentPage()->info.viewLayout, FitWidth);
    }

    void evictsTheOldest()
    {
        KitabooPageWidget* page = newPage();
        // Room enough that nothing is dropped while the cache fills: four spreads from setup() and
        // the four single pages added below make eight.
        page->setMaxCachedPages(20);
        page->setup(unitId(0), 1);
        pgr::DocStructure structure = unit(0)->docStructure();
        for (int n : {1, 3, 5, 7})
            page->cachePage(structure.getPageWithPhysIndex(n));
        QCOMPARE(page->cache().size(), 8);
        // Ages: the current spread the oldest, then "1", "3", ... the newest.
        QDateTime age = QDateTime::currentDateTimeUtc().addSecs(-100);
        CachedPage* current = page->currentPage();
        // As the oldest entry the current spread would be the first to go if age alone decided;
        // that it stays shows that its age is refreshed before the choice.
        current->timestamp = age;
        QList<CacheKey> order{{"1", SinglePage},   {"3", SinglePage},   {"5", SinglePage},  {"7", SinglePage},
                              {"3-4", DoublePage}, {"5-6", DoublePage}, {"7-8", DoublePage}};
        // Sets the ages one second apart, from 99 down to 93 seconds ago, because entries made in
        // quick succession could have nearly the same time and leave the order to chance.
        for (const CacheKey& key : order)
            page->cache().value(key)->timestamp = (age = age.addSecs(1));
        page->setMaxCachedPages(6);
        page->refineCache();
        QCOMPARE(page->cache().size(), 6);
        // The current spread, its age refreshed, and its neighbour "3-4" (also refreshed)
        // stay; the oldest of the others, "1" and "3", go.
        QVERIFY(page->cache().contains({"1-2", DoublePage}));
        QVERIFY(!page->cache().contains({"1", SinglePage}));
        QVERIFY(!page->cache().contains({"3", SinglePage}));
        QVERIFY(page->cache().contains({"5", SinglePage}));

        // The setting written: down to its size at once.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("page_cache_max_size"), 2);
        // The setting reaches the page through a signal, so the new size is waited for. With two
        // places left, the spread on show must have one of them.
        QTRY_COMPARE(page->cache().size(), 2);
        QVERIFY(page->cache().values().contains(current));
    }

    void keepsOnlyTheCurrent_data()
    {
        // 1, 0 and a negative number have to behave alike, since the page on show can never be
        // dropped.
        QTest::addColumn<int>("max");
        QTest::newRow("1") << 1;
        QTest::newRow("0") << 0;
        QTest::newRow("-3") << -3;
    }
    void keepsOnlyTheCurrent()
    {
        QFETCH(int, max);
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        // Calls the page's own handler and leaves the shared setting as it is.
        page->cachePageSizeChanged(max);
        QCOMPARE(page->cache().size(), 1);
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        // With room for one there is no reading ahead, and the spread left behind goes as soon as
        // the next is shown.
        QCOMPARE(page->cache().keys(), (QList<CacheKey>{{"3-4", DoublePage}}));
    }

    void typedLabels()
    {
        KitabooPageWidget* page = newPage();
        // The unit starts on the right, so page 11 stands alone and the pairs after it are 12-13
        // and 14-15, an even page on the left.
        page->setup(unitId(1), 12);
        QCOMPARE(shownKey(*page), QStringLiteral("12-13"));
        QLineEdit* field = page->navigation()->pageField();
        QCOMPARE(field->text(), QStringLiteral("12 - 13"));
        QSignalSpy changed(page, &KitabooPageWidget::pageChanged);
        // Selects the old text first so that the typed one replaces it; Return then sends it off
        // as a user would.
        auto type = [&](const QString& text) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        };
        // The text on show is no label: put back, no page change.
        type(QStringLiteral("12 - 13"));
        QCOMPARE(field->text(), QStringLiteral("12 - 13"));
        QCOMPARE(changed.size(), 0);
        type(QStringLiteral("14"));
        QCOMPARE(shownKey(*page), QStringLiteral("14-15"));
        QCOMPARE(changed.size(), 1);
        // Kept to show that the label "12" leads back to the cached spread itself and not to a new
        // copy.
        CachedPage* cached = page->cache().value({"12-13", DoublePage});
        type(QStringLiteral("12"));
        QCOMPARE(page->currentPage(), cached);
        QCOMPARE(changed.size(), 2);
        // No page has this label: the spread stays, the field goes back to its text and no change
        // is reported.
        type(QStringLiteral("99"));
        QCOMPARE(shownKey(*page), QStringLiteral("12-13"));
        QCOMPARE(field->text(), QStringLiteral("12 - 13"));
        QCOMPARE(changed.size(), 2);
    }

    void pageModes()
    {
        KitabooPageWidget* page = newPage();
        // Page 11 is a right page with nothing before it, so it opens as a pair whose left half is
        // empty.
        page->setup(unitId(1), 11);
        // A spread with an empty left page: the single page is its right page.
        QVERIFY(page->currentPage()->info.pages.first.isEmpty());
        QCOMPARE(page->getCurrentPageSide(), QStringLiteral("right"));
        QTest::mouseClick(page->navigation()->singlePageButton(), Qt::LeftButton);
        QCOMPARE(shownKey(*page), QStringLiteral("11"));
        QCOMPARE(page->currentPage()->info.viewLayout, FitWidth);
        QCOMPARE(page->getViewInfo().value("payload").toMap().value("page_view_mode").toString(), "single");

        // With both halves filled the single page is the left one, 5, and going back to two pages
        // finds its pair 5-6 again.
        page->setup(unitId(0), 5);
        QTest::mouseClick(page->navigation()->singlePageButton(), Qt::LeftButton);
        QCOMPARE(shownKey(*page), QStringLiteral("5"));
        QTest::mouseClick(page->navigation()->doublePageButton(), Qt::LeftButton);
        QCOMPARE(shownKey(*page), QStringLiteral("5-6"));
        QCOMPARE(page->currentPage()->info.viewLayout, FitPage);
    }

    void zoomScrollsWithTheArrows()
    {
        KitabooPageWidget* page = newPage();
        // The keys are sent to the window and not to the page, so the window has to be the active
        // one before they are tried.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        page->setup(unitId(0), 1);
        QCOMPARE(page->getViewInfo().value("payload").toMap().value("is_zoom_active").toBool(), false);
        QSignalSpy changed(page, &KitabooPageWidget::pageChanged);
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        QCOMPARE(shownKey(*page), QStringLiteral("3-4"));
        QCOMPARE(changed.size(), 1);
        QTest::keyClick(m_window.get(), Qt::Key_Left);
        QCOMPARE(shownKey(*page), QStringLiteral("1-2"));

        // The values tested here fit zoom = 1 + (slider - 1) / 8: slider 2 gives 1.125, slider 9
        // gives 2.
        page->navigation()->zoomSlider()->setValue(2);
        QCOMPARE(page->zoom(), 1.125f);
        QCOMPARE(page->getViewInfo().value("payload").toMap().value("is_zoom_active").toBool(), true);
        QScrollBar* horizontal = page->graphicsView()->horizontalScrollBar();
        // Waits until the zoomed page is laid out. With less room than one step of 30 the scroll
        // bar would stop early and the value below would not be reached.
        QTRY_VERIFY(horizontal->maximum() >= 60);
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        // While zoomed, an arrow key moves the view by 30 and the spread stays, where the same key
        // turned the page before.
        QCOMPARE(horizontal->value(), 30);
        QCOMPARE(shownKey(*page), QStringLiteral("1-2"));
        QTest::keyClick(m_window.get(), Qt::Key_Left);
        QCOMPARE(horizontal->value(), 0);

        // The wheel over the page: a quarter of its delta on the vertical scroll bar.
        page->navigation()->zoomSlider()->setValue(9);
        QCOMPARE(page->zoom(), 2.0f);
        QScrollBar* vertical = page->graphicsView()->verticalScrollBar();
        QTRY_VERIFY(vertical->maximum() >= 100);
        vertical->setValue(50);
        // The event goes straight to the page's item in the scene, so the view's own wheel
        // handling has no part in it.
        auto wheel = [&](int delta) {
            QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
            event.setDelta(delta);
            event.setOrientation(Qt::Vertical);
            QCoreApplication::sendEvent(page->currentPage()->proxy, &event);
        };
        // 120 / 4 = 30, taken off the 50 the bar stands at: 20. A positive delta scrolls up.
        wheel(120);
        QCOMPARE(vertical->value(), 20);
        // -121 / 4 is -30.25, cut to -30, so the bar returns to 50 exactly; rounding away from
        // zero would give 51.
        wheel(-121);
        QCOMPARE(vertical->value(), 50);
    }

    void followsLinksAndComesBack()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        QSignalSpy links(page, &KitabooPageWidget::pageLinkClicked);
        // Links name the file of a page, not its number. page0005 is opened as the spread it
        // belongs to.
        page->jumpToPage(QStringLiteral("page0005.xhtml"));
        QCOMPARE(shownKey(*page), QStringLiteral("5-6"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().at(3).toString(), QStringLiteral("page0005.xhtml"));
        QCOMPARE(links.first().at(4).toString(), QStringLiteral("openpage"));
        QCOMPARE(links.first().at(6).toString(), QStringLiteral("3"));
        // Following a link leaves an entry in the history, and the button back is there as long as
        // there is one.
        QVERIFY(page->navigation()->historyBackButton()->isVisibleTo(page));

        // Into the other unit: the panels close first.
        page->toggleTocPanel();
        QVERIFY(QmlToc::getInstance()->isVisible());
        // The name belongs to a page outside the open unit, so the unit is changed along with the
        // page.
        page->jumpToPage(QStringLiteral("page0012.xhtml"));
        QCOMPARE(page->openChapter(), unit(1));
        QCOMPARE(shownKey(*page), QStringLiteral("12-13"));
        QVERIFY(!QmlToc::getInstance()->isVisible());

        // Unknown names and keys change nothing.
        CachedPage* shown = page->currentPage();
        page->jumpToPage(QStringLiteral("page9999.xhtml"));
        // A name of 5000 characters, sent by the way the page app's calls take. Like the other two
        // it must change neither the page nor the number of links reported.
        page->bridge()->jumpToPage(QString(5000, QLatin1Char('x')));
        page->domChanged(QStringLiteral("77"), QStringLiteral("single"));
        QCOMPARE(page->currentPage(), shown);
        QCOMPARE(links.size(), 2);

        // One step back: before the second link; the history is then empty.
        QTest::mouseClick(page->navigation()->historyBackButton(), Qt::LeftButton);
        // The step back crosses into the first unit again: an entry leads to its unit as well as
        // to its page.
        QCOMPARE(page->openChapter(), unit(0));
        QCOMPARE(shownKey(*page), QStringLiteral("5-6"));
        QVERIFY(pgr::History::getInstance().empty());
        QVERIFY(!page->navigation()->historyBackButton()->isVisibleTo(page));
    }

    void sidePanels()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        Ui::LeftBarWidget* form = page->leftBarWidget()->form();
        QTest::mousePress(form->tocButton, Qt::LeftButton);
        // The panel is one object for the whole program, so the pointer stays good while it is
        // opened and closed.
        QmlToc* toc = QmlToc::getInstance();
        QVERIFY(toc->isVisible());
        QCOMPARE(toc->pos(), QPoint(50, 0));
        QCOMPARE(toc->width(), 430);
        // The panel reacts to the press. The release is sent so that the button is up again before
        // the next press.
        QTest::mouseRelease(form->tocButton, Qt::LeftButton);
        QTest::mousePress(form->tocButton, Qt::LeftButton);
        QVERIFY(!toc->isVisible());
        QTest::mouseRelease(form->tocButton, Qt::LeftButton);

        page->toggleTocPanel();
        QVERIFY(toc->isVisible());
        // The left panels exclude each other: opening this one closes the table of contents, and
        // the bar's button is checked along with it.
        page->toggleFlipbarPanel();
        QVERIFY(!toc->isVisible());
        QVERIFY(FlipbarQml::getInstance()->isVisible());
        QVERIFY(form->flipbarButton->isChecked());
        page->closeLeftPanels();
        QVERIFY(!FlipbarQml::getInstance()->isVisible());
        QVERIFY(!form->flipbarButton->isChecked());
    }

    void boardsRelayPrintsOnce()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        QSignalSpy prints(page, &KitabooPageWidget::printEvent);
        // If each toggle connected the relay again, the one signal sent below would arrive several
        // times; one print must be counted as one.
        for (int i = 0; i < 3; ++i)
            page->toggleBoardsPanel();
        Q_EMIT page->contentStackWidget()->printEvent(QStringLiteral("isbn"), ChapterEventInfo(),
                                                      QStringLiteral("board"), QString());
        QCOMPARE(prints.size(), 1);
    }

    // A board shown beside the pages is one board view for the analytics.
    void boardsRelayViewsOnce()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        QSignalSpy views(page, &KitabooPageWidget::boardsView);
        for (int i = 0; i < 3; ++i)
            page->toggleBoardsPanel();
        // Drops what the toggles themselves may have reported, so only the signal sent next is
        // counted.
        views.clear();
        Q_EMIT page->contentStackWidget()->boardsView(QStringLiteral("isbn"), QStringLiteral("u1"),
                                                      QStringLiteral("b1"));
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first(), (QVariantList{QStringLiteral("isbn"), QStringLiteral("u1"), QStringLiteral("b1")}));
    }

    void leftBarButtons_data()
    {
        QTest::addColumn<bool>("disc");
        QTest::newRow("program") << false;
        QTest::newRow("disc edition") << true;
    }
    void leftBarButtons()
    {
        QFETCH(bool, disc);
        const bool wasDisc = Globals::dvdMode;
        // The bar reads the disc flag while it is built. The flag is put back right afterwards,
        // before the first check, because a failed check leaves the function and would pass the
        // flag on to later tests.
        Globals::dvdMode = disc;
        KitabooLeftBarWidget bar(KitabooLeftBarWidget::Flipbar | KitabooLeftBarWidget::Sync);
        Globals::dvdMode = wasDisc;
        Ui::LeftBarWidget* form = bar.form();
        // The flipbar was asked for in both rows, but in the disc edition the button stays hidden
        // all the same.
        QCOMPARE(form->flipbarButton->isVisibleTo(&bar), !disc);
        QVERIFY(form->syncButton->isVisibleTo(&bar));
        QVERIFY(!form->homeButton->isVisibleTo(&bar));
        // The local user of the test is "anonymous": no report button.
        QVERIFY(!form->reportButton->isVisibleTo(&bar));
        // The support button was not among the features asked for and is shown even so, unlike the
        // home button.
        QVERIFY(form->supportButton->isVisibleTo(&bar));
        // A bit whose button is hidden still checks it; 0 unchecks them all.
        bar.highlightButton(KitabooLeftBarWidget::Features(KitabooLeftBarWidget::Toc | KitabooLeftBarWidget::Maps));
        QVERIFY(form->tocButton->isChecked());
        QVERIFY(form->mapsButton->isChecked());
        QVERIFY(!form->flipbarButton->isChecked());
        bar.highlightButton(KitabooLeftBarWidget::Features(0));
        QVERIFY(!form->tocButton->isChecked());
        QVERIFY(!form->mapsButton->isChecked());
    }

    void hoverCursorAndViewInfo()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        CachedPage* current = page->currentPage();
        // The event is sent to the page's item directly, so the real mouse pointer does not
        // matter; on it the item chooses its cursor for the tool in use.
        auto hover = [&] {
            QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
            QCoreApplication::sendEvent(current->proxy, &event);
        };
        pgr::ToolConfig pen;
        pen.setName(QStringLiteral("pen"));
        Globals::getInstance()->setCurrentTool(pen);
        hover();
        QCOMPARE(current->proxy->cursor().hotSpot(), QPoint(0, 24));
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        hover();
        // With the select tool the page decides. Its cursor sits on the widget inside the web
        // view, not on the web view itself, hence the search for the child.
        QCOMPARE(current->proxy->cursor().shape(), current->webView->findChild<QWidget*>()->cursor().shape());
        // A tool without a cursor of its own: the page's.
        Globals::getInstance()->setCurrentTool(QStringLiteral("notatool"));
        hover();
        QCOMPARE(current->proxy->cursor().shape(), current->webView->findChild<QWidget*>()->cursor().shape());
        // Put back before the view info is read, which names the current tool and is expected to
        // say "select".
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));

        const QVariantMap info = page->getViewInfo();
        QCOMPARE(info.value("name").toString(), QStringLiteral("page_view"));
        QCOMPARE(info.value("platform_specific_name").toString(), QStringLiteral("KitabooPageWidget"));
        const QVariantMap payload = info.value("payload").toMap();
        QCOMPARE(payload.value("book_isbn").toString(), KitabooFixtureFacts::isbn());
        QCOMPARE(payload.value("chapter_title").toString(), unit(0)->displayTitle());
        // For the spread 1-2 the info names the left page alone.
        QCOMPARE(payload.value("page").toString(), QStringLiteral("1"));
        QCOMPARE(payload.value("page_view_mode").toString(), QStringLiteral("double"));
        QCOMPARE(payload.value("currently_selected_tool").toString(), QStringLiteral("select"));
        QCOMPARE(payload.value("is_internal_server_active").toBool(), true);
    }

    void cursors()
    {
        KitabooPageWidget* page = newPage();
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QCOMPARE(page->getKitabooCursor().hotSpot(), QPoint(0, 24));
        QVERIFY(!page->getKitabooCursor().pixmap().isNull());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // There is no default cursor to fall back on: a tool without its own ends in this
        // exception, so a caller has to catch it and choose another.
        QVERIFY_THROWS_EXCEPTION(CursorNotSet, page->getKitabooCursor());
    }

    // --- The annotation layer -------------------------------------------------------------

    void pageUnderAPoint_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("leftEmpty");
        QTest::addColumn<bool>("rightEmpty");
        QTest::addColumn<int>("pan");
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QPointF>("offset");
        // In single mode the position is not looked at: x = 900 lies beyond the 600 of the page
        // and still belongs to it.
        QTest::newRow("single page") << int(SinglePage) << false << true << 0 << 900.0 << "L" << QPointF(0, 0);
        QTest::newRow("spread, left of the fold")
            << int(DoublePage) << false << false << 0 << 599.0 << "L" << QPointF(0, 0);
        // The fold itself belongs to the right page. The offset of -600, the width of the left
        // page, turns a position in the spread into one on the right page.
        QTest::newRow("spread, at the fold")
            << int(DoublePage) << false << false << 0 << 600.0 << "R" << QPointF(-600, 0);
        // The position is counted from the view's edge, so the pan is added before it is compared
        // with the fold: 550 + 100 = 650 is right of 600, while 450 + 100 = 550 in the next row is
        // still left.
        QTest::newRow("spread, the pan moves the fold")
            << int(DoublePage) << false << false << 100 << 550.0 << "R" << QPointF(-600, 0);
        QTest::newRow("spread, panned, still left")
            << int(DoublePage) << false << false << 100 << 450.0 << "L" << QPointF(0, 0);
        // With one half empty, the page that exists is given for any position: x = 10 would be
        // left of the fold but leads to the right page, with its offset.
        QTest::newRow("empty left page") << int(DoublePage) << true << false << 0 << 10.0 << "R" << QPointF(-600, 0);
        QTest::newRow("empty right page") << int(DoublePage) << false << true << 0 << 900.0 << "L" << QPointF(0, 0);
    }
    void pageUnderAPoint()
    {
        QFETCH(int, mode);
        QFETCH(bool, leftEmpty);
        QFETCH(bool, rightEmpty);
        QFETCH(int, pan);
        QFETCH(double, x);
        QFETCH(QString, page);
        QFETCH(QPointF, offset);
        // Much larger than the view of 400 x 300, so that the scroll bar has room for a pan of
        // 100.
        QGraphicsScene scene(0, 0, 3000, 3000);
        QGraphicsView view(&scene);
        view.resize(400, 300);
        view.show();
        KitabooToolsLayer layer(&view, nullptr);
        CachedPageInfo info;
        info.modeLayout = PageModeLayout(mode);
        info.pageSize = QSizeF(600, 800);
        const pgr::PageInfo left(0, 1, 0, QStringLiteral("L"), QStringLiteral("1"), false, pgr::PageSide::Left);
        const pgr::PageInfo right(1, 2, 0, QStringLiteral("R"), QStringLiteral("2"), false, pgr::PageSide::Right);
        info.pages = {leftEmpty ? pgr::PageInfo() : left, rightEmpty ? pgr::PageInfo() : right};
        layer.renderAnnotations(info);
        view.horizontalScrollBar()->setValue(pan);
        // A scroll bar quietly limits what it is given. Were the pan cut short, the fold would lie
        // elsewhere and the rows would test something else.
        QCOMPARE(view.horizontalScrollBar()->value(), pan);
        const QPair<QString, QPointF> found = layer.getPageRefOff(QPointF(x, 50));
        QCOMPARE(found.first, page);
        QCOMPARE(found.second, offset);
        QCOMPARE(layer.getZoom(), 1);
    }

    // A pen stroke drawn with the mouse is stored on the page under it and drawn again
    // when the page comes back.
    void penStrokeOnThePage()
    {
        // The later tests find the select tool and the book without the stroke.
        const auto forget = qScopeGuard([] {
            // Runs however the test ends, also when a failed check returns early.
            Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
            pgr::Annotation().removeAllFromIsbn(KitabooFixtureFacts::isbn());
        });
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        QVERIFY(pageShows(page, 1));
        pgr::ToolConfig pen;
        pen.setName(QStringLiteral("pen"));
        pen.setColors({QStringLiteral("#d02020")});
        pen.setupConfig();
        Globals::getInstance()->setCurrentTool(pen);
        QWidget* viewport = page->graphicsView()->viewport();
        // At this window size x = 700 and beyond lies right of the fold, so the stroke belongs to
        // page 2.
        const QList<QPoint> points{{700, 300}, {740, 320}, {780, 300}, {820, 320}};
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.first());
        for (const QPoint& point : points.mid(1)) {
            // The left button is named as held down, which makes the move part of a drag.
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.last());
        // On the right page of the spread, in its own document units.
        const QList<pgr::Annotation> stored = pgr::Annotation().findByRefAndIsbn(
            unit(0)->docStructure().getPageWithPhysIndex(2).pgrId(), KitabooFixtureFacts::isbn());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().getAnnotationType(), QStringLiteral("pen"));
        // Shows that the offset of the right page was taken off before storing: left in the
        // coordinates of the spread, the points would start at 600 or more.
        QVERIFY(stored.first().getPoints().first().x() >= 0);
        QVERIFY(stored.first().getPoints().first().x() < 600);

        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        // Counts the strokes in the scene by their type. Exactly one after the return also means
        // that a stroke is not drawn twice.
        auto pens = [&] {
            int count = 0;
            for (QGraphicsItem* item : page->graphicsScene()->items())
                count += dynamic_cast<PenItem*>(item) ? 1 : 0;
            return count;
        };
        QCOMPARE(pens(), 0);
        QTest::mouseClick(page->navigation()->prevPageButton(), Qt::LeftButton);
        QCOMPARE(pens(), 1);
        QVERIFY(pageShows(page, 1));
        shot(QStringLiteral("kitaboopage_pen"));
    }

    // A pen stroke the user's database refuses (a full disk): on show, also once the page
    // comes back, the user told once; the end of the session meets it, says why and is
    // refused; once there is room the end stores it.
    void penStrokeTheRecordsRefuse()
    {
        const auto forget = qScopeGuard([] {
            Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
            pgr::Annotation().removeAllFromIsbn(KitabooFixtureFacts::isbn());
        });
        pgr::test::ScriptedResponder answers;
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        QVERIFY(pageShows(page, 1));
        pgr::ToolConfig pen;
        pen.setName(QStringLiteral("pen"));
        pen.setColors({QStringLiteral("#d02020")});
        pen.setupConfig();
        Globals::getInstance()->setCurrentTool(pen);
        // The database refuses writes as long as this object lives; reset() further down ends
        // that.
        auto refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
        QWidget* viewport = page->graphicsView()->viewport();
        const QList<QPoint> points{{700, 300}, {740, 320}, {780, 300}, {820, 320}};
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.first());
        for (const QPoint& point : points.mid(1)) {
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.last());
        const QString right = unit(0)->docStructure().getPageWithPhysIndex(2).pgrId();
        // Nothing reached the database, yet the next count finds the stroke in the scene, so it
        // lives in the program alone.
        QVERIFY(pgr::Annotation().findByRefAndIsbn(right, KitabooFixtureFacts::isbn()).isEmpty());
        auto pens = [&] {
            int count = 0;
            for (QGraphicsItem* item : page->graphicsScene()->items())
                count += dynamic_cast<PenItem*>(item) ? 1 : 0;
            return count;
        };
        QCOMPARE(pens(), 1);
        // Waited for, as the message may come after the release of the mouse.
        QTRY_COMPARE(answers.operations(), QStringList{QStringLiteral("annotationsNotSaved")});
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        QCOMPARE(pens(), 0);
        QTest::mouseClick(page->navigation()->prevPageButton(), Qt::LeftButton);
        // The database has no record to draw from, so the stroke must have been kept in memory
        // across the turn.
        QCOMPARE(pens(), 1);
        QSignalSpy closed(page, &PagoraPage::windowsClosed);
        page->closeWindows();
        QCOMPARE(closed.count(), 1);
        // The signal's value says whether the windows could be closed: false while a stroke is
        // still unsaved, true once it is stored.
        QCOMPARE(closed.last().first().toBool(), false);
        // The second message comes from closing. Turning the page there and back added none.
        QCOMPARE(answers.operations(),
                 (QStringList{QStringLiteral("annotationsNotSaved"), QStringLiteral("annotationsNotSaved")}));
        refused.reset();
        page->closeWindows();
        QTRY_COMPARE(closed.count(), 2);
        QCOMPARE(closed.last().first().toBool(), true);
        const QList<pgr::Annotation> stored = pgr::Annotation().findByRefAndIsbn(right, KitabooFixtureFacts::isbn());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().getAnnotationType(), QStringLiteral("pen"));
        // Still two messages: the close that succeeded had nothing to tell.
        QCOMPARE(answers.boxes.size(), 2);
    }

    // The user's data replaced under the page (a cloud state loaded): the page on show
    // draws the annotations the database holds now, without being turned.
    void reloadedUserDataShowsAtOnce()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 3);
        KitabooToolsLayer* layer = page->layer();
        // The layer reads the annotations and draws them once while there are none, so that the
        // note saved below can reach the page only by the reload.
        layer->setupAnnotations();
        layer->renderAnnotations(page->currentPage()->info);
        const auto icons = [page] {
            QStringList shown;
            for (QGraphicsItem* item : page->graphicsScene()->items()) {
                if (auto* icon = dynamic_cast<IconItem*>(item))
                    shown << icon->getPgrId();
            }
            return shown;
        };
        QVERIFY(icons().isEmpty());
        pgr::Annotation note;
        note.setPgrId(QStringLiteral("kitaboo-loaded-note"));
        note.setAnnotationType(QStringLiteral("note"));
        note.setVolumeIsbn(KitabooFixtureFacts::isbn());
        note.setUnitPgrId(unit(0)->pgrid());
        note.setRef(unit(0)->docStructure().getPageWithPhysIndex(3).pgrId());
        note.setPoints({QPointF(100, 100), QPointF(200, 150)});
        note.setFlag(QStringLiteral("true"));
        // Saved straight into the database, without the layer being told.
        QVERIFY(note.save());
        page->reloadUserData();
        // The whole list is compared, so an icon drawn twice would fail as well.
        QCOMPARE(icons(), QStringList{QStringLiteral("kitaboo-loaded-note")});
        // And one gone from the database goes from the page.
        QVERIFY(note.remove());
        page->reloadUserData();
        QVERIFY(icons().isEmpty());
    }

    void pressesOnThePage()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 3);
        KitabooToolsLayer* layer = page->layer();
        // A note on page 3, drawn as its icon.
        pgr::Annotation note;
        note.setPgrId(QStringLiteral("kitaboo-note-1"));
        note.setAnnotationType(QStringLiteral("note"));
        note.setVolumeIsbn(KitabooFixtureFacts::isbn());
        note.setUnitPgrId(unit(0)->pgrid());
        note.setRef(unit(0)->docStructure().getPageWithPhysIndex(3).pgrId());
        note.setPoints({QPointF(100, 100), QPointF(200, 150)});
        note.setFlag(QStringLiteral("true"));
        QVERIFY(note.save());
        // The annotations are read after the note is saved and drawn after they are read; in
        // another order the icon would be missing.
        layer->setupAnnotations();
        layer->renderAnnotations(page->currentPage()->info);
        IconItem* icon = nullptr;
        for (QGraphicsItem* item : page->graphicsScene()->items())
            icon = icon ? icon : dynamic_cast<IconItem*>(item);
        QVERIFY(icon);
        QGraphicsView* view = page->graphicsView();
        // Calls the layer's handler directly. Its answer tells who gets the press: true when the
        // layer has used it, false when it is left to the web page.
        auto press = [&](QPoint at) {
            QMouseEvent event(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            return layer->toolMousePressEvent(&event);
        };
        const QPoint onIcon = view->mapFromScene(icon->sceneBoundingRect().center());
        const QPoint onPage(900, 600);
        // Makes sure that the spot is free; with an item there the presses below would prove
        // nothing about the page.
        QVERIFY(!hasAnnotation(view, onPage));

        // The select tool leaves presses on the page to the page.
        QVERIFY(!press(onPage));
        // A pressed note is edited; a press on the page ends it.
        QVERIFY(press(onIcon));
        // Editing a note changes the current tool to the note tool. The press that ends it puts
        // the select tool back and is still left to the page.
        QVERIFY(layer->editedItem());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("note"));
        QVERIFY(!press(onPage));
        QVERIFY(!layer->editedItem());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));

        // The media clip tool takes the page's media: presses go to the page.
        Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
        // Counted before the press and compared after the release, to show that the layer has
        // drawn nothing of its own.
        const int items = page->graphicsScene()->items().size();
        QVERIFY(!press(onPage));
        QMouseEvent release(QEvent::MouseButtonRelease, onPage, view->viewport()->mapToGlobal(onPage), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QVERIFY(!layer->toolMouseReleaseEvent(&release));
        QCOMPARE(page->graphicsScene()->items().size(), items);

        // "media" and names without a tool: the select tool.
        Globals::getInstance()->setCurrentTool(QStringLiteral("media"));
        QCOMPARE(layer->tool()->toolName(), QStringLiteral("select"));

        // The eraser deletes what it presses on and reports each press to analytics,
        // which counts the run once.
        QStringList reports;
        // The hook refers to this test's local list, so the empty hooks set near the end take it
        // out again.
        pgr::annotation::setAnalyticsHooks(
            {{}, [&](const QList<QVariant>&, const ChapterEventInfo&, const QString& tool) { reports.append(tool); }});
        Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
        QVERIFY(press(onIcon));
        // A deleted note may be gone from the database or still be there marked "D"; both are
        // accepted. The test for an empty list comes first, as first() needs an entry.
        QVERIFY(pgr::Annotation().findByPgrId(QStringLiteral("kitaboo-note-1")).isEmpty() ||
                pgr::Annotation().findByPgrId(QStringLiteral("kitaboo-note-1")).first().getRecStatus() ==
                    QLatin1String("D"));
        QVERIFY(!hasAnnotation(view, onIcon));
        QCOMPARE(reports, QStringList{QStringLiteral("eraser")});
        // The layer's own list has to lose the note too, or it would come back the next time the
        // page is drawn.
        QVERIFY(layer->annotationsOf(note.getRef()).isEmpty());
        // Pressing the page with the eraser is no deletion.
        QVERIFY(!press(onPage) || reports.size() == 1);
        pgr::annotation::setAnalyticsHooks({});
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    void teardownKeepsOtherListeners()
    {
        KitabooPageWidget* page = newPage();
        page->setup(unitId(0), 1);
        int heard = 0;
        // A second listener on the same signal. The page may cut only its own connection when it
        // is torn down; cutting all of them would leave `heard` at 0.
        QMetaObject::Connection other = connect(pgr::PgConfig::getInstance(), &pgr::PgConfig::pageCacheSizeChanged,
                                                this, [&heard](int) { ++heard; });
        page->tearDown();
        QVERIFY(!page->currentPage());
        QVERIFY(page->cache().isEmpty());
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("page_cache_max_size"), 4);
        QTRY_COMPARE(heard, 1);
        // The page no longer listens, so its limit stays at 6 although the setting now says 4.
        QCOMPARE(page->maxCachedPagesValue(), 6);
        // The lambda refers to a local variable, and cleanup() writes the setting again after this
        // function has ended.
        disconnect(other);
        // Already torn down above, so cleanup() must not do it again. The page is still a child of
        // the window and is deleted with it.
        m_page = nullptr;
    }
};

int main(int argc, char** argv)
{
    // Widgets need the application object first; the test is made after it and therefore destroyed
    // before it. The result of qExec() becomes the exit code, 0 when nothing failed.
    QApplication app(argc, argv);
    TestKitabooPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitaboopage.moc"
