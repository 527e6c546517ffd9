#pragma once

#include <QString>
#include <QStringList>

namespace pgr {

// The folders whose files the program's views may show, besides the user's folder
// and the web apps: those that later folders of the program make at run time (the
// run's copies of media files) register here when they make them. Safe from any
// thread. A folder the program removes is withdrawn again: every view asks the list at
// each file it loads, so it holds only what is still shown.
void addShownFolder(const QString& folder);
void removeShownFolder(const QString& folder);
QStringList registeredShownFolders();

// Every folder a view may show files of: the program's working folder (the folders
// of its users: books, clips, maps, the temporary folder) and the open user's, the
// disc edition's temporary folder, the web apps and the registered folders, as
// canonical paths of folders that exist. Asks the database, so on the thread that
// owns it only.
QStringList shownFolders();

// Whether `path` names a plain file (after links) inside one of `folders`, which
// shownFolders() gives; the canonical path in `real` when it does.
bool isShownFile(const QString& path, const QStringList& folders, QString* real = nullptr);

} // namespace pgr
