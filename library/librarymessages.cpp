#include "library/librarymessages.h"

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
        qInfo() << "message to the user:" << text;
}

} // namespace LibraryMessages
