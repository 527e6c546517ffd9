#pragma once

#include "account/apisettings.h"
#include "account/apiv5manager.h"
#include "account/session.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinserver.h"

#include <QtGlobal>

#include <memory>

namespace pgr::test {

// The REST API stood in by two local servers, one for the fast host and one for
// the main host (which also answers the ping), with the canned answers of the
// API installed on both.
struct ApiStandIns
{
    StandInServer fast;
    StandInServer main;

    ApiStandIns()
    {
        installApiRoutes(fast);
        installApiRoutes(main);
    }

    ApiSettings settings() const
    {
        ApiSettings s;
        s.mainRoot = main.url(QStringLiteral("/"));
        s.fastRoot = fast.url(QStringLiteral("/"));
        s.pingUrl = main.url(QStringLiteral("/ping"));
        s.googleTokenUrl = main.url(QStringLiteral("/oauth/token"));
        s.googleAuthUrl = main.url(QStringLiteral("/o/oauth2/v2/auth"));
        s.googleClientId = QStringLiteral("client-id");
        s.googleClientSecret = QStringLiteral("client-secret-value");
        s.idpGoogleLoginUrl = main.url(QStringLiteral("/google/app/login"));
        s.passwordRecoveryUrl = QUrl(QStringLiteral("https://my.example/recuperaPassword"));
        s.schoolLandingUrl = QUrl(QStringLiteral("https://school.example/#/landing/"));
        s.supportUrl = QUrl(QStringLiteral("https://support.example/"));
        return s;
    }

    // A client talking to the stand-ins, signed in with `token` (when given).
    std::unique_ptr<ApiV5Manager> client(const QString& token = QString()) const
    {
        auto api = std::make_unique<ApiV5Manager>(settings());
        if (!token.isEmpty())
            api->session()->setID(token);
        return api;
    }

    void clearLogs()
    {
        fast.clearLog();
        main.clearLog();
    }
};

} // namespace pgr::test
