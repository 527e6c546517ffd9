// The values of the form's styles and attributes, checked.
#include "guards/htmlformvalues.h"

#include <QSet>
#include <QStringView>

#include <cctype>
#include <cmath>

namespace pgr::htmlform {

// A colour as a value of the form: "#" and 3, 4, 6 or 8 hexadecimal digits, rgb() or
// rgba() of numbers, or a name of letters; nothing for anything else.
QString colourValue(const QString& value)
{
    const QString v = value.trimmed();
    if (v.startsWith(u'#')) {
        const qsizetype digits = v.size() - 1;
        if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
            return {};
        for (qsizetype i = 1; i < v.size(); ++i) {
            if (!isxdigit(v.at(i).toLatin1()) || v.at(i).unicode() > 0x7f)
                return {};
        }
        return v;
    }
    const QString lower = v.toLower();
    if (lower.startsWith(QLatin1String("rgb(")) || lower.startsWith(QLatin1String("rgba("))) {
        if (!lower.endsWith(u')') || lower.size() > 48)
            return {};
        for (const QChar c : QStringView(lower).sliced(lower.indexOf(u'(') + 1).chopped(1)) {
            if (!(c.isDigit() || c == u',' || c == u'.' || c == u'%' || c == u' '))
                return {};
        }
        return lower;
    }
    if (lower.isEmpty() || lower.size() > 24)
        return {};
    for (const QChar c : lower) {
        if (c.unicode() > 0x7f || !c.isLetter())
            return {};
    }
    return lower;
}

std::optional<Length> lengthOf(const QString& value)
{
    const QString v = value.trimmed().toLower();
    qsizetype at = 0;
    if (at < v.size() && (v.at(at) == u'-' || v.at(at) == u'+'))
        ++at;
    while (at < v.size() && (v.at(at).isDigit() || v.at(at) == u'.'))
        ++at;
    bool ok = false;
    const double number = QStringView(v).left(at).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const QString unit = v.mid(at).trimmed();
    static const QSet<QString> units{QString(),
                                     QStringLiteral("px"),
                                     QStringLiteral("pt"),
                                     QStringLiteral("em"),
                                     QStringLiteral("ex"),
                                     QStringLiteral("%"),
                                     QStringLiteral("mm"),
                                     QStringLiteral("cm"),
                                     QStringLiteral("in"),
                                     QStringLiteral("pc"),
                                     QStringLiteral("rem")};
    if (!units.contains(unit))
        return std::nullopt;
    return Length{number, unit};
}

// A length in pixels, for an element whose font is `fontPixels` large; none for a
// percentage.
std::optional<double> pixelsOf(const Length& length, double fontPixels)
{
    const QString& unit = length.unit;
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return length.number;
    if (unit == QLatin1String("pt"))
        return length.number * 4 / 3;
    if (unit == QLatin1String("pc"))
        return length.number * 16;
    if (unit == QLatin1String("em"))
        return length.number * fontPixels;
    if (unit == QLatin1String("rem"))
        return length.number * kRootFontPixels;
    if (unit == QLatin1String("ex"))
        return length.number * fontPixels / 2;
    if (unit == QLatin1String("mm"))
        return length.number * 96 / 25.4;
    if (unit == QLatin1String("cm"))
        return length.number * 96 / 2.54;
    if (unit == QLatin1String("in"))
        return length.number * 96;
    return std::nullopt;
}

QString number(double value)
{
    return QString::number(std::round(value * 100) / 100, 'g', 8);
}

// A font name as the form writes it: without the quotes, separators and brackets that
// could end it and start a style of its own.
QString cleanFontName(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            clean += c;
    }
    return clean.simplified();
}

QString escaped(const QString& value)
{
    return value.toHtmlEscaped();
}

} // namespace pgr::htmlform
