// The tokens of a rich text as the form's reader reads them.
#include "guards/htmlformtokens.h"

#include "guards/htmlreference.h"

#include <QHash>

namespace pgr::htmlform {

// Tokens takes what these elements hold as one piece, so that a "<" in a script or a style sheet
// does not start a tag.
bool isRawText(const QString& name)
{
    return name == QLatin1String("style") || name == QLatin1String("script") || name == QLatin1String("title") ||
           name == QLatin1String("textarea") || name == QLatin1String("xmp") || name == QLatin1String("noscript");
}

// isLetter alone would take letters of any script. A "<" before anything else, as in "3 < 4",
// stays a character of the words.
bool isNameStart(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

bool isNameCharacter(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':');
}

QString attributeValue(QStringView value)
{
    if (!value.contains(u'&'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    qsizetype at = 0;
    while (at < value.size()) {
        if (value.at(at) != u'&') {
            out += value.at(at++);
            continue;
        }
        const HtmlReference reference = htmlReferenceAt(value, at);
        if (!reference.named) {
            out += reference.chars;
        } else {
            // Looked up in lower case, so "&AMP;" reads as "&amp;" does; a name not listed stays
            // as it was written.
            static const QHash<QString, QString> names{
                {QStringLiteral("&amp;"), QStringLiteral("&")},  {QStringLiteral("&lt;"), QStringLiteral("<")},
                {QStringLiteral("&gt;"), QStringLiteral(">")},   {QStringLiteral("&quot;"), QStringLiteral("\"")},
                {QStringLiteral("&apos;"), QStringLiteral("'")}, {QStringLiteral("&nbsp;"), QString(QChar(0xa0))}};
            out += names.value(reference.chars.toLower(), reference.chars);
        }
        // The only step forward on this path, so the loop relies on the end lying past the "&".
        at = reference.end;
    }
    return out;
}

// The first of repeated attributes wins. The key must be in lower case, as readTag stores names;
// hasAttribute tells an empty value from a missing one.
QString attribute(const Token& token, QLatin1String key)
{
    for (const auto& [name, value] : token.attributes) {
        if (name == key)
            return value;
    }
    return {};
}

bool hasAttribute(const Token& token, QLatin1String key)
{
    for (const auto& attribute : token.attributes) {
        if (attribute.first == key)
            return true;
    }
    return false;
}

} // namespace pgr::htmlform
