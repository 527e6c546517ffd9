#pragma once

#include <QString>

#include <functional>

class DOCPlugin;
class DOCView;

// The format plugins that live in targets of their own (the web views' plugins), so
// that the document view and its tests link no web engine. The program registers them
// at start-up; a key nobody registered makes no plugin.
class DOCPluginFactory
{
public:
    using Maker = std::function<DOCPlugin*(DOCView* view)>;

    // The key of the plugin chosen for documents opened with the extra-activity flag.
    static QString extraActivities() { return QStringLiteral("extra"); }

    // Registers (or, with an empty maker, removes) the maker of a document type key.
    static void registerMaker(const QString& key, Maker maker);
    // A new plugin for the key, or nullptr when none is registered.
    static DOCPlugin* create(const QString& key, DOCView* view);
};
