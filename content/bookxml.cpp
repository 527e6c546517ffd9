#include "content/bookxml.h"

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

} // namespace

bool parseBookXml(QDomDocument& document, const QByteArray& bytes, BookXmlError* error, bool namespaces)
{
    return parseBookInput(document, bytes, error, namespaces);
}

bool parseBookXml(QDomDocument& document, const QString& text, BookXmlError* error, bool namespaces)
{
    return parseBookInput(document, text, error, namespaces);
}

} // namespace pgr
