#pragma once

#include <QObject>

#include <functional>

// What the account side asks of the library synchroniser, which a later library
// builds: start a library sync (refreshSync), announce a sign-in sync (loginSync)
// and whether downloads of the user whose database is open still run
// (downloadsRunning); and what it hears back: a library sync finished with
// errors. The synchroniser installs its operations with setHandlers() and calls
// notifySyncFinishedWithErrors() (or connects its own signal to it). Until it
// does, the calls are only logged.
class SyncBridge : public QObject
{
    Q_OBJECT

public:
    struct Handlers
    {
        std::function<void(bool showOverlay)> refreshSync;
        std::function<void()> loginSync;
        std::function<bool()> downloadsRunning;
    };

    static SyncBridge* instance();

    void setHandlers(Handlers handlers);
    void refreshSync(bool showOverlay);
    void loginSync();
    // False until the synchroniser answers.
    bool downloadsRunning() const;

public Q_SLOTS:
    void notifySyncFinishedWithErrors() { Q_EMIT syncFinishedWithErrors(); }

Q_SIGNALS:
    void syncFinishedWithErrors();

private:
    SyncBridge() = default;
    Handlers m_handlers;
};
