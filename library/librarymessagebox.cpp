/*
 * Installs a handler that opens a modal box for each message; exec() holds the caller until the
 * user closes it.
 */
#include "library/librarymessagebox.h"

#include "foundation/uihelpers.h"
#include "library/librarymessages.h"

#include <QMessageBox>

void installLibraryMessageBox()
{
    LibraryMessages::setHandler([](const QString& text) {
        QMessageBox box;
        box.setText(text);
        box.setIconPixmap(get2xPixmap(QStringLiteral(":/images/pagora_icon_72x72.png")));
        box.exec();
    });
}
