#pragma once

#include <QLoggingCategory>

// The loopback file server's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
