#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pgr {

class StateMeta;

// One mark the user put on a page (a row of ZANNOTATION): its identity, book,
// unit and page, tool and style, page-relative points and link, record status
// ("C", "U", "D") and times. Plain value; finders answer copies.
class Annotation : public Model
{
public:
    Annotation();
    explicit Annotation(int key);
    ~Annotation() override;

    QString getUnitPgrId() const { return m_unitPgrId; }
    void setUnitPgrId(const QString& value) { m_unitPgrId = value; }
    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value);
    QString getAnnotationType() const { return m_annotationType; }
    void setAnnotationType(const QString& value) { m_annotationType = value; }
    QString getRef() const { return m_ref; }
    void setRef(const QString& value) { m_ref = value; }
    QString getOverflowRef() const { return m_overflowRef; }
    void setOverflowRef(const QString& value) { m_overflowRef = value; }
    QString getText() const { return m_text; }
    void setText(const QString& value) { m_text = value; }
    // The link resolved against the user's folder (file links of the link types).
    QString getLink() const;
    // Stores the link relative to the user's folder for the link types; the type
    // must therefore be set before the link.
    void setLink(const QString& value);
    QString internalGetLink() const { return m_link; }
    void internalSetLink(const QString& value) { m_link = value; }
    QList<QPointF> getPoints() const { return m_points; }
    void setPoints(const QList<QPointF>& value) { m_points = value; }
    double getAngle() const { return m_angle; }
    void setAngle(double value) { m_angle = value; }
    QString getFill() const { return m_fill; }
    void setFill(const QString& value) { m_fill = value; }
    QString getColor() const { return m_color; }
    void setColor(const QString& value) { m_color = value; }
    QString getLineWidth() const { return m_lineWidth; }
    void setLineWidth(const QString& value) { m_lineWidth = value; }
    QString getLineColor() const { return m_lineColor; }
    void setLineColor(const QString& value) { m_lineColor = value; }
    QString getLineType() const { return m_lineType; }
    void setLineType(const QString& value) { m_lineType = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QString getFlag() const { return m_flag; }
    void setFlag(const QString& value) { m_flag = value; }
    QString getIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    // True for the four types whose file links are kept relative to the user's folder.
    static bool isLinkType(const QString& type);

    static QString pointToString(QPointF point);
    static QPointF stringToPoint(const QString& text);
    static QString unparse(const QList<QPointF>& points);
    static QList<QPointF> parse(const QString& text);

    bool operator==(const Annotation& other) const;
    QString toString() const;

    QVariantMap toQMap() const;
    void fromQMap(const QMap<QString, QVariant>& map);

    // Cloud-state entry and the older cloud document's crops.
    QVariantMap toCloudQMap() const;
    void fromCloudJson(const QJsonObject& entry, bool fromMigration);
    void fromLegacy(QMap<QString, QVariant>& metadata);
    static const QMap<QString, QString>& cloudHiliterColors();
    static const QMap<QString, QString>& cloudColors();

    bool save(const QDateTime& time);
    bool save();
    bool dbUpdate(const QDateTime& time);
    bool remove();
    bool removeAnnotation();
    bool removeAll(bool withDeleted);
    bool removeAllFromIsbn(const QString& isbn);
    bool removeTrivial();

    QList<Annotation> findAll(const QString& condition, const QVariantMap& binds = {}) const;
    QList<Annotation> findAll() const;
    // The live annotations of the link types (isLinkType), without reading the others.
    QList<Annotation> findAllLinks() const;
    // Whether any live annotation is stored; reads one row at most.
    bool anyLive() const;
    QList<Annotation> findByPgrId(const QString& pgrId) const;
    QList<Annotation> findByRef(const QString& ref) const;
    QList<Annotation> findByRefAndIsbn(const QString& ref, const QString& isbn) const;
    QList<Annotation> findByRefOverflowRefAndIsbn(const QString& ref, const QString& overflowRef,
                                                  const QString& isbn) const;
    QList<Annotation> findByUnitPgrId(const QString& unit) const;
    QList<Annotation> findToChangeUnitPgrId(const QString& unit) const;
    QList<Annotation> findByUnitPgrIdAndVolumeIsbn(const QString& unit, const QString& isbn) const;
    QList<Annotation> findAllClips(const QString& type) const;
    QList<Annotation> findByAnnotationType(const QString& type) const;
    QList<Annotation> findByText(const QString& text) const;
    QList<Annotation> findChangedAfterSync(const StateMeta& state) const;
    bool mediaExists(const QString& source) const;

private:
    QVariantMap bindings() const;
    void readLinkFromCloud(const QJsonObject& entry, bool fromMigration);
    void readMediaFromCloud(const QJsonObject& entry, bool fromMigration);

    QString m_unitPgrId;
    QString m_pgrId;
    QString m_annotationType;
    QString m_ref;
    QString m_overflowRef;
    QString m_text;
    QString m_link;
    QList<QPointF> m_points;
    double m_angle = 0;
    QString m_fill;
    QString m_color;
    QString m_lineWidth;
    QString m_lineColor;
    QString m_lineType;
    QString m_recStatus;
    QString m_flag = QStringLiteral("false");
    QString m_volumeIsbn;
    QDateTime m_lastUpdate;
    QDateTime m_created;
};

} // namespace pgr
