#include "download/downloadanalytics.h"

// Only the listener's class is needed (to reach it as a QObject); its slot is
// called by name, so this library does not link the analytics one.
#include "events/ieventlistener.h"
#include "foundation/globals.h"

namespace pgr::download {

void reportChapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                  const QString& resourceName)
{
    if (Globals::dvdMode || !Globals::listener)
        return;
    QObject* listener = Globals::listener;
    QMetaObject::invokeMethod(listener, "chapterPackageDownload", Qt::QueuedConnection, Q_ARG(QString, isbn),
                              Q_ARG(QString, unitTitle), Q_ARG(QString, chapterCaption),
                              Q_ARG(QString, resourceName));
}

} // namespace pgr::download
