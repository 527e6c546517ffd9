/*
 * Opens the first unit of an installed sample book in a PageViewWidget, then moves on one step,
 * checking the page label, the picture and the drawn items each time. Before a test, init() sets
 * up the user, the book, the library and the legends in that order, because each step builds on
 * the earlier ones; cleanup() takes down the library and then the user. Page pictures may arrive
 * late, so they are polled for, while labels and items are checked at once.
 */
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "legends/legendcontroller.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

// The sample book's real pages in the page view widget: page images, items, legend
// icons, the annotated version and the toggle box of a review page.
class TestSampleBookPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Filled by installSampleBook() in init(); its ISBN and id then select the book and its
    // legends.
    pgr::Volume m_volume;

    // The page picture of the view (the pixmap item under everything else).
    static QPixmap pagePixmap(PageView* view)
    {
        // The scene lists its items topmost first, so the height test is needed to pass over
        // pixmaps stacked above the page. With no match the result is a null pixmap.
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (pixmap && pixmap->zValue() == 0)
                return pixmap->pixmap();
        }
        return {};
    }
    // A missing picture becomes a null image, which printed() reports as false, so a polling check
    // simply keeps waiting.
    static QImage pagePicture(PageView* view) { return pagePixmap(view).toImage(); }
    // True when the picture is not one plain colour (a rendered page has print on it).
    static bool printed(const QImage& image)
    {
        if (image.isNull())
            return false;
        const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
        // Every seventh pixel each way is enough to find print: a 1200 x 800 image needs at most
        // 172 x 115 = 19780 reads instead of 960000.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                if (image.pixel(x, y) != first)
                    return true;
            }
        }
        return false;
    }
    static void shot(QWidget& widget, const QString& name)
    {
        pgr::test::keepPicture(widget.grab().toImage(), name);
    }

private Q_SLOTS:
    // Test mode sends the standard paths to separate folders, so it must be on before init()
    // creates anything there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
        // Made only once the book is installed and selected, so that generateBooks() finds it.
        Globals::library = new Library();
        Globals::library->generateBooks();
        LegendController::getInstance().create(m_volume.getId());
    }
    void cleanup()
    {
        delete Globals::library;
        // The global is a plain pointer, so it is cleared to keep it from dangling until the next
        // init().
        Globals::library = nullptr;
        m_user.reset();
    }

    void firstUnitShowsItsPagesAndItems()
    {
        pgr::test::ScriptedResponder answers;
        const QList<pgr::Unit> units = m_volume.getUnits();
        QVERIFY(!units.isEmpty());
        const pgr::Unit first = units.first();
        PageViewWidget widget;
        widget.resize(1200, 800);
        widget.show();
        QVERIFY(widget.openUnit(first, 2));
        PageView* view = widget.pageView();
        QCOMPARE(widget.findChild<QLineEdit*>("pageLineEdit")->text(), QStringLiteral("2 - 3"));
        // The teacher's copy exists: its toggle shows.
        auto* annotated = widget.findChild<QPushButton*>("annotatedButton");
        QVERIFY(annotated->isVisible());
        QVERIFY(printed(annotated->grab().toImage())); // its picture is drawn
        // Polls until the picture is there, and fails when the time runs out.
        QTRY_VERIFY(printed(pagePicture(view)));
        const auto data = view->drawnItemData();
        QVERIFY(data.contains("4d8026ef-fffc-5569-a4a2-a59544674658"));               // the audio reading
        QVERIFY(data.contains("3625e757-c7df-566d-af04-0ca64e92a9b6"));               // the worksheet
        QCOMPARE(data.value("0").value("type").toString(), QStringLiteral("legend")); // "Definizioni", page 2
        shot(widget, "samplebook-u01-p2-3.png");

        // The cache key identifies a pixmap's contents, so a later change of key shows that the
        // picture was replaced.
        const qint64 shown = pagePixmap(view).cacheKey();
        widget.goToNext();
        QCOMPARE(widget.findChild<QLineEdit*>("pageLineEdit")->text(), QStringLiteral("4"));
        const QString box = QStringLiteral("f82ac1d3-45b2-5ccf-ac7f-0a92a3478315");
        // Searches again on each call instead of keeping a pointer, which would dangle if the
        // items were rebuilt. The cast on the last return gives both returns the same type, as the
        // lambda's deduction requires.
        const auto boxItem = [&] {
            for (QGraphicsItem* item : view->drawnItems()) {
                if (item->data(0).toString() == box)
                    return item;
            }
            return static_cast<QGraphicsItem*>(nullptr);
        };
        QVERIFY(boxItem() && boxItem()->isVisible());
        view->toggleBox(QStringLiteral("soluzioni-u1"));
        // The item must still exist: toggling hides the box and does not remove it.
        QVERIFY(boxItem() && !boxItem()->isVisible());
        // Being printed is not enough here, since the old spread's picture would pass that check
        // too.
        QTRY_VERIFY(pagePixmap(view).cacheKey() != shown); // the new spread's picture came
        QVERIFY(printed(pagePicture(view)));
        shot(widget, "samplebook-u01-p4.png");
        QVERIFY(answers.boxes.isEmpty());
    }
};

QTEST_MAIN(TestSampleBookPages)
#include "tst_samplebook.moc"
