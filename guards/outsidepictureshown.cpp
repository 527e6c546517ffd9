/*
 * Works out which pixels of a scaled picture are on screen, and signals when that may have
 * changed. A widget's rectangle is clipped by its parents, and the viewport's is then taken back
 * through the view's and item's transforms into picture pixels. A watch, found again among the
 * view's direct children, gathers scroll bar changes and widget events into one restarted timer.
 */
#include "guards/outsidepictureshown.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace pgr {

QRect shownRectOf(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return {};
    QRect shown = widget->rect();
    // Where `widget` lies in the coordinates of the parent looked at.
    QPoint origin(0, 0);
    // `origin` gains the child's position before the step up, so the parent's rectangle shifted by
    // -origin is in the widget's coordinates. A 200 x 1000 widget at (0, -300) in a 200 x 100
    // parent keeps rows 300 to 399.
    for (const QWidget* child = widget; !child->isWindow() && child->parentWidget();) {
        origin += child->pos();
        child = child->parentWidget();
        shown &= child->rect().translated(-origin);
        if (shown.isEmpty())
            return {};
    }
    return shown;
}

QRect shownPicturePart(const QGraphicsItem& item, const QRectF& drawn, QSize target, double margin)
{
    if (target.isEmpty() || drawn.isEmpty())
        return {};
    const QRect whole(QPoint(0, 0), target);
    const QGraphicsScene* scene = item.scene();
    const QList<QGraphicsView*> views = scene ? scene->views() : QList<QGraphicsView*>();
    if (views.isEmpty())
        return whole;
    const QGraphicsView* view = views.first();
    QRect port = shownRectOf(view->viewport());
    if (port.isEmpty())
        return {};
    // The margin is a share of the viewport added on each side: 0.5 of 800 pixels makes 1600 wide.
    const int wide = int(std::ceil(port.width() * margin));
    const int high = int(std::ceil(port.height() * margin));
    port.adjust(-wide, -high, wide, high);
    bool invertible = false;
    // Item to scene, then scene to viewport, inverted as one; a scale of zero has no inverse.
    // Under rotation mapRect() gives the bounding rectangle, so the part may be larger than what
    // is seen.
    const QTransform fromView = (item.sceneTransform() * view->viewportTransform()).inverted(&invertible);
    if (!invertible)
        return {};
    const QRectF onItem = fromView.mapRect(QRectF(port)) & drawn;
    if (onItem.isEmpty())
        return {};
    const double across = target.width() / drawn.width();
    const double down = target.height() / drawn.height();
    // Out to whole pixels: a pixel partly on screen is decoded.
    const QPoint first(int(std::floor((onItem.left() - drawn.left()) * across)),
                       int(std::floor((onItem.top() - drawn.top()) * down)));
    // QRect's last pixel is inclusive, hence the -1: at two pixels per unit, 10.2 to 20.3 gives
    // pixels 20 to 40.
    const QPoint last(int(std::ceil((onItem.right() - drawn.left()) * across)) - 1,
                      int(std::ceil((onItem.bottom() - drawn.top()) * down)) - 1);
    return QRect(first, last) & whole;
}

ShownAreaWatch* ShownAreaWatch::of(QGraphicsView* view)
{
    if (!view)
        return nullptr;
    if (auto* watch = view->findChild<ShownAreaWatch*>(QString(), Qt::FindDirectChildrenOnly))
        return watch;
    return new ShownAreaWatch(view);
}

ShownAreaWatch::ShownAreaWatch(QGraphicsView* view) : QObject(view), m_view(view), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kSettleMs);
    connect(m_timer, &QTimer::timeout, this, &ShownAreaWatch::settled);
    // The view's own scrolling moves no widget.
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &ShownAreaWatch::changed);
        connect(bar, &QScrollBar::rangeChanged, this, &ShownAreaWatch::changed);
    }
    watchParents();
}

void ShownAreaWatch::watchParents()
{
    // Former parents must stop reporting; one may be destroyed already, hence the guarded
    // pointers.
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    // A scroll area scrolls by moving its contents: a parent of the view moves.
    m_watched.append(m_view->viewport());
    for (QWidget* widget = m_view; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        m_watched.append(widget);
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        widget->installEventFilter(this);
}

bool ShownAreaWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched != m_view->viewport())
            watchParents();
        changed();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ShownAreaWatch::changed()
{
    // Starting a running timer restarts it, so settled() comes only once changes pause for
    // kSettleMs.
    m_timer->start();
}

} // namespace pgr
