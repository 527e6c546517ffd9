#pragma once

// Canned answers of the publisher's REST API for the stand-in server, as the
// service answers them: sign-in, the user, configuration, metadata, the user's
// books, bookshelf messages, book resources, signed-in addresses, problem
// reports with their attachments, and the product site's "/ping".
//
//     StandInServer api;
//     installApiRoutes(api);                 // below "/api/v5/", plus "/ping"
//     api.answer("GET", "/api/v5/books", CannedAnswer::json(...)); // a test's own
//
// The values are those of the functions below, so tests compare with them.

#include "tests/support/standinserver.h"

#include <QJsonObject>
#include <QString>

namespace pgr::test {

namespace standinapi {
// The token of a successful sign-in.
inline const QString token = QStringLiteral("T-1a2b3c-secret-session");
// The user the canned sign-in signs in.
inline const QString userName = QStringLiteral("mario");

// {"username", "pgrid", "logged_with", "role", "myo_role", "accounts"}: the
// "account" of a sign-in answer, also the answer of "users/me".
QJsonObject account();
// {"token", "account"}.
QJsonObject session();
// Sign-in methods on, an adoption notice, one critical error text.
QJsonObject config();
// {"timestamp": 500, "books": [one entry]}.
QJsonObject metadata();
// {"timestamp": 42, "books": [one book]}.
QJsonObject books();
// {"timestamp": 100, "messages": []}.
QJsonObject messages();
// The body of a book resource: "resource <isbn>/<name>".
QByteArray resourceBody(const QString& isbn, const QString& name);
} // namespace standinapi

// Installs the canned answers on `server`, the API endpoints below `base`.
void installApiRoutes(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));

} // namespace pgr::test
