// Coordinates, drawing on the page and mouse routing of the document view.

#include "docview/docplugin.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QtMath>

#include <algorithm>

// Every conversion asks the plugin; a failure of its library gives the neutral 0.
template <typename Call, typename Result> static Result guarded(Call call, Result fallback)
{
    try {
        // The result type comes from the fallback, so whatever the call returns must convert to
        // it. Only exceptions derived from std::exception turn into the fallback; others pass on
        // to the caller.
        return call();
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Coordinate conversion failed:" << error.what();
        return fallback;
    }
}

QPointF DOCView::Widget2Doc(QPointF point)
{
    // Without a plugin there is no mapping to ask for. The caller cannot tell this (0, 0) from a
    // point that really lies at the origin.
    if (!plugin)
        return QPointF(0, 0);
    return guarded([&] { return plugin->Widget2Doc(point); }, QPointF(0, 0));
}

QPointF DOCView::Doc2Widget(QPointF point)
{
    if (!plugin)
        return QPointF(0, 0);
    return guarded([&] { return plugin->Doc2Widget(point); }, QPointF(0, 0));
}

QSizeF DOCView::Widget2Doc(QSizeF size)
{
    if (!plugin)
        return QSizeF(0, 0);
    // Both corners are mapped inside one guarded call, so a failure of either gives an empty size
    // instead of half a result.
    return guarded(
        [&] {
            // A size has no position, but the plugin maps points and may add an offset.
            // Subtracting the mapped origin removes it: at scale 2 with a vertical offset of 100,
            // (100, 80) maps to (50, -10) and (0, 0) to (0, -50), which leaves 50 x 40.
            const QPointF far = plugin->Widget2Doc(QPointF(size.width(), size.height()));
            const QPointF origin = plugin->Widget2Doc(QPointF(0, 0));
            const QSizeF result(far.x() - origin.x(), far.y() - origin.y());
            qCDebug(lcDocview) << "Calculating sizeHint" << result;
            return result;
        },
        QSizeF(0, 0));
}

QSizeF DOCView::Doc2Widget(QSizeF size)
{
    if (!plugin)
        return QSizeF(0, 0);
    return guarded(
        [&] {
            // The same subtraction in the other direction: at scale 2 and offset 100, (50, 40)
            // maps to (100, 180) and the origin to (0, 100), so the size is 100 x 80.
            const QPointF far = plugin->Doc2Widget(QPointF(size.width(), size.height()));
            const QPointF origin = plugin->Doc2Widget(QPointF(0, 0));
            return QSizeF(far.x() - origin.x(), far.y() - origin.y());
        },
        QSizeF(0, 0));
}

QRectF DOCView::Widget2Doc(QRectF rect)
{
    // The corner keeps the plugin's offset, the extent must not, hence the two overloads. Each is
    // guarded by itself, so one part can fall back to 0 while the other is converted.
    return QRectF(Widget2Doc(rect.topLeft()), Widget2Doc(rect.size()));
}

QRectF DOCView::Doc2Widget(QRectF rect)
{
    return QRectF(Doc2Widget(rect.topLeft()), Doc2Widget(rect.size()));
}

bool DOCView::onRightPage(QPointF viewPoint)
{
    // The left edge of the right page counts as right: with a page 800 wide, 799.9 is left and 800
    // is right. Without a plugin both sides are 0 and the answer is true.
    return Widget2Doc(viewPoint).x() >= getCurrentPageSize().width();
}

pgr::PageInfo DOCView::pageAt(QPointF viewPoint)
{
    if (isSinglePageMode())
        return getPage();
    // Either half of the pair may be an empty page, for instance beside a page that stands alone,
    // so callers must expect an empty result.
    return onRightPage(viewPoint) ? currentPair.second : currentPair.first;
}

QString DOCView::getSelectedText() const
{
    // Exceptions of the plugin are not caught here; mouseReleaseEvent calls this inside its own
    // try block.
    return plugin ? plugin->getSelectedText() : QString();
}

void DOCView::clearSelectedText()
{
    if (!plugin)
        return;
    try {
        plugin->clearSelectedText();
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Clearing the selection failed:" << error.what();
    }
}

void DOCView::moveAndSize(QWidget* widget, QPoint docPos, QSize docSize)
{
    if (plugin)
        plugin->moveAndSize(widget, docPos, docSize);
}

void DOCView::draw(QGraphicsSvgItem* item, QPoint docPos, QString tag, bool right)
{
    // Without a plugin the item is handed to nobody and stays with the caller.
    if (plugin)
        plugin->draw(item, docPos, tag, right);
}

void DOCView::draw(QGraphicsItem* item, QPoint docPos, QSize size, QString tag, bool right)
{
    if (plugin)
        plugin->draw(item, docPos, size, tag, right);
}

QGraphicsItem* DOCView::draw(QPixmap pixmap, QPoint docPos, QString tag, bool right)
{
    // A null result means there was no plugin to draw with, so callers must test it before using
    // the item.
    return plugin ? plugin->draw(pixmap, docPos, tag, right) : nullptr;
}

QGraphicsItem* DOCView::draw(QString file, QPoint docPos, QString tag, bool right)
{
    return plugin ? plugin->draw(file, docPos, tag, right) : nullptr;
}

QGraphicsItem* DOCView::draw(QString file, QPoint docPos, QSize size, QString tag, bool right, bool ftrs)
{
    return plugin ? plugin->draw(file, docPos, size, tag, right, ftrs) : nullptr;
}

QGraphicsProxyWidget* DOCView::draw(QWidget* widget, QPoint docPos, QSize size, QString tag, bool right)
{
    return plugin ? plugin->draw(widget, docPos, size, tag, right) : nullptr;
}

QGraphicsProxyWidget* DOCView::draw(QWidget* widget, QPoint docPos, QString tag, bool right)
{
    // The zero size stands for the one the caller did not give; the sized overload passes it on as
    // it is.
    return draw(widget, docPos, QSize(0, 0), tag, right);
}

QGraphicsItem* DOCView::drawFilled(QColor colour, QPoint docPos, QSize size, QString tag, bool right)
{
    // Tested before the item is created, so no item is left without an owner.
    if (!plugin)
        return nullptr;
    // One pixel stretched over the area: a picture of the area's own size would cost
    // memory and time with the area, which a book's description may make enormous.
    QPixmap dot(1, 1);
    dot.fill(colour);
    auto* item = new QGraphicsPixmapItem(dot);
    // Negative sizes count as 0, so that the scale below cannot turn negative and mirror the dot.
    const QPointF far = Doc2Widget(QPointF(std::max(size.width(), 0), std::max(size.height(), 0)));
    const QPointF origin = Doc2Widget(QPointF(0, 0));
    // As the dot measures 1 x 1, the scale factors equal the wanted size in widget units: 50 x 40
    // at scale 2 gives factors 100 and 80. If the conversion fails, both are 0 and nothing shows.
    item->setTransform(QTransform::fromScale(far.x() - origin.x(), far.y() - origin.y()));
    // The transform already carries the size, so none is passed along.
    plugin->draw(item, docPos, QSize(0, 0), tag, right);
    return item;
}

void DOCView::undraw(QGraphicsItem* item)
{
    if (plugin)
        plugin->undraw(item);
}

void DOCView::addOverlay(QPoint docPos, QString path)
{
    if (plugin)
        plugin->addOverlay(docPos, path);
}

void DOCView::showOverlay(QString _ovl)
{
    if (plugin)
        plugin->showOverlay(_ovl);
}

void DOCView::hideOverlay(QString _ovl)
{
    if (plugin)
        plugin->hideOverlay(_ovl);
}

void DOCView::resetExtraActivities()
{
    if (plugin)
        plugin->resetExtraActivities();
}

void DOCView::on_toolSelected4plugIn(QString _ts, QCursor _cu)
{
    if (plugin)
        plugin->on_toolSelected4plugIn(_ts, _cu);
}

QPoint DOCView::roundedPos(const QMouseEvent* event) const
{
    // Halves round up.
    const QPointF pos = event->position();
    // Examples: 10.4 gives 10, 10.5 gives 11 and -10.5 gives -10, so halves move the same way on
    // both sides of zero.
    return QPoint(int(qFloor(pos.x() + 0.5)), int(qFloor(pos.y() + 0.5)));
}

void DOCView::mousePressEvent(QMouseEvent* event)
{
    // Mouse events arrive accepted. Only after this reset does isAccepted() below tell whether the
    // base class or a scene item took the press.
    event->ignore();
    QGraphicsView::mousePressEvent(event);
    if (!plugin)
        return;
    try {
        // Any press drops the old selection, whichever button it is and even if a scene item takes
        // it.
        plugin->clearSelectedText();
        Q_EMIT selectionCleared();
        // A scene item or hand panning took the press: no text selection starts.
        if (event->isAccepted() || event->button() != Qt::LeftButton)
            return;
        // The 1 is the value of Qt::LeftButton, the only button that gets this far.
        plugin->mousePressEvent(mapToScene(roundedPos(event)), size(), 1);
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Mouse press on the page failed:" << error.what();
    }
}

void DOCView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (!plugin)
        return;
    try {
        // Mapped after the base class has handled the move, so a scroll by hand panning is already
        // included. For move events button() is Qt::NoButton, so the number passed is 0.
        plugin->mouseMoveEvent(mapToScene(roundedPos(event)), size(), int(event->button()));
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Mouse move on the page failed:" << error.what();
    }
}

void DOCView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (!plugin)
        return;
    try {
        const QPoint pos = roundedPos(event);
        // The plugin must see the release before it is asked for a selection.
        plugin->mouseReleaseEvent(mapToScene(pos), size(), int(event->button()));
        if (!plugin->hasSelection())
            return;
        pgr::PageInfo page = currentPage;
        // The middle column counts as left: in a view 801 wide the limit is 400, so 400 gives the
        // first page and 401 the second.
        if (!isSinglePageMode())
            page = pos.x() > width() / 2 ? currentPair.second : currentPair.first;
        // The position is in view coordinates, not scene coordinates, and goes out with the view's
        // size so that receivers can relate the two.
        Q_EMIT textSelected(page, QPointF(pos), size(), getSelectedText());
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Mouse release on the page failed:" << error.what();
    }
}
