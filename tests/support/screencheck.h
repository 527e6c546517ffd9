#pragma once

// What a user sees of a widget, for tests that check the screen rather than the
// style sheets, fonts and sizes that draw it: a text that fits its label, the
// colours shown at a place, widgets that do not cover each other.

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace pgr::test {

// The rectangle of `widget` in the coordinates of `top` (one of its ancestors).
inline QRect rectIn(const QWidget* widget, const QWidget* top)
{
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

// The rectangle the label's text takes in its font, laid out in the label as the
// label lays it out (its alignment, wrapped when it wraps), in the label's coordinates.
inline QRect textRect(const QLabel* label)
{
    const QString text = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                             ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                             : label->text();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    return QFontMetrics(label->font()).boundingRect(label->contentsRect(), flags, text);
}

// The rectangle the ink of a one-line label's text covers (its glyphs, without the
// line's leading), in the label's coordinates.
inline QRect inkRect(const QLabel* label)
{
    const QRect line = textRect(label);
    const QFontMetrics metrics(label->font());
    const QString text = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                             ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                             : label->text();
    return metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
}

// True when the whole of the label's text shows inside the label.
inline bool textFits(const QLabel* label)
{
    return label->contentsRect().contains(textRect(label));
}

// The picture `top` shows now (at one pixel per point).
inline QImage shownPicture(QWidget* top)
{
    QImage picture = top->grab().toImage();
    if (picture.devicePixelRatio() != 1.0)
        picture = picture.scaled(top->size());
    return picture.convertToFormat(QImage::Format_RGB32);
}

// The darkest colour of `picture` inside `area` (by lightness).
inline QColor darkestIn(const QImage& picture, const QRect& area)
{
    QColor darkest = Qt::white;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.lightness() < darkest.lightness())
                darkest = colour;
        }
    }
    return darkest;
}

// How many pixels of `picture` inside `area` are of the colour `like` accepts
// (called with each pixel's QColor).
template <class Like> int countPixels(const QImage& picture, const QRect& area, Like like)
{
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += like(picture.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// True for a grey (red, green and blue within a few steps of each other).
// How many pixels of the picture are plainly red: the colour of the picture outside
// the book that a view must never read (HostilePictures).
inline int redPixels(const QImage& picture)
{
    return countPixels(picture, picture.rect(), [](const QColor& pixel) {
        return pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80;
    });
}

inline bool isGrey(const QColor& colour)
{
    return qAbs(colour.red() - colour.green()) <= 6 && qAbs(colour.green() - colour.blue()) <= 6 &&
           qAbs(colour.red() - colour.blue()) <= 6;
}

} // namespace pgr::test
