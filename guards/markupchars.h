#pragma once

#include <QChar>
#include <QStringView>

// The characters of a text as Qt's readers of markup (or a plain text's view) show them,
// for the guards' walks.
namespace pgr {

// Where the character of plain `text` at `at` ends: past a pair of surrogates, which a
// view shows as one character.
inline qsizetype plainCharacterEnd(QStringView text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? at + 2 : at + 1;
}

// Where the character of `text` at `at` ends: past a character reference (a name or a
// number of 32 characters at most, and ";") or a pair of surrogates, each of which the
// readers show as one character.
inline qsizetype markupCharacterEnd(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    if (text.at(at) == u'&') {
        qsizetype end = at + 1;
        while (end < size && end - at <= 32 && (text.at(end).isLetterOrNumber() || text.at(end) == u'#'))
            ++end;
        if (end < size && end > at + 1 && text.at(end) == u';')
            return end + 1;
    }
    return plainCharacterEnd(text, at);
}

// Whether a line may break at `c`: a blank that lets it (not a no-break space), or the
// zero-width space.
inline bool markupBreaksLine(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == QChar(0x200B) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace pgr
