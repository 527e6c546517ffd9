#include "tests/support/standincloud.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pgr::test {

namespace {

CannedAnswer standInCloudMessage(int status, const QString& message)
{
    return CannedAnswer::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

} // namespace

StandInCloud::StandInCloud(StandInServer& server, const QString& base) : m_server(server), m_base(base)
{
    const QString saves = m_base + QStringLiteral("saves/*");
    const QString resources = m_base + QStringLiteral("resources/*");
    m_server.route("GET", saves, [this](const RecordedRequest& request) {
        const QString id = idOf(request, QStringLiteral("saves"));
        // Checked before the lookup because operator[] on a QHash inserts a blank entry for a
        // missing key, which would make the unknown state exist from then on.
        if (!m_states.contains(id))
            return standInCloudMessage(404, QStringLiteral("State not found"));
        const State& state = m_states[id];
        // Null, not empty, means that no verbatim body was set: an empty but non-null body is
        // still served as it is.
        if (!state.body.isNull())
            return CannedAnswer::raw(state.body, "application/json");
        return CannedAnswer::json(QJsonObject{{QStringLiteral("last_sync"), QString::number(state.lastSync)},
                                              {QStringLiteral("save"), state.save}});
    });
    m_server.route("PUT", saves, [this](const RecordedRequest& request) { return putState(request); });
    m_server.route("DELETE", saves, [this](const RecordedRequest& request) {
        const QString id = idOf(request, QStringLiteral("saves"));
        if (!m_states.remove(id))
            return standInCloudMessage(404, QStringLiteral("State not found"));
        // Keeps m_order in step with m_states; an id left here would be listed again, as the
        // list's operator[] would create a blank state for it.
        m_order.removeAll(id);
        return CannedAnswer::json(QJsonObject());
    });
    // The list: after "saves/*", so that it wins for "saves/".
    m_server.route("GET", m_base + QStringLiteral("saves/"), [this](const RecordedRequest&) {
        QJsonArray list;
        for (const QString& id : std::as_const(m_order)) {
            const State& state = m_states[id];
            list.append(QJsonObject{{QStringLiteral("state_id"), id},
                                    {QStringLiteral("title"), state.title},
                                    {QStringLiteral("created_at"), state.created.toString(Qt::ISODate)},
                                    {QStringLiteral("updated_at"), state.updated.toString(Qt::ISODate)}});
        }
        return CannedAnswer::json(QJsonObject{{QStringLiteral("saves"), list}});
    });
    m_server.route("GET", resources, [this](const RecordedRequest& request) {
        const QString id = idOf(request, QStringLiteral("resources"));
        // Only the id is kept, so whether the file exists, and what it holds, is decided at
        // release and not on arrival.
        if (m_holdDownloads) {
            m_heldDownloads.append(id);
            return CannedAnswer::held();
        }
        return resourceAnswer(id);
    });
    m_server.route("PUT", resources, [this](const RecordedRequest& request) {
        const QString id = idOf(request, QStringLiteral("resources"));
        // Comes before the insert, so a cut upload leaves the earlier file, or its absence,
        // untouched.
        if (m_closedUploads.contains(id))
            return CannedAnswer::closeConnection();
        m_resources.insert(id, {request.body, request.header("Content-Type")});
        return CannedAnswer::json(QJsonObject{{QStringLiteral("id"), id}});
    });
}

CannedAnswer StandInCloud::resourceAnswer(const QString& id)
{
    if (!m_resources.contains(id))
        return standInCloudMessage(404, QStringLiteral("Resource not found"));
    const Resource& file = m_resources[id];
    // take() removes the switch, so just one download is cut and the next is whole. With 10 set
    // for a file of 4000 bytes, 10 are sent while 4000 are announced. An unknown file has already
    // answered 404 above and leaves its switch waiting.
    if (m_cutDownloads.contains(id)) {
        const qint64 sent = m_cutDownloads.take(id);
        return CannedAnswer::truncated(file.bytes.left(sent), file.bytes.size());
    }
    return CannedAnswer::raw(file.bytes, file.type);
}

void StandInCloud::releaseDownloads()
{
    while (!m_heldDownloads.isEmpty())
        m_server.releaseHeld(resourceAnswer(m_heldDownloads.takeFirst()), 1);
}

QJsonObject StandInCloud::saveOfWrongTypes()
{
    return QJsonObject{{QStringLiteral("state_id"), QStringLiteral("s-wrong")},
                       {QStringLiteral("books"), QStringLiteral("9788800000001")},
                       {QStringLiteral("crops"), QStringLiteral("clip")},
                       {QStringLiteral("units"), QStringLiteral("U1")},
                       {QStringLiteral("maps"), QStringLiteral("m1")},
                       {QStringLiteral("favourites_books"), QStringLiteral("9788800000001")}};
}

QString StandInCloud::idOf(const RecordedRequest& request, const QString& endpoint) const
{
    // Skips the base, the endpoint and the slash after it: with "/api/v5/" (8) and "saves" (5),
    // mid(14) turns "/api/v5/saves/s1" into "s1".
    return request.path.mid(m_base.size() + endpoint.size() + 1);
}

CannedAnswer StandInCloud::putState(const RecordedRequest& request)
{
    const QString id = idOf(request, QStringLiteral("saves"));
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    // A body that does not parse gives a null document, which is no object either, so both cases
    // answer 400 before anything is stored.
    if (!document.isObject() || !document.object().value(QStringLiteral("save")).isObject())
        return standInCloudMessage(400, QStringLiteral("Invalid state"));
    const bool update = request.header("X-HTTP-Method-Override") == "PATCH";
    if (update && !m_states.contains(id))
        return standInCloudMessage(404, QStringLiteral("State not found"));
    const QJsonObject save = document.object().value(QStringLiteral("save")).toObject();
    // Title and creation time are taken only here; a later PUT replaces the "save" but leaves the
    // listed title and date as they were.
    if (!m_states.contains(id)) {
        State fresh;
        fresh.title = save.value(QStringLiteral("title")).toString();
        fresh.created = QDateTime::fromString(save.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
        m_states.insert(id, fresh);
        m_order.append(id);
    }
    State& state = m_states[id];
    state.save = save;
    // Back to null, so that the next GET answers the stored "save" and no longer a body from
    // setStateBody().
    state.body = QByteArray();
    // The listed update time is made from the same number, so both agree. From 1700000000, the
    // first PUT answers that and the second 1700000001; a refused PUT uses up no number.
    state.lastSync = m_nextLastSync++;
    state.updated = QDateTime::fromSecsSinceEpoch(state.lastSync, Qt::UTC);
    return CannedAnswer::json(QJsonObject{{QStringLiteral("last_sync"), QString::number(state.lastSync)}});
}

void StandInCloud::addState(const QString& id, const QString& title, const QJsonObject& save, const QDateTime& created,
                            const QDateTime& updated)
{
    State state;
    state.title = title;
    state.created = created;
    state.updated = updated;
    state.save = save;
    state.lastSync = updated.toSecsSinceEpoch();
    // An id already known keeps its place in the list, while its state is replaced whole, verbatim
    // body included.
    if (!m_states.contains(id))
        m_order.append(id);
    m_states.insert(id, state);
}

void StandInCloud::setStateBody(const QString& id, const QByteArray& body)
{
    // An unknown id first becomes an ordinary state with the id as its title, so it also appears
    // in the list.
    if (!m_states.contains(id))
        addState(id, id);
    m_states[id].body = body;
}

QStringList StandInCloud::stateIds() const
{
    return m_order;
}

QJsonObject StandInCloud::save(const QString& id) const
{
    return m_states.value(id).save;
}

void StandInCloud::addResource(const QString& id, const QByteArray& bytes, const QByteArray& contentType)
{
    m_resources.insert(id, {bytes, contentType});
}

} // namespace pgr::test
