#pragma once

#include "dialogs/savedialog.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QNetworkReply;
class ReplyFileWriter;

// Saves one document of the publisher's servers (a content item of type
// "external_documents") where the user picks: the body streams to a private
// temporary file while it arrives, the save dialog proposes a name in the
// download folder, and the file is moved there; where it cannot be written the user
// is told and picks another place, the document kept meanwhile. A document whose final address
// (after redirects) lies in "wp-content" is handed back to the older browser
// flow instead. Never shown: it only parents the save dialog. One downloader
// serves one document and deletes itself when it is done.
class ExternalDocDownloader : public QWidget
{
    Q_OBJECT

public:
    // The save dialog: caption, proposed path and filter in, the chosen path out
    // (empty: cancelled). Tests replace it.
    using SaveDialog = pgr::SaveDialog;
    // Replaces the save dialog (an empty one brings the system dialog back).
    static void setSaveDialog(SaveDialog dialog);

    explicit ExternalDocDownloader(QWidget* parent = nullptr);
    ~ExternalDocDownloader() override;

    // The file name proposed for a document fetched from `address` (its last
    // part, query included, when that ends in a short lower-case extension) or
    // named by the `disposition` header; reduced to a plain file name.
    static QString proposedName(const QString& address, const QByteArray& disposition);
    // The box of a document that could not be saved at `path`: the dialog comes back.
    static QString notSavedText(const QString& path);

public Q_SLOTS:
    void downloadExternalDocument(QString url, QString asset);
    void abortDownload();
    void saveExternalDocument();

Q_SIGNALS:
    void closeDownloadModal();
    void triggerOldDownloadFlow(QMap<QString, QVariant> content);

private:
    void replyFinished(const QString& asset);
    void release();
    bool moveDocument(const QString& path);

    QPointer<QNetworkReply> m_reply;
    QTemporaryDir m_folder;
    std::unique_ptr<ReplyFileWriter> m_writer;
    // The save dialog is open.
    bool m_asking = false;
};
