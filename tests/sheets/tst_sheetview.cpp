// The sheet view: opening the fixture's sheets (flags, backgrounds, missing files,
// extra activities, Kitaboo-format books), its commands, and the page updates that
// rebuild the items through the table of item kinds (stand-in rows here).
#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "players/videoplayer.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "tests/sheets/sheetbench.h"
#include "tests/support/logcapture.h"
#include "userdata/sheetanswer.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// The text a DOM node has in the extra activity's files.
QString asWritten(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 0, QDomNode::EncodingFromTextStream);
    stream.flush();
    return text + QLatin1Char('\n');
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A trigger box of a hidden group that a test presses.
class StandInTrigger : public SheetBox
{
public:
    void press() { Q_EMIT clicked(); }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

} // namespace

class TestSheetView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_data();
    void flags();
    void explorableSheetZoomsWithTheHand();
    void pdfButtonStateCarriesToTheNextSheet();
    void missingBackgroundAndVideoAreReported();
    void backgroundIsSoughtWithoutItsEnding();
    void swfBackgroundShowsTheFlashNotice();
    void memorySheetWritesItsFiles();
    void unwritableSheetFileStillOpens();
    void kitabooSheet_data();
    void kitabooSheet();
    void commandsWithoutController();
    void pageUpdatesReplaceTheItems();
    void failingRowLeavesTheOthersDrawn();
    void triggerShowsItsOwnLabel();
    void fieldsWaitForThePagePicture_data();
    void fieldsWaitForThePagePicture();
    void windowOpensSheets();
};

void TestSheetView::flags_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("noCorrection");
    QTest::addColumn<bool>("noSolution");
    QTest::addColumn<bool>("noReset");
    QTest::addColumn<QString>("plugin");

    QTest::newRow("main sheet") << SheetFixture::mainSheet() << false << false << false << "pdf";
    QTest::newRow("no children") << SheetFixture::emptySheet() << true << true << true << "jpeg";
    // Hidden texts alone: no correct once the page has shown; solve and reset stay.
    QTest::newRow("hidden texts only") << SheetFixture::hiddenTextsSheet() << true << false << false << "jpeg";
    QTest::newRow("draggable without targets") << SheetFixture::noTargetsSheet() << true << true << false << "jpeg";
    // "TRUE" and "True" are not "true"; "noReset" is.
    QTest::newRow("attributes in capitals") << SheetFixture::capitalsSheet() << false << false << true << "pdf";
}

void TestSheetView::flags()
{
    QFETCH(QString, sheet);
    QFETCH(bool, noCorrection);
    QFETCH(bool, noSolution);
    QFETCH(bool, noReset);
    QFETCH(QString, plugin);
    SheetBench bench;
    QVERIFY(bench.install());
    QVERIFY(bench.open(sheet));
    SheetView& view = *bench.view;
    QCOMPARE(view.getSheetPgrId(), sheet);
    QCOMPARE(view.getSheetConfig().attribute(QStringLiteral("pgrid")), sheet);
    QCOMPARE(view.noCorrection(), noCorrection);
    QCOMPARE(view.noSolution(), noSolution);
    QCOMPARE(view.noReset(), noReset);
    QCOMPARE(view.getPluginType(), plugin);
    QCOMPARE(view.getUnit().getPgrid(), SheetFixture::unitPgrid());
    QVERIFY(bench.answers.boxes.isEmpty());
}

void TestSheetView::explorableSheetZoomsWithTheHand()
{
    SheetBench bench;
    QVERIFY(bench.install());
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QCOMPARE(bench.view->getPageViewMode(), DOCFitWidthTop);
    QCOMPARE(bench.view->getPagePresentationMode(), DOCSinglePage);
    QCOMPARE(bench.view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(bench.open(SheetFixture::capitalsSheet()));
    QCOMPARE(bench.view->getPageViewMode(), DOCFreeZoom);
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("hand"));
}

void TestSheetView::pdfButtonStateCarriesToTheNextSheet()
{
    SheetBench bench;
    QVERIFY(bench.install());
    SheetView& view = *bench.view;
    QVERIFY(bench.open(SheetFixture::capitalsSheet()));
    QVERIFY(view.hiddenPDF());
    // The window hides its button and says so; the next sheet, without the attribute,
    // starts from that state.
    view.setLinkHiddenPDF(view.hiddenPDF());
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QVERIFY(view.hiddenPDF());
    view.setLinkHiddenPDF(false);
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QVERIFY(!view.hiddenPDF());
}

void TestSheetView::missingBackgroundAndVideoAreReported()
{
    SheetBench bench;
    QVERIFY(bench.install());
    QList<QList<QString>> reported;
    QStringList units;
    QObject::connect(bench.view.get(), &SheetView::resource404NotFound, bench.view.get(),
                     [&](QList<QString> names, pgr::Unit unit) {
                         reported.append(names);
                         units.append(unit.getPgrid());
                     });
    // The video is missing, then the background; the missing audio stops nothing.
    QVERIFY(!bench.open(SheetFixture::missingFilesSheet()));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first(), (QList<QString>{QStringLiteral("assente"), QStringLiteral("manca")}));
    QCOMPARE(units, QStringList{SheetFixture::unitPgrid()});
    // Reported once: the list is empty afterwards.
    bench.view->askFromMissingResourcesRequest();
    QCOMPARE(reported.size(), 2);
    QVERIFY(reported.last().isEmpty());
    QVERIFY(bench.answers.boxes.isEmpty());

    // The media check alone: the audio is named too, without its ending.
    UnitConfig config(bench.fixture.unit);
    const QStringList missing =
        bench.view->parseResources(&config, bench.fixture.sheet(SheetFixture::missingFilesSheet()));
    QCOMPARE(missing, (QStringList{QStringLiteral("assente"), QStringLiteral("muto")}));
}

void TestSheetView::backgroundIsSoughtWithoutItsEnding()
{
    SheetBench bench;
    QVERIFY(bench.install());
    // "sfondo.pdf" is sought as "sfondo" with "swf", "pdf", "jpg", "mp4": the PDF.
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QCOMPARE(bench.view->getPluginType(), QStringLiteral("pdf"));
    QCOMPARE(bench.view->getCurrentPageSize().toSize(), QSize(595, 842));
    QVERIFY(bench.answers.boxes.isEmpty());
}

void TestSheetView::swfBackgroundShowsTheFlashNotice()
{
    SheetBench bench;
    QVERIFY(bench.install());
    // "animazione.pdf" without its ending is "animazione", which the SWF answers first.
    test::LogCapture log;
    QVERIFY(!bench.open(SheetFixture::swfBackgroundSheet()));
    QCOMPARE(bench.answers.operations(), QStringList{QStringLiteral("showFlashEOLResourceError")});
    QVERIFY(log.contains(QStringLiteral("File is .swf")));
    QVERIFY(bench.view->getPluginType().isEmpty());
}

void TestSheetView::memorySheetWritesItsFiles()
{
    SheetBench bench;
    QVERIFY(bench.install());
    const QDir tmp = ResourceManager().getTmpDir();
    // Earlier files of the same names are replaced.
    QFile old(tmp.filePath(QStringLiteral("sheet.xml")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();

    QVERIFY(bench.open(SheetFixture::memorySheet()));
    SheetView& view = *bench.view;
    QVERIFY(view.hasExtraActivities());
    QVERIFY(view.noReset());
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(view.getController());

    const QString fileMap = readText(tmp.filePath(QStringLiteral("filemap.xml")));
    const QString sheet = readText(tmp.filePath(QStringLiteral("sheet.xml")));
    QCOMPARE(fileMap, asWritten(bench.fixture.config().getFileMap()));
    QCOMPARE(sheet, asWritten(bench.fixture.sheet(SheetFixture::memorySheet())));
    QVERIFY(fileMap.startsWith(QStringLiteral("<filesMap>\n<entry key=")));
    QVERIFY(sheet.contains(QStringLiteral("<memory cards=\"4\"/>\n</sheet>\n\n")));
    // The extra activity's reset goes to the page's web app; the view's answer fields
    // still hear it.
    QSignalSpy resets(&view, &SheetView::doResetItem);
    view.doReset();
    QCOMPARE(resets.count(), 1);
}

void TestSheetView::unwritableSheetFileStillOpens()
{
    SheetBench bench;
    QVERIFY(bench.install());
    const QDir tmp = ResourceManager().getTmpDir();
    QVERIFY(tmp.mkpath(QStringLiteral("sheet.xml"))); // a folder where the file should go
    test::LogCapture log;
    QVERIFY(bench.open(SheetFixture::memorySheet()));
    QVERIFY(log.contains(QStringLiteral("WRITE ERROR on sheet.xml")));
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("filemap.xml"))).isFile());
    QVERIFY(bench.view->noReset());
}

void TestSheetView::kitabooSheet_data()
{
    QTest::addColumn<QString>("assetPath");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("plugin");

    QTest::newRow("page in the temporary folder") << "/libro/OPS/images/pagina.jpg" << true << true << "jpeg";
    // Whether the file is there is not tested: the sheet opens, and shows nothing.
    QTest::newRow("page not copied") << "/libro/OPS/images/pagina.jpg" << false << true << "jpeg";
    QTest::newRow("no plain name") << "/libro/OPS/.." << false << false << "";
    QTest::newRow("unknown asset") << "" << false << false << "";
}

void TestSheetView::kitabooSheet()
{
    QFETCH(QString, assetPath);
    QFETCH(bool, placed);
    QFETCH(bool, opens);
    QFETCH(QString, plugin);
    SheetBench bench;
    QVERIFY(bench.install());
    bench.fixture.volume.setBookFormat(QStringLiteral("kitaboo"));
    QVERIFY(bench.fixture.volume.save());
    Library library;
    library.generateBooks();
    Globals::library = &library;
    QStringList asked;
    SheetView::setKitabooAssetLookup([&](const QString& isbn, const QString& id) {
        asked << isbn + QLatin1Char(' ') + id;
        return assetPath;
    });
    if (placed) {
        QImage page(300, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        QVERIFY(page.save(ResourceManager().getTmpDir().filePath(QStringLiteral("pagina.jpg"))));
    }
    SheetView& view = *bench.view;
    view.setLinkHiddenPDF(false);
    QCOMPARE(bench.open(QStringLiteral("kb-pagina-7")), opens);
    SheetView::setKitabooAssetLookup({});
    Globals::library = nullptr;
    QCOMPARE(asked, QStringList{SheetFixture::isbn() + QStringLiteral(" kb-pagina-7")});
    QVERIFY(view.noCorrection());
    QVERIFY(view.noSolution());
    QVERIFY(view.noReset());
    QVERIFY(view.hiddenPDF());
    QVERIFY(!view.getController());
    QCOMPARE(view.getPluginType(), plugin);
}

void TestSheetView::commandsWithoutController()
{
    test::TempUser user;
    SheetView view;
    QSignalSpy corrects(&view, &SheetView::doCorrectItem);
    QSignalSpy solves(&view, &SheetView::doResolveItem);
    QSignalSpy resets(&view, &SheetView::doResetItem);
    view.doCorrect();
    view.doResolve();
    view.doReset();
    QCOMPARE(corrects.count(), 1);
    QCOMPARE(solves.count(), 1);
    QCOMPARE(resets.count(), 1);
    QVERIFY_THROWS_EXCEPTION(QString, view.getUnit());
}

void TestSheetView::pageUpdatesReplaceTheItems()
{
    SheetBench bench;
    QVERIFY(bench.install());
    int built = 0;
    SheetItemKinds::set(SheetItem::LineInput,
                        [&built](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            ++built;
                            return view.draw(new QLineEdit, item.pos, item.size, item.pgrid, false);
                        });
    test::LogCapture log;
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    SheetView& view = *bench.view;
    // Kinds without a row draw nothing and say so.
    QVERIFY(log.contains(QStringLiteral("are not available yet")));
    // Opening shows the page, and every page update draws the items anew.
    built = 0;
    view.refreshCurrentPage(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int perDrawing = built;
    QCOMPARE(perDrawing, 2); // the main sheet's single-line inputs
    const int sceneItems = view.scene()->items().size();
    const int labels = view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size();
    QCOMPARE(labels, 3); // the hidden texts of the main sheet
    for (const QLabel* label : view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(label->isHidden());
    for (int i = 0; i < 3; ++i)
        view.refreshCurrentPage(true);
    // The labels of earlier drawings go through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(built, 4 * perDrawing);
    QCOMPARE(view.scene()->items().size(), sceneItems);
    QCOMPARE(view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), labels);
    // With the audio icon, its hot spot and the link icon the view lays itself.
    QCOMPARE(view.getSheetItems().size(), perDrawing + 3);

    // A solution shows the hidden texts, a reset hides them again.
    view.doResolve();
    for (const QLabel* label : view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(!label->isHidden());
    view.doReset();
    for (const QLabel* label : view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(label->isHidden());
}

void TestSheetView::failingRowLeavesTheOthersDrawn()
{
    SheetBench bench;
    QVERIFY(bench.install());
    QList<QGraphicsRectItem*> leftBehind;
    int lines = 0;
    SheetItemKinds::set(SheetItem::LineInput,
                        [&lines](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            ++lines;
                            return view.draw(new QLineEdit, item.pos, item.size, item.pgrid, false);
                        });
    // This row places an item and then fails.
    SheetItemKinds::set(SheetItem::TextInput,
                        [&leftBehind](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            auto* rect = new QGraphicsRectItem(0, 0, 10, 10);
                            view.draw(rect, item.pos, item.size, item.pgrid, false);
                            leftBehind.append(rect);
                            throw QStringLiteral("broken row");
                        });
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    SheetView& view = *bench.view;
    // The multi-line input of the main sheet leaves an item behind at every drawing
    // (the ones of earlier drawings are gone).
    const int drawn = leftBehind.size();
    QVERIFY(drawn >= 1);
    QVERIFY(view.getSheetItems().contains(leftBehind.last()));
    const int proxies = [&view] {
        int n = 0;
        for (QGraphicsItem* item : view.scene()->items())
            n += qgraphicsitem_cast<QGraphicsProxyWidget*>(item) != nullptr;
        return n;
    }();
    QCOMPARE(proxies, 2);
    QCOMPARE(lines, 2 * drawn); // the single-line inputs before and after the failing one
    const int sceneItems = view.scene()->items().size();
    view.refreshCurrentPage(true);
    // The failed drawing's items went with the others; the new ones took their place.
    QCOMPARE(leftBehind.size(), drawn + 1);
    QCOMPARE(view.scene()->items().size(), sceneItems);
    QVERIFY(view.getSheetItems().contains(leftBehind.last()));
}

void TestSheetView::triggerShowsItsOwnLabel()
{
    SheetBench bench;
    QVERIFY(bench.install());
    SheetItemKinds::set(SheetItem::Trigger,
                        [](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            auto* box = new StandInTrigger;
                            box->setRect(0, 0, item.size.width(), item.size.height());
                            view.draw(box, item.pos, item.size, item.pgrid, false);
                            return box;
                        });
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    SheetView& view = *bench.view;
    SheetController* controller = view.getController();
    QVERIFY(controller);
    // The main sheet's two triggers: the first scrolls to 120 and shows its label; the
    // second has a picture and no label.
    QList<StandInTrigger*> triggers;
    for (QGraphicsItem* item : view.getSheetItems()) {
        if (auto* trigger = dynamic_cast<StandInTrigger*>(item))
            triggers.append(trigger);
    }
    QCOMPARE(triggers.size(), 2);
    const QMap<QString, QLabel*> labels = controller->labels();
    QCOMPARE(labels.size(), 3);
    StandInTrigger* first = nullptr;
    for (StandInTrigger* trigger : triggers) {
        if (labels.contains(trigger->data(0).toString()))
            first = trigger;
    }
    QVERIFY(first);
    QLabel* label = labels.value(first->data(0).toString());
    QCOMPARE(label->text(), QStringLiteral("La risposta nascosta"));
    QSignalSpy scrolls(&view, &SheetView::scrollToY);
    first->press();
    QVERIFY(!label->isHidden());
    QCOMPARE(scrolls.count(), 1);
    QCOMPARE(scrolls.first().first().toInt(), 120);
    int shown = 0;
    for (QLabel* other : labels)
        shown += !other->isHidden();
    QCOMPARE(shown, 1);
    QCOMPARE(first->getScrollToY(), 120);
}

// While the picture of a sheet's page is on its way the view is not painted: it shows
// the page and its fields together, and the fields alone only when the render fails or
// takes long.
void TestSheetView::fieldsWaitForThePagePicture_data()
{
    QTest::addColumn<QString>("picture");
    QTest::newRow("comes") << QStringLiteral("comes");
    QTest::newRow("fails") << QStringLiteral("fails");
    QTest::newRow("late") << QStringLiteral("late");
}

void TestSheetView::fieldsWaitForThePagePicture()
{
    QFETCH(QString, picture);
    SheetBench bench;
    QVERIFY(bench.install());
    test::BenchSheetView& view = *bench.view;
    view.standIn = true;
    view.delayedPicture = true;
    // The single-line inputs of the main sheet, drawn black.
    SheetItemKinds::set(SheetItem::LineInput, [](SheetController&, SheetView& on, const SheetItem& item, int) {
        auto* field = new QLabel;
        field->setStyleSheet(QStringLiteral("background: black"));
        return static_cast<QGraphicsItem*>(on.draw(field, item.pos, item.size, item.pgrid, false));
    });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter viewport(view.viewport());
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QVERIFY(!view.getSheetItems().isEmpty());
    QVERIFY(view.standInPlugin() && view.standInPlugin()->pagePictureComing());
    view.scenePaints = view.scenePaintsWithPicture = 0;
    viewport.paints = 0;
    // The view is asked to paint, and paints nothing of its scene yet.
    QTRY_VERIFY(viewport.paints > 0);
    QCoreApplication::processEvents();
    QCOMPARE(view.scenePaints, 0);

    if (picture == QLatin1String("comes")) {
        view.standInPlugin()->deliverPicture();
        QTRY_VERIFY(view.scenePaints > 0);
        // Every paint had the page under the fields.
        QCOMPARE(view.scenePaintsWithPicture, view.scenePaints);
        QCOMPARE(view.pagePicture().size(), view.standInPlugin()->pageSizeOnView());
    } else if (picture == QLatin1String("fails")) {
        view.standInPlugin()->failPicture();
        QTRY_VERIFY(view.scenePaints > 0);
        QCOMPARE(view.scenePaintsWithPicture, 0);
    } else {
        // A render that takes long: the fields show meanwhile, the page when it comes.
        QTRY_VERIFY(view.scenePaints > 0);
        QCOMPARE(view.scenePaintsWithPicture, 0);
        view.standInPlugin()->deliverPicture();
        QTRY_VERIFY(view.scenePaintsWithPicture > 0);
    }
    // The fields are on show, over the page when it came.
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y));
    }
    test::keepPicture(shot, QStringLiteral("sheetview-picture-") + picture);
    QVERIFY(colours.contains(qRgb(0, 0, 0)));
    QCOMPARE(colours.contains(qRgb(200, 200, 200)), picture != QLatin1String("fails"));
}

// The content window: sheets open (of a list, the first) and report it, and so do
// videos, with no box.
void TestSheetView::windowOpensSheets()
{
    SheetBench bench;
    QVERIFY(bench.install());
    SheetViewWidget window;
    window.resize(700, 900);
    QSignalSpy opened(&window, &SheetViewInterface::openDocumentOk);
    QSignalSpy missing(&window, &SheetViewInterface::resource404NotFound);
    window.handlePDFButton(true);
    window.openContents(bench.fixture.unit, {{SheetFixture::mainSheet(), QStringLiteral("sheet")},
                                             {SheetFixture::capitalsSheet(), QStringLiteral("sheet")}});
    // Once when the view's document opened, once at the end of the opening.
    QCOMPARE(opened.count(), 2);
    QVERIFY(window.opened());
    // A sheet has no type of its own.
    QCOMPARE(window.getSheetType(), QString());
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::mainSheet());
    QVERIFY(window.getSheetView()->hiddenPDF());
    QVERIFY(bench.answers.boxes.isEmpty());
    // The answers are written when the stack asks the window to save.
    SheetController* controller = window.getSheetView()->getController();
    const SheetItem first = controller->config()->getItems().value(15);
    controller->config()->setAnswerText(first, QStringLiteral("casa"), QString());
    QSignalSpy saved(&window, &ContentWidget::contentSaveComplete);
    window.saveContent();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(SheetAnswer().findByPgrId(first.pgrid).value(0).getUserAnswer(), QStringLiteral("casa"));

    // A missing file is relayed, and nothing opens.
    window.openContent(bench.fixture.unit, {SheetFixture::missingFilesSheet(), QStringLiteral("sheet")}, QString());
    QCOMPARE(missing.count(), 1);
    QCOMPARE(opened.count(), 2);

    // A video of the unit opens in the same window, with no box.
    window.openContent(bench.fixture.unit,
                       {QStringLiteral("a3000000-0000-4000-8000-000000000001"), QStringLiteral("video")}, QString());
    QVERIFY(bench.answers.boxes.isEmpty());
    QCOMPARE(window.getSheetView()->getSheetPgrId(), QStringLiteral("a3000000-0000-4000-8000-000000000001"));
    QCOMPARE(window.getSheetView()->getVideoPlayers().size(), 1);
}

QTEST_MAIN(TestSheetView)
#include "tst_sheetview.moc"
