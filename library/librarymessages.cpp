/*
 * Keeps one process-wide handler, created on first use; setting an empty one sends messages back
 * to the log.
 */
#include "library/librarymessages.h"

#include "library/librarylog.h"

#include <QDebug>

namespace LibraryMessages {

namespace {
Handler& handler()
{
    static Handler h;
    return h;
}
} // namespace

void setHandler(Handler h)
{
    handler() = std::move(h);
}

void show(const QString& text)
{
    if (handler())
        handler()(text);
    else
        qCInfo(lcLibrary) << "message to the user:" << text;
}

} // namespace LibraryMessages
