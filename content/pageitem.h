#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/pageinfo.h"

#include <QColor>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace pgr {

class UnitConfig;

// The alpha (0 to 255) of a box's opacity as the descriptions write it, a decimal from
// 0 to 1: cut to a whole number (0.5 gives 127). A value beyond is taken at the nearest
// end, and one that is no number ("nan") as 0, as a text that does not read.
int boxAlpha(double opacity);

// One interactive element laid over a page: a link or icon that opens a
// content, a coloured box, or an audio control. A value that reads its element
// of the unit configuration at the time of each call.
class PageItem
{
public:
    PageItem() = default;
    PageItem(QDomElement element, Volume volume, const Unit& unit, PageInfo pageInfo, QMap<QString, QString> iconMap);

    bool isEmpty() const { return element.isNull(); }
    QString getType() const { return element.tagName(); }
    QString getPgrid() const { return element.attribute(QStringLiteral("pgrid")); }
    QPoint getPos() const;
    double getBookVersion() const { return volume.getVersion(); }
    void setTabletPath(QString path) { tabletPath = std::move(path); }
    QString getTabletPath() const { return tabletPath; }
    // The unit configuration the item was read from (UnitConfig::getPageItems): its
    // asset files and toggles are looked up there. Without one they are asked of the
    // book source, whose answer may read the unit's file again for each item.
    void setConfig(std::shared_ptr<UnitConfig> source) { config = std::move(source); }

    // Whether the element's tag is one of the item types shown on a page.
    static bool supported(QDomElement element);
    QList<QString> getPlusBook() const;
    bool plusBookEnabled() const;

    QString getIconNameWithoutMicro(bool withoutMicro) const;
    // What the icon is: its picture file or, where it has none (click areas, boxes,
    // audio controls, missing icons), an area of a size in document units and a colour.
    struct IconLook
    {
        QString picture;
        QSize size;
        QColor colour;
    };
    IconLook getIconLook() const;
    // The size in document units of an icon that looks so: an area's own, a picture's
    // pixel size (read from the file's header, the picture is not loaded).
    static QSize iconSize(const IconLook& look);
    QString getSvgIcon() const;
    void replaceFlvPathWithMp4IfMovie(QDomElement e) const;

    // What the item opens and how it looks (the content map).
    QVariantMap getQMap() const;
    // The same for an item whose look was worked out already.
    QVariantMap getQMap(const IconLook& look) const;

private:
    // The file of an icon of the unit's icon table that is not a built-in one:
    // an existing PNG or SWF file inside the unit's assets folder, or empty.
    QString unitIconFile(const QString& relative) const;
    // An asset's (absolute path, suffix) and a box's toggle, from the item's
    // configuration or the book source.
    QPair<QString, QString> assetPath(const QString& name) const;
    QPair<QString, QString> assetPathWithSuffix(const QString& name, const QList<QString>& suffixes) const;
    QString toggleOf(const QString& boxId) const;

    QDomElement element;
    Volume volume;
    Unit unit;
    PageInfo pageInfo;
    QMap<QString, QString> iconMap;
    QString tabletPath;
    std::shared_ptr<UnitConfig> config;
};

} // namespace pgr
