#include "cloud/cloudanalytics.h"

// Only the listener's class is needed (to reach it as a QObject); its slots are
// called by name, so this library does not link the analytics one.
#include "events/ieventlistener.h"
#include "foundation/globals.h"

namespace pgr::cloud {

void reportCloudEvent(const char* slot, const QString& title, const QString& pgrid)
{
    if (Globals::dvdMode || !Globals::listener)
        return;
    QObject* listener = Globals::listener;
    QMetaObject::invokeMethod(listener, slot, Qt::QueuedConnection, Q_ARG(QString, title), Q_ARG(QString, pgrid));
}

void reportCloudPutCrop(const QString& file)
{
    if (Globals::dvdMode || !Globals::listener)
        return;
    QObject* listener = Globals::listener;
    QMetaObject::invokeMethod(listener, "cloudPutCrop", Qt::QueuedConnection, Q_ARG(QString, file));
}

} // namespace pgr::cloud
