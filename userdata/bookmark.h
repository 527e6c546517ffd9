#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pgr {

class StateMeta;

// One bookmarked page (a row of ZBOOKMARK) with its unit reference, book, record
// status and times. Finders answer the newest row first.
class Bookmark : public Model
{
public:
    Bookmark();
    explicit Bookmark(int key);
    ~Bookmark() override;

    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value);
    QString getUnitPgrId() const { return m_unitPgrId; }
    void setUnitPgrId(const QString& value) { m_unitPgrId = value; }
    int getVolumeId() const { return m_volumeId; }
    void setVolumeId(int value) { m_volumeId = value; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    QVariantMap toQMap() const;
    void fromQMap(const QMap<QString, QVariant>& map);
    // The "metadata" of a bookmark entry of the older cloud document.
    void fromCloudQMapFromString(const QMap<QString, QVariant>& metadata);

    bool save(const QDateTime& time);
    bool save();
    bool dbUpdate(const QDateTime& time);
    bool remove();
    bool removeBookmark();
    bool removeAll(bool withDeleted);
    bool removeAllFromIsbn(const QString& isbn);

    QList<Bookmark> findAll(const QString& condition, const QVariantMap& binds = {}) const;
    QList<Bookmark> findAll() const;
    QList<Bookmark> findByVolumeAndUnit(const QString& isbn, const QString& unit, bool includeDeleted) const;
    // The newest row of that page; throws the QString "Not found" when there is none.
    Bookmark findByPgrId(const QString& pgrId) const;
    bool hasBookmark(const QString& pgrId) const;
    bool contains(const QString& pgrId) const;
    QList<Bookmark> findByUnitPgrId(const QString& unit) const;
    QList<Bookmark> findToChangeUnitPgrId(const QString& unit) const;
    QList<Bookmark> findChangedAfterSync(const StateMeta& state) const;

private:
    QList<Bookmark> findAllByPgrId(const QString& pgrId) const;

    QString m_pgrId;
    QString m_unitPgrId;
    int m_volumeId = -1;
    QString m_volumeIsbn;
    QString m_recStatus;
    QDateTime m_lastUpdate;
    QDateTime m_created;
};

} // namespace pgr
