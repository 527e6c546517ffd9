/*
 * Checks that a number is a valid byte count before converting it, and adds counts without
 * wrapping.
 */
#include "foundation/bytesizes.h"

#include <QtNumeric>

#include <cmath>
#include <limits>

namespace pgr {

std::optional<qint64> byteCountFromNumber(double number)
{
    // The range is tested before the cast, which is undefined for a double qint64 cannot hold; 1.5
    // fails the floor test.
    if (!std::isfinite(number) || number < 0 || number > double(largestByteCount) || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

std::optional<qint64> byteCountFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return byteCountFromNumber(value.toDouble());
}

qint64 addByteCounts(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Only operands of the same sign can overflow, so the sign of a picks the limit.
    if (qAddOverflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

} // namespace pgr
