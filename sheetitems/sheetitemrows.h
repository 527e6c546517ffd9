#pragma once

namespace pgr {

// Fills the sheet controller's table of item kinds with the answer items of this
// folder: single-line and multi-line text fields, tick boxes, drop-down choices, text
// and picture draggables, action boxes, triggers and pictures, and the sheet view's
// audio hot spots, links and video placeholders (the SWF draggables come with
// installSheetSwfDraggableRow(), which needs the web engine).
// Start-up calls it once; calling it again changes nothing.
void installSheetItemRows();

} // namespace pgr
