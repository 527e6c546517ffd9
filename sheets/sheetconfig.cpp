// The sheet description's life, its queries and the lookup of its pictures.
#include "sheets/sheetconfig.h"

#include "catalog/bookpaths.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "sheets/sheetslog.h"

#include <cmath>
#include <limits>

namespace pgr {

SheetConfig::SheetConfig(const QDomNode& sheet, const Unit& unit, UnitConfig* known, Answers when)
    : sheetNode(sheet), unit(unit), knownConfig(known)
{
    try {
        parse();
    } catch (...) {
        // The items read before the failure keep their rows, as when each was
        // looked up as it was read.
        attachAnswers();
        knownConfig = nullptr;
        throw;
    }
    knownConfig = nullptr;
    if (when == Answers::Now)
        attachAnswers();
}

SheetConfig::~SheetConfig()
{
    saveAnswers();
}

QList<SheetItem> SheetConfig::getDraggableItems() const
{
    QList<SheetItem> list;
    for (const SheetItem& item : items) {
        if (item.isDraggable())
            list.append(item);
    }
    return list;
}

QRect& SheetConfig::getTargetAt(int index)
{
    if (index < 0 || index >= targets.size()) {
        qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "has no drop target" << index;
        noTarget = QRect();
        return noTarget;
    }
    return targets[index];
}

int SheetConfig::getTargetAt(QPointF point) const
{
    // A stored answer may hold any number: a point whose probe lies outside the range of
    // whole coordinates lies outside every sheet, and touches no target.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max() - 10;
    const double x = std::trunc(point.x());
    const double y = std::trunc(point.y());
    if (!(x >= lowest && x <= highest && y >= lowest && y <= highest))
        return -1;
    // The probe starts at the point truncated toward zero: -0.5 probes from 0.
    const QRect probe(int(x), int(y), 10, 10);
    for (int i = 0; i < targets.size(); ++i) {
        if (targets.at(i).intersects(probe))
            return i;
    }
    return -1;
}

bool SheetConfig::isMultiTarget(int index) const
{
    if (index < 0 || index >= targetElements.size())
        return false;
    return targetElements.at(index).attribute(QStringLiteral("multiple"), QStringLiteral("false")) ==
           QLatin1String("true");
}

QString SheetConfig::getSheetPgrId() const
{
    return sheetNode.toElement().attribute(QStringLiteral("pgrid"));
}

QString SheetConfig::getUnitPgrId() const
{
    const QString cloudName = ContentReference::getInstance().getUnitCloudName();
    return cloudName.isEmpty() ? unit.getPgrid() : cloudName;
}

UnitConfig& SheetConfig::unitConfig()
{
    if (knownConfig)
        return *knownConfig;
    if (!ownConfig)
        ownConfig = std::make_unique<UnitConfig>(unit);
    return *ownConfig;
}

QPair<QString, QString> SheetConfig::resolveUnitAsset(const QString& name, const QList<QString>& suffixes)
{
    // The library's chapter knows the unit's configuration already; a unit the
    // library does not hold (a book being opened, a test) reads its own.
    Chapter* chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
    if (chapter)
        return chapter->assetAbsolutePathWithSuffix(name, suffixes);
    return unitConfig().getAssetAbsolutePathWithSuffix(name, suffixes);
}

QString SheetConfig::resolveBookFile(const QString& name) const
{
    // A picture of a sheet without a unit pgrid names a file of the selected book's
    // folder; it must stay inside that folder.
    const QString selected = ContentReference::getInstance().getSelectedBook();
    const QList<Volume> volumes = Volume().findByIsbn(selected);
    if (volumes.isEmpty()) {
        qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "picture" << name << "without a volume of the book"
                            << selected;
        return {};
    }
    // The book's folder inside the current user's folder; an ISBN that is no plain
    // name, and a name that is empty, absolute or climbs out of the folder, give
    // nothing.
    if (name.isEmpty())
        return {};
    return bookChildPath(volumes.first().getIsbn(), name);
}

} // namespace pgr
