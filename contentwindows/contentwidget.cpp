/*
 * Provides the default answers of a content window with nothing to save: each slot emits its
 * signal before it returns.
 */
#include "contentwindows/contentwidget.h"

#include "contentwindows/contentwindowslog.h"

#include <QDebug>

ContentWidget::ContentWidget(QWidget* parent) : QFrame(parent) {}

ContentWidget::~ContentWidget() = default;

void ContentWidget::saveContentAndCloseWidget()
{
    qCDebug(lcContentWindows) << "contentWidget save and close";
    Q_EMIT contentSaved();
}

void ContentWidget::saveContent()
{
    Q_EMIT contentSaveComplete();
}
