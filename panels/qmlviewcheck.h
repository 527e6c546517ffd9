#pragma once

class QQuickWidget;

namespace pgr::panels {

// Logs, one warning each, the errors of a view whose source failed to load.
void reportQmlErrors(const QQuickWidget* view);

} // namespace pgr::panels
