/*
 * Plays the sign-in services on a StandInServer, sending the browser back to the address named in
 * the request's own query. The Google side takes two steps that share one value: the authorization
 * stores the PKCE challenge, and the token request must then bring the verifier that hashes to it.
 * The school side needs no second step, as its token travels in the redirect. The remaining pages
 * are fixed HTML.
 */
#include "tests/support/standinsignin.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <memory>

namespace pgr::test {

CannedAnswer htmlPage(const QString& title)
{
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1></body></html>")
                             .arg(title.toHtmlEscaped());
    return CannedAnswer::raw(html.toUtf8(), "text/html; charset=utf-8");
}

void installGoogleRoutes(StandInServer& server)
{
    // The PKCE challenge of the last authorization (empty: it carried none).
    auto challenge = std::make_shared<QString>();
    // Both handlers hold the shared pointer, so the challenge outlives this function. Each
    // authorization overwrites it, and one without S256 clears it.
    server.route("GET", QStringLiteral("/o/oauth2/v2/auth"), [challenge](const RecordedRequest& r) {
        *challenge = r.queryItem(QStringLiteral("code_challenge_method")) == QLatin1String("S256")
                         ? r.queryItem(QStringLiteral("code_challenge"))
                         : QString();
        QUrl back(r.queryItem(QStringLiteral("redirect_uri")));
        const auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
        // setQuery() replaces any query the address had. The values are encoded first: a state
        // "a&b" would otherwise split into two items.
        back.setQuery(QStringLiteral("state=%1&code=%2")
                          .arg(encoded(r.queryItem(QStringLiteral("state"))), encoded(standinsignin::googleCode)));
        return CannedAnswer::redirect(back);
    });
    server.route("POST", QStringLiteral("/oauth/token"), [challenge](const RecordedRequest& r) {
        // As the provider: a code given for a challenge is exchanged only with its verifier.
        const QByteArray verifier = r.jsonBody().value(QStringLiteral("code_verifier")).toString().toLatin1();
        // The S256 form of a verifier: its SHA-256 in URL-safe base64 without padding, 43
        // characters for 32 bytes.
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (!challenge->isEmpty() && expected != *challenge)
            return CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}, 400);
        return CannedAnswer::json(QJsonObject{{QStringLiteral("id_token"), standinsignin::googleIdToken},
                                              {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
    });
    server.answer("GET", QStringLiteral("/signup"), htmlPage(QStringLiteral("Registrati")));
    server.answer("GET", QStringLiteral("/google/app/login"), htmlPage(QStringLiteral("Accedi con Google")));
}

void installSchoolRoutes(StandInServer& server)
{
    server.route("GET", QStringLiteral("/school/login"), [](const RecordedRequest& r) {
        QUrl back(r.queryItem(QStringLiteral("targetUrl")));
        // The token is inserted as it is, so it must already be fit for a query.
        back.setQuery(QStringLiteral("token=") + standinsignin::schoolToken + QStringLiteral("&x=1"));
        return CannedAnswer::redirect(back);
    });
    server.answer("GET", QStringLiteral("/usertokens/"), htmlPage(QStringLiteral("Accesso eseguito")));
}

} // namespace pgr::test
