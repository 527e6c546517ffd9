#pragma once

#include <QLoggingCategory>

// The log lines of the embedded web views, their script injection and the content safety checks: "pgr.web", so that
// QT_LOGGING_RULES="pgr.web.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcWeb()
{
    static const QLoggingCategory category("pgr.web");
    return category;
}
