#include "reader/contentwidget.h"

#include <QDebug>

ContentWidget::ContentWidget(QWidget* parent) : QFrame(parent) {}

ContentWidget::~ContentWidget() = default;

void ContentWidget::saveContentAndCloseWidget()
{
    qDebug() << "contentWidget save and close";
    Q_EMIT contentSaved();
}

void ContentWidget::saveContent()
{
    Q_EMIT contentSaveComplete();
}
