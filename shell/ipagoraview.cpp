/*
 * Supplies the view's defaults: plain widget construction and an empty info map.
 */
#include "shell/ipagoraview.h"

IPagoraView::IPagoraView(QWidget* parent) : QWidget(parent) {}

QVariantMap IPagoraView::getViewInfo()
{
    return {};
}
