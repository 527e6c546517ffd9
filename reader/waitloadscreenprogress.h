#pragma once

#include "catalog/unit.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class Resource;

// The full-window wait overlay: a translucent dark layer over its parent with a
// small white box in the middle holding a caption, a thin green progress bar and,
// for the download kinds, a round stop button. Its creator feeds it progress and
// deletes it when the work ends.
//
// The kind ResourceDownload also does work of its own: given the names a request
// found missing and the unit, it works out which archives of the unit hold them,
// asks whether to download them (unless told to skip the question), downloads them
// one after another through the chapter's resource objects while showing their
// progress, and ends with downloadFinished() or aborted(). It never deletes itself.
class WaitLoadScreenProgress : public QWidget
{
    Q_OBJECT

public:
    // With a fixed type every int is a value of the enum: a kind the overlay does not
    // know shows no caption (and its stop button) instead of being undefined.
    enum LoadingObject : int { UnitDownload = 0, ResourceDownload, LibrarySync, ThumbnailGeneration, AppReset, Loading };
    Q_ENUM(LoadingObject)

    // The bar's length at 100 per cent.
    static constexpr int barMaximumWidth = 390;

    WaitLoadScreenProgress(QWidget* parent, LoadingObject kind);

    LoadingObject kind() const { return m_kind; }
    QString message() const;
    // The bar's length in pixels.
    int barWidth() const;
    // Done and total: the bar shows done / total (integer arithmetic).
    void librarySyncProgress(int done, int total);

    // Shows or hides the stop button, whatever the kind: a work of another kind that may
    // be stopped hears the press through aborted().
    void setStoppable(bool stoppable);
    bool isStoppable() const;

    // Missing archives: downloads them without asking when set.
    void setSkipAsk(bool skip);
    // `names` are archive names ("base", ...), not asset paths.
    void setupDownloaderFromRes(QList<QString> names, pgr::Unit unit);
    // `archives` tells that the names are archive names; otherwise they are asset
    // paths (with `suffixes` to try) whose archives are looked up.
    void on_downloadRequested(QList<QString> names, pgr::Unit unit, bool archives, const QStringList& suffixes);
    void clearAllDownloads();
    // The archives still to download, in order.
    QStringList listResouces() const;
    static QString getRealName(const QString& name);
    void setResName(const QString& name);
    QString resourceName() const { return m_resourceName; }

Q_SIGNALS:
    void downloadFinished();
    void aborted();
    void downloadAccepted();

public Q_SLOTS:
    // `progress` from 0 to 1: the bar and "DOWNLOAD UNITÀ IN CORSO <n>%".
    void on_unitSyncProgress(int unitId, double progress);
    void downloadStarted();
    // Empties the queue, rebuilds the chapter's resource objects and aborts.
    void resourceRequestCancelled();
    void on_stopButton_clicked();
    void askDownloadMissingResources();
    void progressChanged();
    // The step to the next queued archive; downloadFinished() when none is left.
    void download();
    void setMessage(QString message);
    void setupDownloader(QList<QString> names, pgr::Unit unit);
    void setupDownloader(QList<QString> names, pgr::Unit unit, QStringList suffixes);

private Q_SLOTS:
    // The current archive arrived (an empty error) or failed.
    void resourceDownloadFinished(QString error);
    void resourceFailed();

private:
    // Shows `alert` and cancels the request, unless the overlay went while it was up.
    void giveUp(void (*alert)());

    LoadingObject m_kind;
    QFrame* m_box = nullptr;
    QLabel* m_progressLabel = nullptr;
    QWidget* m_progressBar = nullptr;
    QPushButton* m_stopButton = nullptr;
    bool m_skipAsk = false;
    QString m_resourceName;
    pgr::Unit m_unit;
    QStringList m_queue;
    // Whether this run has downloaded an archive of its queue.
    bool m_fetchedAny = false;
    QPointer<Resource> m_currentResource;
};
