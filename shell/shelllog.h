#pragma once

#include <QLoggingCategory>

// The log lines of start-up, the main window and the bookshelf: "pgr.shell", so that
// QT_LOGGING_RULES="pgr.shell.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcShell()
{
    static const QLoggingCategory category("pgr.shell");
    return category;
}
