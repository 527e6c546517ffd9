/*
 * Parses a dotted version into four ints and compares them from left to right. The constructor
 * lets isVersionValid() check the text before mapVersionToVariables() splits it; a rejected text
 * leaves the fields at their zero defaults. Equality and less-than are defined on the fields, and
 * the other two operators are derived from them.
 */
#include "foundation/versionnumber.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QRegularExpression>

#include <tuple>

VersionNumber::VersionNumber(const QString& text)
{
    if (!isVersionValid(text)) {
        qCWarning(lcFoundation) << "Invalid version number - version number must be x.x.x or x.x.x.x";
        return;
    }
    mapVersionToVariables(text);
}

bool VersionNumber::isVersionValid(const QString& text)
{
    // One group and then one to three more: "4.24" passes, "4" and "1.2.3.4.5" do not.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(\\.(\\d+)){1,3}$"));
    // \d would also accept digits of other scripts, which toInt() cannot read.
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return false;
    }
    // "$" alone would also accept a line break at the end: the whole text must match.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.capturedLength(0) == text.size();
}

void VersionNumber::mapVersionToVariables(const QString& text)
{
    const QStringList parts = text.simplified().split(QLatin1Char('.'));
    qCDebug(lcFoundation) << "numberGroups" << parts.size();
    // A group too large for an int reads as 0, as toInt() reports it.
    auto number = [&parts](int i) { return parts.at(i).toInt(); };
    switch (parts.size()) {
    case 2:
        major = number(0);
        minor = number(1);
        patch = 0;
        build = 0;
        break;
    case 3:
        major = number(0);
        minor = number(1);
        patch = 0;
        build = number(2);
        break;
    case 4:
        major = number(0);
        minor = number(1);
        patch = number(2);
        build = number(3);
        break;
    // Reached when this method is called directly with one group or more than four; the fields
    // keep their earlier values.
    default:
        qCCritical(lcFoundation)
            << "Number of groups in version number is invalid. Has the \"isValidMethod()\" been called or "
               "modified?";
        break;
    }
}

bool VersionNumber::operator==(const VersionNumber& other) const
{
    return std::tie(major, minor, patch, build) == std::tie(other.major, other.minor, other.patch, other.build);
}

bool VersionNumber::operator<(const VersionNumber& other) const
{
    // Tuples are decided by the first field that differs, compared as a number: 4.9 is below 4.24
    // because 9 is less than 24.
    return std::tie(major, minor, patch, build) < std::tie(other.major, other.minor, other.patch, other.build);
}

bool VersionNumber::operator<=(const VersionNumber& other) const
{
    return *this < other || *this == other;
}

bool VersionNumber::operator>(const VersionNumber& other) const
{
    return !(*this <= other);
}
