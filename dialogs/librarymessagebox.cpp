#include "dialogs/librarymessagebox.h"

#include "foundation/printpage.h"
#include "library/librarymessages.h"
#include "dialogs/alertmanager.h"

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
