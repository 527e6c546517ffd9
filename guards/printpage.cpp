/*
 * Prints a snapshot of a widget on one page. printPage() checks for a printer, a widget and an
 * accepted dialog, then takes the picture through a PNG file and has drawCentredOnPage() scale it
 * with the PDF export's fitScale(). The notice for absent printers is shared state that
 * setPrinterNotice() replaces without a lock.
 */
#include "guards/printpage.h"

#include "foundation/foundationlog.h"
#include "foundation/resourcemanager.h"
#include "foundation/savedfilemodes.h"
#include "foundation/uihelpers.h"
#include "foundation/userstrings.h"
#include "guards/pdfexport.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace {
PrinterNotice& printerNotice()
{
    // Starts as an empty function, which would throw when called; printPage() therefore tests it
    // first.
    static PrinterNotice notice;
    return notice;
}
} // namespace

void setPrinterNotice(PrinterNotice notice)
{
    printerNotice() = std::move(notice);
}

void drawCentredOnPage(QPainter& painter, QPrinter& printer, const QImage& picture)
{
    if (picture.isNull())
        return;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double s = fitScale(picture.size(), page.size());
    // The transforms act on the picture in reverse order: its middle moves to the origin, is
    // scaled there, then goes to the middle of the page. With a page of 800 x 1100 at paper origin
    // 0, a 400 x 300 picture gets scale 2 and covers 0 to 800 across and 250 to 850 down.
    painter.translate(int(paper.left()) + int(page.width()) / 2, int(paper.top()) + int(page.height()) / 2);
    painter.scale(s, s);
    painter.translate(-(picture.width() / 2), -(picture.height() / 2));
    painter.drawImage(0, 0, picture);
}

void printPage(QWidget* widget)
{
    qCInfo(lcFoundation) << "Printing page";
    // Comes before the widget check, so the notice appears even for a null widget.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        qCWarning(lcFoundation) << "Printing page: no printer found";
        if (printerNotice())
            printerNotice()(UserStrings::PRINTERS_NOT_FOUND_MESSAGE);
        return;
    }
    if (!widget)
        return;

    QPrinter printer(QPrinter::ScreenResolution);
    if (!printer.isValid())
        return;
    qCDebug(lcFoundation) << "Printer is Valid";
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted) {
        qCWarning(lcFoundation) << "Stampante non valida";
        return;
    }

    try {
        // The print dialog may print into a file the user named there.
        const pgr::SavedFileModes modes(printer.outputFileName());
        QPainter painter;
        if (!painter.begin(&printer)) {
            qCInfo(lcFoundation) << "Impossibile stampare la pagine";
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);

        // The picture goes through a file in the user's temporary folder, which
        // also leaves the last printed page there for a look when printing fails.
        const QString picture = pgr::ResourceManager().getTmpDir().absolutePath() + QStringLiteral("/print.png");
        widget->grab().save(picture, "PNG");
        const QImage image(picture);
        if (image.isNull()) {
            painter.end();
            qCInfo(lcFoundation) << "Impossibile stampare la pagine";
            return;
        }

        drawCentredOnPage(painter, printer, image);
        // The modes are applied only once end() reports success, since the output is not finished
        // before that.
        if (painter.end())
            modes.apply();
    } catch (...) {
        // Exceptions stop here, and the caller gets no result to tell this from a printed page.
        qCInfo(lcFoundation) << "Impossibile stampare la pagine";
    }
}
