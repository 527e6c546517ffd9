#pragma once

#include <QLoggingCategory>

// The log lines of the catalogue of books, volumes and units: "pgr.catalog", so that
// QT_LOGGING_RULES="pgr.catalog.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcCatalog()
{
    static const QLoggingCategory category("pgr.catalog");
    return category;
}
