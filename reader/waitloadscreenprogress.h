#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The full-window wait overlay: a translucent dark layer over its parent with a
// small white box in the middle holding a caption, a thin green progress bar and,
// for the download kinds, a round stop button. Its creator feeds it progress and
// deletes it when the work ends.
class WaitLoadScreenProgress : public QWidget
{
    Q_OBJECT

public:
    enum LoadingObject { UnitDownload = 0, ResourceDownload, LibrarySync, ThumbnailGeneration, AppReset, Loading };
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

Q_SIGNALS:
    void downloadFinished();
    void aborted();
    void downloadAccepted();

public Q_SLOTS:
    // `progress` from 0 to 1: the bar and "DOWNLOAD UNITÀ IN CORSO <n>%".
    void on_unitSyncProgress(int unitId, double progress);
    void resourceRequestCancelled();
    void on_stopButton_clicked();
    void setMessage(QString message);

private:
    LoadingObject m_kind;
    QFrame* m_box = nullptr;
    QLabel* m_progressLabel = nullptr;
    QWidget* m_progressBar = nullptr;
    QPushButton* m_stopButton = nullptr;
};
