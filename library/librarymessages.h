#pragma once

#include <QString>

#include <functional>

// Messages the library objects show to the user. The data library shows no
// widgets: start-up installs the function that opens the message box
// (installLibraryMessageBox() of dialogs/librarymessagebox.h); until then a message
// is only logged.
namespace LibraryMessages {

using Handler = std::function<void(const QString& text)>;
void setHandler(Handler handler);
void show(const QString& text);

} // namespace LibraryMessages
