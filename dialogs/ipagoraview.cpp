/*
 * Gives the pure getViewInfo() a body that derived pages may call.
 */
#include "dialogs/ipagoraview.h"

IPagoraView::IPagoraView(QWidget* parent) : PagoraPage(parent) {}

QVariantMap IPagoraView::getViewInfo()
{
    return {};
}
