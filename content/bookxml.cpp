#include "content/bookxml.h"

#include <QList>
#include <QSet>
#include <QXmlStreamReader>

namespace pgr {

namespace {

// Reads the input of `reader` up to the first element deeper than kMaxBookNesting:
// true there, with the place in `error`. An input that stops being well-formed before
// is left to the document's own parse, which reports it as Qt does.
bool bookXmlTooDeep(QXmlStreamReader& reader, BookXmlError* error)
{
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement && ++depth > kMaxBookNesting) {
            if (error)
                *error = {QStringLiteral("elements nested deeper than %1 levels").arg(kMaxBookNesting),
                          int(reader.lineNumber()), int(reader.columnNumber())};
            return true;
        }
    }
    return false;
}

template <typename Input>
bool parseBookInput(QDomDocument& document, const Input& input, BookXmlError* error, bool namespaces)
{
    QXmlStreamReader scan(input);
    if (bookXmlTooDeep(scan, error)) {
        // Empty, and not null: like a document whose parse failed at once.
        document = QDomDocument(QDomDocumentType());
        return false;
    }
    BookXmlError parsed;
    const bool ok = document.setContent(input, namespaces, &parsed.message, &parsed.line, &parsed.column);
    if (!ok && error)
        *error = parsed;
    return ok;
}

// The name of the tag that starts at `at` (just after "<" or "</"), in lower case;
// empty when no letter starts it (a "<" of the text).
QString bookHtmlTagName(QStringView html, qsizetype at, qsizetype* end)
{
    qsizetype stop = at;
    *end = at;
    if (at >= html.size() || !html.at(at).isLetter())
        return {};
    while (stop < html.size() &&
           (html.at(stop).isLetterOrNumber() || html.at(stop) == QLatin1Char('-') || html.at(stop) == QLatin1Char(':')))
        ++stop;
    *end = stop;
    return html.sliced(at, stop - at).toString().toLower();
}

// Where the tag whose attributes start at `at` ends: its ">" (quoted values passed
// over), or the end of the text.
qsizetype bookHtmlTagEnd(QStringView html, qsizetype at)
{
    QChar quote;
    QChar previous;
    for (; at < html.size(); ++at) {
        const QChar c = html.at(at);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('>'))
            return at;
        // Only a value's quotes open a quoted text.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && previous == QLatin1Char('='))
            quote = c;
        if (!c.isSpace())
            previous = c;
    }
    return html.size();
}

} // namespace

bool parseBookXml(QDomDocument& document, const QByteArray& bytes, BookXmlError* error, bool namespaces)
{
    return parseBookInput(document, bytes, error, namespaces);
}

bool parseBookXml(QDomDocument& document, const QString& text, BookXmlError* error, bool namespaces)
{
    return parseBookInput(document, text, error, namespaces);
}

bool htmlNestsTooDeep(QStringView html)
{
    // Elements that hold nothing, and those the next of their kind or their
    // container's end closes.
    static const QSet<QString> childless{QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),
                                         QStringLiteral("col"),   QStringLiteral("embed"), QStringLiteral("hr"),
                                         QStringLiteral("img"),   QStringLiteral("input"), QStringLiteral("link"),
                                         QStringLiteral("meta"),  QStringLiteral("param"), QStringLiteral("source"),
                                         QStringLiteral("track"), QStringLiteral("wbr")};
    static const QSet<QString> closedByNext{QStringLiteral("p"),  QStringLiteral("li"),    QStringLiteral("dt"),
                                            QStringLiteral("dd"), QStringLiteral("tr"),    QStringLiteral("td"),
                                            QStringLiteral("th"), QStringLiteral("option")};
    QList<QString> open;
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1Char('<'), at)) >= 0) {
        const QStringView rest = html.sliced(at);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", at + 4);
            at = end < 0 ? html.size() : end + 3;
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            at = bookHtmlTagEnd(html, at + 2) + 1;
            continue;
        }
        const bool closing = rest.startsWith(u"</");
        qsizetype nameEnd = 0;
        const QString name = bookHtmlTagName(html, at + (closing ? 2 : 1), &nameEnd);
        if (name.isEmpty()) {
            ++at; // a "<" of the text
            continue;
        }
        const qsizetype end = bookHtmlTagEnd(html, nameEnd);
        const bool selfClosed = end < html.size() && html.at(end - 1) == QLatin1Char('/');
        at = end + 1;
        if (closing) {
            // Closes its element and whatever was left open inside it; a stray one nothing.
            const qsizetype opened = open.lastIndexOf(name);
            if (opened >= 0)
                open.resize(opened);
            continue;
        }
        if (selfClosed || childless.contains(name) || closedByNext.contains(name))
            continue;
        if (name == QLatin1String("script") || name == QLatin1String("style")) {
            // Their text is no markup.
            const qsizetype close = html.indexOf(QStringLiteral("</") + name, at, Qt::CaseInsensitive);
            at = close < 0 ? html.size() : close;
            continue;
        }
        open.append(name);
        if (open.size() > kMaxBookNesting)
            return true;
    }
    return false;
}

} // namespace pgr
