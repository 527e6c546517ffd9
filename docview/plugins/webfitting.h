#pragma once

#include "docview/docviewtypes.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

// How the web views' plugins lay a page of a given size into the document view, and
// the names of the view modes their web apps are given.
namespace pgr::webfit {

// "fit_page", "fit_width", "fit_width_top", "fit_height", "zoom"; empty for any other.
QString viewModeName(int mode);

// A page of `page` document units shown alone (`single`) or as a spread of two such
// pages, fitted by the view mode into the area of the view.
struct PageFit
{
    QSizeF page;
    bool single = true;
    int viewMode = DOCFitPage;

    // From the view's zoomed size (whole pixels) to document units.
    QPointF widgetToDoc(QPointF point, QSize zoomed) const;
    // From document units to the view's scene, whose rectangle is `scene`.
    QPointF docToWidget(QPointF point, QSizeF scene) const;
    // Whether the page (or spread) is wider than the area and so fills its width.
    bool fitsByWidth(double areaWidth, double areaHeight) const;
    // Whether there is a page to fit; before one, both conversions answer (0, 0).
    bool valid() const { return page.width() > 0 && page.height() > 0; }
};

// The height a page of the shape of `page` takes when laid out `width` pixels wide,
// 0 without a page. Computed in double precision and bounded to kMaxHeightPerWidth
// widths, so that no page shape makes a page widget of unbounded size.
constexpr int kMaxHeightPerWidth = 8;
int heightAtWidth(int width, QSizeF page);

// The web page plugin's fixed page of 800 x 600 units, fitted whole into the zoomed
// area and centred across a wider one.
QPointF widgetToDoc800(QPointF point, QSize zoomed);
QPointF docToWidget800(QPointF point, QSize zoomed);

} // namespace pgr::webfit
