/*
 * Gives the record classes one shared way to build conditions, cut up stored lists and bind dates,
 * so that reading and writing agree on the format.
 */
#include "catalog/recordsql.h"

#include "foundation/dbconfig.h"

#include <QSqlError>

namespace pgr::recordsql {

QString where(const QString& condition)
{
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
}

QStringList splitKeepEmpty(const QString& text, QChar separator)
{
    return text.split(separator, Qt::KeepEmptyParts);
}

QStringList tagsFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // " 1,2 " gives "1" and "2", but "1, 2" gives "1" and " 2", since only the ends are trimmed.
    return splitKeepEmpty(trimmed.isEmpty() ? QStringLiteral("0") : trimmed, QLatin1Char(','));
}

QStringList tagsFromList(const QList<QString>& tags)
{
    return tags.isEmpty() ? QStringList{QStringLiteral("0")} : QStringList(tags);
}

QVariant dateTimeValue(const QDateTime& time)
{
    // The null keeps the date-time type.
    return time.isValid() ? QVariant(time) : QVariant(QMetaType::fromType<QDateTime>());
}

QString lastDbError()
{
    return DbConfig::getInstance()->getDb().lastError().text();
}

} // namespace pgr::recordsql
