#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace pgr {

// The local row of one cloud state (ZSTATEMETA): server id, title, the server's
// times, the current flag and the time of the last sync. No status, no soft
// delete, never exported.
class StateMeta : public Model
{
public:
    StateMeta();
    explicit StateMeta(int key);
    ~StateMeta() override;

    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value);
    QString getTitle() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }
    QDateTime getCreatedAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& value) { m_createdAt = value; }
    QDateTime getUpdatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime& value) { m_updatedAt = value; }
    QDateTime getSyncedAt() const { return m_syncedAt; }
    void setSyncedAt(const QDateTime& value) { m_syncedAt = value; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool value) { m_current = value; }

    // The cloud tab's form; "last_action_at" only for the current state.
    QVariantMap toQMap() const;
    bool save();

    QList<StateMeta> findAll(const QString& condition, bool ordered, const QVariantMap& binds = {}) const;
    QList<StateMeta> findAll() const;
    QList<StateMeta> findAll(const QString& condition) const;
    // Throws the QString "Not found" when no row has that server id.
    StateMeta findByPgrId(const QString& pgrId) const;
    // False when the statement fails.
    bool resetCurrentFlags();

    // The cloud-states service answers the time of the latest local change after
    // a state's last sync; it installs this source at start-up.
    using LastActionSource = std::function<QDateTime(const QString& pgrId)>;
    static void setLastActionSource(LastActionSource source);

private:
    QString m_pgrId;
    QString m_title;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    QDateTime m_syncedAt;
    bool m_current = false;
};

} // namespace pgr
