#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace pgr {

class StateMeta;

// One board of a volume (a row of ZBLACKBOARD). The board's pgrid is the page
// reference of the annotations drawn on it.
class Blackboard : public Model
{
public:
    Blackboard();
    explicit Blackboard(int key);
    ~Blackboard() override;

    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value);
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QString getBackground() const { return m_background; }
    void setBackground(const QString& value) { m_background = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    QVariantMap toQMap() const;
    QVariantMap toCloudQMap() const;
    void fromCloudQMap(QMap<QString, QVariant>& map);

    bool save(const QDateTime& time);
    // Also reports the board to analytics (outside the disc edition).
    bool save();
    bool remove();
    bool removePhysical();
    bool removeAll(bool physical);

    QList<Blackboard> findAll(const QString& where, const QVariantMap& binds = {}) const;
    QList<Blackboard> findAll() const;
    QList<Blackboard> findByIsbn(QString isbn) const;
    // Throws the QString "Not found" when no row has that pgrid.
    Blackboard findByPgrId(QString pgrId) const;
    QList<Blackboard> findChangedAfterSync(const StateMeta& state) const;
    QList<Blackboard> findAllNotEmpty() const;
    bool isEmpty(QString pgrId) const;

    // The analytics side installs the reporter of saved boards (ISBN, board pgrid).
    using SavedReporter = std::function<void(const QString& isbn, const QString& pgrId)>;
    static void setSavedReporter(SavedReporter reporter);

private:
    QString m_volumeIsbn;
    QString m_pgrId;
    QString m_background;
    QDateTime m_lastUpdate;
    QString m_recStatus;
    QDateTime m_created;
};

} // namespace pgr
