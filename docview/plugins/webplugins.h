#pragma once

namespace pgr {
// Registers the web views' format plugins with the document view: "swf" pages, "browser"
// pages and the extra activities of exercise sheets.
void installWebPlugins();
} // namespace pgr
