/*
 * Forwards the account side's analytics requests to operations installed at run time and held in
 * one shared set of functions. Each call looks up its own function in that set, so a partly filled
 * set works. A request without one is logged and dropped, except that a login is first posted to
 * the global event listener.
 */
#include "account/analyticsbridge.h"

// Only the listener's interface is needed: this library does not link the analytics one.
#include "account/accountlog.h"
#include "events/eventsink.h"
#include "foundation/globals.h"

#include <QDebug>

AnalyticsBridge::Handlers& AnalyticsBridge::handlers()
{
    // Built on first use, so setHandlers() may run during static initialisation.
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
        return;
    }
    // Queued into the analytics thread, where the listener lives.
    if (!analytics::post(Globals::listener,
                         [userName, extra](analytics::IEventListener& l) { l.login(userName, extra); }))
        qCInfo(lcAccount) << "AnalyticsBridge: no analytics listener, login of" << userName << "not recorded";
}
