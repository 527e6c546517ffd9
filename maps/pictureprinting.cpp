/*
 * Prints a list of picture files on a paged device, one page for each readable picture, scaled to
 * the printable area. printPictures asks the current gateway for a printer, obtains the pictures
 * only after one was chosen, then has drawFittedPicture place each on its page. The gateway is a
 * process-wide pointer that can be replaced, with a built-in one standing in while none is
 * installed. The result is true only if something was drawn and the job ended without a page or
 * finishing error.
 */
#include "maps/pictureprinting.h"

#include "foundation/savedfilemodes.h"
#include "foundation/userstrings.h"
#include "maps/mapslog.h"
#include "dialogs/alertmanager.h"

#include <QDebug>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

QRectF drawFittedPicture(QPainter& painter, const QPagedPaintDevice& device, const QImage& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // One resolution serves both rectangles, so they are in the same pixels.
    const int dpi = device.logicalDpiX();
    const QRectF page = device.pageLayout().paintRectPixels(dpi);
    const QRectF paper = device.pageLayout().fullRectPixels(dpi);
    // The smaller ratio wins, so neither side overflows: a 1600x1100 picture on an 800x1100 area
    // gives min(0.5, 1.0) = 0.5 and covers 800x550.
    const double scale = std::min(page.width() / picture.width(), page.height() / picture.height());
    painter.save();
    // Half the printable size is counted from the corner of the full sheet, which is 0,0: by
    // default the painter's origin is already the printable corner, and adding the margin would
    // push the picture off centre.
    painter.translate(int(paper.left()) + int(page.width()) / 2, int(paper.top()) + int(page.height()) / 2);
    painter.scale(scale, scale);
    // Comes after the scaling, so it is in picture pixels: -800,-550 for a 1600x1100 picture.
    painter.translate(-(picture.width() / 2), -(picture.height() / 2));
    painter.drawImage(0, 0, picture);
    // Has to be read before restore(), which drops the translation and scale it is computed from.
    const QRectF covered = painter.transform().mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    painter.restore();
    return covered;
}

namespace {
// Returns a reference to the pointer itself, so install() can assign through it.
PrintGateway*& installedGateway()
{
    static PrintGateway* gateway = nullptr;
    return gateway;
}
} // namespace

PrintGateway::~PrintGateway() = default;

bool PrintGateway::hasPrinters() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

std::unique_ptr<QPagedPaintDevice> PrintGateway::choosePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    if (!printer->isValid()) {
        qCWarning(pgr::lcMaps) << "The printer is invalid";
        return nullptr;
    }
    const QList<int> resolutions = printer->supportedResolutions();
    // With an empty list the printer keeps the screen resolution it was created with.
    if (!resolutions.isEmpty())
        printer->setResolution(resolutions.last());
    // Set before the dialog, which works on this same printer, so the user's choice there comes
    // last.
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.get());
    const int result = dialog.exec();
    qCInfo(pgr::lcMaps) << "QPrintDialog exits with: " << result;
    if (result != QDialog::Accepted)
        return nullptr;
    return printer;
}

PrintGateway& PrintGateway::current()
{
    static PrintGateway system;
    return installedGateway() ? *installedGateway() : system;
}

void PrintGateway::install(PrintGateway* gateway)
{
    installedGateway() = gateway;
}

bool printPictures(const QStringList& pictures)
{
    return printPictures([&pictures] { return pictures; });
}

bool printPictures(const std::function<QStringList()>& makePictures)
{
    PrintGateway& gateway = PrintGateway::current();
    if (!gateway.hasPrinters()) {
        qCWarning(pgr::lcMaps) << "no printer found";
        MessageBoxRequest box =
            AlertManager::request(QStringLiteral("printersNotFound"), UserStrings::PRINTERS_NOT_FOUND_MESSAGE);
        AlertManager::showBox(box);
        return false;
    }
    std::unique_ptr<QPagedPaintDevice> printer = gateway.choosePrinter();
    if (!printer)
        return false;
    const QStringList pictures = makePictures();
    if (pictures.isEmpty()) {
        // No job at all rather than a blank sheet.
        qCWarning(pgr::lcMaps) << "nothing to print";
        return false;
    }
    // The print dialog may print into a file the user named there.
    const auto* filePrinter = dynamic_cast<const QPrinter*>(printer.get());
    // Taken before painting begins; a device that is not a QPrinter gives an empty name.
    const pgr::SavedFileModes modes(filePrinter ? filePrinter->outputFileName() : QString());
    QPainter painter;
    if (!painter.begin(printer.get())) {
        qCWarning(pgr::lcMaps) << "cannot paint on the printer";
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Also decides when a new page is needed: if the first of three pictures is unreadable, the
    // second still goes on the first page and only the third asks for another.
    bool drawn = false;
    // A page that could not be started ends the job: what follows would be drawn over
    // the page already printed. The pages before it are kept, but the pictures are not
    // reported as printed.
    bool whole = true;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage picture(pictures.at(i));
        if (picture.isNull()) {
            qCWarning(pgr::lcMaps) << "picture not printed, unreadable:" << pictures.at(i);
            continue;
        }
        if (drawn && !printer->newPage()) {
            qCWarning(pgr::lcMaps) << "the printer could not start a new page:" << pictures.size() - i
                                   << "picture(s) not printed";
            whole = false;
            break;
        }
        drawFittedPicture(painter, *printer, picture);
        drawn = true;
    }
    // Ended explicitly, not by the destructor, because the result counts and the modes are applied
    // only to a finished output.
    if (!painter.end()) {
        qCWarning(pgr::lcMaps) << "the printer did not finish the pages";
        whole = false;
    } else {
        modes.apply();
    }
    return drawn && whole;
}
