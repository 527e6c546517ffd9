/*
 * Defines the constructors and destructors of the window interfaces that the stack works with. The
 * constructors pass the parent to the base class, and where they set an object name, it is part of
 * how the window is recognised, so renaming one affects the code that looks for it.
 */
#include "reader/automaticindexinterface.h"
#include "reader/boardviewinterface.h"
#include "reader/glossarywindowinterface.h"
#include "reader/mapviewinterface.h"
#include "reader/sheetviewinterface.h"
#include "reader/videoplayerinterface.h"

// Sets no object name, unlike the constructors below; a sheet window has none until other code
// names it.
SheetViewInterface::SheetViewInterface(QWidget* parent) : ContentWidget(parent) {}

SheetViewInterface::~SheetViewInterface() = default;

// The stack and its host recognise these windows by their object names.
VideoPlayerInterface::VideoPlayerInterface(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("VideoPlayerWidget"));
}

VideoPlayerInterface::~VideoPlayerInterface() = default;

MapViewInterface::MapViewInterface(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("MapsWebView"));
}

MapViewInterface::~MapViewInterface() = default;

BoardViewInterface::BoardViewInterface(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("BoardsViewWidget"));
}

BoardViewInterface::~BoardViewInterface() = default;

AutomaticIndexInterface::AutomaticIndexInterface(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("AutomaticIndexView"));
}

AutomaticIndexInterface::~AutomaticIndexInterface() = default;

// Derives from QWidget and not from ContentWidget, so it has no saving signals from that base.
GlossaryWindowInterface::GlossaryWindowInterface(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlossaryViewWidget"));
}

GlossaryWindowInterface::~GlossaryWindowInterface() = default;
