// What a style sheet costs Qt's rich-text reader: its parts counted in one pass over it,
// more rather than fewer, and the work of applying them to a text's elements.
#include "foundation/htmlstylecost.h"

#include <QList>

namespace pgr {

namespace {

bool isCombinator(QChar c)
{
    return c == u'>' || c == u'+' || c == u'~' || c == kAnyStyleCharacter;
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

// The name of the first id, class or element that `compound` (one part of a selector, no
// combinator in it) asks for, as StyleSheetParts keys them; none where it may match any
// element. What stands in brackets, parentheses or quotes (an attribute's value, a
// pseudo-class's argument) names nothing: "a[href$='.pdf']" is any link, not a class.
QString compoundKey(QStringView compound)
{
    if (compound.contains(u'\\') || compound.contains(kAnyStyleCharacter))
        return {};
    const auto nameAt = [compound](qsizetype at) {
        qsizetype end = at;
        while (end < compound.size() && isNameCharacter(compound.at(end)))
            ++end;
        return compound.sliced(at, end - at).toString().toLower();
    };
    QString element = compound.isEmpty() || !compound.at(0).isLetter() ? QString() : nameAt(0);
    QString firstClass;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < compound.size(); ++i) {
        const QChar c = compound.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[' || c == u'(') {
            ++depth;
        } else if (c == u']' || c == u')') {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && c == u'#') {
            const QString id = nameAt(i + 1);
            if (!id.isEmpty())
                return u'#' + id;
        } else if (depth == 0 && c == u'.' && firstClass.isEmpty()) {
            firstClass = nameAt(i + 1);
        }
    }
    if (!firstClass.isEmpty())
        return u'.' + firstClass;
    return element;
}

// The selectors of a rule's selector list (what stands before its "{"), noted in `parts`:
// one for each of its comma-separated parts, climbing where a part joins simple selectors
// with a blank or a combinator; the key of each (compoundKey() of its last part).
QStringList noteSelectors(QStringView list, StyleSheetParts* parts)
{
    QStringList keys;
    qsizetype start = 0;
    for (qsizetype end = 0; end <= list.size(); ++end) {
        if (end < list.size() && list.at(end) != u',')
            continue;
        const QStringView selector = list.sliced(start, end - start).trimmed();
        start = end + 1;
        bool climbs = false;
        qsizetype lastPart = 0;
        for (qsizetype i = 0; i < selector.size(); ++i) {
            if (selector.at(i).isSpace() || isCombinator(selector.at(i))) {
                climbs = true;
                lastPart = i + 1;
            }
        }
        ++parts->selectors;
        parts->climbing += climbs ? 1 : 0;
        // An escape may stand for a blank that joins no parts: the selector may be any.
        keys.append(selector.contains(u'\\') ? QString() : compoundKey(selector.sliced(lastPart)));
    }
    return keys;
}

} // namespace

StyleSheetParts& StyleSheetParts::operator+=(const StyleSheetParts& more)
{
    sheets += more.sheets;
    selectors += more.selectors;
    climbing += more.climbing;
    anyElement += more.anyElement;
    for (auto it = more.named.constBegin(); it != more.named.constEnd(); ++it)
        named[it.key()] += it.value();
    return *this;
}

StyleSheetParts styleSheetParts(QStringView css)
{
    StyleSheetParts parts;
    parts.sheets = 1;
    const QString plain = styleSheetWithoutComments(css);
    // The rules whose blocks are open, the innermost last: the selectors' keys and the
    // declarations of the block so far. A block inside a block (a rule of "@media") is a
    // rule of its own, and one left open still counts.
    struct Rule
    {
        QStringList keys;
        qint64 declarations = 0;
    };
    QList<Rule> open;
    const auto settle = [&parts](const Rule& rule) {
        for (const QString& key : rule.keys)
            (key.isEmpty() ? parts.anyElement : parts.named[key]) += StyleMatches{1, rule.declarations};
    };
    // A rule's selectors run from the last brace to its "{": what a ";" would end is
    // counted with them.
    qsizetype listStart = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c == kAnyStyleCharacter) {
            ++parts.selectors;
            ++parts.climbing;
            parts.anyElement += StyleMatches{1, 1};
        }
        if (c == u':' || c == kAnyStyleCharacter) {
            if (!open.isEmpty())
                ++open.last().declarations;
        } else if (c == u'{') {
            open.append(Rule{noteSelectors(QStringView(plain).sliced(listStart, i - listStart), &parts), 0});
            listStart = i + 1;
        } else if (c == u'}') {
            if (!open.isEmpty())
                settle(open.takeLast());
            listStart = i + 1;
        }
    }
    for (const Rule& rule : std::as_const(open))
        settle(rule);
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

void HtmlElements::note(const QString& key)
{
    const auto known = keys.find(key);
    if (known != keys.end())
        ++*known;
    else if (keys.size() < kMaxCountedKeys)
        keys.insert(key, 1);
    else
        allKeys = false;
}

qint64 HtmlElements::matching(const QString& key) const
{
    if (key.isEmpty() || !allKeys)
        return count;
    const bool attribute = key.startsWith(u'.') || key.startsWith(u'#');
    return std::min(count, keys.value(key) + (attribute ? anyKeys : 0));
}

qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements)
{
    const auto set = [](qint64 elements, const StyleMatches& matches) {
        return elements * (6 * matches.selectors + 3 * matches.declarations);
    };
    qint64 work = elements.count * (parts.sheets + parts.selectors) + 20 * parts.climbing * elements.depths +
                  set(elements.count, parts.anyElement);
    for (auto it = parts.named.constBegin(); it != parts.named.constEnd(); ++it)
        work += set(elements.matching(it.key()), it.value());
    return work;
}

qint64 htmlStyleWork(QStringView css, const HtmlElements& elements)
{
    if (css.isEmpty())
        return 0;
    return htmlStyleWork(styleSheetParts(css), elements);
}

} // namespace pgr
