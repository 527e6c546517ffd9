#include "media/mediafilestorage.h"

#include "foundation/model.h"
#include "foundation/safepath.h"
#include "guards/shownfolders.h"
#include "media/medialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QTemporaryFile>

#include <memory>

namespace {

// "PagoraX-media", a private temporary folder of the user's (pgr::privateTempRoot), holds a
// folder "run-<pgrid>" per run, and beside it "run-<pgrid>.lock", which the run holds
// for as long as it lives: a later start tells by the lock the folders of runs that
// are over.
QString copiesRootName()
{
    return QStringLiteral("PagoraX-media");
}

QString lockPathOf(const QString& runFolder)
{
    return runFolder + QStringLiteral(".lock");
}

struct RunCopies
{
    QMutex mutex;
    QString folder;
    std::unique_ptr<QLockFile> lock;
    bool removalPlanned = false;
};

RunCopies& runCopies()
{
    static RunCopies copies;
    return copies;
}

void removeRunCopiesAtEnd()
{
    pgr::media::removeCopiesFolder();
}

} // namespace

QString pgr::media::copiesFolder()
{
    RunCopies& run = runCopies();
    QMutexLocker locked(&run.mutex);
    if (!run.folder.isEmpty() && pgr::isOwnFolder(run.folder))
        return run.folder;
    // Gone (a cleaner of the temporary folder took it): a new one.
    run.lock.reset();
    run.folder.clear();
    const QString root = pgr::privateTempRoot(copiesRootName());
    if (root.isEmpty()) {
        qCWarning(lcMedia) << "no folder for media copies:" << pgr::privateTempRootPath(copiesRootName());
        return {};
    }
    // The lock first, then the folder it guards: a start that sweeps meanwhile finds
    // the lock held, or no folder yet.
    const QString folder = root + QStringLiteral("/run-") + pgr::Model::newPgrId();
    auto lock = std::make_unique<QLockFile>(lockPathOf(folder));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) || !pgr::makePrivateFolder(folder)) {
        qCWarning(lcMedia) << "no folder for media copies:" << folder;
        return {};
    }
    run.folder = folder;
    run.lock = std::move(lock);
    // The video player's view plays the copies: its engine may read this folder.
    pgr::addShownFolder(folder);
    if (!run.removalPlanned) {
        run.removalPlanned = true;
        qAddPostRoutine(removeRunCopiesAtEnd);
    }
    return folder;
}

void pgr::media::removeCopiesFolder()
{
    RunCopies& run = runCopies();
    QMutexLocker locked(&run.mutex);
    if (run.folder.isEmpty())
        return;
    if (!QDir(run.folder).removeRecursively())
        qCWarning(lcMedia) << "cannot remove the media copies in" << run.folder;
    else
        qCDebug(lcMedia) << "removed the media copies in" << run.folder;
    run.lock.reset(); // unlocked: the lock file goes after the folder
    pgr::removeShownFolder(run.folder);
    run.folder.clear();
}

void pgr::media::removeLeftoverCopies()
{
    const QString root = pgr::privateTempRootPath(copiesRootName());
    if (!pgr::isOwnFolder(root))
        return;
    QString own;
    {
        QMutexLocker locked(&runCopies().mutex);
        own = runCopies().folder;
    }
    QStringList runs;
    for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString run = name.endsWith(QLatin1String(".lock")) ? name.chopped(5) : name;
        if (run.startsWith(QLatin1String("run-")) && !runs.contains(run))
            runs.append(run);
    }
    for (const QString& name : std::as_const(runs)) {
        const QString folder = root + QLatin1Char('/') + name;
        if (folder == own)
            continue;
        QLockFile lock(lockPathOf(folder));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a run still going
        const QFileInfo facts(folder);
        if (facts.isSymLink())
            QFile::remove(folder);
        else if (facts.exists() && QDir(folder).removeRecursively())
            qCInfo(lcMedia) << "removed the media copies an earlier run left in" << folder;
        else if (facts.exists())
            qCWarning(lcMedia) << "cannot remove the media copies an earlier run left in" << folder;
    }
}

bool pgr::media::copyMediaFile(const QString& source, const QString& copy)
{
    if (QFile::exists(copy))
        QFile::remove(copy);
    // The copy keeps its source's permissions: narrowed, as it may be a book file
    // that others could not read where it lies.
    if (!copy.isEmpty() && QFile::copy(source, copy) &&
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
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
    const QString folder = copiesFolder();
    if (folder.isEmpty())
        return {};
    const QString copy = QDir(folder).absoluteFilePath(pgr::Model::newPgrId() + suffix);
    copyMediaFile(source, copy);
    return copy;
}

QString pgr::media::reserveAudioCopyName()
{
    const QString folder = copiesFolder();
    QTemporaryFile file(QDir(folder).absoluteFilePath(QStringLiteral("SND_XXXXXX.mp3")));
    if (folder.isEmpty() || !file.open()) {
        qCWarning(lcMedia) << "cannot reserve a temporary audio copy in" << folder;
        return {};
    }
    const QString name = file.fileName();
    file.close();
    file.remove();
    return name;
}

QString pgr::media::discAudioCopyName()
{
    const QString folder = copiesFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).absoluteFilePath(QStringLiteral("pagora-audio-") + pgr::Model::newPgrId() +
                                         QStringLiteral("-file.mp3"));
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
    const QString folder = pgr::media::copiesFolder();
    if (folder.isEmpty())
        return {};
    // A copy that failed before is made again under the name it was given, while
    // the folder it was given in is still the run's.
    QString copy = known != files.constEnd() ? known->toLocalFile() : QString();
    if (copy.isEmpty() || QFileInfo(copy).absolutePath() != folder)
        copy = QDir(folder).absoluteFilePath(pgr::Model::newPgrId() + suffix);
    files.insert(sourcePath, QUrl::fromLocalFile(copy));
    pgr::media::copyMediaFile(sourcePath, copy);
    return copy;
}
