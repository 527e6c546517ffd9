/*
 * Builds the sample book's descriptions in memory: XML for the volume, its table of contents, a
 * unit and the glossary, and a JSON manifest of the packages. The XML builders write through one
 * stream in document order, so nesting depends on start and end calls that pair up. The documents
 * refer to one another by file name, pgrid and id, and the small path and name helpers are shared
 * so that both sides of a reference agree. The item positions come from the caller as spots,
 * looked up by unit, page and kind. The manifest measures files on disk, so the book folder must
 * be filled before it is made.
 */
#include "descriptions.h"

#include "bookfiles.h"
#include "exercises.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

namespace samplebook {

namespace {

// Every file of the sample book carries this time as its last change (2024-09-01).
constexpr qint64 kLastModified = 1725148800;

// An XML document under construction: the array and the stream that writes into it. `bytes` has to
// stay declared before `w`, because members are constructed in that order and the stream opens the
// array as soon as it is constructed. Since the stream keeps the array's address, the object
// cannot be copied or moved; builders keep it as a local variable and hand out the finished bytes.
class Xml
{
public:
    Xml() : w(&bytes)
    {
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(2);
        w.writeStartDocument();
    }
    // Ends the document and returns its bytes. Call it once, after the last element:
    // writeEndDocument() closes whatever elements are still open, so a forgotten writeEndElement()
    // gives wrong nesting rather than an error.
    QByteArray finish()
    {
        w.writeEndDocument();
        return bytes;
    }
    QByteArray bytes;
    QXmlStreamWriter w;
};

// For plain text: the writer escapes "&" and "<", so "A & B" is stored as "A &amp; B" and reads
// back unchanged. Text that holds HTML goes through writeCDATA() instead.
void textElement(QXmlStreamWriter& w, const QString& name, const QString& text)
{
    w.writeTextElement(name, text);
}

// Writes the title as CDATA, so that any markup in it reaches the reader as it stands instead of
// being escaped. It adds a child element, so the attributes of the enclosing element must be
// written before it.
void titleElement(QXmlStreamWriter& w, const QString& title)
{
    w.writeStartElement(QStringLiteral("title"));
    w.writeCDATA(title);
    w.writeEndElement();
}

// Takes the first spot of the kind, so a second one on the same page is ignored. Without a match
// the result is a null rectangle, which position() writes as x 0 and y 0: a spot that was not
// drawn puts its item in the page's corner and raises no error.
QRectF spotOf(const QList<Spot>& spots, Spot::Kind kind)
{
    for (const Spot& s : spots) {
        if (s.kind == kind)
            return s.rect;
    }
    return QRectF();
}

// Adds the top left corner to the element just started, rounded to whole units: 56.7 becomes 57.
// Like any attribute it must come before the element's text or children.
void position(QXmlStreamWriter& w, const QRectF& r)
{
    w.writeAttribute(QStringLiteral("x"), QString::number(qRound(r.x())));
    w.writeAttribute(QStringLiteral("y"), QString::number(qRound(r.y())));
}

// The bare name under which a unit's file is known: "audio/a.mp3" gives "a.mp3". unitConfigXml()
// uses it both for the keys of the files map and for the items that refer to them, so two files of
// a unit must not share a name even when their folders differ.
QString assetName(const QString& file)
{
    return QFileInfo(file).fileName();
}

// Shared by the two "settings" elements of volumeXml(), the one at the top and the one inside
// "volume", so that they cannot disagree.
void metadata(QXmlStreamWriter& w, const Book& book)
{
    textElement(w, QStringLiteral("volumetitle"), book.title);
    textElement(w, QStringLiteral("author"), book.authors);
    textElement(w, QStringLiteral("coverO"), QStringLiteral("cover.jpg"));
    textElement(w, QStringLiteral("cover"), QStringLiteral("cover.jpg"));
}

// The tool bar: the tools of the annotation palette, the legend index and the
// menu that opens the info popups.
void toolbar(QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("toolbar"));
    w.writeStartElement(QStringLiteral("menuWindows"));
    w.writeStartElement(QStringLiteral("menu"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("toolslist"));
    for (const char* tool : {"pen", "hiliter", "box", "line", "arrow", "gum", "textarea", "note", "clipping", "linker"})
        textElement(w, QStringLiteral("tool"), QString::fromLatin1(tool));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("menu"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("legend"));
    textElement(w, QStringLiteral("tool"), QStringLiteral("legendIndex"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("menu"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("info"));
    // The ids named here must match those of the "popup" elements that volumeXml() writes under
    // "infopopups"; a popup added in one place needs its entry in the other.
    for (const auto& [popup, title] : {std::pair{"crediti", "Crediti"}, std::pair{"aiuto", "Aiuto"}}) {
        w.writeStartElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("popup"), QString::fromLatin1(popup));
        w.writeCharacters(QString::fromLatin1(title));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    // The colours of the tools, which are also the colours of the legends: inks that
    // show on white paper for the pen, the shapes and the lines, light ones for the
    // highlighter. The ellipse takes the rectangle's.
    const QString inks = QStringLiteral("ff0000, 0000ff, 008000, 000000");
    w.writeStartElement(QStringLiteral("toolSettings"));
    // The first of each pair becomes an element name, so it must be a valid XML name. The pairs
    // must also keep one common type, a C string and a QString, or the braced list no longer
    // compiles.
    for (const auto& [tool, colours] :
         {std::pair{"pen", inks}, std::pair{"hiliter", QStringLiteral("ffff00, 66ff66, 66ccff")},
          std::pair{"box", QStringLiteral("ff0000, 0000ff, 008000")}, std::pair{"line", inks},
          std::pair{"arrow", inks}}) {
        w.writeStartElement(QString::fromLatin1(tool));
        textElement(w, QStringLiteral("colors"), colours);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Describes a unit and its two packages. The hrefs "base.zip" and "audio.zip" are relative to the
// unit, while manifestJson() lists the same packages with the unit's pgrid in front; a renamed
// package has to change in both.
void unitElement(QXmlStreamWriter& w, const Unit& unit)
{
    w.writeStartElement(QStringLiteral("unit"));
    w.writeAttribute(QStringLiteral("id"), QString::number(unit.number));
    w.writeAttribute(QStringLiteral("pgrid"), unit.pgrid);
    // The archive is named after the pgrid, so that the unit's name and folder are
    // its pgrid whatever format version the catalogue holds for the book.
    w.writeAttribute(QStringLiteral("href"), unit.pgrid + QStringLiteral(".zip"));
    textElement(w, QStringLiteral("unittitle"), unit.title);
    textElement(w, QStringLiteral("displaytitle"), unit.label() + QStringLiteral(" - ") + unit.title);
    textElement(w, QStringLiteral("thumb"), unit.thumb());
    textElement(w, QStringLiteral("unitorder"), QString::number(unit.number));
    w.writeStartElement(QStringLiteral("resource"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("base"));
    w.writeAttribute(QStringLiteral("href"), QStringLiteral("base.zip"));
    w.writeCharacters(QStringLiteral("Pagine dell'unità"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("resource"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("audio"));
    w.writeAttribute(QStringLiteral("href"), QStringLiteral("audio.zip"));
    // The recordings are declared as an addition to the pages: the audio package names the type of
    // the base package as what it depends on.
    w.writeAttribute(QStringLiteral("dependencies"), QStringLiteral("base"));
    w.writeCharacters(QStringLiteral("Letture ad alta voce"));
    w.writeEndElement();
    w.writeEndElement();
}

// Both indexes count from 0, unlike unit numbers and printed pages: "1,3" is the fourth page of
// the second unit.
void legendLink(QXmlStreamWriter& w, const QRectF& spot, int unitIndex, int pageIndex, const QString& name)
{
    w.writeStartElement(QStringLiteral("link"));
    position(w, spot);
    w.writeAttribute(QStringLiteral("openpage"), QStringLiteral("%1,%2").arg(unitIndex).arg(pageIndex));
    w.writeCharacters(name);
    w.writeEndElement();
}

// The links are tied to fixed places: pages 1 and 2 of the first unit and page 3 of the second,
// counted from 0. The spots must therefore cover at least two units with that many pages, as the
// subscripts are not checked here. When a legend moves, change its spot's indexes together with
// the target passed beside them, since the two are written separately.
void legends(QXmlStreamWriter& w, const BookSpots& spots)
{
    w.writeStartElement(QStringLiteral("legendIndex"));
    w.writeStartElement(QStringLiteral("menu"));
    w.writeStartElement(QStringLiteral("group"));
    w.writeAttribute(QStringLiteral("title"), QStringLiteral("Teoria"));
    legendLink(w, spotOf(spots[0][1], Spot::Legend), 0, 1, QStringLiteral("Definizioni"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("group"));
    w.writeAttribute(QStringLiteral("title"), QStringLiteral("Pratica"));
    legendLink(w, spotOf(spots[0][2], Spot::Legend), 0, 2, QStringLiteral("Esempi"));
    legendLink(w, spotOf(spots[1][3], Spot::Legend), 1, 3, QStringLiteral("Esercizi"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    textElement(w, QStringLiteral("legendLink"), QStringLiteral("Il mio significato"));
    textElement(w, QStringLiteral("legendPanelTitle"), QStringLiteral("Legenda"));
    textElement(w, QStringLiteral("legendInstructions"),
                QStringLiteral("Scegli un colore e scrivi che cosa significa per te."));
    textElement(w, QStringLiteral("legendColorSave"), QStringLiteral("Salva"));
    textElement(w, QStringLiteral("legendColorChange"), QStringLiteral("Cambia colore"));
}

} // namespace

// Path below the unit folder. Unit 1 has the content name "u01", which gives "doc/u01.pdf" and,
// for the annotated copy, "doc/u01-annotato.pdf".
QString documentFile(const Unit& unit, bool annotated)
{
    return QStringLiteral("doc/") + unit.content() +
           (annotated ? QStringLiteral("-annotato.pdf") : QStringLiteral(".pdf"));
}

// Empty for a lesson without a recording, so test the result before using it as a path.
QString readingFile(const Lesson& lesson)
{
    return lesson.reading.file;
}

// Takes an index from 0 but names the page from 1: index 0 of unit 2 is hashed as "u2/page1". The
// spine and the unit configuration both get their page pgrids here, which is what makes an entry
// of the table of contents find its page.
QString pagePgrid(const Unit& unit, int index)
{
    return pgridFor(QStringLiteral("u%1/page%2").arg(unit.number).arg(index + 1));
}

QString posterFile(const Worksheet& sheet, bool highDensity)
{
    const QString base = QStringLiteral("posters/") + QFileInfo(sheet.file).completeBaseName();
    return base + (highDensity ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg"));
}

// Takes the suffix without its dot: "scheda" and "png" give "icons/scheda.png".
QString iconFile(const QString& name, const QString& suffix)
{
    return QStringLiteral("icons/") + name + QLatin1Char('.') + suffix;
}

// These names serve as file names, as ids in the unit's "icons" element and, in brackets, as the
// icon of a link. An icon used by a link in unitConfigXml() has to be listed here, or its
// bracketed name refers to no id.
QStringList iconNames()
{
    return {QStringLiteral("scheda"),    QStringLiteral("pagina"),   QStringLiteral("mostra"),
            QStringLiteral("glossario"), QStringLiteral("esercizi"), QStringLiteral("colora")};
}

// Describes the whole volume. The spots are needed for the legend index alone; everything else
// comes from the book's data.
QByteArray volumeXml(const Book& book, const BookSpots& spots)
{
    Xml xml;
    QXmlStreamWriter& w = xml.w;
    w.writeStartElement(QStringLiteral("pagora"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.1"));
    w.writeStartElement(QStringLiteral("settings"));
    metadata(w, book);
    toolbar(w);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("book"));
    textElement(w, QStringLiteral("cover"), QStringLiteral("cover.jpg"));
    textElement(w, QStringLiteral("copyright"), book.year);
    textElement(w, QStringLiteral("publisher"), book.publisher);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("volume"));
    w.writeStartElement(QStringLiteral("settings"));
    textElement(w, QStringLiteral("isbn"), book.isbn);
    metadata(w, book);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("units"));
    for (const Unit& unit : book.units)
        unitElement(w, unit);
    w.writeEndElement();
    w.writeEndElement();

    // Written after "volume" has been closed, so the legend elements are children of the root and
    // not of the volume.
    legends(w, spots);

    w.writeStartElement(QStringLiteral("media"));
    // Gathers the readings of all units into one list; lessons without a recording are skipped.
    for (const Unit& unit : book.units) {
        for (const Lesson& lesson : unit.lessons) {
            if (lesson.reading.file.isEmpty())
                continue;
            w.writeStartElement(QStringLiteral("audio"));
            w.writeAttribute(QStringLiteral("title"), lesson.reading.title);
            w.writeAttribute(QStringLiteral("tags"), QStringLiteral("ascolto,") + unit.title.toLower());
            // This list spans the units, so the path starts with the unit's pgrid, which is the
            // unit's folder. Inside a unit's own configuration the same file goes without that
            // prefix.
            w.writeCharacters(unit.pgrid + QLatin1Char('/') + lesson.reading.file);
            w.writeEndElement();
        }
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("automaticIndexes"));
    // The types are the ones spineXml() gives its resource indexes, and the labels are the same
    // there too.
    for (const auto& [type, label] : {std::pair{"audio", "Audio"}, std::pair{"external", "Schede di lavoro"}}) {
        // An empty element takes attributes until the next write and then closes itself. It must
        // have no writeEndElement() of its own: that call would close the parent, here
        // "automaticIndexes".
        w.writeEmptyElement(QStringLiteral("automaticIndex"));
        w.writeAttribute(QStringLiteral("type"), QString::fromLatin1(type));
        w.writeAttribute(QStringLiteral("label"), QString::fromLatin1(label));
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("dictionaries"));
    w.writeStartElement(QStringLiteral("hasDictionary"));
    w.writeAttribute(QStringLiteral("id"), book.glossaryName);
    w.writeAttribute(QStringLiteral("name"), book.glossaryTitle);
    w.writeEmptyElement(QStringLiteral("dictionary"));
    // The same archive name that manifestJson() builds from the glossary's name.
    w.writeAttribute(QStringLiteral("src"), book.glossaryName + QStringLiteral(".zip"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("infopopups"));
    w.writeStartElement(QStringLiteral("popup"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("crediti"));
    w.writeEmptyElement(QStringLiteral("pdf"));
    w.writeAttribute(QStringLiteral("img"), QStringLiteral("assets/crediti.pdf"));
    // Closes "popup": the "pdf" above was written as an empty element and needs no end.
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("popup"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("aiuto"));
    w.writeEndElement();

    textElement(w, QStringLiteral("toc"), QStringLiteral("spine.xml"));
    w.writeEndElement();
    return xml.finish();
}

// Writes the table of contents: the sections, then for each unit its headings, followed by indexes
// of its recordings and worksheets.
QByteArray spineXml(const Book& book)
{
    Xml xml;
    QXmlStreamWriter& w = xml.w;
    w.writeStartElement(QStringLiteral("spine"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2"));
    textElement(w, QStringLiteral("volumetitle"), book.title);
    w.writeStartElement(QStringLiteral("sections"));
    for (const Section& s : book.sections) {
        w.writeStartElement(QStringLiteral("section"));
        w.writeAttribute(QStringLiteral("id"), s.id);
        titleElement(w, s.title);
        w.writeEndElement();
    }
    w.writeEndElement();
    // Runs on across the units, so the entries are numbered in the order they appear in the whole
    // book. A unit with two lessons takes six numbers: the unit itself, a heading and a subheading
    // for each lesson, and the review. The first unit then has 0 to 5 and the second starts at 6.
    int listIndex = 0;
    for (const Unit& unit : book.units) {
        // "page" names the page the entry opens at by its pgrid, as the table of
        // contents asks for it.
        const auto entry = [&](int page) {
            w.writeAttribute(QStringLiteral("page"), pagePgrid(unit, page));
            w.writeAttribute(QStringLiteral("section"), unit.section);
            // The printed number, not the index: in a unit whose first page is 5, page index 2 is
            // labelled "7".
            w.writeAttribute(QStringLiteral("pageLabel"), QString::number(unit.firstPage + page));
            w.writeAttribute(QStringLiteral("listIndex"), QString::number(listIndex++));
        };
        w.writeStartElement(QStringLiteral("unit"));
        w.writeAttribute(QStringLiteral("pgrid"), unit.pgrid);
        // entry() adds attributes to the element just started, so it has to run before the title
        // is written, here and for the headings below.
        entry(0);
        titleElement(w, unit.label() + QStringLiteral(" - ") + unit.title);
        for (int i = 0; i < unit.lessons.size(); ++i) {
            const Lesson& lesson = unit.lessons.at(i);
            w.writeStartElement(QStringLiteral("h1"));
            // Page 0 is the opener, so lesson i stands on page i + 1.
            entry(i + 1);
            titleElement(w, lesson.title);
            // The subheading is nested in the lesson's heading and opens the same page, because
            // both parts of a lesson share it. It still gets a list index of its own.
            w.writeStartElement(QStringLiteral("h2"));
            entry(i + 1);
            titleElement(w, lesson.subtitle);
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("h1"));
        // The review is the last of the unit's four pages. The fixed index holds as long as there
        // are two lessons before it.
        entry(3);
        titleElement(w, QStringLiteral("Verifica - Mettiti alla prova"));
        w.writeEndElement();

        // One resource of a lesson page in a resource index.
        const auto resource = [&](const QString& tag, int lesson, const QString& pgrid, const QString& href,
                                  const QString& poster, const QString& package, const QString& title) {
            // `lesson` counts from 0, so the page is again one further on. `package` names the
            // type of the unit package that holds the file, "audio" or "base"; it has to agree
            // with the way manifestJson() divides the files.
            w.writeStartElement(tag);
            w.writeAttribute(QStringLiteral("pgrid"), pgrid);
            w.writeAttribute(QStringLiteral("pageLabel"), QString::number(unit.firstPage + lesson + 1));
            w.writeAttribute(QStringLiteral("pagePgrid"), pagePgrid(unit, lesson + 1));
            w.writeAttribute(QStringLiteral("href"), href);
            // Recordings pass an empty poster, and the attribute is then left out rather than
            // written empty.
            if (!poster.isEmpty())
                w.writeAttribute(QStringLiteral("poster"), poster);
            w.writeAttribute(QStringLiteral("zipResources"), package);
            titleElement(w, title);
            w.writeEndElement();
        };
        // Both indexes are written even when the unit has nothing to put in them; the lessons
        // without a file are skipped inside.
        w.writeStartElement(QStringLiteral("resourceIndex"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("audio"));
        w.writeAttribute(QStringLiteral("label"), QStringLiteral("Audio"));
        for (int i = 0; i < unit.lessons.size(); ++i) {
            const Reading& reading = unit.lessons.at(i).reading;
            if (!reading.file.isEmpty()) {
                resource(QStringLiteral("audio"), i, reading.pgrid, reading.file, QString(), QStringLiteral("audio"),
                         reading.title);
            }
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("resourceIndex"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("external"));
        w.writeAttribute(QStringLiteral("label"), QStringLiteral("Schede di lavoro"));
        for (int i = 0; i < unit.lessons.size(); ++i) {
            const Worksheet& sheet = unit.lessons.at(i).worksheet;
            if (!sheet.file.isEmpty()) {
                // Names the normal-density poster; the "@2x" file beside it differs in its suffix
                // alone.
                resource(QStringLiteral("external"), i, sheet.pgrid, sheet.file, posterFile(sheet, false),
                         QStringLiteral("base"), sheet.title);
            }
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    return xml.finish();
}

// Describes one unit: its files, icons, page groups and the items on its pages. `spots` holds one
// list per page, in page order, and must have at least pageCount() of them. `sheetSpots` are the
// answer fields of the interactive sheet, passed on untouched to writeSheetElement().
QByteArray unitConfigXml(const Unit& unit, const QList<QList<Spot>>& spots, const QList<SheetSpot>& sheetSpots)
{
    Xml xml;
    QXmlStreamWriter& w = xml.w;
    // Prefix of the names that are turned into pgrids. Equal names give equal identifiers, so
    // without it the icons and links of different units would share theirs.
    const QString u = QStringLiteral("u%1/").arg(unit.number);
    w.writeStartElement(QStringLiteral("unit"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.1"));
    w.writeAttribute(QStringLiteral("pgrid"), unit.pgrid);
    textElement(w, QStringLiteral("content"), unit.content());

    w.writeStartElement(QStringLiteral("filesMap"));
    // Maps the name by which items refer to a file to its path below the unit folder. A file that
    // an item names needs an entry here under that same name.
    const auto entry = [&w](const QString& key, const QString& file) {
        w.writeStartElement(QStringLiteral("entry"));
        w.writeAttribute(QStringLiteral("key"), key);
        w.writeCharacters(file);
        w.writeEndElement();
    };
    entry(unit.content() + QStringLiteral(".pdf"), documentFile(unit, false));
    if (unit.annotatedCopy)
        entry(unit.content() + QStringLiteral("-annotato.pdf"), documentFile(unit, true));
    for (const Lesson& lesson : unit.lessons) {
        if (!lesson.reading.file.isEmpty())
            entry(assetName(lesson.reading.file), lesson.reading.file);
        if (!lesson.worksheet.file.isEmpty())
            entry(assetName(lesson.worksheet.file), lesson.worksheet.file);
    }
    if (!unit.sheet.isEmpty()) {
        entry(assetName(unit.sheet.file), unit.sheet.file);
        for (const SheetPicture& picture : unit.sheet.pictures)
            entry(picture.name, sheetPictureFile(picture));
    }
    if (!unit.qti.isEmpty())
        entry(assetName(unit.qti.file), unit.qti.file);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("icons"));
    for (const QString& name : iconNames()) {
        w.writeStartElement(QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("id"), name);
        w.writeAttribute(QStringLiteral("pgrid"), pgridFor(u + QStringLiteral("icon/") + name));
        w.writeCharacters(iconFile(name, QStringLiteral("png")));
        w.writeEndElement();
    }
    w.writeEndElement();

    // The printed range of the unit's four pages: a first page of 1 gives "1-4". The 3 follows
    // from pageCount() and has to change with it.
    textElement(w, QStringLiteral("pages"), QStringLiteral("%1-%2").arg(unit.firstPage).arg(unit.firstPage + 3));
    // A group's range counts the places of the spreads: the blank page before an
    // odd first page takes one, so the review page is the fifth place.
    w.writeStartElement(QStringLiteral("pageGroups"));
    for (const auto& [from, to, name, title] :
         {std::tuple{0, 3, "lezioni", "Lezioni"}, std::tuple{4, 4, "verifica", "Verifica"}}) {
        w.writeStartElement(QStringLiteral("group"));
        // With a first page of 1 the lessons get "1-4" and the review "5-5", although the unit's
        // last printed page is 4: the extra place is the blank one.
        w.writeAttribute(QStringLiteral("range"),
                         QStringLiteral("%1-%2").arg(unit.firstPage + from).arg(unit.firstPage + to));
        w.writeAttribute(QStringLiteral("unitname"), QString::fromLatin1(name));
        w.writeAttribute(QStringLiteral("pgrid"), pgridFor(u + QStringLiteral("group/") + QString::fromLatin1(name)));
        w.writeCharacters(QString::fromLatin1(title));
        w.writeEndElement();
    }
    w.writeEndElement();

    // A link item: an icon that opens what its one child names; the caller writes the
    // child and ends the item.
    const auto startLink = [&](const QRectF& at, const QString& icon, const QString& key) {
        // Leaves "link" open. The "-link" ending keeps the wrapper's pgrid apart from that of the
        // child, which uses the plain key: "u1/glossary-link" around "u1/glossary".
        w.writeStartElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("pgrid"), pgridFor(u + key + QStringLiteral("-link")));
        // The brackets mark an id from the "icons" element above, so [scheda] stands for the item
        // with the id "scheda".
        w.writeAttribute(QStringLiteral("icon"), QLatin1Char('[') + icon + QLatin1Char(']'));
        position(w, at);
    };
    const auto link = [&](const QRectF& at, const QString& icon, const QString& key, const QString& tag,
                          const QString& text) {
        // The complete form, for a child that consists of a tag and a text. The two ends below
        // close the child and then the link.
        startLink(at, icon, key);
        w.writeStartElement(tag);
        w.writeAttribute(QStringLiteral("pgrid"), pgridFor(u + key));
        w.writeCharacters(text);
        w.writeEndElement();
        w.writeEndElement();
    };
    // Ties the box over the answer key to the link that toggles it: the box carries this id and
    // the "toggle" element holds it as its text.
    const QString boxId = QStringLiteral("soluzioni-u%1").arg(unit.number);

    w.writeStartElement(QStringLiteral("links"));
    // The page index decides what a page carries: 0 is the opener with the glossary link, 1 up to
    // the number of lessons are the lesson pages, and whatever follows gets the review's items.
    // With two lessons that is page 3.
    for (int page = 0; page < unit.pageCount(); ++page) {
        const QList<Spot>& here = spots.at(page);
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("pgrid"), pagePgrid(unit, page));
        if (page == 0) {
            link(spotOf(here, Spot::Glossary), QStringLiteral("glossario"), QStringLiteral("glossary"),
                 QStringLiteral("opendictionary"), book().glossaryName);
        } else if (page <= unit.lessons.size()) {
            const Lesson& lesson = unit.lessons.at(page - 1);
            if (!lesson.reading.file.isEmpty()) {
                w.writeStartElement(QStringLiteral("audio"));
                // The lesson's own pgrid, also given in the spine's resource index, so the item on
                // the page and the entry in the index name the same resource.
                w.writeAttribute(QStringLiteral("pgrid"), lesson.reading.pgrid);
                position(w, spotOf(here, Spot::Audio));
                w.writeCharacters(assetName(lesson.reading.file));
                w.writeEndElement();
            }
            if (!lesson.worksheet.file.isEmpty()) {
                startLink(spotOf(here, Spot::Worksheet), QStringLiteral("scheda"), QStringLiteral("worksheet"));
                w.writeStartElement(QStringLiteral("external"));
                w.writeAttribute(QStringLiteral("pgrid"), lesson.worksheet.pgrid);
                w.writeCharacters(assetName(lesson.worksheet.file));
                w.writeEndElement();
                w.writeEndElement();
            }
        } else {
            // The target is a unit index and a page index, both from 0, in the form legendLink()
            // also uses.
            link(spotOf(here, Spot::PageLink), QStringLiteral("pagina"), QStringLiteral("review"),
                 QStringLiteral("openpage"), QStringLiteral("%1,%2").arg(unit.reviewUnit).arg(unit.reviewPage));
            const QRectF cover = spotOf(here, Spot::Box);
            // The attributes down to "visible" belong to this empty element, so no other element
            // may be written among them; the link that follows closes it.
            w.writeEmptyElement(QStringLiteral("box"));
            w.writeAttribute(QStringLiteral("pgrid"), pgridFor(u + QStringLiteral("key-box")));
            w.writeAttribute(QStringLiteral("id"), boxId);
            position(w, cover);
            w.writeAttribute(QStringLiteral("width"), QString::number(qRound(cover.width())));
            w.writeAttribute(QStringLiteral("height"), QString::number(qRound(cover.height())));
            // QColor::name() gives "#rrggbb" and mid(1) takes off the "#", in line with the
            // colours of the tool bar, which are written without it.
            w.writeAttribute(QStringLiteral("boxColor"), unit.light.name().mid(1));
            w.writeAttribute(QStringLiteral("boxAlpha"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("visible"), QStringLiteral("true"));
            link(spotOf(here, Spot::Toggle), QStringLiteral("mostra"), QStringLiteral("key-toggle"),
                 QStringLiteral("toggle"), boxId);
            if (!unit.sheet.isEmpty()) {
                startLink(spotOf(here, Spot::Sheet), QStringLiteral("esercizi"), QStringLiteral("sheet"));
                // Writes the one child of the link opened above; the end after it closes the link.
                writeSheetElement(w, unit, sheetSpots);
                w.writeEndElement();
            }
            if (!unit.qti.isEmpty()) {
                startLink(spotOf(here, Spot::Qti), QStringLiteral("colora"), QStringLiteral("qti"));
                w.writeEmptyElement(QStringLiteral("qti"));
                w.writeAttribute(QStringLiteral("pgrid"), unit.qti.pgrid);
                w.writeAttribute(QStringLiteral("href"), assetName(unit.qti.file));
                // Closes the link, since the empty "qti" element needs no end.
                w.writeEndElement();
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return xml.finish();
}

// Writes the glossary's greeting and its entries in the order of the book's list; nothing is
// sorted here, so the alphabetical order the greeting promises has to come from that list.
QByteArray glossaryXml(const Book& book)
{
    Xml xml;
    QXmlStreamWriter& w = xml.w;
    w.writeStartElement(QStringLiteral("glossario"));
    w.writeStartElement(QStringLiteral("splash"));
    // The greeting is HTML inside CDATA, where the XML writer escapes nothing. The title is
    // therefore escaped by hand, or an "&" or "<" in it would be read as markup.
    w.writeCDATA(QStringLiteral("<p>Nel <b>glossario</b> trovi le parole importanti di <i>%1</i>, in ordine "
                                "alfabetico. Tocca una parola per leggere la sua spiegazione.</p>")
                     .arg(book.title.toHtmlEscaped()));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("items"));
    for (const GlossaryEntry& e : book.glossary) {
        w.writeStartElement(QStringLiteral("item"));
        // The word is plain text in an attribute, which the writer escapes, while the description
        // below is HTML and goes into CDATA.
        w.writeAttribute(QStringLiteral("titolo"), e.title);
        if (!e.audio.isEmpty())
            w.writeAttribute(QStringLiteral("file"), e.audio);
        w.writeStartElement(QStringLiteral("descrizione"));
        w.writeCDATA(e.description);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return xml.finish();
}

// Lists the packages with their files and sizes. It looks at what lies in `bookFolder` at the time
// of the call, so run it after the other files are written: a later file is missing from the list,
// and a later change of length leaves a wrong size. The list comes out the same for the same
// files, because filesBelow() sorts the paths and the time is a constant.
QByteArray manifestJson(const Book& book, const QString& bookFolder)
{
    QJsonArray resources;
    const auto package = [&](const QString& path, const QString& type, bool isResource, const QStringList& files) {
        qint64 size = 0;
        QJsonArray listed;
        for (const QString& file : files) {
            // The paths are relative to the book folder, which is put in front just for the
            // measuring. QFileInfo gives 0 for a file that does not exist, so such a file would
            // not stop the run.
            size += QFileInfo(bookFolder + QLatin1Char('/') + file).size();
            listed.append(QJsonObject{{QStringLiteral("path"), file}});
        }
        // Both sizes are the sum of the files as they lie in the folder, before any packing: files
        // of 300 and 200 bytes give 500 twice.
        resources.append(QJsonObject{{QStringLiteral("path"), path},
                                     {QStringLiteral("type"), type},
                                     {QStringLiteral("is_resource"), isResource},
                                     {QStringLiteral("size"), size},
                                     {QStringLiteral("full_size"), size},
                                     {QStringLiteral("last_modified"), kLastModified},
                                     {QStringLiteral("resources"), listed}});
    };
    for (const Unit& unit : book.units) {
        QStringList base, audio;
        // Sorts the unit's files into two packages by folder: "audio/a.mp3" goes to the audio
        // package and "doc/u01.pdf" to the base. A recording kept outside "audio/" would land in
        // the base package, against what the spine says of it.
        for (const QString& file : filesBelow(bookFolder + QLatin1Char('/') + unit.pgrid)) {
            (file.startsWith(QLatin1String("audio/")) ? audio : base).append(unit.pgrid + QLatin1Char('/') + file);
        }
        package(unit.pgrid + QStringLiteral("/base.zip"), QStringLiteral("base"), true, base);
        package(unit.pgrid + QStringLiteral("/audio.zip"), QStringLiteral("audio"), true, audio);
    }
    QStringList glossary;
    // The glossary's folder becomes a single package at the level of the book, not of a unit, and
    // is the one marked as not being a resource.
    for (const QString& file : filesBelow(bookFolder + QLatin1Char('/') + book.glossaryName))
        glossary.append(book.glossaryName + QLatin1Char('/') + file);
    package(book.glossaryName + QStringLiteral(".zip"), QStringLiteral("glossary"), false, glossary);
    // QJsonObject writes its keys in alphabetical order, not in the order given above, so the text
    // does not depend on how the fields are arranged in the code.
    return QJsonDocument(QJsonObject{{QStringLiteral("resources"), resources}}).toJson(QJsonDocument::Indented);
}

} // namespace samplebook
