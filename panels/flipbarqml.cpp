#include "panels/flipbarqml.h"

#include <QDebug>
#include <QPointer>

FlipbarQml* FlipbarQml::getInstance(QWidget* parent)
{
    static QPointer<FlipbarQml> panel;
    if (!panel)
        panel = new FlipbarQml(parent);
    return panel;
}

FlipbarQml::FlipbarQml(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FlipbarQml"));
    setWindowTitle(QStringLiteral("Form"));
    resize(430, 700);
    setMinimumSize(430, 0);
    setMaximumWidth(430);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("FlipbarQml { background-color: #585757; }"));
    hide();
}

void FlipbarQml::doRefresh()
{
    qDebug() << "user menu: contents not available yet";
}
