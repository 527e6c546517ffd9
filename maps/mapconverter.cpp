/*
 * Turns a map archive into the editor's map.json and a stored map back into an archive. Import
 * unpacks the archive, parses its GraphML and writes the JSON beside it; export writes the GraphML
 * into the map's folder and then zips that folder. Titles travel as small HTML files, one for each
 * element, and their plain text is gathered for text.txt. The export's steps share state:
 * exportSME() sets mapFolder and empties exportedText, which the title, text and properties
 * methods then use, so it has to come first.
 */
#include "maps/mapconverter.h"

#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/zipmanager.h"
#include "guards/guardedtextdocument.h"
#include "maps/mapslog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

namespace {

const QString mapDocumentName = QStringLiteral("map.json");
const QString mainDocumentName = QStringLiteral("maindoc.graphml");
const QString textFileName = QStringLiteral("text.txt");
const QString elementFileName = QStringLiteral("element.html");
const QString titleFontFamily = QStringLiteral("IBM Plex Sans");

// What a folder of the map contributes to its archive: no hidden entries and no
// links (a link could lead out of the map, or back into it for ever).
constexpr QDir::Filters archivedEntries = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks;

// Only the length of `base` is used, so the path has to lie below it: "/maps/m1/resources/a.png"
// with the base "/maps/m1" gives "resources/a.png".
QString archiveEntryName(const QString& absolutePath, const QString& base)
{
    QString name = absolutePath.mid(base.size());
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

// Removes what an import unpacked (the archive's entries below `destination`) once
// the archive turned out not to hold a map, so that no half map is left behind.
void removeUnpackedEntries(const QString& archive, const QString& destination)
{
    ZipManager zip(archive);
    QStringList folders;
    for (const QString& name : zip.fileListInfo()) {
        // The same check that yields a path below the destination yields nothing for other names,
        // and those are skipped, so nothing outside the destination is removed.
        const QString path = pgr::safeChildPath(destination, name);
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isDir())
            folders.append(path);
        else if (info.exists() || info.isSymLink())
            QFile::remove(path);
        // Folders that have no entry of their own in the archive are found through their files:
        // "/m/a/b/c.txt" below "/m" adds "/m/a/b" and "/m/a". The length test stops the walk at
        // the destination, which itself stays.
        for (QString parent = info.path(); parent.size() > destination.size(); parent = QFileInfo(parent).path())
            folders.append(parent);
    }
    // Deepest first; only folders left empty go.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const QString& folder : std::as_const(folders))
        QDir().rmdir(folder);
}

} // namespace

MapConverter::MapConverter() : mapFolder(QStringLiteral("exportedMap")) {}

// An absolute path is only tidied; any other name is taken below the user's maps folder. An empty
// result means that there is no such folder, and callers must test for it before they append a
// file name.
QString MapConverter::resolveMapFolder(const QString& folder)
{
    if (QDir::isAbsolutePath(folder))
        return QDir::cleanPath(folder);
    try {
        return QDir::cleanPath(pgr::ResourceManager().getMapsDir().absoluteFilePath(folder));
    } catch (const QString& error) {
        qCWarning(pgr::lcMaps) << "no maps folder for the map" << folder << error;
        return {};
    }
}

// Converts each distinct colour once and answers from the memo afterwards, so m_convert has to
// give the same result for the same text every time.
QString MapConverter::ColorMemo::operator()(const QString& color)
{
    const auto known = m_converted.constFind(color);
    if (known != m_converted.cend())
        return *known;
    return *m_converted.insert(color, m_convert(color));
}

// For the folder "/m" and the id "n1" this is "/m/resources/n1/title". The id comes from the map,
// so the path goes through safeChildPath(). Given an empty folder, createHtmlElementFile() gathers
// the text but writes no file.
QString MapConverter::elementTitleFolder(const QString& folder, const QString& id)
{
    if (folder.isEmpty())
        return {};
    return pgr::safeChildPath(folder, QStringLiteral("resources/") + id + QStringLiteral("/title"));
}

// Returns "map" on success and an empty string on failure, so callers test for emptiness.
QString MapConverter::importSME(QString archive, QString destination, const QString& mapName)
{
    destination = QFileInfo(QDir::cleanPath(destination)).absoluteFilePath();
    ZipManager zip(archive);
    if (!zip.unzip(destination, importByteLimit, importEntryLimit)) {
        qCInfo(pgr::lcMaps).noquote() << QStringLiteral("ImportSme: %1 unzip failed to %2").arg(archive, destination);
        return {};
    }
    qCInfo(pgr::lcMaps).noquote() << QStringLiteral("ImportSme: ") + archive;

    // Text that cannot be read or parsed gives a null document, which has no "graphml" child
    // either, so a missing, broken or foreign main document all end in the branch below.
    const QDomDocument graphml = parseXml(fileLoad(destination + QLatin1Char('/') + mainDocumentName));
    if (graphml.firstChildElement(QStringLiteral("graphml")).isNull()) {
        qCWarning(pgr::lcMaps) << "ImportSme:" << archive << "holds no GraphML map";
        removeUnpackedEntries(archive, destination);
        return {};
    }
    const QByteArray json = xmlToJson(graphml, destination, mapName).toJson(QJsonDocument::Indented);
    // A map.json that came with the archive is replaced here by the one made from the GraphML.
    if (!fileSave(destination + QLatin1Char('/') + mapDocumentName, QString::fromUtf8(json))) {
        qCWarning(pgr::lcMaps) << "ImportSme: cannot write the map document into" << destination;
        removeUnpackedEntries(archive, destination);
        return {};
    }
    return QStringLiteral("map");
}

// The GraphML has to be saved before the folder is listed, or the archive would lack it or carry
// that of an earlier export. One entry that cannot be added gives up the whole archive, and
// success is reported only by commit().
bool MapConverter::exportSME(QString folder, QString archive)
{
    exportedText.clear();
    mapFolder = folder;
    const QString root = resolveMapFolder(folder);
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        qCWarning(pgr::lcMaps) << "ExportSme: no map folder" << folder;
        return false;
    }

    const QString graphml = convertJsonToXml(fileLoad(root + QLatin1Char('/') + mapDocumentName));
    if (!fileSave(root + QLatin1Char('/') + mainDocumentName, graphml)) {
        qCWarning(pgr::lcMaps) << "ExportSme: cannot write" << mainDocumentName << "into" << root;
        return false;
    }

    ZipWriter zip(archive);
    if (!zip.open())
        return false;
    const QDir dir(root);
    qCDebug(pgr::lcMaps).noquote() << root << " - "
                                   << dir.entryList(archivedEntries, QDir::Unsorted).join(QLatin1Char(','));
    const QFileInfoList entries = dir.entryInfoList(archivedEntries, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        qCDebug(pgr::lcMaps) << entry.absoluteFilePath();
        const bool added =
            entry.isDir() ? addDirToZip(zip, QDir(entry.absoluteFilePath()), root)
                          : zip.addFile(archiveEntryName(entry.absoluteFilePath(), root), entry.absoluteFilePath());
        if (!added) {
            qCWarning(pgr::lcMaps) << "ExportSme: cannot archive" << entry.absoluteFilePath() << "into" << archive;
            zip.abandon();
            return false;
        }
    }
    return zip.commit();
}

// Walks the folder depth first and stops at the first failure. A subfolder is entered under its
// own name before its contents, so an empty one is kept too; `folder` itself gets no entry here.
// Names stay relative to `base`, the map's root, at every depth.
bool MapConverter::addDirToZip(ZipWriter& zip, const QDir& folder, const QString& base)
{
    const QFileInfoList entries = folder.entryInfoList(archivedEntries, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = archiveEntryName(entry.absoluteFilePath(), base);
        qCDebug(pgr::lcMaps).noquote() << name << " - " << entry.absoluteFilePath();
        if (entry.isDir()) {
            if (!zip.addDirectory(name) || !addDirToZip(zip, QDir(entry.absoluteFilePath()), base))
                return false;
        } else if (!zip.addFile(name, entry.absoluteFilePath())) {
            return false;
        }
    }
    return true;
}

bool MapConverter::createPropertiesIni(QJsonDocument document)
{
    const QString root = resolveMapFolder(mapFolder);
    QFile file(root + QStringLiteral("/properties.ini"));
    // The root is tested first, so with no map folder the bare "/properties.ini" is never opened.
    if (root.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QJsonObject props = document.object().value(QStringLiteral("mapProps")).toObject();
    // Only a JSON string counts: a missing or numeric "mapName" becomes "Title", while an empty
    // string is kept and leaves "docname=" bare.
    const auto textOr = [&props](const QString& key, const QString& fallback) {
        const QJsonValue value = props.value(key);
        return value.isString() ? value.toString() : fallback;
    };
    const auto present = [&root](const QString& name) { return QFileInfo::exists(root + QLatin1Char('/') + name); };

    const auto line = [&file](const QString& text) { file.write(text.toUtf8() + '\n'); };
    line(QStringLiteral("[Info]"));
    line(QStringLiteral("version=2"));
    line(QStringLiteral("docname=") + textOr(QStringLiteral("mapName"), QStringLiteral("Title")));
    line(QStringLiteral("maindoc=") + mainDocumentName);
    line(QStringLiteral("type=map/sme"));
    if (present(QStringLiteral("preview.jpg")))
        line(QStringLiteral("preview=preview.jpg"));
    line(QStringLiteral("date=") + textOr(QStringLiteral("date"), QDateTime::currentDateTime().toString(Qt::TextDate)));
    line(QStringLiteral("user=") + textOr(QStringLiteral("author"), QStringLiteral("PagoraX")));
    // The files are looked for at the time of the call, so saveText() has to run before this for a
    // newly made text.txt to be listed.
    if (present(textFileName)) {
        line(QStringLiteral("[Contents]"));
        line(QStringLiteral("text=") + textFileName);
    }
    line(QStringLiteral("[Attachments]"));
    line(QStringLiteral("0=") + mapDocumentName);
    if (present(QStringLiteral("map.jpg")))
        line(QStringLiteral("1=map.jpg"));
    file.close();
    return true;
}

void MapConverter::saveText()
{
    const QString root = resolveMapFolder(mapFolder);
    if (root.isEmpty())
        return;
    QFile file(root + QLatin1Char('/') + textFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The text ends at the first NUL character, which a title can bring along from an escaped JSON
    // string: "ab", NUL, "cd" is written as "ab".
    QByteArray bytes = exportedText.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.write(bytes);
}

void MapConverter::createHtmlElementFile(const QString& titleFolder, const QJsonObject& element,
                                         const QJsonObject& textProperties)
{
    // Without text properties a title gets size 3, which is 20 pixels. A "size" of 5 gives 28; one
    // that is no number or lies outside 1 to 5 falls back to 20.
    QFont font(titleFontFamily);
    font.setPixelSize(sizeToPixelSize(3));
    if (!textProperties.isEmpty()) {
        // Bold is written as 600, the weight the import reads as bold.
        font.setWeight(textProperties.value(QStringLiteral("bold")).toBool() ? QFont::DemiBold : QFont::Normal);
        font.setItalic(textProperties.value(QStringLiteral("italic")).toBool());
        if (textProperties.contains(QStringLiteral("size")))
            font.setPixelSize(sizeToPixelSize(textProperties.value(QStringLiteral("size")).toInt(0)));
    }
    qCDebug(pgr::lcMaps).noquote() << "exporting BOLD? --> " << (font.bold() ? "true" : "false");

    const QString title = element.value(QStringLiteral("titleText")).toString();
    QString html;
    // Most titles are plain text: their element file is the font's frame around the
    // escaped text, without a text document built, filled and written for each.
    const TitleFrame* frame = isPlainTitle(title) ? &titleFrame(font) : nullptr;
    if (frame && frame->usable) {
        // The text is gathered before the folder is tested, so a title whose folder is empty still
        // reaches text.txt.
        exportedText += title + QLatin1Char('\n');
        if (titleFolder.isEmpty())
            return;
        html = frame->before;
        // Escaping comes before the line breaks are put in, as the tags would otherwise be escaped
        // too. It still matters for plain titles, which may hold ">" or quotation marks.
        html += title.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br />"));
        html += frame->after;
    } else {
        const QPair<QString, QString> rendered = renderTitle(title, font);
        exportedText += rendered.second + QLatin1Char('\n');
        if (titleFolder.isEmpty())
            return;
        html = rendered.first;
    }
    saveHtml(titleFolder, html);
}

QPair<QString, QString> MapConverter::renderTitle(const QString& title, const QFont& font)
{
    // A title is the map's own markup (a map archive may carry any): it is only
    // converted, so its document reads no file whatever the title names.
    pgr::GuardedTextDocument document;
    document.setDefaultFont(font);
    QString html = title;
    // HTML reads a line break in the source as a space, so each becomes a tag before parsing.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    document.setHtml(html);
    return {document.toHtml(), document.toPlainText()};
}

// Decides whether the quick way in createHtmlElementFile() gives the same title as a full
// rendering. A wrong "no" costs only time, a wrong "yes" changes the title, so doubtful characters
// count as not plain.
bool MapConverter::isPlainTitle(const QString& title)
{
    // No markup, no entity, and no white space the HTML reader would fold or drop:
    // single spaces between words, line breaks between lines.
    if (title.isEmpty() || title.startsWith(QLatin1Char(' ')) || title.endsWith(QLatin1Char(' ')))
        return false;
    QChar previous;
    for (const QChar c : title) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n')) {
            // Refuses two spaces in a row and a space on either side of a line break: "cell wall"
            // passes, "cell", two spaces, "wall" does not. Two line breaks in a row are allowed,
            // since each becomes a tag of its own.
            if (previous == QLatin1Char(' ') || (c == QLatin1Char(' ') && previous == QLatin1Char('\n')))
                return false;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('&') || c.isSpace() || !c.isPrint() || c.isSurrogate() ||
                   c == QChar::ObjectReplacementCharacter) {
            return false;
        }
        previous = c;
    }
    return true;
}

// Renders a marker word once for each font and cuts the HTML around it: "<p>", marker, "</p>"
// would give "<p>" as `before` and "</p>" as `after`. The marker must appear exactly once for the
// cut to be clear. A frame that fails this is remembered as unusable, and titles in that font then
// go through renderTitle().
const MapConverter::TitleFrame& MapConverter::titleFrame(const QFont& font)
{
    const QString key = font.key();
    const auto known = m_titleFrames.constFind(key);
    if (known != m_titleFrames.cend())
        return *known;
    static const QString marker = QStringLiteral("PgrTitleTextMarker");
    const QString html = renderTitle(marker, font).first;
    TitleFrame frame;
    const qsizetype at = html.indexOf(marker);
    if (at >= 0 && html.indexOf(marker, at + 1) < 0) {
        frame.before = html.left(at);
        frame.after = html.mid(at + marker.size());
        frame.usable = true;
    }
    return *m_titleFrames.insert(key, frame);
}

// mkpath() makes the whole chain of folders. A failure is not reported: the element is left
// without its title file and the export goes on.
void MapConverter::saveHtml(const QString& folder, const QString& html)
{
    if (!QDir().mkpath(folder))
        return;
    QFile file(folder + QLatin1Char('/') + elementFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray bytes = html.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.write(bytes);
}

// Reads back what createHtmlElementFile() wrote: the title's markup and the font properties from
// the body's style. A file that cannot be read or parsed gives an empty text and no properties.
QPair<QString, QJsonObject> MapConverter::parseHtmlElementFile(QString path)
{
    QFile file(path);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);

    QDomDocument document;
    document.setContent(QString::fromUtf8(bytes), false);
    QDomElement body = document.elementsByTagName(QStringLiteral("body")).item(0).toElement();
    const QString style = body.attribute(QStringLiteral("style"));
    // The style is taken off so that the saved element starts with a bare "<body>", the exact text
    // removed below.
    body.removeAttribute(QStringLiteral("style"));

    QString text;
    {
        QTextStream stream(&text);
        body.save(stream, 0);
    }
    // The inverted option makes ".*" stop at the first ">". From a line such as "<p>Cell
    // <b>wall</b>" only "<p>" goes; a greedy match would run to the last ">" and take the title
    // with it.
    const auto pattern = [](const QString& expression) {
        return QRegularExpression(expression, QRegularExpression::InvertedGreedinessOption |
                                                  QRegularExpression::CaseInsensitiveOption);
    };
    static const QRegularExpression firstParagraph = pattern(QStringLiteral("^\\s<p.*>"));
    static const QRegularExpression lineBreak = pattern(QStringLiteral("<br/?>"));
    static const QRegularExpression lastParagraphEnd = pattern(QStringLiteral("</p>\\s+$"));
    text.remove(QStringLiteral("<body>"));
    const QRegularExpressionMatch first = firstParagraph.match(text);
    if (first.hasMatch())
        text.remove(first.capturedStart(), first.capturedLength());
    text.replace(lineBreak, QStringLiteral("\n"));
    // This goes before the last paragraph's end tag, whose pattern is tied to the end of the text
    // and would not match with "</body>" behind it.
    text.remove(QStringLiteral("</body>"));
    text.remove(lastParagraphEnd);
    return {text.trimmed(), parseStyle(style)};
}

// "font-size:24px; font-weight:600; font-style:italic" gives size 4, bold and italic both true. A
// declaration that is absent leaves its key out, and a font size without digits counts as size 3.
// Only the weight 600 reads as bold, so it has to agree with the weight the export sets.
QJsonObject MapConverter::parseStyle(QString style)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    QJsonObject properties;
    const QStringList declarations = style.split(QLatin1Char(';'));
    for (const QString& declaration : declarations) {
        if (declaration.contains(QLatin1String("font-size"))) {
            const QRegularExpressionMatch match = digits.match(declaration);
            properties.insert(QStringLiteral("size"),
                              pixelSizeToSize(match.hasMatch() ? match.captured(1).toInt() : 0));
        } else if (declaration.contains(QLatin1String("font-weight"))) {
            properties.insert(QStringLiteral("bold"), digits.match(declaration).captured(1) == QLatin1String("600"));
        } else if (declaration.contains(QLatin1String("font-style"))) {
            properties.insert(QStringLiteral("italic"), declaration.contains(QLatin1String("italic")));
        }
    }
    return properties;
}

int MapConverter::sizeToPixelSize(int size)
{
    static constexpr int pixelSizes[] = {14, 17, 20, 24, 28};
    return size >= 1 && size <= 5 ? pixelSizes[size - 1] : 20;
}

// Searches sizeToPixelSize() for the inverse, so the five pixel sizes must stay distinct for a
// size to survive export and import. An unlisted value such as 22 becomes 3.
int MapConverter::pixelSizeToSize(int pixelSize)
{
    for (int size = 1; size <= 5; ++size) {
        if (sizeToPixelSize(size) == pixelSize)
            return size;
    }
    return 3;
}

// An empty result stands for an unreadable file as well as for an empty one; the warning tells
// whether the file exists.
QString MapConverter::fileLoad(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(pgr::lcMaps).noquote() << "MapConverter::fileLoad - can't open file"
                                         << (file.exists() ? "true" : "false") << path;
        return {};
    }
    QTextStream stream(&file); // UTF-8; a leading byte-order mark is dropped
    return stream.readAll();
}

// QSaveFile writes to a temporary file and replaces the target at commit(), so a failed save keeps
// the old document. A write error also shows up there, which is why write() goes untested.
bool MapConverter::fileSave(QString path, QString text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

QDomDocument MapConverter::parseXml(QString xml)
{
    QDomDocument document;
    // Without namespace processing, a prefixed tag keeps its prefix as part of its name, and
    // lookups have to use the full name.
    if (!document.setContent(xml, false)) {
        qCWarning(pgr::lcMaps) << "[MapConverter] cannot parse xml";
        return {};
    }
    return document;
}
