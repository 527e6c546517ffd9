#pragma once

#include <QString>

#include <functional>

// What the account side asks of analytics, which a later library builds: send
// what the queue holds, point the queue at a user's folder, and record a user's
// sign-in. The analytics side installs its operations with setHandlers(); until
// it does, the calls are only logged, except the sign-in, which goes to the
// configured event listener (Globals::listener) when there is one.
class AnalyticsBridge
{
public:
    struct Handlers
    {
        // Sends the waiting events of the current user's queue as one batch.
        std::function<void()> sendEvents;
        // Points the queue database at "andb.sqlite" of the user's folder.
        std::function<void(const QString& userName)> pointDbToUser;
        // Queues the sign-in event of a user.
        std::function<void(const QString& userName, const QString& extra)> login;
    };

    static void setHandlers(Handlers handlers);
    static void sendEvents();
    static void pointDbToUser(const QString& userName);
    static void login(const QString& userName, const QString& extra);

private:
    static Handlers& handlers();
};
