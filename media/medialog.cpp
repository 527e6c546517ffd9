/*
 * Defines the logging category under which the media code writes its messages.
 */
#include "media/medialog.h"

Q_LOGGING_CATEGORY(lcMedia, "pgr.media")
