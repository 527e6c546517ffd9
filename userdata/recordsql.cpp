#include "userdata/recordsql.h"

#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>

namespace pgr::records {

QString liveCondition(const QString& statusColumn)
{
    return QStringLiteral("IFNULL(%1, '') <> 'D'").arg(statusColumn);
}

QString unitCondition(const QString& column)
{
    return QStringLiteral("(%1 = :unitRef OR instr(%1, :unitRefPart) = 1)").arg(column);
}

void bindUnit(QVariantMap& binds, const QString& unit)
{
    binds.insert(QStringLiteral(":unitRef"), unit);
    binds.insert(QStringLiteral(":unitRefPart"), unit + QLatin1Char(':'));
}

bool isUsableUnit(const QString& unit)
{
    if (unit.isEmpty() || unit.contains(QLatin1Char('%')) || unit.contains(QLatin1Char('_'))) {
        qCWarning(lcUserdata).noquote() << "unit reference refused by the unit finders:" << unit;
        return false;
    }
    return true;
}

QVariant timeValue(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QString());
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime readTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!time.isValid())
        return {};
    // Texts without a zone designator were written in UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

QString syncTimeText(const StateMeta& state)
{
    const QDateTime synced = state.getSyncedAt();
    if (!synced.isValid())
        return QString(QLatin1String(""));
    return synced.toUTC().toString(Qt::ISODate);
}

QString changedAfterSyncCondition(const QString& column)
{
    return QStringLiteral("Datetime(%1) > Datetime(:syncedAt)").arg(column);
}

QString userHomePath()
{
    try {
        return ResourceManager().getPagoraCurrentUserHome().absolutePath();
    } catch (const QString&) {
        return DbConfig::getInstance()->getBaseDirectory().absolutePath();
    }
}

QString userTmpPath()
{
    try {
        return ResourceManager().getTmpDir().absolutePath();
    } catch (const QString&) {
        QDir dir(DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(QStringLiteral("tmp")));
        dir.mkpath(QStringLiteral("."));
        return dir.absolutePath();
    }
}

bool deleteRows(const QString& table, bool withDeleted, const QString& what)
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!withDeleted)
        sql += QStringLiteral(" WHERE ") + liveCondition();
    const bool ok = execBound(query, sql);
    if (!ok)
        qCWarning(lcUserdata).noquote() << "could not delete the" << what + QLatin1Char(':')
                                        << query.lastError().text();
    return ok;
}

bool deleteRowsOfIsbn(const QString& table, const QString& isbnColumn, const QString& isbn)
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    return execBound(query, QStringLiteral("DELETE FROM %1 WHERE %2=:ISBN").arg(table, isbnColumn),
                {{QStringLiteral(":ISBN"), isbn}});
}

bool isSafeId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]{0,63}$"));
    return pattern.match(id).hasMatch();
}

bool isSafeSuffix(const QString& suffix)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return pattern.match(suffix).hasMatch();
}

} // namespace pgr::records
