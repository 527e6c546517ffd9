#pragma once

// The cloud states and the user files on the publisher's REST API for the
// stand-in server, as the service answers them:
//
// - GET "saves/": {"saves": [{"state_id", "title", "created_at", "updated_at"}]};
// - GET "saves/<id>": {"last_sync": "<seconds>", "save": {...}} (404 with a
//   "message" for an unknown state);
// - PUT "saves/<id>": stores the document's "save" (the title and creation time
//   of a new state come from it; with "X-HTTP-Method-Override: PATCH" the state
//   must exist) and answers {"last_sync": "<seconds>"}, the state's new update
//   time; a body that is no JSON object answers 400 with a "message";
// - DELETE "saves/<id>": forgets the state ({}; 404 when unknown);
// - GET "resources/<id>": the file's bytes with its type (404 when unknown);
// - PUT "resources/<id>": stores the body and its Content-Type ({}).
//
//     StandInServer api;
//     StandInCloud cloud(api);
//     cloud.addState("s1", "Compiti", document);
//     cloud.closeUpload("r2");             // the upload of r2 is cut
//     cloud.cutDownloadOnce("c1", 10);     // the first download of c1 stops after 10 bytes
//     cloud.holdDownloads(true);           // downloads wait for releaseDownloads()
//
// Whatever a test needs beyond these it answers itself on the server (the route
// added last wins).

#include "tests/support/standinserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pgr::test {

class StandInCloud
{
public:
    // Answers below `base` ("/api/v5/") of `server`, which must outlive this object.
    explicit StandInCloud(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));

    // A state the server holds, with its "save" object.
    void addState(const QString& id, const QString& title, const QJsonObject& save = QJsonObject(),
                  const QDateTime& created = QDateTime(QDate(2024, 1, 10), QTime(8, 0), Qt::UTC),
                  const QDateTime& updated = QDateTime(QDate(2024, 1, 11), QTime(9, 30), Qt::UTC));
    // The answer to GET "saves/<id>" verbatim (any bytes), instead of the state.
    void setStateBody(const QString& id, const QByteArray& body);
    bool hasState(const QString& id) const { return m_states.contains(id); }
    QStringList stateIds() const;
    // The "save" object last stored for the state.
    QJsonObject save(const QString& id) const;
    // The "last_sync" the next successful PUT answers (then one more each time).
    void setNextLastSync(qint64 seconds) { m_nextLastSync = seconds; }

    void addResource(const QString& id, const QByteArray& bytes,
                     const QByteArray& contentType = "application/octet-stream");
    bool hasResource(const QString& id) const { return m_resources.contains(id); }
    QByteArray resource(const QString& id) const { return m_resources.value(id).bytes; }
    QByteArray resourceType(const QString& id) const { return m_resources.value(id).type; }
    // Every upload of the file is cut (the connection closes without an answer).
    void closeUpload(const QString& id) { m_closedUploads.insert(id); }
    void clearUploadSwitches() { m_closedUploads.clear(); }
    // The next download of the file announces its length, sends `sentBytes` and closes.
    void cutDownloadOnce(const QString& id, qint64 sentBytes) { m_cutDownloads.insert(id, sentBytes); }
    // While held, every download waits (answered by nothing) until releaseDownloads()
    // answers those waiting, in arrival order, each with its file as it is then.
    // The server's held answers serve these: a test holding other requests on the
    // same server releases them after these.
    void holdDownloads(bool hold) { m_holdDownloads = hold; }
    int heldDownloads() const { return int(m_heldDownloads.size()); }
    void releaseDownloads();

    // A "save" object that is well-formed JSON but whose values have the wrong
    // types: texts where lists of records are expected.
    static QJsonObject saveOfWrongTypes();

private:
    struct State
    {
        QString title;
        QDateTime created;
        QDateTime updated;
        QJsonObject save;
        QByteArray body;
        qint64 lastSync = 0;
    };
    struct Resource
    {
        QByteArray bytes;
        QByteArray type;
    };
    QString idOf(const RecordedRequest& request, const QString& endpoint) const;
    CannedAnswer putState(const RecordedRequest& request);
    CannedAnswer resourceAnswer(const QString& id);

    StandInServer& m_server;
    QString m_base;
    QHash<QString, State> m_states;
    QStringList m_order;
    QHash<QString, Resource> m_resources;
    QSet<QString> m_closedUploads;
    QHash<QString, qint64> m_cutDownloads;
    bool m_holdDownloads = false;
    QStringList m_heldDownloads;
    qint64 m_nextLastSync = 1700000000;
};

} // namespace pgr::test
