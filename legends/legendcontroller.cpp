/*
 * Loads the legend links of one volume into memory, finds them by page or by id, and restyles the
 * buttons registered for them. create() must run before the lookups and before buttons are
 * registered, because it empties the button list along with the rest. Whether an entry has a user
 * text is not cached here: each restyle asks pgr::Legend again.
 */
#include "legends/legendcontroller.h"

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/volumeparser.h"
#include "legends/legendbuttonitem.h"
#include "legends/legendindex.h"
#include "legends/legendslog.h"
#include "userdata/legend.h"
#include "userdata/pgdformat.h"

#include <QDebug>
#include <QHash>

LegendController& LegendController::getInstance()
{
    static LegendController store;
    return store;
}

LegendController::LegendController()
{
    // An imported export file brings legend texts: the buttons of their entries change
    // look. Buttons exist only once this store does, so registering here is in time.
    pgdFormat::setLegendRestyler(
        [](int legendId) { LegendController::getInstance().updateLegendButtonStatus(legendId); });
}

LegendController::~LegendController()
{
    // The hook calls getInstance(), so it is removed before the store goes; an import running
    // later must not reach a destroyed object.
    pgdFormat::setLegendRestyler(nullptr);
}

// The first number of a page reference "U,P" (the unit position), 0 when not a number.
static int legendUnitPosition(const QString& pageRef)
{
    // "3,12" gives 3; an empty reference gives 0, as value() and toInt() both fall back without
    // failing.
    return pageRef.split(QLatin1Char(',')).value(0).toInt();
}

void LegendController::create(int volumeId)
{
    availableFlag = false;
    entries.clear();
    links.clear();
    colours.clear();
    groups.clear();
    texts.clear();
    buttons.clear();

    const pgr::Volume volume = pgr::Volume().findById(volumeId);
    pgr::VolumeParser parser(volume);
    if (!parser.hasLegendIndex())
        return;
    links = parser.getLegendChildrenList();
    colours = parser.getAvailableColors();
    groups = parser.getGroupsList();
    texts = parser.getLegendMetaInfo();

    // The unit of each position is looked up once, however many links name it.
    QHash<int, QString> unitPgrids;
    // The loop index becomes the entry id, even when a link is dropped below. With three links and
    // no unit for the second, the list holds ids 0 and 2, so an id must never be used as an index
    // into entries.
    for (int i = 0; i < links.size(); ++i) {
        const QDomElement& link = links.at(i);
        const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
        auto entry = std::make_unique<LegendIndex>(i, isbn);
        entry->setLegendData({{QStringLiteral("x"), link.attribute(QStringLiteral("x"))},
                              {QStringLiteral("y"), link.attribute(QStringLiteral("y"))},
                              {QStringLiteral("openpage"), link.attribute(QStringLiteral("openpage"))}});
        const QString pageRef = entry->getPageRef().toString();
        const int position = legendUnitPosition(pageRef);
        // An empty answer is cached too, so a position without a unit is also asked for only once.
        auto known = unitPgrids.constFind(position);
        if (known == unitPgrids.constEnd())
            known = unitPgrids.insert(position, parser.getUnitPgrid(position));
        const QString unitPgrid = *known;
        qCDebug(lcLegends) << "LEGEND_CREATED   "
                           << "pageRef" << pageRef << "unit" << unitPgrid << entry->getId();
        if (unitPgrid.isEmpty())
            continue;
        entry->setUnitRef(unitPgrid);
        // The plain pointer is taken before the move, which leaves the local entry null. Both
        // lists then refer to the same object, and keptEntries owns it.
        entries.append(entry.get());
        keptEntries.push_back(std::move(entry));
        qCDebug(lcLegends) << "LEGEND_CREATED   " << i;
    }
    // Counts links, not accepted entries: it can be true while the entries list is empty.
    availableFlag = !links.isEmpty();
}

QList<LegendIndex*> LegendController::findLegends(const QString& unitPgrid, int pageIndex) const
{
    QList<LegendIndex*> found;
    for (LegendIndex* entry : entries) {
        if (entry->getUnitRef() != unitPgrid)
            continue;
        // For "3,12" the second field, 12, is compared with the page index. The first field plays
        // no part here, as create() has already turned it into the unit reference.
        const QStringList fields = entry->getPageRef().toString().split(QLatin1Char(','));
        if (fields.size() < 2 || fields.at(1).toInt() != pageIndex)
            continue;
        qCDebug(lcLegends) << "LegendIndex::found->" << entry->getUnitRef() << pageIndex;
        found.append(entry);
    }
    qCDebug(lcLegends) << "findLegendsComplete()" << found.size();
    return found;
}

LegendIndex* LegendController::getLegendIndex(int id) const
{
    // A scan by id rather than by position, since dropped links leave gaps in the ids.
    for (LegendIndex* entry : entries) {
        if (entry->numericId() == id)
            return entry;
    }
    qCDebug(lcLegends) << "404 not found" << entries.size() << id;
    return nullptr;
}

void LegendController::addLegendButtonItem(LegendButtonItem* button)
{
    // The buttons of panels torn down since go first, so the list keeps to the living.
    buttons.removeIf([](const QPointer<LegendButtonItem>& kept) { return kept.isNull(); });
    buttons.append(button);
}

QString LegendController::legendButtonStyle(bool userHasText, ButtonLook look)
{
    const QString without = look == ButtonLook::Built ? QStringLiteral("#585757") : QStringLiteral("#4a4a4a");
    return QStringLiteral("background-color: ") + (userHasText ? QStringLiteral("#666666") : without) +
           QStringLiteral("; color:#FFFFFF;");
}

void LegendController::updateLegendButtonStatus(int id)
{
    for (const QPointer<LegendButtonItem>& button : std::as_const(buttons)) {
        if (!button)
            continue; // its panel is gone
        // The panel stores the id as text, so "7" is converted to 7 here. The loop does not stop
        // at the first match: each registered button of the entry is restyled.
        if (button->property("legendId").toInt() != id)
            continue;
        qCDebug(lcLegends) << "FoundLegend" << id;
        if (!button->property("legend").toBool())
            continue;
        const LegendIndex* entry = getLegendIndex(id);
        if (!entry)
            continue;
        // hasColor answers true when the user has no text for the entry.
        button->setStyleSheet(legendButtonStyle(!pgr::Legend().hasColor(entry->getId()), ButtonLook::Restyled));
    }
}
