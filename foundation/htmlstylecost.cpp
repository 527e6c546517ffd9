// What a style sheet costs Qt's rich-text reader: its parts counted in one pass over it,
// more rather than fewer, and the work of applying them to a text's elements.
#include "foundation/htmlstylecost.h"

#include <QString>

namespace pgr {

namespace {

bool isCombinator(QChar c)
{
    return c == u'>' || c == u'+' || c == u'~' || c == kAnyStyleCharacter;
}

// Adds the selectors of a rule's selector list (what stands before its "{") to `parts`:
// one for each of its comma-separated parts, and one climbing for each part that joins
// simple selectors with a blank or a combinator.
void noteSelectors(QStringView list, StyleSheetParts* parts)
{
    bool seen = false;
    bool blank = false;
    bool climbs = false;
    const auto endPart = [&] {
        ++parts->selectors;
        parts->climbing += climbs ? 1 : 0;
        seen = blank = climbs = false;
    };
    for (const QChar c : list) {
        if (c == u',') {
            endPart();
        } else if (c.isSpace()) {
            blank = seen;
        } else if (isCombinator(c)) {
            climbs = true;
        } else {
            climbs = climbs || blank;
            seen = true;
            blank = false;
        }
    }
    endPart();
}

} // namespace

StyleSheetParts styleSheetParts(QStringView css)
{
    StyleSheetParts parts;
    const QString plain = styleSheetWithoutComments(css);
    // A rule's selectors run from the last brace to its "{": what a ";" would end is
    // counted with them, and a block inside a block (a rule of "@media") is a rule.
    qsizetype listStart = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c == kAnyStyleCharacter) {
            ++parts.selectors;
            ++parts.climbing;
            ++parts.declarations;
        } else if (c == u':') {
            ++parts.declarations;
        } else if (c == u'{') {
            noteSelectors(QStringView(plain).sliced(listStart, i - listStart), &parts);
            listStart = i + 1;
        } else if (c == u'}') {
            listStart = i + 1;
        }
    }
    return parts;
}

QString styleSheetWithoutComments(QStringView css)
{
    QString plain;
    plain.reserve(css.size());
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css.at(i) == u'/' && i + 1 < css.size() && css.at(i + 1) == u'*') {
            const qsizetype end = css.indexOf(u"*/", i + 2);
            i = end < 0 ? css.size() : end + 1;
            continue;
        }
        plain += css.at(i);
    }
    return plain;
}

qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements)
{
    return elements.count * (4 * parts.selectors + parts.declarations) + 8 * parts.climbing * elements.depths;
}

qint64 htmlStyleWork(QStringView css, const HtmlElements& elements)
{
    if (css.isEmpty())
        return 0;
    return htmlStyleWork(styleSheetParts(css), elements);
}

} // namespace pgr
