/*
 * Works out which one or two pages show for a current page and where they lie in the buffer. The
 * page list comes first; computeLayout then asks the caller's function for the page sizes, derives
 * one scale from the view mode and places the pages left to right. Stepping forward or back starts
 * from the same list, so it moves by whole spreads. No state is kept between calls.
 */
#include "docview/plugins/pdfliblayout.h"

#include <algorithm>

namespace pgr::pdflib {

// The pointer refers into places, so it holds only while this layout lives and its list is
// unchanged.
const PagePlacement* Layout::find(int page) const
{
    for (const PagePlacement& place : places) {
        if (place.page == page)
            return &place;
    }
    return nullptr;
}

static bool isFacing(int mode)
{
    return mode == Facing || mode == FacingContinuous;
}

static bool isCover(int mode)
{
    return mode == FacingCover || mode == FacingContinuousCover;
}

QList<int> pagesOnShow(int current, int pageCount, int presentationMode)
{
    if (pageCount <= 0)
        return {};
    current = std::clamp(current, 1, pageCount);
    int left = 0;
    if (isFacing(presentationMode)) {
        // Odd pages lie left: page 4 of 10 gives 3 and 4.
        left = (current % 2 == 1) ? current : current - 1;
    } else if (isCover(presentationMode)) {
        if (current == 1)
            return {0, 1};
        // After the cover, even pages lie left: page 5 gives 4 and 5.
        left = (current % 2 == 0) ? current : current - 1;
    } else {
        return {current};
    }
    const int right = left + 1 <= pageCount ? left + 1 : 0;
    return {left, right};
}

Layout computeLayout(const LayoutParams& params, const std::function<QSizeF(int)>& pageSize)
{
    Layout layout;
    const QList<int> pages = pagesOnShow(params.currentPage, params.pageCount, params.presentationMode);
    if (pages.isEmpty())
        return layout;

    // An empty place takes the size of the page beside it.
    QList<QSizeF> sizes;
    for (int i = 0; i < pages.size(); ++i) {
        // In a spread the mirrored index is the other place, so {0, 1} sizes its empty left place
        // like page 1.
        const int page = pages[i] != 0 ? pages[i] : pages[pages.size() - 1 - i];
        sizes.append(page != 0 ? pageSize(page) : QSizeF(612, 792));
    }
    double contentWidth = 0;
    double contentHeight = 0;
    for (const QSizeF& size : sizes) {
        contentWidth += size.width();
        contentHeight = std::max(contentHeight, size.height());
    }
    if (pages.size() > 1)
        contentWidth += params.horizontalSpacing;
    layout.content = QSizeF(contentWidth, contentHeight);
    // The layout returned here has no places and keeps scale 1.0.
    if (contentWidth <= 0 || contentHeight <= 0 || params.buffer.isEmpty())
        return layout;

    const double bw = params.buffer.width();
    const double bh = params.buffer.height();
    switch (params.viewMode) {
    case FitWidth:
        layout.scale = bw / contentWidth;
        break;
    case FitHeight:
        layout.scale = bh / contentHeight;
        break;
    case Zoom:
        layout.scale = kZoomModeFactor;
        break;
    case FitPage:
    default:
        // The tighter side decides: content 1200 by 800 in a 1200 by 600 buffer gives min(1.0,
        // 0.75).
        layout.scale = std::min(bw / contentWidth, bh / contentHeight);
        break;
    }

    const double scale = layout.scale;
    // Negative when the content is wider than the buffer, which then cuts both sides equally.
    double x = (bw - contentWidth * scale) / 2.0;
    double top = 0;
    if (params.verticalAlign == 0)
        top = (bh - contentHeight * scale) / 2.0;
    else if (params.verticalAlign > 0)
        top = bh - contentHeight * scale;
    for (int i = 0; i < pages.size(); ++i) {
        PagePlacement place;
        place.page = pages[i];
        place.points = sizes[i];
        const double y = top + (contentHeight - sizes[i].height()) * scale / 2.0;
        place.rect = QRectF(x, y, sizes[i].width() * scale, sizes[i].height() * scale);
        layout.places.append(place);
        x += sizes[i].width() * scale + params.horizontalSpacing * scale;
    }
    return layout;
}

int nextPageOnShow(int current, int pageCount, int presentationMode)
{
    const QList<int> pages = pagesOnShow(current, pageCount, presentationMode);
    if (pages.isEmpty())
        return 0;
    // An empty place is 0 and never wins the maximum.
    const int last = *std::max_element(pages.begin(), pages.end());
    return last + 1 <= pageCount ? last + 1 : 0;
}

int previousPageOnShow(int current, int pageCount, int presentationMode)
{
    const QList<int> pages = pagesOnShow(current, pageCount, presentationMode);
    int first = pageCount + 1;
    for (int page : pages) {
        // Without this test, {5, 0} would yield 0 instead of 4.
        if (page != 0)
            first = std::min(first, page);
    }
    // Facing pages {3, 4} give 2, from which pagesOnShow makes {1, 2}.
    return first - 1 >= 1 ? first - 1 : 0;
}

} // namespace pgr::pdflib
