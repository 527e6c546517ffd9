#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Small helpers shared by the catalogue records: every statement is prepared on
// the shared connection and every value goes through a named placeholder.
namespace pgr::recordsql {

// Placeholder and value pairs handed along with a condition.
using Binds = QVariantMap;

// " WHERE <condition>" or nothing for an empty condition.
QString where(const QString& condition);

// Text split at `separator`, empty pieces kept.
QStringList splitKeepEmpty(const QString& text, QChar separator);

// Edition-level tags from comma-separated text: trimmed, a blank text gives the
// one tag "0", empty pieces kept (and not trimmed).
QStringList tagsFromText(const QString& text);
// Edition-level tags from a list: an empty list gives the one tag "0".
QStringList tagsFromList(const QList<QString>& tags);

// A date-time as bound: an invalid one becomes SQL NULL.
QVariant dateTimeValue(const QDateTime& time);

// The database's last error text, for log lines.
QString lastDbError();

} // namespace pgr::recordsql
