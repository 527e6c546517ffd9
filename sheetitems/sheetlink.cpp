/*
 * Turns a "link" element into a clickable icon with a ready content map. The map is built in the
 * constructor from the book selected at that moment, so a later change of book does not alter what
 * a press returns.
 */
#include "sheetitems/sheetlink.h"

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/pageitem.h"
#include "content/unitconfig.h"
#include "sheetitems/sheetitemslog.h"

#include <QCursor>

using namespace pgr;

namespace {
const QString kOpenIcon = QStringLiteral(":/images/icons/open.svg");
}

SheetLink::SheetLink(QDomElement linkElement, UnitConfig* unitConfig, QObject* parent)
    : QObject(parent), QGraphicsPixmapItem(QPixmap(kOpenIcon)), element(std::move(linkElement)), config(unitConfig)
{
    setCursor(Qt::PointingHandCursor);
    contentMap = getQmap();
}

QVariantMap SheetLink::getQmap()
{
    // Several records may match the book; the first one is used. Without a record or a unit
    // configuration the map stays empty, and the log names the link.
    const QList<Volume> volumes = Volume().findByIsbn(ContentReference::getInstance().getSelectedBook());
    if (volumes.isEmpty() || !config) {
        qCWarning(lcSheetItems) << "SheetLink: the selected book has no volume record, the link"
                                << element.attribute(QStringLiteral("pgrid")) << "opens nothing";
        return {};
    }
    const PageItem item(element, volumes.first(), config->getUnit(), PageInfo(), QMap<QString, QString>());
    return item.getQMap();
}

QVariantMap SheetLink::getMousePressEvent()
{
    qCInfo(lcSheetItems) << "SheetLink.mousePressEvent:" << contentMap;
    return contentMap;
}

QStringList SheetLink::getPlusBook() const
{
    // A value of "a,,b" gives "a" and "b"; a missing attribute gives an empty list.
    return element.attribute(QStringLiteral("plusbook")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QPixmap SheetLink::getIcon()
{
    return QPixmap(kOpenIcon);
}

QString SheetLink::getSvgIcon()
{
    return kOpenIcon;
}
