#pragma once

#include <QLoggingCategory>

// The log lines of the loopback listener (its connections, queue of answers and the
// files it sends): "pgr.loopback", so that QT_LOGGING_RULES="pgr.loopback.debug=false"
// silences its debug lines. Defined here once for every target of the folder. What a
// listener refuses goes to its owner's category (RefusalLog).
inline const QLoggingCategory& lcLoopback()
{
    static const QLoggingCategory category("pgr.loopback");
    return category;
}
