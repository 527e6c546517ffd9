/*
 * Passes calls on to whichever handlers are installed in one shared instance, checking each
 * handler separately before use.
 */
#include "account/syncbridge.h"

#include "account/accountlog.h"

#include <QDebug>

SyncBridge* SyncBridge::instance()
{
    static SyncBridge bridge;
    return &bridge;
}

void SyncBridge::setHandlers(Handlers handlers)
{
    // Replaces the whole set: a handler left empty here drops the earlier one.
    m_handlers = std::move(handlers);
}

void SyncBridge::refreshSync(bool showOverlay)
{
    if (m_handlers.refreshSync)
        m_handlers.refreshSync(showOverlay);
    else
        qCInfo(lcAccount) << "SyncBridge: no library synchroniser, refreshSync(" << showOverlay << ") not run";
}

void SyncBridge::loginSync()
{
    if (m_handlers.loginSync)
        m_handlers.loginSync();
    else
        qCInfo(lcAccount) << "SyncBridge: no library synchroniser, loginSync() not run";
}

bool SyncBridge::downloadsRunning() const
{
    // The first test matters, since calling an empty std::function throws.
    return m_handlers.downloadsRunning && m_handlers.downloadsRunning();
}
