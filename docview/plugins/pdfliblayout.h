#pragma once

// Where the pages of the current page or spread lie in the off-screen view's buffer.

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <functional>

namespace pgr::pdflib {

// Presentation modes of the off-screen view.
enum PagePresentationMode {
    SinglePage = 1,
    SingleContinuous = 2,
    Facing = 3,
    FacingContinuous = 4,
    FacingCover = 5,
    FacingContinuousCover = 6,
};

// Fit modes of the off-screen view.
enum PageViewMode {
    FitPage = 0,
    FitWidth = 1,
    FitHeight = 2,
    Zoom = 3,
};

// Pixels per point in the free zoom mode: the page at its printed size on a 72 dpi grid,
// which the document view enlarges further through its zoom steps.
inline constexpr double kZoomModeFactor = 1.0;

// One place of a spread: a page (1-based) or, with page 0, the empty place beside the
// cover page or beside a last page without partner.
struct PagePlacement
{
    int page = 0;
    QRectF rect; // buffer pixels
    QSizeF points;
};

struct Layout
{
    QList<PagePlacement> places;
    double scale = 1.0; // buffer pixels per point
    // The pages on show side by side, with the spacing between them, in points: what
    // the fit modes fit into the buffer.
    QSizeF content;

    // The place of a page, or nullptr when the page is not on show.
    const PagePlacement* find(int page) const;
};

struct LayoutParams
{
    int pageCount = 0;
    int currentPage = 1;
    int presentationMode = Facing;
    int viewMode = FitPage;
    QSize buffer;
    int verticalAlign = 0;        // -1 top, 0 centre, 1 bottom
    double horizontalSpacing = 0; // points between the two pages of a spread

    bool operator==(const LayoutParams&) const = default;
};

// The pages that show with `current` in a presentation mode, left to right; 0 marks an
// empty place. Continuous modes show the current page or spread as their paged
// counterparts do: the buffer is a window on the current page or spread only.
QList<int> pagesOnShow(int current, int pageCount, int presentationMode);

// Lays the pages on show out in the buffer: scaled by the fit mode, centred across,
// aligned vertically as asked; the pages of a spread are centred on each other vertically.
Layout computeLayout(const LayoutParams& params, const std::function<QSizeF(int)>& pageSize);

// The first page of the next and of the previous page or spread (0 when there is none).
int nextPageOnShow(int current, int pageCount, int presentationMode);
int previousPageOnShow(int current, int pageCount, int presentationMode);

} // namespace pgr::pdflib
