#pragma once

#include <QLoggingCategory>

// The log lines of the legends and their store: "pgr.legends", so that
// QT_LOGGING_RULES="pgr.legends.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcLegends()
{
    static const QLoggingCategory category("pgr.legends");
    return category;
}
