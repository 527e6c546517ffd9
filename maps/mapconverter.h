#pragma once

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QString>

class ZipWriter;

// Converts between a map folder (the "map.json" the map web app edits, with the
// map's pictures) and a map archive (".sme"): a zip whose "maindoc.graphml" holds the
// map in GraphML, beside one rendered element file per titled node or edge,
// "properties.ini", "text.txt" and every file of the map folder.
//
// One converter serves one import or one export, synchronously on the caller's
// thread. Map folders are names under the user's maps folder, or absolute paths.
class MapConverter
{
public:
    // What an import may unpack at most: an archive past either is refused whole.
    static constexpr qint64 MaxImportBytes = 256LL * 1024 * 1024;
    static constexpr int MaxImportEntries = 10000;

    MapConverter();

    // Unpacks `archive` into `destination` and writes there the "map.json" converted
    // from its "maindoc.graphml"; a non-empty `mapName` becomes the map's title.
    // Returns "map", or an empty text (and no "map.json") when the archive does not
    // unpack or holds no readable GraphML map.
    QString importSME(QString archive, QString destination, const QString& mapName);
    // Writes the archive of the map folder `folder` to `archive`. False when the
    // folder is missing or any entry cannot be read or written: then no archive is
    // left at `archive` (an older one there stays as it was).
    bool exportSME(QString folder, QString archive);

    // Side files of the export, written into the map folder.
    bool createPropertiesIni(QJsonDocument document);
    void saveText();
    void createHtmlElementFile(const QString& titleFolder, const QJsonObject& element,
                               const QJsonObject& textProperties);
    static void saveHtml(const QString& folder, const QString& html);
    // The text of an element file and the text properties ("size", "bold",
    // "italic") its body style declares.
    static QPair<QString, QJsonObject> parseHtmlElementFile(QString path);
    // The text properties alone, as parseHtmlElementFile() gives them: what the import
    // reads, without the work of taking the text out.
    static QJsonObject readElementFileStyle(QFile& file);
    static QJsonObject parseStyle(QString style);
    static int sizeToPixelSize(int size);
    static int pixelSizeToSize(int pixelSize);

    // Adds the folder's entries (below the first level, with their own directory
    // entries) under their paths relative to `base`. False when an entry cannot be
    // archived.
    bool addDirToZip(ZipWriter& zip, const QDir& folder, const QString& base);

    static QString fileLoad(QString path);
    static bool fileSave(QString path, QString text);
    static QDomDocument parseXml(QString xml);

    // GraphML to map document.
    QString convertXmlToJson(QString xml, QString folder, const QString& mapName);
    QJsonDocument xmlToJson(QDomDocument document, QString folder, const QString& mapName);
    static QJsonObject x2jProperties(QDomElement mapProps, const QString& mapName);
    static QJsonObject x2jStructure(QDomElement structure);
    QJsonArray x2jNodes(QDomNodeList nodes, QString folder);
    QJsonArray x2jEdges(QDomNodeList edges, QString folder);
    static double toDouble(int hundredths);
    static bool stringToBool(QString text);
    static QString hexToDec(QString digits);
    static QString htmlColorToRgba(QString color);

    // Map document to GraphML. convertJsonToXml() writes the same text as jsonToXml()'s
    // DOM serialised, without building the DOM of the nodes and edges.
    QString convertJsonToXml(QString json);
    QDomDocument jsonToXml(QJsonDocument document);
    static bool j2xFillMapProps(QDomDocument& document, const QJsonObject& mapProps);
    bool j2xFillNodes(QDomDocument& document, const QJsonArray& nodes);
    bool j2xFillEdges(QDomDocument& document, const QJsonArray& edges);
    static QString doubleToString(double value);
    static QString boolToString(bool value);
    static QString rgbaColorToHtml(QString color);

    // The element file and plain text of a title in `font`, as a text document renders them.
    static QPair<QString, QString> renderTitle(const QString& title, const QFont& font);
    // True when `title` is plain text whose rendered element file is the text,
    // escaped, inside a frame that depends on the font alone (see renderTitle()).
    static bool isPlainTitle(const QString& title);

    // The map folder of the current export and the plain text of the titles it wrote.
    QString mapFolder;
    QString exportedText;
    // The limits of importSME(), the constants above unless a test lowers them.
    qint64 importByteLimit = MaxImportBytes;
    int importEntryLimit = MaxImportEntries;

private:
    // A colour conversion made once for each distinct colour of a conversion (a map
    // repeats its colours).
    class ColorMemo
    {
    public:
        explicit ColorMemo(QString (*convert)(QString)) : m_convert(convert) {}
        QString operator()(const QString& color);

    private:
        QString (*m_convert)(QString);
        QHash<QString, QString> m_converted;
    };

    // Where the nodes and edges of the GraphML go: a DOM or the text it would be
    // serialised to.
    class GraphmlOut;
    class DomOut;
    class TextOut;
    void writeNodes(GraphmlOut& out, const QJsonArray& nodes);
    void writeEdges(GraphmlOut& out, const QJsonArray& edges);
    // Writes `items` with `write` into the first "graph" element of the DOM.
    void fillGraph(QDomDocument& document, void (MapConverter::*write)(GraphmlOut&, const QJsonArray&),
                   const QJsonArray& items);
    // The GraphML template, parsed.
    static QDomDocument graphmlTemplate();

    // The element file of a plain title in one font, split where its text goes;
    // `usable` false when the font's rendering cannot be split so.
    struct TitleFrame
    {
        QString before;
        QString after;
        bool usable = false;
    };
    const TitleFrame& titleFrame(const QFont& font);
    QHash<QString, TitleFrame> m_titleFrames;

    // The absolute path of the map folder `folder` (resolved in the user's maps
    // folder unless it is absolute); empty when there is no user to resolve it for.
    static QString resolveMapFolder(const QString& folder);
    // The element file folder of an element id below `folder`, or empty when the id
    // would lead outside it.
    static QString elementTitleFolder(const QString& folder, const QString& id);
};
