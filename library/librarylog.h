#pragma once

#include <QLoggingCategory>

// The log lines of the library and its loader: "pgr.library", so that
// QT_LOGGING_RULES="pgr.library.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcLibrary()
{
    static const QLoggingCategory category("pgr.library");
    return category;
}
