// The map document "map.json" to GraphML ("maindoc.graphml" of a map archive).
#include "maps/mapconverter.h"

#include "maps/mapslog.h"

#include <algorithm>
#include <cmath>

namespace {

// A value that is not a JSON string, a missing key and null among them, gives an empty text, and a
// number is not converted. The writers therefore still write the attribute, with an empty value.
QString exportText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// Characters XML 1.0 cannot hold (controls other than tab, line feed and carriage
// return, lone surrogates, U+FFFE and U+FFFF) are dropped: written raw they would make
// the whole document unreadable.
QString xmlSafe(const QString& text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    // The first pass only looks for a reason to build a new text. It stops at a surrogate even
    // when the pair is valid, because pairs can only be judged by looking at two units, which the
    // second loop does.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate() || !allowed(c.unicode()))
            break;
    }
    if (i == text.size())
        return text; // the usual case: nothing to drop
    // Everything before i has already passed the check, so it is copied whole and the second loop
    // goes on from the same i.
    QString safe = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied as a unit, with ++i stepping over its low half. A surrogate
        // without its partner fails this test and the next one, and so is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += text.at(++i);
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            safe += c;
        }
    }
    return safe;
}

// The CDATA sections that hold `text`. A section cannot hold "]]>": the text is cut
// after each "]]", so the sections together give back the text.
QStringList cdataSections(const QString& text)
{
    // Dropping characters has to come before the search: "]]", a control character and ">" become
    // "]]>" once the control character is gone, and that sequence must still be cut.
    const QString safe = xmlSafe(text);
    QStringList sections;
    qsizetype start = 0;
    // For "a]]>b" the match is at 1, so the first section is "a]]" and start becomes 3; the rest,
    // ">b", forms the last section. No section then contains the closing sequence.
    for (qsizetype end = safe.indexOf(QLatin1String("]]>")); end >= 0;
         end = safe.indexOf(QLatin1String("]]>"), start)) {
        sections.append(safe.mid(start, end + 2 - start));
        start = end + 2;
    }
    // The remainder is appended even when it is empty, so the list has at least one section and an
    // empty text gives one empty section.
    sections.append(safe.mid(start));
    return sections;
}

// Adds the sections after whatever children the element already has; existing content is not
// replaced.
void appendCData(QDomDocument& document, QDomElement& element, const QString& text)
{
    for (const QString& section : cdataSections(text))
        element.appendChild(document.createCDATASection(section));
}

// An attribute value as the DOM writes it between its quotes.
QString domAttributeValue(const QString& value)
{
    const auto plain = [](QChar c) {
        return c.unicode() >= 0x20 && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('&') &&
               c != QLatin1Char('"') && c != QLatin1Char('\'');
    };
    // An empty value also counts as plain and is returned as it is.
    if (std::all_of(value.cbegin(), value.cend(), plain))
        return value;
    // The rare value with markup characters or white space is escaped by the DOM itself.
    QDomDocument scratch;
    QDomElement element = scratch.createElement(QStringLiteral("a"));
    element.setAttribute(QStringLiteral("v"), value);
    scratch.appendChild(element);
    // An indent of -1 adds no white space, so the result has exactly 6 characters before the value
    // and 3 after it. For a&b it is <a v="a&amp;b"/>, 16 characters long, and the 7 in the middle
    // are returned.
    const QString text = scratch.toString(-1); // <a v="..."/>
    return text.mid(6, text.size() - 6 - 3);
}

} // namespace

// The calls must nest: each start() needs its end(), and the attributes of an element come before
// its first child or CDATA section, since a text writer cannot go back into a start tag it has
// ended. The non-virtual helpers convert values and then go through the virtual calls, so both
// outputs receive the same strings.
class MapConverter::GraphmlOut
{
public:
    virtual ~GraphmlOut() = default;
    // Opens an element inside the open one; end() closes it.
    virtual void start(const QString& name) = 0;
    virtual void attribute(const QString& name, const QString& value) = 0;
    // The section is written as given, so it must not contain "]]>"; textElement() ensures this by
    // taking its sections from cdataSections().
    virtual void cdata(const QString& section) = 0;
    virtual void end() = 0;

    // A text attribute, without the characters XML cannot hold.
    void text(const QString& name, const QString& value) { attribute(name, xmlSafe(value)); }
    void flag(const QString& name, bool value) { attribute(name, boolToString(value)); }
    // Coordinates and sizes are stored as whole hundredths: 1.5 is written as "150".
    void hundredths(const QString& name, double value) { attribute(name, doubleToString(value)); }
    // An element holding `text` in CDATA sections.
    void textElement(const QString& name, const QString& text)
    {
        start(name);
        for (const QString& section : cdataSections(text))
            cdata(section);
        end();
    }
};

// Builds the elements inside a DOM element.
class MapConverter::DomOut : public GraphmlOut
{
public:
    // The parent is the bottom of the stack, so the end() of an outermost element finds something
    // to append to. A QDomElement is a handle to a shared node, so appending to this copy changes
    // the caller's document.
    DomOut(QDomDocument& document, const QDomElement& parent) : m_document(document), m_open{parent} {}

    void start(const QString& name) override { m_open.append(m_document.createElement(name)); }
    void attribute(const QString& name, const QString& value) override { m_open.last().setAttribute(name, value); }
    void cdata(const QString& section) override { m_open.last().appendChild(m_document.createCDATASection(section)); }
    void end() override
    {
        // An element joins its parent only here, after its own children are complete. One that is
        // started but never ended does not reach the document.
        const QDomElement element = m_open.takeLast();
        m_open.last().appendChild(element);
    }

private:
    QDomDocument& m_document;
    QList<QDomElement> m_open;
};

// Writes the elements as the DOM serialises them with one space of indent per level
// (attributes in the order given), starting at the depth `depth`.
class MapConverter::TextOut : public GraphmlOut
{
public:
    // The text is appended to the caller's string, which must outlive this object. Unlike in
    // DomOut the stack starts empty, as the surrounding element is already in the text around the
    // insertion point.
    TextOut(QString& text, int depth) : m_text(text), m_depth(depth) {}

    void start(const QString& name) override
    {
        // After a CDATA section the DOM adds neither a line break nor an indent, so an element
        // that follows one starts right behind it. The flag must be read before it is reset for
        // the new child.
        bool afterText = false;
        if (!m_open.isEmpty()) {
            closeStartTag(false);
            afterText = m_open.last().lastIsText;
            m_open.last().lastIsText = false;
        }
        // The new element is not on the stack yet, so its indent is the base depth plus its
        // ancestors here: with a depth of 3 and one open element, 4 spaces.
        if (!afterText)
            m_text += QString(m_depth + m_open.size(), QLatin1Char(' '));
        m_text += QLatin1Char('<');
        m_text += name;
        m_open.append({name});
    }
    // Valid only between start() and the first child: the text goes straight to the end of the
    // output, where the start tag must still be open.
    void attribute(const QString& name, const QString& value) override
    {
        m_text += QLatin1Char(' ');
        m_text += name;
        m_text += QLatin1String("=\"");
        m_text += domAttributeValue(value);
        m_text += QLatin1Char('"');
    }
    void cdata(const QString& section) override
    {
        // Passing true leaves out the line break, which would otherwise become part of the
        // element's text. For a second section the tag is already ended and nothing is added, so
        // the sections touch.
        closeStartTag(true);
        m_text += QLatin1String("<![CDATA[");
        m_text += section;
        m_text += QLatin1String("]]>");
        m_open.last().lastIsText = true;
    }
    void end() override
    {
        // Taken off the stack first, so that the stack size again matches the one in start() and
        // the closing tag lines up with the opening one.
        const Open element = m_open.takeLast();
        if (element.hasChildren) {
            // A closing tag after CDATA stays on the same line, as in
            // <titletext><![CDATA[abc]]></titletext>; only after a child element does it get an
            // indent of its own.
            if (!element.lastIsText)
                m_text += QString(m_depth + m_open.size(), QLatin1Char(' '));
            m_text += QLatin1String("</");
            m_text += element.name;
            m_text += QLatin1Char('>');
        } else {
            m_text += QLatin1String("/>");
        }
        // No element here is followed by text: each ends its line.
        m_text += QLatin1Char('\n');
    }

private:
    struct Open
    {
        QString name;
        // True once the start tag has been ended with ">", for a CDATA section as well as for a
        // child element. While it is false, end() can still write the short form "/>".
        bool hasChildren = false;
        // Whether the latest child was a CDATA section, which rules out white space before
        // whatever comes next.
        bool lastIsText = false;
    };
    // Ends the start tag of the open element at its first child.
    void closeStartTag(bool childIsText)
    {
        Open& element = m_open.last();
        if (element.hasChildren)
            return;
        element.hasChildren = true;
        m_text += QLatin1Char('>');
        if (!childIsText)
            m_text += QLatin1Char('\n');
    }

    QString& m_text;
    int m_depth;
    QList<Open> m_open;
};

// Besides returning the GraphML this writes the side files of the map folder, so mapFolder must be
// set before the call. Text that is not valid JSON is treated as an empty map: the template comes
// back with empty properties.
QString MapConverter::convertJsonToXml(QString json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    QDomDocument graphml = graphmlTemplate();
    const QJsonObject map = document.object();
    j2xFillMapProps(graphml, map.value(QStringLiteral("mapProps")).toObject());
    const QJsonArray nodes = map.value(QStringLiteral("nodes")).toArray();
    const QJsonArray edges = map.value(QStringLiteral("edges")).toArray();

    // The template with the map's properties is serialised by the DOM, with a mark
    // where the graph's nodes and edges go; they are written there as text.
    QString text;
    QDomElement graph = graphml.elementsByTagName(QStringLiteral("graph")).item(0).toElement();
    if (!graph.isNull() && !(nodes.isEmpty() && edges.isEmpty())) {
        static const QString mark = QStringLiteral("graph elements");
        // Appended as the last child, so the nodes and edges land behind anything the template's
        // graph already contains, just as fillGraph() would place them.
        graph.appendChild(graphml.createComment(mark));
        text = graphml.toString(1);
        const QString line = QStringLiteral("<!--") + mark + QStringLiteral("-->\n");
        const qsizetype at = text.lastIndexOf(line);
        // The start of the line that holds the mark. With three spaces before the mark, the indent
        // view has 3 characters and the elements are written at depth 3.
        const qsizetype lineStart = at < 0 ? -1 : text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        // The view points into text, so it may only be used until text is changed; its size is
        // read before the replace below.
        const QStringView indent = lineStart < 0 ? QStringView() : QStringView(text).mid(lineStart, at - lineStart);
        // The shortcut needs the mark alone on its line. If something else stands before it, the
        // serialiser laid the graph out differently, and the DOM route is taken instead.
        if (at >= 0 && std::all_of(indent.begin(), indent.end(), [](QChar c) { return c == QLatin1Char(' '); })) {
            QString elements;
            TextOut out(elements, int(indent.size()));
            writeNodes(out, nodes);
            writeEdges(out, edges);
            // The whole line goes, with its indent and line break, because the written elements
            // bring their own.
            text.replace(lineStart, at + line.size() - lineStart, elements);
        } else {
            // The mark is still the last child here and has to be removed before filling, or it
            // would end up in the archive.
            graph.removeChild(graph.lastChild());
            j2xFillNodes(graphml, nodes);
            j2xFillEdges(graphml, edges);
            text = graphml.toString(1);
        }
    } else {
        // Reached without a graph element, where both calls return at once, or with no nodes and
        // edges, where there is nothing to loop over. Either way the template with its properties
        // is the result.
        j2xFillNodes(graphml, nodes);
        j2xFillEdges(graphml, edges);
        text = graphml.toString(1);
    }
    // Tested only after the nodes and edges are written, since writing their titles is what
    // collects the text.
    if (!exportedText.isEmpty())
        saveText();
    // After the text file, so that "properties.ini" lists it.
    createPropertiesIni(document);
    return text;
}

// Parses the built-in template anew on each call, so every caller may change its own document. The
// parse result is logged even on success. Without namespace processing, elements are found by
// their tag names as written.
QDomDocument MapConverter::graphmlTemplate()
{
    QDomDocument graphml;
    QString error;
    int line = 0;
    int column = 0;
    graphml.setContent(fileLoad(QStringLiteral(":empty_sme.xml")), false, &error, &line, &column);
    qCDebug(pgr::lcMaps).noquote() << "error: " << error << " line: " << line << " column: " << column;
    return graphml;
}

// Writes the element files of titled nodes and edges just as convertJsonToXml() does, but neither
// the text file nor "properties.ini".
QDomDocument MapConverter::jsonToXml(QJsonDocument document)
{
    QDomDocument graphml = graphmlTemplate();
    const QJsonObject map = document.object();
    j2xFillMapProps(graphml, map.value(QStringLiteral("mapProps")).toObject());
    j2xFillNodes(graphml, map.value(QStringLiteral("nodes")).toArray());
    j2xFillEdges(graphml, map.value(QStringLiteral("edges")).toArray());
    return graphml;
}

bool MapConverter::j2xFillMapProps(QDomDocument& document, const QJsonObject& mapProps)
{
    const QDomElement props = document.elementsByTagName(QStringLiteral("mapprops")).item(0).toElement();
    qCDebug(pgr::lcMaps).noquote() << "mapprops missing:" << (props.isNull() ? "true" : "false") << "mapname missing:"
                                   << (props.firstChildElement(QStringLiteral("mapname")).isNull() ? "true" : "false");
    // Each pair is the GraphML element name followed by the JSON key; they differ only in letter
    // case.
    static const std::pair<const char*, const char*> fields[] = {{"mapname", "mapName"},
                                                                 {"author", "author"},
                                                                 {"classname", "className"},
                                                                 {"date", "date"},
                                                                 {"comments", "comments"}};
    // An element the template lacks is skipped, and with no "mapprops" at all every lookup is null
    // and nothing is written. A key missing from the JSON still adds an empty CDATA section.
    for (const auto& [element, key] : fields) {
        QDomElement target = props.firstChildElement(QLatin1String(element));
        if (!target.isNull())
            appendCData(document, target, exportText(mapProps.value(QLatin1String(key))));
    }
    return true;
}

bool MapConverter::j2xFillNodes(QDomDocument& document, const QJsonArray& nodes)
{
    fillGraph(document, &MapConverter::writeNodes, nodes);
    return true;
}

bool MapConverter::j2xFillEdges(QDomDocument& document, const QJsonArray& edges)
{
    fillGraph(document, &MapConverter::writeEdges, edges);
    return true;
}

// Without a graph element the writer is not run at all, so its element files are not created
// either.
void MapConverter::fillGraph(QDomDocument& document, void (MapConverter::*write)(GraphmlOut&, const QJsonArray&),
                             const QJsonArray& items)
{
    const QDomElement graph = document.elementsByTagName(QStringLiteral("graph")).item(0).toElement();
    if (graph.isNull())
        return;
    DomOut out(document, graph);
    (this->*write)(out, items);
}

// Produces each node in a fixed order: data, geometry, picture, title, deep text. Titles also go
// to createHtmlElementFile(), so a run has effects on disk whichever output it writes to. An array
// item that is not an object still gives a node, with empty texts and zeros.
void MapConverter::writeNodes(GraphmlOut& out, const QJsonArray& nodes)
{
    const QString folder = resolveMapFolder(mapFolder);
    ColorMemo htmlColor(rgbaColorToHtml);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject source = nodes.at(i).toObject();
        const QString id = exportText(source.value(QStringLiteral("id")));
        out.start(QStringLiteral("node"));
        out.text(QStringLiteral("id"), id);

        const QJsonObject data = source.value(QStringLiteral("nodeData")).toObject();
        out.start(QStringLiteral("nodedata"));
        // The first node carries the map's mode; what the document says is not read.
        out.flag(QStringLiteral("mode"), i == 0);
        out.text(QStringLiteral("objtype"), exportText(data.value(QStringLiteral("nodeType"))));
        out.flag(QStringLiteral("frame"), data.value(QStringLiteral("frame")).toBool());
        out.text(QStringLiteral("textlayout"), exportText(data.value(QStringLiteral("textLayout"))));
        // The attribute name is the JSON key in lower case, so "penColor" becomes "pencolor". A
        // missing colour is written as "#000000".
        for (const char* key : {"penColor", "brushColor", "deepFillColor"})
            out.text(QLatin1String(key).toString().toLower(), htmlColor(exportText(data.value(QLatin1String(key)))));
        out.text(QStringLiteral("penwidth"), exportText(data.value(QStringLiteral("penWidth"))));
        // A value that is missing, not a number or not whole gives 0.
        out.attribute(QStringLiteral("children"), QString::number(data.value(QStringLiteral("children")).toInt(0)));
        out.end();

        const QJsonObject shape = source.value(QStringLiteral("geometry")).toObject();
        const auto number = [&shape](const char* key) { return shape.value(QLatin1String(key)).toDouble(0); };
        const double x = number("x");
        const double y = number("y");
        const double width = number("width");
        const double height = number("height");
        out.start(QStringLiteral("geometry"));
        out.hundredths(QStringLiteral("x"), x);
        out.hundredths(QStringLiteral("y"), y);
        out.hundredths(QStringLiteral("width"), width);
        out.hundredths(QStringLiteral("height"), height);
        // The corners follow from the centre and the size, not from the document.
        out.hundredths(QStringLiteral("x1"), x - width / 2);
        // Computed from the unrounded values and rounded only when written: y 40 and height 30
        // give y1 "2500" and y2 "5500".
        out.hundredths(QStringLiteral("y1"), y - height / 2);
        out.hundredths(QStringLiteral("x2"), x + width / 2);
        out.hundredths(QStringLiteral("y2"), y + height / 2);
        for (const char* key : {"imgW", "imgH", "txtW", "txtH"})
            out.hundredths(QLatin1String(key).toString().toLower(), number(key));
        out.end();

        if (source.contains(QStringLiteral("image"))) {
            const QJsonObject picture = source.value(QStringLiteral("image")).toObject();
            const QString name = exportText(picture.value(QStringLiteral("name")));
            // A picture without a name is left out entirely, flags included.
            if (!name.isEmpty()) {
                out.start(QStringLiteral("image"));
                out.text(QStringLiteral("name"), name);
                out.flag(QStringLiteral("transparent"), picture.value(QStringLiteral("transparent")).toBool());
                out.flag(QStringLiteral("custom"), picture.value(QStringLiteral("custom")).toBool());
                out.end();
            }
        }

        const QString title = exportText(source.value(QStringLiteral("titleText")));
        if (source.contains(QStringLiteral("titleText")) && !title.isEmpty()) {
            out.textElement(QStringLiteral("titletext"), title);
            createHtmlElementFile(elementTitleFolder(folder, id), source,
                                  data.value(QStringLiteral("textProperties")).toObject());
        }
        // Deep text goes into the GraphML only; no element file is made for it.
        const QString deepText = exportText(source.value(QStringLiteral("deepText")));
        if (source.contains(QStringLiteral("deepText")) && !deepText.isEmpty())
            out.textElement(QStringLiteral("deeptext"), deepText);
        out.end();
    }
}

// Works like writeNodes(), but an edge without "edgeData" gets no "edgedata" element, whereas a
// node has its "nodedata" in any case. The source and target ids are written as found, without
// being compared with the nodes.
void MapConverter::writeEdges(GraphmlOut& out, const QJsonArray& edges)
{
    const QString folder = resolveMapFolder(mapFolder);
    ColorMemo htmlColor(rgbaColorToHtml);
    for (const QJsonValue& value : edges) {
        const QJsonObject source = value.toObject();
        const QString id = exportText(source.value(QStringLiteral("id")));
        out.start(QStringLiteral("edge"));
        out.text(QStringLiteral("id"), id);
        out.flag(QStringLiteral("directed"), source.value(QStringLiteral("directed")).toBool());
        out.text(QStringLiteral("source"), exportText(source.value(QStringLiteral("source"))));
        out.text(QStringLiteral("target"), exportText(source.value(QStringLiteral("target"))));

        // Stays empty when the edge has no data, and the title's element file is then made with no
        // text properties.
        QJsonObject textProperties;
        if (source.contains(QStringLiteral("edgeData"))) {
            const QJsonObject data = source.value(QStringLiteral("edgeData")).toObject();
            out.start(QStringLiteral("edgedata"));
            out.text(QStringLiteral("type"), exportText(data.value(QStringLiteral("type"))));
            out.text(QStringLiteral("pencolor"), htmlColor(exportText(data.value(QStringLiteral("penColor")))));
            out.text(QStringLiteral("penwidth"), exportText(data.value(QStringLiteral("penWidth"))));
            out.flag(QStringLiteral("drawover"), data.value(QStringLiteral("drawOver")).toBool());
            out.flag(QStringLiteral("curve"), data.value(QStringLiteral("curve")).toBool());
            out.hundredths(QStringLiteral("ctrlpx"), data.value(QStringLiteral("ctrlPx")).toDouble(0));
            out.hundredths(QStringLiteral("ctrlpy"), data.value(QStringLiteral("ctrlPy")).toDouble(0));
            out.text(QStringLiteral("language"), exportText(data.value(QStringLiteral("language"))));
            out.end();
            textProperties = data.value(QStringLiteral("textProperties")).toObject();
        }

        const QString title = exportText(source.value(QStringLiteral("titleText")));
        if (source.contains(QStringLiteral("titleText")) && !title.isEmpty()) {
            out.textElement(QStringLiteral("titletext"), title);
            createHtmlElementFile(elementTitleFolder(folder, id), source, textProperties);
        }
        out.end();
    }
}

QString MapConverter::doubleToString(double value)
{
    // The nearest hundredth: truncating would turn 1.15 (114.999... hundredths) into
    // 114, and every further export and import would move the map a little more.
    constexpr double limit = 9e15; // beyond it a double no longer holds whole numbers
    // For 1.15 this gives 114.999..., which rounds to 115. Halves round away from zero: 0.125
    // gives 12.5 and is written as "13".
    const double hundredths = value * 100.0;
    // Catches NaN and infinity, including a finite value whose product overflows. It must come
    // before the clamp, which would let NaN through to llround(), whose result is then
    // unspecified.
    if (!std::isfinite(hundredths))
        return QStringLiteral("0");
    // The clamp keeps the value within what llround() can return: 1e20 is written as
    // "9000000000000000".
    return QString::number(std::llround(std::clamp(hundredths, -limit, limit)));
}

QString MapConverter::boolToString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Reduces "rgba(255, 128, 0, 0.5)" to its list of four values and returns "#ff8000"; the opacity
// is dropped. A text that starts with "#" is returned without checking its digits.
QString MapConverter::rgbaColorToHtml(QString color)
{
    if (color.startsWith(QLatin1Char('#')))
        return color;
    color.remove(QLatin1String("rgba("));
    color.remove(QLatin1String("rgb("));
    color.remove(QLatin1Char(')'));
    const QStringList parts = color.split(QLatin1Char(','));
    // Fewer than three values (a missing colour among them) give black.
    if (parts.size() < 3)
        return QStringLiteral("#000000");
    // A part that is not a whole number counts as 0, and values out of range are limited, so 300
    // becomes 255. Each channel thus fits the two hex digits it is given.
    const auto channel = [&parts](int index) { return std::clamp(parts.at(index).trimmed().toInt(), 0, 255); };
    return QString::asprintf("#%02x%02x%02x", channel(0), channel(1), channel(2));
}
