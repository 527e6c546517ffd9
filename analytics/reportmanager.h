#pragma once

#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace analytics {

// Keeps the names of the attachment uploads of one problem report under way and
// says when the last of them has ended, with the names of those that failed.
class UploadCoordinator : public QObject
{
    Q_OBJECT

public:
    explicit UploadCoordinator(QObject* parent = nullptr);

    void registerUpload(const QString& name);
    // Ends one pending upload; a name that is not pending changes nothing.
    void deregisterUpload(const QString& name, bool succeeded);

    QList<QString> pending() const { return m_pendingUploads; }
    QList<QString> failed() const { return m_failedUploads; }

Q_SIGNALS:
    void uploadConnectionsFinished(QList<QString> failed);

private:
    QList<QString> m_pendingUploads;
    QList<QString> m_failedUploads;
};

// Sends one problem report through the API client: the report document (the
// user's description with facts about the signed-in user, the device and the
// application), then, once the server has accepted it, the screenshot and the log
// archive. It reacts only to the answers that name its own report, so several
// reports may be in flight at once. Lives on the GUI thread.
class ReportManager : public QObject
{
    Q_OBJECT

public:
    ReportManager(const QString& description, const QMap<QString, QVariant>& currentView, const QString& screenshotFile,
                  bool includeDebugLog, QObject* parent = nullptr);

    QString reportId() const { return m_reportId; }
    UploadCoordinator* coordinator() const { return m_coordinator; }

    // Sends the report; once per manager.
    void send();

    QString currentCloudStateId() const;
    QString connectionType() const;
    static QString getLoginTypeFromFromInt(int kind);

    // Seams: the network's transport medium (the platform's network information by
    // default) and the processor architecture (the running one by default).
    using MediumSource = std::function<QNetworkInformation::TransportMedium()>;
    static void setTransportMediumSource(MediumSource source);
    static void setCpuArchitecture(const QString& architecture);

public Q_SLOTS:
    // The report document, built from fresh facts on every call.
    QJsonDocument getReport() const;
    void manageAttachments();
    void sendScreenshot();
    void sendDebugLog();
    void attachmentsUploadFinished(QList<QString> failed);

Q_SIGNALS:
    // The report was accepted and every attachment due has ended, well or not.
    void sendingComplete();
    // The report document was refused; the server's message, possibly empty.
    void sendingError(QString message);

private:
    QJsonObject userObject() const;
    QJsonObject deviceObject() const;
    QJsonObject applicationObject() const;

    QString m_userDescription;
    QString m_screenshotFile;
    QMap<QString, QVariant> m_currentView;
    QString m_reportId;
    bool m_includeDebugLog = false;
    QPointer<UploadCoordinator> m_coordinator;
    QString m_debugLogPath;
    bool m_sent = false;
};

} // namespace analytics
