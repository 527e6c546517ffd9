// The map document "map.json" to GraphML ("maindoc.graphml" of a map archive).
#include "maps/mapconverter.h"

#include "maps/mapslog.h"

#include <cmath>

namespace {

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
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate() || !allowed(c.unicode()))
            break;
    }
    if (i == text.size())
        return text; // the usual case: nothing to drop
    QString safe = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += text.at(++i);
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            safe += c;
        }
    }
    return safe;
}

void setText(QDomElement& element, const QString& attribute, const QString& text)
{
    element.setAttribute(attribute, xmlSafe(text));
}

// Appends `text` as CDATA. A section cannot hold "]]>": the text is cut after each
// "]]", so the sections together give back the text.
void appendCData(QDomDocument& document, QDomElement& element, const QString& text)
{
    const QString safe = xmlSafe(text);
    qsizetype start = 0;
    for (qsizetype end = safe.indexOf(QLatin1String("]]>")); end >= 0;
         end = safe.indexOf(QLatin1String("]]>"), start)) {
        element.appendChild(document.createCDATASection(safe.mid(start, end + 2 - start)));
        start = end + 2;
    }
    element.appendChild(document.createCDATASection(safe.mid(start)));
}

void appendTextElement(QDomDocument& document, QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement element = document.createElement(name);
    appendCData(document, element, text);
    parent.appendChild(element);
}

} // namespace

QString MapConverter::convertJsonToXml(QString json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    const QDomDocument graphml = jsonToXml(document);
    if (!exportedText.isEmpty())
        saveText();
    // After the text file, so that "properties.ini" lists it.
    createPropertiesIni(document);
    return graphml.toString(1);
}

QDomDocument MapConverter::jsonToXml(QJsonDocument document)
{
    QDomDocument graphml;
    QString error;
    int line = 0;
    int column = 0;
    graphml.setContent(fileLoad(QStringLiteral(":empty_sme.xml")), false, &error, &line, &column);
    qCDebug(pgr::lcMaps).noquote() << "error: " << error << " line: " << line << " column: " << column;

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
    static const std::pair<const char*, const char*> fields[] = {{"mapname", "mapName"},
                                                                 {"author", "author"},
                                                                 {"classname", "className"},
                                                                 {"date", "date"},
                                                                 {"comments", "comments"}};
    for (const auto& [element, key] : fields) {
        QDomElement target = props.firstChildElement(QLatin1String(element));
        if (!target.isNull())
            appendCData(document, target, exportText(mapProps.value(QLatin1String(key))));
    }
    return true;
}

bool MapConverter::j2xFillNodes(QDomDocument& document, const QJsonArray& nodes)
{
    QDomElement graph = document.elementsByTagName(QStringLiteral("graph")).item(0).toElement();
    if (graph.isNull())
        return true;
    const QString folder = resolveMapFolder(mapFolder);
    ColorMemo htmlColor(rgbaColorToHtml);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject source = nodes.at(i).toObject();
        const QString id = exportText(source.value(QStringLiteral("id")));
        QDomElement node = document.createElement(QStringLiteral("node"));
        setText(node, QStringLiteral("id"), id);

        const QJsonObject data = source.value(QStringLiteral("nodeData")).toObject();
        QDomElement nodeData = document.createElement(QStringLiteral("nodedata"));
        // The first node carries the map's mode; what the document says is not read.
        nodeData.setAttribute(QStringLiteral("mode"), boolToString(i == 0));
        setText(nodeData, QStringLiteral("objtype"), exportText(data.value(QStringLiteral("nodeType"))));
        nodeData.setAttribute(QStringLiteral("frame"), boolToString(data.value(QStringLiteral("frame")).toBool()));
        setText(nodeData, QStringLiteral("textlayout"), exportText(data.value(QStringLiteral("textLayout"))));
        for (const char* key : {"penColor", "brushColor", "deepFillColor"})
            setText(nodeData, QLatin1String(key).toString().toLower(),
                    htmlColor(exportText(data.value(QLatin1String(key)))));
        setText(nodeData, QStringLiteral("penwidth"), exportText(data.value(QStringLiteral("penWidth"))));
        nodeData.setAttribute(QStringLiteral("children"),
                              QString::number(data.value(QStringLiteral("children")).toInt(0)));

        const QJsonObject shape = source.value(QStringLiteral("geometry")).toObject();
        const auto number = [&shape](const char* key) { return shape.value(QLatin1String(key)).toDouble(0); };
        const double x = number("x");
        const double y = number("y");
        const double width = number("width");
        const double height = number("height");
        QDomElement geometry = document.createElement(QStringLiteral("geometry"));
        geometry.setAttribute(QStringLiteral("x"), doubleToString(x));
        geometry.setAttribute(QStringLiteral("y"), doubleToString(y));
        geometry.setAttribute(QStringLiteral("width"), doubleToString(width));
        geometry.setAttribute(QStringLiteral("height"), doubleToString(height));
        // The corners follow from the centre and the size, not from the document.
        geometry.setAttribute(QStringLiteral("x1"), doubleToString(x - width / 2));
        geometry.setAttribute(QStringLiteral("y1"), doubleToString(y - height / 2));
        geometry.setAttribute(QStringLiteral("x2"), doubleToString(x + width / 2));
        geometry.setAttribute(QStringLiteral("y2"), doubleToString(y + height / 2));
        for (const char* key : {"imgW", "imgH", "txtW", "txtH"})
            geometry.setAttribute(QLatin1String(key).toString().toLower(), doubleToString(number(key)));
        node.appendChild(nodeData);
        node.appendChild(geometry);

        if (source.contains(QStringLiteral("image"))) {
            const QJsonObject picture = source.value(QStringLiteral("image")).toObject();
            const QString name = exportText(picture.value(QStringLiteral("name")));
            if (!name.isEmpty()) {
                QDomElement image = document.createElement(QStringLiteral("image"));
                setText(image, QStringLiteral("name"), name);
                image.setAttribute(QStringLiteral("transparent"),
                                   boolToString(picture.value(QStringLiteral("transparent")).toBool()));
                image.setAttribute(QStringLiteral("custom"),
                                   boolToString(picture.value(QStringLiteral("custom")).toBool()));
                node.appendChild(image);
            }
        }

        const QString title = exportText(source.value(QStringLiteral("titleText")));
        if (source.contains(QStringLiteral("titleText")) && !title.isEmpty()) {
            appendTextElement(document, node, QStringLiteral("titletext"), title);
            createHtmlElementFile(elementTitleFolder(folder, id), source,
                                  data.value(QStringLiteral("textProperties")).toObject());
        }
        const QString deepText = exportText(source.value(QStringLiteral("deepText")));
        if (source.contains(QStringLiteral("deepText")) && !deepText.isEmpty())
            appendTextElement(document, node, QStringLiteral("deeptext"), deepText);
        graph.appendChild(node);
    }
    return true;
}

bool MapConverter::j2xFillEdges(QDomDocument& document, const QJsonArray& edges)
{
    QDomElement graph = document.elementsByTagName(QStringLiteral("graph")).item(0).toElement();
    if (graph.isNull())
        return true;
    const QString folder = resolveMapFolder(mapFolder);
    ColorMemo htmlColor(rgbaColorToHtml);
    for (const QJsonValue& value : edges) {
        const QJsonObject source = value.toObject();
        const QString id = exportText(source.value(QStringLiteral("id")));
        QDomElement edge = document.createElement(QStringLiteral("edge"));
        setText(edge, QStringLiteral("id"), id);
        edge.setAttribute(QStringLiteral("directed"), boolToString(source.value(QStringLiteral("directed")).toBool()));
        setText(edge, QStringLiteral("source"), exportText(source.value(QStringLiteral("source"))));
        setText(edge, QStringLiteral("target"), exportText(source.value(QStringLiteral("target"))));

        QJsonObject textProperties;
        if (source.contains(QStringLiteral("edgeData"))) {
            const QJsonObject data = source.value(QStringLiteral("edgeData")).toObject();
            QDomElement edgeData = document.createElement(QStringLiteral("edgedata"));
            setText(edgeData, QStringLiteral("type"), exportText(data.value(QStringLiteral("type"))));
            setText(edgeData, QStringLiteral("pencolor"),
                    htmlColor(exportText(data.value(QStringLiteral("penColor")))));
            setText(edgeData, QStringLiteral("penwidth"), exportText(data.value(QStringLiteral("penWidth"))));
            edgeData.setAttribute(QStringLiteral("drawover"),
                                  boolToString(data.value(QStringLiteral("drawOver")).toBool()));
            edgeData.setAttribute(QStringLiteral("curve"), boolToString(data.value(QStringLiteral("curve")).toBool()));
            edgeData.setAttribute(QStringLiteral("ctrlpx"),
                                  doubleToString(data.value(QStringLiteral("ctrlPx")).toDouble(0)));
            edgeData.setAttribute(QStringLiteral("ctrlpy"),
                                  doubleToString(data.value(QStringLiteral("ctrlPy")).toDouble(0)));
            setText(edgeData, QStringLiteral("language"), exportText(data.value(QStringLiteral("language"))));
            edge.appendChild(edgeData);
            textProperties = data.value(QStringLiteral("textProperties")).toObject();
        }

        const QString title = exportText(source.value(QStringLiteral("titleText")));
        if (source.contains(QStringLiteral("titleText")) && !title.isEmpty()) {
            appendTextElement(document, edge, QStringLiteral("titletext"), title);
            createHtmlElementFile(elementTitleFolder(folder, id), source, textProperties);
        }
        graph.appendChild(edge);
    }
    return true;
}

QString MapConverter::doubleToString(double value)
{
    // The nearest hundredth: truncating would turn 1.15 (114.999... hundredths) into
    // 114, and every further export and import would move the map a little more.
    constexpr double limit = 9e15; // beyond it a double no longer holds whole numbers
    const double hundredths = value * 100.0;
    if (!std::isfinite(hundredths))
        return QStringLiteral("0");
    return QString::number(std::llround(std::clamp(hundredths, -limit, limit)));
}

QString MapConverter::boolToString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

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
    const auto channel = [&parts](int index) { return std::clamp(parts.at(index).trimmed().toInt(), 0, 255); };
    return QString::asprintf("#%02x%02x%02x", channel(0), channel(1), channel(2));
}
