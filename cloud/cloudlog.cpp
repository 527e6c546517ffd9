/*
 * Defines the logging category that cloud code writes its lines to.
 */
#include "cloud/cloudlog.h"

Q_LOGGING_CATEGORY(lcCloud, "pgr.cloud")
