#pragma once

#include <QLoggingCategory>

// The log lines of the reading screen and its content windows: "pgr.reader", so that
// QT_LOGGING_RULES="pgr.reader.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcReader()
{
    static const QLoggingCategory category("pgr.reader");
    return category;
}
