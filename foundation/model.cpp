#include "foundation/model.h"
#include "foundation/preparedstatements.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"

#include <QDebug>
#include <QHash>
#include <QSqlDriver>
#include <QSqlResult>
#include <QStringEncoder>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

namespace pgr {

bool execBound(QSqlQuery& query, const QString& sql, const QVariantMap& binds)
{
    if (!query.prepare(sql))
        return false;
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        query.bindValue(it.key(), it.value());
    return query.exec();
}

namespace {

// The prepared statements of the open scope, by SQL text; null outside a scope.
struct StatementScope
{
    int depth = 0;
    QString connection;
    QHash<QString, QSqlQuery*> queries;
    QHash<QByteArray, QString> remembered;
    // The inserts prepared on SQLite itself, on the connection `direct`.
    sqlite3* direct = nullptr;
    QHash<QString, sqlite3_stmt*> inserts;
    // The UTF-8 of the texts of the row being inserted.
    std::vector<char> texts;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    void finalizeInserts()
    {
        for (sqlite3_stmt* statement : std::as_const(inserts))
            sqlite3_finalize(statement);
        inserts.clear();
        direct = nullptr;
    }
};

StatementScope& statementScope()
{
    static StatementScope scope;
    return scope;
}

// The SQLite connection of the current database while it is the scope's and open;
// null for another driver or database.
sqlite3* scopeConnection(const StatementScope& scope)
{
    const QSqlDatabase db = DbConfig::getInstance()->getDb();
    if (db.connectionName() != scope.connection || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Whether QSqlQuery's SQLite driver binds `value` as bindDirect() does: a text
// (a null one as NULL), a double or an integer.
bool isDirectValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

// Binds `value` to parameter `index`; a text's UTF-8 is written at `out`, which
// moves past it (the caller reserved the space), and stays there until the row
// is stepped. A text the encoder cannot write exactly (a lone surrogate) is bound
// as UTF-16, as the driver binds it, so that SQLite stores the same bytes.
int bindDirect(StatementScope& scope, sqlite3_stmt* statement, int index, const QVariant& value, char*& out)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isNull())
            return sqlite3_bind_null(statement, index);
        if (text.isEmpty())
            return sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
        char* begin = out;
        scope.utf8.resetState();
        out = scope.utf8.appendToBuffer(out, text);
        if (scope.utf8.hasError()) {
            out = begin;
            return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                                       SQLITE_STATIC);
        }
        return sqlite3_bind_text(statement, index, begin, int(out - begin), SQLITE_STATIC);
    }
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::Int:
        return sqlite3_bind_int(statement, index, value.toInt());
    default:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    }
}

// The insert `sql` run on SQLite itself with `count` values, `valueAt(i)` giving
// the parameter's index (0: not found) and value of the i-th: the new row's key,
// or -1 when it failed; nothing when QSqlQuery must run it (outside a scope,
// another driver, a statement that does not prepare or values it binds otherwise).
template <class ValueAt> std::optional<qint64> directInsert(const QString& sql, qsizetype count, ValueAt valueAt)
{
    StatementScope& scope = statementScope();
    if (scope.depth == 0)
        return std::nullopt;
    sqlite3* connection = scopeConnection(scope);
    if (!connection)
        return std::nullopt;
    if (connection != scope.direct) {
        scope.finalizeInserts();
        scope.direct = connection;
    }
    sqlite3_stmt* statement = scope.inserts.value(sql);
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return std::nullopt;
        }
        scope.inserts.insert(sql, statement);
    }
    if (sqlite3_bind_parameter_count(statement) != count)
        return std::nullopt;
    qsizetype space = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant& value = valueAt(statement, i).second;
        if (!isDirectValue(value))
            return std::nullopt;
        if (value.typeId() == QMetaType::QString)
            space += scope.utf8.requiredSpace(static_cast<const QString*>(value.constData())->size());
    }
    if (scope.texts.size() < size_t(space) + 1)
        scope.texts.resize(size_t(space) + 1);
    char* out = scope.texts.data();
    bool bound = true;
    for (qsizetype i = 0; i < count && bound; ++i) {
        const auto [index, value] = valueAt(statement, i);
        bound = index > 0 && bindDirect(scope, statement, index, value, out) == SQLITE_OK;
    }
    if (!bound) {
        sqlite3_clear_bindings(statement);
        return std::nullopt;
    }
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    const qint64 key = ok ? sqlite3_last_insert_rowid(connection) : -1;
    if (!ok)
        qCWarning(lcFoundation).noquote() << "a row could not be inserted:" << sqlite3_errmsg(connection);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return key;
}

} // namespace

PreparedStatements::PreparedStatements()
{
    StatementScope& scope = statementScope();
    if (scope.depth++ == 0)
        scope.connection = DbConfig::getInstance()->getDb().connectionName();
}

PreparedStatements::~PreparedStatements()
{
    StatementScope& scope = statementScope();
    if (--scope.depth > 0)
        return;
    qDeleteAll(scope.queries);
    scope.queries.clear();
    scope.remembered.clear();
    scope.finalizeInserts();
}

bool PreparedStatements::insert(const QString& sql, std::initializer_list<QVariant> values, qint64& key)
{
    const auto direct = directInsert(sql, qsizetype(values.size()), [&values](sqlite3_stmt*, qsizetype i) {
        return std::pair<int, const QVariant&>(int(i + 1), *(values.begin() + i));
    });
    if (direct) {
        key = *direct;
        return key != -1;
    }
    return runWith(
        sql,
        [&values](QSqlQuery& query) {
            int position = 0;
            for (const QVariant& value : values)
                query.bindValue(position++, value);
        },
        [&key](const QSqlQuery& query, bool ok) { key = ok ? query.lastInsertId().toLongLong() : -1; });
}

bool PreparedStatements::insert(const QString& sql, const QVariantMap& binds, qint64& key)
{
    auto it = binds.cbegin();
    qsizetype at = 0;
    const auto direct = directInsert(sql, binds.size(), [&](sqlite3_stmt* statement, qsizetype i) {
        // Asked in order, each value once or twice (its type, then its binding).
        if (i < at) {
            it = binds.cbegin();
            at = 0;
        }
        for (; at < i; ++at)
            ++it;
        return std::pair<int, const QVariant&>(sqlite3_bind_parameter_index(statement, it.key().toUtf8().constData()),
                                               it.value());
    });
    if (direct) {
        key = *direct;
        return key != -1;
    }
    return run(sql, binds,
               [&key](const QSqlQuery& query, bool ok) { key = ok ? query.lastInsertId().toLongLong() : -1; });
}

QString PreparedStatements::remembered(const char* key, const std::function<QString()>& make)
{
    StatementScope& scope = statementScope();
    if (scope.depth == 0)
        return make();
    const QByteArray name(key);
    const auto found = scope.remembered.constFind(name);
    if (found != scope.remembered.cend())
        return found.value();
    const QString value = make();
    scope.remembered.insert(name, value);
    return value;
}

QSqlQuery* PreparedStatements::prepared(const QString& sql)
{
    StatementScope& scope = statementScope();
    if (scope.depth == 0)
        return nullptr;
    const QSqlDatabase db = DbConfig::getInstance()->getDb();
    // A database switched inside the scope gets no statement of the former one.
    if (db.connectionName() != scope.connection || !db.isOpen())
        return nullptr;
    auto found = scope.queries.constFind(sql);
    if (found != scope.queries.cend())
        return found.value();
    auto query = std::make_unique<QSqlQuery>(db);
    if (!query->prepare(sql))
        return nullptr;
    return scope.queries.insert(sql, query.release()).value();
}

namespace {

// A statement kept for the next reader of its text, with the names its last
// holder bound and the schema version it was last run against.
struct KeptQuery
{
    std::shared_ptr<QSqlQuery> query;
    QVariantMap lastBinds;
    int schemaVersion = 0;
};

// What is kept for one connection: the statements no one holds, by SQL text, and
// the statement reading the connection's schema version.
struct KeptConnection
{
    QHash<QString, std::vector<KeptQuery>> texts;
    std::shared_ptr<QSqlQuery> schemaVersion;
    // The schema version the last read saw; the connection's own idea of the schema
    // is brought up to date whenever it moves.
    std::optional<int> lastSchemaVersion;
};

// Set once this thread's kept statements are destroyed: at the end of a thread (and of
// the program, before static objects such as the database configuration go) a reader
// or forgetAll() may still come, and then keeps nothing. Trivially destructible, so it
// outlives them.
thread_local bool t_keptQueriesGone = false;

// The kept statements of this thread, by connection name.
struct KeptQueries
{
    ~KeptQueries() { t_keptQueriesGone = true; }

    QHash<QString, KeptConnection> byConnection;
    // Moves on each forgetAll(): a statement taken before goes when given back.
    quint64 generation = 0;
};

// This thread's kept statements; null once they are destroyed.
KeptQueries* keptQueries()
{
    if (t_keptQueriesGone)
        return nullptr;
    thread_local KeptQueries kept;
    return &kept;
}

// Kept texts per connection (beyond, the kept ones are dropped and it starts
// again) and statements per text (a few, for readers nested in one another).
constexpr qsizetype kMaxKeptTexts = 64;
constexpr size_t kMaxKeptPerText = 4;

// The SQLite statement behind `query`; null for another driver and once the
// connection closed (closing finalizes every statement of the connection).
sqlite3_stmt* statementOf(const QSqlQuery& query)
{
    const QSqlResult* result = query.result();
    if (!result)
        return nullptr;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

// Whether `query` is a live statement of this very opening of `db`.
bool belongsTo(const QSqlQuery& query, const QSqlDatabase& db)
{
    return query.driver() == db.driver() && statementOf(query);
}

// A statement whose result columns follow the table (`*`) could change their
// count under a statement kept across a change of the schema: never kept.
bool keepable(const QString& sql)
{
    return !sql.contains(QLatin1Char('*'));
}

// Reads the schema version of a connection and holds that read open while it
// lives: until then no connection can change the schema, so a statement run
// meanwhile runs against the schema of that version. Schema changes are seen
// whoever makes them (this connection, another one, another program), as they
// all move the version kept in the database file.
class SchemaRead
{
public:
    SchemaRead(KeptConnection& connection, const QSqlDatabase& db)
    {
        if (!connection.schemaVersion || !belongsTo(*connection.schemaVersion, db)) {
            connection = KeptConnection();
            connection.schemaVersion = std::make_shared<QSqlQuery>(db);
            if (!connection.schemaVersion->prepare(QStringLiteral("PRAGMA schema_version")))
                return;
        }
        m_statement = statementOf(*connection.schemaVersion);
        if (!m_statement)
            return;
        // Stepped on SQLite itself: no row is copied, and the read stays open.
        if (sqlite3_step(m_statement) != SQLITE_ROW)
            return;
        const int version = sqlite3_column_int(m_statement, 0);
        if (connection.lastSchemaVersion != version) {
            // Statements prepared against another schema are of no more use; and the
            // connection may still describe tables as they were before another
            // connection changed them: a statement that looks up the schema makes it
            // read them again, so that what is prepared now has its columns right.
            connection.texts.clear();
            QSqlQuery refresh(db);
            refresh.setForwardOnly(true);
            if (!refresh.exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1")))
                return;
            connection.lastSchemaVersion = version;
        }
        m_version = version;
    }
    ~SchemaRead()
    {
        if (m_statement)
            sqlite3_reset(m_statement);
    }
    SchemaRead(const SchemaRead&) = delete;
    SchemaRead& operator=(const SchemaRead&) = delete;

    // The version read; none when it could not be read (busy, closed).
    std::optional<int> version() const { return m_version; }

private:
    sqlite3_stmt* m_statement = nullptr;
    std::optional<int> m_version;
};

} // namespace

ReusedQuery::ReusedQuery(const QString& sql) : m_sql(sql), m_db(DbConfig::getInstance()->getDb())
{
    m_connection = m_db.connectionName();
    KeptQueries* kept = keptQueries();
    if (kept)
        m_generation = kept->generation;
    if (kept && m_db.isOpen()) {
        const auto connection = kept->byConnection.find(m_connection);
        if (connection != kept->byConnection.end()) {
            const auto text = connection->texts.find(sql);
            if (text != connection->texts.end()) {
                std::vector<KeptQuery>& free = text.value();
                while (!free.empty() && !m_query) {
                    KeptQuery taken = std::move(free.back());
                    free.pop_back();
                    // Only a statement of this very opening of the connection.
                    if (belongsTo(*taken.query, m_db)) {
                        m_query = std::move(taken.query);
                        m_lastBinds = taken.lastBinds;
                        m_schemaVersion = taken.schemaVersion;
                    }
                }
            }
        }
    }
    // Otherwise the statement is prepared when it runs, under its schema read.
    if (!m_query)
        m_query = std::make_shared<QSqlQuery>(m_db);
    // Read row after row: the driver then keeps one row instead of making room for a
    // hundred rows of every column at each run.
    m_query->setForwardOnly(true);
}

ReusedQuery::~ReusedQuery()
{
    m_query->finish();
    sqlite3_stmt* statement = statementOf(*m_query);
    if (statement)
        sqlite3_reset(statement);
    KeptQueries* kept = keptQueries();
    if (!kept || !m_schemaVersion || !statement || m_generation != kept->generation || !keepable(m_sql))
        return;
    auto& texts = kept->byConnection[m_connection].texts;
    if (texts.size() >= kMaxKeptTexts && !texts.contains(m_sql))
        texts.clear();
    std::vector<KeptQuery>& free = texts[m_sql];
    if (free.size() < kMaxKeptPerText)
        free.push_back({std::move(m_query), m_lastBinds, *m_schemaVersion});
}

bool ReusedQuery::exec(const QVariantMap& binds)
{
    KeptQueries* kept = keptQueries();
    std::optional<SchemaRead> schema;
    if (kept && m_generation == kept->generation && m_db.isOpen())
        schema.emplace(kept->byConnection[m_connection], m_db);
    const std::optional<int> version = schema ? schema->version() : std::nullopt;
    // A statement is run only against the schema it was prepared for: otherwise
    // (or when that cannot be told) it is prepared again, on the same query, which
    // the holder may already refer to.
    if (!version || version != m_schemaVersion || !belongsTo(*m_query, m_db)) {
        m_schemaVersion.reset();
        m_query->finish();
        m_lastBinds.clear();
        if (!m_query->prepare(m_sql))
            return false;
    }
    if (!run(binds)) {
        m_schemaVersion.reset();
        return false;
    }
    m_schemaVersion = version;
    return true;
}

bool ReusedQuery::run(const QVariantMap& binds)
{
    for (auto it = m_lastBinds.cbegin(); it != m_lastBinds.cend(); ++it) {
        if (!binds.contains(it.key()))
            m_query->bindValue(it.key(), QVariant());
    }
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        m_query->bindValue(it.key(), it.value());
    m_lastBinds = binds;
    return m_query->exec();
}

void ReusedQuery::forgetAll()
{
    KeptQueries* kept = keptQueries();
    if (!kept)
        return;
    kept->byConnection.clear();
    ++kept->generation;
}

QSqlQuery PreparedStatements::freshQuery()
{
    return QSqlQuery(DbConfig::getInstance()->getDb());
}

Model::~Model() = default;

QSqlQuery Model::newQuery()
{
    return QSqlQuery(DbConfig::getInstance()->getDb());
}

bool Model::insertRow(const QString& sql, const QVariantMap& binds)
{
    qint64 key = -1;
    if (!PreparedStatements::insert(sql, binds, key))
        return false;
    setId(int(key));
    return true;
}

int Model::count() const
{
    QSqlQuery query = newQuery();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM ") + m_tableName))
        return -1;
    int result = 0;
    while (query.next())
        result = query.value(0).toInt();
    return result;
}

bool Model::hasAny(const QString& where, const QVariantMap& binds) const
{
    // Asked often with the same few conditions: the statements are kept.
    ReusedQuery reused(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(m_tableName, where));
    if (!reused.exec(binds)) {
        qCDebug(lcFoundation).noquote() << "error querying" << m_tableName
                                        << "(" + reused.query().lastError().text() + ")";
        return false;
    }
    return reused.query().next();
}

bool Model::remove()
{
    qCDebug(lcFoundation) << "DELETE FROM " << m_tableName << "WHERE Z_PK=" << m_id;
    QSqlQuery query = newQuery();
    query.prepare(QStringLiteral("DELETE FROM ") + m_tableName + QStringLiteral(" WHERE Z_PK=:PK"));
    query.bindValue(QStringLiteral(":PK"), m_id);
    return query.exec();
}

bool Model::removeAll()
{
    QSqlQuery query = newQuery();
    return query.exec(QStringLiteral("DELETE FROM ") + m_tableName);
}

QString Model::newPgrId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString Model::cleanPgrId(const QString& pgrid)
{
    QString clean = pgrid.trimmed();
    clean.remove(QLatin1Char('{'));
    clean.remove(QLatin1Char('}'));
    return clean;
}

} // namespace pgr
