#pragma once

#include <QString>

#include <optional>

// The values of the form's styles and attributes, checked (see htmlform.h).
namespace pgr::htmlform {

// The font size a length in "rem" is of.
constexpr double kRootFontPixels = 20;

// A colour as a value of the form: "#" and 3, 4, 6 or 8 hexadecimal digits, rgb() or
// rgba() of numbers, or a name of letters; nothing for anything else.
QString colourValue(const QString& value);

// A length: its number and unit (lower case; empty for none).
struct Length
{
    double number = 0;
    QString unit;
};
std::optional<Length> lengthOf(const QString& value);

// A length in pixels, for an element whose font is `fontPixels` large; none for a
// percentage.
std::optional<double> pixelsOf(const Length& length, double fontPixels);

// A number as the form writes it, to two decimals at most.
QString number(double value);

// A font name as the form writes it: without the quotes, separators and brackets that
// could end it and start a style of its own.
QString cleanFontName(const QString& name);

QString escaped(const QString& value);

} // namespace pgr::htmlform
