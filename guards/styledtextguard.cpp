#include "guards/styledtextguard.h"

#include "guards/markupchars.h"

#include <QList>
#include <QPair>
#include <QStringView>

#include <algorithm>

namespace pgr {

namespace {

// One tag as the styled-text reader sees it.
struct StyledTag
{
    bool closing = false;
    bool selfClosing = false;
    QString name;
    QList<QPair<QString, QString>> attributes;
};

bool styledIsBlank(QChar c)
{
    // The reader's own test: every Unicode blank, the no-break space and the
    // ideographic space among them.
    return c.isSpace();
}

bool styledIsPlainName(QStringView name)
{
    if (name.isEmpty() || name.size() > 16)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Reads the tag whose "<" is at `at`; `at` ends past its ">" (or at the end of the
// text for a tag left open). False for a tag left open: the reader shows nothing of
// it, nor of what follows.
bool styledReadTag(const QString& text, qsizetype& at, StyledTag* tag)
{
    const qsizetype size = text.size();
    qsizetype i = at + 1;
    while (i < size && styledIsBlank(text.at(i)))
        ++i;
    if (i < size && text.at(i) == u'/') {
        tag->closing = true;
        ++i;
        while (i < size && styledIsBlank(text.at(i)))
            ++i;
    }
    const qsizetype nameStart = i;
    while (i < size && text.at(i) != u'>' && text.at(i) != u'/' && !styledIsBlank(text.at(i)))
        ++i;
    tag->name = text.mid(nameStart, i - nameStart);
    // Attributes up to the ">" that is not inside a quoted value.
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'>') {
            at = i + 1;
            return true;
        }
        if (styledIsBlank(c)) {
            ++i;
            continue;
        }
        if (c == u'/') {
            tag->selfClosing = true;
            ++i;
            continue;
        }
        tag->selfClosing = false;
        const qsizetype attributeStart = i;
        while (i < size && text.at(i) != u'=' && text.at(i) != u'>' && text.at(i) != u'/' && !styledIsBlank(text.at(i)))
            ++i;
        const QString attribute = text.mid(attributeStart, i - attributeStart);
        while (i < size && styledIsBlank(text.at(i)))
            ++i;
        if (i >= size || text.at(i) != u'=') {
            if (attributeStart == i)
                ++i; // a stray character, such as a quote: nothing to read in it
            tag->attributes.append({attribute, QString()});
            continue;
        }
        ++i;
        while (i < size && styledIsBlank(text.at(i)))
            ++i;
        QString value;
        if (i < size && (text.at(i) == u'"' || text.at(i) == u'\'')) {
            // The reader ends a value at the first quote of either kind.
            const qsizetype valueStart = ++i;
            while (i < size && text.at(i) != u'"' && text.at(i) != u'\'')
                ++i;
            value = text.mid(valueStart, i - valueStart);
            if (i < size)
                ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < size && text.at(i) != u'>' && !styledIsBlank(text.at(i)))
                ++i;
            value = text.mid(valueStart, i - valueStart);
        }
        tag->attributes.append({attribute, value});
    }
    at = size;
    return false;
}

// The attributes the styled format reads for `name`.
bool styledKeepsAttribute(const QString& name, const QString& attribute)
{
    if (name == QLatin1String("font"))
        return attribute == QLatin1String("color") || attribute == QLatin1String("size");
    if (name == QLatin1String("a"))
        return attribute == QLatin1String("href");
    if (name == QLatin1String("ol") || name == QLatin1String("ul"))
        return attribute == QLatin1String("type");
    return false;
}

QString styledCleanValue(const QString& value)
{
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'&' || c.category() == QChar::Other_Control)
            continue;
        clean += c;
    }
    return clean;
}

void styledWriteTag(const StyledTag& tag, QString* out)
{
    const QString lower = tag.name.toLower();
    if (!styledIsPlainName(tag.name) || lower == QLatin1String("img"))
        return;
    *out += QLatin1Char('<');
    if (tag.closing)
        *out += QLatin1Char('/');
    *out += tag.name;
    if (!tag.closing) {
        for (const auto& [attribute, value] : tag.attributes) {
            const QString key = attribute.toLower();
            if (!styledKeepsAttribute(lower, key))
                continue;
            *out += QLatin1Char(' ') + key + QStringLiteral("=\"") + styledCleanValue(value) + QLatin1Char('"');
        }
        if (tag.selfClosing)
            *out += QLatin1Char('/');
    }
    *out += QLatin1Char('>');
}

bool styledIsList(const QString& name)
{
    return name.compare(QLatin1String("ul"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("ol"), Qt::CaseInsensitive) == 0;
}

// The tags after which the reader starts a new line: a word does not go on past them.
bool styledEndsLine(const QString& name)
{
    static const QList<QLatin1String> lineEnds{QLatin1String("br"), QLatin1String("p"),  QLatin1String("li"),
                                               QLatin1String("ul"), QLatin1String("ol"), QLatin1String("h1"),
                                               QLatin1String("h2"), QLatin1String("h3"), QLatin1String("h4"),
                                               QLatin1String("h5"), QLatin1String("h6"), QLatin1String("pre")};
    for (const QLatin1String& end : lineEnds) {
        if (name.compare(end, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString styledTextShown(const QString& text, qsizetype most)
{
    if (text.size() <= std::min<qsizetype>(most, kMaxStyledWordLength) && !text.contains(QLatin1Char('<')))
        return text;
    QString out;
    out.reserve(std::min(text.size(), most) + 16);
    qsizetype at = 0;
    const qsizetype size = text.size();
    // The lists open, and those left out whose end tags are left out too: the reader
    // closes the innermost list at the end of either kind.
    int lists = 0;
    int listsLeftOut = 0;
    int run = 0;
    while (at < size) {
        if (text.at(at) != u'<') {
            const qsizetype next = markupCharacterEnd(text, at);
            if (next > most) {
                out += QChar(0x2026);
                break;
            }
            out += QStringView(text).mid(at, next - at);
            run = markupBreaksLine(text.at(at)) ? 0 : run + 1;
            if (run >= kMaxStyledWordLength) {
                out += QChar(0x200B);
                run = 0;
            }
            at = next;
            continue;
        }
        StyledTag tag;
        if (!styledReadTag(text, at, &tag))
            break;
        if (at > most) {
            out += QChar(0x2026);
            break;
        }
        if (styledEndsLine(tag.name))
            run = 0;
        if (styledIsList(tag.name)) {
            if (!tag.closing && lists >= kMaxStyledListNesting) {
                ++listsLeftOut;
                continue;
            }
            if (tag.closing && listsLeftOut > 0) {
                --listsLeftOut;
                continue;
            }
            lists = tag.closing ? std::max(0, lists - 1) : lists + 1;
        }
        styledWriteTag(tag, &out);
    }
    return out;
}

} // namespace pgr
