/*
 * Turns build-time macros into shared constants and tests links against the resulting host list.
 * The list is filled during static initialisation, so isLinkToOpenExternally must not be called
 * from another file's static initialiser.
 */
#include "foundation/statictables.h"

#include "foundation/buildsettings.h"

#include <QUrl>

const QString SUPPORT_URL = QString::fromUtf8(PGR_SUPPORT_URL);
const QString WEB_MAPS_URL = QString::fromUtf8(PGR_WEB_MAPS_URL);
const QString EDI_HELP_URL = QString::fromUtf8(PGR_EDI_HELP_URL);

const QStringList LINK_TO_OPEN_EXTERNALLY = [] {
    QStringList links;
    for (const char* host : {PGR_EXTERNAL_HOSTS})
        links.append(QStringLiteral("://") + QString::fromUtf8(host));
    return links;
}();

bool isLinkToOpenExternally(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower(); // QUrl already lower-cases host names
    if (host.isEmpty())
        return false;
    for (const QString& entry : LINK_TO_OPEN_EXTERNALLY) {
        if (entry.mid(3).compare(host, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QString USER_AGENT_FORMAT = QStringLiteral("PagoraX/%1 (%2; %3; %4)");

namespace pgr {
QString lastViewedPage;
} // namespace pgr
