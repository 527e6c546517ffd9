// Page items, boxes and toggles of the page view: the icons that open resources, the
// coloured boxes and the shown state of the boxes a toggle controls.
#include "pageview/pageview.h"

#include "content/contentreference.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "library/chapter.h"
#include "pageview/pageviewlog.h"
#include "userdata/toggle.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>

namespace {

// A page item's picture, as large on the page as its pixels are document units (as the
// whole picture would be drawn), decoded at the size the page shows it.
QGraphicsItem* drawShownPicture(PageView& view, const QString& file, QPoint at, const QString& pgrid, bool right)
{
    // Only the size is needed at this point; the picture is decoded further down, once the size it
    // will be shown at is known.
    const QSize declared = pgr::readOutsidePictureSize(file);
    const QPointF far = view.Doc2Widget(QPointF(declared.width(), declared.height()));
    const QPointF origin = view.Doc2Widget(QPointF(0, 0));
    // The difference of the two points drops any page offset. At least one pixel is kept each way,
    // so a tiny or unreadable picture never asks for an empty size.
    const QSize shown(qMax(1, int(far.x() - origin.x())), qMax(1, int(far.y() - origin.y())));
    const QPixmap picture = pgr::readOutsidePixmap(file, shown);
    auto* item = new QGraphicsPixmapItem(picture);
    view.draw(item, at, declared.isValid() ? declared : QSize(0, 0), pgrid, right);
    // Without a scene the item was not placed, so it is deleted here and null tells
    // drawPageItems() to skip it. Otherwise it lives until removeDrawn().
    if (!item->scene()) {
        delete item;
        return nullptr;
    }
    // Makes up for the reduced decoding: a picture declared 400 wide and decoded at 200 gets a
    // factor of 2 on top of the scale it has. A null picture has width 0 and must not reach the
    // division.
    if (!picture.isNull())
        item->setScale(item->scale() * declared.width() / picture.width());
    return item;
}

} // namespace

void PageView::drawPageItems(QList<pgr::PageItem> items, bool rightPage)
{
    qCDebug(lcPageview) << "Number of items to draw" << items.size();
    Chapter* found = chapter();
    const bool version2 = found && found->getVersion() == 2.0;
    for (const pgr::PageItem& item : std::as_const(items)) {
        if (item.getType() == QLatin1String("box"))
            continue;
        // Extra activities have no icon on the page: in version 2.0 every "extra"
        // icon, elsewhere only the small one.
        if (version2 ? item.getIconNameWithoutMicro(true) == QLatin1String("extra")
                     : item.getIconNameWithoutMicro(false) == QLatin1String("extra-micro"))
            continue;
        // The look is worked out once: it looks the icon's file up among the unit's assets.
        const pgr::PageItem::IconLook look = item.getIconLook();
        // Built from the look already worked out, and stored in itemData below, where a click
        // finds it by pgrid.
        const QMap<QString, QVariant> map = item.getQMap(look);
        const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
        const QString svg = item.getSvgIcon();
        QGraphicsItem* drawn = nullptr;
        if (svg.isEmpty()) {
            // An area is drawn as its colour, never as a picture of the size the
            // description gives it.
            drawn = look.picture.isEmpty() ? drawFilled(look.colour, item.getPos(), look.size, pgrid, rightPage)
                                           : drawShownPicture(*this, look.picture, item.getPos(), pgrid, rightPage);
        } else {
            const QSize size = pgr::PageItem::iconSize(look);
            drawn = draw(svg, item.getPos(), size, pgrid, rightPage, true);
            if (drawn) {
                // An icon of 36 by 36 is shown as large as 29 document units; other sizes are
                // kept. If 29 units show as 58 pixels and the drawing is 36 wide, the scale is
                // about 1.61. A drawing without width keeps scale 1.
                const QSize reference = size == QSize(36, 36) ? QSize(29, 29) : size;
                const double shown =
                    Doc2Widget(QPointF(reference.width(), reference.height())).x() - Doc2Widget(QPointF(0, 0)).x();
                const QSizeF bounds = drawn->boundingRect().size();
                const double scale = bounds.width() > 0 ? shown / bounds.width() : 1.0;
                drawn->setScale(scale);
                qCDebug(lcPageview) << "Item type: " << item.getType() << " svgSize: " << bounds << " icoDim: " << shown
                                    << scale << " sizePassedTo Draw: " << size;
            }
        }
        // An item that could not be drawn gets neither a graphic nor data, so it can't be clicked.
        if (!drawn)
            continue;
        pageItemGraphics.append(drawn);
        // If two items share a pgrid, the later one's data replaces the earlier's, while both
        // graphics stay in the list.
        itemData.insert(pgrid, map);
    }
}

// The box's toggle record in the book on show, if there is one.
static bool pageViewToggleRecord(const QString& togglePgrid, pgr::Toggle* record)
{
    // A failed lookup arrives as a thrown QString. It is turned into false here, and the caller's
    // record is left untouched.
    try {
        *record =
            pgr::Toggle().findByPgrAndVolumeIsbn(togglePgrid, pgr::ContentReference::getInstance().getSelectedBook());
        return true;
    } catch (const QString&) {
        return false;
    }
}

void PageView::drawBoxes(QList<pgr::PageItem> items, bool rightPage)
{
    for (const pgr::PageItem& item : std::as_const(items)) {
        if (item.getType() != QLatin1String("box"))
            continue;
        const QMap<QString, QVariant> map = item.getQMap();
        qCDebug(lcPageview) << "DRAW BOXES:" << map;
        const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
        const int height = map.value(QStringLiteral("boxHeight")).toInt();
        const int width = map.value(QStringLiteral("boxWidth")).toInt();
        auto* box = new QGraphicsRectItem(0, 0, width, height);
        // The description gives the colour without its leading "#", which QColor needs to read it
        // as hexadecimal.
        box->setBrush(
            QBrush(QColor(QLatin1Char('#') + map.value(QStringLiteral("boxColor")).toString()), Qt::SolidPattern));
        box->setPen(Qt::NoPen);
        box->setOpacity(map.value(QStringLiteral("boxAlpha")).toFloat());
        draw(box, item.getPos(), QSize(width, height), pgrid, rightPage);
        const QString togglePgrid = map.value(QStringLiteral("togglePgrId")).toString();
        qCDebug(lcPageview) << "**** drawBoxes" << map.value(QStringLiteral("boxVisible")) << togglePgrid;

        // Three sources, strongest first: the saved toggle record, the state remembered in
        // boxVisibility, and the boxVisible text of the description. That text counts as shown
        // only when it is exactly "true".
        bool shown = false;
        pgr::Toggle record;
        if (pageViewToggleRecord(togglePgrid, &record)) {
            shown = record.isVisible();
            // Fills in the state only where none is remembered, so toggleBox() later flips from
            // what the record says.
            if (!boxVisibility.contains(pgrid))
                boxVisibility.insert(pgrid, shown);
        } else if (boxVisibility.contains(pgrid)) {
            shown = boxVisibility.value(pgrid);
        } else {
            shown = map.value(QStringLiteral("boxVisible")).toString() == QLatin1String("true");
        }
        box->setVisible(shown);
        // Hidden boxes are registered as well; toggleBox() searches this list and could not bring
        // back a box missing from it.
        pageItemGraphics.append(box);
        itemData.insert(pgrid, map);
    }
}

// Flips every box of the current page whose boxId is in the list: "3,7" flips boxes 3 and 7, each
// from its own state, so one may appear while the other goes.
void PageView::toggleBox(const QString& boxIds)
{
    Chapter* found = chapter();
    const QStringList ids = boxIds.split(QLatin1Char(','));
    bool flipped = false;
    // The loop walks a copy, which costs little because Qt maps share their data until one is
    // changed, and stays valid whatever happens to itemData meanwhile.
    const QMap<QString, QMap<QString, QVariant>> maps = itemData;
    for (const QMap<QString, QVariant>& map : maps) {
        qCDebug(lcPageview) << "TOGGGGGGLE" << map << boxIds;
        if (map.value(QStringLiteral("type")).toString() != QLatin1String("box") ||
            !ids.contains(map.value(QStringLiteral("boxId")).toString()))
            continue;
        const QString boxPgrid = map.value(QStringLiteral("pgrid")).toString();
        QGraphicsItem* scenery = nullptr;
        for (QGraphicsItem* candidate : std::as_const(pageItemGraphics)) {
            if (candidate->data(0).toString() == boxPgrid) {
                scenery = candidate;
                break;
            }
        }
        // A box with data but no graphic on the page is left out: its state is neither flipped nor
        // saved.
        if (!scenery)
            continue;
        qCDebug(lcPageview) << "TROVATO" << boxPgrid << scenery->isVisible() << boxVisibility.value(boxPgrid);
        // The first flip needs a starting point. Without a remembered state the description's is
        // entered, so a box described as "true" becomes hidden.
        if (!boxVisibility.contains(boxPgrid))
            boxVisibility.insert(boxPgrid, map.value(QStringLiteral("boxVisible")).toString() == QLatin1String("true"));
        boxVisibility[boxPgrid] = !boxVisibility.value(boxPgrid);

        const QString togglePgrid = map.value(QStringLiteral("togglePgrId")).toString();
        pgr::Toggle record;
        // The first time a toggle is used there may be no record yet. A new one is filled with the
        // unit and the toggle's pgrid; in a spread the left page names the unit, or the right one
        // when the left is empty.
        if (!pageViewToggleRecord(togglePgrid, &record)) {
            record = pgr::Toggle();
            if (found) {
                record.setUnitId(found->unitID());
                pgr::PageInfo page = getPage();
                if (!isSinglePageMode()) {
                    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
                    page = !pair.first.isEmpty() ? pair.first : pair.second;
                }
                record.setUnitPgrId(found->unitCloudName(page));
            }
            record.setPgrId(togglePgrid);
        }
        record.setIsVisible(boxVisibility.value(boxPgrid));
        record.setVolumeIsbn(pgr::ContentReference::getInstance().getSelectedBook());
        // A failed save is only logged; the flip in boxVisibility stands and the page is still
        // refreshed.
        if (!record.save())
            qCWarning(lcPageview) << "toggle state not saved for" << togglePgrid;
        flipped = true;
    }
    // The graphics are not shown or hidden here; redrawing the page does that through drawBoxes().
    // It waits until the loop is over, as removeDrawn() deletes the items the loop searches, and
    // one refresh serves all the boxes.
    if (flipped)
        refreshCurrentPage(true);
}
