#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace analytics {

class IEventListener;

// The analytics manager as start-up and the main window use it: it owns the
// event listener, answers whether a legacy queue lies in the working folder, and
// compares the running version with the previous one. Start-up moves it (and with
// it the listener) to its own thread of the lowest priority; every other object
// reaches it through queued calls.
//
// The analytics service is not reached yet: checkConfig() applies no remote
// configuration and reports at once that the (default) configuration is in force.
class AnalyticsManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use with `parent` (start-up passes none); lives until exit.
    static AnalyticsManager* getInstance(QObject* parent = nullptr);

    // The listener, created on first use as the manager's child.
    IEventListener* getListener();
    // Replaces the listener (tests record the events); the manager takes it as a child.
    void setListener(IEventListener* listener);

    // Whether the working folder holds the legacy analytics queue "andb.sqlite".
    static bool externalAnalyticsDBExists();
    // Hands the legacy queue's events to the sender and removes the file; nothing
    // can be sent yet, so the file goes at once.
    void deleteExternalAnalyticsDB();

public Q_SLOTS:
    void checkConfig();
    // Records an update event when `previousVersion` differs from the running one.
    void checkPagoraVersion(const QString& previousVersion);

Q_SIGNALS:
    // Each time a configuration reply has been applied (on the manager's thread).
    void configUpdated();

private:
    explicit AnalyticsManager(QObject* parent);

    QPointer<IEventListener> m_listener;
};

// The analytics queue database of the current user ("andb.sqlite" in the user's
// folder), held once by the analytics code.
class AnalyticsDb
{
public:
    static AnalyticsDb* getInstance();

    // Points the queue at "andb.sqlite" of the user's folder.
    void pointDbToUser(const QString& userName);
    // Tests the queue file and starts it afresh when SQLite finds it damaged.
    void healthCheck();
    QString path() const { return m_path; }

private:
    AnalyticsDb();
    QString m_path;
};

} // namespace analytics
