/*
 * Puts the text-to-map dialog before the making of nodes for BES users. Without a client, a
 * session or such a user it returns false and `chosen` is not called.
 */
#include "reader/documentsupport.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "foundation/globals.h"
#include "pageview/besmapwidget.h"

namespace pgr::reader {

bool askMapNodes(QWidget* window, const QString& text, const std::function<void(QList<QString>)>& chosen)
{
    Session* session = Globals::apiManager ? Globals::apiManager->session() : nullptr;
    if (!session || !session->isUserBES())
        return false;
    pgr::pageview::showMapNodesOverVeil(window, text, chosen);
    return true;
}

} // namespace pgr::reader
