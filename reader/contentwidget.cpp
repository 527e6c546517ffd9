/*
 * Gives content windows their default saving steps: with nothing to store, each emits its
 * finishing signal before it returns.
 */
#include "reader/contentwidget.h"

#include "reader/readerlog.h"

#include <QDebug>

ContentWidget::ContentWidget(QWidget* parent) : QFrame(parent) {}

ContentWidget::~ContentWidget() = default;

void ContentWidget::saveContentAndCloseWidget()
{
    qCDebug(lcReader) << "contentWidget save and close";
    Q_EMIT contentSaved();
}

void ContentWidget::saveContent()
{
    Q_EMIT contentSaveComplete();
}
