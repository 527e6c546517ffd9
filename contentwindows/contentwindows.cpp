/*
 * Implements the constructors and destructors of the abstract content windows, which later folders
 * derive from and register through ContentWindowFactory.
 */
#include "contentwindows/automaticindexinterface.h"
#include "contentwindows/boardviewinterface.h"
#include "contentwindows/glossarywindowinterface.h"
#include "contentwindows/mapviewinterface.h"
#include "contentwindows/sheetviewinterface.h"
#include "contentwindows/videoplayerinterface.h"

// Unlike its siblings below, it sets no object name, so a derived window that sets none keeps what
// ContentWidget's constructor leaves.
SheetViewInterface::SheetViewInterface(QWidget* parent) : ContentWidget(parent) {}

SheetViewInterface::~SheetViewInterface() = default;

// The stack and its host recognise these windows by their object names.
VideoPlayerInterface::VideoPlayerInterface(QWidget* parent) : ContentWidget(parent)
{
    // Set in the base constructor, so the name is in place before a derived constructor's body
    // runs; a later setObjectName() there would replace it.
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

// Derives from QWidget, not ContentWidget, so it can't be passed where a ContentWidget is
// expected.
GlossaryWindowInterface::GlossaryWindowInterface(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlossaryViewWidget"));
}

GlossaryWindowInterface::~GlossaryWindowInterface() = default;
