#include "foundation/model.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"

#include <QDebug>
#include <QUuid>
#include <QVariant>

namespace pgr {

bool execBound(QSqlQuery& query, const QString& sql, const QVariantMap& binds)
{
    if (!query.prepare(sql))
        return false;
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        query.bindValue(it.key(), it.value());
    return query.exec();
}

Model::~Model() = default;

QSqlQuery Model::newQuery()
{
    return QSqlQuery(DbConfig::getInstance()->getDb());
}

bool Model::insertRow(const QString& sql, const QVariantMap& binds)
{
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds))
        return false;
    setId(query.lastInsertId().toInt());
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
