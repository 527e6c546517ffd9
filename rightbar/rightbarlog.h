#pragma once

#include <QLoggingCategory>

// The log lines of the right bar: "pgr.rightbar", so that
// QT_LOGGING_RULES="pgr.rightbar.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcRightbar()
{
    static const QLoggingCategory category("pgr.rightbar");
    return category;
}
