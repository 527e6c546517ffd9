#include "analytics/analyticsmanager.h"

#include "account/analyticsbridge.h"
#include "account/apiv5manager.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticslog.h"
#include "analytics/dbexception.h"
#include "analytics/eventlistener.h"
#include "analytics/queueworker.h"
#include "foundation/buildsettings.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace analytics {

namespace {

const QString legacyQueueFile = QStringLiteral("andb.sqlite");

// The largest values the service may set: a year for the age of the oldest event,
// a million rows for the queue's counts, ten thousand events in one upload.
constexpr int kMaxCacheLife = 365 * 24 * 3600;
constexpr int kMaxQueueRows = 1000000;
constexpr int kMaxBatchRows = 10000;

QString legacyQueuePath()
{
    return pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(legacyQueueFile);
}

// The manager under construction on this thread, while its constructor runs.
thread_local AnalyticsManager* tBuilding = nullptr;

} // namespace

AnalyticsManager::AnalyticsManager(QObject* parent)
    : QObject(parent), m_categories(QStringLiteral("Base,Analytics").split(QLatin1Char(','))),
      m_serverUrl(QStringLiteral(PGR_ANALYTICS_URL))
{
    // What the construction sets going on this thread (the new-installation event and
    // the upload it may start, a queue check that switches analytics off) reaches the
    // manager through getInstance(): it finds this one, not a construction under way.
    tBuilding = this;
    m_starting = true;
    while (m_serverUrl.endsWith(QLatin1Char('/')))
        m_serverUrl.chop(1);
    const QDir workingDir = pgr::ResourceManager().getPagoraWorkingDir(false);
    const bool installed = QFile::exists(workingDir.absoluteFilePath(QStringLiteral("app_state")));

    // The last good configuration; a missing or broken file leaves the defaults.
    m_configFilePath = workingDir.absoluteFilePath(QStringLiteral("anconf.json"));
    QFile configFile(m_configFilePath);
    if (configFile.open(QIODevice::ReadOnly))
        updateConfig(QJsonDocument::fromJson(configFile.readAll()).object());

    m_network = new pgr::OfflineNetworkAccessManager(this);
    getListener();

    QueueWorker* worker = QueueWorker::getInstance();
    if (auto* listener = qobject_cast<EventListener*>(m_listener.data()))
        connect(worker, &QueueWorker::startSend, listener, &EventListener::eventsStartSend);
    worker->configure(m_postMaxEvents);
    worker->cleanQueue(m_cacheMaxEvents);
    if (!installed)
        m_listener->newInstall();

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &AnalyticsManager::checkConfig);
    m_refreshTimer->start(3600000);
    m_starting = false;
}

AnalyticsManager::~AnalyticsManager()
{
    AnalyticsBridge::setHandlers({});
}

void AnalyticsManager::installAccountHandlers()
{
    AnalyticsBridge::Handlers handlers;
    handlers.sendEvents = [] {
        QueueWorker* worker = QueueWorker::getInstance();
        QMetaObject::invokeMethod(
            worker, [worker] { worker->sendEvents(); }, Qt::QueuedConnection);
    };
    handlers.pointDbToUser = [](const QString& userName) {
        QMetaObject::invokeMethod(
            QueueWorker::getInstance(), [userName] { AnalyticsDb::getInstance()->pointDbToUser(userName); },
            Qt::QueuedConnection);
    };
    handlers.login = [](const QString& userName, const QString& extra) {
        if (IEventListener* listener = Globals::listener)
            QMetaObject::invokeMethod(
                listener, [listener, userName, extra] { listener->login(userName, extra); }, Qt::QueuedConnection);
        else
            qCInfo(pgr::lcAnalytics) << "no analytics listener, login of" << userName << "not recorded";
    };
    AnalyticsBridge::setHandlers(std::move(handlers));
}

std::atomic<AnalyticsManager*> AnalyticsManager::s_instance{nullptr};

AnalyticsManager* AnalyticsManager::getInstance(QObject* parent)
{
    if (AnalyticsManager* manager = s_instance.load(std::memory_order_acquire))
        return manager;
    // The constructor's own calls, on the thread that builds it.
    if (tBuilding)
        return tBuilding;
    // Another thread asking meanwhile waits for the manager to be whole.
    static QMutex creation;
    QMutexLocker lock(&creation);
    if (AnalyticsManager* manager = s_instance.load(std::memory_order_acquire))
        return manager;
    auto* manager = new AnalyticsManager(parent);
    tBuilding = nullptr;
    s_instance.store(manager, std::memory_order_release);
    return manager;
}

IEventListener* AnalyticsManager::getListener()
{
    if (!m_listener) {
        m_listener = EventListener::getInstance(this);
        configureListener();
    }
    return m_listener;
}

void AnalyticsManager::configureListener()
{
    if (auto* listener = qobject_cast<EventListener*>(m_listener.data()))
        listener->configure(m_enabled, getCategories(), m_cacheMinEvents, m_cacheMaxLife, m_cacheMaxEvents,
                            m_cacheFreeUpRows);
}

void AnalyticsManager::setListener(IEventListener* listener)
{
    // The shared event listener stays: EventListener::getInstance() goes on handing it out.
    if (m_listener && m_listener != listener && !qobject_cast<EventListener*>(m_listener.data()))
        m_listener->deleteLater();
    m_listener = listener;
    if (listener)
        listener->setParent(this);
}

QThread* AnalyticsManager::moveToAnalyticsThread()
{
    if (thread() != QThread::currentThread() || thread()->objectName() == QLatin1String("analytics"))
        return thread();
    auto* analyticsThread = new QThread();
    analyticsThread->setObjectName(QStringLiteral("analytics"));
    // The calling thread is done with the queue: the analytics thread registers its
    // own connections on first use.
    AnalyticsDb::getInstance()->handOver();
    QueueWorker::getInstance()->moveToThread(analyticsThread);
    moveToThread(analyticsThread);
    analyticsThread->start();
    analyticsThread->setPriority(QThread::LowestPriority);
    // The thread ends with the application.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AnalyticsManager::stopAnalyticsThread,
                     Qt::DirectConnection);
    return analyticsThread;
}

void AnalyticsManager::stopAnalyticsThread()
{
    QThread* analyticsThread = thread();
    if (analyticsThread == QThread::currentThread() || !analyticsThread->isRunning())
        return;
    QMetaObject::invokeMethod(
        QueueWorker::getInstance(),
        [] {
            QueueWorker::getInstance()->commitSaves();
            AnalyticsDb::getInstance()->handOver();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    analyticsThread->wait();
}

bool AnalyticsManager::externalAnalyticsDBExists()
{
    return QFile::exists(legacyQueuePath());
}

void AnalyticsManager::deleteExternalAnalyticsDB()
{
    qCInfo(pgr::lcAnalytics) << "Executing deleteExternalAnalyticsDB Migration";
    // Queued: start-up asks on the GUI thread, before the manager moves to its own
    // thread, where the batch is then sent and answered.
    QMetaObject::invokeMethod(
        this, [this] { drainLegacyQueue(true); }, Qt::QueuedConnection);
}

void AnalyticsManager::drainLegacyQueue(bool mayWait)
{
    const QString path = legacyQueuePath();
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto disarm = [connections] {
        for (const QMetaObject::Connection& connection : std::as_const(*connections))
            QObject::disconnect(connection);
        connections->clear();
    };
    QueueWorker* worker = QueueWorker::getInstance();
    if (worker->isWorking()) {
        // A batch of the user's queue is under way (a sign-in's upload): the legacy
        // file has events still, and its turn comes once that batch is answered.
        if (!mayWait) {
            qCInfo(pgr::lcAnalytics) << "analytics queue still busy: the legacy queue" << path
                                     << "waits for the next start";
            return;
        }
        const auto retry = [this, disarm] {
            disarm();
            drainLegacyQueue(false);
        };
        connections->append(connect(this, &AnalyticsManager::analyticsEventsSentSuccessfully, this, retry));
        connections->append(connect(this, &AnalyticsManager::analyticsEventsSentFailed, this, retry));
        return;
    }
    // Whichever outcome comes first disarms both; a failed batch was freed in the
    // legacy file already, which stays for the next start.
    connections->append(connect(this, &AnalyticsManager::analyticsEventsSentSuccessfully, this, [this, path, disarm] {
        disarm();
        removeDbAtPath(path);
    }));
    connections->append(connect(this, &AnalyticsManager::analyticsEventsSentFailed, this, [disarm] { disarm(); }));
    if (!worker->sendEvents(path)) {
        // The worker was idle: nothing in the file can be sent.
        disarm();
        removeDbAtPath(path);
    }
}

bool AnalyticsManager::removeDbAtPath(const QString& path)
{
    AnalyticsDb::getInstance()->closeDbAtPath(path);
    const bool removed = QFile::remove(path);
    for (const QString& suffix : AnalyticsDb::companionSuffixes())
        QFile::remove(path + suffix);
    qCInfo(pgr::lcAnalytics).noquote() << QStringLiteral("deleteExternalAnalyticsDB db deletion outcome: %1")
                                              .arg(removed ? QLatin1String("true") : QLatin1String("false"));
    return removed;
}

void AnalyticsManager::checkConfig()
{
    // The user name and the device id are query values, encoded as such.
    QUrl url(QStringLiteral("%1/%2").arg(getServerUrl(), QStringLiteral("api/config")));
    const QString user = Globals::apiManager ? Globals::apiManager->lastUser() : QStringLiteral("anonymous");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userid"), QString::fromLatin1(QUrl::toPercentEncoding(user)));
    query.addQueryItem(QStringLiteral("deviceid"), QString::fromLatin1(QUrl::toPercentEncoding(getMachineId())));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, getUserAgent());
    // The query carries the device id, which stays out of the log that problem reports attach.
    qCInfo(pgr::lcAnalytics).noquote() << "Refreshing analytics configuration" << url.toString(QUrl::RemoveQuery);
    m_network->setOffline(pgr::NAMSingleton::getInstance()->isOfflineMode());
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onConfigFinished(reply); });
}

void AnalyticsManager::onConfigFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(pgr::lcAnalytics).noquote() << "ANALYTICS CONFIG FAILED: " + QString::fromUtf8(reply->readAll());
        Q_EMIT configFailed();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject config = document.object();
    if (config.isEmpty()) {
        qCWarning(pgr::lcAnalytics) << "ANALYTICS CONFIG RESPONSE IS EMPTY";
        return;
    }
    updateConfig(config);
    updateConfigFileFromJsonDoc(QJsonDocument(keptConfig(config)));
    configureListener();
    QueueWorker::getInstance()->configure(m_postMaxEvents);
    Q_EMIT configUpdated();
}

namespace {

// The thresholds of a configuration reply, in the order they are applied.
constexpr const char* kThresholdKeys[] = {"cache_max_life", "cache_max_events", "cache_min_events", "cacheFreeUpRows",
                                          "post_max_events"};

} // namespace

QJsonObject AnalyticsManager::keptConfig(QJsonObject config) const
{
    const int kept[] = {m_cacheMaxLife, m_cacheMaxEvents, m_cacheMinEvents, m_cacheFreeUpRows, m_postMaxEvents};
    for (std::size_t i = 0; i < std::size(kThresholdKeys); ++i) {
        const QLatin1String key(kThresholdKeys[i]);
        if (config.contains(key))
            config.insert(key, kept[i]);
    }
    return config;
}

void AnalyticsManager::updateConfig(const QJsonObject& config)
{
    if (config.isEmpty())
        return;
    m_enabled = config.value(QStringLiteral("analytics")) == QJsonValue(QStringLiteral("true"));
    // Only a whole number within its range replaces a threshold. The reply is kept
    // for every later start, and a count of zero or less (or one past an int) would
    // empty the queue at each start, send nothing while it grows, or send all of it
    // in one upload.
    const auto threshold = [&config](const char* key, int& value, int most) {
        const QJsonValue given = config.value(QLatin1String(key));
        if (!given.isDouble())
            return;
        const double number = given.toDouble();
        if (number != std::floor(number))
            return;
        if (number < 1 || number > most) {
            qCWarning(pgr::lcAnalytics) << "analytics configuration:" << key << number << "out of range 1 to" << most
                                        << "- kept" << value;
            return;
        }
        value = int(number);
    };
    int* const values[] = {&m_cacheMaxLife, &m_cacheMaxEvents, &m_cacheMinEvents, &m_cacheFreeUpRows, &m_postMaxEvents};
    const int most[] = {kMaxCacheLife, kMaxQueueRows, kMaxQueueRows, kMaxQueueRows, kMaxBatchRows};
    for (std::size_t i = 0; i < std::size(kThresholdKeys); ++i)
        threshold(kThresholdKeys[i], *values[i], most[i]);
    QStringList categories;
    const QJsonArray listed = config.value(QStringLiteral("categories")).toArray();
    for (const QJsonValue& category : listed)
        categories.append(category.toString());
    QMutexLocker lock(&m_mutex);
    m_categories = categories;
}

void AnalyticsManager::updateConfigFileFromJsonDoc(const QJsonDocument& document)
{
    QFile file(m_configFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(pgr::lcAnalytics) << "analytics configuration not written to" << m_configFilePath;
        return;
    }
    file.write(document.toJson(QJsonDocument::Indented));
}

void AnalyticsManager::checkPagoraVersion(const QString& previousVersion)
{
    const QString version = getPackageVersion();
    qCDebug(pgr::lcAnalytics).noquote() << previousVersion << " vs " << version;
    if (previousVersion != version)
        getListener()->appUpdate(previousVersion, version);
}

void AnalyticsManager::sendEventQueue(const QString& body)
{
    QueueWorker* worker = QueueWorker::getInstance();
    if (body.isEmpty()) {
        worker->setWorkingStatus(false);
        return;
    }
    if (m_starting) {
        // A batch the construction made due (its new-installation event) leaves once
        // the manager's event loop turns: after start-up has set the service's address
        // and moved the manager to its thread. The worker stays busy meanwhile, so the
        // batch and its file stay as they were locked.
        QMetaObject::invokeMethod(
            this, [this, body] { sendEventQueue(body); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(QUrl(QStringLiteral("%1/%2").arg(getServerUrl(), QStringLiteral("api/collect"))));
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, getUserAgent());
    // A redirect answers the upload (Qt would follow it and post again).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A service that never answers would hold the batch, and every later one, for
    // ever: past the limit the upload fails and its rows go back to the queue.
    request.setTransferTimeout(m_uploadTimeoutMs);
    // The rows lie in the file they were locked in: the answer is applied there.
    const QString dbPath = worker->batchDbPath();
    // The uploads have their own manager (it lives on this thread), under the
    // program's offline switch all the same: offline, the batch fails at once and
    // its rows wait in the queue.
    m_network->setOffline(pgr::NAMSingleton::getInstance()->isOfflineMode());
    QNetworkReply* reply = m_network->post(request, body.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply, dbPath] { onSendFinished(reply, dbPath); });
}

void AnalyticsManager::onSendFinished(QNetworkReply* reply, const QString& dbPath)
{
    QueueWorker* worker = QueueWorker::getInstance();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(pgr::lcAnalytics) << "analytics upload failed:" << reply->errorString();
        worker->on_eventsSentError(dbPath);
        Q_EMIT analyticsEventsSentFailed();
    } else {
        worker->on_eventsSent(dbPath);
        Q_EMIT analyticsEventsSentSuccessfully();
    }
    reply->deleteLater();
}

void AnalyticsManager::setEnabled(bool enabled)
{
    m_enabled = enabled;
    configureListener();
    Q_EMIT configUpdated();
}

QString AnalyticsManager::getServerUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverUrl;
}

void AnalyticsManager::setServerUrl(const QString& url)
{
    QMutexLocker lock(&m_mutex);
    m_serverUrl = url;
}

QStringList AnalyticsManager::getCategories() const
{
    QMutexLocker lock(&m_mutex);
    return m_categories;
}

void AnalyticsManager::logDbError(const DbException& error)
{
    qCWarning(pgr::lcAnalytics).noquote() << "Query not went successfully: " + error.message();
}

} // namespace analytics
