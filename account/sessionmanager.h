#pragma once

#include <QObject>
#include <QString>

class ApiV5Manager;

// Turns the REST client's frequent userSessionChanged() (every sign-in, resume,
// "users/me" answer and sign-out) into the rare event the library cares about:
// another user is signed in now. Sends the analytics sign-in event of a real
// user on the way. The library loader makes one after the offline sign-in of
// start-up and calls setup().
class SessionManager : public QObject
{
    Q_OBJECT

public:
    SessionManager();

    // Remembers the current user of `api` (the program's client by default)
    // and follows its session changes.
    void setup(ApiV5Manager* api = nullptr);
    QString lastUserName() const { return m_userName; }

Q_SIGNALS:
    void userChanged();

private Q_SLOTS:
    void userReplaced();

private:
    ApiV5Manager* m_api = nullptr;
    QString m_userName;
};
