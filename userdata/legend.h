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

// The user's text for one colour of a volume's legend (a row of ZLEGEND). The
// finders do not look at the record status.
class Legend : public Model
{
public:
    Legend();
    explicit Legend(int key);
    ~Legend() override;

    QString getIsbn() const { return m_volumeIsbn; }
    void setIsbn(const QString& value) { m_volumeIsbn = value; }
    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value) { m_pgrId = value; }
    QString getColor() const { return m_color; }
    void setColor(const QString& value) { m_color = value; }
    QString getText() const { return m_text; }
    void setText(const QString& value) { m_text = value; }
    QString getLegendId() const { return m_legendId; }
    void setLegendId(const QString& value) { m_legendId = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    QVariantMap toQMap() const;
    void fromQMap(QMap<QString, QVariant> map);

    bool save(const QDateTime& time);
    bool save();
    bool remove();
    bool removeLegend();
    bool removeAll();
    bool removeAllFromIsbn(QString isbn);

    // True when no record of that legend id in the reader's selected book has a
    // text (the plain look of the legend).
    bool hasColor(QString legendId) const;

    QList<Legend> findAll(const QString& condition, const QVariantMap& binds = {}) const;
    QList<Legend> findByIsbn(const QString& isbn) const;
    QList<Legend> findById(const QString& color, const QString& isbn, const QString& legendId) const;
    // Throws the QString "Not found" when no row has that pgrid.
    Legend findByPgrid(QString pgrid) const;
    QList<Legend> findChangedAfterSync(const StateMeta& state) const;

private:
    QString m_volumeIsbn;
    QString m_pgrId;
    QString m_color;
    QString m_text;
    QString m_legendId;
    QString m_recStatus;
    QDateTime m_lastUpdate;
    QDateTime m_created;
};

} // namespace pgr
