#pragma once

#include <QString>

namespace pgr {

// Puts the text on the system clipboard in its three modes, in this order: the mouse
// selection, the clipboard and the find buffer (modes the platform lacks are skipped
// by Qt).
void copyToEveryClipboard(const QString& text);

} // namespace pgr
