#pragma once

#include "catalog/user.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "sync/networkstate.h"
#include "tests/account/apifixture.h"
#include "tests/support/standinbooks.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace pgr::test {

// How the user changes while work of the first user waits: the signed-in user
// signs out (the anonymous user's database opens), another user signs in over the
// signed-in one, or the anonymous user signs in.
enum class UserSwitch { SignOut, OtherSignIn, AnonymousSignsIn };

// One row of a data table for each switch, in the int column "how".
inline void addUserSwitchRows()
{
    QTest::addColumn<int>("how");
    QTest::newRow("sign-out") << int(UserSwitch::SignOut);
    QTest::newRow("another user's sign-in") << int(UserSwitch::OtherSignIn);
    QTest::newRow("anonymous signs in") << int(UserSwitch::AnonymousSignsIn);
}

// A user, the REST API stood in (books served from the main host) with a client
// talking to it, and a network state the test switches by hand.
struct SyncNet
{
    TempUser user;
    ApiStandIns servers;
    StandInBooks books{servers.main};
    std::unique_ptr<ApiV5Manager> api = servers.client(QStringLiteral("T"));
    NetworkState network;

    SyncNet() { NetworkState::setInstance(&network); }
    ~SyncNet() { NetworkState::setInstance(nullptr); }

    // The user whose work waits, and the one who comes after the switch.
    static QString firstUser(UserSwitch how)
    {
        return how == UserSwitch::AnonymousSignsIn ? QStringLiteral("anonymous") : QStringLiteral("mario");
    }
    static QString secondUser(UserSwitch how)
    {
        switch (how) {
        case UserSwitch::SignOut:
            return QStringLiteral("anonymous");
        case UserSwitch::OtherSignIn:
            return QStringLiteral("luigi");
        case UserSwitch::AnonymousSignsIn:
            break;
        }
        return QStringLiteral("mario");
    }

    // Opens the database of `name` and lets `fill` write into it (records with the
    // ids the first user's will have); answers databaseRows() of it then.
    static QStringList prepareUser(const QString& name, const std::function<void()>& fill)
    {
        if (!DbConfig::getInstance()->open(name))
            return {QStringLiteral("not opened")};
        if (fill)
            fill();
        return databaseRows();
    }

    // The first user of `how` signed in (the anonymous one not), with the
    // database open and the client's session the user's.
    bool openFirstUser(UserSwitch how)
    {
        const QString name = firstUser(how);
        if (!DbConfig::getInstance()->open(name))
            return false;
        const QString state =
            ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state"));
        QFile file(state);
        if (name == QLatin1String("anonymous")) {
            QFile::remove(state);
        } else {
            User row = User().findById(1);
            row.setUserName(name);
            row.setCredentialUserName(QStringLiteral("portal-") + name);
            row.setCurrentSession(QStringLiteral("T"));
            if (!row.save() || !file.open(QIODevice::WriteOnly) || file.write(name.toUtf8()) != name.size())
                return false;
            file.close();
        }
        api->loginOffline();
        return api->session()->userName() == name;
    }

    // The switch as the program makes it; true once the second user's database is
    // open and what the sign-in asks of the server (its configuration) is stored.
    bool switchUser(UserSwitch how)
    {
        const QString second = secondUser(how);
        if (how == UserSwitch::SignOut) {
            User::logoutUser();
            if (!DbConfig::getInstance()->open(second))
                return false;
            api->logout();
        } else {
            if (how == UserSwitch::OtherSignIn) {
                QJsonObject account = standinapi::account();
                account.insert(QStringLiteral("username"), second);
                servers.fast.answer(
                    "POST", QStringLiteral("/api/v5/sessions"),
                    CannedAnswer::json(QJsonObject{{QStringLiteral("token"), QStringLiteral("T-") + second},
                                                   {QStringLiteral("account"), account}}));
            }
            QSignalSpy configured(api.get(), &ApiV5Manager::configAchieved);
            api->loginUser(second + QStringLiteral("@example.org"), QStringLiteral("pw"));
            if (!configured.wait(10000))
                return false;
        }
        return DbConfig::getInstance()->getBaseDirectory().absolutePath() ==
               ResourceManager().getPagoraUserHome(second).absolutePath();
    }
};

} // namespace pgr::test
