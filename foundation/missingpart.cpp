/*
 * Builds the box of rich text shown in place of a part that is missing.
 */
#include "foundation/missingpart.h"

namespace pgr {

QString missingPartBox(const MissingPart& part, const QString& boxId, const QString& entry)
{
    QString places;
    for (const QString& place : part.places)
        places += QStringLiteral("<li>") + place.toHtmlEscaped() + QStringLiteral("</li>");
    // All seven texts go in one arg() call, so a title containing %4 stays as typed.
    return QStringLiteral("<div id=\"%1\" data-entry=\"%2\"><h1>%3</h1><p>%4</p><p>%5</p><p>%6</p><ul>%7</ul></div>")
        .arg(boxId.toHtmlEscaped(), entry.toHtmlEscaped(), part.title.toHtmlEscaped(), part.needed.toHtmlEscaped(),
             part.origin.toHtmlEscaped(), part.lookup.toHtmlEscaped(), places);
}

} // namespace pgr
