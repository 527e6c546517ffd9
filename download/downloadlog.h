#pragma once

#include <QLoggingCategory>

// The log lines of the downloads of books, units and resources: "pgr.download", so that
// QT_LOGGING_RULES="pgr.download.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcDownload()
{
    static const QLoggingCategory category("pgr.download");
    return category;
}
