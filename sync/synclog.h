#pragma once

#include <QLoggingCategory>

// The log lines of the synchronisers: "pgr.sync", so that
// QT_LOGGING_RULES="pgr.sync.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcSync()
{
    static const QLoggingCategory category("pgr.sync");
    return category;
}
