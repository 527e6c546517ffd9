#pragma once

// Canned pages of the sign-in services for the stand-in server: Google's
// authorization page and token endpoint, the portal's sign-up page and the
// identity provider's Google login, and the school platform's sign-in page.
//
//     installGoogleRoutes(server);   // "/o/oauth2/v2/auth", "/oauth/token", ...
//     installSchoolRoutes(server);   // "/school/login"
//
// The authorization page sends the browser straight back to the "redirect_uri"
// it is given, with the "state" it is given and the code googleCode; the token
// endpoint, as the provider, exchanges the code of an authorization that carried a
// PKCE challenge (S256) only for the challenge's verifier; the school
// page sends it to its "targetUrl" with the token schoolToken and one more item.

#include "tests/support/standinserver.h"

namespace pgr::test {

namespace standinsignin {
inline const QString googleCode = QStringLiteral("4/0Ab-stand-in-code");
inline const QString googleIdToken = QStringLiteral("google-id-token");
inline const QString schoolToken = QStringLiteral("SCHOOL-TOKEN-77");
} // namespace standinsignin

void installGoogleRoutes(StandInServer& server);
void installSchoolRoutes(StandInServer& server);
// A page of plain HTML with `title` as its title and heading.
CannedAnswer htmlPage(const QString& title);

} // namespace pgr::test
