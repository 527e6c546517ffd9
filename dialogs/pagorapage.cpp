#include "dialogs/pagorapage.h"

PagoraPage::PagoraPage(QWidget* parent) : QWidget(parent) {}
