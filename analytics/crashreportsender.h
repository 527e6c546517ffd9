#pragma once

#include <QEventLoop>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ErrorFormDialog;
class QFile;
class QTimer;

// Sends the crash report the user confirmed in an ErrorFormDialog: a JSON document
// describing the failure and the installation, then the zipped log, then a zipped
// copy of the user database, one PUT after the other to "<base>/report/<id>" and
// "<base>/report/<id>/<kind>", while the dialog waits in a nested loop.
//
// The database goes as a consistent copy in the user's temporary folder with the
// session token and any stored password emptied; the copy and its archive are
// deleted when the chain ends, whatever the outcome. Each upload has a time limit:
// a service that never answers ends the wait like an error.
class Report : public QObject
{
    Q_OBJECT

public:
    explicit Report(ErrorFormDialog* dialog);
    ~Report() override;

    QString reportId() const { return m_reportId; }
    QString account() const { return m_account; }
    QString reportBase() const { return m_reportBase; }

    // The time limit of each upload (ms).
    static constexpr int defaultUploadTimeout = 30000;
    void setUploadTimeout(int milliseconds) { m_uploadTimeout = milliseconds; }

    // The last lines of the log (at most 100 when it ends with a line feed).
    static QString tracebackTail(const QString& logPath);

public Q_SLOTS:
    void sendReport(const QString& message, const QString& email = QString());
    void sendTraceback();
    void sendDatabase();
    void operationSuccess();
    void operationError(QNetworkReply::NetworkError code);

Q_SIGNALS:
    void complete();

private:
    void put(QByteArray& document);
    void put(QFile* archive, const QString& kind);
    void startUpload(QNetworkReply* reply);
    // The next link, once, when the running upload has finished (unless the chain ended).
    void onNextComplete(std::function<void()> next);
    void endWait();
    void removeTemporaries();
    QString logPath() const;
    // The secret-free copy of the user database; empty when it cannot be made.
    QString makeDatabaseCopy();

    QPointer<ErrorFormDialog> m_dialog;
    QEventLoop m_loop;
    QString m_reportBase;
    QString m_account;
    QString m_reportId;
    QPointer<QNetworkReply> m_currentReply;
    std::unique_ptr<QFile> m_archive;
    QTimer* m_timer = nullptr;
    int m_uploadTimeout = defaultUploadTimeout;
    bool m_ended = false;
    QString m_workFolder;
    QString m_databaseArchive;
};
