// Speed of the map archive conversions on a generated map of 2,000 titled nodes and
// 1,999 edges:
// - map document to GraphML (MapConverter::convertJsonToXml, element files and side
//   files written) next to a raw pass: QJsonDocument::fromJson, QXmlStreamWriter of the
//   same GraphML and the same element-file bytes written;
// - GraphML to map document (MapConverter::convertXmlToJson, element files read) next
//   to a raw pass: QXmlStreamReader over every element and attribute, the element files
//   read, QJsonDocument::toJson of a document of the same shape.
// Each round runs ours and the reference one right after the other; the figure is the
// median of the rounds' ratios.
//
// Usage: bench_maps [rounds] [nodes]

#include "benchstats.h"
#include "maps/mapconverter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Everything derives from the index, so the same node count always gives the same map and rounds
// stay comparable. The edges form one chain through the nodes, which is why wholeMap expects
// exactly one edge fewer than there are nodes.
QJsonObject generateMap(int nodeCount)
{
    QJsonArray nodes;
    for (int i = 0; i < nodeCount; ++i) {
        // The remainders vary the values from node to node: node 6 gets frame true, bold true,
        // italic false, size 2 and children 1. The remainder by 256 keeps the red part of penColor
        // within 0 to 255, and the line break in the title gives the writers text of more than one
        // line.
        nodes.append(QJsonObject{
            {"id", QStringLiteral("node-%1").arg(i)},
            {"titleText", QStringLiteral("Concetto numero %1\nseconda riga").arg(i)},
            {"deepText", QStringLiteral("Approfondimento %1").arg(i)},
            {"nodeData", QJsonObject{{"nodeType", "concept"},
                                     {"frame", i % 2 == 0},
                                     {"textLayout", "center"},
                                     {"penColor", QStringLiteral("rgba(%1,20,30,1)").arg(i % 256)},
                                     {"brushColor", "rgba(255,255,255,1)"},
                                     {"deepFillColor", "#80FF0000"},
                                     {"penWidth", "2"},
                                     {"children", i % 5},
                                     {"language", "it"},
                                     {"textProperties",
                                      QJsonObject{{"bold", i % 3 == 0}, {"italic", i % 7 == 0}, {"size", 1 + i % 5}}}}},
            {"geometry", QJsonObject{{"x", 10.25 * i},
                                     {"y", 3.5 * i},
                                     {"width", 120.5},
                                     {"height", 40},
                                     {"imgW", 0},
                                     {"imgH", 0},
                                     {"txtW", 100.75},
                                     {"txtH", 20}}},
            {"image", QJsonObject{{"name", ""}, {"transparent", false}, {"custom", false}}}});
    }
    QJsonArray edges;
    // Starts at 1 because each edge reaches back to node i - 1; the first edge joins node-0 to
    // node-1.
    for (int i = 1; i < nodeCount; ++i) {
        edges.append(QJsonObject{{"id", QStringLiteral("edge-%1").arg(i)},
                                 {"directed", true},
                                 {"source", QStringLiteral("node-%1").arg(i - 1)},
                                 {"target", QStringLiteral("node-%1").arg(i)},
                                 {"edgeData", QJsonObject{{"type", "arrow"},
                                                          {"penColor", "rgb(0,0,0)"},
                                                          {"penWidth", "1"},
                                                          {"drawOver", false},
                                                          {"curve", i % 4 == 0},
                                                          {"ctrlPx", 1.15 * i},
                                                          {"ctrlPy", -0.29 * i},
                                                          {"language", "it"}}}});
    }
    return QJsonObject{{"mapProps", QJsonObject{{"mapName", "Mappa di prova"}, {"author", "Banco"}, {"date", "oggi"}}},
                       {"structure", QJsonObject{{"hasStructure", false}}},
                       {"nodes", nodes},
                       {"edges", edges}};
}

// Every file below `folder` with its bytes, by path relative to it.
QList<QPair<QString, QByteArray>> filesBelow(const QString& folder)
{
    QList<QPair<QString, QByteArray>> files;
    // Iteration order is not defined and hidden files are left out. The callers use only the
    // number of files and their path and byte pairs, so the order does not matter to them.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is left out of the list without a message, so it shows only
        // as a smaller count or an empty list, both of which main checks.
        if (file.open(QIODevice::ReadOnly))
            files.append({QDir(folder).relativeFilePath(file.fileName()), file.readAll()});
    }
    return files;
}

// Writes a length as a whole number of hundredths: 10.25 becomes "1025" and 120.5 becomes "12050".
// Rounding matters because products such as 0.29 * 100 land just below 29 in binary floating
// point, and a plain cast would give 28.
QString hundredths(double value)
{
    return QString::number(qRound64(value * 100));
}

// The raw export: the document parsed, the same GraphML written with a stream writer,
// the same element-file bytes written.
QByteArray rawExport(const QByteArray& json, const QList<QPair<QString, QByteArray>>& elementFiles,
                     const QString& folder)
{
    // Parsing is part of the measured work, as the converter also starts from text. Text that does
    // not parse gives an empty object, hence a GraphML without nodes or edges, which wholeMap then
    // reports.
    const QJsonObject map = QJsonDocument::fromJson(json).object();
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("graphml"));
    xml.writeStartElement(QStringLiteral("graph"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("map"));
    xml.writeStartElement(QStringLiteral("mapprops"));
    const QJsonObject props = map.value("mapProps").toObject();
    // The generated map has no className or comments; a missing key reads as an empty string, so
    // those elements are still written, with empty CDATA. Element names are the keys in lower
    // case, className becoming classname.
    for (const char* key : {"mapName", "author", "className", "date", "comments"}) {
        xml.writeStartElement(QString::fromLatin1(key).toLower());
        xml.writeCDATA(props.value(QLatin1String(key)).toString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEmptyElement(QStringLiteral("structure"));
    const QJsonArray nodes = map.value("nodes").toArray();
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QJsonObject data = node.value("nodeData").toObject();
        const QJsonObject g = node.value("geometry").toObject();
        xml.writeStartElement(QStringLiteral("node"));
        xml.writeAttribute(QStringLiteral("id"), node.value("id").toString());
        // Attributes written after writeEmptyElement belong to that element until something else
        // is written, and it closes itself. It therefore takes no writeEndElement; adding one
        // would close the surrounding node too early.
        xml.writeEmptyElement(QStringLiteral("nodedata"));
        xml.writeAttribute(QStringLiteral("mode"), QStringLiteral("false"));
        xml.writeAttribute(QStringLiteral("objtype"), data.value("nodeType").toString());
        xml.writeAttribute(QStringLiteral("frame"), data.value("frame").toBool() ? "true" : "false");
        xml.writeAttribute(QStringLiteral("textlayout"), data.value("textLayout").toString());
        xml.writeAttribute(QStringLiteral("pencolor"), data.value("penColor").toString());
        xml.writeAttribute(QStringLiteral("brushcolor"), data.value("brushColor").toString());
        xml.writeAttribute(QStringLiteral("deepfillcolor"), data.value("deepFillColor").toString());
        xml.writeAttribute(QStringLiteral("penwidth"), data.value("penWidth").toString());
        xml.writeAttribute(QStringLiteral("children"), QString::number(data.value("children").toInt()));
        xml.writeEmptyElement(QStringLiteral("geometry"));
        const double x = g.value("x").toDouble(), y = g.value("y").toDouble();
        const double w = g.value("width").toDouble(), h = g.value("height").toDouble();
        // x and y are taken as the centre, and the two corners are derived from them. Node 2 has x
        // 20.5 and width 120.5, so x1 is -39.75 and x2 is 80.75, written as -3975 and 8075; with y
        // 7 and height 40, y1 and y2 become -1300 and 2700.
        const std::pair<const char*, double> geometry[] = {{"x", x},
                                                           {"y", y},
                                                           {"width", w},
                                                           {"height", h},
                                                           {"x1", x - w / 2},
                                                           {"y1", y - h / 2},
                                                           {"x2", x + w / 2},
                                                           {"y2", y + h / 2},
                                                           {"imgw", g.value("imgW").toDouble()},
                                                           {"imgh", g.value("imgH").toDouble()},
                                                           {"txtw", g.value("txtW").toDouble()},
                                                           {"txth", g.value("txtH").toDouble()}};
        for (const auto& [key, number] : geometry)
            xml.writeAttribute(QLatin1String(key), hundredths(number));
        xml.writeStartElement(QStringLiteral("titletext"));
        xml.writeCDATA(node.value("titleText").toString());
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("deeptext"));
        xml.writeCDATA(node.value("deepText").toString());
        xml.writeEndElement();
        // Closes the node itself: titletext and deeptext were closed above, and nodedata and
        // geometry were empty elements.
        xml.writeEndElement();
    }
    const QJsonArray edges = map.value("edges").toArray();
    for (const QJsonValue& value : edges) {
        const QJsonObject edge = value.toObject();
        const QJsonObject data = edge.value("edgeData").toObject();
        xml.writeStartElement(QStringLiteral("edge"));
        xml.writeAttribute(QStringLiteral("id"), edge.value("id").toString());
        xml.writeAttribute(QStringLiteral("directed"), edge.value("directed").toBool() ? "true" : "false");
        xml.writeAttribute(QStringLiteral("source"), edge.value("source").toString());
        xml.writeAttribute(QStringLiteral("target"), edge.value("target").toString());
        xml.writeEmptyElement(QStringLiteral("edgedata"));
        xml.writeAttribute(QStringLiteral("type"), data.value("type").toString());
        xml.writeAttribute(QStringLiteral("pencolor"), data.value("penColor").toString());
        xml.writeAttribute(QStringLiteral("penwidth"), data.value("penWidth").toString());
        xml.writeAttribute(QStringLiteral("drawover"), data.value("drawOver").toBool() ? "true" : "false");
        xml.writeAttribute(QStringLiteral("curve"), data.value("curve").toBool() ? "true" : "false");
        // Control points use the same hundredths as the geometry and may be negative: edge 4 has
        // 4.6 and -1.16, written as 460 and -116.
        xml.writeAttribute(QStringLiteral("ctrlpx"), hundredths(data.value("ctrlPx").toDouble()));
        xml.writeAttribute(QStringLiteral("ctrlpy"), hundredths(data.value("ctrlPy").toDouble()));
        xml.writeAttribute(QStringLiteral("language"), data.value("language").toString());
        xml.writeEndElement();
    }
    // Also closes the elements still open, here graph and graphml, which have no writeEndElement
    // of their own.
    xml.writeEndDocument();

    for (const auto& [relative, bytes] : elementFiles) {
        const QString path = folder + QLatin1Char('/') + relative;
        // QFile does not create missing directories, so the path is made first; mkpath also
        // succeeds when the directory is already there, as it is from the second round on.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Truncating lets every round rewrite the same files in place, so the folder does not
        // grow. A file that cannot be opened is skipped here; if it was never created, main's
        // comparison of the file counts shows it.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    return out;
}

// The raw import: every element and attribute read with a stream reader, the element
// files read, a JSON document of the same shape written.
QByteArray rawImport(const QByteArray& graphml, const QString& folder)
{
    QJsonArray nodes;
    QJsonArray edges;
    // Holds the node or edge being collected. The elements inside it are added as they are met,
    // and it moves to its list only when the next node or edge starts or the input ends.
    QJsonObject current;
    QJsonObject part;
    QXmlStreamReader xml(graphml);
    // atEnd also turns true after a parse error, so malformed input ends the loop with what was
    // read so far instead of looping forever.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        QJsonObject attributes;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            attributes.insert(attribute.name().toString(), attribute.value().toString());
        if (name == QLatin1String("node") || name == QLatin1String("edge")) {
            // Stores the previous item before starting a new one; at the first node there is none
            // yet. Only edges carry a target attribute in this GraphML, so its presence picks the
            // list.
            if (!current.isEmpty())
                (current.contains("target") ? edges : nodes).append(current);
            current = attributes;
            const QString id = attributes.value("id").toString();
            // The element file is looked up by id, for node-3 at
            // resources/node-3/title/element.html. An item without such a file simply gets no
            // "element" entry.
            QFile file(folder + QStringLiteral("/resources/") + id + QStringLiteral("/title/element.html"));
            // The file is read and decoded in full, but only its length in UTF-16 units goes into
            // the document, so the text itself adds nothing to the JSON written at the end.
            if (file.open(QIODevice::ReadOnly))
                current.insert("element", QString::fromUtf8(file.readAll()).size());
        } else if (name == QLatin1String("titletext") || name == QLatin1String("deeptext")) {
            // readElementText moves the reader on to the element's end tag, so the loop continues
            // behind the text.
            current.insert(name.toString(), xml.readElementText());
        } else if (!current.isEmpty()) {
            // Elements met before the first node, such as graph and mapprops, are passed over
            // because nothing is being collected yet. Later ones, such as geometry, become a
            // nested object under their own name.
            current.insert(name.toString(), attributes);
        }
    }
    // The last item has no successor to push it into its list; without this step a map of 2,000
    // nodes would come out with 1,998 edges instead of 1,999.
    if (!current.isEmpty())
        (current.contains("target") ? edges : nodes).append(current);
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"edges", edges}}).toJson(QJsonDocument::Indented);
}

// The nodes and edges of a GraphML text.
QPair<qsizetype, qsizetype> graphmlParts(const QString& graphml)
{
    // The space after the name keeps nodedata and edgedata from being counted. This is a plain
    // text search, so it relies on no title or deep text containing "<node " or "<edge ", which
    // holds for the generated map.
    return {graphml.count(QLatin1String("<node ")), graphml.count(QLatin1String("<edge "))};
}

// The nodes and edges of a map document's text.
QPair<qsizetype, qsizetype> documentParts(const QByteArray& json)
{
    // Text that does not parse, or lacks the arrays, counts as 0 and 0, so a failed conversion
    // does not pass for a whole map.
    const QJsonObject map = QJsonDocument::fromJson(json).object();
    return {map.value("nodes").toArray().size(), map.value("edges").toArray().size()};
}

// Whether `parts` are the map's nodes and edges; says what `what` held otherwise.
bool wholeMap(const QPair<qsizetype, qsizetype>& parts, int nodeCount, const char* what)
{
    // The counts are cast because %lld in a variable argument list needs a long long, whatever
    // type qsizetype is on the platform. The result lets main stop early; inside the rounds it is
    // not used.
    return bench::check(parts.first == nodeCount && parts.second == nodeCount - 1,
                        "%s holds %lld nodes and %lld edges, not %d and %d", what, static_cast<long long>(parts.first),
                        static_cast<long long>(parts.second), nodeCount, nodeCount - 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, which is when the platform plugin is
    // chosen. The offscreen plugin lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.maps.debug=false"));
    bench::watchLog();
    // atoi gives 0 for text that is not a number, so such an argument becomes 1 round; likewise
    // the node count below never falls under 2, which guarantees at least one edge.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int nodeCount = argc > 2 ? std::max(2, atoi(argv[2])) : 2000;

    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString reference = dir.filePath(QStringLiteral("reference"));
    QDir().mkpath(ours);
    QDir().mkpath(reference);
    QByteArray json = QJsonDocument(generateMap(nodeCount)).toJson();
    // Spoiled, the document the converter is given is cut short: no map comes out whole.
    if (bench::spoiled())
        json.truncate(json.size() / 2);

    // Once beforehand: the element files the reference writes are the converter's own.
    QString graphml;
    {
        // This untimed run gives the rounds their fixed inputs: its GraphML is what later exports
        // are compared with and what both imports read, and its files are listed once the
        // converter is gone.
        MapConverter converter;
        converter.mapFolder = ours;
        graphml = converter.convertJsonToXml(QString::fromUtf8(json));
    }
    const QList<QPair<QString, QByteArray>> elementFiles = filesBelow(ours);
    const QByteArray graphmlBytes = graphml.toUtf8();
    // Stops before any timing if the first conversion was incomplete, since the rounds would then
    // compare against a partial map.
    if (!wholeMap(graphmlParts(graphml), nodeCount, "the GraphML of the map") ||
        !bench::check(!elementFiles.isEmpty(), "the converter wrote no element file"))
        return bench::finish();

    QList<double> exportOurs, exportRaw, importOurs, importRaw;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QString exported;
        {
            // A fresh converter each round keeps state from carrying over. The inner block ends
            // before the timer is read, so building and destroying the converter count towards its
            // time.
            MapConverter converter;
            converter.mapFolder = ours;
            exported = converter.convertJsonToXml(QString::fromUtf8(json));
        }
        exportOurs << timer.nsecsElapsed() / 1e6;
        timer.start();
        const QByteArray rawExported = rawExport(json, elementFiles, reference);
        exportRaw << timer.nsecsElapsed() / 1e6;
        // The checks run after both times have been taken, so their cost, including the walk
        // through the folder below, is in neither figure.
        bench::check(exported == graphml, "convertJsonToXml wrote another GraphML than the first time");
        wholeMap(graphmlParts(QString::fromUtf8(rawExported)), nodeCount, "the raw GraphML");
        bench::check(filesBelow(reference).size() == elementFiles.size(),
                     "the raw pass wrote %lld element files, not %lld",
                     static_cast<long long>(filesBelow(reference).size()), static_cast<long long>(elementFiles.size()));

        timer.start();
        QString imported;
        {
            MapConverter converter;
            // Reads the element files the export of this round has just written to the same
            // folder, so the export has to come first. The result is checked only after the raw
            // import has been timed too.
            imported = converter.convertXmlToJson(graphml, ours, QString());
        }
        importOurs << timer.nsecsElapsed() / 1e6;
        timer.start();
        const QByteArray rawImported = rawImport(graphmlBytes, ours);
        importRaw << timer.nsecsElapsed() / 1e6;
        wholeMap(documentParts(imported.toUtf8()), nodeCount, "the map document read back");
        wholeMap(documentParts(rawImported), nodeCount, "the raw document read back");
    }

    bench::print("map of %d titled nodes and %d edges, %d rounds (medians, ms)\n", nodeCount, nodeCount - 1, rounds);
    // The ratio printed need not equal the quotient of the two medians. With ours at 10, 20, 30
    // and raw at 10, 10, 30, the medians give 2, but the paired ratios 1, 2, 1 have the median 1.
    // Pairing keeps a slow spell that hits both passes of one round from distorting the figure.
    bench::print("convertJsonToXml: %.1f  raw: %.1f  ratio (median of paired ratios): %.2f\n",
                 bench::median(exportOurs), bench::median(exportRaw), bench::medianRatio(exportOurs, exportRaw));
    bench::print("convertXmlToJson: %.1f  raw: %.1f  ratio (median of paired ratios): %.2f\n",
                 bench::median(importOurs), bench::median(importRaw), bench::medianRatio(importOurs, importRaw));
    bench::figure("convertJsonToXml, 2,000 nodes (ref: raw pass)", bench::median(exportOurs), bench::median(exportRaw),
                  bench::ratioAtMost(2), bench::medianRatio(exportOurs, exportRaw));
    bench::figure("convertXmlToJson, 2,000 nodes (ref: raw pass)", bench::median(importOurs), bench::median(importRaw),
                  bench::ratioAtMost(2), bench::medianRatio(importOurs, importRaw));
    return bench::finish();
}
