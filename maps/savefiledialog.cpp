/*
 * Chooses the path of a file to save, through an installed chooser if there is one and the
 * application's save dialog otherwise.
 */
#include "maps/savefiledialog.h"

#include "dialogs/savedialog.h"

#include <QStandardPaths>

namespace {
SaveFileDialog::Chooser& installedChooser()
{
    static SaveFileDialog::Chooser chooser;
    return chooser;
}
} // namespace

QString SaveFileDialog::choose(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (installedChooser())
        return installedChooser()(parent, title, folder, filter);
    return pgr::askSavePath(parent, title, folder, filter);
}

QString SaveFileDialog::desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void SaveFileDialog::setChooser(Chooser chooser)
{
    // An empty chooser brings the dialog back, since choose() tests it at each call.
    installedChooser() = std::move(chooser);
}
