/*
 * Holds the installed renewer through a QPointer, so instance() returns null again once that
 * object is destroyed.
 */
#include "sync/sessionrenewal.h"

#include <QPointer>

namespace pgr {

namespace {
QPointer<SessionRenewal>& installedSessionRenewal()
{
    static QPointer<SessionRenewal> renewal;
    return renewal;
}
} // namespace

SessionRenewal* SessionRenewal::instance()
{
    return installedSessionRenewal().data();
}

void SessionRenewal::setInstance(SessionRenewal* renewal)
{
    installedSessionRenewal() = renewal;
}

} // namespace pgr
