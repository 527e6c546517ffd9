#pragma once

#include <QLoggingCategory>

// The log lines of the content descriptions (pages, page items, unit configurations): "pgr.content", so that
// QT_LOGGING_RULES="pgr.content.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcContent()
{
    static const QLoggingCategory category("pgr.content");
    return category;
}
