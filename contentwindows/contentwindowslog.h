#pragma once

#include <QLoggingCategory>

// The log lines of the content windows' base and registry: "pgr.contentwindows", so that
// QT_LOGGING_RULES="pgr.contentwindows.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcContentWindows()
{
    static const QLoggingCategory category("pgr.contentwindows");
    return category;
}
