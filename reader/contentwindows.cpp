#include "reader/sheetviewinterface.h"

SheetViewInterface::SheetViewInterface(QWidget* parent) : ContentWidget(parent) {}

SheetViewInterface::~SheetViewInterface() = default;
