#pragma once

// Whether the entries of a list view show their whole text, as the view paints them:
// the list's delegate is watched while the viewport paints each entry in view (the
// list scrolled to each one in turn), and the room of each text is the style's text
// rectangle of the option painted with, less the margins within which the style's
// painter lays text out and elides it, and less what the viewport's visible region
// (clipped by every parent) hides. A font, style, size or layout that cuts a label is
// caught, whatever the reason.

#include <QAbstractItemDelegate>
#include <QFontMetricsF>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace pgr::test {

namespace detail {

// Reaches the delegate's protected option builder from outside.
struct DelegateOptions : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
};

// Paints through the list's own delegate and keeps the option of each row painted.
class WatchingDelegate : public QAbstractItemDelegate
{
public:
    WatchingDelegate(QAbstractItemDelegate* painter, QObject* parent)
        : QAbstractItemDelegate(parent), m_painter(painter)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem painted = option;
        if (auto* styled = qobject_cast<QStyledItemDelegate*>(m_painter.data()))
            (styled->*(&DelegateOptions::initStyleOption))(&painted, index);
        m_painted.insert(index.row(), painted);
        m_painter->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return m_painter->sizeHint(option, index);
    }
    QHash<int, QStyleOptionViewItem> painted() const { return m_painted; }

private:
    QPointer<QAbstractItemDelegate> m_painter;
    mutable QHash<int, QStyleOptionViewItem> m_painted;
};

} // namespace detail

// One line per entry whose text is wider than the room it is painted in
// ("'  EVIDENZIATORE' needs 136.0 px, has 128"), or that shows only in part down the
// viewport where the list does not scroll; empty when every entry is whole.
inline QStringList cutEntries(QListWidget* list)
{
    QStringList cut;
    QAbstractItemDelegate* own = list->itemDelegate();
    auto* watching = new detail::WatchingDelegate(own, list);
    list->setItemDelegate(watching);
    const int scrolled = list->verticalScrollBar()->value();
    for (int row = 0; row < list->count(); ++row) {
        if (!watching->painted().contains(row)) {
            list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
            list->viewport()->grab();
        }
    }
    list->verticalScrollBar()->setValue(scrolled);
    list->setItemDelegate(own);
    const QHash<int, QStyleOptionViewItem> painted = watching->painted();
    delete watching;

    const QRect visible = list->viewport()->visibleRegion().boundingRect();
    const bool scrolls = list->verticalScrollBar()->isVisible();
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int row = 0; row < list->count(); ++row) {
        if (!painted.contains(row)) {
            cut << QStringLiteral("'%1' never painted").arg(list->item(row)->text());
            continue;
        }
        const QStyleOptionViewItem& option = painted.value(row);
        const QRect entry = list->visualItemRect(list->item(row));
        if (!scrolls && (entry.top() < visible.top() || entry.bottom() > visible.bottom())) {
            cut << QStringLiteral("'%1' at %2,%3 %4x%5 shows in %6,%7 %8x%9 only")
                       .arg(option.text)
                       .arg(entry.x())
                       .arg(entry.y())
                       .arg(entry.width())
                       .arg(entry.height())
                       .arg(visible.x())
                       .arg(visible.y())
                       .arg(visible.width())
                       .arg(visible.height());
        }
        QRect room = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
        room.adjust(margin, 0, -margin, 0);
        room.setRight(qMin(room.right(), visible.right()));
        const qreal needed = QFontMetricsF(option.font).horizontalAdvance(option.text);
        if (needed > room.width()) {
            cut << QStringLiteral("'%1' needs %2 px, has %3 (%4)")
                       .arg(option.text)
                       .arg(needed, 0, 'f', 1)
                       .arg(room.width())
                       .arg(option.font.toString());
        }
    }
    return cut;
}

} // namespace pgr::test
