#include "foundation/zipmanager.h"

#include "foundation/asidejournal.h"
#include "foundation/foundationlog.h"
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

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {
// What an unpacked file or folder may be: the user's alone, like everything else the
// program writes into the user's folder (0600 for a file, 0700 for a folder). The
// modes stored in the archive come from whoever made it and are not kept: a book's
// file is never anybody else's to read, nor anything to run.
QFileDevice::Permissions maskedPermissions(bool folder)
{
    QFileDevice::Permissions result =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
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

enum class ZipCopy { Done, Failed, OverLimit };

// copyData() that writes at most `*budget` bytes (no limit when `budget` is null) and
// takes what it wrote off the budget. The entry's declared size plays no part: an
// archive that understates it is stopped all the same.
ZipCopy zipCopyCapped(QIODevice& from, QIODevice& to, qint64* budget)
{
    if (!budget)
        return copyData(from, to) ? ZipCopy::Done : ZipCopy::Failed;
    char buffer[65536];
    while (!from.atEnd()) {
        const qint64 read = from.read(buffer, sizeof(buffer));
        if (read <= 0)
            return ZipCopy::Failed;
        if (read > *budget)
            return ZipCopy::OverLimit;
        *budget -= read;
        if (to.write(buffer, read) != read)
            return ZipCopy::Failed;
    }
    return ZipCopy::Done;
}

// Adds to `created` the folders of the absolute path `folder` that do not exist yet
// (the destination and its parents among them), parents first; `known` remembers the
// folders already looked at.
void zipNoteNewFolders(QString folder, QSet<QString>& known, QStringList& created)
{
    QStringList missing;
    while (!known.contains(folder)) {
        known.insert(folder);
        if (QFileInfo(folder).isDir())
            break;
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    created += missing;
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

bool ZipManager::unzip(const QString& destination, qint64 maxBytes, int maxEntries)
{
    qCInfo(lcFoundation) << "Unzipping" << (m_zip ? m_zip->getZipName() : QString()) << "to" << destination;
    m_unpackedCount = 0;
    if (!open()) {
        // QuaZip refuses to open an archive without entries, so it ends here too.
        qCWarning(lcFoundation) << "Can't open" << (m_zip ? m_zip->getZipName() : QString());
        return false;
    }
    calculateZipSize();

    const QString root = QFileInfo(QDir::cleanPath(destination)).absoluteFilePath();
    if (!m_zip->goToFirstFile()) {
        qCWarning(lcFoundation) << "Can't goToFirstFile";
        return false;
    }
    // Every change is written down before it is made: the folders made, the modes
    // changed, each file written beside its target and the file it replaces kept
    // aside until the end. A failure undoes the call from the journal, and so does
    // the next opening of the user's database when the process ends half-way (an
    // update that stops midway keeps what was there before); once the archive is
    // whole, the kept files go.
    pgr::AsideJournal journal(QStringLiteral("unzip"), pgr::AsideJournal::Commit::InJournal);
    if (!journal.begin())
        return false;
    const auto fail = [&journal] {
        journal.undo();
        return false;
    };
    int unpacked = 0;
    QSet<QString> listedFiles;  // the files this call wrote: a name repeated is replaced, not kept again
    QSet<QString> knownFolders; // the folders looked at for being new
    QSet<QString> plainFolders; // the folders found to be no links
    qint64 budget = maxBytes;

    for (bool more = true; more; more = m_zip->goToNextFile()) {
        const QString name = m_zip->getCurrentFileName();
        // Entries that would land outside the destination ("..", absolute names) are
        // skipped; safeChildPath logs each of them. So are those whose way passes a
        // link already in the destination: what is written lands where its name says.
        QString target = pgr::safeChildPath(root, name);
        if (target.isEmpty())
            continue;
        const bool folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        const QString folderPath = folder ? target : QFileInfo(target).path();
        if (!pgr::noLinkBelow(root, folderPath, &plainFolders))
            continue;
        if (maxEntries >= 0 && unpacked >= maxEntries) {
            qCWarning(lcFoundation) << "Unzip stopped: more than" << maxEntries << "entries in" << m_zip->getZipName();
            return fail();
        }
        QStringList missing;
        zipNoteNewFolders(folderPath, knownFolders, missing);
        for (const QString& made : std::as_const(missing)) {
            // New, so nothing to give back: the folder goes again on a failure.
            if (!journal.makeFolder(made) || !QFile::setPermissions(made, maskedPermissions(true))) {
                qCWarning(lcFoundation) << "Can't extract" << target;
                return fail();
            }
        }
        if (folder)
            target += QLatin1Char('/');

        const ExtractResult result =
            // A file this call wrote already (a name the archive repeats) is its own: replaced.
            extractCurrent(m_zip.get(), target, maxBytes >= 0 ? &budget : nullptr, journal,
                           !folder && !listedFiles.contains(target));
        if (result != ExtractResult::Done) {
            if (result == ExtractResult::OverLimit)
                qCWarning(lcFoundation) << "Unzip stopped: more than" << maxBytes << "bytes in" << m_zip->getZipName();
            else
                qCWarning(lcFoundation) << "Can't extract" << target;
            return fail();
        }
        ++unpacked;
        if (!folder)
            listedFiles.insert(target);
        Q_EMIT unzipProgress(m_entryCount != 0 ? unpacked * 30 / m_entryCount : 0);
        QCoreApplication::processEvents();
    }

    m_zip->close();
    if (m_zip->getZipError() != UNZ_OK) {
        qCWarning(lcFoundation) << "Unzip Error:" << m_zip->getZipError();
        return fail();
    }
    if (!journal.markCommitted())
        return fail();
    journal.finish();
    m_unpackedCount = unpacked;
    Q_EMIT finished();
    return true;
}

qint64 ZipManager::unpackedByteBound(qint64 archiveBytes, qint64 announcedBytes)
{
    // Clamped first: a lying description must not make the bound wrap around.
    constexpr qint64 largest = std::numeric_limits<qint64>::max() / 128;
    const qint64 archive = std::clamp<qint64>(archiveBytes, 0, largest);
    const qint64 announced = std::clamp<qint64>(announcedBytes, 0, largest);
    const qint64 bound = announced > 0 ? std::max(2 * announced, 4 * archive) : 100 * archive;
    return std::max(bound, MinUnpackedBytes);
}

bool ZipManager::unzipBounded(const QString& destination, qint64 announcedBytes)
{
    const qint64 archiveBytes = m_zip ? QFileInfo(m_zip->getZipName()).size() : 0;
    return unzip(destination, unpackedByteBound(archiveBytes, announcedBytes), MaxUnpackedEntries);
}

bool ZipManager::extract(QuaZip* zip, const QString& entryName, const QString& target)
{
    if (!zip || zip->getMode() != QuaZip::mdUnzip)
        return false;
    if (!entryName.isEmpty() && !zip->setCurrentFile(entryName))
        return false;
    pgr::AsideJournal journal(QStringLiteral("unzip"), pgr::AsideJournal::Commit::InJournal);
    if (!journal.begin())
        return false;
    if (extractCurrent(zip, target, nullptr, journal, false) != ExtractResult::Done) {
        journal.undo();
        return false;
    }
    journal.markCommitted();
    journal.finish();
    return true;
}

ZipManager::ExtractResult ZipManager::extractCurrent(QuaZip* zip, const QString& target, qint64* budget,
                                                     pgr::AsideJournal& journal, bool keep)
{
    QuaZipFile entry(zip);
    if (!entry.open(QIODevice::ReadOnly) || entry.getZipError() != UNZ_OK)
        return ExtractResult::Failed;

    const bool folder = target.endsWith(QLatin1Char('/'));
    const QString path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const QString folderPath = folder ? path : QFileInfo(path).path();
    if (!QDir().mkpath(folderPath))
        return ExtractResult::Failed;

    if (folder) {
        if (!QFileInfo(path).isDir())
            return ExtractResult::Failed;
        // The mode it had is written down first: a failure gives it back.
        if (QFileInfo(path).permissions() != maskedPermissions(true))
            journal.changeMode(path, maskedPermissions(true));
        return ExtractResult::Done;
    }

    // Written beside the target and put in its place only when the entry is complete,
    // so a broken entry never destroys a file that was there before. Links stored in
    // the archive are written as plain files: nothing here ever creates a link. No
    // flush to the disk per entry (as QSaveFile would do): an archive of many small
    // files would spend most of its time waiting for the disk.
    const std::unique_ptr<pgr::AsideJournal::Write> out = journal.startWrite(path, keep);
    if (!out)
        return ExtractResult::Failed;
    const ZipCopy copied = zipCopyCapped(entry, out->file(), budget);
    if (copied != ZipCopy::Done || entry.getZipError() != UNZ_OK) {
        journal.dropWrite(*out);
        return copied == ZipCopy::OverLimit ? ExtractResult::OverLimit : ExtractResult::Failed;
    }
    entry.close();
    if (entry.getZipError() != UNZ_OK) { // such as a wrong checksum
        journal.dropWrite(*out);
        return ExtractResult::Failed;
    }
    out->file().setPermissions(maskedPermissions(false));
    return journal.finishWrite(*out) ? ExtractResult::Done : ExtractResult::Failed;
}

bool ZipManager::compressFile(const QString& file, const QString& archive, const QString& base)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "Cannot read" << file << source.errorString();
        return false;
    }

    close();
    m_zip = std::make_unique<QuaZip>(archive);
    if (!m_zip->open(QuaZip::mdCreate)) {
        qCWarning(lcFoundation) << "Cannot create archive" << archive << m_zip->getZipError();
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
        qCWarning(lcFoundation) << "Cannot compress" << file << "into" << archive;
        QFile::remove(archive);
    }
    return ok;
}

bool ZipManager::removeFile(const QStringList& files)
{
    for (const QString& path : files) {
        if (!QFile::remove(path)) {
            qCWarning(lcFoundation) << "Cannot remove" << path;
            return false;
        }
    }
    return true;
}

ZipWriter::ZipWriter(const QString& archive) : m_archive(QFileInfo(archive).absoluteFilePath()) {}

ZipWriter::~ZipWriter()
{
    abandon();
}

bool ZipWriter::open()
{
    abandon();
    m_failed = false;
    std::unique_ptr<QFile> partial = zipPartialBeside(m_archive);
    if (!partial) {
        qCWarning(lcFoundation) << "Cannot write an archive in the folder of" << m_archive;
        m_failed = true;
        return false;
    }
    m_partial = partial->fileName();
    partial->close();
    m_zip = std::make_unique<QuaZip>(m_partial);
    if (!m_zip->open(QuaZip::mdCreate)) {
        qCWarning(lcFoundation) << "Cannot create archive" << m_archive << m_zip->getZipError();
        abandon();
        m_failed = true;
        return false;
    }
    return true;
}

bool ZipWriter::addDirectory(const QString& name)
{
    if (!m_zip || m_failed)
        return false;
    const QString entryName = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    QuaZipNewInfo info(entryName);
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    info.externalAttr |= 0x10; // the MS-DOS directory flag, for readers that look only at it
    QuaZipFile entry(m_zip.get());
    bool ok = entry.open(QIODevice::WriteOnly, info, nullptr, 0, 0);
    if (ok) {
        entry.close();
        ok = entry.getZipError() == ZIP_OK;
    }
    if (!ok) {
        qCWarning(lcFoundation) << "Cannot add the folder" << entryName << "to" << m_archive;
        m_failed = true;
    }
    return ok;
}

bool ZipWriter::addFile(const QString& name, const QString& sourcePath)
{
    if (!m_zip || m_failed)
        return false;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "Cannot read" << sourcePath << source.errorString();
        m_failed = true;
        return false;
    }
    QuaZipFile entry(m_zip.get());
    bool ok = entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, sourcePath), nullptr, 0, Z_DEFLATED,
                         Z_DEFAULT_COMPRESSION);
    if (ok) {
        ok = copyData(source, entry);
        entry.close();
        ok = ok && entry.getZipError() == ZIP_OK;
    }
    if (!ok) {
        qCWarning(lcFoundation) << "Cannot add" << sourcePath << "to" << m_archive;
        m_failed = true;
    }
    return ok;
}

bool ZipWriter::commit()
{
    if (!m_zip || m_failed) {
        abandon();
        return false;
    }
    m_zip->close();
    const bool written = m_zip->getZipError() == ZIP_OK;
    m_zip.reset();
    if (!written ||
        std::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_archive).constData()) != 0) {
        qCWarning(lcFoundation) << "Cannot write the archive" << m_archive;
        abandon();
        m_failed = true;
        return false;
    }
    m_partial.clear();
    return true;
}

void ZipWriter::abandon()
{
    if (m_zip) {
        m_zip->close();
        m_zip.reset();
    }
    if (!m_partial.isEmpty()) {
        QFile::remove(m_partial);
        m_partial.clear();
    }
}
