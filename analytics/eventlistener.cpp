/*
 * Wraps an event and its payload into one compact JSON text, decides whether it may enter the
 * queue, and then has the queue uploaded or trimmed. Data runs from buildEventStub(), which adds
 * the common fields, to newEvent(), which hands the text to QueueWorker. Settings and clock are
 * plain members without a lock, so configure(), setClock() and the events belong on one thread.
 * Until configure() supplies categories, nothing is queued.
 */
#include "analytics/eventlistener.h"

#include "analytics/analyticslog.h"
#include "analytics/guifacts.h"
#include "analytics/queueworker.h"
#include "foundation/model.h"

#include <QDateTime>
#include <QJsonDocument>

namespace analytics {

// The order in which different source files initialise their globals is unspecified, so no other
// global's initialiser may read this id.
const QString EventListener::sessionId = pgr::Model::newPgrId();

EventListener::EventListener(QObject* parent)
    : IEventListener(parent), m_startTime(QDateTime::currentMSecsSinceEpoch())
{
}

EventListener* EventListener::getInstance(QObject* parent)
{
    // The initialiser runs once, so a parent passed to a later call is ignored. The first call has
    // to name the intended owner, on that owner's thread.
    static EventListener* listener = new EventListener(parent);
    return listener;
}

void EventListener::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 EventListener::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void EventListener::configure(bool enabled, const QStringList& categories, int cacheMinEvents, int cacheMaxLife,
                              int cacheMaxEvents, int cacheFreeUpRows)
{
    m_enabled = enabled;
    m_categories = categories;
    m_cacheMinEvents = cacheMinEvents;
    m_cacheMaxLife = cacheMaxLife;
    m_cacheMaxEvents = cacheMaxEvents;
    m_cacheFreeUpRows = cacheFreeUpRows;
}

void EventListener::buildEventStub(const QString& category, const QString& event, const QJsonObject& payload)
{
    const GuiFacts facts = GuiFacts::current();
    QJsonObject stub;
    stub.insert(QStringLiteral("event"), event);
    stub.insert(QStringLiteral("timestamp"), now());
    stub.insert(QStringLiteral("sessionId"), sessionId);
    stub.insert(QStringLiteral("online"), facts.online);
    if (!payload.isEmpty())
        stub.insert(QStringLiteral("payload"), payload);
    stub.insert(QStringLiteral("uuid"), pgr::Model::newPgrId());
    stub.insert(QStringLiteral("myo_userID"), facts.editorUserId);
    stub.insert(QStringLiteral("role"), facts.role);
    stub.insert(QStringLiteral("myo_role"), facts.myoRole);

    const QJsonDocument document(stub);
    const QString json = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    if (json.isEmpty() || document.isNull()) {
        qCWarning(pgr::lcAnalytics) << "Empty event" << event << category << "event string:" << json
                                    << "is Json null:" << document.isNull();
        return;
    }
    newEvent(category, event, json);
}

void EventListener::newEvent(const QString& category, const QString& event, const QString& json)
{
    static const QStringList alwaysRecorded = QStringLiteral("NewInstall,Update").split(QLatin1Char(','));
    if (!m_enabled && !alwaysRecorded.contains(event))
        return;
    // NewInstall and Update bypass the switch above but not this list: their category must be
    // configured too.
    if (!m_categories.contains(category))
        return;
    QueueWorker* worker = QueueWorker::getInstance();
    if (!worker->saveEvent(category, event, json))
        return;

    if (GuiFacts::current().online) {
        // The millisecond clock is cut to whole seconds to match the stored stamps. With
        // m_cacheMinEvents 10 and m_cacheMaxLife 3600, nine unlocked rows whose oldest is 3600 s
        // old wait; a tenth row, or an age of 3601, starts the upload.
        const qint64 age = now() / 1000 - worker->getOldestTimestamp();
        if (age <= m_cacheMaxLife && m_cacheMinEvents > worker->countUnlocked())
            return;
        worker->sendEvents();
        return;
    }
    const int cleaned = worker->cleanQueue(m_cacheMaxEvents);
    // The report is an event too, and may trim again: each link of that chain is a
    // call of its own, so a long chain never deepens the stack.
    if (cleaned > 0)
        QMetaObject::invokeMethod(
            this, [this, cleaned] { eventsCleaned(cleaned); }, Qt::QueuedConnection);
}

} // namespace analytics
