/*
 * Reads a range in two forms: a count taken from the end of the file, or a start with an optional
 * end. Text it cannot read gives the default Whole range, a readable range with no byte in the
 * file gives Unsatisfiable, and the rest is cut to the file's size.
 */
#include "kitaboo/byterange.h"

namespace {

// A run of decimal digits as a non-negative number; false for anything else,
// including a number too large for 64 bits.
bool toOffset(const QByteArray& digits, qint64* value)
{
    if (digits.isEmpty())
        return false;
    for (char c : digits) {
        // toLongLong alone would also take a sign or leading blanks.
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *value = digits.toLongLong(&ok);
    return ok;
}

} // namespace

ByteRange ByteRange::parse(const QByteArray& header, qint64 size)
{
    const QByteArray value = header.trimmed();
    const QByteArray unit = QByteArrayLiteral("bytes=");
    if (!value.toLower().startsWith(unit))
        return {};
    const QByteArray spec = value.mid(unit.size()).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0 || spec.contains(','))
        return {};
    const QByteArray from = spec.left(dash).trimmed();
    const QByteArray to = spec.mid(dash + 1).trimmed();

    ByteRange range;
    if (from.isEmpty()) {
        // The last n bytes.
        qint64 count = 0;
        if (!toOffset(to, &count))
            return {};
        if (count == 0 || size == 0)
            return {Kind::Unsatisfiable};
        // For 1000 bytes, "-200" gives 800 to 999; "-5000" is cut to 0 to 999.
        range.first = size - qMin(count, size);
        range.last = size - 1;
        range.kind = Kind::Part;
        return range;
    }

    qint64 first = 0;
    if (!toOffset(from, &first))
        return {};
    qint64 last = size - 1;
    if (!to.isEmpty()) {
        if (!toOffset(to, &last) || last < first)
            return {};
    }
    // An empty file always ends here, since no start is below 0.
    if (first >= size)
        return {Kind::Unsatisfiable};
    range.first = first;
    range.last = qMin(last, size - 1);
    range.kind = Kind::Part;
    return range;
}
