/*
 * Makes the compiled panel QML available and logs load errors; a caller registers, sets the
 * source, then reports.
 */
#include "panels/qmlviewcheck.h"

#include "panels/panelslog.h"

#include <QDebug>
#include <QQmlError>
#include <QQuickWidget>

// The resource initialiser has to be declared outside any namespace.
static int qmlViewCheckRegisterCompiledQml()
{
    Q_INIT_RESOURCE(panels_qml);
    return 0;
}

namespace pgr::panels {

void useCompiledQml()
{
    // The static's initialiser runs once, on the first call, even when several threads arrive
    // together.
    static const int registered = qmlViewCheckRegisterCompiledQml();
    Q_UNUSED(registered);
}

void reportQmlErrors(const QQuickWidget* view)
{
    if (!view || view->status() != QQuickWidget::Error)
        return;
    const QList<QQmlError> errors = view->errors();
    for (const QQmlError& error : errors)
        qCWarning(lcPanels) << "view" << view->source() << "failed:" << error.toString();
}

} // namespace pgr::panels
