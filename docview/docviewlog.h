#pragma once

#include <QLoggingCategory>

// The log lines of the document view and its format plugins: "pgr.docview", so that
// QT_LOGGING_RULES="pgr.docview.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcDocview()
{
    static const QLoggingCategory category("pgr.docview");
    return category;
}
