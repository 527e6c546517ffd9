#include "userdata/recordsql.h"

#include "foundation/dbconfig.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>

#include <charconv>

namespace pgr::records {

QString liveCondition(const QString& statusColumn)
{
    return QStringLiteral("IFNULL(%1, '') <> 'D'").arg(statusColumn);
}

QString unitCondition(const QString& column)
{
    // NOCASE folds the ASCII letters only, and neither side is a pattern: "_" and
    // "%" are letters of the reference like any other.
    return QStringLiteral("(%1 = :unitRef COLLATE NOCASE OR "
                          "substr(%1, 1, length(:unitRefPart)) = :unitRefPart COLLATE NOCASE)")
        .arg(column);
}

void bindUnit(QVariantMap& binds, const QString& unit)
{
    binds.insert(QStringLiteral(":unitRef"), unit);
    binds.insert(QStringLiteral(":unitRefPart"), unit + QLatin1Char(':'));
}

QString bookCondition(QVariantMap& binds, const QString& isbn, const QString& column)
{
    // A null text would bind as SQL NULL, which equals nothing: no book is bound as the
    // empty text.
    binds.insert(QStringLiteral(":ISBN"), isbn.isNull() ? QStringLiteral("") : isbn);
    return QStringLiteral("IFNULL(%1, '')=:ISBN").arg(column);
}

bool isUsableUnit(const QString& unit)
{
    if (unit.isEmpty()) {
        qCWarning(lcUserdata) << "the unit finders were given no unit reference";
        return false;
    }
    return true;
}

QString jsonText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

QVariant timeValue(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QString());
    // A bulk write stamps thousands of rows with the same time: its text is made once.
    thread_local qint64 lastInstant = 0;
    thread_local QString lastText;
    const qint64 instant = time.toMSecsSinceEpoch();
    if (lastText.isEmpty() || instant != lastInstant) {
        lastText = time.toUTC().toString(Qt::ISODateWithMs);
        lastInstant = instant;
    }
    return lastText;
}

namespace {

// The digits of text[from, from + count) as a number; -1 when one is not a digit.
int digitsAt(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The times this program writes, read without the general parser (a table of records
// holds thousands of them): "yyyy-MM-ddThh:mm:ss", with ".zzz" or not, the "T" or a
// space, with "Z" or without (UTC all the same). Null for any other text.
QDateTime plainUtcTime(const QString& text)
{
    const qsizetype size = text.size();
    qsizetype end = size;
    if (end > 0 && text.at(end - 1) == u'Z')
        --end;
    if (end != 19 && end != 23)
        return {};
    const QChar separator = text.at(10);
    if (text.at(4) != u'-' || text.at(7) != u'-' || (separator != u'T' && separator != u' ') || text.at(13) != u':' ||
        text.at(16) != u':')
        return {};
    int milliseconds = 0;
    if (end == 23) {
        if (text.at(19) != u'.')
            return {};
        milliseconds = digitsAt(text, 20, 3);
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (std::min({year, month, day, hour, minute, second, milliseconds}) < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime readTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    if (const QDateTime plain = plainUtcTime(text); plain.isValid())
        return plain;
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
    return PreparedStatements::remembered("userHomePath", [] {
        try {
            return ResourceManager().getPagoraCurrentUserHome().absolutePath();
        } catch (const QString&) {
            return DbConfig::getInstance()->getBaseDirectory().absolutePath();
        }
    });
}

QString userTmpPath()
{
    return PreparedStatements::remembered("userTmpPath", [] {
        try {
            return ResourceManager().getTmpDir().absolutePath();
        } catch (const QString&) {
            QDir dir(DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(QStringLiteral("tmp")));
            dir.mkpath(QStringLiteral("."));
            return dir.absolutePath();
        }
    });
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

// QStringView::toFloat, with a fast road for the plain decimal numbers the cloud
// sends ("-12.3456"): the same correctly rounded double, then float, without the
// general reader's cost.
namespace {

// The double of a plain decimal number of fewer than 24 characters ("-12.3456"),
// correctly rounded as QString reads it; false for any other text.
bool plainDecimal(QStringView text, double& value)
{
    char digits[24];
    const qsizetype n = text.size();
    bool plain = n > 0 && n < qsizetype(sizeof digits);
    int dots = 0;
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        // A point only between two digits ("5." and ".5" are left to the general reader).
        const bool point =
            c == u'.' && ++dots == 1 && i > 0 && i + 1 < n && text[i - 1].isDigit() && text[i + 1].isDigit();
        plain = digit || point || (c == u'-' && i == 0);
        digits[i] = char(c);
    }
    if (!plain)
        return false;
    const auto [end, error] = std::from_chars(digits, digits + n, value);
    return error == std::errc() && end == digits + n;
}

} // namespace

float textToFloat(QStringView text)
{
    // Fewer than 24 characters stay far inside the float range: no overflow and
    // no underflow to handle.
    double value = 0;
    return plainDecimal(text, value) ? float(value) : text.toFloat();
}

double textToDouble(QStringView text)
{
    double value = 0;
    return plainDecimal(text, value) ? value : text.toDouble();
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

QString placedClipFile(const QString& folder, const QString& id, const QString& file)
{
    const QUrl address(file);
    const QString suffix = QFileInfo(address.isLocalFile() ? address.toLocalFile() : file).suffix();
    if (folder.isEmpty() || !isSafeId(id) || !isSafeSuffix(suffix))
        return {};
    return folder + QLatin1Char('/') + id + QLatin1Char('.') + suffix;
}

} // namespace pgr::records
