#include "reader/contentfilesaver.h"

#include "reader/readerlog.h"
#include "shell/alertmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

ContentFileSaver::DestinationChooser& saverChooser()
{
    static ContentFileSaver::DestinationChooser chooser;
    return chooser;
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
    const QString filter = path.endsWith(QLatin1String(".ggb")) ? QStringLiteral("Geogebra Files (*.ggb)")
                                                                : QStringLiteral("Archive Files (*.zip)");
    const QString destination = saverChooser() ? saverChooser()(nullptr, caption, start, filter)
                                               : QFileDialog::getSaveFileName(nullptr, caption, start, filter);
    if (destination.isEmpty())
        return;
    if (QFileInfo::exists(destination)) {
        qCInfo(lcReader) << "Destination zip file already exists. Removing it for overwrite.";
        QFile::remove(destination);
    }
    QString text;
    if (QFile::copy(path, destination)) {
        text = QStringLiteral("Il file è stato salvato in questo percorso:\n") + destination;
    } else {
        qCWarning(lcReader) << "Cannot copy" << path << "to" << destination;
        text = QStringLiteral("C'è stato un problema col salvataggio del file. Assicurati di avere i permessi per "
                              "scrivere nella destinazione.");
    }
    AlertManager::showBox(AlertManager::request(QStringLiteral("handleFileSaver"), text));
}
