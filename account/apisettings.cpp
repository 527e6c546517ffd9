/*
 * Builds the settings from address and credential macros fixed at compile time; the PGR_ ones must
 * be string literals, because QStringLiteral needs one. transferTimeout is not set here, so it
 * keeps its default of 60000 milliseconds.
 */
#include "account/apisettings.h"

#include "account/accountsettings.h"
#include "foundation/statictables.h"

ApiSettings ApiSettings::fromBuild()
{
    ApiSettings s;
    s.mainRoot = QUrl(QStringLiteral(PGR_API_MAIN_ROOT));
    s.fastRoot = QUrl(QStringLiteral(PGR_API_FAST_ROOT));
    s.pingUrl = QUrl(QStringLiteral(PGR_PING_URL));
    s.googleAuthUrl = QUrl(QStringLiteral(PGR_GOOGLE_AUTH_URL));
    s.googleTokenUrl = QUrl(QStringLiteral(PGR_GOOGLE_TOKEN_URL));
    s.googleClientId = QStringLiteral(PGR_GOOGLE_CLIENT_ID);
    s.googleClientSecret = QStringLiteral(PGR_GOOGLE_CLIENT_SECRET);
    s.idpGoogleLoginUrl = QUrl(QStringLiteral(PGR_IDP_GOOGLE_LOGIN_URL));
    s.passwordRecoveryUrl = QUrl(QStringLiteral(PGR_PASSWORD_RECOVERY_URL));
    s.schoolLandingUrl = QUrl(QStringLiteral(PGR_SCHOOL_LANDING_URL));
    s.supportUrl = QUrl(SUPPORT_URL);
    return s;
}
