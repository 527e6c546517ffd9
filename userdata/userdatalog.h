#pragma once

#include <QLoggingCategory>

// The log lines of the user's data (annotations, bookmarks, answers, migrations): "pgr.userdata", so that
// QT_LOGGING_RULES="pgr.userdata.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcUserdata()
{
    static const QLoggingCategory category("pgr.userdata");
    return category;
}
