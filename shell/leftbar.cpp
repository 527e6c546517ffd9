/*
 * Defines only the constructor, which hands the parent to QWidget.
 */
#include "shell/leftbar.h"

LeftBar::LeftBar(QWidget* parent) : QWidget(parent) {}
