/*
 * Builds a problem report as JSON, sends it through the shared API client and follows it with the
 * attachments due. send() starts the path: once the client says the document was accepted,
 * manageAttachments() registers the uploads with an UploadCoordinator and starts them, and their
 * outcomes are matched by report id and file path. When no upload is pending any more, the
 * coordinator's signal leads to attachmentsUploadFinished(), which emits sendingComplete(); a
 * refused document emits sendingError() instead. The medium source and the architecture override
 * are process-wide, so they act on every manager.
 */
#include "analytics/reportmanager.h"

#include "account/apiv5manager.h"
#include "analytics/analyticslog.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "foundation/texthelpers.h"
#include "foundation/version.h"
#include "userdata/statemeta.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSysInfo>

#include <memory>

namespace analytics {

namespace {

// One source shared by all managers, empty until setTransportMediumSource() fills it; while it is
// empty, connectionType() asks the platform.
ReportManager::MediumSource& mediumSource()
{
    static ReportManager::MediumSource source;
    return source;
}

// An empty text means no override; applicationObject() then takes the running architecture.
QString& cpuArchitectureOverride()
{
    static QString architecture;
    return architecture;
}

QNetworkInformation::TransportMedium platformMedium()
{
    // The backend is loaded by the first call that finds no instance. If no backend offers the
    // transport medium, the answer is Unknown, which connectionType() settles by the online state.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium))
        return QNetworkInformation::TransportMedium::Unknown;
    QNetworkInformation* information = QNetworkInformation::instance();
    return information ? information->transportMedium() : QNetworkInformation::TransportMedium::Unknown;
}

// These names are the coordinator's keys and also what the log line about undelivered attachments
// shows.
const QString kScreenshot = QStringLiteral("screenshot");
const QString kDebugLog = QStringLiteral("debuglog");

} // namespace

UploadCoordinator::UploadCoordinator(QObject* parent) : QObject(parent) {}

void UploadCoordinator::registerUpload(const QString& name)
{
    // A name is held once, so a single deregisterUpload() ends it even if it was registered twice.
    if (!m_pendingUploads.contains(name))
        m_pendingUploads.append(name);
}

void UploadCoordinator::deregisterUpload(const QString& name, bool succeeded)
{
    // A repeated outcome for a name that has already ended stops here, so it can neither add a
    // second failure nor emit the finished signal again.
    if (!m_pendingUploads.removeOne(name))
        return;
    if (!succeeded)
        m_failedUploads.append(name);
    // With both attachments registered, a failed screenshot leaves "debuglog" pending and emits
    // nothing; the log's success then empties the list and emits with only "screenshot" as failed.
    if (m_pendingUploads.isEmpty())
        Q_EMIT uploadConnectionsFinished(m_failedUploads);
}

// The id is made here, so reportId() is valid before send() and stays the same for the document
// and its attachments.
ReportManager::ReportManager(const QString& description, const QMap<QString, QVariant>& currentView,
                             const QString& screenshotFile, bool includeDebugLog, QObject* parent)
    : QObject(parent), m_userDescription(description), m_screenshotFile(screenshotFile), m_currentView(currentView),
      m_reportId(pgr::Model::newPgrId()), m_includeDebugLog(includeDebugLog)
{
}

// Passing an empty function brings back the platform lookup.
void ReportManager::setTransportMediumSource(MediumSource source)
{
    mediumSource() = std::move(source);
}

void ReportManager::setCpuArchitecture(const QString& architecture)
{
    cpuArchitectureOverride() = architecture;
}

void ReportManager::send()
{
    ApiV5Manager* api = Globals::apiManager;
    // Without an API client nothing is marked as sent, so a later call can still send the report.
    if (m_sent || !api)
        return;
    m_sent = true;
    // The API client's answers name their report: another report in flight is not ours.
    connect(api, &ApiV5Manager::reportAnswered, this, [this](const QString& id, bool accepted, const QString& message) {
        if (id != m_reportId)
            return;
        if (accepted)
            manageAttachments();
        else
            Q_EMIT sendingError(message);
    });
    // The handler is connected before this call, so an answer that arrives during the call is
    // still heard.
    api->sendReport(m_reportId, getReport());
}

QJsonObject ReportManager::userObject() const
{
    QString userName;
    QString role;
    int myoUserId = 0;
    // A user row that cannot be read must not stop the report: whatever was not read before the
    // throw keeps its default from above.
    try {
        const pgr::User user = pgr::User().findById(1);
        userName = user.getCredentialUserName();
        role = user.getUserRole();
        myoUserId = user.getMyoUserID();
    } catch (...) {
        qCWarning(pgr::lcAnalytics) << "problem report: no user row 1, the user's facts are left empty";
    }
    return QJsonObject{{QStringLiteral("active_cloud_state_id"), currentCloudStateId()},
                       {QStringLiteral("username"), userName},
                       {QStringLiteral("number_of_books"), int(pgr::Volume().findAllVisibles().size())},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("myo_userID"), myoUserId}};
}

QJsonObject ReportManager::deviceObject() const
{
    const bool online = Globals::apiManager && Globals::apiManager->online();
    return QJsonObject{
        {QStringLiteral("platform"), QStringLiteral("desktop")},
        {QStringLiteral("operating_system"), QSysInfo::prettyProductName()},
        {QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("model"), QString()},
        {QStringLiteral("ram"), humanReadableBytes(getTotalRam())},
        {QStringLiteral("available_disk_space"),
         humanReadableBytes(freeDiskSpace(pgr::ResourceManager().getPagoraWorkingDir(false)))},
        {QStringLiteral("connection_status"), online ? QStringLiteral("online") : QStringLiteral("offline")},
        {QStringLiteral("connection_type"), connectionType()},
        {QStringLiteral("is_power_save_mode_active"), false}};
}

QJsonObject ReportManager::applicationObject() const
{
    const QString architecture =
        cpuArchitectureOverride().isEmpty() ? QSysInfo::currentCpuArchitecture() : cpuArchitectureOverride();
    // The fallback for the page cache size depends on the architecture: "1" on i386, "6" on every
    // other one, the override included.
    const QString fallback = architecture == QLatin1String("i386") ? QStringLiteral("1") : QStringLiteral("6");
    // A stored text that is not a number gives 0.
    const int cacheSize =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::pageCacheMaxSize), fallback).toInt();
    return QJsonObject{{QStringLiteral("version_number"), getPackageVersion()},
                       {QStringLiteral("current_view"), QJsonObject::fromVariantMap(m_currentView)},
                       {QStringLiteral("page_cache_max_size"), cacheSize}};
}

QJsonDocument ReportManager::getReport() const
{
    const QJsonObject report{{QStringLiteral("id"), m_reportId},
                             {QStringLiteral("message"), m_userDescription},
                             {QStringLiteral("user"), userObject()},
                             {QStringLiteral("device"), deviceObject()},
                             {QStringLiteral("application"), applicationObject()}};
    const QJsonDocument document(report);
    qCDebug(pgr::lcAnalytics).noquote() << document.toJson(QJsonDocument::Compact);
    return document;
}

QString ReportManager::currentCloudStateId() const
{
    // The first state marked current wins; with none marked the id is empty.
    for (const pgr::StateMeta& state : pgr::StateMeta().findAll()) {
        if (state.isCurrent())
            return state.getPgrId();
    }
    return QString();
}

QString ReportManager::connectionType() const
{
    const QNetworkInformation::TransportMedium medium = mediumSource() ? mediumSource()() : platformMedium();
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInformation::TransportMedium::WiFi:
        return QStringLiteral("wifi");
    case QNetworkInformation::TransportMedium::Cellular:
        return QStringLiteral("cellular");
    case QNetworkInformation::TransportMedium::Unknown:
        // A bearer of no stated kind that carries us online counted as a wired one.
        return Globals::apiManager && Globals::apiManager->online() ? QStringLiteral("ethernet") : QString();
    // Other media, such as Bluetooth, give an empty text even while online, unlike Unknown above.
    default:
        return QString();
    }
}

QString ReportManager::getLoginTypeFromFromInt(int kind)
{
    // The numbers are not contiguous: 2 gives an empty text, like any other unlisted value.
    switch (kind) {
    case 0:
        return QStringLiteral("pagora");
    case 1:
        return QStringLiteral("orvessa");
    case 3:
        return QStringLiteral("vorsa_digitale");
    default:
        return QString();
    }
}

void ReportManager::manageAttachments()
{
    const bool screenshotDue = !m_screenshotFile.isEmpty();
    const bool logDue = m_includeDebugLog;
    // With nothing to upload no coordinator would ever signal the end, so completion is reported
    // directly.
    if (!screenshotDue && !logDue) {
        Q_EMIT sendingComplete();
        return;
    }
    m_coordinator = new UploadCoordinator(this);
    connect(m_coordinator, &UploadCoordinator::uploadConnectionsFinished, this,
            &ReportManager::attachmentsUploadFinished);
    // Both names are registered before either upload starts. If the screenshot ended during its
    // own send call while the log was not yet registered, the pending list would run empty and
    // completion would be reported too early.
    if (screenshotDue)
        m_coordinator->registerUpload(kScreenshot);
    if (logDue)
        m_coordinator->registerUpload(kDebugLog);
    // The attachments' outcomes name the report and the file.
    connect(Globals::apiManager, &ApiV5Manager::reportAttachmentFinished, this,
            [this](const QString& id, const QString& path, bool ok) {
                if (id != m_reportId || !m_coordinator)
                    return;
                // The emptiness checks keep an outcome with an empty path from matching an
                // attachment that has no path; m_debugLogPath stays empty until sendDebugLog() has
                // the archive.
                if (!m_screenshotFile.isEmpty() && path == m_screenshotFile)
                    m_coordinator->deregisterUpload(kScreenshot, ok);
                else if (!m_debugLogPath.isEmpty() && path == m_debugLogPath)
                    m_coordinator->deregisterUpload(kDebugLog, ok);
            });
    if (screenshotDue)
        sendScreenshot();
    if (logDue)
        sendDebugLog();
}

void ReportManager::sendScreenshot()
{
    if (m_screenshotFile.isEmpty() || !Globals::apiManager)
        return;
    Globals::apiManager->sendReportScreenshot(m_reportId, m_screenshotFile);
}

void ReportManager::sendDebugLog()
{
    if (!m_includeDebugLog || !Globals::apiManager)
        return;
    const std::unique_ptr<QFile> archive(getTraceBackZipData());
    // Stored before the upload starts, because the outcome handler recognises the log by this
    // path.
    m_debugLogPath = QFileInfo(*archive).absoluteFilePath();
    Globals::apiManager->sendReportDebugLog(m_reportId, m_debugLogPath);
    // The upload reads through the handle the API client opened: the archive of the
    // log as it stood at sending goes, and nothing stays behind.
    archive->remove();
}

void ReportManager::attachmentsUploadFinished(QList<QString> failed)
{
    // Undelivered attachments are only logged. The document itself was accepted, so the report
    // still counts as complete.
    if (!failed.isEmpty())
        qCInfo(pgr::lcAnalytics) << "problem report" << m_reportId << "sent; attachments not delivered:" << failed;
    Q_EMIT sendingComplete();
}

} // namespace analytics
