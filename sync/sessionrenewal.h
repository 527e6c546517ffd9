#pragma once

#include <QObject>

namespace pgr {

// Signs the last user in again with the stored credentials, for a file download
// that the server refused. The sign-in code installs the real one; without it a
// refused download simply fails.
class SessionRenewal : public QObject
{
    Q_OBJECT

public:
    explicit SessionRenewal(QObject* parent = nullptr) : QObject(parent) {}

    // The installed one, or null.
    static SessionRenewal* instance();
    // Installs `renewal` (not owned); null removes it.
    static void setInstance(SessionRenewal* renewal);

    // Starts the sign-in; sessionChanged() follows when the new session is there.
    virtual void loginUser() = 0;

Q_SIGNALS:
    void sessionChanged();
};

} // namespace pgr
