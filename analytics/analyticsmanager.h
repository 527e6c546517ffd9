#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class QJsonDocument;
class QNetworkReply;
class QThread;
class QTimer;

namespace pgr {
class OfflineNetworkAccessManager;
}

namespace analytics {

class DbException;
class IEventListener;

// The one analytics object of the process: it holds the analytics settings, owns
// the event listener, posts the queue worker's batches to the analytics service
// ("api/collect") and hands each outcome back to the worker, and at start-up drains
// a legacy queue left in the working folder and compares the running version with
// the previous one.
//
// Start-up creates it on the GUI thread and then moves it, with the queue worker,
// to the analytics thread (moveToAnalyticsThread()); from then on other threads
// reach it through queued calls only.
//
// The settings come from the analytics service ("api/config", asked at every
// showing of the main window and every hour); the last good reply is kept in
// "anconf.json" of the working folder and applied again at the next start.
class AnalyticsManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use with `parent` (start-up passes none); lives until exit.
    // What the construction itself calls (the listener's new-installation event, the
    // queue's checks, the worker's upload) finds the manager being built here; an
    // upload asked for then is posted once the manager's event loop turns.
    static AnalyticsManager* getInstance(QObject* parent = nullptr);
    ~AnalyticsManager() override;

    // Sign-in and sign-out reach the queue through the account side's bridge
    // (AnalyticsBridge): what is pending leaves first, then the queue moves to the
    // next user's file, both queued, in this order, to the queue's thread; a sign-in
    // is recorded by the configured listener, on its thread. Installed by the
    // program's start; the manager's destruction removes them.
    static void installAccountHandlers();

    // The listener, created on first use as the manager's child.
    IEventListener* getListener();
    // Replaces the listener (tests record the events); the manager takes it as a child.
    void setListener(IEventListener* listener);

    // Whether the working folder holds the legacy analytics queue "andb.sqlite".
    static bool externalAnalyticsDBExists();
    // Sends one batch of the legacy queue and deletes the file once it is delivered
    // (at once when nothing can be sent). While a batch of the user's queue is under
    // way, the legacy one is sent after it. The work runs on the manager's thread,
    // once its event loop turns.
    void deleteExternalAnalyticsDB();
    // Deletes the queue file at `path` with its SQLite companions.
    bool removeDbAtPath(const QString& path);

    // Starts the thread "analytics" at the lowest priority and moves the manager and
    // the queue worker to it; the store's connections of the calling thread are
    // handed over. The thread stops when the application quits.
    QThread* moveToAnalyticsThread();
    // Commits what the queue holds, lets go of its connections and ends the analytics
    // thread (the application's end calls it); the objects stay, idle.
    void stopAnalyticsThread();

    QStringList getCategories() const;
    // Applies the keys of a configuration reply to the settings (not to the listener).
    void updateConfig(const QJsonObject& config);
    // Writes the configuration file (indented JSON).
    void updateConfigFileFromJsonDoc(const QJsonDocument& document);
    // `config` as it is kept for the next run: each threshold it names holds the value
    // in use, so that one the settings refused leaves the last good value, not the
    // refused one, for the next start.
    QJsonObject keptConfig(QJsonObject config) const;
    QString configFilePath() const { return m_configFilePath; }
    int cacheMaxLife() const { return m_cacheMaxLife; }
    int cacheMaxEvents() const { return m_cacheMaxEvents; }
    int cacheMinEvents() const { return m_cacheMinEvents; }
    int cacheFreeUpRows() const { return m_cacheFreeUpRows; }
    int postMaxEvents() const { return m_postMaxEvents; }
    // How long an upload may go without an answer before it counts as failed (ms).
    void setUploadTimeout(int milliseconds) { m_uploadTimeoutMs = milliseconds; }
    int uploadTimeout() const { return m_uploadTimeoutMs; }

public Q_SLOTS:
    void checkConfig();
    // Records an update event when `previousVersion` differs from the running one.
    void checkPagoraVersion(const QString& previousVersion);
    // Posts one batch body to the service; the outcome goes to the queue worker.
    void sendEventQueue(const QString& body);
    bool getEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QString getServerUrl() const;
    void setServerUrl(const QString& url);
    static void logDbError(const DbException& error);

Q_SIGNALS:
    // The configuration request failed (nothing changed).
    void configFailed();
    // Each time a configuration reply has been applied, or setEnabled() was called.
    void configUpdated();
    void analyticsEventsSentSuccessfully();
    void analyticsEventsSentFailed();

private:
    explicit AnalyticsManager(QObject* parent);
    void onSendFinished(QNetworkReply* reply, const QString& dbPath);
    // `mayWait`: whether a busy worker may be waited for (once) before giving up
    // until the next start.
    void drainLegacyQueue(bool mayWait);
    void onConfigFinished(QNetworkReply* reply);
    // Hands the settings to the listener.
    void configureListener();

    QPointer<IEventListener> m_listener;
    std::atomic<bool> m_enabled{false};
    int m_cacheMaxLife = 172800;
    int m_cacheMaxEvents = 1000;
    int m_cacheMinEvents = 100;
    int m_cacheFreeUpRows = 100;
    int m_postMaxEvents = 100;
    QStringList m_categories;
    mutable QMutex m_mutex; // the service address and the categories, read from other threads
    QString m_serverUrl;
    pgr::OfflineNetworkAccessManager* m_network = nullptr;
    QString m_configFilePath;
    QTimer* m_refreshTimer = nullptr;
    int m_uploadTimeoutMs = 60000;
    // Set while the constructor runs: an upload asked for then waits for the event loop.
    bool m_starting = false;

    static std::atomic<AnalyticsManager*> s_instance;
};

} // namespace analytics
