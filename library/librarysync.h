#pragma once

#include <QObject>

// The library synchroniser is built by a later library; it announces the end of
// every library synchronisation through this notifier, which the books listen to
// while they wait for the first one.
class LibrarySyncEvents : public QObject
{
    Q_OBJECT

public:
    static LibrarySyncEvents* instance();

    void notifySyncLibraryComplete() { Q_EMIT syncLibraryComplete(); }

Q_SIGNALS:
    void syncLibraryComplete();
};
