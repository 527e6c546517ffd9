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
#include <QList>
#include <QString>

#include <memory>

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
// The user's book list answers 401 to a request without the signed-in token, as the
// service answers the anonymous user, whatever route a test installs for it.
void refuseAnonymousBooks(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));

// The user's book list as the service keeps it: each book with the time stamp
// of its last change. Installed on a server, "books" answers a request without
// "since" with every book, and one with "since" with the books changed after
// that time stamp, as the service does; the answer's "timestamp" is the latest
// change of the list (standinapi::books()'s 42 while it is empty).
//
//     StandInBookList list;
//     list.install(servers.fast);
//     list.put(entry, 42);      // an entry as in standinapi::books()
//     ... "books" lists it; "books?since=42" lists nothing ...
class StandInBookList
{
public:
    StandInBookList();
    // Answers "books" below `base` of `server` from this list (overriding the
    // canned answer); the answers follow every later change of the list.
    void install(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));
    // Adds the book of `entry`'s "isbn", or replaces it, as changed at `changedAt`.
    void put(const QJsonObject& entry, int changedAt);
    // The book leaves the account (and the list).
    void remove(const QString& isbn);

private:
    struct Entry
    {
        QJsonObject book;
        int changedAt = 0;
    };
    std::shared_ptr<QList<Entry>> m_entries;
};

} // namespace pgr::test
