#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace pgr {

class StateMeta;

// The database row of one concept map (ZMAP): book, title, template, status and
// times. The map itself is the folder named by its pgrid in the maps folder,
// which this record never touches.
class Map : public Model
{
public:
    Map();
    explicit Map(int key);
    Map(const Map& other) = default;
    Map& operator=(const Map& other) = default;
    ~Map() override;

    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value) { m_pgrId = value; }
    QString getSheetPgrId() const { return m_sheetPgrId; }
    void setSheetPgrId(const QString& value) { m_sheetPgrId = value; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }
    QString getTemplateName() const { return m_templateName; }
    void setTemplateName(const QString& value) { m_templateName = value; }
    QDateTime getCreationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime& value) { m_creationTime = value; }
    QDateTime getUpdateTime() const { return m_updateTime; }
    void setUpdateTime(const QDateTime& value) { m_updateTime = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(QString value) { m_recStatus = value; }

    // A pgrid that can name the map's folder: a plain id, no path.
    static bool isValidPgrId(const QString& pgrId);

    QVariantMap toQMap() const;

    // Refuses (false, one log line) a map whose pgrid could not name a folder
    // inside the maps folder.
    bool save(const QDateTime& time);
    bool save();
    bool dbUpdate();
    bool remove();
    bool removeMap();

    QList<Map> findAll(const QString& condition, const QVariantMap& binds = {}) const;
    QList<Map> findAll() const;
    QList<Map> findByPgrId(const QString& pgrId) const;
    QList<Map> findByVolumeIsbn(const QString& isbn) const;
    QList<Map> findByTemplateName(const QString& name) const;
    QList<Map> findByTemplateNameTitle(const QString& name, const QString& title) const;
    bool existsModifiedMapsForTemplateAndIsbn(const QString& name, const QString& isbn) const;
    QList<Map> findChangedAfterSync(const StateMeta& state) const;

private:
    QString m_pgrId;
    QString m_sheetPgrId;
    QString m_volumeIsbn;
    QString m_title;
    QString m_templateName;
    QDateTime m_creationTime = QDateTime::currentDateTime();
    QDateTime m_updateTime = QDateTime::currentDateTime();
    QString m_recStatus;
};

} // namespace pgr
