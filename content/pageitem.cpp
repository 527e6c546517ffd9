// A page item: its identity, edition levels, icon and picture.
#include "content/pageitem.h"

#include "content/booksource.h"
#include "content/contentlog.h"
#include "content/swfinfo.h"
#include "content/unitconfig.h"
#include "foundation/developermode.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/outsidepicture.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pgr {

int boxAlpha(double opacity)
{
    // NaN is tested first because std::clamp lets it through and its conversion to int is
    // undefined.
    return std::isnan(opacity) ? 0 : int(std::clamp(opacity, 0.0, 1.0) * 255);
}

PageItem::PageItem(QDomElement element, Volume volume, const Unit& unit, PageInfo pageInfo,
                   QMap<QString, QString> iconMap)
    : element(std::move(element)), volume(std::move(volume)), unit(unit), pageInfo(std::move(pageInfo)),
      iconMap(std::move(iconMap))
{
}

QPair<QString, QString> PageItem::assetPath(const QString& name) const
{
    return config ? config->getAssetAbsolutePath(name) : BookSource::get()->assetAbsolutePath(unit, name);
}

QPair<QString, QString> PageItem::assetPathWithSuffix(const QString& name, const QList<QString>& suffixes) const
{
    return config ? config->getAssetAbsolutePathWithSuffix(name, suffixes)
                  : BookSource::get()->assetAbsolutePathWithSuffix(unit, name, suffixes);
}

QString PageItem::toggleOf(const QString& boxId) const
{
    return config ? config->getToggleForPage(pageInfo, boxId) : BookSource::get()->toggleForPage(unit, pageInfo, boxId);
}

QPoint PageItem::getPos() const
{
    return {element.attribute(QStringLiteral("x"), QStringLiteral("0")).toInt(),
            element.attribute(QStringLiteral("y"), QStringLiteral("0")).toInt()};
}

bool PageItem::supported(QDomElement element)
{
    return QStringLiteral("box,link,audio").split(QLatin1Char(',')).contains(element.tagName());
}

QList<QString> PageItem::getPlusBook() const
{
    // A missing attribute gives an empty list, not a list of one empty level. Spaces are kept, so
    // levels must be written "1,2".
    return element.attribute(QStringLiteral("plusbook")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A volume without a plus book shows the item whatever its levels. Otherwise an item with no
// level, or with level "0", is shown at each level; "1,2" is shown at level "2" but not at "3".
bool PageItem::plusBookEnabled() const
{
    if (!volume.hasPlusBook())
        return true;
    const QList<QString> levels = getPlusBook();
    return levels.isEmpty() || levels.contains(QStringLiteral("0")) || levels.contains(volume.plusBookLevel());
}

// Without an "icon" attribute the name is "sheet". Brackets are removed in both modes:
// "[movie]-micro" gives "movie-micro", or "movie" when withoutMicro is set.
QString PageItem::getIconNameWithoutMicro(bool withoutMicro) const
{
    if (!element.hasAttribute(QStringLiteral("icon")))
        return QStringLiteral("sheet");
    QString name = element.attribute(QStringLiteral("icon"));
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (withoutMicro)
        name.remove(QStringLiteral("-micro"));
    return name;
}

QString PageItem::getSvgIcon() const
{
    if (getType() == QLatin1String("audio"))
        return QStringLiteral(":/images/icons/audio-norm.svg");
    if (!element.hasAttribute(QStringLiteral("icon")))
        return {};
    const QString icon = element.attribute(QStringLiteral("icon"));
    // The table is searched with the attribute as written, brackets and "-micro" included; the
    // built-in fallback below uses the cleaned name.
    const auto it = iconMap.constFind(icon);
    if (it != iconMap.cend()) {
        const QString path = assetPathWithSuffix(it.value(), {"svg"}).first;
        if (!path.isEmpty() && QFileInfo::exists(path))
            return QFileInfo(path).absoluteFilePath();
    }
    const QString builtIn = QStringLiteral(":/images/icons/%1.svg").arg(getIconNameWithoutMicro(true));
    return QFile::exists(builtIn) ? builtIn : QString();
}

QString PageItem::unitIconFile(const QString& relative) const
{
    const QDir folder = unit.getAssetsBaseDir();
    // A relative folder is refused because absolutePath() would resolve it against the process's
    // working directory.
    if (!folder.isAbsolute())
        return {};
    const QString path = safeChildPath(folder.absolutePath(), relative);
    if (path.isEmpty())
        return {};
    const QFileInfo found = ResourceManager().getExistingFileWithSuffix(path, {"png", "swf"});
    return found.exists() ? found.absoluteFilePath() : QString();
}

// The first match decides: an audio tag, a box tag, a "box" attribute, then the icon table. A
// table entry is tried as a PNG asset of the unit, as a built-in PNG, and last as a file whose SWF
// size gives a red area. Whatever falls through ends as a red area of 30 by 30.
PageItem::IconLook PageItem::getIconLook() const
{
    // Click areas are visible only in developer mode.
    const int alpha = DeveloperMode::getInstance()->isModeEnabled() ? 80 : 1;
    // An area's size comes from the description: no side below 0.
    const auto filled = [](QSize size, QColor colour) {
        // Raises each side separately: (-5, 20) becomes (0, 20).
        return IconLook{QString(), size.expandedTo(QSize(0, 0)), colour};
    };
    const QColor red(255, 0, 0, alpha);
    const QString type = getType();
    if (type == QLatin1String("audio"))
        return filled({100, 25}, QColor(0, 255, 0, alpha));
    if (type == QLatin1String("box")) {
        QColor colour(QLatin1Char('#') + element.attribute(QStringLiteral("boxColor"), QStringLiteral("ffffff")));
        // A missing opacity means opaque here (alpha 255), while text that is no number reads as 0
        // and makes the box transparent.
        colour.setAlpha(boxAlpha(element.attribute(QStringLiteral("boxAlpha"), QStringLiteral("1")).toDouble()));
        return filled({30, 30}, colour);
    }
    if (element.hasAttribute(QStringLiteral("box"))) {
        const QStringList parts = element.attribute(QStringLiteral("box")).split(QLatin1Char(','));
        // "40,20" gives 40 by 20 and "40" alone gives 30 by 30. A part that does not read counts
        // as 0, so "40,x" gives 40 by 0.
        const QSize size = parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize(30, 30);
        return filled(size, red);
    }
    const QString icon = element.attribute(QStringLiteral("icon"));
    const auto it = iconMap.constFind(icon);
    // The attribute test matters: a missing icon reads as an empty string, which would match an
    // empty key in the table.
    if (element.hasAttribute(QStringLiteral("icon")) && it != iconMap.cend()) {
        const QString path = assetPathWithSuffix(it.value(), {"png"}).first;
        qCDebug(lcContent) << "ICON" << icon;
        if (!path.isEmpty() && QFileInfo::exists(path))
            return IconLook{path, QSize(), QColor()};
        // Built-in icons are found by the last part of the table's path: "a/b/pen" looks for
        // "pen.png".
        const QString builtIn = QStringLiteral(":/images/icons/%1.png").arg(it.value().section(QLatin1Char('/'), -1));
        if (QFile::exists(builtIn))
            return IconLook{builtIn, QSize(), QColor()};
        qCDebug(lcContent) << "MISSING ICON " << it.value();
        const QString file = unitIconFile(it.value());
        SWFInfo swf;
        if (!file.isEmpty() && swf.parseFile(file))
            return filled(swf.getSize(), red);
    }
    return filled({30, 30}, red);
}

QSize PageItem::iconSize(const IconLook& look)
{
    if (look.picture.isEmpty())
        return look.size;
    // Only the size is read; a picture of the book that is no PNG, JPEG, GIF or BMP
    // measures nothing, as it shows nothing.
    const QSize size = pgr::readOutsidePictureSize(look.picture);
    // An invalid QSize is (-1, -1); returning it would put negative icon sizes into the content
    // map.
    return size.isValid() ? size : QSize(0, 0);
}

// Applies to a movie item whose first child names an .flv and whose last child names an .mp4 for
// the same content. Although the method is const, it changes the document: QDomElement is a handle
// to a shared node, so other handles to that node see the new name too.
void PageItem::replaceFlvPathWithMp4IfMovie(QDomElement e) const
{
    if (!e.attribute(QStringLiteral("icon")).contains(QLatin1String("movie")))
        return;
    const QDomElement first = e.firstChildElement();
    const QDomElement last = e.lastChildElement();
    if (!first.text().endsWith(QLatin1String(".flv")) || !last.text().endsWith(QLatin1String(".mp4")))
        return;
    // Equal pgrids on the inner elements show that both files belong to the same content; two
    // missing ones also compare equal.
    if (first.firstChildElement().attribute(QStringLiteral("pgrid")) !=
        last.firstChildElement().attribute(QStringLiteral("pgrid")))
        return;
    // Goes from the first sheet to its first child element and on to the node that holds the file
    // name.
    QDomNode target = e.firstChildElement(QStringLiteral("sheet")).firstChildElement().firstChild();
    if (!target.isNull())
        target.setNodeValue(last.text());
}

} // namespace pgr
