#pragma once

#include "analytics/eventrow.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace analytics {

// Between the event listener and the queue: stores each event as a row, trims the
// queue, takes a batch of rows under this run's lock id, builds its request and
// hands it to the analytics manager, then deletes the batch (delivered) or frees
// it for a later one (failed). When delivered rows cannot be deleted it switches
// analytics off and reports the fault to the report service.
//
// Created on the GUI thread at start-up, it moves with the manager to the analytics
// thread; from then on other threads reach it through queued calls only.
class QueueWorker : public QObject
{
    Q_OBJECT

public:
    static QueueWorker* getInstance(QObject* parent = nullptr);
    // This run's lock id: a new UUID whose braces are single quotes, made once.
    static QString processLockId();

    // Saves arriving together share one commit (made by commitSaves(), posted after
    // the first of them); every other operation commits what is pending first, but
    // for a send from the queue in use, whose batch is locked within the same commit.
    // True means taken into the open group: a failed commit fails every save of the
    // group, which savesCommitted(false) reports, and none of them is stored.
    Q_INVOKABLE bool saveEvent(const QString& category, const QString& event, const QString& payload);
    int countUnlocked();
    qint64 getOldestTimestamp();
    void configure(int postMaxEvents);
    void setWorkingStatus(bool working);
    bool isWorking() const { return m_working; }
    int cleanQueue(int maxRows);
    void sendSelectedEvents(const QList<int>& ids);
    bool sendEventsIfNotEmpty();
    static QJsonObject buildRequestStub();
    QString buildRequestBody();
    // Builds the database-error report and PUTs it to the report service, on the
    // GUI thread (where the session and the shared network manager live).
    void sendDbErrorEmail(const QString& traceback, const QString& message);

    QString lockId() const { return m_lockId; }
    int postMaxEvents() const { return m_postMaxEvents; }
    // The queue file the batch under way was taken from.
    QString batchDbPath() const { return m_batchDbPath; }

    // The text mixed into the request fingerprint (the build's, unless replaced).
    static void setFingerprintText(const QByteArray& text);

public Q_SLOTS:
    bool sendEvents(const QString& dbPath = QString());
    void on_eventsSent(const QString& dbPath);
    void on_eventsSentError(const QString& dbPath);
    // Commits the saves made since the last commit; a failed commit is a failed save.
    void commitSaves();

Q_SIGNALS:
    void startSend(int count);
    // After the saves pending since the last commit are stored (or not).
    void savesCommitted(bool stored);

private:
    explicit QueueWorker(QObject* parent);
    // Commits pending saves before an operation that is not a save.
    void settleSaves();
    // Commits the pending saves (savesCommitted() tells): false when the commit failed.
    bool storePendingSaves();

    bool m_working = false;
    bool m_commitPosted = false;
    QList<EventRow> m_batch;
    QString m_batchDbPath;
    int m_postMaxEvents = 100;
    QString m_lockId;
};

} // namespace analytics
