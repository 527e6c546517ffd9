/*
 * Holds one toggle's state in memory and declares the ways to store and find it. The setters
 * change the object only; nothing reaches the table before save(), dbUpdate() or one of the
 * removing methods runs. The finders do not look at the fields of the object they are called on
 * and return new objects by value, so changing a result leaves the row alone until that result is
 * saved.
 */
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

// The visibility the user gave one toggle box of a page (a row of ZTOGGLE). The
// finders do not look at the record status: a soft-deleted toggle still shows.
class Toggle : public Model
{
public:
    Toggle();
    // Takes the key without reading the row: the other fields keep their defaults until they are
    // set.
    explicit Toggle(int key);
    ~Toggle() override;

    int getUnitId() const { return m_unitId; }
    void setUnitId(int value) { m_unitId = value; }
    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value) { m_pgrId = value; }
    bool isVisible() const { return m_visible; }
    void setIsVisible(bool value) { m_visible = value; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QString getUnitPgrId() const { return m_unitPgrId; }
    void setUnitPgrId(const QString& value) { m_unitPgrId = value; }
    QString getRecStatus() const { return m_recStatus; }
    // Reaches the table through dbUpdate() only; save() writes its own status.
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QDateTime getUpdateTime() const { return m_lastUpdate; }
    // Changes the field alone: the writing methods store the time they are given or the current
    // one.
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    QVariantMap toQMap() const;
    QVariantMap toCloudQMap() const;
    void fromQMap(QMap<QString, QVariant> map);
    void fromCloudQMap(QMap<QString, QVariant> map);

    bool save(const QDateTime& time);
    // Uses the current time in UTC, as remove() does.
    bool save();
    bool dbUpdate(const QDateTime& time);
    bool remove();
    bool removeToggle();
    bool removeAll();

    QList<Toggle> findAll(const QString& where, const QVariantMap& binds = {}) const;
    QList<Toggle> findAll() const;
    QList<Toggle> findByUnitId(int unitId) const;
    // Throws the QString "Not found" when there is no such toggle.
    Toggle findByPgrAndVolumeIsbn(const QString& pgrid, const QString& volumeIsbn) const;
    QList<Toggle> findByPgrUnitAndVolumeIsbn(const QString& pgrid, const QString& unitPgrid,
                                             const QString& volumeIsbn) const;
    QList<Toggle> findByUnitPgrAndVolumeIsbn(const QString& unitPgrid, const QString& volumeIsbn) const;
    QList<Toggle> findChanged(const StateMeta& state) const;
    QList<Toggle> findChangedAfterSync(const StateMeta& state) const;

private:
    QVariantMap bindings(const QDateTime& time) const;

    // -1 stands for no unit, also for a row whose ZUNITID is NULL.
    int m_unitId = -1;
    QString m_pgrId;
    bool m_visible = false;
    QString m_volumeIsbn;
    // "D" after remove(), otherwise what was set or read from the row; save() does not refresh it.
    QString m_recStatus;
    QString m_unitPgrId;
    QDateTime m_lastUpdate;
    QDateTime m_created;
};

} // namespace pgr
