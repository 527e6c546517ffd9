#include "analytics/analyticsmanager.h"

#include "analytics/eventlistener.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace analytics {

namespace {
const QString analyticsQueueFile = QStringLiteral("andb.sqlite");
} // namespace

AnalyticsManager::AnalyticsManager(QObject* parent) : QObject(parent) {}

AnalyticsManager* AnalyticsManager::getInstance(QObject* parent)
{
    static AnalyticsManager* manager = new AnalyticsManager(parent);
    return manager;
}

IEventListener* AnalyticsManager::getListener()
{
    if (!m_listener)
        m_listener = new EventListener(this);
    return m_listener;
}

void AnalyticsManager::setListener(IEventListener* listener)
{
    if (m_listener && m_listener != listener)
        m_listener->deleteLater();
    m_listener = listener;
    if (listener)
        listener->setParent(this);
}

bool AnalyticsManager::externalAnalyticsDBExists()
{
    return QFile::exists(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(analyticsQueueFile));
}

void AnalyticsManager::deleteExternalAnalyticsDB()
{
    qInfo() << "Executing deleteExternalAnalyticsDB Migration";
    const QString path = pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(analyticsQueueFile);
    // No sender of queued events exists yet: nothing of the legacy queue can go out.
    if (QFile::exists(path) && !QFile::remove(path))
        qWarning() << "cannot remove the legacy analytics queue" << path;
}

void AnalyticsManager::checkConfig()
{
    qDebug() << "analytics configuration: the analytics service is not available yet, defaults in force";
    Q_EMIT configUpdated();
}

void AnalyticsManager::checkPagoraVersion(const QString& previousVersion)
{
    const QString version = getPackageVersion();
    qDebug() << previousVersion << " vs " << version;
    if (previousVersion != version)
        getListener()->appUpdate(previousVersion, version);
}

AnalyticsDb::AnalyticsDb() = default;

AnalyticsDb* AnalyticsDb::getInstance()
{
    static AnalyticsDb db;
    return &db;
}

void AnalyticsDb::pointDbToUser(const QString& userName)
{
    m_path = pgr::ResourceManager().getPagoraUserHome(userName).absoluteFilePath(analyticsQueueFile);
}

void AnalyticsDb::healthCheck()
{
    if (m_path.isEmpty() || !QFile::exists(m_path))
        return;
    const QString connection = QStringLiteral("analytics_health_check");
    bool healthy = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(m_path);
        if (db.open()) {
            QSqlQuery query(db);
            healthy = query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() &&
                      query.value(0).toString() == QLatin1String("ok");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (healthy)
        return;
    qWarning() << "analytics queue damaged, starting it afresh:" << m_path;
    if (!QFile::remove(m_path))
        qWarning() << "cannot remove the damaged analytics queue" << m_path;
}

} // namespace analytics
