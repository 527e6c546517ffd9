// Taking an exercise out of the sheet window: the one-page PDF export, printing on a
// PDF-format printer, the usage event of a print, and the sheet's XML text.
#include "foundation/resourcemanager.h"
#include "guards/printpage.h"
#include "pageview/xmldialog.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "tests/sheets/sheetbench.h"
#include "tests/sheets/sheetextras.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// Counts the page objects in the raw bytes of a PDF. The pattern wants one more character after
// "/Page" that is not an "s", so "/Type /Page" followed by a line break counts, while the page
// tree's "/Type /Pages" does not. A file that cannot be opened gives -1, which keeps it apart from
// a readable file with no page.
int pdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so binary streams in the file cannot break the
    // decoding.
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// A printer that writes its pages to the given file, so the print tests need no device.
std::unique_ptr<QPrinter> pdfPrinter(const QString& file)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageOrientation(QPageLayout::Portrait);
    return printer;
}

// Replaces the window's save, printer-check and printer-choice dialogs with answers the test sets
// in the fields below. The seams are static, so they hold for every SheetViewWidget while a bench
// lives, and two benches at once would overwrite each other's.
struct ExportBench : SheetBench
{
    // The lambdas capture this bench and read its fields when they are called. A test can
    // therefore change an answer after the window is built, but the bench must outlive its use by
    // the window.
    ExportBench()
    {
        SheetViewWidget::Seams seams;
        seams.saveFileName = [this](QWidget*, const QString& caption, const QString&, const QString& filter) {
            // One dialog adds two entries, caption then filter, so a list of exactly two also
            // shows that the dialog came up once.
            captions << caption << filter;
            return answer;
        };
        seams.hasPrinters = [this] { return printers; };
        seams.choosePrinter = [this]() -> std::unique_ptr<QPrinter> {
            // Counted before the answer is looked at, so a cancelled choice counts too; a null
            // printer stands for the cancelled dialog.
            ++printerAsked;
            return accept ? pdfPrinter(printed) : nullptr;
        };
        SheetViewWidget::setSeams(seams);
    }
    // Empty seams replace the lambdas, which would otherwise point into a destroyed bench.
    ~ExportBench() { SheetViewWidget::setSeams({}); }

    // Returns false at the first step that fails, and the base fixture has to be installed before
    // anything is added to it. Callers wrap it in QVERIFY, because a QVERIFY in here would leave
    // only this method and not the test.
    bool setUp()
    {
        if (!install() || !test::addExtraSheets(fixture) || !fixture.installQtiUnit() ||
            !test::addInnerSheets(fixture) || !out.isValid())
            return false;
        // The tests here work on the view inside the SheetViewWidget, so the bench's own is
        // dropped.
        view.reset();
        printed = out.filePath(QStringLiteral("stampa.pdf"));
        return true;
    }
    // Where the window leaves the picture it exports or prints. The name is fixed, so a later
    // export replaces the earlier picture.
    QString picturePath() const
    {
        return ResourceManager().getTmpDir().absolutePath() + QStringLiteral("/sheet_print.png");
    }

    QTemporaryDir out;
    // What the save dialog returns; empty means cancelled.
    QString answer;
    QStringList captions;
    bool printers = true;
    bool accept = true;
    int printerAsked = 0;
    QString printed;
};

// Finds a button by its object name. The result is null when there is none, and callers use it
// unchecked.
QPushButton* button(SheetViewWidget& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

// Each test that opens a sheet builds its own bench first and its window second. The window is
// thus destroyed first, while the seams are still in place.
class TestSheetExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportNames_data();
    void exportNames();
    void exportCancelled();
    void unwritablePicture();
    void pictureFittedAndCentred_data();
    void pictureFittedAndCentred();
    void printEvents_data();
    void printEvents();
    void noPrinter();
    void qtiPictureHoldsTheWholeExercise();
    void xmlText();
};

void TestSheetExport::exportNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << QStringLiteral("x") << QStringLiteral("x.pdf");
    // The suffix test is case-sensitive: "x.PDF" does not count as having one and becomes
    // "x.PDF.pdf".
    QTest::newRow("capitals") << QStringLiteral("x.PDF") << QStringLiteral("x.PDF.pdf");
    QTest::newRow("suffix") << QStringLiteral("x.pdf") << QStringLiteral("x.pdf");
}

void TestSheetExport::exportNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    ExportBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.resize(800, 900);
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(button(window, "pdfButton")->isVisible());
    bench.answer = bench.out.filePath(typed);
    button(window, "pdfButton")->click();
    QCOMPARE(bench.captions, QStringList({"Esporta in formato pdf...", "PDF (*.pdf);;Tutti i file (*)"}));
    const QString file = bench.out.filePath(written);
    QVERIFY(QFile::exists(file));
    QCOMPARE(pdfPages(file), 1);
    QCOMPARE(bench.answers.boxes.size(), 1);
    QCOMPARE(bench.answers.boxes.first().text, QStringLiteral("Esportazione completata!"));
    QCOMPARE(bench.answers.boxes.first().iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));
    // The picture is the whole sheet view, left in the temporary folder.
    const QImage picture(bench.picturePath());
    // The view's size is in logical pixels and the picture's in device pixels: at a ratio of 2, a
    // view 700 wide gives a picture 1400 wide.
    QCOMPARE(picture.size(), window.getSheetView()->size() * window.devicePixelRatio());
}

void TestSheetExport::exportCancelled()
{
    ExportBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    bench.answer.clear();
    button(window, "pdfButton")->click();
    // Cancelling is not an error: neither a message nor a file may result.
    QVERIFY(bench.answers.boxes.isEmpty());
    QVERIFY(QDir(bench.out.path()).isEmpty());
}

void TestSheetExport::unwritablePicture()
{
    ExportBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.resize(800, 900);
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    // A folder stands where the picture goes: it cannot be written, and nothing older
    // is taken for it.
    QVERIFY(QDir().mkpath(bench.picturePath()));
    bench.answer = bench.out.filePath(QStringLiteral("x"));
    QSignalSpy prints(&window, &SheetViewInterface::printEvent);
    button(window, "pdfButton")->click();
    QCOMPARE(bench.answers.boxes.size(), 1);
    QCOMPARE(bench.answers.boxes.first().text, QStringLiteral("Errore nell'esportazione in pdf."));
    QVERIFY(!QFile::exists(bench.out.filePath(QStringLiteral("x.pdf"))));
    // A print without a picture prints nothing.
    button(window, "printButton")->click();
    // The printer is still asked for; the print stops after that, for want of a picture.
    QCOMPARE(bench.printerAsked, 1);
    // The printer may or may not have created its file, so a missing file, an unreadable one (-1)
    // and one without pages (0) all pass.
    QVERIFY(!QFile::exists(bench.printed) || pdfPages(bench.printed) <= 0);
    QCOMPARE(prints.count(), 0);
    // While the folder stands, no other test can write its picture to this path.
    QVERIFY(QDir(bench.picturePath()).removeRecursively());
}

void TestSheetExport::pictureFittedAndCentred_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(2000, 300);
    QTest::newRow("tall") << QSize(300, 2000);
}

// Checks the placing through the painter's transform, not through the printed pixels. It counts on
// drawCentredOnPage leaving its transform set on the painter.
void TestSheetExport::pictureFittedAndCentred()
{
    QFETCH(QSize, size);
    QTemporaryDir out;
    auto printer = pdfPrinter(out.filePath(QStringLiteral("p.pdf")));
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QPainter painter(printer.get());
    drawCentredOnPage(painter, *printer, picture);
    // Mapping the picture's own rectangle gives the area it covers on the page. This has to come
    // before end(), which finishes the painter's work.
    const QRectF covered = painter.transform().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    // Centred on the printable page (the painter's origin is its corner), fitted to it.
    QVERIFY(qAbs(covered.center().x() - page.width() / 2) <= 1.5);
    QVERIFY(qAbs(covered.center().y() - page.height() / 2) <= 1.5);
    // The wide picture is bound by the page's width: 2000 x 300 scaled to the full width is 0.15
    // times as high as it is wide. The tall one is bound by the height in the same way.
    if (size.width() > size.height()) {
        QVERIFY(qAbs(covered.width() - page.width()) <= 1.5);
        QVERIFY(covered.height() < page.height());
    } else {
        QVERIFY(qAbs(covered.height() - page.height()) <= 1.5);
        QVERIFY(covered.width() < page.width());
    }
    // The proportions survive the scaling: about 6.67 for the wide picture and 0.15 for the tall
    // one.
    QVERIFY(qAbs(covered.width() / covered.height() - double(size.width()) / size.height()) < 0.02);
}

void TestSheetExport::printEvents_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::newRow("sheet") << QStringLiteral("sheet") << QStringLiteral("sheet");
    QTest::newRow("qti") << QStringLiteral("qti") << QStringLiteral("qti");
    QTest::newRow("info popup") << QStringLiteral("popup") << QStringLiteral("INFOPOPUP");
}

void TestSheetExport::printEvents()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    ExportBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeCreditsPopup(bench.fixture));
    SheetViewWidget window;
    window.resize(800, 900);
    // Stays empty for the popup, whose event is expected to carry no pgrid.
    QString pgrid;
    if (kind == QLatin1String("sheet")) {
        window.openContent(bench.fixture.unit, {SheetFixture::capitalsSheet(), kind}, QString());
        pgrid = SheetFixture::capitalsSheet();
        // Printing stays when the sheet forbids a PDF.
        QVERIFY(button(window, "pdfButton")->isHidden());
    } else if (kind == QLatin1String("qti")) {
        window.openContent(bench.fixture.qtiUnit, {SheetFixture::qtiPgrid(1), kind}, QString());
        pgrid = SheetFixture::qtiPgrid(1);
    } else {
        InfoPopup popup;
        popup.setType(QStringLiteral("crediti"));
        window.openInfopopup(bench.fixture.volume, popup, 0);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy prints(&window, &SheetViewInterface::printEvent);
    QVERIFY(!button(window, "printButton")->isHidden());
    button(window, "printButton")->click();
    QCOMPARE(pdfPages(bench.printed), 1);
    QCOMPARE(prints.count(), 1);
    // The event's arguments are checked by position: 0 is the isbn, 2 the type and 3 the pgrid.
    QCOMPARE(prints.first().at(2).toString(), type);
    QCOMPARE(prints.first().at(3).toString(), pgrid);
    if (kind != QLatin1String("popup"))
        QCOMPARE(prints.first().at(0).toString(), SheetFixture::isbn());
    // A cancelled print dialog prints nothing and says nothing.
    bench.accept = false;
    button(window, "printButton")->click();
    // The spy still holds the first print's event, so a count of 1 means the cancelled one added
    // none.
    QCOMPARE(prints.count(), 1);
    QVERIFY(bench.answers.boxes.isEmpty());
}

void TestSheetExport::noPrinter()
{
    ExportBench bench;
    QVERIFY(bench.setUp());
    bench.printers = false;
    SheetViewWidget window;
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    QSignalSpy prints(&window, &SheetViewInterface::printEvent);
    button(window, "printButton")->click();
    QCOMPARE(bench.answers.boxes.size(), 1);
    QCOMPARE(bench.answers.boxes.first().text, QStringLiteral("Non sono state trovate stampanti"));
    // Without printers the window stops at its message and never reaches the choice of one.
    QCOMPARE(bench.printerAsked, 0);
    QCOMPARE(prints.count(), 0);
}

void TestSheetExport::qtiPictureHoldsTheWholeExercise()
{
    ExportBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    // Smaller than the exercise: part of it is scrolled out of sight.
    window.resize(700, 400);
    window.openContent(bench.fixture.qtiUnit, {SheetFixture::qtiPgrid(1), QStringLiteral("qti")}, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Ui_SheetViewWidget& ui = window.form();
    bench.answer = bench.out.filePath(QStringLiteral("qti"));
    button(window, "pdfButton")->click();
    QCOMPARE(pdfPages(bench.out.filePath(QStringLiteral("qti.pdf"))), 1);
    const QImage picture(bench.picturePath());
    const double ratio = window.devicePixelRatio();
    QCOMPARE(picture.size(), ui.scrollAreaWidgetContents->size() * ratio);
    // Higher than the visible part, so the picture also holds what is scrolled out of sight.
    QVERIFY(picture.height() > ui.scrollArea->viewport()->height() * ratio);
    const int parts =
        ui.qtiHeader->height() + ui.topSheetView->height() + ui.qtiContainer->height() + ui.bottomSheetView->height();
    QVERIFY(ui.scrollAreaWidgetContents->height() >= parts);
    // The text field has its full height as well, otherwise its own scrolling would hide lines
    // from the picture.
    QVERIFY(ui.qtiTextEdit->height() >= ui.qtiTextEdit->sizeHint().height());
    // The header's first colour chip is in the picture.
    const QPoint chip = ui.qtiHeader->findChild<QWidget*>(QStringLiteral("widget"))->geometry().center();
    QCOMPARE(picture.pixelColor(chip * ratio), QColor(QStringLiteral("#C1300E")));
    pgr::test::keepPicture(picture, QStringLiteral("sheetwindow_qti_export"));
}

void TestSheetExport::xmlText()
{
    ExportBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.openContent(bench.fixture.unit, {SheetFixture::emptySheet(), QStringLiteral("sheet")}, QString());
    QPushButton* xml = button(window, "xmlButton");
    xml->click();
    auto* dialog = window.findChild<XmlDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->getText().startsWith(QStringLiteral("<sheet")));
    QVERIFY(dialog->getText().contains(SheetFixture::emptySheet()));
    xml->click();
    // The second click, made while the dialog is open, must not add another one.
    QCOMPARE(window.findChildren<XmlDialog*>().size(), 1);
    dialog->close();
}

QTEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
