/*
 * Paints the book's illustrations and small icons in code, so they can be drawn at different
 * sizes. Coordinates are mostly fractions of the target rectangle, turned into points by at() and
 * box(), and strokes and lettering are scaled from its width or height. A scene is built from back
 * to front: sky() first, as it covers the whole rectangle, then the land, the objects, and arrows
 * and labels on top. Each public function restores the painter at its end. The large scenes leave
 * antialiasing to the caller, while the icons switch it on themselves.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace samplebook {

namespace {

// A point given in fractions of the rectangle.
QPointF at(const QRectF& r, qreal x, qreal y)
{
    return QPointF(r.left() + x * r.width(), r.top() + y * r.height());
}

// Width and height are fractions too, each of its own side, so equal fractions give a square only
// in a square rectangle. In a picture of 423 by 240, a box of 0.22 by 0.3 measures about 93 by 72.
QRectF box(const QRectF& r, qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(at(r, x, y), QSizeF(w * r.width(), h * r.height()));
}

// The share is taken of the picture's height: 0.045 of 240 gives 10.8 points. Small pictures stop
// at 5 points, so at a height of 100 the same share gives 5 and not 4.5.
QFont labelFont(const QRectF& r, qreal share = 0.045, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(qMax(5.0, r.height() * share));
    f.setBold(bold);
    // Letter spacing turns ligatures off, so the text in the PDF reads back as typed.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
    return f;
}

// Writes in an area 0.6 of the picture wide and 0.12 high, centred vertically on the point; longer
// text wraps. An alignment passed in must name the vertical part as well, or the text moves to the
// top of the area.
void label(QPainter& p, const QRectF& r, qreal x, qreal y, const QString& text, const QColor& color,
           qreal share = 0.045, Qt::Alignment align = Qt::AlignCenter)
{
    p.save();
    p.setFont(labelFont(r, share));
    p.setPen(color);
    const QPointF c = at(r, x, y);
    // Left-aligned labels start at the point, the others are centred on it.
    const qreal left = align & Qt::AlignLeft ? c.x() : c.x() - r.width() * 0.3;
    const QRectF area(left, c.y() - r.height() * 0.06, r.width() * 0.6, r.height() * 0.12);
    p.drawText(area, int(align) | Qt::TextWordWrap, text);
    p.restore();
}

// Draws a curved line with a filled head whose point is exactly at the end given. The bend is a
// share of the arrow's length: zero is straight, and the sign chooses the side.
void arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& color, qreal width, qreal bend = 0)
{
    p.save();
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF mid = (from + to) / 2;
    // The connecting line turned by a quarter and equally long. For an arrow from (0, 0) to (100,
    // 0) it is (0, 100), downwards on the page, so a bend of -0.3 puts the control point at (50,
    // -30) and the curve rises 15 points at its middle.
    const QPointF normal(-(to.y() - from.y()), to.x() - from.x());
    const QPointF control = mid + normal * bend;
    QPainterPath path(from);
    path.quadTo(control, to);
    p.drawPath(path);
    // The head points along the last stretch of the curve.
    const QPointF dir = to - control;
    const qreal len = qSqrt(dir.x() * dir.x() + dir.y() * dir.y());
    // The length is zero when the end coincides with the control point, as when both ends are
    // equal; the head is then left out, because there is no direction and the division would fail.
    if (len > 0) {
        const QPointF u = dir / len;
        const QPointF n(-u.y(), u.x());
        const qreal head = width * 3.5;
        QPolygonF tip;
        // The head is 3.5 stroke widths long and reaches 2.1 widths to either side of the line, so
        // it grows with the stroke.
        tip << to << to - u * head + n * head * 0.6 << to - u * head - n * head * 0.6;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(tip);
    }
    p.restore();
}

// Builds the cloud from a middle ellipse, two smaller ones set lower at its sides and a rounded
// bar that evens out the underside. The size is half the width of the middle ellipse; the whole
// reaches about 1.4 sizes to the left and 1.55 to the right.
void cloud(QPainter& p, const QPointF& c, qreal size, const QColor& color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, size, size * 0.62);
    p.drawEllipse(c + QPointF(-size * 0.8, size * 0.2), size * 0.62, size * 0.45);
    p.drawEllipse(c + QPointF(size * 0.85, size * 0.18), size * 0.7, size * 0.48);
    p.drawRoundedRect(QRectF(c.x() - size * 1.35, c.y() + size * 0.05, size * 2.8, size * 0.55), size * 0.27,
                      size * 0.27);
    p.restore();
}

// Twelve rays, 30 degrees apart, run from 1.3 to 1.75 times the radius, which leaves a gap around
// the disc. Allow nearly twice the radius of free space around the centre.
void sun(QPainter& p, const QPointF& c, qreal radius)
{
    p.save();
    p.setPen(QPen(QColor(0xf5, 0xb3, 0x1b), radius * 0.14, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * radius * 1.3, c + QPointF(qCos(a), qSin(a)) * radius * 1.75);
    }
    QRadialGradient g(c, radius);
    g.setColorAt(0, QColor(0xff, 0xe0, 0x66));
    g.setColorAt(1, QColor(0xf7, 0xb7, 0x1e));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.restore();
}

// Fills the whole rectangle, so it has to be called before anything else in a scene. It changes
// neither pen nor brush.
void sky(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Draws the range over the left 0.55 of the picture, with its foot at the given fraction of the
// height. Unlike the helpers around it, it does not restore the painter: afterwards there is no
// pen and the brush is white, so the caller must set its own.
void mountains(QPainter& p, const QRectF& r, qreal base)
{
    QPainterPath far(at(r, 0, base));
    far.lineTo(at(r, 0.12, 0.42));
    far.lineTo(at(r, 0.25, 0.55));
    far.lineTo(at(r, 0.4, 0.3));
    far.lineTo(at(r, 0.55, base));
    // Closing the path joins the last foot at 0.55 to the first at the left edge, which gives a
    // straight base.
    far.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7d, 0x8f, 0xa6));
    p.drawPath(far);
    // Snow caps.
    QPainterPath snow(at(r, 0.4, 0.3));
    snow.lineTo(at(r, 0.365, 0.36));
    snow.lineTo(at(r, 0.39, 0.35));
    snow.lineTo(at(r, 0.41, 0.37));
    snow.lineTo(at(r, 0.44, 0.355));
    snow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(snow);
}

// The tree stands on the foot point and grows upwards. The main part of the crown has its centre
// at 0.68 of the height and a half height of 0.32, so its top is exactly one height above the
// foot.
void tree(QPainter& p, const QPointF& foot, qreal height, const QColor& leaves)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7a, 0x4e, 0x2d));
    p.drawRect(QRectF(foot.x() - height * 0.06, foot.y() - height * 0.45, height * 0.12, height * 0.45));
    p.setBrush(leaves);
    p.drawEllipse(QPointF(foot.x(), foot.y() - height * 0.68), height * 0.3, height * 0.32);
    p.drawEllipse(QPointF(foot.x() - height * 0.18, foot.y() - height * 0.55), height * 0.2, height * 0.18);
    p.drawEllipse(QPointF(foot.x() + height * 0.19, foot.y() - height * 0.56), height * 0.2, height * 0.18);
    p.restore();
}

} // namespace

void drawSeaLandscape(QPainter& p, const QRectF& r)
{
    p.save();
    // Keeps whatever runs past the edge, such as the width of a stroke, inside the picture.
    p.setClipRect(r);
    sky(p, r, QColor(0x8e, 0xc9, 0xf0), QColor(0xe4, 0xf3, 0xfc));
    sun(p, at(r, 0.84, 0.2), r.height() * 0.09);
    cloud(p, at(r, 0.25, 0.18), r.height() * 0.08, QColor(255, 255, 255, 235));
    cloud(p, at(r, 0.58, 0.12), r.height() * 0.06, QColor(255, 255, 255, 220));
    mountains(p, r, 0.68);
    // Meadow in front of the mountains, and a hill with a river running down to the sea.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0xc9, 0x5b));
    QPainterPath meadow(at(r, 0, 0.66));
    meadow.cubicTo(at(r, 0.2, 0.62), at(r, 0.45, 0.7), at(r, 0.7, 0.8));
    meadow.lineTo(at(r, 0.7, 1.0));
    meadow.lineTo(at(r, 0, 1.0));
    meadow.closeSubpath();
    p.drawPath(meadow);
    QPainterPath hill(at(r, 0.3, 1.0));
    hill.cubicTo(at(r, 0.35, 0.55), at(r, 0.55, 0.5), at(r, 0.82, 0.8));
    hill.lineTo(at(r, 0.82, 1.0));
    hill.closeSubpath();
    p.setBrush(QColor(0x7c, 0xb3, 0x4a));
    p.drawPath(hill);
    // The river ends at (0.66, 0.86), inside the area of the sea. As the sea is painted
    // afterwards, it covers the round end of the stroke and the river seems to flow into it.
    QPainterPath river(at(r, 0.47, 0.58));
    river.cubicTo(at(r, 0.44, 0.7), at(r, 0.56, 0.78), at(r, 0.66, 0.86));
    p.setPen(QPen(QColor(0x3b, 0x8e, 0xd0), r.height() * 0.025, Qt::SolidLine, Qt::RoundCap));
    // Without this the open curve would be filled with the hill's green between its two ends.
    p.setBrush(Qt::NoBrush);
    p.drawPath(river);
    p.setPen(Qt::NoPen);
    QLinearGradient sea(at(r, 0, 0.72), at(r, 0, 1));
    sea.setColorAt(0, QColor(0x2f, 0x86, 0xc9));
    sea.setColorAt(1, QColor(0x1a, 0x5a, 0x96));
    p.setBrush(sea);
    QPainterPath water(at(r, 0.64, 0.84));
    water.cubicTo(at(r, 0.75, 0.74), at(r, 0.9, 0.74), at(r, 1.0, 0.72));
    water.lineTo(at(r, 1, 1));
    water.lineTo(at(r, 0.56, 1));
    water.closeSubpath();
    p.drawPath(water);
    p.setPen(QPen(QColor(255, 255, 255, 150), r.height() * 0.008));
    // Each wave lies 0.045 lower and 0.03 further right than the one before: the first is at 0.82
    // of the height, the fourth at 0.955.
    for (int i = 0; i < 4; ++i) {
        const qreal y = 0.82 + i * 0.045;
        p.drawLine(at(r, 0.7 + i * 0.03, y), at(r, 0.78 + i * 0.03, y));
    }
    tree(p, at(r, 0.36, 0.8), r.height() * 0.22, QColor(0x3f, 0x8a, 0x3a));
    p.restore();
}

void drawSkyWithBalloon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    sky(p, r, QColor(0x6f, 0xc3, 0xe8), QColor(0xe9, 0xf7, 0xf4));
    sun(p, at(r, 0.12, 0.22), r.height() * 0.08);
    cloud(p, at(r, 0.72, 0.25), r.height() * 0.09, QColor(255, 255, 255, 235));
    cloud(p, at(r, 0.35, 0.62), r.height() * 0.06, QColor(255, 255, 255, 210));
    // The balloon: stripes clipped to the envelope.
    const QPointF c = at(r, 0.5, 0.36);
    // The unit of the whole balloon. The envelope reaches from one radius above the centre to 1.25
    // below it, and the basket hangs at 1.75.
    const qreal rad = r.height() * 0.22;
    QPainterPath envelope;
    envelope.moveTo(c + QPointF(0, rad * 1.25));
    // The first curve goes from the lowest point up the left side to the top, the second comes
    // down the right with mirrored control points, so the outline is symmetrical and closed.
    envelope.cubicTo(c + QPointF(-rad * 1.3, rad * 0.4), c + QPointF(-rad * 1.1, -rad * 1.1), c + QPointF(0, -rad));
    envelope.cubicTo(c + QPointF(rad * 1.1, -rad * 1.1), c + QPointF(rad * 1.3, rad * 0.4), c + QPointF(0, rad * 1.25));
    p.save();
    // Intersecting keeps the picture's own clip in force as well. The inner save() and restore()
    // confine the envelope's clip to the stripes; the ropes and basket lie mostly outside it and
    // would otherwise be cut off.
    p.setClipPath(envelope, Qt::IntersectClip);
    const QColor stripes[] = {QColor(0xe6, 0x4b, 0x3c), QColor(0xf4, 0xd0, 0x3f), QColor(0x1d, 0x8a, 0x7e)};
    // Seven stripes, each 0.32 of the radius wide, span 1.12 radii to each side, more than the
    // envelope's widest part, so no gap is left at its edges. Adding 3 makes the colour index
    // start at 0, as the remainder of a negative number would be negative.
    for (int i = -3; i <= 3; ++i)
        p.fillRect(QRectF(c.x() + i * rad * 0.32 - rad * 0.16, c.y() - rad * 1.2, rad * 0.32, rad * 2.6),
                   stripes[(i + 3) % 3]);
    p.restore();
    p.setPen(QPen(QColor(0x5b, 0x3a, 0x1e), r.height() * 0.006));
    const QPointF basket = c + QPointF(0, rad * 1.75);
    p.drawLine(c + QPointF(-rad * 0.22, rad * 1.2), basket + QPointF(-rad * 0.16, 0));
    p.drawLine(c + QPointF(rad * 0.22, rad * 1.2), basket + QPointF(rad * 0.16, 0));
    p.setBrush(QColor(0x9c, 0x6b, 0x3a));
    p.drawRect(QRectF(basket.x() - rad * 0.18, basket.y(), rad * 0.36, rad * 0.28));
    // Fields far below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0xc9, 0x5b));
    QPainterPath land(at(r, 0, 0.86));
    land.cubicTo(at(r, 0.3, 0.8), at(r, 0.6, 0.9), at(r, 1.0, 0.83));
    land.lineTo(at(r, 1, 1));
    land.lineTo(at(r, 0, 1));
    land.closeSubpath();
    p.drawPath(land);
    p.restore();
}

// Lays a field with two trees of different height under a pale sky, and scatters flowers along the
// lower edge. It is used on the cover as well, so its proportions must hold in wide, low
// rectangles too.
void drawMeadow(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    sky(p, r, QColor(0xa7, 0xd8, 0xf5), QColor(0xf2, 0xf9, 0xe6));
    sun(p, at(r, 0.82, 0.2), r.height() * 0.08);
    cloud(p, at(r, 0.3, 0.2), r.height() * 0.07, QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8b, 0xc3, 0x4a));
    QPainterPath field(at(r, 0, 0.7));
    field.cubicTo(at(r, 0.35, 0.6), at(r, 0.65, 0.75), at(r, 1, 0.65));
    field.lineTo(at(r, 1, 1));
    field.lineTo(at(r, 0, 1));
    field.closeSubpath();
    p.drawPath(field);
    tree(p, at(r, 0.2, 0.78), r.height() * 0.55, QColor(0x3c, 0x7d, 0x2a));
    tree(p, at(r, 0.62, 0.74), r.height() * 0.38, QColor(0x56, 0x9a, 0x33));
    // Flowers in the grass.
    const QColor petals[] = {QColor(0xe6, 0x4b, 0x8c), QColor(0xf4, 0xd0, 0x3f), Qt::white};
    // Nine flowers from 0.08 to 0.92 of the width, in three rows at 0.86, 0.90 and 0.94. Row and
    // colour both follow i % 3, so each row has one colour. The stems are 0.06 long, and those of
    // the lowest row just reach the picture's edge.
    for (int i = 0; i < 9; ++i) {
        const QPointF f = at(r, 0.08 + i * 0.105, 0.86 + (i % 3) * 0.04);
        p.setPen(QPen(QColor(0x2e, 0x6b, 0x1f), r.height() * 0.006));
        p.drawLine(f, f + QPointF(0, r.height() * 0.06));
        p.setPen(Qt::NoPen);
        p.setBrush(petals[i % 3]);
        // The blossom is drawn after its stem, which starts at the flower's centre, and the yellow
        // middle comes last.
        p.drawEllipse(f, r.height() * 0.018, r.height() * 0.018);
        p.setBrush(QColor(0xf5, 0x9e, 0x0b));
        p.drawEllipse(f, r.height() * 0.007, r.height() * 0.007);
    }
    p.restore();
}

// Shows the three states in columns centred at 0.17, 0.5 and 0.83 of the width. The ice, the glass
// and the pot are placed around these values and the labels use the same ones, so a column has to
// be moved as a whole.
void drawStatesOfWater(QPainter& p, const QRectF& r)
{
    p.save();
    p.fillRect(r, QColor(0xf4, 0xf9, 0xfd));
    const QColor ink(0x1f, 0x3b, 0x57);
    // Ice cube.
    const QRectF ice = box(r, 0.06, 0.36, 0.22, 0.3);
    p.setPen(QPen(QColor(0x7f, 0xb8, 0xdc), r.height() * 0.01));
    p.setBrush(QColor(0xcf, 0xe9, 0xf8));
    p.drawRoundedRect(ice, r.width() * 0.02, r.width() * 0.02);
    p.setPen(QPen(Qt::white, r.height() * 0.015, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(ice.topLeft() + QPointF(ice.width() * 0.2, ice.height() * 0.2),
               ice.topLeft() + QPointF(ice.width() * 0.45, ice.height() * 0.2));
    // Glass of water.
    QPolygonF glass;
    glass << at(r, 0.4, 0.28) << at(r, 0.6, 0.28) << at(r, 0.57, 0.7) << at(r, 0.43, 0.7);
    QPolygonF water;
    // The water shares the glass's bottom corners and follows its slanting sides up to 0.42. It is
    // painted first and the glass only outlined over it, so the outline hides the joint and the
    // water remains visible.
    water << at(r, 0.412, 0.42) << at(r, 0.588, 0.42) << at(r, 0.57, 0.7) << at(r, 0.43, 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x9f, 0xe0));
    p.drawPolygon(water);
    p.setPen(QPen(ink, r.height() * 0.01));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(glass);
    // Pot with steam.
    const QRectF pot = box(r, 0.72, 0.46, 0.22, 0.22);
    p.setBrush(QColor(0x9a, 0xa5, 0xb1));
    p.drawRoundedRect(pot, r.width() * 0.01, r.width() * 0.01);
    p.setPen(QPen(QColor(0xe2, 0x5b, 0x2c), r.height() * 0.02));
    for (int i = 0; i < 3; ++i)
        p.drawLine(at(r, 0.75 + i * 0.07, 0.76), at(r, 0.76 + i * 0.07, 0.72));
    p.setPen(QPen(QColor(0x9e, 0xb6, 0xc8), r.height() * 0.012, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        QPainterPath steam(at(r, 0.77 + i * 0.06, 0.43));
        steam.cubicTo(at(r, 0.74 + i * 0.06, 0.36), at(r, 0.8 + i * 0.06, 0.3), at(r, 0.77 + i * 0.06, 0.22));
        p.drawPath(steam);
    }
    // The arrows run in the gaps between the columns. Their negative bend lifts the curve above
    // the straight line, away from the captions below.
    arrow(p, at(r, 0.29, 0.5), at(r, 0.39, 0.5), QColor(0xd9, 0x4f, 0x2b), r.height() * 0.012, -0.3);
    arrow(p, at(r, 0.61, 0.5), at(r, 0.71, 0.5), QColor(0xd9, 0x4f, 0x2b), r.height() * 0.012, -0.3);
    label(p, r, 0.17, 0.8, QStringLiteral("SOLIDO"), ink);
    label(p, r, 0.5, 0.8, QStringLiteral("LIQUIDO"), ink);
    label(p, r, 0.83, 0.8, QStringLiteral("AERIFORME"), ink);
    label(p, r, 0.335, 0.58, QStringLiteral("fusione"), QColor(0xd9, 0x4f, 0x2b), 0.034);
    label(p, r, 0.675, 0.58, QStringLiteral("evaporazione"), QColor(0xd9, 0x4f, 0x2b), 0.034);
    label(p, r, 0.17, 0.9, QStringLiteral("sotto 0 °C"), ink, 0.036);
    label(p, r, 0.83, 0.9, QStringLiteral("sopra 100 °C"), ink, 0.036);
    p.restore();
}

// Lays out the cycle as land on the left, sea on the right and a cloud above the land. Three
// arrows show the rising vapour, its way to the cloud and the run-off to the sea; the falling rain
// is shown by the drops and has no arrow.
void drawWaterCycle(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    sky(p, r, QColor(0xb5, 0xdc, 0xf5), QColor(0xf0, 0xf8, 0xfd));
    sun(p, at(r, 0.9, 0.14), r.height() * 0.07);
    mountains(p, r, 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x86, 0xb9, 0x4f));
    QPainterPath land(at(r, 0, 0.66));
    land.cubicTo(at(r, 0.2, 0.62), at(r, 0.4, 0.7), at(r, 0.55, 0.74));
    land.lineTo(at(r, 0.55, 1));
    land.lineTo(at(r, 0, 1));
    land.closeSubpath();
    p.drawPath(land);
    p.setBrush(QColor(0x2f, 0x86, 0xc9));
    // The sea begins at 0.55 of the width and 0.74 of the height, precisely where the curve of the
    // land ends, so the shore has no gap.
    p.drawRect(box(r, 0.55, 0.74, 0.45, 0.26));
    cloud(p, at(r, 0.3, 0.17), r.height() * 0.1, QColor(0x9a, 0xa8, 0xb8));
    // Rain under the cloud.
    p.setPen(QPen(QColor(0x3b, 0x7d, 0xc4), r.height() * 0.008, Qt::SolidLine, Qt::RoundCap));
    // Six drops, set alternately at 0.27 and 0.32 of the height so that they do not form a row.
    // Each stroke slants slightly to the left as it falls.
    for (int i = 0; i < 6; ++i) {
        const QPointF d = at(r, 0.2 + i * 0.04, 0.27 + (i % 2) * 0.05);
        p.drawLine(d, d + QPointF(-r.width() * 0.008, r.height() * 0.06));
    }
    const QColor red(0xd9, 0x4f, 0x2b);
    arrow(p, at(r, 0.78, 0.72), at(r, 0.62, 0.2), red, r.height() * 0.012, 0.15);
    arrow(p, at(r, 0.55, 0.13), at(r, 0.42, 0.13), red, r.height() * 0.012, 0.1);
    arrow(p, at(r, 0.42, 0.62), at(r, 0.54, 0.76), red, r.height() * 0.012, -0.2);
    const QColor ink(0x1f, 0x3b, 0x57);
    label(p, r, 0.83, 0.45, QStringLiteral("evaporazione"), ink, 0.042);
    label(p, r, 0.5, 0.03, QStringLiteral("condensazione"), ink, 0.042);
    label(p, r, 0.16, 0.44, QStringLiteral("precipitazione"), ink, 0.042);
    label(p, r, 0.35, 0.88, QStringLiteral("scorrimento"), ink, 0.042);
    label(p, r, 0.78, 0.9, QStringLiteral("mare"), Qt::white, 0.05);
    p.restore();
}

// Draws a pie chart with a key beside it. Both loops read the same table, so the colours and names
// belong together and a new entry appears in both.
void drawAirComposition(QPainter& p, const QRectF& r)
{
    p.save();
    p.fillRect(r, QColor(0xf4, 0xfb, 0xfa));
    // One length for both sides keeps the pie round. In a picture of 423 by 240 the limits are
    // 211.5 and 196.8, so the height decides.
    const qreal side = qMin(r.width() * 0.5, r.height() * 0.82);
    const QRectF pie(at(r, 0.06, 0.09), QSizeF(side, side));
    struct Slice
    {
        qreal share;
        QColor color;
        QString name;
    };
    const Slice slices[] = {{0.78, QColor(0x1d, 0x8a, 0x7e), QStringLiteral("Azoto 78%")},
                            {0.21, QColor(0x6c, 0xc4, 0xe8), QStringLiteral("Ossigeno 21%")},
                            {0.01, QColor(0xf4, 0xa2, 0x3c), QStringLiteral("Altri gas 1%")}};
    // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 degrees and using negative spans makes the slices run clockwise from the top.
    int start = 90 * 16;
    p.setPen(QPen(Qt::white, r.height() * 0.012));
    for (const Slice& s : slices) {
        // The smallest slice is drawn wider than its share, as textbooks do, so it can be seen.
        const int span = -qRound(qMax(s.share, 0.025) * 360 * 16);
        p.setBrush(s.color);
        p.drawPie(pie, start, span);
        start += span;
    }
    p.setFont(labelFont(r, 0.055));
    int i = 0;
    for (const Slice& s : slices) {
        const QRectF key = box(r, 0.64, 0.25 + i * 0.18, 0.06, 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawRect(key);
        p.setPen(QColor(0x1f, 0x3b, 0x57));
        // The text's area is a little taller than the coloured square, by 0.02 of the picture's
        // height above and below, so letters larger than the square are still centred on it.
        p.drawText(QRectF(key.right() + r.width() * 0.02, key.top() - r.height() * 0.02, r.width() * 0.3,
                          key.height() + r.height() * 0.04),
                   Qt::AlignVCenter | Qt::AlignLeft, s.name);
        ++i;
    }
    p.restore();
}

// Draws a dial whose measures are all shares of its radius, which is 0.42 of the picture's height.
// Scale and needle use the same conversion from pressure to angle.
void drawBarometer(QPainter& p, const QRectF& r)
{
    p.save();
    p.fillRect(r, QColor(0xf7, 0xf3, 0xea));
    const QPointF c = at(r, 0.5, 0.52);
    const qreal rad = r.height() * 0.42;
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x2b), rad * 0.1));
    p.setBrush(QColor(0xfd, 0xfb, 0xf6));
    p.drawEllipse(c, rad, rad);
    // Scale from 960 to 1060 hPa over 270 degrees.
    p.setFont(labelFont(r, 0.04, false));
    for (int v = 960; v <= 1060; v += 10) {
        // Each hPa takes 2.7 degrees, clockwise from the lower left: 960 is at 225 degrees, 1010
        // at 90, straight up, and 1060 at -45, the lower right.
        const qreal a = qDegreesToRadians(225.0 - (v - 960) * 2.7);
        // The sine is negated because y grows downwards on the page while the angles are counted
        // anticlockwise.
        const QPointF dir(qCos(a), -qSin(a));
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), rad * 0.02));
        p.drawLine(c + dir * rad * 0.78, c + dir * rad * 0.88);
        // There is a tick every 10 hPa but a number only every 20, so 960, 980 and so on to 1060:
        // six numbers, which have room inside the ring of ticks.
        if (v % 20 == 0) {
            p.drawText(QRectF(c + dir * rad * 0.64 - QPointF(rad * 0.15, rad * 0.07), QSizeF(rad * 0.3, rad * 0.14)),
                       Qt::AlignCenter, QString::number(v));
        }
    }
    p.setFont(labelFont(r, 0.05));
    p.setPen(QColor(0x1f, 0x5f, 0xa8));
    p.drawText(QRectF(c.x() - rad * 0.9, c.y() + rad * 0.15, rad * 0.8, rad * 0.2), Qt::AlignCenter,
               QStringLiteral("pioggia"));
    p.setPen(QColor(0xd9, 0x8a, 0x0b));
    p.drawText(QRectF(c.x() + rad * 0.1, c.y() + rad * 0.15, rad * 0.8, rad * 0.2), Qt::AlignCenter,
               QStringLiteral("sereno"));
    // Needle pointing at 1020.
    const qreal a = qDegreesToRadians(225.0 - 60 * 2.7);
    // The needle ends at 0.75 of the radius, just inside the ticks, which begin at 0.78.
    const QPointF tip = c + QPointF(qCos(a), -qSin(a)) * rad * 0.75;
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), rad * 0.035, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(c, rad * 0.06, rad * 0.06);
    p.setFont(labelFont(r, 0.035, false));
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRectF(c.x() - rad * 0.3, c.y() + rad * 0.45, rad * 0.6, rad * 0.15), Qt::AlignCenter,
               QStringLiteral("hPa"));
    p.restore();
}

// Draws a plant on a fixed axis at 0.42 of the width, with the names in a column to its right.
// Foot, stem, leaves and flower all use that value, so the axis cannot be changed in one place
// only.
void drawPlantParts(QPainter& p, const QRectF& r)
{
    p.save();
    p.fillRect(r, QColor(0xf6, 0xfb, 0xf0));
    // Soil.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xa8, 0x7b, 0x50));
    p.drawRect(box(r, 0, 0.68, 1, 0.32));
    // Roots.
    p.setPen(QPen(QColor(0xe8, 0xd9, 0xb0), r.height() * 0.012, Qt::SolidLine, Qt::RoundCap));
    const QPointF foot = at(r, 0.42, 0.68);
    // Five roots spread evenly from the foot: the middle one goes straight down and the outer ones
    // end 0.16 of the width to the side. The brush is still the soil's, so what these open curves
    // enclose blends into the ground.
    for (int i = -2; i <= 2; ++i) {
        QPainterPath root(foot);
        root.cubicTo(foot + QPointF(i * r.width() * 0.03, r.height() * 0.08),
                     foot + QPointF(i * r.width() * 0.06, r.height() * 0.12),
                     foot + QPointF(i * r.width() * 0.08, r.height() * 0.26));
        p.drawPath(root);
    }
    // Stem and leaves.
    p.setPen(QPen(QColor(0x3f, 0x7a, 0x24), r.height() * 0.02, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(foot, at(r, 0.42, 0.2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0xa8, 0x32));
    for (int i = 0; i < 2; ++i) {
        const qreal y = 0.5 - i * 0.16;
        QPainterPath leaf(at(r, 0.42, y));
        // The lower leaf, at 0.5 of the height, points right and the upper one, at 0.34, points
        // left. The sign mirrors the horizontal distances from the stem, so one shape serves for
        // both.
        const qreal s = i % 2 ? -1 : 1;
        leaf.cubicTo(at(r, 0.42 + s * 0.08, y - 0.12), at(r, 0.42 + s * 0.2, y - 0.08),
                     at(r, 0.42 + s * 0.22, y - 0.02));
        leaf.cubicTo(at(r, 0.42 + s * 0.16, y + 0.04), at(r, 0.42 + s * 0.06, y + 0.04), at(r, 0.42, y));
        p.drawPath(leaf);
    }
    // Flower.
    const QPointF head = at(r, 0.42, 0.18);
    p.setBrush(QColor(0xe6, 0x4b, 0x8c));
    // The six petals are 60 degrees apart. Their centres lie 0.05 of the height from the middle
    // and their radius is 0.04, so neighbours overlap and leave a small hole, which the yellow
    // disc drawn afterwards covers.
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        p.drawEllipse(head + QPointF(qCos(a), qSin(a)) * r.height() * 0.05, r.height() * 0.04, r.height() * 0.04);
    }
    p.setBrush(QColor(0xf5, 0xc5, 0x18));
    p.drawEllipse(head, r.height() * 0.035, r.height() * 0.035);
    // Labels with leader lines.
    const QColor ink(0x2b, 0x3a, 0x1f);
    p.setPen(QPen(ink, r.height() * 0.005));
    // Each line ends at x = 0.66 at the height of its label, and the labels start at 0.68. Line
    // and label have to be moved together.
    p.drawLine(at(r, 0.48, 0.18), at(r, 0.66, 0.14));
    p.drawLine(at(r, 0.6, 0.44), at(r, 0.66, 0.4));
    p.drawLine(at(r, 0.43, 0.6), at(r, 0.66, 0.6));
    p.drawLine(at(r, 0.5, 0.84), at(r, 0.66, 0.84));
    label(p, r, 0.68, 0.14, QStringLiteral("fiore"), ink, 0.05, Qt::AlignVCenter | Qt::AlignLeft);
    label(p, r, 0.68, 0.4, QStringLiteral("foglia"), ink, 0.05, Qt::AlignVCenter | Qt::AlignLeft);
    label(p, r, 0.68, 0.6, QStringLiteral("fusto"), ink, 0.05, Qt::AlignVCenter | Qt::AlignLeft);
    // White, since this label alone lies on the dark soil.
    label(p, r, 0.68, 0.84, QStringLiteral("radice"), Qt::white, 0.05, Qt::AlignVCenter | Qt::AlignLeft);
    p.restore();
}

// Places one leaf in the middle, with straight arrows for what goes in and what comes out. The
// leaf is painted before the arrows so that heads reaching into it stay visible.
void drawPhotosynthesis(QPainter& p, const QRectF& r)
{
    p.save();
    p.fillRect(r, QColor(0xf6, 0xfb, 0xf0));
    sun(p, at(r, 0.1, 0.16), r.height() * 0.07);
    // One big leaf in the middle.
    QPainterPath leaf(at(r, 0.3, 0.55));
    leaf.cubicTo(at(r, 0.38, 0.2), at(r, 0.62, 0.18), at(r, 0.72, 0.4));
    // The second curve returns to the starting point and so closes the outline. The vein below
    // begins at that same point, the stalk end of the leaf.
    leaf.cubicTo(at(r, 0.64, 0.7), at(r, 0.42, 0.75), at(r, 0.3, 0.55));
    QLinearGradient green(at(r, 0.3, 0.3), at(r, 0.7, 0.7));
    green.setColorAt(0, QColor(0x7c, 0xc1, 0x4a));
    green.setColorAt(1, QColor(0x3c, 0x7d, 0x2a));
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(0xd7, 0xee, 0xc4), r.height() * 0.008));
    p.drawLine(at(r, 0.3, 0.55), at(r, 0.7, 0.41));
    // Colour tells the direction: red for light, carbon dioxide and water going in, blue for
    // oxygen and sugars coming out. Each arrow and its label share the colour.
    const QColor in(0xd9, 0x4f, 0x2b), out(0x1f, 0x6f, 0xb2);
    arrow(p, at(r, 0.17, 0.24), at(r, 0.38, 0.4), in, r.height() * 0.012);
    arrow(p, at(r, 0.1, 0.62), at(r, 0.3, 0.56), in, r.height() * 0.012);
    arrow(p, at(r, 0.46, 0.95), at(r, 0.46, 0.7), in, r.height() * 0.012);
    arrow(p, at(r, 0.66, 0.3), at(r, 0.86, 0.16), out, r.height() * 0.012);
    arrow(p, at(r, 0.7, 0.52), at(r, 0.9, 0.62), out, r.height() * 0.012);
    label(p, r, 0.3, 0.12, QStringLiteral("luce"), in, 0.045);
    label(p, r, 0.14, 0.72, QStringLiteral("anidride carbonica"), in, 0.04);
    label(p, r, 0.24, 0.9, QStringLiteral("acqua"), in, 0.045);
    label(p, r, 0.86, 0.07, QStringLiteral("ossigeno"), out, 0.045);
    label(p, r, 0.86, 0.72, QStringLiteral("zuccheri"), out, 0.045);
    label(p, r, 0.52, 0.46, QStringLiteral("clorofilla"), Qt::white, 0.04);
    p.restore();
}

void drawWorksheetIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe2, 0x6a, 0x2c));
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // The white sheet keeps a quarter of the width free at each side and 0.17 of the height above
    // and below. In an icon of 28 points it measures 14 by about 18.5.
    const QRectF sheet = r.adjusted(r.width() * 0.25, r.height() * 0.17, -r.width() * 0.25, -r.height() * 0.17);
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(0xe2, 0x6a, 0x2c), r.height() * 0.05));
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 puts the three lines at about 0.22, 0.44 and 0.67 of the sheet, so more
        // space remains at the foot than between the lines.
        const qreal y = sheet.top() + sheet.height() * i / 4.5;
        p.drawLine(QPointF(sheet.left() + sheet.width() * 0.15, y), QPointF(sheet.right() - sheet.width() * 0.15, y));
    }
    p.restore();
}

void drawPageLinkIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6a, 0x4c, 0x9c));
    p.drawEllipse(r);
    // The arrow goes from the lower right to the left. With this bend its curve rises over the
    // middle and comes down at the head, like a sign for turning back.
    arrow(p, r.center() + QPointF(r.width() * 0.2, r.height() * 0.22), r.center() + QPointF(-r.width() * 0.25, 0),
          Qt::white, r.width() * 0.09, 0.45);
    p.restore();
}

void drawToggleIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2c, 0x8a, 0x4c));
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // An eye: the answers can be shown and hidden.
    QPainterPath eye(r.center() + QPointF(-r.width() * 0.34, 0));
    // The control points lie 0.36 of the height above and below the centre, but a quadratic curve
    // goes only half as far, so each lid is 0.18 high. The second curve ends at the first corner
    // and closes the eye.
    eye.quadTo(r.center() + QPointF(0, -r.height() * 0.36), r.center() + QPointF(r.width() * 0.34, 0));
    eye.quadTo(r.center() + QPointF(0, r.height() * 0.36), r.center() + QPointF(-r.width() * 0.34, 0));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    // The pupil has the colour of the background, so it looks like a hole in the white eye; both
    // have to change together.
    p.setBrush(QColor(0x2c, 0x8a, 0x4c));
    p.drawEllipse(r.center(), r.width() * 0.11, r.width() * 0.11);
    p.restore();
}

void drawGlossaryIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setBold(true);
    // A pixel size follows the rectangle whatever the resolution of the device. The fraction is
    // cut off, so 28 gives 17, and the lower limit of 6 keeps the size valid in tiny icons.
    f.setPixelSize(qMax(6, int(r.height() * 0.62)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Aa"));
    p.restore();
}

void drawIceCube(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cube = box(r, 0.14, 0.2, 0.72, 0.66);
    p.setPen(QPen(QColor(0x5f, 0x9f, 0xc8), r.width() * 0.04));
    p.setBrush(QColor(0xcf, 0xe9, 0xf8));
    p.drawRoundedRect(cube, r.width() * 0.1, r.width() * 0.1);
    p.setPen(QPen(Qt::white, r.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
    // The two highlights start at the same point and form an angle that follows the cube's upper
    // left corner.
    p.drawLine(at(r, 0.28, 0.34), at(r, 0.5, 0.34));
    p.drawLine(at(r, 0.28, 0.34), at(r, 0.28, 0.52));
    p.restore();
}

// Repeats one arm six times around the centre. Lengths are taken from the width alone, so the
// flake stays regular even when the rectangle is not square.
void drawSnowflake(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3f, 0x86, 0xc4), r.width() * 0.055, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    const qreal arm = r.width() * 0.38;
    for (int i = 0; i < 6; ++i) {
        // Adding 90 degrees makes the first arm point straight up; the others follow every 60
        // degrees.
        const qreal a = qDegreesToRadians(60.0 * i + 90);
        const QPointF dir(qCos(a), -qSin(a));
        const QPointF tip = c + dir * arm;
        p.drawLine(c, tip);
        // Two small branches on each arm.
        for (const qreal turn : {-45.0, 45.0}) {
            const qreal b = a + qDegreesToRadians(turn);
            const QPointF from = c + dir * arm * 0.6;
            // The branches leave the arm at 0.6 of its length, turned 45 degrees to either side.
            // They are 0.35 long and so reach about 0.85 along the arm, short of its tip.
            p.drawLine(from, from + QPointF(qCos(b), -qSin(b)) * arm * 0.35);
        }
    }
    p.restore();
}

void drawWaterDrop(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Four curves run clockwise from the tip and back to it. The left half mirrors the right
    // around x = 0.5, and the control points are in line where the curves meet, so the tip is the
    // only corner.
    QPainterPath drop(at(r, 0.5, 0.1));
    drop.cubicTo(at(r, 0.6, 0.35), at(r, 0.82, 0.5), at(r, 0.8, 0.66));
    drop.cubicTo(at(r, 0.78, 0.86), at(r, 0.6, 0.92), at(r, 0.5, 0.92));
    drop.cubicTo(at(r, 0.4, 0.92), at(r, 0.22, 0.86), at(r, 0.2, 0.66));
    drop.cubicTo(at(r, 0.18, 0.5), at(r, 0.4, 0.35), at(r, 0.5, 0.1));
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), r.width() * 0.04));
    p.setBrush(QColor(0x4a, 0x9f, 0xe0));
    p.drawPath(drop);
    p.setPen(QPen(Qt::white, r.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at(r, 0.36, 0.62), at(r, 0.38, 0.74));
    p.restore();
}

void drawSteam(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pot on the stove, its steam rising.
    p.setPen(QPen(QColor(0x4d, 0x58, 0x63), r.width() * 0.03));
    p.setBrush(QColor(0x9a, 0xa5, 0xb1));
    p.drawRoundedRect(box(r, 0.18, 0.56, 0.64, 0.3), r.width() * 0.04, r.width() * 0.04);
    p.setPen(QPen(QColor(0xe2, 0x5b, 0x2c), r.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at(r, 0.26, 0.95), at(r, 0.74, 0.95));
    p.setPen(QPen(QColor(0x8e, 0xa9, 0xbf), r.width() * 0.05, Qt::SolidLine, Qt::RoundCap));
    // The steam lines are open curves and would otherwise be filled with the grey of the pot.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The three wisps stand at 0.32, 0.5 and 0.68, even around the middle of the pot, which
        // spans 0.18 to 0.82.
        const qreal x = 0.32 + i * 0.18;
        QPainterPath steam(at(r, x, 0.5));
        steam.cubicTo(at(r, x - 0.08, 0.38), at(r, x + 0.08, 0.24), at(r, x, 0.08));
        p.drawPath(steam);
    }
    p.restore();
}

void drawExercisesIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2c, 0x8a, 0x4c));
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // A tick: the program checks the answers.
    QPainterPath tick(at(r, 0.24, 0.52));
    tick.lineTo(at(r, 0.42, 0.7));
    tick.lineTo(at(r, 0.76, 0.3));
    p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick is a path of two strokes; with the green brush still set, the triangle between them
    // would be filled as well.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.restore();
}

void drawColoursIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // Three strokes of a highlighter, one per colour of the exercise.
    const QColor colours[] = {QColor(0x66, 0xcc, 0xff), QColor(0x7c, 0xdc, 0x6e), QColor(0xff, 0xaa, 0x50)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        // The bars begin at 0.2, 0.42 and 0.64 of the height and are 0.15 thick. The last ends at
        // 0.79, so the margins above and below are nearly equal.
        p.drawRoundedRect(box(r, 0.2, 0.2 + i * 0.22, 0.6, 0.15), r.width() * 0.04, r.width() * 0.04);
    }
    p.restore();
}

} // namespace samplebook
