#include "panels/qmlviewcheck.h"

#include <QDebug>
#include <QQmlError>
#include <QQuickWidget>

namespace pgr::panels {

void reportQmlErrors(const QQuickWidget* view)
{
    if (!view || view->status() != QQuickWidget::Error)
        return;
    const QList<QQmlError> errors = view->errors();
    for (const QQmlError& error : errors)
        qWarning() << "view" << view->source() << "failed:" << error.toString();
}

} // namespace pgr::panels
