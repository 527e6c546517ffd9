#pragma once

#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QPagedPaintDevice;
class QPainter;

// Printing pictures of the maps and boards: the picture fitted to the printable area
// of the page and centred, on any paged device (a printer, a PDF writer).

// Draws `picture` on the painter's current page of `device`, as large as the
// printable area allows with its proportions kept, centred on it. The rectangle it
// covers, in the painter's coordinates; empty for a null picture.
QRectF drawFittedPicture(QPainter& painter, const QPagedPaintDevice& device, const QImage& picture);

// What printing asks of the system and of the user. The system's by default; tests
// install one that hands out a PDF writer and never shows a dialog.
class PrintGateway
{
public:
    virtual ~PrintGateway();

    // Whether the system lists any printer.
    virtual bool hasPrinters() const;
    // A printer at its highest resolution and in portrait, once the user accepted the
    // print dialog; null when the printer is invalid or the dialog was cancelled.
    virtual std::unique_ptr<QPagedPaintDevice> choosePrinter();

    static PrintGateway& current();
    // Not owned; null goes back to the system's.
    static void install(PrintGateway* gateway);
};

// Prints the pictures (files), one page each, through the current gateway. With no
// printer the user is told "Non sono state trovate stampanti". False when nothing was
// printed (no printer, dialog cancelled, no readable picture).
bool printPictures(const QStringList& pictures);
// The same with pictures made only once the user accepted the print dialog.
bool printPictures(const std::function<QStringList()>& makePictures);
