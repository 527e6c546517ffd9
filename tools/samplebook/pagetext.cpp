/*
 * Sets the text of the printed pages, either as wrapped HTML through QTextDocument or as a single
 * drawText() call. drawHtml() and htmlHeight() share layOut(), so a height measured beforehand is
 * the height later drawn. The drawing functions restore the painter when they finish.
 */
#include "pagetext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

namespace samplebook {

namespace {

QFont pageFont(const QString& family, qreal points, bool bold, bool italic)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    // Letter spacing turns ligatures off, so the text in the PDF reads back (and is
    // found by the search) exactly as typed.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
    return f;
}

// The device comes first so that the text is measured in its resolution. The margin is set to zero
// because a document's default margin would shift the text and narrow it. The width comes last and
// breaks the lines.
void layOut(QTextDocument& doc, QPainter& p, qreal width, const QString& html, const QFont& font, Qt::Alignment align)
{
    doc.documentLayout()->setPaintDevice(p.device());
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QTextOption option(align);
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(html);
    doc.setTextWidth(width);
}

} // namespace

QFont serif(qreal points, bool bold, bool italic)
{
    return pageFont(QStringLiteral("DejaVu Serif"), points, bold, italic);
}

QFont sans(qreal points, bool bold, bool italic)
{
    return pageFont(QStringLiteral("DejaVu Sans"), points, bold, italic);
}

qreal drawHtml(QPainter& p, const QPointF& topLeft, qreal width, const QString& html, const QFont& font,
               const QColor& color, Qt::Alignment align)
{
    QTextDocument doc;
    layOut(doc, p, width, html, font, align);
    QAbstractTextDocumentLayout::PaintContext context;
    // Text without a colour of its own in the HTML takes the palette's text colour; the painter's
    // pen would have no effect on it.
    context.palette.setColor(QPalette::Text, color);
    p.save();
    // The layout draws from its own origin, so the painter is moved instead.
    p.translate(topLeft);
    doc.documentLayout()->draw(&p, context);
    p.restore();
    return doc.size().height();
}

qreal htmlHeight(QPainter& p, qreal width, const QString& html, const QFont& font)
{
    QTextDocument doc;
    // Alignment is fixed to the left, as it moves words within a line but does not decide where
    // lines break.
    layOut(doc, p, width, html, font, Qt::AlignLeft);
    return doc.size().height();
}

void drawTextLine(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color, int flags)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, flags, text);
    p.restore();
}

qreal textWidth(QPainter& p, const QString& text, const QFont& font)
{
    return QFontMetricsF(font, p.device()).horizontalAdvance(text);
}

void drawNumberBadge(QPainter& p, qreal y, int number, const QColor& color)
{
    const QRectF badge(kLeft, y, 20, 20);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(badge);
    p.restore();
    drawTextLine(p, badge, QString::number(number), sans(9, true), Qt::white, Qt::AlignCenter);
}

} // namespace samplebook
