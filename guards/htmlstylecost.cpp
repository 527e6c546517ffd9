// What a style sheet costs Qt's rich-text reader: its parts counted in one pass over it,
// more rather than fewer, and the work of applying them to a text's elements.
#include "guards/htmlstylecost.h"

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

// What the last part of a selector (`compound`, no combinator in it) asks for, as
// StyleSheetParts keys it: the elements Qt's reader tries it on (its id, else its
// element's name, else none) and those it may match (its id, else its first class, else its
// element's name, else none). What stands in brackets, parentheses or quotes (an
// attribute's value, a pseudo-class's argument) names nothing: "a[href$='.pdf']" is any
// link, not a class.
struct CompoundKeys
{
    QString tried;
    QString matched;
};

CompoundKeys compoundKeys(QStringView compound)
{
    if (compound.contains(kAnyStyleCharacter))
        return {};
    const auto nameAt = [compound](qsizetype at) {
        qsizetype end = at;
        while (end < compound.size() && isNameCharacter(compound.at(end)))
            ++end;
        return compound.sliced(at, end - at).toString().toLower();
    };
    const QString element = compound.isEmpty() || !compound.at(0).isLetter() ? QString() : nameAt(0);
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
                return {u'#' + id, u'#' + id};
        } else if (depth == 0 && c == u'.' && firstClass.isEmpty()) {
            firstClass = nameAt(i + 1);
        }
    }
    return {element, firstClass.isEmpty() ? element : u'.' + firstClass};
}

// The selectors of a rule's selector list (what stands before its "{"), noted in `parts`
// as tried: one for each of its comma-separated parts, climbing where a part joins simple
// selectors with a blank or a combinator. Returns the keys of what each may match.
QStringList noteSelectors(QStringView list, StyleSheetParts* parts)
{
    QStringList matched;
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
        // An escape may stand for a blank that joins no parts, or for any name.
        const CompoundKeys keys = selector.contains(u'\\') ? CompoundKeys{} : compoundKeys(selector.sliced(lastPart));
        ++parts->selectors;
        parts->tried[keys.tried] += StyleTests{1, climbs ? 1 : 0};
        matched.append(keys.matched);
    }
    return matched;
}

} // namespace

StyleSheetParts& StyleSheetParts::operator+=(const StyleSheetParts& more)
{
    sheets += more.sheets;
    selectors += more.selectors;
    for (auto it = more.tried.constBegin(); it != more.tried.constEnd(); ++it)
        tried[it.key()] += it.value();
    for (auto it = more.matched.constBegin(); it != more.matched.constEnd(); ++it)
        matched[it.key()] += it.value();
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
            parts.matched[key] += StyleMatches{1, rule.declarations};
    };
    // A rule's selectors run from the last brace to its "{": what a ";" would end is
    // counted with them.
    qsizetype listStart = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c == kAnyStyleCharacter) {
            ++parts.selectors;
            parts.tried[QString()] += StyleTests{1, 1};
            parts.matched[QString()] += StyleMatches{1, 1};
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

void HtmlElements::note(qint64 depth, const QStringList& names, bool anyNames)
{
    const auto add = [depth](Counted& counted) {
        ++counted.count;
        counted.depths += depth;
    };
    ++count;
    depths += depth;
    if (anyNames)
        add(anyKeys);
    for (const QString& name : names) {
        const auto known = keys.find(name);
        if (known != keys.end())
            add(*known);
        else if (keys.size() < kMaxCountedKeys)
            add(keys[name]);
        else
            allKeys = false;
    }
}

qint64 HtmlElements::levels(const QString& key) const
{
    if (key.isEmpty() || !allKeys)
        return count + depths;
    const Counted named = keys.value(key);
    const bool attribute = key.startsWith(u'.') || key.startsWith(u'#');
    return named.count + named.depths + (attribute ? anyKeys.count + anyKeys.depths : 0);
}

qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements)
{
    // Reading the sheet: some eighty steps a selector, twenty a declaration.
    qint64 work = (elements.count + elements.depths) * parts.sheets + 80 * parts.selectors;
    for (auto it = parts.tried.constBegin(); it != parts.tried.constEnd(); ++it)
        work += elements.levels(it.key()) * (it->selectors + 20 * it->climbing);
    for (auto it = parts.matched.constBegin(); it != parts.matched.constEnd(); ++it)
        work += 20 * it->declarations + elements.levels(it.key()) * (6 * it->selectors + 3 * it->declarations);
    return work;
}

qint64 htmlStyleWork(QStringView css, const HtmlElements& elements)
{
    if (css.isEmpty())
        return 0;
    return htmlStyleWork(styleSheetParts(css), elements);
}

} // namespace pgr
