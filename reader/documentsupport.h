#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// What the two document windows (ToolsViewWidget, WebViewWidget) share beyond
// their annotation layer (their selected text goes to the clipboards with
// pgr::copyToEveryClipboard() of the page view).
namespace pgr::reader {

// Selected text that should become concept-map nodes. A special-needs (BES) user
// first picks the lines in the text-to-map dialog, over a veil covering `window`:
// `chosen` gets them when the dialog sends them, and true is returned. For any other
// user nothing is shown and false is returned (the caller adds the text at once).
bool askMapNodes(QWidget* window, const QString& text, const std::function<void(QList<QString>)>& chosen);

} // namespace pgr::reader
