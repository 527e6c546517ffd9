#pragma once

#include "foundation/model.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace pgr {

// While one is alive, the rows that records insert (Model::insertRow) reuse one
// prepared statement per SQL text instead of preparing it again for each row: a
// bulk write of thousands of rows parses its statements once. GUI thread only;
// scopes nest and the prepared statements go with the outermost one. Nothing
// else changes: each row is still its own statement, inside whatever transaction
// or savepoint is open.
class PreparedStatements
{
public:
    PreparedStatements();
    ~PreparedStatements();
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    // Binds `binds` to the statement of `sql` prepared once in the open scope (or
    // to a fresh query when none is open), runs it and hands the query to `done`
    // before it is reset; false when preparing or running fails.
    template <class Done> static bool run(const QString& sql, const QVariantMap& binds, Done done)
    {
        return runWith(
            sql,
            [&binds](QSqlQuery& query) {
                for (auto it = binds.cbegin(); it != binds.cend(); ++it)
                    query.bindValue(it.key(), it.value());
            },
            done);
    }
    // The same with the values bound by `bind(QSqlQuery&)`, by position or by name.
    template <class Bind, class Done> static bool runWith(const QString& sql, Bind bind, Done done)
    {
        QSqlQuery* query = prepared(sql);
        if (!query) {
            QSqlQuery fresh = freshQuery();
            bool ok = fresh.prepare(sql);
            if (ok) {
                bind(fresh);
                ok = fresh.exec();
            }
            done(fresh, ok);
            return ok;
        }
        bind(*query);
        const bool ok = query->exec();
        done(*query, ok);
        query->finish();
        return ok;
    }

    // Inserts one row with `values` bound by position, or `binds` by name, and sets
    // `key` to the new row's key; false when it fails. Inside a scope on a SQLite
    // database the statement is prepared on SQLite itself and each text is bound
    // as UTF-8, the database's own encoding (SQLite does not convert it again);
    // texts, numbers and null texts are stored exactly as QSqlQuery stores them,
    // and a row holding any other kind of value goes through QSqlQuery.
    static bool insert(const QString& sql, std::initializer_list<QVariant> values, qint64& key);
    static bool insert(const QString& sql, const QVariantMap& binds, qint64& key);

    // Inside a scope, the text `make()` gave for `key` the first time it was asked
    // (values that cannot change while a bulk write runs, such as the user's
    // folder); outside one, `make()` each time.
    static QString remembered(const char* key, const std::function<QString()>& make);

private:
    // The statement of `sql` prepared in the open scope; null outside a scope or
    // when it does not prepare (the caller then reports the error of a fresh query).
    static QSqlQuery* prepared(const QString& sql);
    static QSqlQuery freshQuery();
};

// A statement of the current database prepared once per SQL text and kept, per
// thread and per connection, for the next reader of the same text: a query
// asked again binds and runs without being prepared again. While one holds it
// no one else gets it (a nested reader of the same text gets another statement);
// it is reset when the holder goes, so no finished read keeps a lock. The kept
// statements go with the connection: closed, reopened, or its schema migrated.
// Each run first reads the schema version and holds that read until the
// statement's first step: a statement prepared for another version (the schema
// changed since, by any connection) is prepared again first, so it never runs
// against a schema it was not prepared for. Texts with `*` are never kept.
class ReusedQuery
{
public:
    explicit ReusedQuery(const QString& sql);
    ~ReusedQuery();
    ReusedQuery(const ReusedQuery&) = delete;
    ReusedQuery& operator=(const ReusedQuery&) = delete;

    // Binds each value to its named placeholder (the others null, as on a freshly
    // prepared statement) and runs the statement; false when preparing or running
    // fails (the query then holds the error).
    bool exec(const QVariantMap& binds = {});
    // The same query for as long as this holder lives; forward only: its rows are read
    // with next(), one after the other.
    QSqlQuery& query() { return *m_query; }

    // Drops the statements kept on this thread (before a connection closes, after
    // its schema changed).
    static void forgetAll();

private:
    bool run(const QVariantMap& binds);

    std::shared_ptr<QSqlQuery> m_query;
    QString m_sql;
    QSqlDatabase m_db;
    QString m_connection;
    // The names bound by the previous holder, cleared when this one binds fewer.
    QVariantMap m_lastBinds;
    // The schema version the statement was last run against; none while it is not
    // prepared, or was not run under a known version.
    std::optional<int> m_schemaVersion;
    quint64 m_generation = 0;
};

} // namespace pgr
