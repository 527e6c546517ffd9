#include "sheets/qtidocument.h"

#include "content/bookxml.h"
#include "content/domhelpers.h"
#include "sheets/sheetslog.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QVariantMap>

#include <utility>
#include <vector>

using pgr::lcSheets;
using pgr::dom::elementsNamed;

namespace {

QString qtiText(const QByteArray& bytes)
{
    // The text ends at the first NUL byte, as a C string would.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// A character of an entity's name, as XML's names of ASCII letters go ("&nbsp;").
bool qtiNameChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || u == u':')
        return true;
    return !first && ((u >= u'0' && u <= u'9') || u == u'.' || u == u'-');
}

QString qtiEntityElement(const QString& name)
{
    return QStringLiteral("<%1 name=\"%2\"/>").arg(QtiDocument::entityElementName(), name);
}

} // namespace

QtiDocument::QtiDocument(const QFileInfo& location) : file(location)
{
    const QString text = readText();
    pgr::BookXmlError error;
    if (!pgr::parseBookXml(document, prepareForDom(text), &error))
        qCWarning(lcSheets) << "QTI file" << file.absoluteFilePath() << "not read:" << error.message << error.line
                            << error.column;
    type = readType();
    body = findBody(text);
    // The passage is shown as rich text: one nested deeper than any exercise's, its
    // elements or its tables, is not.
    if (pgr::htmlNestsTooDeep(body)) {
        qCWarning(lcSheets) << "QTI file" << file.absoluteFilePath() << "not shown: its passage nests deeper than"
                            << pgr::kMaxHtmlNesting << "levels or its tables deeper than" << pgr::kMaxHtmlTableNesting;
        body.clear();
    }
}

QString QtiDocument::readText() const
{
    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return qtiText(in.readAll());
}

QString QtiDocument::prepareForDom(const QString& text)
{
    QSet<QString> declared{QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"), QStringLiteral("quot"),
                           QStringLiteral("apos")};
    static const QRegularExpression declaration(QStringLiteral("<!ENTITY\\s+([^\\s%]+)"));
    for (const QRegularExpressionMatch& m : declaration.globalMatch(text))
        declared.insert(m.captured(1));
    // A reference "&name;" at `at` to an entity that is not declared: its length, and its
    // name in `name`; 0 for anything else. Read by hand: a pattern matched at each "&"
    // looked at the whole rest of the text each time.
    auto undeclaredAt = [&](qsizetype at, QString* name) {
        const qsizetype start = at + 1;
        qsizetype end = start;
        while (end < text.size() && qtiNameChar(text.at(end), end == start))
            ++end;
        if (end == start || end >= text.size() || text.at(end) != QLatin1Char(';'))
            return qsizetype(0);
        const QString found = text.mid(start, end - start);
        if (declared.contains(found))
            return qsizetype(0);
        *name = found;
        return end + 1 - at;
    };
    auto copyUpTo = [&text](QString& out, qsizetype from, const QString& end) {
        const qsizetype found = text.indexOf(end, from);
        const qsizetype stop = found < 0 ? text.size() : found + end.size();
        out += QStringView(text).mid(from, stop - from);
        return stop;
    };

    QString out;
    out.reserve(text.size());
    bool inTag = false;
    QChar quote;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        QString name;
        if (!inTag) {
            if (QStringView(text).mid(i).startsWith(QStringLiteral("<!--"))) {
                i = copyUpTo(out, i, QStringLiteral("-->"));
            } else if (QStringView(text).mid(i).startsWith(QStringLiteral("<![CDATA["))) {
                i = copyUpTo(out, i, QStringLiteral("]]>"));
            } else if (QStringView(text).mid(i).startsWith(QStringLiteral("<!DOCTYPE"))) {
                // The document type with its internal subset is copied as it is. The
                // subset is looked for before the type's end only: each of many types
                // would look through the rest of the text.
                const qsizetype close = text.indexOf(QLatin1Char('>'), i);
                const bool subset = QStringView(text).mid(i, close < 0 ? -1 : close - i).contains(QLatin1Char('['));
                i = subset ? copyUpTo(out, i, QStringLiteral("]>")) : copyUpTo(out, i, QStringLiteral(">"));
            } else if (c == QLatin1Char('<')) {
                inTag = true;
                out += c;
                ++i;
            } else if (const qsizetype length = c == QLatin1Char('&') ? undeclaredAt(i, &name) : 0) {
                out += qtiEntityElement(name);
                i += length;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (quote.isNull()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('>'))
                inTag = false;
        } else if (c == quote) {
            quote = QChar();
        } else if (const qsizetype length = c == QLatin1Char('&') ? undeclaredAt(i, &name) : 0) {
            // In an attribute value the reference becomes the character it names
            // (no-break space) or stays as text.
            out += name == QLatin1String("nbsp") ? QStringLiteral("&#160;") : QStringLiteral("&amp;") + name + u';';
            i += length;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

int QtiDocument::getType() const
{
    return type;
}

int QtiDocument::readType() const
{
    if (document.elementsByTagName(QStringLiteral("simpleAssociableChoice")).size() > 1)
        return ColourAssociation;
    if (!document.elementsByTagName(QStringLiteral("textEntryInteraction")).isEmpty())
        return TextEntry;
    return HotText;
}

void QtiDocument::clearSolutions()
{
    solutions.clear();
    position = 0;
}

QString QtiDocument::rgbaToHex(QString colour)
{
    colour.remove(QStringLiteral("rgba("));
    const QStringList parts = colour.split(QLatin1Char(','), Qt::KeepEmptyParts);
    auto component = [&parts](int index) {
        bool ok = false;
        const int value = parts.value(index).trimmed().toInt(&ok, 10);
        return ok ? value : 0;
    };
    return QColor(component(0), component(1), component(2), 255).name();
}

QString QtiDocument::choiceColour(const QDomElement& choice) const
{
    return rgbaToHex(choice.attribute(QStringLiteral("class")).remove(QStringLiteral("color:")));
}

QString QtiDocument::getColorByIdentifier(const QString& identifier) const
{
    for (const QDomElement& choice : elementsNamed(document, QStringLiteral("simpleAssociableChoice"))) {
        if (choice.attribute(QStringLiteral("identifier")) == identifier)
            return choiceColour(choice);
    }
    return {};
}

QString QtiDocument::getIdentifierByColor(const QString& colour) const
{
    for (const QDomElement& choice : elementsNamed(document, QStringLiteral("simpleAssociableChoice"))) {
        if (choiceColour(choice).toUpper() == colour.toUpper())
            return choice.attribute(QStringLiteral("identifier"));
    }
    return {};
}

QStringList QtiDocument::findOriginalText() const
{
    QStringList texts;
    for (const QDomElement& hottext : elementsNamed(document, QStringLiteral("hottext")))
        texts.append(hottext.text());
    return texts;
}

QList<QVariant> QtiDocument::getInteractions() const
{
    QList<QVariant> list;
    for (const QDomElement& choice : elementsNamed(document, QStringLiteral("simpleAssociableChoice"))) {
        list.append(QVariantMap{{QStringLiteral("identifier"), choice.attribute(QStringLiteral("identifier"))},
                                {QStringLiteral("color"), choiceColour(choice)},
                                {QStringLiteral("text"), choice.text()}});
    }
    return list;
}

QString QtiDocument::serialised(const QDomElement& element) const
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 0);
    static const QRegularExpression placeholder(
        QStringLiteral("<%1 name=\"([^\"]*)\"/>").arg(QRegularExpression::escape(entityElementName())));
    return text.replace(placeholder, QStringLiteral("&\\1;"));
}

QString QtiDocument::findBody(const QString& text) const
{
    // From the first opening tag to the last end tag, as the file has them (a greedy
    // pattern matched from each opening tag that has no end after it looked at the
    // whole rest of the text each time).
    const QLatin1String open("<hottextInteraction");
    const QLatin1String close("</hottextInteraction>");
    const qsizetype from = text.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype last = from < 0 ? -1 : text.lastIndexOf(close, -1, Qt::CaseInsensitive);
    if (from >= 0 && last >= from + open.size())
        return text.mid(from, last + close.size() - from);
    const QDomElement element = document.elementsByTagName(QStringLiteral("hottextInteraction")).at(0).toElement();
    return element.isNull() ? QString() : serialised(element);
}

QString QtiDocument::getBody() const
{
    return body;
}

QString QtiDocument::getTitle() const
{
    const QDomElement rubric = document.elementsByTagName(QStringLiteral("rubricBlock")).at(0).toElement();
    if (rubric.isNull())
        return {};
    // The title is shown as rich text too, and is no deeper than the passage may be.
    const QString title = serialised(rubric);
    if (pgr::htmlNestsTooDeep(title)) {
        qCWarning(lcSheets) << "QTI file" << file.absoluteFilePath() << "its title not shown: it nests too deep";
        return {};
    }
    return title;
}

QStringList QtiDocument::getQTextEditSolutions()
{
    if (solutions.isEmpty())
        getSolutions();
    return solutions;
}

QStringList QtiDocument::getSolutions()
{
    QStringList values;
    if (getType() == ColourAssociation) {
        const QString response = document.elementsByTagName(QStringLiteral("associateInteraction"))
                                     .at(0)
                                     .toElement()
                                     .attribute(QStringLiteral("responseIdentifier"));
        for (const QDomElement& declaration : elementsNamed(document, QStringLiteral("responseDeclaration"))) {
            if (declaration.attribute(QStringLiteral("identifier")) != response)
                continue;
            for (const QDomElement& value : elementsNamed(declaration, QStringLiteral("value")))
                values.append(value.text());
        }
    }
    clearSolutions();
    // Whitespace between two tags would be dropped by the parser: it is kept as a
    // marked text node, one character of the shown text.
    static const QRegularExpression between(QStringLiteral("(>\\s+<)"));
    QString markup = body;
    markup.remove(QLatin1Char('\n'));
    markup.replace(between, QStringLiteral(">_SPACE<"));
    QDomDocument walked;
    pgr::parseBookXml(walked, prepareForDom(markup));
    const QDomNode interaction = walked.elementsByTagName(QStringLiteral("hottextInteraction")).at(0);
    if (!interaction.isNull())
        parseHotTextInteraction(interaction, values);
    return solutions;
}

// One element of the body being walked: its children are counted one by one, and
// its own entry and separator follow the last of them.
// The children are reached from sibling to sibling: a node list of Qt's DOM finds its
// document at every access, a climb as long as the element is deep.
struct QtiDocument::WalkFrame
{
    explicit WalkFrame(const QDomElement& e)
        : element(e), tag(e.tagName()), hottext(tag == QLatin1String("hottext")), child(e.firstChild())
    {
        for (QDomNode each = child; !each.isNull(); each = each.nextSibling())
            ++n;
    }

    QDomElement element;
    QString tag;
    bool hottext;
    QDomNode child; // the next child to count
    int n = 0;
    int next = 0; // its index
    QString ranges;
    bool afterSpan = false;
};

// What the hot texts' entries add to their ranges, by the hot text's identifier: in a
// colour exercise the choice its answer names (the first answer "t3 c1" for "t3"); in a
// rewriting exercise the text declared for the response of its field (the first field
// labelled so, the last declaration of that response). Read once for the whole walk:
// looked up for each hot text, the answers and the document were walked again for each.
class QtiDocument::HotTextAnswers
{
public:
    HotTextAnswers(const QDomDocument& document, int kind, QStringList values) : values(std::move(values))
    {
        if (kind != TextEntry)
            return;
        for (const QDomElement& entry : elementsNamed(document, QStringLiteral("textEntryInteraction"))) {
            const QString label = entry.attribute(QStringLiteral("label"));
            if (!responseByLabel.contains(label))
                responseByLabel.insert(label, entry.attribute(QStringLiteral("responseIdentifier")));
        }
        for (const QDomElement& declaration : elementsNamed(document, QStringLiteral("responseDeclaration")))
            suffixByResponse.insert(declaration.attribute(QStringLiteral("identifier")),
                                    u':' + pgr::dom::firstOf(declaration, QStringLiteral("value")).text());
    }

    // The choice of the first answer that starts with the identifier and a blank, and a
    // colon; empty when none. An identifier of k blanks is the part of such an answer
    // before its blank k + 1: the answers are read once for each count of blanks.
    QString prefix(const QString& identifier)
    {
        const qsizetype blanks = identifier.count(QLatin1Char(' '));
        auto table = prefixesByBlanks.find(blanks);
        if (table == prefixesByBlanks.end()) {
            table = prefixesByBlanks.insert(blanks, {});
            for (const QString& value : std::as_const(values)) {
                qsizetype cut = -1;
                for (qsizetype i = 0; i <= blanks; ++i) {
                    cut = value.indexOf(QLatin1Char(' '), cut + 1);
                    if (cut < 0)
                        break;
                }
                if (cut < 0 || table->contains(value.left(cut)))
                    continue;
                const qsizetype first = value.indexOf(QLatin1Char(' '));
                const qsizetype second = value.indexOf(QLatin1Char(' '), first + 1);
                table->insert(value.left(cut), value.mid(first + 1, second < 0 ? -1 : second - first - 1) + u':');
            }
        }
        return table->value(identifier);
    }

    // A colon and the text declared for the response of the field labelled with the
    // identifier; empty when there is no such field or it names no response.
    QString suffix(const QString& identifier) const
    {
        const QString response = responseByLabel.value(identifier);
        return response.isEmpty() ? QString() : suffixByResponse.value(response);
    }

private:
    QStringList values;
    QHash<qsizetype, QHash<QString, QString>> prefixesByBlanks;
    QHash<QString, QString> responseByLabel;
    QHash<QString, QString> suffixByResponse;
};

void QtiDocument::parseHotTextInteraction(const QDomNode& node, QStringList values)
{
    const QDomElement element = node.toElement();
    if (element.isNull())
        return;
    // A body may nest its elements as deep as its file allows: the walk keeps its own
    // stack instead of the program's.
    HotTextAnswers answers(document, type, std::move(values));
    std::vector<WalkFrame> frames;
    frames.emplace_back(element);
    while (!frames.empty()) {
        WalkFrame& frame = frames.back();
        if (frame.next == frame.n) {
            finishElement(frame, answers);
            frames.pop_back();
            continue;
        }
        const int i = frame.next++;
        const QDomNode child = std::exchange(frame.child, frame.child.nextSibling());
        const bool entityReference =
            child.isEntityReference() || (child.isElement() && child.toElement().tagName() == entityElementName());
        if (entityReference) {
            // A reference counts one character between two nodes, none at either end.
            if (i != 0 && i != frame.n - 1)
                position += 1;
        } else if (child.isText()) {
            countText(frame, i, child.nodeValue());
        } else if (child.isElement()) {
            const QDomElement inner = child.toElement();
            if (inner.tagName() == QLatin1String("span"))
                frame.afterSpan = true;
            frames.emplace_back(inner); // `frame` is not used past this point
        }
        // Entity declarations, comments and processing instructions count nothing.
    }
}

void QtiDocument::countText(WalkFrame& frame, int i, QString t)
{
    static const QRegularExpression controls(QStringLiteral("[\\t\\n\\r]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression leading(QStringLiteral("^\\s*"));
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));

    t.replace(QStringLiteral("_SPACE"), QStringLiteral(" "));
    t.replace(controls, QStringLiteral(" "));
    t.replace(spaces, QStringLiteral(" "));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    if (t != QLatin1String(" ")) {
        if (i == 0 && frame.n != 1)
            t.remove(leading);
        if (i == frame.n - 1) {
            t.replace(trailing, QStringLiteral(" "));
            // A space that starts the next node is counted there, once.
            const QDomNode next = frame.element.nextSibling();
            const bool nextSpace = (next.isText() && (next.nodeValue().startsWith(QLatin1Char(' ')) ||
                                                      next.nodeValue().startsWith(QStringLiteral("_SPACE")))) ||
                                   (next.isElement() && next.toElement().text().startsWith(QLatin1Char(' ')));
            if (nextSpace)
                t.remove(trailing);
        }
    }
    const int start = position;
    const int end = start + int(t.size());
    if (frame.hottext) {
        const QString piece = QString::number(start) + u',' + QString::number(end);
        if (frame.ranges.isEmpty()) {
            frame.ranges = piece;
        } else if (frame.afterSpan) {
            frame.ranges += u'-' + piece;
            frame.afterSpan = false;
        } else {
            frame.ranges = frame.ranges.section(QLatin1Char(','), 0, 0) + u',' + QString::number(end);
        }
    }
    position = end;
}

void QtiDocument::finishElement(const WalkFrame& frame, HotTextAnswers& answers)
{
    if (frame.hottext) {
        const QString identifier = frame.element.attribute(QStringLiteral("identifier"));
        const QString prefix = type == ColourAssociation ? answers.prefix(identifier) : QString();
        const QString suffix = type == TextEntry ? answers.suffix(identifier) : QString();
        solutions.append(prefix + frame.ranges + suffix);
    }

    const QString& tag = frame.tag;
    if (tag == QLatin1String("ol") || tag == QLatin1String("ul") || tag == QLatin1String("br") ||
        tag == QLatin1String("li") || (tag == QLatin1String("p") && frame.n > 0))
        position += 1;
}
