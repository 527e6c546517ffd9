#include "tests/support/standinapi.h"

#include <QJsonArray>

namespace pgr::test {

namespace standinapi {

QJsonObject account()
{
    return QJsonObject{
        {QStringLiteral("username"), userName},
        {QStringLiteral("pgrid"), QStringLiteral("5b0c43f2-6f7d-4bd5-9d0f-0a2f7d1c1e01")},
        {QStringLiteral("logged_with"), 1},
        {QStringLiteral("role"), QStringLiteral("student")},
        {QStringLiteral("myo_role"), QStringLiteral("Studente")},
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("username"), QStringLiteral("mario@example.org")},
                                {QStringLiteral("editor"), 1},
                                {QStringLiteral("editor_user_id"), 4242}}}},
    };
}

QJsonObject session()
{
    // Embeds account(), the same object "users/me" answers, so a sign-in and a later question
    // about the user agree.
    return QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("account"), account()}};
}

QJsonObject config()
{
    return QJsonObject{
        {QStringLiteral("authentication"),
         QJsonObject{
             {QStringLiteral("vorsadigitale"),
              QJsonObject{{QStringLiteral("startURL"), QStringLiteral("https://school.example/login")},
                          {QStringLiteral("enabled"), true}}},
             {QStringLiteral("orvessa"), QJsonObject{{QStringLiteral("googleEnabled"), true}}},
         }},
        {QStringLiteral("show_edi_modal"), false},
        {QStringLiteral("show_adozioni_modal"), true},
        {QStringLiteral("error_message_critical"), QStringLiteral("Script error")},
    };
}

QJsonObject metadata()
{
    // The ISBN is also that of the one book in books(); change both together, or the listed book
    // loses its metadata.
    const QJsonObject entry{
        {QStringLiteral("isbn"), QStringLiteral("9788800000001")},
        {QStringLiteral("publisher"), QStringLiteral("Orvessa Scuola")},
        {QStringLiteral("author"), QStringLiteral("A. Rossi")},
        {QStringLiteral("title"), QStringLiteral("Storia 1")},
        {QStringLiteral("publisherGroup"), QStringLiteral("Orvessa")},
        {QStringLiteral("level"), QStringLiteral("Secondaria di primo grado")},
        {QStringLiteral("cover"), QStringLiteral("covers/9788800000001.png")},
        {QStringLiteral("topic"), QStringLiteral("Storia")},
        {QStringLiteral("year"), QStringLiteral("2023")},
        {QStringLiteral("idBookO"), QStringLiteral("B-17")},
        {QStringLiteral("publish_timestamp"), 1690000000},
        {QStringLiteral("publisherID"), 7},
    };
    // The time stamps differ between the answers (500 here, 42 in books(), 100 in messages()), so
    // one kept for the wrong list shows up in a comparison.
    return QJsonObject{{QStringLiteral("timestamp"), 500}, {QStringLiteral("books"), QJsonArray{entry}}};
}

QJsonObject books()
{
    // "updated" and "plusUpdated" are the text "false", while the flags further down are JSON
    // booleans. QJsonValue::toBool() does not parse text: it returns its default for these two,
    // and would do so even for "true".
    const QJsonObject book{
        {QStringLiteral("isbn"), QStringLiteral("9788800000001")},
        {QStringLiteral("book_revision"), 2},
        {QStringLiteral("version"), QStringLiteral("3.0")},
        {QStringLiteral("size"), 1048576},
        {QStringLiteral("updated"), QStringLiteral("false")},
        {QStringLiteral("plusUpdated"), QStringLiteral("false")},
        {QStringLiteral("plusbook"), QString()},
        {QStringLiteral("format"), QStringLiteral("pagora")},
        {QStringLiteral("relatedIsbns"), QJsonArray{}},
        {QStringLiteral("has_base_small"), false},
        {QStringLiteral("has_edi"), false},
        {QStringLiteral("teacherResources"), false},
        {QStringLiteral("is_preview"), false},
    };
    return QJsonObject{{QStringLiteral("timestamp"), 42}, {QStringLiteral("books"), QJsonArray{book}}};
}

QJsonObject messages()
{
    return QJsonObject{{QStringLiteral("timestamp"), 100}, {QStringLiteral("messages"), QJsonArray{}}};
}

QByteArray resourceBody(const QString& isbn, const QString& name)
{
    return "resource " + isbn.toUtf8() + '/' + name.toUtf8();
}

} // namespace standinapi

void refuseAnonymousBooks(StandInServer& server, const QString& base)
{
    // Asks for the very token session() hands out, so a client that signed in through the canned
    // answer gets its list. The path names the list alone, not the resources below "books/".
    server.requireHeader(
        "GET", base + QStringLiteral("books"), "Authorization",
        QStringLiteral("Bearer %1").arg(standinapi::token).toUtf8(),
        CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}}, 401));
}

void installApiRoutes(StandInServer& server, const QString& base)
{
    using namespace standinapi;
    server.answer("GET", QStringLiteral("/ping"), CannedAnswer::raw("pong", "text/plain"));
    server.answer("POST", base + QStringLiteral("sessions"), CannedAnswer::json(session()));
    server.answer("POST", base + QStringLiteral("sessions-google"), CannedAnswer::json(session()));
    server.answer("DELETE", base + QStringLiteral("sessions"), CannedAnswer::json(QJsonObject()));
    server.answer("GET", base + QStringLiteral("users/me"), CannedAnswer::json(account()));
    server.answer("GET", base + QStringLiteral("config"), CannedAnswer::json(config()));
    server.answer("GET", base + QStringLiteral("metadata"), CannedAnswer::json(metadata()));
    server.answer("GET", base + QStringLiteral("books"), CannedAnswer::json(books()));
    server.answer("GET", base + QStringLiteral("messages"), CannedAnswer::json(messages()));
    const QString resourcePrefix = base + QStringLiteral("books/");
    // The prefix is captured by value because the handler runs long after this function has
    // returned.
    server.route("GET", base + QStringLiteral("books/*/resource/**"), [resourcePrefix](const RecordedRequest& r) {
        // "<isbn>/resource/<name>"
        const QString rest = r.path.mid(resourcePrefix.size());
        // With the default base, "/api/v5/books/978/resource/u1/base.zip" leaves
        // "978/resource/u1/base.zip": cut is 3, and the name starts at 3 + 10, the length of
        // "/resource/". The body is then "resource 978/u1/base.zip". indexOf() finds the first
        // match, so a name that itself holds "/resource/" stays whole.
        const qsizetype cut = rest.indexOf(QStringLiteral("/resource/"));
        return CannedAnswer::raw(resourceBody(rest.left(cut), rest.mid(cut + 10)));
    });
    server.route("GET", base + QStringLiteral("tokenizedUrl"), [](const RecordedRequest& r) {
        return CannedAnswer::json(QJsonObject{
            {QStringLiteral("url"), QStringLiteral("https://signed.example/open?target=") + r.queryItem("url")}});
    });
    server.answer("POST", base + QStringLiteral("reports/*"), CannedAnswer::json(QJsonObject(), 201));
    server.answer("POST", base + QStringLiteral("reports/*/attachments/*"), CannedAnswer::json(QJsonObject(), 201));
}

StandInBookList::StandInBookList() : m_entries(std::make_shared<QList<Entry>>()) {}

void StandInBookList::install(StandInServer& server, const QString& base)
{
    // The handler copies the shared pointer, not the list: it sees later changes, and the list
    // stays alive for the server even when the StandInBookList is gone.
    server.route("GET", base + QStringLiteral("books"), [entries = m_entries](const RecordedRequest& request) {
        // The presence of "since" decides, not its value: "since=0" is still incremental and
        // leaves out a book changed at 0. A value that is no number also counts as 0.
        const bool incremental = request.query.hasQueryItem(QStringLiteral("since"));
        const int since = request.queryItem(QStringLiteral("since")).toInt();
        // The starting value is a floor: a single book changed at 10 still gives the time stamp
        // 42.
        int latest = standinapi::books().value(QStringLiteral("timestamp")).toInt();
        QJsonArray books;
        for (const Entry& entry : std::as_const(*entries)) {
            // Taken before the filter, so books left out of the answer count too. With changes at
            // 50 and 60, "since=50" returns the second book and 60; "since=60" returns no book and
            // again 60.
            latest = qMax(latest, entry.changedAt);
            if (!incremental || entry.changedAt > since)
                books.append(entry.book);
        }
        return CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), latest}, {QStringLiteral("books"), books}});
    });
}

void StandInBookList::put(const QJsonObject& entry, int changedAt)
{
    // Removing first keeps one entry per ISBN; a replaced book moves to the end of the list.
    remove(entry.value(QStringLiteral("isbn")).toString());
    m_entries->append({entry, changedAt});
}

void StandInBookList::remove(const QString& isbn)
{
    // No trace of a removed book is kept, so an incremental answer cannot tell that it left; only
    // its absence from a full answer does. An unknown ISBN changes nothing.
    m_entries->removeIf([&isbn](const Entry& e) { return e.book.value(QStringLiteral("isbn")).toString() == isbn; });
}

} // namespace pgr::test
