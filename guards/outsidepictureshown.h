#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>

class QGraphicsItem;
class QGraphicsView;
class QTimer;
class QWidget;

namespace pgr {

// The part of an outside picture that a widget view shows, so that a picture drawn larger
// than what is on screen (a sheet's picture of 5700 x 5700 pixels drawn at 1:1 in a window
// of a page's size) is decoded at the part the user sees, not whole: the rest would take
// the budget of outside pictures (outsidepicturebudget.h) from every other view.

// The part of `widget` that its parents let show (a scroll area shows a part of its
// contents, a window clips its children), in the widget's own coordinates; empty while it
// is hidden.
QRect shownRectOf(const QWidget* widget);

// The part of a picture decoded at `target` pixels and drawn over `drawn` (in `item`'s
// coordinates) that the item's view shows on screen, in the pixels of `target`, grown by
// `margin` of what shows on each side (so that a small scroll needs no other decoding),
// within the picture. The whole picture for an item in no view; empty when none of it is
// on screen.
QRect shownPicturePart(const QGraphicsItem& item, const QRectF& drawn, QSize target, double margin = 0);

// Tells the pictures of one graphics view when what it shows has settled after a change
// (a scroll of the view or of a scroll area around it, a window moved or resized, the
// view shown): once a short while after the last change, never at every pixel of a
// scroll. One for each view, its child.
class ShownAreaWatch : public QObject
{
    Q_OBJECT
public:
    // The watch of `view`, made at the first call.
    static ShownAreaWatch* of(QGraphicsView* view);

    // The quiet time after a change before settled() (milliseconds).
    static constexpr int kSettleMs = 100;

Q_SIGNALS:
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShownAreaWatch(QGraphicsView* view);
    // Watches the view's viewport and every parent up to its window, anew when a parent
    // changes.
    void watchParents();
    void changed();

    QGraphicsView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace pgr
