// The style sheets and style attributes of a text, as the form's reader applies them.
#include "guards/htmlformstyle.h"

#include <QSet>

namespace pgr {

namespace formstyle {

// The properties the form keeps (longhands; shorthands are expanded into them).
const QSet<QString>& keptProperties()
{
    // Built at the first call and shared after it. The names are in lower case because
    // htmlDeclarations lowers a property's name before looking here; what the shorthands expand
    // into is not checked against this set.
    static const QSet<QString> kept{
        QStringLiteral("color"),           QStringLiteral("background-color"),   QStringLiteral("font-family"),
        QStringLiteral("font-size"),       QStringLiteral("font-weight"),        QStringLiteral("font-style"),
        QStringLiteral("text-decoration"), QStringLiteral("vertical-align"),     QStringLiteral("text-align"),
        QStringLiteral("text-indent"),     QStringLiteral("margin-top"),         QStringLiteral("margin-bottom"),
        QStringLiteral("margin-left"),     QStringLiteral("margin-right"),       QStringLiteral("padding-top"),
        QStringLiteral("padding-bottom"),  QStringLiteral("padding-left"),       QStringLiteral("padding-right"),
        QStringLiteral("line-height"),     QStringLiteral("white-space"),        QStringLiteral("width"),
        QStringLiteral("height"),          QStringLiteral("list-style-type"),    QStringLiteral("border-collapse"),
        QStringLiteral("border-style"),    QStringLiteral("border-color"),       QStringLiteral("-qt-block-indent"),
        QStringLiteral("-qt-list-indent"), QStringLiteral("-qt-paragraph-type"),
    };
    return kept;
}

// Counted on the trimmed value before "!important" is cut off; a longer value is dropped whole,
// not shortened.
constexpr qsizetype kMostValue = 256;

// Letters and digits of any script pass; dots, colons and blanks do not, which is how
// plainSelector refuses "p.a.b", "p.a:hover" and "p.a b".
bool isIdentCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

// The value's blank-separated words, outside parentheses and quotes.
QStringList valueWords(QStringView value)
{
    QStringList words;
    QString word;
    int depth = 0;
    QChar quote;
    for (const QChar c : value) {
        // Inside quotes, blanks and parentheses are plain characters until the same mark returns,
        // so "Times New Roman" in quotes is one word, quotes included.
        if (!quote.isNull()) {
            word += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        // A ")" with no "(" before it must not take the depth below zero: no later blank would
        // find it at zero, and the rest would stick together as one word.
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        if (c.isSpace() && depth == 0) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
            continue;
        }
        word += c;
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

bool isLengthWord(const QString& word)
{
    return !word.isEmpty() && (word.at(0).isDigit() || word.at(0) == u'.' || word.at(0) == u'-' || word.at(0) == u'+');
}

// The four sides of a margin or a padding written in one to four values.
void expandSides(const QString& prefix, const QString& value, QList<HtmlDeclaration>* out)
{
    const QStringList words = valueWords(value);
    if (words.isEmpty() || words.size() > 4)
        return;
    // A missing right copies top, a missing bottom copies top and a missing left copies right:
    // "1px 2px 3px" gives top 1px, right 2px, bottom 3px and left 2px.
    const QString top = words.at(0);
    const QString right = words.size() > 1 ? words.at(1) : top;
    const QString bottom = words.size() > 2 ? words.at(2) : top;
    const QString left = words.size() > 3 ? words.at(3) : right;
    out->append({prefix + QStringLiteral("-top"), top});
    out->append({prefix + QStringLiteral("-right"), right});
    out->append({prefix + QStringLiteral("-bottom"), bottom});
    out->append({prefix + QStringLiteral("-left"), left});
}

// "font: [style] [weight] size[/line-height] family".
void expandFont(const QString& value, QList<HtmlDeclaration>* out)
{
    const QStringList words = valueWords(value);
    int at = 0;
    // Takes the leading keywords in whatever order they come; the first word that is none of them
    // is read as the size. So "italic 700 12px/1.5 Arial" gives font-style italic, font-weight
    // 700, font-size 12px, line-height 1.5 and font-family Arial.
    for (; at < words.size(); ++at) {
        const QString word = words.at(at).toLower();
        if (word == QLatin1String("italic") || word == QLatin1String("oblique"))
            out->append({QStringLiteral("font-style"), word});
        else if (word == QLatin1String("bold") || word == QLatin1String("bolder") ||
                 (word.size() == 3 && word.at(0).isDigit() && word.endsWith(QLatin1String("00"))))
            out->append({QStringLiteral("font-weight"), word});
        else if (word != QLatin1String("normal") && word != QLatin1String("small-caps"))
            break;
    }
    // Without a size there is no family either, but a style or weight already appended stays.
    if (at >= words.size())
        return;
    const QString size = words.at(at);
    const qsizetype slash = size.indexOf(u'/');
    out->append({QStringLiteral("font-size"), slash < 0 ? size : size.left(slash)});
    if (slash >= 0)
        out->append({QStringLiteral("line-height"), size.mid(slash + 1)});
    const QStringList family = words.mid(at + 1);
    if (!family.isEmpty())
        out->append({QStringLiteral("font-family"), family.join(u' ')});
}

// The kind of a plain selector and its key ("e:p", "c:nota", "i:x", "ec:p.nota",
// "ei:p#x"), with its specificity; an empty key for any other selector.
QPair<QString, int> plainSelector(QStringView selector)
{
    selector = selector.trimmed();
    qsizetype at = 0;
    while (at < selector.size() && (selector.at(at).isLetterOrNumber()) && selector.at(at).unicode() < 0x80)
        ++at;
    // Lowered because apply looks elements up in lower case; a class or id keeps its case and must
    // match exactly.
    const QString name = selector.left(at).toString().toLower();
    if (!name.isEmpty() && !name.at(0).isLetter())
        return {};
    if (at == selector.size())
        return name.isEmpty() ? QPair<QString, int>() : QPair<QString, int>(QStringLiteral("e:") + name, 1);
    const QChar mark = selector.at(at);
    // A blank, ">", ":", "[" or "*" here makes the selector more than a plain one. It is refused
    // whole, since keeping its element alone would style too much.
    if (mark != u'.' && mark != u'#')
        return {};
    const QStringView ident = selector.sliced(at + 1);
    if (ident.isEmpty())
        return {};
    for (const QChar c : ident) {
        if (!isIdentCharacter(c))
            return {};
    }
    // The prefix keeps apart an element and a class of the same name ("e:p", "c:p"). apply builds
    // these same strings for its lookups, so the two must change together. The numbers add up by
    // part: "p.nota" is 1 + 10.
    const bool isClass = mark == u'.';
    if (name.isEmpty())
        return {(isClass ? QStringLiteral("c:") : QStringLiteral("i:")) + ident.toString(), isClass ? 10 : 100};
    return {(isClass ? QStringLiteral("ec:") : QStringLiteral("ei:")) + name + mark + ident.toString(),
            isClass ? 11 : 101};
}

// `css` without its comments (one left open runs to the end) and the markers of a
// comment of markup that style elements may be written in.
QString withoutComments(QStringView css)
{
    QString plain;
    plain.reserve(css.size());
    qsizetype at = 0;
    while (at < css.size()) {
        if (css.sliced(at).startsWith(u"/*")) {
            const qsizetype end = css.indexOf(u"*/", at + 2);
            if (end < 0)
                break;
            at = end + 2;
            plain += u' ';
            continue;
        }
        if (css.sliced(at).startsWith(u"<!--")) {
            at += 4;
            continue;
        }
        if (css.sliced(at).startsWith(u"-->")) {
            at += 3;
            continue;
        }
        plain += css.at(at++);
    }
    return plain;
}

} // namespace formstyle

// Keeps the order written, repeats included: "color:red;color:blue" gives two entries, and the
// last wins only because note stores them by property in that order.
QList<HtmlDeclaration> htmlDeclarations(QStringView css)
{
    using namespace formstyle;
    QList<HtmlDeclaration> out;
    const QSet<QString>& kept = keptProperties();
    qsizetype at = 0;
    while (at < css.size()) {
        // A declaration runs to the ";" outside quotes and parentheses.
        qsizetype end = at;
        // Without this state the ";" in "url(data:image/png;base64,...)" would cut the value in
        // two. A quote or parenthesis left open takes all that follows into this one declaration.
        QChar quote;
        int depth = 0;
        for (; end < css.size(); ++end) {
            const QChar c = css.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')' && depth > 0) {
                --depth;
            } else if (c == u';' && depth == 0) {
                break;
            }
        }
        const QStringView declaration = css.sliced(at, end - at);
        at = end + 1;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        QString value = declaration.sliced(colon + 1).trimmed().toString();
        if (value.size() > kMostValue)
            continue;
        // Cut off with what follows it, so "red !important" leaves "red"; importance does not
        // enter the rank.
        const qsizetype important = value.lastIndexOf(QLatin1String("!important"), -1, Qt::CaseInsensitive);
        if (important >= 0)
            value = value.left(important).trimmed();
        if (value.isEmpty())
            continue;
        if (property == QLatin1String("margin") || property == QLatin1String("padding")) {
            expandSides(property, value, &out);
        } else if (property == QLatin1String("font")) {
            expandFont(value, &out);
        } else if (property == QLatin1String("background")) {
            // Its colour alone: the form shows no background pictures.
            for (const QString& word : valueWords(value)) {
                if (!word.startsWith(QLatin1String("url"), Qt::CaseInsensitive) && !isLengthWord(word))
                    out.append({QStringLiteral("background-color"), word});
            }
        } else if (property == QLatin1String("list-style")) {
            for (const QString& word : valueWords(value))
                out.append({QStringLiteral("list-style-type"), word});
        } else if (kept.contains(property)) {
            out.append({property, value});
        }
    }
    return out;
}

// May be called for several sheets in turn: m_read runs on between calls, so at equal specificity
// a later sheet wins over an earlier one.
void HtmlStyleRules::read(QStringView sheet)
{
    using namespace formstyle;
    const QString css = withoutComments(sheet);
    const qsizetype size = css.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && css.at(at).isSpace())
            ++at;
        if (at >= size)
            break;
        if (css.at(at) == u'@') {
            // An at-rule: to its ";", or past its block with what it holds.
            qsizetype end = at;
            while (end < size && css.at(end) != u';' && css.at(end) != u'{')
                ++end;
            if (end < size && css.at(end) == u'{') {
                int depth = 0;
                // Starts on the opening brace itself: over "{ p { } }" the depth goes 1, 2, 1, 0,
                // and the loop ends on the brace that closes the at-rule.
                for (; end < size; ++end) {
                    if (css.at(end) == u'{')
                        ++depth;
                    else if (css.at(end) == u'}' && --depth == 0)
                        break;
                }
            }
            at = end + 1;
            continue;
        }
        const qsizetype open = css.indexOf(u'{', at);
        if (open < 0)
            break;
        // The body of a plain rule does not nest, so the first "}" ends it. A last rule left open
        // is still read, to the end of the sheet.
        qsizetype close = css.indexOf(u'}', open + 1);
        if (close < 0)
            close = size;
        const QStringView selectors = QStringView(css).sliced(at, open - at);
        const QList<HtmlDeclaration> declarations =
            htmlDeclarations(QStringView(css).sliced(open + 1, close - open - 1));
        at = close + 1;
        if (declarations.isEmpty())
            continue;
        // Each selector of the list once, however often it is written.
        QSet<QString> seen;
        qsizetype from = 0;
        // The last selector ends at the list's size, which puts the next start one past it and
        // ends the loop. A trailing comma gives an empty selector, whose key is empty.
        while (from <= selectors.size()) {
            qsizetype comma = selectors.indexOf(u',', from);
            if (comma < 0)
                comma = selectors.size();
            const auto [key, specificity] = plainSelector(selectors.sliced(from, comma - from));
            from = comma + 1;
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            note(key, specificity, declarations);
        }
    }
}

void HtmlStyleRules::note(const QString& key, int specificity, const QList<HtmlDeclaration>& declarations)
{
    // Makes the key's entry if it is new. A value is replaced without comparing ranks: one key has
    // one specificity and m_read only grows, so the newer ranks higher.
    QHash<QString, Value>& values = m_keys[key];
    // The specificity sits above 40 bits of reading order, so order decides only between equals: a
    // class rule's declaration read third, 10 * 2^40 + 3, beats an element rule's read seventh,
    // 2^40 + 7. This holds while fewer than 2^40 declarations are read.
    for (const HtmlDeclaration& declaration : declarations)
        values.insert(declaration.property, {(qint64(specificity) << 40) + ++m_read, declaration.value});
}

void HtmlStyleRules::apply(const QString& name, const QStringList& classes, const QString& id,
                           QHash<QString, QPair<qint64, QString>>* into) const
{
    if (m_keys.isEmpty())
        return;
    const auto merge = [this, into](const QString& key) {
        const auto found = m_keys.constFind(key);
        if (found == m_keys.constEnd())
            return;
        for (auto it = found->constBegin(); it != found->constEnd(); ++it) {
            // A property not there yet gets a slot of rank 0, below the ranks note gives, which
            // start above 2^40. An entry the caller put in beforehand stays only if it ranks
            // higher.
            auto& slot = (*into)[it.key()];
            if (it->rank >= slot.first)
                slot = {it->rank, it->value};
        }
    };
    // These lookups may come in any order, since the ranks decide. A paragraph of class nota asks
    // for "e:p", "c:nota" and "ec:p.nota".
    merge(QStringLiteral("e:") + name);
    for (const QString& cls : classes) {
        merge(QStringLiteral("c:") + cls);
        merge(QStringLiteral("ec:") + name + u'.' + cls);
    }
    if (!id.isEmpty()) {
        merge(QStringLiteral("i:") + id);
        merge(QStringLiteral("ei:") + name + u'#' + id);
    }
}

} // namespace pgr
