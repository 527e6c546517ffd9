#pragma once

#include <QLoggingCategory>

// The log lines of the annotation layer and its tools: "pgr.annotation", so that
// QT_LOGGING_RULES="pgr.annotation.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcAnnotation()
{
    static const QLoggingCategory category("pgr.annotation");
    return category;
}
