#pragma once

#include <QLoggingCategory>

// The log lines of the Kitaboo-format books and the local HTTP server:
// "pgr.kitaboo", so that QT_LOGGING_RULES="pgr.kitaboo.debug=false" silences its
// debug lines. Defined here once for every target of the folder, whichever of them
// the file belongs to.
inline const QLoggingCategory& lcKitaboo()
{
    static const QLoggingCategory category("pgr.kitaboo");
    return category;
}
