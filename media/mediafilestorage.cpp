#include "media/mediafilestorage.h"

#include "foundation/model.h"
#include "media/medialog.h"

#include <QDir>
#include <QFile>

MediaFileStorage::MediaFileStorage(QObject* parent) : QObject(parent) {}

MediaFileStorage::~MediaFileStorage()
{
    for (const QUrl& copy : std::as_const(files)) {
        QFile file(copy.toLocalFile());
        qCDebug(lcMedia) << "removing" << file.fileName();
        if (file.exists() && !file.remove())
            qCDebug(lcMedia) << "cannot remove " << copy << file.errorString();
    }
}

QString MediaFileStorage::setupTemporaryFile(const QString& sourcePath, const QString& suffix)
{
    const auto known = files.constFind(sourcePath);
    if (known != files.constEnd() && QFile::exists(known->toLocalFile()))
        return known->toLocalFile();
    // A copy that failed before is made again under the name it was given.
    const QString copy = known != files.constEnd()
                             ? known->toLocalFile()
                             : QDir(QDir::tempPath()).absoluteFilePath(pgr::Model::newPgrId() + suffix);
    files.insert(sourcePath, QUrl::fromLocalFile(copy));
    if (QFile::copy(sourcePath, copy))
        qCInfo(lcMedia) << "Copied video" << sourcePath << "in the temporary folder:" << copy;
    else
        qCWarning(lcMedia) << "Error copying video" << sourcePath << "to" << copy;
    return copy;
}
