#pragma once

#include <QString>
#include <QUrl>

// The addresses of the outside services the account side talks to, handed to
// the REST client as one value: the build's (fromBuild) in the program, the
// stand-in servers' in the tests.
struct ApiSettings
{
    // Root of the main API host, ending with "/": covers live below it, the
    // main base is it followed by "api/v5/".
    QUrl mainRoot;
    // Root of the fast API host, ending with "/".
    QUrl fastRoot;
    // The product site's "/ping".
    QUrl pingUrl;
    // Google's OAuth 2.0 endpoints and the program's client id and secret (the
    // secret is never logged).
    QUrl googleAuthUrl;
    QUrl googleTokenUrl;
    QString googleClientId;
    QString googleClientSecret;
    // The identity provider's Google login ("/google/app/login"), the portal's
    // password recovery, the school platform's landing page and the support page.
    QUrl idpGoogleLoginUrl;
    QUrl passwordRecoveryUrl;
    QUrl schoolLandingUrl;
    QUrl supportUrl;
    // A request of the API (a sign-in, a list, an archive) that receives nothing
    // for this many milliseconds ends as a connection failure instead of waiting
    // for good.
    int transferTimeout = defaultTransferTimeout;

    static constexpr int defaultTransferTimeout = 60000;

    static ApiSettings fromBuild();

    QUrl mainBase() const { return mainRoot.resolved(QUrl(QStringLiteral("api/v5/"))); }
    QUrl fastBase() const { return fastRoot.resolved(QUrl(QStringLiteral("api/v5/"))); }
};
