#include "dialogs/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace pgr {

namespace {

// A folder a dialog may start in: there, a folder (a link to one counts), and the
// user's to write.
bool usableFolder(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo folder(path);
    return folder.isDir() && folder.isWritable() && folder.isExecutable();
}

QString askPath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                QFileDialog::AcceptMode mode)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, QString(), filter);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo start(dialogStartPath(proposed));
    if (start.isDir()) {
        dialog->setDirectory(start.absoluteFilePath());
    } else {
        dialog->setDirectory(start.absolutePath());
        // A file to open is one that is there: a missing one proposed (a folder that is
        // not there, as a new account's desktop) leaves only its folder.
        if (mode == QFileDialog::AcceptSave || start.isFile())
            dialog->selectFile(start.fileName());
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return QString();
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}

} // namespace

QString askSavePath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    return askPath(parent, caption, proposed, filter, QFileDialog::AcceptSave);
}

QString askOpenPath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    return askPath(parent, caption, proposed, filter, QFileDialog::AcceptOpen);
}

QString dialogStartPath(const QString& proposed)
{
    if (usableFolder(proposed))
        return QDir::cleanPath(proposed);
    // "folder/" names the folder; otherwise the last part is the name proposed.
    const bool folderOnly = proposed.endsWith(QLatin1Char('/'));
    QString name = folderOnly ? QString() : QFileInfo(proposed).fileName();
    // A name is a name: "." and ".." would lead the dialog to another folder.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    const QString folder = folderOnly ? proposed : QFileInfo(proposed).path();
    const QString start =
        !proposed.isEmpty() && QDir::isAbsolutePath(proposed) && usableFolder(folder) ? folder : dialogStartFolder();
    return name.isEmpty() ? QDir::cleanPath(start) : QDir(start).filePath(name);
}

QString dialogStartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (usableFolder(documents))
        return documents;
    const QString home = QDir::homePath();
    return usableFolder(home) ? home : QDir::tempPath();
}

} // namespace pgr
