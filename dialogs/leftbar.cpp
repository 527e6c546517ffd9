/*
 * Only hands the parent to QWidget; the bar's calls are pure virtual.
 */
#include "dialogs/leftbar.h"

LeftBar::LeftBar(QWidget* parent) : QWidget(parent) {}
