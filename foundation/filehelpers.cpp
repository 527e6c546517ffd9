#include "foundation/filehelpers.h"

#include "foundation/foundationlog.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/zipmanager.h"

#include <QDebug>
#include <QFile>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStorageInfo>

namespace {
bool commitOrLog(QSaveFile& file)
{
    if (file.commit())
        return true;
    qCWarning(lcFoundation) << "Cannot write" << file.fileName() << file.errorString();
    return false;
}
} // namespace

bool writeFile(QFileDevice& file, QByteArray& data, int chunkSize)
{
    if (chunkSize <= 0) {
        if (data.isEmpty())
            return true;
        qCWarning(lcFoundation) << "Nothing written to" << file.fileName() << "with a chunk size of" << chunkSize;
        return false;
    }
    while (!data.isEmpty()) {
        const qsizetype size = qMin<qsizetype>(chunkSize, data.size());
        if (file.write(data.constData(), size) != size) {
            qCWarning(lcFoundation) << "Cannot write" << file.fileName() << file.errorString();
            return false;
        }
        data.remove(0, size);
    }
    return true;
}

bool writeFile(const QString& path, QByteArray& data, int chunkSize)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFoundation) << "Cannot open" << path << file.errorString();
        return false;
    }
    if (!writeFile(file, data, chunkSize)) {
        file.cancelWriting();
        return false;
    }
    return commitOrLog(file);
}

bool writeFile(const QString& path, QByteArray& data, QFileDevice::Permissions permissions, int chunkSize)
{
    if (!writeFile(path, data, chunkSize))
        return false;
    // The outcome of the permissions does not change the result: the data is there.
    if (!QFile::setPermissions(path, permissions))
        qCWarning(lcFoundation) << "Cannot set the permissions of" << path;
    return true;
}

bool writeFile(const QString& path, QNetworkReply* reply, int chunkSize)
{
    if (!reply || chunkSize <= 0)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFoundation) << "Cannot open" << path << file.errorString();
        return false;
    }
    for (QByteArray piece = reply->read(chunkSize); !piece.isEmpty(); piece = reply->read(chunkSize)) {
        if (file.write(piece) != piece.size()) {
            qCWarning(lcFoundation) << "Cannot write" << path << file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    return commitOrLog(file);
}

QByteArray getImageData(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "Cannot read" << path << file.errorString();
        return {};
    }
    return file.readAll();
}

QString pathJoin(const QString& a, const QString& b)
{
    return QDir::cleanPath(a + QDir::separator() + b);
}

QUrl normalizeFileUrl(const QString& text)
{
    if (text.startsWith(QLatin1String("file://")))
        return QUrl(text, QUrl::TolerantMode);
    return QUrl::fromLocalFile(text);
}

bool copyRecursively(const QString& source, const QString& target, bool evenIfMissing)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists() && !evenIfMissing)
        return false;
    constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QDir targetDir(target);
    // Made 0700 from the start, never through a link or a folder of another account.
    if (!targetDir.exists() && !pgr::makePrivateFolder(target)) {
        qCWarning(lcFoundation) << "Cannot create" << target;
        return false;
    }

    // Plain files only: a pipe, socket or device is no content, and opening a pipe
    // for reading would wait for a writer for ever. Hidden files and folders (a file
    // manager's or a version tool's) are no content either, and one already in the
    // target would fail the whole copy.
    const QStringList files = sourceDir.entryList(QDir::Files);
    for (const QString& name : files) {
        const QString from = source + QDir::separator() + name;
        const QString to = target + QDir::separator() + name;
        // A copy takes its source's mode: an installed sample book's files are
        // readable by every account.
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, fileMode)) {
            qCWarning(lcFoundation) << "Cannot copy" << from << "to" << to;
            return false;
        }
    }
    const QStringList folders = sourceDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        if (!copyRecursively(source + QDir::separator() + name, target + QDir::separator() + name, evenIfMissing))
            return false;
    }
    return true;
}

qint64 freeDiskSpace(const QDir& folder)
{
    // The space reserved for the administrator cannot be used by the program, so
    // the space available to this user is what decides whether a download fits.
    const QStorageInfo storage(folder.absolutePath());
    return storage.bytesAvailable();
}

QFile* getTraceBackZipData()
{
    pgr::ResourceManager folders;
    const QString log = folders.getLogFilePath();
    const QString archive = folders.getTmpDir().filePath(QStringLiteral("debuglog.zip"));

    if (QFile::exists(archive) && !QFile::remove(archive))
        qCWarning(lcFoundation) << "Cannot remove the old" << archive;
    ZipManager zip;
    if (!zip.compressFile(log, archive, QString()))
        qCWarning(lcFoundation) << "The log could not be zipped for the report";
    return new QFile(archive);
}
