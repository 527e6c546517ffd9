#include "foundation/zipmanager.h"

#include "foundation/safepath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <cstdio>

namespace {
// Stored permissions come from whoever made the archive: keep only read and execute
// bits plus the owner's write bit, and always let the owner read and write, so that
// nothing unpacked is world-writable or impossible to replace later.
QFileDevice::Permissions maskedPermissions(QFileDevice::Permissions stored, bool folder)
{
    const QFileDevice::Permissions allowed = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther;
    QFileDevice::Permissions result = (stored & allowed) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadUser | QFileDevice::WriteUser;
    if (folder)
        result |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return result;
}
// A new file beside `target`, open for writing, or null.
std::unique_ptr<QFile> zipPartialBeside(const QString& target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto file = std::make_unique<QFile>(QStringLiteral("%1/.%2.%3.part")
                                                .arg(info.absolutePath(), info.fileName())
                                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!file->exists())
            return nullptr;
    }
    return nullptr;
}
} // namespace

bool copyData(QIODevice& from, QIODevice& to)
{
    char buffer[65536];
    while (!from.atEnd()) {
        const qint64 read = from.read(buffer, sizeof(buffer));
        if (read <= 0)
            return false;
        if (to.write(buffer, read) != read)
            return false;
    }
    return true;
}

ZipManager::ZipManager(const QString& archive, QObject* parent)
    : QObject(parent), m_zip(std::make_unique<QuaZip>(archive))
{
    open();
}

ZipManager::ZipManager(QObject* parent) : QObject(parent) {}

ZipManager::~ZipManager()
{
    close();
}

bool ZipManager::open()
{
    if (!m_zip)
        return false;
    if (m_zip->isOpen())
        return true;
    return m_zip->open(QuaZip::mdUnzip);
}

void ZipManager::close()
{
    if (m_zip && m_zip->isOpen())
        m_zip->close();
}

void ZipManager::calculateZipSize()
{
    if (!m_zip)
        return;
    for (bool more = m_zip->goToFirstFile(); more; more = m_zip->goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!m_zip->getCurrentFileInfo(&info)) {
            m_entryCount = -1;
            return;
        }
        ++m_entryCount;
    }
}

QStringList ZipManager::fileListInfo()
{
    QStringList names;
    if (!open())
        return names;
    // After opening the archive stands before its first entry: start there.
    bool more = m_zip->hasCurrentFile() || m_zip->goToFirstFile();
    for (; more; more = m_zip->goToNextFile()) {
        names.append(m_zip->getCurrentFileName());
        QCoreApplication::processEvents();
    }
    return names;
}

bool ZipManager::unzip(const QString& destination)
{
    qInfo() << "Unzipping" << (m_zip ? m_zip->getZipName() : QString()) << "to" << destination;
    if (!open()) {
        // QuaZip refuses to open an archive without entries, so it ends here too.
        qWarning() << "Can't open" << (m_zip ? m_zip->getZipName() : QString());
        return false;
    }
    calculateZipSize();

    const QString root = QFileInfo(QDir::cleanPath(destination)).absoluteFilePath();
    int unpacked = 0;
    QStringList unpackedFiles; // folders are left in place on failure
    QSet<QString> listedFiles; // a repeated entry name is listed once, so the rollback never stops on it

    if (!m_zip->goToFirstFile()) {
        qWarning() << "Can't goToFirstFile";
        return false;
    }
    for (bool more = true; more; more = m_zip->goToNextFile()) {
        const QString name = m_zip->getCurrentFileName();
        // Entries that would land outside the destination ("..", absolute names) are
        // skipped; safeChildPath logs each of them.
        QString target = pgr::safeChildPath(root, name);
        if (target.isEmpty())
            continue;
        const bool folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        if (folder)
            target += QLatin1Char('/');

        if (!extract(m_zip.get(), QString(), target)) {
            qWarning() << "Can't extract" << target;
            removeFile(unpackedFiles);
            return false;
        }
        ++unpacked;
        if (!folder && !listedFiles.contains(target)) {
            listedFiles.insert(target);
            unpackedFiles.append(target);
        }
        Q_EMIT unzipProgress(m_entryCount != 0 ? unpacked * 30 / m_entryCount : 0);
        QCoreApplication::processEvents();
    }

    m_zip->close();
    if (m_zip->getZipError() != UNZ_OK) {
        qWarning() << "Unzip Error:" << m_zip->getZipError();
        removeFile(unpackedFiles);
        return false;
    }
    Q_EMIT finished();
    return true;
}

bool ZipManager::extract(QuaZip* zip, const QString& entryName, const QString& target)
{
    if (!zip || zip->getMode() != QuaZip::mdUnzip)
        return false;
    if (!entryName.isEmpty() && !zip->setCurrentFile(entryName))
        return false;

    QuaZipFile entry(zip);
    if (!entry.open(QIODevice::ReadOnly) || entry.getZipError() != UNZ_OK)
        return false;

    const bool folder = target.endsWith(QLatin1Char('/'));
    const QString folderPath = folder ? target : QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folderPath))
        return false;

    QuaZipFileInfo64 info;
    if (!zip->getCurrentFileInfo(&info))
        return false;
    const QFileDevice::Permissions stored = info.getPermissions();

    if (folder) {
        if (!QFileInfo(target).isDir())
            return false;
        if (stored)
            QFile::setPermissions(target, maskedPermissions(stored, true));
        return true;
    }

    // Written beside the target and renamed over it only when the entry is complete,
    // so a broken entry never destroys a file that was there before. Links stored in
    // the archive are written as plain files: nothing here ever creates a link. No
    // flush to the disk per entry (as QSaveFile would do): an archive of many small
    // files would spend most of its time waiting for the disk.
    std::unique_ptr<QFile> out = zipPartialBeside(target);
    if (!out)
        return false;
    const auto dropPartial = [&out] {
        out->close();
        out->remove();
    };
    if (!copyData(entry, *out) || entry.getZipError() != UNZ_OK) {
        dropPartial();
        return false;
    }
    entry.close();
    if (entry.getZipError() != UNZ_OK) { // such as a wrong checksum
        dropPartial();
        return false;
    }
    out->close();
    if (out->error() != QFileDevice::NoError ||
        std::rename(QFile::encodeName(out->fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        dropPartial();
        return false;
    }
    if (stored)
        QFile::setPermissions(target, maskedPermissions(stored, false));
    return true;
}

bool ZipManager::compressFile(const QString& file, const QString& archive, const QString& base)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read" << file << source.errorString();
        return false;
    }

    close();
    m_zip = std::make_unique<QuaZip>(archive);
    if (!m_zip->open(QuaZip::mdCreate)) {
        qWarning() << "Cannot create archive" << archive << m_zip->getZipError();
        return false;
    }

    const QString entryName = !base.isEmpty() ? QString(file).remove(base) : file.section(QLatin1Char('/'), -1);
    QuaZipFile entry(m_zip.get());
    bool ok = entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                         false, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (ok) {
        ok = copyData(source, entry);
        entry.close();
        ok = ok && entry.getZipError() == UNZ_OK;
    }
    m_zip->close();
    ok = ok && m_zip->getZipError() == ZIP_OK;
    if (!ok) {
        qWarning() << "Cannot compress" << file << "into" << archive;
        QFile::remove(archive);
    }
    return ok;
}

bool ZipManager::removeFile(const QStringList& files)
{
    for (const QString& path : files) {
        if (!QFile::remove(path)) {
            qWarning() << "Cannot remove" << path;
            return false;
        }
    }
    return true;
}
