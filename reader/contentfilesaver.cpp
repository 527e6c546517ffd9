/*
 * Asks the user where to keep a copy of a file, copies it there and reports the outcome in a
 * message box. The destination comes from a replaceable chooser held in one function-local static,
 * or from the standard save dialog when that chooser is empty. The copy reports only success or
 * failure; the exact cause goes to the log.
 */
#include "reader/contentfilesaver.h"

#include "dialogs/alertmanager.h"
#include "dialogs/savedialog.h"
#include "foundation/savedfilemodes.h"
#include "reader/readerlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

ContentFileSaver::DestinationChooser& saverChooser()
{
    // Handed out by reference, so the setter's assignment is what later saves see.
    static ContentFileSaver::DestinationChooser chooser;
    return chooser;
}

// Copies `source` to `destination` through a file beside the destination that
// takes its place only once it is whole: a failed copy leaves an existing
// destination as it was. The source chosen as its own destination stays as it is.
bool copyOver(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    const QFileInfo to(destination);
    // Both files must exist before their paths are compared: canonicalFilePath() is empty for a
    // missing file, so two missing files would look the same.
    if (to.exists() && from.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    if (to.exists())
        qCInfo(lcReader) << "Destination zip file already exists. Removing it for overwrite.";
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcReader) << "Cannot read" << source << in.errorString();
        return false;
    }
    const pgr::SavedFileModes modes(destination);
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcReader) << "Cannot write" << destination << out.errorString();
        return false;
    }
    QByteArray chunk;
    // Reads up to 1 MiB at a time: a 2.5 MiB file takes three chunks, then an empty one ends the
    // loop. An empty source commits an empty copy.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            qCWarning(lcReader) << "Cannot write" << destination << out.errorString();
            out.cancelWriting();
            break;
        }
    }
    // read() returns an empty chunk on an error as well as at the end, so only this check tells a
    // truncated read from a finished one.
    if (in.error() != QFileDevice::NoError) {
        qCWarning(lcReader) << "Cannot read" << source << in.errorString();
        out.cancelWriting();
    }
    // After cancelWriting() commit() returns false, so failed reads and writes end here too.
    if (!out.commit()) {
        qCWarning(lcReader) << "Cannot copy" << source << "to" << destination << out.errorString();
        return false;
    }
    modes.apply();
    return true;
}

} // namespace

void ContentFileSaver::setDestinationChooser(DestinationChooser chooser)
{
    saverChooser() = std::move(chooser);
}

void ContentFileSaver::handleFileSaver(const QString& path)
{
    const QString caption = QStringLiteral("Salva File:");
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                              .filePath(QFileInfo(path).fileName());
    // The suffix test is case-sensitive, and whatever does not end in ".ggb" gets the zip filter.
    const QString filter = path.endsWith(QLatin1String(".ggb")) ? QStringLiteral("Geogebra Files (*.ggb)")
                                                                : QStringLiteral("Archive Files (*.zip)");
    const QString destination = saverChooser() ? saverChooser()(nullptr, caption, start, filter)
                                               : pgr::askSavePath(nullptr, caption, start, filter);
    if (destination.isEmpty())
        return;
    QString text;
    if (copyOver(path, destination)) {
        text = QStringLiteral("Il file è stato salvato in questo percorso:\n") + destination;
    } else {
        text = QStringLiteral("C'è stato un problema col salvataggio del file. Assicurati di avere i permessi per "
                              "scrivere nella destinazione.");
    }
    AlertManager::showBox(AlertManager::request(QStringLiteral("handleFileSaver"), text));
}
