/*
 * Draws the clickable rectangle of a sheet and turns a press on it into one request. The
 * constructor reads the possible targets from the item's properties and remembers the selected
 * book and unit; mousePressEvent() picks the first target that is set, and popupMap() or pageMap()
 * turns a textual reference into numbers. Without a target the press becomes clicked(), which is
 * how a trigger works.
 */
#include "sheetitems/sheetrect.h"

#include "content/contentreference.h"
#include "content/pageitem.h"
#include "content/volumeparser.h"
#include "foundation/developermode.h"
#include "sheetitems/sheetitemslog.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QPen>
#include <QStringList>

using namespace pgr;

SheetRect::SheetRect(const SheetItem& sheetItem, SheetConfig* sheetConfig, QWidget* parent)
    : config(sheetConfig), item(sheetItem)
{
    Q_UNUSED(parent)
    setRect(QRectF(0, 0, item.size.width(), item.size.height()));
    const QVariantMap& values = item.properties;
    const auto text = [&values](const char* key) { return values.value(QLatin1String(key)).toString(); };
    browser = text("browser");
    openpopup = text("openpopup");
    openpage = text("openpage");
    external = text("external");
    openAutomaticIndex = text("openAutomaticIndex");
    setCursor(Qt::PointingHandCursor);
    // A missing value would read as 0, and 0 is a target that mousePressEvent() accepts, so the
    // member is written just when the property exists.
    if (values.contains(QStringLiteral("opensheet")))
        opensheet = values.value(QStringLiteral("opensheet")).toInt();

    const QString name = text("boxColor");
    // The property holds the colour without its hash sign: "ff0000" becomes "#ff0000". An empty
    // name gives an invalid colour, handled below.
    QColor colour(name.isEmpty() ? QString() : QLatin1Char('#') + name);
    const bool developer = DeveloperMode::getInstance()->isModeEnabled();
    // In developer mode a fully opaque box is drawn at 200, so that what lies under it shows
    // through, and its outline is red.
    int alpha = pgr::boxAlpha(values.value(QStringLiteral("boxAlpha")).toDouble());
    if (alpha == 255 && developer)
        alpha = 200;
    // A box without a colour (a trigger) is drawn fully transparent and stays clickable.
    if (!colour.isValid())
        colour = QColor(Qt::transparent);
    else
        colour.setAlpha(qBound(0, alpha, 255));
    setBrush(QBrush(colour, Qt::SolidPattern));
    setPen(developer ? QPen(Qt::red) : QPen(colour));

    // Taken once, here: references are later resolved against the book and unit that were selected
    // when the box was built.
    bookIsbn = ContentReference::getInstance().getSelectedBook();
    unitPgrid = ContentReference::getInstance().getUnitPgrid();
}

// Reads "unit,page,item.subitem". "3,12,5.2" gives u 3, p 12, item 5 and subitem 2, and a missing
// subitem becomes 0. With two parts, as in "12,5.2", the number of the current unit is put in
// front. With four parts the first one is skipped. A part that is not a number becomes 0.
QVariantMap SheetRect::popupMap(const QString& reference) const
{
    QStringList parts = reference.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        qCWarning(lcSheetItems) << "SheetRect: popup reference without unit and page, nothing opens:" << reference;
        return {};
    }
    if (parts.size() == 2)
        parts.prepend(QString::number(VolumeParser(bookIsbn).getUnitNumByPgrid(unitPgrid)));
    int u = 0;
    int p = 0;
    if (parts.size() == 4) {
        u = parts.at(1).toInt();
        p = parts.at(2).toInt();
    } else {
        u = parts.at(0).toInt();
        p = parts.at(1).toInt();
    }
    const QStringList last = parts.last().split(QLatin1Char('.'));
    QVariantMap map;
    map.insert(QStringLiteral("u"), u);
    map.insert(QStringLiteral("p"), p);
    map.insert(QStringLiteral("item"), last.at(0).toInt());
    map.insert(QStringLiteral("subitem"), last.size() > 1 ? last.at(1).toInt() : 0);
    return map;
}

// Reads "unit,page", where the unit is an index looked up in the volume and the page is raised by
// one: "2,14" gives the unit with index 2 and page 15. In a longer reference the first part is
// dropped, so "x,2,14" gives the same. Unlike in popupMap(), two parts do not mean the current
// unit.
QVariantMap SheetRect::pageMap(const QString& reference) const
{
    QStringList parts = reference.split(QLatin1Char(','));
    if (parts.size() < 2) {
        qCWarning(lcSheetItems) << "SheetRect: page reference without unit and page, nothing opens:" << reference;
        return {};
    }
    if (parts.size() > 2)
        parts.removeFirst();
    const int index = parts.at(0).toInt();
    qCInfo(lcSheetItems) << "openPageItemRequested"
                         << "Inserisco unit Id" << index;
    QVariantMap map;
    map.insert(QStringLiteral("unit"), VolumeParser(bookIsbn).getUnitByTagIndex(index));
    map.insert(QStringLiteral("page"), parts.at(1).toInt() + 1);
    return map;
}

// One press leads to at most one signal. The order of the tests is the priority when several
// properties are set: automatic index, browser, popup, sheet, page, external. The event is not
// passed to the base class, so it stays accepted and does not go on to items underneath.
void SheetRect::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
    qCInfo(lcSheetItems) << "BOX_PRESS_EVENT";
    qCInfo(lcSheetItems) << " browser" << browser;
    qCInfo(lcSheetItems) << "openpage" << openpage;
    qCInfo(lcSheetItems) << "openpopup" << openpopup;
    qCInfo(lcSheetItems) << "external" << external;
    qCInfo(lcSheetItems) << "opensheet" << opensheet;
    qCInfo(lcSheetItems) << "openAutomaticIndex" << openAutomaticIndex;

    if (!openAutomaticIndex.isEmpty()) {
        Q_EMIT openSheetItemRequested({{QStringLiteral("type"), QStringLiteral("openAutomaticIndex")},
                                       {QStringLiteral("asset"), openAutomaticIndex}});
        return;
    }
    if (!browser.isEmpty()) {
        qCDebug(lcSheetItems) << "   browser";
        Q_EMIT openSheetItemRequested({{QStringLiteral("type"), QStringLiteral("browser")},
                                       {QStringLiteral("pgrid"), item.pgrid},
                                       {QStringLiteral("asset"), browser}});
        return;
    }
    if (!openpopup.isEmpty()) {
        qCDebug(lcSheetItems) << "   openpopup";
        QVariantMap map = popupMap(openpopup);
        // A malformed reference ends the press here; it does not fall through to the later targets
        // or to clicked().
        if (map.isEmpty())
            return;
        map.insert(QStringLiteral("type"), QStringLiteral("openpopup"));
        map.insert(QStringLiteral("pgrid"), item.pgrid);
        Q_EMIT openSheetItemRequested(map);
        return;
    }
    // Zero is a valid sheet page; a negative value means that no page was given.
    if (opensheet >= 0) {
        qCDebug(lcSheetItems) << "   opensheet";
        Q_EMIT openSheetPageRequested(opensheet);
        return;
    }
    if (!openpage.isEmpty()) {
        qCDebug(lcSheetItems) << "   openpage";
        QVariantMap map = pageMap(openpage);
        if (map.isEmpty())
            return;
        map.insert(QStringLiteral("type"), QStringLiteral("openpage"));
        map.insert(QStringLiteral("pgrid"), item.pgrid);
        Q_EMIT openPageItemRequested(PageInfo(), map);
        return;
    }
    if (!external.isEmpty()) {
        qCDebug(lcSheetItems) << "   external";
        qCDebug(lcSheetItems) << "EXTRNAL" << external;
        // An asset with "internalAssets" in its name goes out with an empty pgrid, other assets
        // with the one of this item.
        const bool internal = external.contains(QLatin1String("internalAssets"));
        Q_EMIT openSheetItemRequested({{QStringLiteral("type"), QStringLiteral("external")},
                                       {QStringLiteral("asset"), external},
                                       {QStringLiteral("pgrid"), internal ? QString() : item.pgrid}});
        return;
    }
    qCInfo(lcSheetItems) << "SheetRect: Nothing to open -> emitClicked()";
    // Pictures with a trigger listen to this signal and toggle on it.
    Q_EMIT clicked();
}
