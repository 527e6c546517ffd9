#pragma once

#include <QLoggingCategory>

// The log lines of the foundation (database, settings, folders, records): "pgr.foundation", so that
// QT_LOGGING_RULES="pgr.foundation.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcFoundation()
{
    static const QLoggingCategory category("pgr.foundation");
    return category;
}
