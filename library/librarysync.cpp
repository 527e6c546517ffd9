/*
 * Provides the shared notifier, constructed on the first call to instance().
 */
#include "library/librarysync.h"

LibrarySyncEvents* LibrarySyncEvents::instance()
{
    static LibrarySyncEvents events;
    return &events;
}
