#pragma once

#include <QChar>
#include <QStringView>

// The characters of a text as Qt's readers of markup show them, for the guards' walks.
namespace pgr {

// Where the character of `text` at `at` ends: past a character reference (a name or a
// number of 32 characters at most, and ";") or a pair of surrogates, each of which the
// readers show as one character.
inline qsizetype markupCharacterEnd(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    const QChar c = text.at(at);
    if (c == u'&') {
        qsizetype end = at + 1;
        while (end < size && end - at <= 32 && (text.at(end).isLetterOrNumber() || text.at(end) == u'#'))
            ++end;
        if (end < size && end > at + 1 && text.at(end) == u';')
            return end + 1;
    } else if (c.isHighSurrogate() && at + 1 < size && text.at(at + 1).isLowSurrogate()) {
        return at + 2;
    }
    return at + 1;
}

// Whether a line may break at `c`: a blank that lets it (not a no-break space), or the
// zero-width space.
inline bool markupBreaksLine(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == QChar(0x200B) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace pgr
