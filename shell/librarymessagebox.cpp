/*
 * Registers a handler that shows the library's message texts as custom errors.
 */
#include "shell/librarymessagebox.h"

#include "library/librarymessages.h"
#include "shell/alertmanager.h"

void installLibraryMessageBox()
{
    LibraryMessages::setHandler([](const QString& text) { AlertManager::showCustomError(text); });
}
