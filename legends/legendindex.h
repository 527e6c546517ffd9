#pragma once

#include <QMap>
#include <QPoint>
#include <QString>
#include <QVariant>

// One entry of a volume's colour legends: a passage of the legend menu, placed as a
// small icon on one page of one unit. The entry id is the position of its link among
// the legend links of the volume description; every other part of the program names
// the entry by it.
class LegendIndex
{
public:
    LegendIndex(int id, QString isbn);

    // Takes "x", "y" and "openpage" from the map; a key that is absent leaves its field.
    void setLegendData(const QMap<QString, QVariant>& data);

    // The link's "openpage" text as read: the unit position, "," and the page index.
    QVariant getPageRef() const { return pageRef; }
    QPoint position() const { return QPoint(x, y); }
    QString getId() const { return QString::number(id); }
    int numericId() const { return id; }
    void setUnitRef(const QString& pgrid) { unitRef = pgrid; }
    QString getUnitRef() const { return unitRef; }
    QString getIsbn() const { return isbn; }

private:
    QString isbn;
    int id = 0;
    int x = 0;
    int y = 0;
    QVariant pageRef;
    QString unitRef;
};
