#include "docview/plugins/webplugins.h"

#include "docview/docpluginfactory.h"
#include "docview/plugins/extraactivityplugin.h"
#include "docview/plugins/webengineplugin.h"
#include "docview/plugins/webplugin.h"

namespace pgr {

void installWebPlugins()
{
    // Each plugin is a child of its view, so it never outlives the view it draws into.
    DOCPluginFactory::registerMaker(QStringLiteral("swf"),
                                    [](DOCView* view) { return new WebEnginePlugin(view, view); });
    DOCPluginFactory::registerMaker(QStringLiteral("browser"), [](DOCView* view) { return new WEBPlugin(view, view); });
    DOCPluginFactory::registerMaker(DOCPluginFactory::extraActivities(),
                                    [](DOCView* view) { return new ExtraActivityPlugin(view, view); });
}

} // namespace pgr
