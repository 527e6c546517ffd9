// The document view inside a callout.
#include "pageview/docitemview.h"

#include "content/pageitem.h"
#include "pageview/pageviewlog.h"

#include <QColor>
#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMouseEvent>

namespace {

int intValue(const QMap<QString, QVariant>& item, const QString& key, const QString& fallback)
{
    return item.value(key, fallback).toInt();
}

} // namespace

DocItemView::DocItemView(QWidget* parent) : DOCView(parent)
{
    setAttribute(Qt::WA_MouseTracking, true);
    // The arrow and the hand are this view's own: the rest of the program keeps its
    // cursor while a callout is open.
    viewport()->setCursor(Qt::ArrowCursor);
}

DocItemView::~DocItemView()
{
    // The boxes belong to the scene, which the document view deletes.
    pageItemGraphics.clear();
}

void DocItemView::openDocument(const QString& path, const QString& type, QList<QList<QMap<QString, QVariant>>> items,
                               bool isCallout)
{
    qCDebug(lcPageview) << "isCallout" << isCallout;
    pageItems = std::move(items);
    bool opened = false;
    const QMetaObject::Connection watch = connect(this, &DOCView::openDocumentOk, this, [&opened] { opened = true; });
    DOCView::openDocument(path, type, QString());
    disconnect(watch);
    // The document view leaves the choice of the first page to its owner: the first.
    if (opened)
        goToFirst();
}

void DocItemView::beforeUpdatePage()
{
    for (QGraphicsItem* item : std::as_const(pageItemGraphics)) {
        if (item->scene())
            item->scene()->removeItem(item);
        delete item;
    }
    pageItemGraphics.clear();
    DOCView::beforeUpdatePage();
}

void DocItemView::afterUpdatePage()
{
    itemData.clear();
    const auto drawPage = [this](const pgr::PageInfo& page, bool right) {
        const int n = page.sourcePageNumber();
        if (n >= 1 && n <= pageItems.size())
            drawDocItems(pageItems.at(n - 1), right);
    };
    if (isSinglePageMode()) {
        drawPage(getPage(), false);
    } else {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
        drawPage(pair.first, false);
        drawPage(pair.second, true);
    }
    DOCView::afterUpdatePage();
}

QPoint DocItemView::getPos(const QMap<QString, QVariant>& item)
{
    return QPoint(intValue(item, QStringLiteral("x"), QStringLiteral("0")),
                  intValue(item, QStringLiteral("y"), QStringLiteral("0")));
}

QColor DocItemView::boxColour(const QMap<QString, QVariant>& item)
{
    QColor colour;
    colour.setNamedColor(QLatin1Char('#') + item.value(QStringLiteral("boxColor"), QStringLiteral("ffffff")).toString());
    const int alpha = pgr::boxAlpha(item.value(QStringLiteral("boxAlpha"), QStringLiteral("1")).toDouble());
    colour.setAlpha(alpha <= 0 ? 5 : alpha);
    return colour;
}

QSize DocItemView::boxSize(const QMap<QString, QVariant>& item)
{
    return QSize(qMax(intValue(item, QStringLiteral("width"), QStringLiteral("30")), 1),
                 qMax(intValue(item, QStringLiteral("height"), QStringLiteral("30")), 1));
}

void DocItemView::drawDocItems(const QList<QMap<QString, QVariant>>& items, bool rightPage)
{
    for (const QMap<QString, QVariant>& item : items) {
        const QString pgrid = item.value(QStringLiteral("pgrid"), QString()).toString();
        if (pgrid.isEmpty())
            continue;
        // Drawn as an area of its colour rather than as a picture: that would be as large as
        // the box, whatever size the callout's description gives it.
        QGraphicsItem* drawn = drawFilled(boxColour(item), getPos(item), boxSize(item), pgrid, rightPage);
        if (!drawn)
            continue;
        drawn->setData(0, pgrid);
        pageItemGraphics.append(drawn);
        itemData.insert(pgrid, item);
    }
}

QString DocItemView::boxAt(const QPoint& point) const
{
    QGraphicsItem* item = itemAt(point);
    if (!item || !pageItemGraphics.contains(item))
        return {};
    const QString pgrid = item->data(0).toString();
    return itemData.contains(pgrid) ? pgrid : QString();
}

void DocItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QString pgrid = boxAt(event->position().toPoint());
        if (!pgrid.isEmpty())
            Q_EMIT openPageItemRequested(pageAt(event->position()), itemData.value(pgrid));
    }
    DOCView::mousePressEvent(event);
}

void DocItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves stop here: nothing is dragged or selected in a callout's document.
    viewport()->setCursor(boxAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}
