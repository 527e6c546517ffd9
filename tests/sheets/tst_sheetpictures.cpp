// The conversion of a sheet's PDF pictures to PNG files of their size on screen, on a
// stand-in page 500 document units wide shown 1000 pixels wide. Run once more with
// QT_SCALE_FACTOR=2 (sheets.sheetpictures2x): the files are then twice as large.
#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdflibview.h"
#include "foundation/resourcemanager.h"
#include "sheets/pdfconverter.h"
#include "sheets/sheetconfig.h"
#include "sheets/sheetcontroller.h"
#include "tests/docview/pdffixtures.h"
#include "tests/sheets/sheetbench.h"
#include "tests/support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// The fixture with a PDF picture "a.pdf" of 200 x 300 points in the unit's picture
// folder, and the view 1000 pixels wide on the stand-in page.
struct PictureBench : SheetBench
{
    bool setUp(QSizeF pageSize = QSizeF(500, 700))
    {
        if (!install())
            return false;
        test::FixturePage page;
        page.size = QPageSize(QSizeF(200, 300), QPageSize::Point);
        page.lines = {QStringLiteral("A")};
        page.picture = true;
        pdf = fixture.unitFolder() + QStringLiteral("/img/a.pdf");
        if (!test::writeFixturePdf(pdf, {page}))
            return false;
        view->standIn = true;
        view->pageSize = pageSize;
        view->resize(1000, 800);
        view->openDocument(QStringLiteral("stand-in.pdf"), DocStructure(SheetFixture::unitPgrid(), QStringLiteral("p")),
                           QStringLiteral("pdf"), false);
        return view->getPlugin() != nullptr;
    }
    // Converts `image` through a converter and answers the file it completed with,
    // empty on error.
    QString convert(const QString& image, bool* failed = nullptr)
    {
        PdfConverter converter(view.get(), image, QStringLiteral("pic-1"));
        QSignalSpy completed(&converter, &PdfConverter::complete);
        QSignalSpy errors(&converter, &PdfConverter::error);
        converter.convert();
        if (failed)
            *failed = errors.count() == 1;
        if (completed.count() != 1)
            return {};
        if (completed.first().at(1).toString() != QLatin1String("pic-1"))
            return QStringLiteral("wrong pgrid");
        return completed.first().first().toString();
    }
    QString pdf;
};

int ratio()
{
    return qApp->devicePixelRatio() > 1 ? 2 : 1;
}

} // namespace

class TestSheetPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeOnScreen();
    void zoomedViewTakesTheConvertedSize();
    void emptyPageGivesOnePixel();
    void existingFileIsTaken();
    void discEditionWritesToTheTemporaryFolder();
    void brokenPdfLeavesThePictureEmpty();
    void largePageIsShrunk_data();
    void largePageIsShrunk();
    void onlyBelowTheBookFolders();
    void cacheCleanRemovesTheExactFile();
    void picturesLeaveThePageWordsReadable();
};

void TestSheetPictures::sizeOnScreen()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    // W = 1000 x 200 / 500 = 400, H = 300 x 400 / 200 = 600 (twice both on a screen of
    // pixel ratio 2).
    const QString expected = bench.pdf + QStringLiteral(".pixmap_%1_%2").arg(400 * ratio()).arg(600 * ratio());
    QCOMPARE(bench.convert(bench.pdf + QStringLiteral(".pixmap")), expected);
    const QImage picture(expected);
    QCOMPARE(picture.size(), QSize(400, 600) * ratio());
    QVERIFY(picture.hasAlphaChannel());
    // The paper is transparent, the page's picture is not.
    QCOMPARE(qAlpha(picture.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(picture.pixel(picture.width() / 2, picture.height() * 3 / 4)), 255);
    test::keepPicture(picture, QStringLiteral("sheet-picture-converted"));
}

void TestSheetPictures::zoomedViewTakesTheConvertedSize()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    bench.view->DOCView::setZoom(2, false);
    QCOMPARE(bench.view->getZoom(), 2);
    const QSize onScreen = bench.view->Doc2Widget(QSizeF(200 * ratio(), 300 * ratio())).toSize();
    QCOMPARE(onScreen, QSize(400, 600) * ratio());
    const QString file = bench.convert(bench.pdf + QStringLiteral(".pixmap"));
    QCOMPARE(file, bench.pdf + QStringLiteral(".pixmap_%1_%2").arg(onScreen.width()).arg(onScreen.height()));
    QCOMPARE(QImage(file).size(), onScreen);
}

void TestSheetPictures::emptyPageGivesOnePixel()
{
    PictureBench bench;
    QVERIFY(bench.setUp(QSizeF(0, 0)));
    const QString file = bench.convert(bench.pdf + QStringLiteral(".pixmap"));
    QCOMPARE(file, bench.pdf + QStringLiteral(".pixmap_1_1"));
    QCOMPARE(QImage(file).size(), QSize(1, 1));
}

void TestSheetPictures::existingFileIsTaken()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    const QString expected = bench.pdf + QStringLiteral(".pixmap_%1_%2").arg(400 * ratio()).arg(600 * ratio());
    QFile earlier(expected);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept as it is");
    earlier.close();
    test::LogCapture log;
    QCOMPARE(bench.convert(bench.pdf + QStringLiteral(".pixmap")), expected);
    QVERIFY(log.contains(QStringLiteral("PIXMAP EXIST")));
    QFile again(expected);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("kept as it is"));
    // The controller's own conversion answers the same file.
    SheetController controller(bench.fixture.sheet(SheetFixture::mainSheet()), bench.fixture.unit, bench.view.get());
    QCOMPARE(controller.convertPdf(bench.pdf, QStringLiteral("pic-1")),
             bench.pdf + QStringLiteral("_%1_%2").arg(400 * ratio()).arg(600 * ratio()));
    QVERIFY(QFileInfo::exists(bench.pdf + QStringLiteral("_%1_%2").arg(400 * ratio()).arg(600 * ratio())));
}

void TestSheetPictures::discEditionWritesToTheTemporaryFolder()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    Globals::dvdMode = true;
    const QString tmp = ResourceManager().getTmpDir().absolutePath();
    const QString file = bench.convert(bench.pdf + QStringLiteral(".pixmap"));
    Globals::dvdMode = false;
    QCOMPARE(file, tmp + QStringLiteral("/a.pdf.pixmap_%1_%2").arg(400 * ratio()).arg(600 * ratio()));
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(bench.pdf + QStringLiteral(".pixmap_%1_%2").arg(400 * ratio()).arg(600 * ratio())));
}

void TestSheetPictures::brokenPdfLeavesThePictureEmpty()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    const QString broken = bench.fixture.unitFolder() + QStringLiteral("/img/rotto.pdf");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\nnot a document");
    file.close();
    test::LogCapture log;
    bool failed = false;
    QVERIFY(bench.convert(broken + QStringLiteral(".pixmap"), &failed).isEmpty());
    QVERIFY(failed);
    QVERIFY(log.contains(QStringLiteral("Error PdfConverter")));
    QCOMPARE(QDir(bench.fixture.unitFolder() + QStringLiteral("/img")).entryList({QStringLiteral("rotto*")}),
             QStringList{QStringLiteral("rotto.pdf")});
    // The controller's conversion answers a path where no picture is.
    SheetController controller(bench.fixture.sheet(SheetFixture::mainSheet()), bench.fixture.unit, bench.view.get());
    const QString answered = controller.convertPdf(broken, QStringLiteral("pic-2"));
    QVERIFY(!answered.isEmpty());
    QVERIFY(QImage(answered).isNull());
}

void TestSheetPictures::largePageIsShrunk_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<int>("zoom");
    // 1000 x 5000 / 500 = 10,000 pixels a side, ten times the view's width.
    QTest::newRow("5000 x 5000") << QSizeF(5000, 5000) << 1;
    // The largest box a page may have, twice its points a side on a dense screen.
    QTest::newRow("30000 x 30000") << QSizeF(30000, 30000) << 1;
    // Wide as the view, but as long as forty views.
    QTest::newRow("500 x 28000") << QSizeF(500, 28000) << 1;
    // A tall page at the slider's top zoom: within the sides, but more than sixteen
    // views of area.
    QTest::newRow("tall page, top zoom") << QSizeF(1200, 3600) << 9;
}

// A page box larger than the sheet can hold is rendered smaller, with its proportions,
// within a few views on each side and in area: the picture shows, and no render of
// the page box's own size is ever asked for.
void TestSheetPictures::largePageIsShrunk()
{
    QFETCH(QSizeF, points);
    QFETCH(int, zoom);
    PictureBench bench;
    QVERIFY(bench.setUp());
    if (zoom > 1) {
        bench.view->DOCView::setZoom(zoom, false);
        QCOMPARE(bench.view->getZoom(), zoom);
    }
    const QSizeF view = QSizeF(bench.view->width(), bench.view->height()) * ratio();
    // The size it would have on screen is beyond the bounds.
    const QSizeF onScreen = zoom > 1 ? bench.view->Doc2Widget(points * ratio()) : points * ratio() * 1000 / 500;
    QVERIFY(onScreen.width() * onScreen.height() > 16 * view.width() * view.height() ||
            std::max(onScreen.width(), onScreen.height()) > 8 * std::max(view.width(), view.height()));
    const QString large = bench.fixture.unitFolder() + QStringLiteral("/img/grande.pdf");
    QVERIFY(test::writeSizedPdf(large, points));
    bool failed = true;
    const QString file = bench.convert(large + QStringLiteral(".pixmap"), &failed);
    QVERIFY(!failed);
    // Its size as written (a picture of sixteen dense views is not decoded here).
    const QSize picture = QImageReader(file).size();
    QVERIFY(picture.isValid());
    // The file is named after the size asked for; the page keeps its shape inside it.
    QVERIFY(file.startsWith(large + QStringLiteral(".pixmap_")));
    const QStringList named = file.section(QLatin1Char('_'), -2).split(QLatin1Char('_'));
    const QSize asked(named.value(0).toInt(), named.value(1).toInt());
    QVERIFY(picture.width() <= asked.width() && picture.height() <= asked.height());
    QVERIFY(picture.width() >= asked.width() - 1 || picture.height() >= asked.height() - 1);
    const double side = std::min<double>(8 * std::max(view.width(), view.height()), pdflib::View::kMaxBufferSide);
    QVERIFY(asked.width() <= side && asked.height() <= side);
    QVERIFY(double(asked.width()) * asked.height() <= 16 * view.width() * view.height());
    // Smaller, not cut: the page's proportions (as the PDF reader takes its box), and
    // as large as the bounds allow.
    const QSizeF box = pdflib::Document::open(large)->pageSize(1);
    const double shape = box.height() / box.width();
    QVERIFY(std::abs(double(picture.height()) / picture.width() - shape) < 0.01 * shape + shape / picture.width());
    QVERIFY(double(asked.width()) * asked.height() >= 0.9 * 16 * view.width() * view.height() ||
            std::max(asked.width(), asked.height()) >= 0.99 * side);
}

void TestSheetPictures::onlyBelowTheBookFolders()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    // A PDF outside the user's book folders is not converted beside itself.
    const QString outside = bench.user.path() + QStringLiteral("/fuori.pdf");
    QVERIFY(QFile::copy(bench.pdf, outside));
    bool failed = false;
    QVERIFY(bench.convert(outside + QStringLiteral(".pixmap"), &failed).isEmpty());
    QVERIFY(failed);
    QCOMPARE(QDir(bench.user.path()).entryList({QStringLiteral("fuori*")}), QStringList{QStringLiteral("fuori.pdf")});
    QVERIFY(!PdfConverter::isPictureCachePlace(bench.user.home() + QStringLiteral("/clips/x.png")));
    QVERIFY(PdfConverter::isPictureCachePlace(bench.pdf + QStringLiteral(".pixmap_1_1")));
}

void TestSheetPictures::cacheCleanRemovesTheExactFile()
{
    PictureBench bench;
    QVERIFY(bench.setUp());
    // The main sheet's PDF picture is "schema.pdf": its "img" is "schema.pdf.pixmap".
    const QString schema = bench.fixture.unitFolder() + QStringLiteral("/img/schema.pdf");
    for (const QString& name : {schema + QStringLiteral(".pixmap"), schema + QStringLiteral(".pixmap_400_600")}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    SheetController controller(bench.fixture.sheet(SheetFixture::mainSheet()), bench.fixture.unit, bench.view.get());
    controller.cacheClean();
    QVERIFY(!QFileInfo::exists(schema + QStringLiteral(".pixmap")));
    QVERIFY(QFileInfo::exists(schema + QStringLiteral(".pixmap_400_600")));
    QVERIFY(QFileInfo::exists(schema));
    QVERIFY(QFileInfo::exists(bench.fixture.unitFolder() + QStringLiteral("/img/foto.png")));
}

// The pictures that the main sheet shows over its page when it opens cover none of the
// page's words: a PDF picture, laid on the page without paper of its own, by none of
// its words; any other picture by the whole of its place.
void TestSheetPictures::picturesLeaveThePageWordsReadable()
{
    SheetBench bench;
    QVERIFY(bench.install());
    const auto pageWords = [](const QString& file, QPointF at) {
        QList<QRectF> words;
        const std::shared_ptr<pdflib::Document> doc = pdflib::Document::open(file);
        if (doc) {
            for (const QRectF& box : doc->textBoxes(1, 0, int(doc->pageText(1).size())))
                words.append(box.translated(at));
        }
        return words;
    };
    const QList<QRectF> printed = pageWords(bench.fixture.unitFolder() + QStringLiteral("/doc/sfondo.pdf"), QPointF());
    QVERIFY(!printed.isEmpty());
    SheetConfig config(bench.fixture.sheet(SheetFixture::mainSheet()), bench.fixture.unit);
    int pictures = 0;
    for (const SheetItem& item : config.getItems()) {
        if (item.kind != SheetItem::Picture ||
            item.properties.value(QStringLiteral("interactive")).toString() != QLatin1String("false"))
            continue;
        ++pictures;
        QString file = item.properties.value(QStringLiteral("img")).toString();
        QList<QRectF> covered;
        if (item.properties.value(QStringLiteral("type")).toString() == QLatin1String("pdf")) {
            file.chop(int(QStringLiteral(".pixmap").size()));
            covered = pageWords(file, item.pos);
            QVERIFY2(!covered.isEmpty(), qPrintable(file));
        } else {
            covered = {QRectF(item.pos, QImage(file).size())};
        }
        for (const QRectF& word : printed) {
            for (const QRectF& cover : covered)
                QVERIFY2(!word.intersects(cover), qPrintable(QStringLiteral("%1 covers a word of the page").arg(file)));
        }
    }
    QCOMPARE(pictures, 3);
}

QTEST_MAIN(TestSheetPictures)
#include "tst_sheetpictures.moc"
