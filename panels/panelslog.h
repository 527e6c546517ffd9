#pragma once

#include <QLoggingCategory>

// The log lines of the side panels: "pgr.panels", so that
// QT_LOGGING_RULES="pgr.panels.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcPanels()
{
    static const QLoggingCategory category("pgr.panels");
    return category;
}
