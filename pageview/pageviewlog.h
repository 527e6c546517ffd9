#pragma once

#include <QLoggingCategory>

// The log lines of the page view: "pgr.pageview", so that
// QT_LOGGING_RULES="pgr.pageview.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcPageview()
{
    static const QLoggingCategory category("pgr.pageview");
    return category;
}
