#pragma once

#include <QString>

#include <functional>

class QImage;
class QPainter;
class QPrinter;
class QWidget;

// Prints the current look of `widget` through the system's print dialog, centred on
// the sheet and as large as the printable area allows. Only the absence of printers
// is shown to the user; every other outcome is logged.
void printPage(QWidget* widget);

// Draws `picture` on the printer's page: centred on the printable area and fitted to
// it with its proportions kept. The painter is active on the printer.
void drawCentredOnPage(QPainter& painter, QPrinter& printer, const QImage& picture);

// How the absence of printers is shown. This folder shows no message boxes of its
// own: start-up installs the program's shared box (installPrinterMessageBox() of
// dialogs/librarymessagebox.h), which tests answer like any other; until then the
// absence is only logged.
using PrinterNotice = std::function<void(const QString& text)>;
void setPrinterNotice(PrinterNotice notice);
