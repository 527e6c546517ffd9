/*
 * Installs two lambdas that pass a library message to AlertManager's error box and the printer
 * notice to a box of type printersNotFound.
 */
#include "dialogs/librarymessagebox.h"

#include "dialogs/alertmanager.h"
#include "guards/printpage.h"
#include "library/librarymessages.h"

void installLibraryMessageBox()
{
    LibraryMessages::setHandler([](const QString& text) { AlertManager::showCustomError(text); });
}

void installPrinterMessageBox()
{
    setPrinterNotice([](const QString& text) {
        AlertManager::showBox(AlertManager::request(QStringLiteral("printersNotFound"), text));
    });
}
