#pragma once

#include <QLoggingCategory>

// The players' log lines: QT_LOGGING_RULES="pgr.media.debug=false" silences them.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
