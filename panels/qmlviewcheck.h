#pragma once

class QQuickWidget;

namespace pgr::panels {

// Makes the panels' QML compiled at build time known to the QML engine (once;
// before a panel's view loads its source).
void useCompiledQml();

// Logs, one warning each, the errors of a view whose source failed to load.
void reportQmlErrors(const QQuickWidget* view);

} // namespace pgr::panels
