#pragma once

namespace pgr {

// Fills the sheet controller's table of item kinds with the answer items of this
// folder: single-line and multi-line text fields, tick boxes and drop-down choices.
// Start-up calls it once; calling it again changes nothing.
void installSheetItemRows();

} // namespace pgr
