#pragma once

#include <QFileDevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QuaZip;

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
    // ("..", absolute names) are skipped. Reports unzipProgress() from 0 to 30 and
    // emits finished() once, on success only. On failure the files unpacked by this
    // call are deleted again. The archive file itself is never deleted.
    bool unzip(const QString& destination);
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

Q_SIGNALS:
    void finished();
    void unzipProgress(int progress);

private:
    std::unique_ptr<QuaZip> m_zip;
    int m_entryCount = 0;
};
