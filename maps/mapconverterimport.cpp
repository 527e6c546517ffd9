// GraphML ("maindoc.graphml" of a map archive) to the map document "map.json".
#include "maps/mapconverter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// A null element or a missing attribute gives an empty string, so the callers can pass the result
// of a failed child lookup without testing it first.
QString importText(const QDomElement& element, const QString& attribute)
{
    return element.attribute(attribute);
}

// A missing attribute reads as 0 as well, so the output cannot tell an absent number from a zero.
int importInteger(const QDomElement& element, const QString& attribute)
{
    return element.attribute(attribute).toInt(); // 0 for anything but a whole number
}

// The attribute holds a whole number of hundredths: "1250" becomes 12.5. A value written with a
// decimal point, such as "12.5", is not a whole number and so ends up as 0.
double importHundredths(const QDomElement& element, const QString& attribute)
{
    return MapConverter::toDouble(importInteger(element, attribute));
}

// A missing attribute is false, as is any spelling other than the exact lower-case "true".
bool importBool(const QDomElement& element, const QString& attribute)
{
    return MapConverter::stringToBool(element.attribute(attribute));
}

// The text properties of an element file's body style; the few styles of a map are
// each parsed once.
QJsonObject styleProperties(const QString& style)
{
    // One cache per thread, so no lock is needed. The key is the raw style text, so two styles
    // that differ only in spacing are parsed and stored separately.
    thread_local QHash<QString, QJsonObject> parsed;
    const auto known = parsed.constFind(style);
    if (known != parsed.cend())
        return *known;
    // Keeps the cache to at most 64 styles. It is emptied as a whole rather than entry by entry,
    // which is harmless because a dropped style is simply parsed again. The iterator from the
    // lookup above must not be used after this point.
    if (parsed.size() >= 64)
        parsed.clear();
    return *parsed.insert(style, MapConverter::parseStyle(style));
}

// Looks at direct children only and takes the first one with that name. If there is none, the text
// is empty.
QString childText(const QDomElement& element, const QString& name)
{
    return element.firstChildElement(name).text();
}

} // namespace

// The text properties an element's title file gives, or `fallback` without one.
static QJsonObject importTextProperties(const QString& titleFolder, const QJsonObject& fallback)
{
    // With an empty folder the path below would become "/element.html", at the root of the file
    // system, so this case has to return first.
    if (titleFolder.isEmpty())
        return fallback;
    QFile file(titleFolder + QStringLiteral("/element.html"));
    if (!file.open(QIODevice::ReadOnly)) // missing (or a folder)
        return fallback;
    // From here on the fallback is out of play: a file that opens but has no body gives the
    // properties of an empty style, not the defaults of the caller.
    return MapConverter::readElementFileStyle(file);
}

// Takes the file open or closed. An open file is read from its current position, and a file that
// cannot be opened counts as empty, so the caller gets the properties of an empty style instead of
// an error.
QJsonObject MapConverter::readElementFileStyle(QFile& file)
{
    // The condition groups as (is open, or could be opened), then read. Testing for an open file
    // first matters because importTextProperties() hands over a file it has already opened, and
    // opening it a second time would fail.
    QByteArray bytes = file.isOpen() || file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The text ends at the first NUL byte, and whatever follows it is dropped before the parser
    // sees it.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // The style of the first "body" element, as the document parse of
    // parseHtmlElementFile() finds it: that parse keeps what it read before a fault
    // (a control character in the title, say), so a fault after the body's start
    // does not matter, and one before it leaves no body.
    // One reader per thread, reset for each file (an import reads one per element).
    thread_local QXmlStreamReader xml;
    // The loop below usually returns in the middle of a document, so the reader still holds the
    // rest of the previous file. Without this reset the new bytes would be appended to it.
    xml.clear();
    // Clearing the reader turns namespace processing back on, so this has to follow the clear for
    // every file. With it off, an undeclared prefix is not an error and element names are compared
    // as written.
    xml.setNamespaceProcessing(false);
    xml.addData(bytes); // without a declaration of its own, read as UTF-8
    // The end is also reached on a parse error, so broken markup ends the loop instead of spinning
    // in it.
    while (!xml.atEnd()) {
        // The name comparison is case-sensitive. A body without a style attribute returns here
        // too, with an empty style, and later body elements are not looked at.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == QLatin1String("body"))
            return styleProperties(xml.attributes().value(QLatin1String("style")).toString());
    }
    return styleProperties(QString());
}

// Runs the whole import on text: parseXml() builds the DOM, xmlToJson() maps it, and the result is
// written as indented UTF-8 JSON.
QString MapConverter::convertXmlToJson(QString xml, QString folder, const QString& mapName)
{
    return QString::fromUtf8(xmlToJson(parseXml(xml), folder, mapName).toJson(QJsonDocument::Indented));
}

// Builds the map document section by section. Looking up a child of a null element gives another
// null element, so a document without "graphml" or "graph" still produces all four keys, filled
// with defaults and empty arrays. Keys in a QJsonObject are kept sorted, so the order of the
// inserts does not show in the output.
QJsonDocument MapConverter::xmlToJson(QDomDocument document, QString folder, const QString& mapName)
{
    const QDomElement graph =
        document.firstChildElement(QStringLiteral("graphml")).firstChildElement(QStringLiteral("graph"));
    QJsonObject map;
    map.insert(QStringLiteral("mapProps"), x2jProperties(graph.firstChildElement(QStringLiteral("mapprops")), mapName));
    map.insert(QStringLiteral("structure"), x2jStructure(graph.firstChildElement(QStringLiteral("structure"))));
    // The search covers all descendants of the graph in document order, so a node nested inside
    // another element is imported as well, as one flat list.
    map.insert(QStringLiteral("nodes"), x2jNodes(graph.elementsByTagName(QStringLiteral("node")), folder));
    map.insert(QStringLiteral("edges"), x2jEdges(graph.elementsByTagName(QStringLiteral("edge")), folder));
    return QJsonDocument(map);
}

// A mapName given by the caller wins over the "mapname" element, which is read only when the
// argument is empty. The other fields come from the document alone.
QJsonObject MapConverter::x2jProperties(QDomElement mapProps, const QString& mapName)
{
    QJsonObject props;
    props.insert(QStringLiteral("mapName"),
                 mapName.isEmpty() ? childText(mapProps, QStringLiteral("mapname")) : mapName);
    props.insert(QStringLiteral("author"), childText(mapProps, QStringLiteral("author")));
    props.insert(QStringLiteral("className"), childText(mapProps, QStringLiteral("classname")));
    props.insert(QStringLiteral("date"), childText(mapProps, QStringLiteral("date")));
    props.insert(QStringLiteral("comments"), childText(mapProps, QStringLiteral("comments")));
    return props;
}

// A missing "structure" or "readorder" element gives two false flags and an empty reading order.
QJsonObject MapConverter::x2jStructure(QDomElement structure)
{
    QJsonArray readOrder;
    const QDomNodeList items = structure.firstChildElement(QStringLiteral("readorder")).childNodes();
    for (int i = 0; i < items.size(); ++i) {
        // Any child counts, whatever its kind: a comment gives an entry of defaults.
        const QDomElement item = items.at(i).toElement();
        // The id is read as a number here, whereas x2jNodes() keeps node ids as text; an id such
        // as "n5" would become 0. Entries keep the order of the document.
        readOrder.append(QJsonObject{{QStringLiteral("id"), importInteger(item, QStringLiteral("id"))},
                                     {QStringLiteral("item"), importText(item, QStringLiteral("item"))},
                                     {QStringLiteral("type"), importText(item, QStringLiteral("type"))},
                                     {QStringLiteral("level"), importInteger(item, QStringLiteral("level"))}});
    }
    return QJsonObject{{QStringLiteral("hasStructure"), importBool(structure, QStringLiteral("hasstructure"))},
                       {QStringLiteral("edited"), importBool(structure, QStringLiteral("edited"))},
                       {QStringLiteral("readOrder"), readOrder}};
}

// Writes one object per node, and each object has the same sections even if the node lacks the
// matching child element. The folder is used only to find the title file of each node, by the
// node's id.
QJsonArray MapConverter::x2jNodes(QDomNodeList nodes, QString folder)
{
    // Used when a node has no readable title file. Unlike the edge defaults in x2jEdges(), these
    // include a size.
    static const QJsonObject defaultTextProperties{
        {QStringLiteral("bold"), false}, {QStringLiteral("italic"), false}, {QStringLiteral("size"), 3}};
    ColorMemo rgbaColor(htmlColorToRgba);
    // Holds the memo by reference, so it must not outlive this call. One memo serves every node of
    // the map.
    const auto importColor = [&rgbaColor](const QDomElement& element, const QString& attribute) {
        return rgbaColor(element.attribute(attribute));
    };
    QJsonArray result;
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement node = nodes.at(i).toElement();
        const QString id = importText(node, QStringLiteral("id"));

        const QDomElement data = node.firstChildElement(QStringLiteral("nodedata"));
        QJsonObject nodeData{{QStringLiteral("nodeType"), importText(data, QStringLiteral("objtype"))},
                             {QStringLiteral("frame"), importBool(data, QStringLiteral("frame"))},
                             {QStringLiteral("textLayout"), importText(data, QStringLiteral("textlayout"))},
                             {QStringLiteral("brushColor"), importColor(data, QStringLiteral("brushcolor"))},
                             {QStringLiteral("penColor"), importColor(data, QStringLiteral("pencolor"))},
                             {QStringLiteral("penWidth"), importText(data, QStringLiteral("penwidth"))},
                             {QStringLiteral("children"), importInteger(data, QStringLiteral("children"))},
                             {QStringLiteral("language"), importText(data, QStringLiteral("language"))},
                             {QStringLiteral("deepFillColor"), importColor(data, QStringLiteral("deepfillcolor"))},
                             {QStringLiteral("textProperties"),
                              importTextProperties(elementTitleFolder(folder, id), defaultTextProperties)}};
        // This flag has three states: true, false and not given. The key is written only for the
        // exact words, so a reader of the JSON can tell a missing mode from a false one, which is
        // not possible for "frame".
        const QString mode = data.attribute(QStringLiteral("mode"));
        if (mode == QLatin1String("true") || mode == QLatin1String("false"))
            nodeData.insert(QStringLiteral("mode"), mode == QLatin1String("true"));

        const QDomElement table = node.firstChildElement(QStringLiteral("nodetable"));
        const QJsonObject nodeTable{{QStringLiteral("tableId"), importText(table, QStringLiteral("tableid"))},
                                    {QStringLiteral("tableRow"), importInteger(table, QStringLiteral("tablerow"))},
                                    {QStringLiteral("tableCol"), importInteger(table, QStringLiteral("tablecol"))}};

        const QDomElement shape = node.firstChildElement(QStringLiteral("geometry"));
        // Pairs of JSON key and XML attribute. They differ in case for the image and text sizes,
        // where "imgW" is read from "imgw", and attribute names are case-sensitive.
        static const std::pair<QString, QString> geometryFields[] = {
            {QStringLiteral("x"), QStringLiteral("x")},         {QStringLiteral("y"), QStringLiteral("y")},
            {QStringLiteral("width"), QStringLiteral("width")}, {QStringLiteral("height"), QStringLiteral("height")},
            {QStringLiteral("x1"), QStringLiteral("x1")},       {QStringLiteral("y1"), QStringLiteral("y1")},
            {QStringLiteral("x2"), QStringLiteral("x2")},       {QStringLiteral("y2"), QStringLiteral("y2")},
            {QStringLiteral("imgW"), QStringLiteral("imgw")},   {QStringLiteral("imgH"), QStringLiteral("imgh")},
            {QStringLiteral("txtW"), QStringLiteral("txtw")},   {QStringLiteral("txtH"), QStringLiteral("txth")}};
        QJsonObject geometry;
        // The values are stored as hundredths: width="1250" becomes 12.5, and a missing attribute
        // becomes 0.
        for (const auto& [key, attribute] : geometryFields)
            geometry.insert(key, importHundredths(shape, attribute));

        const QDomElement picture = node.firstChildElement(QStringLiteral("image"));
        const QJsonObject image{{QStringLiteral("name"), importText(picture, QStringLiteral("name"))},
                                {QStringLiteral("transparent"), importBool(picture, QStringLiteral("transparent"))},
                                {QStringLiteral("custom"), importBool(picture, QStringLiteral("custom"))}};

        QJsonArray links;
        // Only the first "links" child of the node is searched, so link elements elsewhere in the
        // node are ignored.
        const QDomNodeList linkElements =
            node.firstChildElement(QStringLiteral("links")).elementsByTagName(QStringLiteral("link"));
        for (int l = 0; l < linkElements.size(); ++l) {
            const QDomElement link = linkElements.at(l).toElement();
            links.append(QJsonObject{{QStringLiteral("id"), importInteger(link, QStringLiteral("id"))},
                                     {QStringLiteral("name"), importText(link, QStringLiteral("name"))},
                                     {QStringLiteral("type"), importText(link, QStringLiteral("type"))},
                                     {QStringLiteral("uri"), importText(link, QStringLiteral("uri"))}});
        }

        result.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("nodeData"), nodeData},
                                  {QStringLiteral("nodeTable"), nodeTable},
                                  {QStringLiteral("geometry"), geometry},
                                  {QStringLiteral("image"), image},
                                  {QStringLiteral("titleText"), childText(node, QStringLiteral("titletext"))},
                                  {QStringLiteral("deepText"), childText(node, QStringLiteral("deeptext"))},
                                  {QStringLiteral("links"), links}});
    }
    return result;
}

// Follows the same pattern as x2jNodes(). The direction and the two ends are attributes of the
// edge element itself, while the drawing data sits in its "edgedata" child. Source and target stay
// text, as node ids do, so that they can be matched.
QJsonArray MapConverter::x2jEdges(QDomNodeList edges, QString folder)
{
    static const QJsonObject defaultTextProperties{{QStringLiteral("bold"), false}, {QStringLiteral("italic"), false}};
    ColorMemo rgbaColor(htmlColorToRgba);
    const auto importColor = [&rgbaColor](const QDomElement& element, const QString& attribute) {
        return rgbaColor(element.attribute(attribute));
    };
    QJsonArray result;
    for (int i = 0; i < edges.size(); ++i) {
        const QDomElement edge = edges.at(i).toElement();
        const QString id = importText(edge, QStringLiteral("id"));
        const QDomElement data = edge.firstChildElement(QStringLiteral("edgedata"));
        // The control point is converted from hundredths like the node geometry, while the pen
        // width is passed on as the text it was.
        const QJsonObject edgeData{{QStringLiteral("type"), importText(data, QStringLiteral("type"))},
                                   {QStringLiteral("penColor"), importColor(data, QStringLiteral("pencolor"))},
                                   {QStringLiteral("penWidth"), importText(data, QStringLiteral("penwidth"))},
                                   {QStringLiteral("drawOver"), importBool(data, QStringLiteral("drawover"))},
                                   {QStringLiteral("curve"), importBool(data, QStringLiteral("curve"))},
                                   {QStringLiteral("ctrlPx"), importHundredths(data, QStringLiteral("ctrlpx"))},
                                   {QStringLiteral("ctrlPy"), importHundredths(data, QStringLiteral("ctrlpy"))},
                                   {QStringLiteral("language"), importText(data, QStringLiteral("language"))},
                                   {QStringLiteral("textProperties"),
                                    importTextProperties(elementTitleFolder(folder, id), defaultTextProperties)}};
        result.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("directed"), importBool(edge, QStringLiteral("directed"))},
                                  {QStringLiteral("source"), importText(edge, QStringLiteral("source"))},
                                  {QStringLiteral("target"), importText(edge, QStringLiteral("target"))},
                                  {QStringLiteral("titleText"), childText(edge, QStringLiteral("titletext"))},
                                  {QStringLiteral("edgeData"), edgeData}});
    }
    return result;
}

// Dividing by a floating-point 100.0 keeps the fraction: 1234 gives 12.34 and -50 gives -0.5. An
// integer division would cut both.
double MapConverter::toDouble(int hundredths)
{
    return hundredths / 100.0;
}

// An exact comparison: "TRUE", "1" and an empty text are all false.
bool MapConverter::stringToBool(QString text)
{
    return text == QLatin1String("true");
}

// Turns up to two hexadecimal digits, in either case, into decimal text: "7f" gives 16 * 7 + 15 =
// 127. A missing digit counts as 0, so "A" gives 160, and digits after the second are ignored. The
// input must consist of hexadecimal digits.
QString MapConverter::hexToDec(QString digits)
{
    static const QString hexDigits = QStringLiteral("0123456789ABCDEF");
    digits = digits.toUpper();
    const auto position = [&digits](int index) {
        return index < digits.size() ? int(hexDigits.indexOf(digits.at(index))) : 0;
    };
    return QString::number(16 * position(0) + position(1));
}

// Accepts "#RRGGBB" or "#AARRGGBB". Alpha is reduced to two cases: 00 gives a fully transparent
// colour and any other value an opaque one, so "#80FF7F00" becomes "rgba(255,127,0,1.0)".
QString MapConverter::htmlColorToRgba(QString color)
{
    // Adds an opaque alpha so that the offsets below fit both forms: "#336699" becomes "#FF336699"
    // and then "rgba(51,102,153,1.0)". This has to come before the alpha test, or the red part of
    // "#00FF00" would be taken for a zero alpha.
    if (color.size() == 7)
        color = QStringLiteral("#FF") + color.mid(1);
    // The colour digits are dropped here, so every fully transparent colour gives the same text.
    if (color.mid(1, 2) == QLatin1String("00"))
        return QStringLiteral("rgba(0,0,0,0)");
    return QStringLiteral("rgba(%1,%2,%3,1.0)")
        .arg(hexToDec(color.mid(3, 2)), hexToDec(color.mid(5, 2)), hexToDec(color.mid(7, 2)));
}
