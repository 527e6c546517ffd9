/*
 * Converts points between view pixels and document units for a page fitted into an area. Both
 * families of functions work alike: they choose the side that limits the page, derive a scale and
 * a centring offset from it, then subtract and divide towards the document or multiply and add
 * towards the view. Nothing is kept between calls, and an empty area gives the point (0, 0).
 */
#include "docview/plugins/webfitting.h"

#include <QStringList>

#include <algorithm>

namespace pgr::webfit {

QString viewModeName(int mode)
{
    // The mode is the index into this list, so the order of the names must follow the numbers of
    // the view modes.
    static const QStringList names{QStringLiteral("fit_page"), QStringLiteral("fit_width"),
                                   QStringLiteral("fit_width_top"), QStringLiteral("fit_height"),
                                   QStringLiteral("zoom")};
    return mode >= 0 && mode < names.size() ? names.at(mode) : QString();
}

int heightAtWidth(int width, QSizeF page)
{
    // Written as a negated comparison so that NaN sizes are turned away along with zero and
    // negative ones.
    if (width <= 0 || !(page.width() > 0) || !(page.height() > 0))
        return 0;
    // The bound is applied before the conversion to int, which could not hold a huge value: a 1 x
    // 100 page at width 1000 gives 8000, not 100000.
    const double height = std::min(double(width) * page.height() / page.width(), double(width) * kMaxHeightPerWidth);
    return int(height);
}

bool PageFit::fitsByWidth(double areaWidth, double areaHeight) const
{
    // A spread counts as twice as wide. In a 1000 x 800 area (1.25) a 600 x 800 page alone (0.75)
    // is fitted by height, but its spread (1.5) by width. The page height must not be zero; both
    // conversions check valid() first.
    const double aspect = (single ? 1 : 2) * page.width() / page.height();
    const bool wider = areaHeight > 0 && aspect > areaWidth / areaHeight;
    if (single)
        return wider || viewMode == DOCFitWidth || viewMode == DOCFitWidthTop;
    return wider;
}

QPointF PageFit::widgetToDoc(QPointF point, QSize zoomed) const
{
    if (!valid() || zoomed.width() <= 0 || zoomed.height() <= 0)
        return QPointF(0, 0);
    const double aw = zoomed.width();
    const double ah = zoomed.height();
    const double w = page.width();
    const double h = page.height();
    double scale = 0;
    double dx = 0;
    double dy = 0;
    if (single && fitsByWidth(aw, ah)) {
        scale = aw / w;
        // The other modes keep the page at the top. A page taller than the area also starts at 0
        // instead of at a negative offset.
        if (viewMode == DOCFitPage || viewMode == DOCFitWidth)
            dy = std::max(0.0, (ah - aw * h / w) / 2);
    } else if (single) {
        scale = ah / h;
        if (viewMode == DOCFitPage)
            dx = (aw - ah * w / h) / 2;
    } else if (fitsByWidth(aw, ah)) {
        scale = aw / (2 * w);
        dy = ah / 2 - int(h) * scale / 2;
    } else {
        // Truncated sizes, as the spread's own layout measures them.
        const int ht = int(h);
        const int wt = int(w);
        // A page less than one unit high truncates to 0, which cannot serve as divisor.
        if (ht <= 0)
            return QPointF(0, 0);
        scale = ah / ht;
        dx = aw / 2 - 2 * wt * scale / 2;
    }
    return QPointF((point.x() - dx) / scale, (point.y() - dy) / scale);
}

QPointF PageFit::docToWidget(QPointF point, QSizeF scene) const
{
    const double sw = scene.width();
    const double sh = scene.height();
    if (!valid() || sw <= 0 || sh <= 0)
        return QPointF(0, 0);
    const double w = page.width();
    const double h = page.height();
    if (single && fitsByWidth(sw, sh)) {
        // A single page is measured in whole pixels here, unlike in widgetToDoc(), so a point
        // converted there and back can be off by a fraction.
        const int a = int(sw);
        const int c = int(a * h / w);
        const double dy = viewMode == DOCFitPage || viewMode == DOCFitWidth ? std::max(0.0, (sh - c) / 2) : 0.0;
        return QPointF(a * point.x() / w, point.y() * c / h + dy);
    }
    if (single) {
        const int b = int(sh);
        const int c = int(b * w / h);
        // A 600 x 800 page in a 1000 x 800 scene gets an offset of 200, so x = 300 lands at 500.
        const double dx = viewMode == DOCFitPage ? (sw - c) / 2 : 0.0;
        return QPointF(point.x() * c / w + dx, b * point.y() / h);
    }
    if (fitsByWidth(sw, sh)) {
        const double s = sw / (2 * w);
        return QPointF(point.x() * s, point.y() * s + sh / 2 - h * s / 2);
    }
    const double s = sh / h;
    return QPointF(point.x() * s + sw / 2 - 2 * w * s / 2, point.y() * s);
}

namespace {
// Scale and horizontal offset of the 800 x 600 page, in single precision.
bool fit800(QSize zoomed, float& scale, float& offset)
{
    if (zoomed.width() <= 0 || zoomed.height() <= 0)
        return false;
    const float aw = float(zoomed.width());
    const float ah = float(zoomed.height());
    // A 1000 x 600 area is wider than 4:3 and gives scale 1 and offset 100; 600 x 600 gives 0.75
    // and 0, with the page at the top.
    if (aw / ah > 4.0f / 3.0f) {
        scale = ah / 600.0f;
        offset = (aw - scale * 800.0f) / 2.0f;
    } else {
        scale = aw / 800.0f;
        offset = 0;
    }
    return true;
}
} // namespace

QPointF widgetToDoc800(QPointF point, QSize zoomed)
{
    float scale = 0;
    float offset = 0;
    if (!fit800(zoomed, scale, offset))
        return QPointF(0, 0);
    // Exact reverse of docToWidget800(): with scale 1 and offset 100, pixel 500 is unit 400.
    return QPointF((point.x() - offset) / scale, point.y() / scale);
}

QPointF docToWidget800(QPointF point, QSize zoomed)
{
    float scale = 0;
    float offset = 0;
    if (!fit800(zoomed, scale, offset))
        return QPointF(0, 0);
    return QPointF(point.x() * scale + offset, point.y() * scale);
}

} // namespace pgr::webfit
