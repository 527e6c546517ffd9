#pragma once

#include <QString>

#include <functional>

class QWidget;

// Prints the current look of `widget` through the system's print dialog, centred on
// the sheet and as large as the printable area allows. Only the absence of printers
// is shown to the user; every other outcome is logged.
void printPage(QWidget* widget);

// How the absence of printers is shown. This folder shows no message boxes of its
// own: start-up installs the program's shared box (installPrinterMessageBox() of
// shell/librarymessagebox.h), which tests answer like any other; until then the
// absence is only logged.
using PrinterNotice = std::function<void(const QString& text)>;
void setPrinterNotice(PrinterNotice notice);
