// The pictures of a sheet: plain and interactive raster pictures by themselves and on
// the main sheet drawn over a stand-in page (a trigger shows and hides its picture),
// their size on a normal and a high-density screen (sheetitems.pictureitems2x), the
// disc edition's copies, and SWF pictures as overlays of a recording document plugin.
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "guards/outsidepicturebudget.h"
#include "guards/outsidepicturepixmaps.h"
#include "sheetitems/sheetimage.h"
#include "sheetitems/sheetitemrows.h"
#include "sheetitems/sheetrect.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/docview/probeview.h"
#include "tests/sheets/sheetbench.h"
#include "tests/support/hostilepictures.h"
#include "tests/support/hostiletext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// Indexes among the main sheet's items: the plain "foto.png" (100 x 80), and the
// interactive "nascosta.png" of the first hidden group, whose trigger is at (40, 140),
// 80 x 30, with the scroll position 120.
constexpr int kPlain = 3;
constexpr int kHidden = 8;
const QString kHiddenPgrid = QStringLiteral("c1000000-0000-4000-8000-000000000002");

// A sheet view whose documents open with a plugin that records the overlays.
class OverlaySheetView : public SheetView
{
    Q_OBJECT
public:
    bool selectPlugin(const QString&, const QString&, bool) override
    {
        deletePlugin();
        recorder = new RecordingPlugin(this, this);
        plugin = recorder;
        return true;
    }
    RecordingPlugin* recorder = nullptr;
};

} // namespace

class TestPictureItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<SheetBench> bench;

    SheetConfig& config() const { return bench->config(); }
    SheetItem item(int index) const { return config().getItems().at(index); }
    QString flag(int index) const { return config().getAnswerFlag(item(index)); }
    void setFlag(int index, const QString& value) { config().setAnswerFlag(item(index), value); }
    template <class T> T* drawn(const QString& pgrid) const { return bench->drawn<T>(pgrid); }
    // The item of that kind drawn at a document point (the sheet's own pictures share
    // the sheet's pgrid).
    template <class T> T* at(QPointF point) const
    {
        for (QGraphicsItem* placed : bench->view->getSheetItems()) {
            auto* found = dynamic_cast<T*>(placed);
            if (found && placed->pos() == bench->view->Doc2Widget(point))
                return found;
        }
        return nullptr;
    }
    bool openMain(bool rows)
    {
        bench = std::make_unique<SheetBench>();
        if (!bench->install())
            return false;
        bench->view->standIn = true;
        if (rows)
            installSheetItemRows();
        bench->view->show();
        return QTest::qWaitForWindowExposed(bench->view.get()) && bench->open(SheetFixture::mainSheet());
    }
    // Opens a sheet of the pictures `files` (of the unit's picture folder), each at the
    // same place of the page, the last one on top: a sheet the installed fixture's unit
    // gains.
    bool openPictures(const QStringList& files)
    {
        bench->view->standIn = true;
        installSheetItemRows();
        QFile config(bench->fixture.unitFolder() + QStringLiteral("/config.xml"));
        if (!config.open(QIODevice::ReadOnly))
            return false;
        QString xml = QString::fromUtf8(config.readAll());
        config.close();
        QString entries;
        QString pictures;
        for (const QString& file : files) {
            const QString name = QFileInfo(file).fileName();
            entries += QStringLiteral("<entry key=\"%1\">img/%1</entry>").arg(name);
            pictures += QStringLiteral("<img x=\"10\" y=\"10\">%1</img>").arg(name);
        }
        xml.replace(QStringLiteral("</filesMap>"), entries + QStringLiteral("</filesMap>"));
        xml.replace(QStringLiteral("<links>"),
                    QStringLiteral("<links><page pgrid=\"0e6c3a51-2d4f-4b8a-9c7e-1f3a5b7d9eff\"><link "
                                   "pgrid=\"1a2b3c4d-00ff-4e5f-8a9b-0c1d2e3f4a01\" icon=\"[scheda]\" x=\"56\" "
                                   "y=\"700\"><sheet pgrid=\"%1\" img=\"sfondo2.jpg\">%2</sheet></link></page>")
                        .arg(kPicturesSheet, pictures));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) || config.write(xml.toUtf8()) < 0)
            return false;
        config.close();
        bench->fixture.reloadConfig();
        bench->view->show();
        return QTest::qWaitForWindowExposed(bench->view.get()) && bench->open(kPicturesSheet);
    }
    // The raster pictures the open sheet drew.
    QList<SheetImage*> sheetPictures() const
    {
        QList<SheetImage*> pictures;
        for (QGraphicsItem* placed : bench->view->getSheetItems()) {
            if (auto* picture = dynamic_cast<SheetImage*>(placed))
                pictures.append(picture);
        }
        return pictures;
    }
    static inline const QString kPicturesSheet = QStringLiteral("a1c0f5e2-0d3b-4e7a-8c19-5f2b6d4e8aff");

    // A picture file of that size in the temporary folder.
    static QString pictureFile(const QString& name, QSize size)
    {
        const QString path = QDir::temp().filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image.save(path) ? path : QString();
    }

private Q_SLOTS:
    void cleanup()
    {
        bench.reset();
        Globals::dvdMode = false;
    }

    void plainPicture();
    void interactivePicture();
    void lowerCaseOrEmptyFlagIsHidden_data();
    void lowerCaseOrEmptyFlagIsHidden();
    void updateAssetKeepsTheState();
    void sizeOnTheScreen();
    void discEditionCopies();
    void triggerShowsAndHides();
    void resetHidesSolveShows();
    void swfPictureOverlay();
    void hostilePicturesInASheet_data();
    void hostilePicturesInASheet();
};

void TestPictureItems::plainPicture()
{
    QVERIFY(openMain(false));
    SheetImage picture(item(kPlain), &config());
    // As large as its file says at once; the picture comes once decoded.
    QCOMPARE(picture.pictureSize(), QSize(100, 80));
    QCOMPARE(picture.boundingRect(), QRectF(0, 0, 100, 80));
    QTRY_COMPARE(picture.pixmap().size(), QSize(100, 80));
    QVERIFY(!picture.isVisible());
    picture.show();
    QVERIFY(!picture.isVisible());
    picture.doToggleItem();
    QVERIFY(!picture.isVisible());
    picture.showImmediately();
    QVERIFY(picture.isVisible());
    picture.doResetItem();
    QVERIFY(!picture.isVisible());
    picture.doResolveItem();
    QVERIFY(picture.isVisible());
}

void TestPictureItems::interactivePicture()
{
    QVERIFY(openMain(false));
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
    SheetImage picture(item(kHidden), &config());
    QVERIFY(picture.isInteractive());
    picture.show();
    QVERIFY(!picture.isVisible());
    picture.doToggleItem();
    QVERIFY(picture.isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("S"));
    picture.doToggleItem();
    QVERIFY(!picture.isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
    // Shown at once whatever the flag, which stays.
    picture.showImmediately();
    QVERIFY(picture.isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
    picture.doResolveItem();
    QCOMPARE(flag(kHidden), QStringLiteral("S"));
    picture.doResetItem();
    QVERIFY(!picture.isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
}

void TestPictureItems::lowerCaseOrEmptyFlagIsHidden_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shown");
    QTest::newRow("S") << "S" << true;
    QTest::newRow("s") << "s" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("U") << "U" << false;
}

void TestPictureItems::lowerCaseOrEmptyFlagIsHidden()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QVERIFY(openMain(false));
    setFlag(kHidden, stored);
    SheetImage picture(item(kHidden), &config());
    picture.showImmediately();
    picture.show();
    QCOMPARE(picture.isVisible(), shown);
}

void TestPictureItems::updateAssetKeepsTheState()
{
    QVERIFY(openMain(false));
    const QString other = pictureFile(QStringLiteral("pictureitems_other.png"), QSize(30, 20));
    QVERIFY(!other.isEmpty());
    SheetImage hidden(item(kHidden), &config());
    hidden.updateAsset(other);
    QCOMPARE(hidden.pictureSize(), QSize(30, 20));
    QTRY_COMPARE(hidden.pixmap().size(), QSize(30, 20));
    QCOMPARE(hidden.imagePath(), other);
    QVERIFY(!hidden.isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
    // A plain picture keeps whatever it showed.
    SheetImage plain(item(kPlain), &config());
    plain.showImmediately();
    plain.updateAsset(other);
    QVERIFY(plain.isVisible());
    plain.doResetItem();
    plain.updateAsset(other);
    QVERIFY(!plain.isVisible());
    QFile::remove(other);
}

void TestPictureItems::sizeOnTheScreen()
{
    const QString odd = pictureFile(QStringLiteral("pictureitems_odd.png"), QSize(101, 60));
    QVERIFY(!odd.isEmpty());
    SheetItem item;
    item.kind = SheetItem::Picture;
    item.properties.insert(QStringLiteral("img"), odd);
    SheetImage picture(item, nullptr);
    const bool highDensity = qApp->devicePixelRatio() > 1.0;
    QCOMPARE(Globals::hdpiScreen(), highDensity);
    QCOMPARE(picture.getSize(), highDensity ? QSizeF(50, 30) : QSizeF(101, 60));
    item.properties.insert(QStringLiteral("img"), QStringLiteral("/nowhere/missing.png"));
    QCOMPARE(SheetImage(item, nullptr).getSize(), QSizeF(0, 0));
    QFile::remove(odd);
}

void TestPictureItems::discEditionCopies()
{
    test::TempUser user;
    QVERIFY(user.opened());
    // The disc edition's temporary folder.
    Globals::dvdMode = true;
    const QDir tmp(ResourceManager().getTmpDir().absolutePath());
    Globals::dvdMode = false;
    QVERIFY(tmp.mkpath(QStringLiteral(".")));
    const QString original = pictureFile(QStringLiteral("pictureitems_disc.png"), QSize(40, 40));
    const QString copy = tmp.filePath(QStringLiteral("pictureitems_disc.png"));
    QFile::remove(copy);
    QImage small(QSize(12, 8), QImage::Format_RGB32);
    small.fill(Qt::red);
    QVERIFY(small.save(copy));
    SheetItem item;
    item.kind = SheetItem::Picture;
    item.properties.insert(QStringLiteral("img"), original);

    Globals::dvdMode = false;
    QCOMPARE(SheetImage(item, nullptr).imagePath(), original);
    Globals::dvdMode = true;
    SheetImage fromCopy(item, nullptr);
    QCOMPARE(fromCopy.imagePath(), copy);
    QTRY_COMPARE(fromCopy.pixmap().size(), QSize(12, 8));
    // A name without a copy keeps its path.
    item.properties.insert(QStringLiteral("img"), pictureFile(QStringLiteral("pictureitems_alone.png"), {5, 5}));
    QCOMPARE(SheetImage(item, nullptr).imagePath(), item.properties.value(QStringLiteral("img")).toString());
    Globals::dvdMode = false;
    QFile::remove(copy);
    QFile::remove(original);
}

void TestPictureItems::triggerShowsAndHides()
{
    QVERIFY(openMain(true));
    SheetView& view = *bench->view;
    auto* picture = drawn<SheetImage>(kHiddenPgrid);
    QVERIFY(picture);
    QVERIFY(!picture->isVisible());
    QCOMPARE(picture->zValue(), 100.0);
    QCOMPARE(picture->pos(), view.Doc2Widget(QPointF(340, 140)));
    // The plain picture of the sheet shows at once, with a box as large over it.
    auto* plain = at<SheetImage>(QPointF(300, 30));
    QVERIFY(plain && plain->isVisible());
    QTRY_COMPARE(plain->pixmap().size(), QSize(100, 80));
    QCOMPARE(plain->scale(), 2.0);
    auto* over = at<SheetRect>(QPointF(300, 30));
    QVERIFY(over);
    QCOMPARE(over->zValue(), 80.0);
    QCOMPARE(over->scale(), 1.0);
    QCOMPARE(over->rect(), QRectF(0, 0, 200, 160));

    // The PDF picture (at 0, 0: its y is no number) keeps the size on the view it was
    // converted to.
    auto* converted = at<SheetImage>(QPointF(0, 0));
    QVERIFY(converted && converted->isVisible());
    QVERIFY(converted->imagePath().contains(QStringLiteral("schema.pdf.pixmap_")));
    QCOMPARE(converted->sceneBoundingRect().size(), converted->getSize());

    QSignalSpy scrolls(&view, &SheetView::scrollToY);
    const QPoint trigger = view.mapFromScene(view.Doc2Widget(QPointF(80, 155)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, trigger);
    QVERIFY(picture->isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("S"));
    QCOMPARE(scrolls.count(), 1);
    QCOMPARE(scrolls.first().first().toInt(), 120);
    test::keepPicture(view.grab().toImage(), QStringLiteral("pictureitems_trigger_shows"));
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, trigger);
    QVERIFY(!picture->isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));

    // Shown again and kept: the next opening shows it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, trigger);
    config().saveAnswers();
    QVERIFY(bench->open(SheetFixture::mainSheet()));
    QVERIFY(drawn<SheetImage>(kHiddenPgrid) && drawn<SheetImage>(kHiddenPgrid)->isVisible());
}

void TestPictureItems::resetHidesSolveShows()
{
    QVERIFY(openMain(true));
    SheetView& view = *bench->view;
    auto* plain = at<SheetImage>(QPointF(300, 30));
    auto* hidden = drawn<SheetImage>(kHiddenPgrid);
    QVERIFY(plain && hidden);
    view.doResolve();
    QVERIFY(plain->isVisible() && hidden->isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("S"));
    test::keepPicture(view.grab().toImage(), QStringLiteral("pictureitems_solved"));
    view.doReset();
    QVERIFY(!plain->isVisible() && !hidden->isVisible());
    QCOMPARE(flag(kHidden), QStringLiteral("U"));
}

void TestPictureItems::swfPictureOverlay()
{
    bench = std::make_unique<SheetBench>();
    QVERIFY(bench->install());
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), 8123);
    QWidget window;
    auto* view = new OverlaySheetView;
    view->setParent(&window);
    auto* sibling = new QWidget(&window);
    view->openDocument(QStringLiteral("stand-in.pdf"), DocStructure(SheetFixture::unitPgrid(), QStringLiteral("p")),
                       QStringLiteral("pdf"), false);
    QVERIFY(view->recorder);
    RecordingPlugin* plugin = view->recorder;
    pgr::SheetConfig config(bench->fixture.sheet(SheetFixture::mainSheet()), bench->fixture.unit);
    SheetItem movie = config.getItems().at(kHidden);
    const QString movieFile = bench->fixture.unitFolder() + QStringLiteral("/swf/animazione.swf");
    movie.properties.insert(QStringLiteral("img"), movieFile);
    movie.properties.insert(QStringLiteral("type"), QStringLiteral("swf"));
    const QString key = Globals::resolveInternalUrl(movieFile).toString();
    QVERIFY(key.startsWith(QStringLiteral("http://127.0.0.1:8123/")));

    SheetSwfImage picture(movie, &config, view);
    QCOMPARE(picture.overlayKey(), key);
    QCOMPARE(plugin->overlays.size(), 1);
    QCOMPARE(plugin->overlays.first().first, QPoint(340, 140));
    QCOMPARE(plugin->overlays.first().second, key);
    QVERIFY(!picture.isVisible());
    QVERIFY(picture.toPlainText().isEmpty());

    // Interactive, flag "U": hidden; a toggle shows it with "S", another hides it.
    picture.show();
    QCOMPARE(plugin->hiddenOverlays, QStringList{key});
    picture.doToggleItem();
    QCOMPARE(plugin->shownOverlays, QStringList{key});
    QCOMPARE(config.getAnswerFlag(movie), QStringLiteral("S"));
    picture.show();
    QCOMPARE(plugin->shownOverlays.size(), 2);
    picture.doToggleItem();
    QCOMPARE(plugin->hiddenOverlays.size(), 2);
    QCOMPARE(config.getAnswerFlag(movie), QStringLiteral("U"));
    QVERIFY(!picture.isVisible());

    // Shown at once: the overlay, and the view comes above its siblings.
    sibling->raise();
    QCOMPARE(window.children().last(), sibling);
    picture.showImmediately();
    QCOMPARE(plugin->shownOverlays.size(), 3);
    QCOMPARE(window.children().last(), view);
    QCOMPARE(config.getAnswerFlag(movie), QStringLiteral("U"));
}

void TestPictureItems::hostilePicturesInASheet_data()
{
    QTest::addColumn<int>("row");
    const QList<test::HostilePictureRow>& rows = test::hostilePictureRows();
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows.at(i).name)) << i;
}

// A sheet of hostile pictures (the table's: 24 large pictures, a JPEG whose scans repeat,
// a header that lies, animated pictures, a drawing named as a picture, a cut file, many
// tiny pictures, one picture a thousand times), all at one place of the page: the sheet
// opens and its pictures come (decoded off the GUI thread, at the size the view draws
// them, within the budget of outside pictures) within the hostile-text bounds of
// processor time and memory; what cannot be shown shows nothing.
void TestPictureItems::hostilePicturesInASheet()
{
    QFETCH(int, row);
    const test::HostilePictureRow& picture = test::hostilePictureRows().at(row);
    QTemporaryDir folder;
    const QStringList written = test::writeHostilePicture(picture, folder.path());
    QVERIFY(!written.isEmpty());
    QStringList files;
    for (int i = 0; i < picture.copies; ++i)
        files.append(written.at(picture.sameFile ? 0 : i));
    dropSpareOutsidePixmaps();
    const qint64 before = outsidePicturesHeld();
    {
        const test::HangGuard hang(picture.name, 60000);
        test::StepMemory memory;
        test::WorkClock time;
        bench = std::make_unique<SheetBench>();
        QVERIFY(bench->install());
        const QString images = bench->fixture.unitFolder() + QStringLiteral("/img/");
        for (const QString& file : std::as_const(written))
            QVERIFY(QFile::copy(file, images + QFileInfo(file).fileName()));
        time.start();
        memory.start();
        QVERIFY(openPictures(files));
        // The pictures are asked for once the sheet is laid out, then come.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE_WITH_TIMEOUT(outsidePixmapsComing(), 0, 60000);
        QVERIFY2(time.elapsed() < test::hostilePictureBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }
    QVERIFY(outsidePicturesHeld() <= outsidePictureBudget());
    const QList<SheetImage*> pictures = sheetPictures();
    QCOMPARE(pictures.size(), picture.copies);
    const qsizetype shown =
        std::count_if(pictures.cbegin(), pictures.cend(), [](SheetImage* one) { return !one->pixmap().isNull(); });
    QVERIFY2(showsAsTheRowSays(picture, shown), qPrintable(QString::number(shown)));
    test::keepPicture(bench->view->grab().toImage(),
                      QStringLiteral("pictureitems_hostile_") +
                          QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    bench.reset();
    dropSpareOutsidePixmaps();
    QCOMPARE(outsidePicturesHeld(), before);
}

QTEST_MAIN(TestPictureItems)
#include "tst_pictureitems.moc"
