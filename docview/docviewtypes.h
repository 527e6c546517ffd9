#pragma once

// Modes shared by the document view and every format plugin.

// How pages are arranged; 0 and 1 are the single-page modes.
enum DOCPagePresentationMode {
    DOCSinglePage = 0,
    DOCSinglePageContinuous = 1,
    DOCFacing = 2, // spreads begin with an odd page on the left
    DOCFacingContinuous = 3,
    DOCFacingWithCover = 4, // the first page alone, then spreads with an even page on the left
    DOCFacingWithCoverContinuous = 5,
};

// How a page is fitted into the view. Stored and passed on as a number: a value
// this build does not know (a later one's, say) must stay a valid value of the type.
enum DOCPageViewMode : int {
    DOCFitPage = 0,
    DOCFitWidth = 1,
    DOCFitWidthTop = 2,
    DOCFitHeight = 3,
    DOCFreeZoom = 4,
};

// Which part of a spread a plugin shows with a page number.
enum DOCPageViewHint {
    DOCWholeSpread = 0,
    DOCRightPageOnly = 1,
    DOCLeftPageOnly = 2,
};
