#include "media/mediafilestorage.h"

#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "media/medialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

bool pgr::media::copyMediaFile(const QString& source, const QString& copy)
{
    if (QFile::exists(copy))
        QFile::remove(copy);
    if (!copy.isEmpty() && QFile::copy(source, copy)) {
        qCInfo(lcMedia) << "Copied media" << source << "to the temporary file" << copy;
        return true;
    }
    qCWarning(lcMedia) << "Error copying media" << source << "to" << copy;
    if (!copy.isEmpty())
        QFile::remove(copy);
    return false;
}

QString pgr::media::temporaryCopy(const QString& source, const QString& suffix)
{
    const QString copy = QDir(QDir::tempPath()).absoluteFilePath(pgr::Model::newPgrId() + suffix);
    copyMediaFile(source, copy);
    return copy;
}

QString pgr::media::reserveAudioCopyName()
{
    const QDir folder = pgr::ResourceManager().getTmpDir();
    QTemporaryFile file(folder.absoluteFilePath(QStringLiteral("SND_XXXXXX.mp3")));
    if (!file.open()) {
        qCWarning(lcMedia) << "cannot reserve a temporary audio copy in" << folder.path();
        return {};
    }
    const QString name = file.fileName();
    file.close();
    file.remove();
    return name;
}

QString pgr::media::discAudioCopyName()
{
    return pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("pagora-audio-") +
                                                               pgr::Model::newPgrId() + QStringLiteral("-file.mp3"));
}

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
    pgr::media::copyMediaFile(sourcePath, copy);
    return copy;
}
