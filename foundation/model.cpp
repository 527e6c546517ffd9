#include "foundation/model.h"
#include "foundation/preparedstatements.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"

#include <QDebug>
#include <QHash>
#include <QUuid>
#include <QVariant>

#include <memory>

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
};

StatementScope& statementScope()
{
    static StatementScope scope;
    return scope;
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
    return PreparedStatements::run(sql, binds, [this](const QSqlQuery& query, bool ok) {
        if (ok)
            setId(query.lastInsertId().toInt());
    });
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
