/*
 * Presents one unit archive to the views as a QObject, with properties read from cached values and
 * a status code worked out at each call. Callers start download() and then wait for signals:
 * progress while it runs, then downloadFinished followed by unzipFinished, or unzipError alone. It
 * expects a Chapter as its parent and falls back on its own values where there is none.
 */
#pragma once

#include "catalog/unitresource.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class Chapter;
class UnitDownloaderInterface;

// One downloadable archive of a unit ("base" or a further pack) for the views:
// its values, its status code, and its download through its own downloader.
class Resource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool hasUpdates READ hasUpdates NOTIFY hasUpdatesChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(bool downloading READ isDownloading NOTIFY downloadingChanged)
    Q_PROPERTY(int unitId READ unitId NOTIFY unitIdChanged)

public:
    // Status codes of status().
    enum Status { Ready = 0, NotDownloaded = 1, UpdateAvailable = 2, Downloading = 3, AwaitingSync = 4,
                  // The numbers do not give the order of the checks: NoDiskSpace, 5, is tested
                  // before all others.
                  NoDiskSpace = 5, ReadOnly = 6 };

    // The parent matters beyond ownership: chapter() is a cast of it and gives null for any other
    // type.
    Resource(pgr::UnitResource record, QObject* parent);
    ~Resource() override;

    Chapter* chapter() const;

    // The getters from here to title() read the cached map, where a missing key yields 0, false or
    // an empty string.
    int id() const { return m_map.value(QStringLiteral("id")).toInt(); }
    int unitId() const { return m_map.value(QStringLiteral("unitId")).toInt(); }
    // An int for the views; diskSpace() works with the 64-bit sizeBytes() instead.
    int size() const { return int(sizeBytes()); }
    qint64 sizeBytes() const { return m_map.value(QStringLiteral("size")).toLongLong(); }
    qint64 fullSize() const { return m_map.value(QStringLiteral("fullSize")).toLongLong(); }
    bool enabled() const { return m_map.value(QStringLiteral("enabled")).toBool(); }
    bool hasUpdates() const { return m_map.value(QStringLiteral("hasUpdates")).toBool(); }
    bool ready() const { return m_map.value(QStringLiteral("ready")).toBool(); }
    QString name() const { return m_map.value(QStringLiteral("name")).toString(); }
    QString title() const { return m_map.value(QStringLiteral("title")).toString(); }
    int downloadProgress() const { return m_downloadProgress; }
    bool isDownloading() const { return m_downloading; }

    QString label() const;
    int status() const;
    qint64 diskSpace() const;
    bool diskSpaceNeeded() const;
    // This and the path below ask the record directly, not the cached map.
    QString archiveFileName() const { return m_record.getArchiveFileName(); }
    QFileInfo archiveAbsolutePath() const { return m_record.getArchiveAbsolutePath(); }
    // Deletes the archive's downloaded files, cancelling its running download
    // first (for "base", whose removal deletes the unit, the whole chapter's);
    // false when nothing could be removed.
    bool remove();

    static QString resourceTypeFromContentType(QString contentType);

public Q_SLOTS:
    bool download();
    void cancelDownload();
    // Also ends the run: it lowers the downloading flag and sets the progress back to 0.
    void reload();
    bool readOnly() const;

Q_SIGNALS:
    void downloadProgressChanged();
    void enabledChanged();
    void hasUpdatesChanged();
    void readyChanged();
    void readOnlyChanged();
    void nameChanged();
    void titleChanged();
    void sizeChanged();
    void unitIdChanged();
    void downloadingChanged();
    // Emitted after the values were reloaded and just before unzipFinished, from the same handler.
    void downloadFinished(QString error);
    void unzipError();
    void unzipFinished();
    // Repeats the download percentage, but only values above 0 during a run.
    void unzipProgress(qulonglong value);
    void labelChanged();

private Q_SLOTS:
    void onDownloadProgress(int percent);

private:
    void onDownloaderFinished(QString error);
    void onDownloaderUnzipError();

    // Source of the cached values; reload() refreshes it first and then compares it with m_map.
    pgr::UnitResource m_record;
    int m_downloadProgress = 0;
    QVariantMap m_map;
    // Qt clears this pointer if the downloader is destroyed elsewhere, hence the null test before
    // its use.
    QPointer<UnitDownloaderInterface> m_downloader;
    // True from an accepted download() until reload() or cancelDownload(); the percentage may
    // still be 0 meanwhile.
    bool m_downloading = false;
};
