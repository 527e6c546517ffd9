// Taking an exercise out of the program: the window's picture saved as a one-page
// PDF or printed on one page, and the sheet's description as XML text.
#include "dialogs/alertmanager.h"
#include "dialogs/savedialog.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/savedfilemodes.h"
#include "foundation/userstrings.h"
#include "guards/pdfexport.h"
#include "guards/printpage.h"
#include "library/chaptergroup.h"
#include "pageview/xmldialog.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"

#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QStandardPaths>

using namespace pgr;

namespace {

// One set of replacements serves the whole process; it starts empty at the first call. Handing out
// a reference lets setSeams() overwrite it in place, and the helpers below test each member before
// they use the real dialog or printer list.
SheetViewWidget::Seams& installedSeams()
{
    static SheetViewWidget::Seams seams;
    return seams;
}

QString askFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    if (installedSeams().saveFileName)
        return installedSeams().saveFileName(parent, caption, start, filter);
    return pgr::askSavePath(parent, caption, start, filter);
}

bool systemHasPrinters()
{
    if (installedSeams().hasPrinters)
        return installedSeams().hasPrinters();
    return !QPrinterInfo::availablePrinters().isEmpty();
}

// Null covers both an invalid printer and a dialog the user cancelled, so the caller simply stops
// on it. Otherwise the caller owns the printer.
std::unique_ptr<QPrinter> choosePrinter()
{
    if (installedSeams().choosePrinter)
        return installedSeams().choosePrinter();
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    if (!printer->isValid()) {
        qCWarning(lcSheets) << "the printer is not valid";
        return nullptr;
    }
    const QList<int> resolutions = printer->supportedResolutions();
    // The last entry of the list replaces the screen resolution the printer was built with; an
    // empty list keeps that one. This has to happen before a painter begins on the printer.
    if (!resolutions.isEmpty())
        printer->setResolution(resolutions.last());
    printer->setPageOrientation(QPageLayout::Portrait);
    // The dialog edits this very printer, so the user's choices, an output file among them, travel
    // back in the returned object.
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

void showNotice(const QString& operation, const QString& text)
{
    AlertManager::showBox(AlertManager::request(operation, text));
}

} // namespace

// Replaces the whole set at once: a member left empty in the new set brings back the real dialog
// or printer list for that step.
void SheetViewWidget::setSeams(Seams seams)
{
    installedSeams() = std::move(seams);
}

// Answers one path, or an empty list when the write failed. Each call reuses the same file name,
// so a caller has to finish with the picture before the next call.
QStringList SheetViewWidget::getImagesForPdf()
{
    // Grabbing the widget inside the scroll area takes its full height, including what is scrolled
    // out of sight. The sheet view is grabbed only at its own size on the screen.
    const QPixmap picture = ui.scrollArea->isVisible() ? ui.scrollAreaWidgetContents->grab()
                                                       : ui.sheetView->grab(QRect(QPoint(0, 0), ui.sheetView->size()));
    const QString path = ResourceManager().getTmpDir().absolutePath() + QStringLiteral("/sheet_print.png");
    // A picture that cannot be written must not leave an older one to be taken for it.
    QFile::remove(path);
    if (!picture.save(path)) {
        qCWarning(lcSheets) << "the picture of the sheet could not be written to" << path;
        return {};
    }
    return {path};
}

void SheetViewWidget::on_pdfButton_clicked()
{
    const QString start =
        Globals::dvdMode ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : QString();
    QString name = askFileName(this, tr("Esporta in formato pdf..."), start, tr("PDF (*.pdf);;Tutti i file (*)"));
    if (name.isEmpty())
        return;
    // The ending is added whatever the chosen filter was: "scheda" becomes "scheda.pdf" and
    // "scheda.txt" becomes "scheda.txt.pdf".
    if (!name.endsWith(QLatin1String(".pdf")))
        name += QStringLiteral(".pdf");
    const QStringList pictures = getImagesForPdf();
    // Built before printPdf() writes to the name and applied only once the writing has succeeded;
    // keep that order.
    const pgr::SavedFileModes modes(name);
    // With no picture printPdf() is not called at all, and the user gets the same failure notice
    // as for a failed export.
    const bool written = !pictures.isEmpty() && printPdf(pictures, name);
    if (written) {
        modes.apply();
        showNotice(QStringLiteral("sheetPdfExported"), QStringLiteral("Esportazione completata!"));
    } else {
        showNotice(QStringLiteral("sheetPdfFailed"), UserStrings::PDF_EXPORT_ERROR_MESSAGE);
    }
}

void SheetViewWidget::on_printButton_clicked()
{
    if (!systemHasPrinters()) {
        showNotice(QStringLiteral("printersNotFound"), UserStrings::PRINTERS_NOT_FOUND_MESSAGE);
        return;
    }
    std::unique_ptr<QPrinter> printer = choosePrinter();
    if (!printer)
        return;
    // A printer of the print dialog may print into a file the user named there.
    const pgr::SavedFileModes modes(printer->outputFileName());
    const QStringList pictures = getImagesForPdf();
    // An image that cannot be read back is null too, so the one test below covers a failed write
    // and a failed read.
    const QImage picture = pictures.isEmpty() ? QImage() : QImage(pictures.first());
    if (picture.isNull()) {
        // Without a picture nothing is printed.
        qCWarning(lcSheets) << "nothing to print: the picture of the sheet was not written";
        return;
    }
    QPainter painter;
    // A printer that does not start ends the slot here, so no printEvent is sent for it.
    if (!painter.begin(printer.get())) {
        qCWarning(lcSheets) << "the printer did not start";
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    drawCentredOnPage(painter, *printer, picture);
    // Ending the painter completes the print job; before that an output file may still be
    // unfinished, so the modes wait for it.
    if (painter.end())
        modes.apply();
    const QString type = sheetType.isEmpty() ? QStringLiteral("sheet") : sheetType;
    // The id comes from the text editor only for the type "qti"; for the others, an empty type
    // reported as "sheet" included, it comes from the sheet view.
    const QString pgrid =
        sheetType == QLatin1String("qti") ? ui.qtiTextEdit->getPgrId() : ui.sheetView->getSheetPgrId();
    Q_EMIT printEvent(unit.getVolumeIsbn(), ChapterEventInfo::createEventInfoFromUnit(unit), type, pgrid);
}

// Builds the dialog at the first use, as a child of this widget. Later calls return at once, so
// finished() is not connected a second time to the same dialog.
void SheetViewWidget::initXmlDialog()
{
    if (xmlDialog)
        return;
    xmlDialog = new XmlDialog(this);
    connect(xmlDialog, &QDialog::finished, this, &SheetViewWidget::on_xmldialogdestroyed);
}

void SheetViewWidget::on_xmlButton_clicked()
{
    // The sheet alone, from the first column, four spaces a level.
    QString text;
    const QDomElement sheet = ui.sheetView->getSheetConfig();
    if (!sheet.isNull()) {
        QDomDocument alone;
        // The deep import gives the new document its own copy; appending the element itself would
        // take it out of the open sheet's tree. A null element skips this and the dialog opens
        // empty.
        alone.appendChild(alone.importNode(sheet, true));
        text = alone.toString(4);
    }
    initXmlDialog();
    xmlDialog->setText(text);
    xmlDialog->show();
}

void SheetViewWidget::on_xmldialogdestroyed(int result)
{
    // Nothing is destroyed here: the slot runs on finished() and leaves the xmlDialog pointer as
    // it is.
    qCDebug(lcSheets) << "the XML dialog closed with" << result;
}
