/*
 * Passes the parent widget to QWidget; nothing else happens here.
 */
#include "shell/pagorapage.h"

PagoraPage::PagoraPage(QWidget* parent) : QWidget(parent) {}
