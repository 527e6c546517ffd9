#pragma once

#include <QLoggingCategory>

// The log lines of the shared message boxes, dialogs and the modal overlay: "pgr.dialogs", so that
// QT_LOGGING_RULES="pgr.dialogs.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcDialogs()
{
    static const QLoggingCategory category("pgr.dialogs");
    return category;
}
