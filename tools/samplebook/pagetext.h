#pragma once

// The type of the sample book's printed pages: the page margins, the fonts and the
// helpers that set text with QPainter in points, shared by the unit pages and the
// exercise sheet.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace samplebook {

constexpr qreal kPageWidth = 595;
constexpr qreal kPageHeight = 842;
constexpr qreal kLeft = 56;
constexpr qreal kRight = kPageWidth - 56;
constexpr qreal kWidth = kRight - kLeft;
const QColor kInk(0x22, 0x22, 0x22);

QFont serif(qreal points, bool bold = false, bool italic = false);
QFont sans(qreal points, bool bold = false, bool italic = false);

// Lays out HTML in the given width with the painter's device metrics, draws it at
// `topLeft` and answers its height.
qreal drawHtml(QPainter& p, const QPointF& topLeft, qreal width, const QString& html, const QFont& font,
               const QColor& color, Qt::Alignment align = Qt::AlignJustify);

// The height that drawHtml() would take, without drawing.
qreal htmlHeight(QPainter& p, qreal width, const QString& html, const QFont& font);

// `flags` are Qt's alignment and text flags.
void drawTextLine(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
                  int flags = Qt::AlignLeft | Qt::AlignVCenter);

// The width of `text` in `font` on the painter's device.
qreal textWidth(QPainter& p, const QString& text, const QFont& font);

// The number of an exercise in a coloured disc at the left margin.
void drawNumberBadge(QPainter& p, qreal y, int number, const QColor& color);

} // namespace samplebook
