#pragma once

class QWidget;

// Prints the current look of `widget` through the system's print dialog, centred on
// the sheet and as large as the printable area allows. Only the absence of printers
// is shown to the user; every other outcome is logged.
void printPage(QWidget* widget);
