#include "account/analyticsbridge.h"

// Only the listener's interface is needed (to reach it as a QObject); its slot is
// called by name, so this library does not link the analytics one.
#include "account/accountlog.h"
#include "events/ieventlistener.h"
#include "foundation/globals.h"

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
        qCInfo(lcAccount) << "AnalyticsBridge: no analytics queue, events not sent";
}

void AnalyticsBridge::pointDbToUser(const QString& userName)
{
    if (handlers().pointDbToUser)
        handlers().pointDbToUser(userName);
    else
        qCInfo(lcAccount) << "AnalyticsBridge: no analytics queue to point at" << userName;
}

void AnalyticsBridge::login(const QString& userName, const QString& extra)
{
    if (handlers().login) {
        handlers().login(userName, extra);
    } else if (QObject* listener = Globals::listener) {
        // The listener lives on the analytics thread: a queued call by name.
        QMetaObject::invokeMethod(listener, "login", Qt::QueuedConnection, Q_ARG(QString, userName),
                                  Q_ARG(QString, extra));
    } else {
        qCInfo(lcAccount) << "AnalyticsBridge: no analytics listener, login of" << userName << "not recorded";
    }
}
