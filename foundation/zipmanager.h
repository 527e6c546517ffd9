#pragma once

#include <QFileDevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QuaZip;

namespace pgr {
class AsideJournal;
}

// Copies `from` into `to` until `from` is at its end, in blocks of up to 64 KiB.
// False when a read gives nothing before the end or a write falls short.
bool copyData(QIODevice& from, QIODevice& to);

// The program's one tool for zip archives: unpacks an archive into a folder with
// progress, lists its entries, and writes a single file into a new archive.
class ZipManager : public QObject
{
    Q_OBJECT
public:
    // A manager for `archive`; it tries to open the archive at once.
    explicit ZipManager(const QString& archive, QObject* parent = nullptr);
    // A manager without an archive, for compressFile() only.
    explicit ZipManager(QObject* parent = nullptr);
    ~ZipManager() override;

    bool open();
    void close();
    void calculateZipSize();
    // The entry names, from the current entry (the first after opening) to the last.
    QStringList fileListInfo();

    // Unpacks every entry below `destination`. Entries that would land outside it
    // ("..", absolute names, a way through a link already there) are skipped. Reports
    // unzipProgress() from 0 to 30 and emits finished() once, on success only. On
    // failure the files unpacked by this call are deleted again, the files they
    // replaced are put back, the folders it made go and the folders whose mode it
    // changed get their mode back. The call is journaled in the open user's folder
    // (pgr::AsideJournal): a process that ends in the middle of it leaves the
    // destination as it was once that user's database opens again. The archive file
    // itself is never deleted.
    // `maxBytes` and `maxEntries` (none when negative) bound what the call may write:
    // they are counted as the data is written, whatever sizes the archive declares,
    // and going past either stops the unpacking as a failure.
    bool unzip(const QString& destination, qint64 maxBytes = -1, int maxEntries = -1);
    // unzip() of an archive that came from outside (a book's archive from the
    // server), bounded so that one that expands hugely fails long before it fills
    // the disk: by unpackedByteBound() of its own size and of `announcedBytes`,
    // what its description says it unpacks to (0 when it says nothing), and by
    // MaxUnpackedEntries entries.
    bool unzipBounded(const QString& destination, qint64 announcedBytes = 0);
    // Twice the announced size, or four times the archive's own size when that is
    // more (a description may lag its archive); with nothing announced, a hundred
    // times the archive's size, which real books stay far below. Never less than
    // MinUnpackedBytes, so that small archives of well-packed text pass.
    static qint64 unpackedByteBound(qint64 archiveBytes, qint64 announcedBytes);
    static constexpr qint64 MinUnpackedBytes = 16LL * 1024 * 1024;
    static constexpr int MaxUnpackedEntries = 50000;
    // Unpacks one entry (the current one when `entryName` is empty) to `target`.
    bool extract(QuaZip* zip, const QString& entryName, const QString& target);
    // Writes `file` as the one entry of the new archive `archive`; the entry is named
    // after `file` without `base`, or after its last path part when `base` is empty.
    // False when the source cannot be read or the archive cannot be fully written,
    // in which case no archive is left behind.
    bool compressFile(const QString& file, const QString& archive, const QString& base);
    // Deletes the files in list order and stops at the first failed deletion.
    bool removeFile(const QStringList& files);

    int entryCount() const { return m_entryCount; }
    // The entries the last unzip() wrote (those it skipped not counted).
    int unpackedCount() const { return m_unpackedCount; }

Q_SIGNALS:
    void finished();
    void unzipProgress(int progress);

private:
    enum class ExtractResult { Done, Failed, OverLimit };
    // extract() of the archive's current entry, written through `journal`; `budget` (when
    // not null) is the number of bytes still allowed, and shrinks by what was written. With
    // `keep`, a file the entry replaces is kept aside until the journal is settled.
    ExtractResult extractCurrent(QuaZip* zip, const QString& target, qint64* budget, pgr::AsideJournal& journal,
                                 bool keep);

    std::unique_ptr<QuaZip> m_zip;
    int m_entryCount = 0;
    int m_unpackedCount = 0;
};

// Writes a new zip archive entry by entry. Everything goes to a hidden file beside
// the archive, which commit() renames over `archive` once the central directory is
// written: until then an archive already at that path stays as it was, and a writer
// that is dropped (or fails) leaves nothing behind.
class ZipWriter
{
public:
    explicit ZipWriter(const QString& archive);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts the hidden file; false when the archive's folder cannot take it.
    bool open();
    // A directory entry `name` (a "/" is added when missing).
    bool addDirectory(const QString& name);
    // A deflated file entry `name` with the whole contents of `sourcePath`; false when
    // the file cannot be read to its end or the entry cannot be written.
    bool addFile(const QString& name, const QString& sourcePath);
    // Ends the archive and puts it in place; false (and nothing in place) on any
    // failure of this or an earlier call.
    bool commit();
    // Drops what was written so far.
    void abandon();

    QString archivePath() const { return m_archive; }

private:
    QString m_archive;
    QString m_partial;
    std::unique_ptr<QuaZip> m_zip;
    bool m_failed = false;
};
