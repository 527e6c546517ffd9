#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pgr {

class StateMeta;

// Small helpers shared by the user-data records: statement execution with bound
// values, the stored form of times and of pgrids, and the common conditions.
namespace records {

// SQL condition for rows that are not soft-deleted (status other than "D").
QString liveCondition(const QString& statusColumn = QStringLiteral("ZRECSTATUS"));

// SQL condition that matches a unit reference exactly or followed by ":" and a
// part name, ASCII letters without regard to case (a unit's "_" or "%" is matched
// as itself). Uses the placeholders ":unitRef" and ":unitRefPart"; bind them with
// bindUnit(). An empty unit reference must not reach the query (see isUsableUnit).
QString unitCondition(const QString& column = QStringLiteral("ZUNITPGRID"));
void bindUnit(QVariantMap& binds, const QString& unit);
// False for the empty reference, which the unit finders refuse (logging one line):
// it names no unit.
bool isUsableUnit(const QString& unit);

// SQL condition for the rows of the book `isbn` in `column`, its value bound in
// `binds` as ":ISBN". Rows written before a record carried its book name none, as NULL
// or as an empty text: a book-less `isbn` (null or empty) finds both, and a book's
// ISBN only its own rows.
QString bookCondition(QVariantMap& binds, const QString& isbn, const QString& column = QStringLiteral("ZVOLUMEISBN"));

// Date-times are stored as ISO 8601 text in UTC (SQLite's datetime() reads it).
QVariant timeValue(const QDateTime& time);
QDateTime readTime(const QVariant& value);
// The synced time of a state as bound by findChangedAfterSync: ISO 8601 text, or
// the empty text for a state never synced, which no datetime() comparison passes.
QString syncTimeText(const StateMeta& state);
QString changedAfterSyncCondition(const QString& column);

// Absolute path of the current user's folder (the folder of the open database
// when the user row cannot be read), without a trailing "/".
QString userHomePath();
// The current user's temporary folder, created when missing.
QString userTmpPath();

// Deletes every row of `table` (or only the live ones) with one statement, so
// the answer is the real outcome; a failure is logged naming `what`.
bool deleteRows(const QString& table, bool withDeleted, const QString& what);
// Deletes every row of `table` whose `isbnColumn` equals `isbn`, any status.
bool deleteRowsOfIsbn(const QString& table, const QString& isbnColumn, const QString& isbn);

// A number as QString::toFloat reads it (0 when unreadable), fast for plain
// decimal numbers such as "-12.3456".
float textToFloat(QStringView text);
// A number as QString::toDouble reads it (0 when unreadable), fast for plain
// decimal numbers such as "0.5".
double textToDouble(QStringView text);

// A value of a received document as text, read as QVariant reads it: a text as
// it is, a number or a flag as its text, anything else empty.
QString jsonText(const QJsonValue& value);

// A record id that may become a file or folder name: letters, digits, "-" and "_",
// 1 to 64 characters, not starting with "-" (UUIDs and the like).
bool isSafeId(const QString& id);
// A short file suffix of letters and digits (1 to 10 characters).
bool isSafeSuffix(const QString& suffix);
// Where a media clip's file comes down: "<folder>/<id>.<suffix>", the suffix taken
// from the `file` a cloud state names (a path or an address on the computer that
// saved it). Empty when the id or the suffix is not plain: the clip then has no file.
QString placedClipFile(const QString& folder, const QString& id, const QString& file);

} // namespace records
} // namespace pgr
