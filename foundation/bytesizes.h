#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace pgr {

// The largest byte count a server may send: 2^53, the last whole number a JSON
// number holds exactly.
inline constexpr qint64 largestByteCount = qint64(1) << 53;

// A byte count a server sends (a manifest's "size", a book's "size"): a whole
// number from 0 to 2^53. Anything else (negative, fractional, huge, not a
// number) is malformed: nullopt.
std::optional<qint64> byteCountFromJson(const QJsonValue& value);
std::optional<qint64> byteCountFromNumber(double number);

// a + b for sizes: held at the largest qint64 instead of wrapping past it.
qint64 addByteCounts(qint64 a, qint64 b);

} // namespace pgr
