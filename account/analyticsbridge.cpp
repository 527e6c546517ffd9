#include "account/analyticsbridge.h"

#include <QDebug>

AnalyticsBridge::Handlers& AnalyticsBridge::handlers()
{
    static Handlers installed;
    return installed;
}

void AnalyticsBridge::setHandlers(Handlers installed)
{
    handlers() = std::move(installed);
}

void AnalyticsBridge::sendEvents()
{
    if (handlers().sendEvents)
        handlers().sendEvents();
    else
        qInfo() << "AnalyticsBridge: no analytics queue, events not sent";
}

void AnalyticsBridge::pointDbToUser(const QString& userName)
{
    if (handlers().pointDbToUser)
        handlers().pointDbToUser(userName);
    else
        qInfo() << "AnalyticsBridge: no analytics queue to point at" << userName;
}

void AnalyticsBridge::login(const QString& userName, const QString& extra)
{
    if (handlers().login)
        handlers().login(userName, extra);
    else
        qInfo() << "AnalyticsBridge: no analytics listener, login of" << userName << "not recorded";
}
