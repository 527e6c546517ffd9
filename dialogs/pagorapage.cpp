/*
 * Pages without windows answer before the call returns, so connect first.
 */
#include "dialogs/pagorapage.h"

PagoraPage::PagoraPage(QWidget* parent) : QWidget(parent) {}

void PagoraPage::closeWindows()
{
    Q_EMIT windowsClosed(true);
}

void PagoraPage::saveWindows()
{
    Q_EMIT windowsSaved();
}
