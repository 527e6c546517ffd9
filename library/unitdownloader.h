#pragma once

#include "catalog/volume.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The downloader of single unit archives. The real one belongs to the book
// download subsystem (built later); it derives from this class and registers a
// factory, and tests register their own. Progress is one percentage per job:
// transfer 0 to 70, unpacking 70 to 100.
class UnitDownloaderInterface : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<UnitDownloaderInterface*()>;

    explicit UnitDownloaderInterface(QObject* parent = nullptr) : QObject(parent) {}

    // A new downloader from the registered factory, or null when none is registered.
    static UnitDownloaderInterface* create();
    static void setFactory(Factory factory);

    virtual void setVolume(pgr::Volume volume) = 0;
    virtual void downloadUnitResource(int unitId, QString unitTitle, QString chapterCaption, QString resourceName) = 0;
    virtual void cancelUnitResourceDownload(int unitId, QString resourceName) = 0;
    // Deletes the archive's downloaded and unpacked files and marks it, and the
    // archives depending on it, not ready, cancelling its running download first;
    // false when no such archive is known or it could not be removed.
    virtual bool removeUnitResource(int unitId, QString resourceName) = 0;

Q_SIGNALS:
    void unitResourceProgress(int percent);
    void unitResourceDownloadFinished(QString error);
    void unitResourceUnzipError();
};
