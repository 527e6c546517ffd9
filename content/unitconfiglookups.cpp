// What lies on a page and the description elements that page items open.
#include "content/unitconfig.h"

#include <QDebug>

namespace pgr {

QString UnitConfig::getToggleForPage(PageInfo page, QString itemPgrid)
{
    ensureOpen();
    const QDomElement links = firstElement(QStringLiteral("links"));
    const QDomNodeList pages = links.elementsByTagName(QStringLiteral("page"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement pageElement = pages.at(i).toElement();
        if (pageElement.attribute(QStringLiteral("pgrid")) != page.pgrId())
            continue;
        const QDomNodeList toggles = pageElement.elementsByTagName(QStringLiteral("toggle"));
        for (int j = 0; j < toggles.size(); ++j) {
            const QDomElement toggle = toggles.at(j).toElement();
            if (toggle.text().split(QLatin1Char(',')).contains(itemPgrid))
                return toggle.attribute(QStringLiteral("pgrid"));
        }
    }
    return {};
}

} // namespace pgr
