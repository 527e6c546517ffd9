#pragma once

#include "catalog/recordsql.h"
#include "foundation/model.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace pgr {

// One downloadable archive of a whole volume (table ZVOLUMERESOURCE); the system
// writes glossaries ("glossary").
class VolumeResource : public Model
{
public:
    VolumeResource();
    explicit VolumeResource(int id);

    int getVolumeId() const { return m_volumeId; }
    void setVolumeId(int v) { m_volumeId = v; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& v) { m_volumeIsbn = v; }
    QString getType() const { return m_type; }
    void setType(const QString& v) { m_type = v; }
    QString getName() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    // Sets the time; updated becomes true only for a stored, ready record whose
    // known time is earlier than the new one.
    void setLastUpdate(const QDateTime& time);
    QString getArchiveFileName() const { return m_archiveFileName; }
    void setArchiveFileName(const QString& v) { m_archiveFileName = v; }
    bool isReady() const { return m_ready; }
    void setReady(bool v) { m_ready = v; }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool v) { m_updated = v; }

    // The archive inside the book folder (the folder followed by "/" for an empty
    // name); an empty QFileInfo when the ISBN or name would leave the user's folder.
    QFileInfo getArchiveAbsolutePath() const;

    bool save();
    bool remove();
    void refresh();

    QList<VolumeResource> findByVolumeId(int volumeId) const;
    QList<VolumeResource> findByVolumeIdType(int volumeId, const QString& type) const;
    QList<VolumeResource> findByVolumeIdTypeName(int volumeId, const QString& type, const QString& name) const;

private:
    QList<VolumeResource> select(const QString& condition, const recordsql::Binds& binds) const;
    void readRow(const class QSqlQuery& query);

    int m_volumeId = -1;
    QString m_volumeIsbn{QLatin1String("")};
    QString m_type{QLatin1String("")};
    QString m_name{QLatin1String("")};
    QString m_title{QLatin1String("")};
    QDateTime m_lastUpdate;
    QString m_archiveFileName{QLatin1String("")};
    bool m_ready = false;
    bool m_updated = false;
};

} // namespace pgr
