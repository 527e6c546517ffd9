#pragma once

#include "foundation/savedfilemodes.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class DownloadWidget;

// The downloads that pages of the in-app browser start, once the user has picked
// where each goes: one process-wide dialog with a row per download (progress bar,
// Stop and Apri), which says when a download has ended so that the browser can
// tell the content stack.

// One download: the web engine's request, its id and the path it is saved to.
class DownloadItem : public QObject
{
    Q_OBJECT

public:
    // Saves `download` to `path`, given the suffix of the address's file name
    // when the path lacks it.
    DownloadItem(QWebEngineDownloadRequest* download, QString path);

    // The path a download from `address` is saved to when the user picked
    // `chosen`: the suffix of the address's file name is appended when the path
    // lacks it. The browser asks before this replaces a file the dialog did not.
    static QString targetPath(const QUrl& address, const QString& chosen);

    quint32 id() const { return m_id; }
    QString path() const { return m_path; }
    // Gives the completed download the modes of a file the user saves (the web
    // engine writes it with the program's own, for the user alone).
    void giveSavedModes() const;

public Q_SLOTS:
    QString url() const;
    QWebEngineDownloadRequest* getDownload() const { return m_download; }

private:
    QPointer<QWebEngineDownloadRequest> m_download;
    quint32 m_id = 0;
    QString m_path;
    // Noted before the download starts: a file it replaces keeps its modes.
    std::optional<pgr::SavedFileModes> m_modes;
};

// One row of the dialog.
class DownloadItemModel : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadItemModel(QWidget* parent = nullptr);
    ~DownloadItemModel() override;

    // Binds the row to `item` (the row owns it) and accepts the download.
    void setDownloadItem(DownloadItem* item);
    DownloadItem* downloadItem() const { return m_item; }
    QString displayName() const { return m_displayName; }

Q_SIGNALS:
    void externalDocumentDownloadEnded();

public Q_SLOTS:
    void on_downloadProgress(qint64 received, qint64 total);
    void on_finished();
    void on_openButtonClicked();
    void delete_download();

private Q_SLOTS:
    void downloadProgressChanged();
    void downloadFinishedChanged();

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QString m_displayName;
    DownloadItem* m_item = nullptr;
};

// The dialog: a list of rows, never destroyed.
class DownloadWidget : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadWidget(QWidget* parent = nullptr);

    void addDownloadItem(QWebEngineDownloadRequest* download, QString path);
    QListWidget* list() const { return m_list; }

Q_SIGNALS:
    void externalDocumentDownloadEnded();

private:
    QListWidget* m_list = nullptr;
};

// The process-wide opener of the dialog.
class DownloadManager
{
public:
    static DownloadManager* manager();
    // The dialog, created on first use and raised; it is not shown: the rows
    // follow their downloads all the same.
    DownloadWidget* showManager();

private:
    DownloadManager() = default;
    DownloadWidget* m_widget = nullptr;
};
