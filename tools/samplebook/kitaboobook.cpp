/*
 * Generates a small geography book as a folder of XHTML pages, drawn pictures, sound files,
 * worksheet PDFs and XML indexes. The content is a fixed table of units and their pages;
 * everything else is computed from it. Each unit's own files go into a folder named by the unit's
 * uuid, while covers, page thumbnails, the glossary and the indexes go into one shared OPS folder.
 * The indexes are not read back from disk: they find the files because writers and indexes call
 * the same helpers for names and ids. One success flag runs through all the writing, so the first
 * failure keeps later files from being written.
 */
#include "kitaboobook.h"

#include "bookdata.h"
#include "bookfiles.h"
#include "pictures.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QXmlStreamWriter>

namespace samplebook {

namespace {

// Filled by position in units(), so the order of the fields is part of the contract: two
// neighbouring flags swapped here would still compile and silently exchange the reading and the
// worksheet.
struct GeoPage
{
    QString heading;
    QStringList paragraphs;
    // Used in two ways: the thumbnail calls the function, but the XHTML page only tests it for
    // null and then links the unit's picture file. It should therefore be the same function as the
    // unit's picture, or page and thumbnail would differ.
    Picture picture = nullptr; // the opener's illustration
    // Controls only the player on the page. The sound file is written and indexed for the unit
    // whatever the flags say.
    bool reading = false;      // links the unit's silent reading
    bool worksheet = false;    // links the unit's worksheet
};

// One chapter. The file names below are relative to the unit's own OPS folder, so the same string
// serves as the link in a page and, with that folder in front, as the place to write to.
struct GeoUnit
{
    int number = 0;
    QString title;
    // Goes unchanged into file names and links, as in audio/fiumi.mp3 or
    // documents/scheda_pianure.pdf, so keep it unique and to plain letters that need no escaping
    // in a URL.
    QString slug; // names its files
    QColor accent;
    // Must be set for every unit: writeUnit() and drawWorksheet() call it without a null check.
    Picture picture = nullptr;
    QString readingTitle;
    QString worksheetTitle;
    QStringList worksheetSteps;
    QList<GeoPage> pages;
    // Page numbers run through the whole book, not per unit. Each unit has to start right after
    // the lastPage() of the one before, because thumbnails, page ids and manifest entries are told
    // apart by this number alone.
    int firstPage = 1;

    // Also the name of the unit's folder, so the chapter entries in the indexes lead to the files
    // only while all of them use this one key, such as "geo/u1".
    QString uuid() const { return pgridFor(QStringLiteral("geo/u%1").arg(number)); }
    QString pictureFile() const { return QStringLiteral("images/%1.png").arg(slug); }
    QString readingFile() const { return QStringLiteral("audio/%1.mp3").arg(slug); }
    QString worksheetFile() const { return QStringLiteral("documents/scheda_%1.pdf").arg(slug); }
    // Inclusive: three pages from page 4 give 4 + 3 - 1 = 6. A unit without pages would give the
    // number before its first page.
    int lastPage() const { return firstPage + int(pages.size()) - 1; }
};

const QString kTitle = QStringLiteral("Geografia in pratica");
const QString kAuthors = QStringLiteral("Giulia Ferri, Paolo Conti");
// Written as the chapterTitle of every chapter in bookToc(); the unit's own title goes into the
// title element there.
const QString kGroup = QStringLiteral("Geografia fisica");
const QColor kInk(0x22, 0x22, 0x22);

// The single source of the book's content. Page numbers and page order are kept by hand here, and
// other functions rely on both.
QList<GeoUnit> units()
{
    GeoUnit rivers;
    rivers.number = 1;
    rivers.title = QStringLiteral("I fiumi");
    rivers.slug = QStringLiteral("fiumi");
    rivers.accent = QColor(0x1f, 0x6f, 0xb2);
    rivers.picture = &drawSeaLandscape;
    rivers.readingTitle = QStringLiteral("Ascolta: il viaggio di un fiume");
    rivers.worksheetTitle = QStringLiteral("Scheda: le parti di un fiume");
    // Written without numbers, since drawWorksheet() puts "1. ", "2. " and so on in front. The
    // exercises on the pages carry their numbers in the text itself.
    rivers.worksheetSteps = {QStringLiteral("Colora la sorgente di azzurro."),
                             QStringLiteral("Segna con una freccia il verso della corrente."),
                             QStringLiteral("Scrivi il nome del mare in cui sfocia il fiume.")};
    // The order opener, reading, exercises matters beyond the page sequence: assetRepository()
    // assigns the picture, the reading and the worksheet to the first, second and third page by
    // position, without looking at the flags.
    rivers.pages = {
        {QStringLiteral("I fiumi"),
         {QStringLiteral("Un fiume è un corso d'acqua che scorre sempre, tutto l'anno."),
          QStringLiteral("In questa unità scoprirai da dove nasce e dove finisce.")},
         &drawSeaLandscape,
         false,
         false},
        {QStringLiteral("Il viaggio di un fiume"),
         {QStringLiteral("Il fiume nasce dalla sorgente, in montagna."),
          QStringLiteral("Scende a valle, riceve gli affluenti e sfocia nel mare o in un lago.")},
         nullptr,
         true,
         false},
        {QStringLiteral("Esercizi"),
         {QStringLiteral("1. Completa: il punto in cui nasce un fiume si chiama ______."),
          QStringLiteral("2. Vero o falso: un torrente scorre tutto l'anno.")},
         nullptr,
         false,
         true},
    };

    GeoUnit plains;
    plains.number = 2;
    plains.title = QStringLiteral("Le pianure");
    plains.slug = QStringLiteral("pianure");
    plains.accent = QColor(0x3c, 0x8d, 0x2f);
    plains.picture = &drawMeadow;
    plains.readingTitle = QStringLiteral("Ascolta: come nasce una pianura");
    plains.worksheetTitle = QStringLiteral("Scheda: le pianure d'Italia");
    plains.worksheetSteps = {QStringLiteral("Cerca sulla carta la pianura più grande d'Italia."),
                             QStringLiteral("Scrivi il nome del fiume che la attraversa."),
                             QStringLiteral("Disegna una coltivazione tipica della pianura.")};
    // The rivers take pages 1 to 3, so this unit starts at 4. Adding a page to the first unit
    // means raising this number too.
    plains.firstPage = 4;
    plains.pages = {
        {QStringLiteral("Le pianure"),
         {QStringLiteral("La pianura è un territorio basso e piatto."),
          QStringLiteral("In questa unità vedrai come nasce e come la usa l'uomo.")},
         &drawMeadow,
         false,
         false},
        {QStringLiteral("Come nasce una pianura"),
         {QStringLiteral("Molte pianure sono nate dai detriti portati dai fiumi."),
          QStringLiteral("Altre erano il fondo di antichi mari o laghi.")},
         nullptr,
         true,
         false},
        {QStringLiteral("Esercizi"),
         {QStringLiteral("1. Completa: una pianura formata da un fiume si dice ______."),
          QStringLiteral("2. Rispondi: perché in pianura ci sono tante città?")},
         nullptr,
         false,
         true},
    };
    return {rivers, plains};
}

// Pads to four digits, so page 4 becomes page0004.xhtml and the names sort in page order up to
// 9999. It gives no folder; writeUnit() puts the file into the unit's own OPS folder.
QString pageFile(int number)
{
    return QStringLiteral("page%1.xhtml").arg(number, 4, 10, QLatin1Char('0'));
}

// Relative to the shared OPS folder, unlike the page itself. All units write their thumbnails
// there, so two pages with one number would overwrite each other's.
QString thumbnailFile(int number)
{
    return QStringLiteral("images/thumbnails/page%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

// bookToc() gives this id to the page and assetRepository() refers to it, so both must go through
// here. The number in the key is not padded: "geo/page4".
QString pagePgrid(int number)
{
    return pgridFor(QStringLiteral("geo/page%1").arg(number));
}

// The id of one of the unit's files, from a key such as "geo/u2/reading". tocXml() and
// assetRepository() must pass the same word for the same file, or the two entries no longer belong
// together.
QString asset(const GeoUnit& unit, const QString& what)
{
    return pgridFor(QStringLiteral("geo/u%1/%2").arg(unit.number).arg(what));
}

QFont font(qreal pixels, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Sizes arrive as fractions of a drawing's width and are rounded to whole pixels: 7 units of
    // 1.2 pixels make 8.4, so 8. The lower bound is there because Qt rejects a pixel size of zero
    // or less.
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setBold(bold);
    return f;
}

// --- Pages ------------------------------------------------------------------

QByteArray xhtmlPage(const GeoUnit& unit, const GeoPage& page, int number)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    w.writeStartElement(QStringLiteral("html"));
    w.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    w.writeAttribute(QStringLiteral("lang"), QStringLiteral("it"));
    w.writeStartElement(QStringLiteral("head"));
    // An empty element has no matching end call. The attributes written next still belong to it,
    // until the next element or text closes the tag.
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("viewport"));
    // The same fixed size as the body in the style below; the thumbnails keep its 3:4 shape.
    // Change them together.
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("width=600, height=800"));
    w.writeTextElement(QStringLiteral("title"), QStringLiteral("%1 - pagina %2").arg(unit.title).arg(number));
    // Both %1 marks are filled by the single arg() call, with the accent in the form #1f6fb2. Any
    // other percent sign followed by a digit would be taken for a mark as well.
    w.writeTextElement(QStringLiteral("style"),
                       QStringLiteral("body{margin:0;width:600px;height:800px;font-family:sans-serif;color:#222}"
                                      "header{background:%1;color:#fff;padding:16px 32px;font-size:14px}"
                                      "h1{margin:32px 32px 16px;color:%1}p{margin:8px 32px;font-size:18px}"
                                      "img{display:block;margin:24px auto;width:520px}"
                                      "footer{position:absolute;top:760px;width:600px;text-align:center}")
                           .arg(unit.accent.name()));
    w.writeEndElement(); // head
    w.writeStartElement(QStringLiteral("body"));
    w.writeTextElement(QStringLiteral("header"), QStringLiteral("Unità %1 - %2").arg(unit.number).arg(unit.title));
    w.writeTextElement(QStringLiteral("h1"), page.heading);
    for (const QString& paragraph : page.paragraphs)
        w.writeTextElement(QStringLiteral("p"), paragraph);
    // Only a test for null: the image comes from the file that writeUnit() draws with the unit's
    // picture.
    if (page.picture) {
        w.writeEmptyElement(QStringLiteral("img"));
        w.writeAttribute(QStringLiteral("src"), unit.pictureFile());
        w.writeAttribute(QStringLiteral("alt"), unit.title);
    }
    if (page.reading) {
        w.writeStartElement(QStringLiteral("p"));
        w.writeStartElement(QStringLiteral("audio"));
        // XML knows no attribute without a value, so the HTML flag is spelled out with its own
        // name.
        w.writeAttribute(QStringLiteral("controls"), QStringLiteral("controls"));
        w.writeAttribute(QStringLiteral("src"), unit.readingFile());
        // Text inside the audio element is a fallback: a browser that can play audio shows the
        // player instead of this title.
        w.writeCharacters(unit.readingTitle);
        w.writeEndElement();
        w.writeEndElement();
    }
    if (page.worksheet) {
        w.writeStartElement(QStringLiteral("p"));
        w.writeStartElement(QStringLiteral("a"));
        w.writeAttribute(QStringLiteral("href"), unit.worksheetFile());
        // The page app opens the document through the program.
        w.writeAttribute(QStringLiteral("data-plugin"), QStringLiteral("openExternalDocument"));
        w.writeCharacters(unit.worksheetTitle);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeTextElement(QStringLiteral("footer"), QString::number(number));
    w.writeEndElement(); // body
    w.writeEndElement(); // html
    w.writeEndDocument();
    return out;
}

// A page drawn small for its thumbnail.
void drawThumbnail(QPainter& p, const QRectF& r, const GeoUnit& unit, const GeoPage& page, int number)
{
    p.fillRect(r, Qt::white);
    // All measures are hundredths of the width, so the drawing scales with the area. At 120 by 160
    // pixels one unit is 1.2 pixels and the page is about 133 units high.
    const qreal u = r.width() / 100;
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 10 * u), unit.accent);
    p.setPen(unit.accent);
    p.setFont(font(9 * u, true));
    p.drawText(QRectF(r.left() + 6 * u, r.top() + 14 * u, 88 * u, 14 * u), Qt::AlignLeft | Qt::TextWordWrap,
               page.heading);
    p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 2 * u));
    // Grey strokes stand in for the paragraphs, at 36, 44, 52 and 60 units. They end above the
    // picture, which takes 70 to 120; the page number's box starts at about 123.
    for (int line = 0; line < 4; ++line)
        p.drawLine(QPointF(r.left() + 6 * u, r.top() + (36 + line * 8) * u),
                   QPointF(r.right() - 6 * u, r.top() + (36 + line * 8) * u));
    if (page.picture)
        page.picture(p, QRectF(r.left() + 6 * u, r.top() + 70 * u, 88 * u, 50 * u));
    // The pen is still the grey one of the strokes, and the number would be drawn with it.
    p.setPen(kInk);
    p.setFont(font(7 * u));
    p.drawText(QRectF(r.left(), r.bottom() - 10 * u, r.width(), 8 * u), Qt::AlignCenter, QString::number(number));
}

// Called for both cover sizes. Measuring in hundredths of the width gives the same layout at 300
// by 420 and at 600 by 840, each 140 units high.
void drawGeoCover(QPainter& p, const QRectF& r)
{
    p.fillRect(r, QColor(0x2e, 0x7d, 0x5b));
    const qreal u = r.width() / 100;
    p.setPen(Qt::white);
    p.setFont(font(4.5 * u));
    p.drawText(QRectF(r.left() + 7 * u, r.top() + 6 * u, 86 * u, 8 * u), Qt::AlignLeft | Qt::AlignVCenter, kAuthors);
    p.setFont(font(10 * u, true));
    p.drawText(QRectF(r.left() + 7 * u, r.top() + 16 * u, 86 * u, 30 * u),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, kTitle);
    // The 70 units taken off are the 50 above the art and the 20 of the white band below. On a
    // cover 140 units high the art runs from 50 to 120, exactly where the band begins, and each
    // landscape gets 35.
    const QRectF art(r.left(), r.top() + 50 * u, r.width(), r.height() - 70 * u);
    drawSeaLandscape(p, QRectF(art.left(), art.top(), art.width(), art.height() / 2));
    drawMeadow(p, QRectF(art.left(), art.top() + art.height() / 2, art.width(), art.height() / 2));
    p.fillRect(QRectF(r.left(), r.bottom() - 20 * u, r.width(), 20 * u), Qt::white);
    p.setPen(QColor(0x2e, 0x7d, 0x5b));
    p.setFont(font(4.2 * u, true));
    p.drawText(QRectF(r.left() + 7 * u, r.bottom() - 20 * u, 86 * u, 20 * u), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("SCUOLA PRIMARIA"));
}

// Draws in the coordinates of an A4 page in points, 595 by 842, and counts on the painter being
// set up that way.
void drawWorksheet(QPainter& p, const GeoUnit& unit)
{
    p.fillRect(QRectF(0, 0, 595, 842), Qt::white);
    p.fillRect(QRectF(0, 0, 595, 70), unit.accent);
    p.setPen(Qt::white);
    p.setFont(font(22, true));
    p.drawText(QRectF(40, 0, 515, 70), Qt::AlignLeft | Qt::AlignVCenter, unit.worksheetTitle);
    p.setPen(kInk);
    p.setFont(font(14));
    qreal y = 110;
    for (int i = 0; i < unit.worksheetSteps.size(); ++i) {
        p.drawText(QRectF(40, y, 515, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1. %2").arg(i + 1).arg(unit.worksheetSteps.at(i)));
        p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 1));
        p.drawLine(QPointF(40, y + 60), QPointF(555, y + 60));
        // Back from the grey of the writing line, or the next step would be printed in grey.
        p.setPen(kInk);
        y += 90;
    }
    // The picture follows the last step, so its place depends on their count. Three steps leave y
    // at 110 + 3 * 90 = 380 and the picture at 400 to 700; four still fit, ending at 790, but five
    // would reach 880, past the page's 842.
    unit.picture(p, QRectF(40, y + 20, 515, 300));
}

// --- Package files ------------------------------------------------------------

void startXml(QXmlStreamWriter& w)
{
    // Comes before any element is written: the layout settings have to hold from the start, and an
    // XML declaration is only valid at the very beginning.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
}

QByteArray contentOpf(const QList<GeoUnit>& list)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startXml(w);
    w.writeStartElement(QStringLiteral("package"));
    w.writeDefaultNamespace(QStringLiteral("http://www.idpf.org/2007/opf"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.0"));
    // Refers to the id attribute of the dc:identifier element below; the two strings must stay
    // equal.
    w.writeAttribute(QStringLiteral("unique-identifier"), QStringLiteral("bookid"));
    w.writeStartElement(QStringLiteral("metadata"));
    // The dc: names below are written as plain text, prefix included, so the prefix has to be
    // declared here, on the element around them.
    w.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    w.writeStartElement(QStringLiteral("dc:identifier"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("bookid"));
    w.writeCharacters(kitabooIsbn());
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("dc:title"), kTitle);
    w.writeTextElement(QStringLiteral("dc:authors"), kAuthors);
    w.writeTextElement(QStringLiteral("dc:language"), QStringLiteral("it"));
    w.writeStartElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("format"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("kitaboo:format-version"));
    w.writeCharacters(QStringLiteral("3.0"));
    w.writeEndElement();
    w.writeEndElement(); // metadata
    w.writeStartElement(QStringLiteral("manifest"));
    const auto item = [&w](const QString& id, const QString& href, const QString& type) {
        w.writeEmptyElement(QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("id"), id);
        w.writeAttribute(QStringLiteral("href"), href);
        w.writeAttribute(QStringLiteral("media-type"), type);
    };
    // The ids of the covers are their paths without slashes and dots.
    item(QStringLiteral("imagesthumbnailscoverPagepng"), QStringLiteral("images/thumbnails/coverPage.png"),
         QStringLiteral("image/png"));
    item(QStringLiteral("imagesthumbnailscoverPageHDpng"), QStringLiteral("images/thumbnails/coverPageHD.png"),
         QStringLiteral("image/png"));
    for (const GeoUnit& unit : list) {
        // The id has the plain number and the href the padded name: page4 and page0004.xhtml. Ids
        // in a manifest must be unique, which holds as long as no two units share a page number.
        for (int i = 0; i < unit.pages.size(); ++i)
            item(QStringLiteral("page%1").arg(unit.firstPage + i), pageFile(unit.firstPage + i),
                 QStringLiteral("application/xhtml+xml"));
    }
    w.writeEndElement(); // manifest
    w.writeEndElement(); // package
    w.writeEndDocument();
    return out;
}

// Walks the units three times: for the tree of chapters and sections, for the chapter records, and
// for the flat list of pages. The parts refer to each other by page number and uuid.
QByteArray bookToc(const QList<GeoUnit>& list)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startXml(w);
    w.writeStartElement(QStringLiteral("bookToc"));
    w.writeStartElement(QStringLiteral("toc"));
    for (const GeoUnit& unit : list) {
        // Left open, because the sections are nested inside it. The opener is listed as a section
        // too, so the chapter and its first section have the same id and href.
        w.writeStartElement(QStringLiteral("node"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("Chapter"));
        // The chapter's id is the label of its first page.
        w.writeAttribute(QStringLiteral("id"), QString::number(unit.firstPage));
        w.writeAttribute(QStringLiteral("uuid"), unit.uuid());
        w.writeAttribute(QStringLiteral("chapterNumber"), QString::number(unit.number));
        w.writeAttribute(QStringLiteral("title"), unit.title);
        w.writeAttribute(QStringLiteral("href"), pageFile(unit.firstPage));
        w.writeAttribute(QStringLiteral("pagePosition"), QStringLiteral("left"));
        for (int i = 0; i < unit.pages.size(); ++i) {
            w.writeEmptyElement(QStringLiteral("node"));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("Section"));
            w.writeAttribute(QStringLiteral("id"), QString::number(unit.firstPage + i));
            w.writeAttribute(QStringLiteral("title"), unit.pages.at(i).heading);
            w.writeAttribute(QStringLiteral("href"), pageFile(unit.firstPage + i));
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // toc
    w.writeStartElement(QStringLiteral("chapters"));
    for (const GeoUnit& unit : list) {
        w.writeStartElement(QStringLiteral("chapter"));
        // Padded to two digits, as in geo_u01. This is a separate id from the uuid, whose key is
        // "geo/u1".
        w.writeTextElement(QStringLiteral("id"), QStringLiteral("geo_u%1").arg(unit.number, 2, 10, QLatin1Char('0')));
        w.writeTextElement(QStringLiteral("title"), unit.title);
        w.writeTextElement(QStringLiteral("uuid"), unit.uuid());
        // Both ends are included, so the second unit gives 4-6.
        w.writeTextElement(QStringLiteral("pageRange"),
                           QStringLiteral("%1-%2").arg(unit.firstPage).arg(unit.lastPage()));
        w.writeTextElement(QStringLiteral("chapterPagesFile"), unit.slug + QStringLiteral("_pagine.zip"));
        w.writeTextElement(QStringLiteral("chapterAudioFile"), unit.slug + QStringLiteral("_audio.zip"));
        // The units have no video; the element is still written, but empty.
        w.writeTextElement(QStringLiteral("chapterVideoFile"), QString());
        w.writeTextElement(QStringLiteral("chapterOtherFile"), unit.slug + QStringLiteral("_altro.zip"));
        w.writeTextElement(QStringLiteral("chapterTitle"), kGroup);
        w.writeEndElement();
    }
    w.writeEndElement(); // chapters
    w.writeStartElement(QStringLiteral("pages"));
    for (const GeoUnit& unit : list) {
        for (int i = 0; i < unit.pages.size(); ++i) {
            // One number serves as both sequence and printed folio, which works because the book
            // counts from 1 and has no separately numbered front pages.
            const int number = unit.firstPage + i;
            w.writeEmptyElement(QStringLiteral("page"));
            w.writeAttribute(QStringLiteral("src"), pageFile(number));
            w.writeAttribute(QStringLiteral("uuid"), pagePgrid(number));
            w.writeAttribute(QStringLiteral("sequenceNumber"), QString::number(number));
            w.writeAttribute(QStringLiteral("folioNumber"), QString::number(number));
            w.writeAttribute(QStringLiteral("thumbsrc"), thumbnailFile(number));
        }
    }
    w.writeEndElement(); // pages
    w.writeEndElement(); // bookToc
    w.writeEndDocument();
    return out;
}

// Lists what a reader can open beside the pages: the reading and the worksheet of each unit, then
// the glossary. The drawn picture is not offered here and appears in assetRepository() only.
QByteArray tocXml(const QList<GeoUnit>& list)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startXml(w);
    w.writeStartElement(QStringLiteral("toc"));
    w.writeStartElement(QStringLiteral("resources"));
    for (const GeoUnit& unit : list) {
        w.writeStartElement(QStringLiteral("resource"));
        // The same value as the chapter's id in bookToc(), the number of its first page.
        w.writeAttribute(QStringLiteral("id"), QString::number(unit.firstPage));
        w.writeAttribute(QStringLiteral("title"), unit.title);
        // Captures the loop's unit by reference, so it is defined anew for each unit and used only
        // within that turn.
        const auto entry = [&](const QString& what, const QString& href, const QString& type, const QString& title) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("resource"));
            w.writeAttribute(QStringLiteral("displayUnderTOR"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("uuid"), asset(unit, what));
            w.writeAttribute(QStringLiteral("href"), href);
            w.writeAttribute(QStringLiteral("typeId"), type);
            w.writeCharacters(title);
            w.writeEndElement();
        };
        entry(QStringLiteral("reading"), unit.readingFile(), QStringLiteral("audio"), unit.readingTitle);
        entry(QStringLiteral("worksheet"), unit.worksheetFile(), QStringLiteral("pdf"), unit.worksheetTitle);
        w.writeEndElement();
    }
    w.writeEndElement(); // resources
    w.writeStartElement(QStringLiteral("extraContents"));
    w.writeEmptyElement(QStringLiteral("extraContent"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("html"));
    w.writeAttribute(QStringLiteral("label"), QStringLiteral("Glossario"));
    // Relative to the shared OPS folder; writeKitabooBook() repeats this path when it writes the
    // glossary, so change both together.
    w.writeAttribute(QStringLiteral("src"), QStringLiteral("pages/glossario.html"));
    w.writeEndElement();
    w.writeEndElement(); // toc
    w.writeEndDocument();
    return out;
}

QByteArray assetRepository(const QList<GeoUnit>& list)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startXml(w);
    w.writeStartElement(QStringLiteral("assetRepository"));
    for (const GeoUnit& unit : list) {
        // The path is relative to the unit's folder, and chapter_uuid is the name of that folder.
        const auto assetElement = [&](const QString& what, const QString& path, int page) {
            w.writeEmptyElement(QStringLiteral("asset"));
            w.writeAttribute(QStringLiteral("uuid"), asset(unit, what));
            w.writeAttribute(QStringLiteral("path"), path);
            w.writeAttribute(QStringLiteral("chapter_uuid"), unit.uuid());
            w.writeAttribute(QStringLiteral("page_uuid"), pagePgrid(page));
        };
        // Fixed positions, not the flags of the pages: for the second unit the picture belongs to
        // page 4, the reading to 5 and the worksheet to 6. A change in the page order in units()
        // has to be followed here.
        assetElement(QStringLiteral("picture"), unit.pictureFile(), unit.firstPage);
        assetElement(QStringLiteral("reading"), unit.readingFile(), unit.firstPage + 1);
        assetElement(QStringLiteral("worksheet"), unit.worksheetFile(), unit.firstPage + 2);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray glossaryPage()
{
    // Plain bytes that no XML writer has escaped: an ampersand or an angle bracket in new text has
    // to be written as an entity.
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head><meta charset=\"utf-8\"/><title>Glossario</title></head>\n"
        "<body>\n<h1>Glossario</h1>\n"
        "<p><b>Affluente</b>: fiume che porta le sue acque in un altro fiume.</p>\n"
        "<p><b>Foce</b>: il punto in cui un fiume sfocia nel mare o in un lago.</p>\n"
        "<p><b>Pianura alluvionale</b>: pianura formata dai detriti portati da un fiume.</p>\n"
        "</body>\n</html>\n");
}

bool writeUnit(const QString& folder, const GeoUnit& unit)
{
    // The unit's own folder, named by its uuid. Only the thumbnails below leave it, for the OPS
    // folder directly under the book.
    const QString ops = folder + QLatin1Char('/') + unit.uuid() + QStringLiteral("/OPS/");
    bool ok = true;
    for (int i = 0; i < unit.pages.size(); ++i) {
        const int number = unit.firstPage + i;
        const GeoPage& page = unit.pages.at(i);
        // After a failure ok stays false and the short circuit skips each further write, here and
        // in the caller. Files already written stay on disk.
        ok = ok && writeBytes(ops + pageFile(number), xhtmlPage(unit, page, number));
        ok = ok && writePicture(folder + QStringLiteral("/OPS/") + thumbnailFile(number), QSize(120, 160),
                                [&](QPainter& p, const QRectF& r) { drawThumbnail(p, r, unit, page, number); });
    }
    // As wide as the 520 pixels the page's style gives the image, so it is shown there without
    // scaling.
    ok = ok && writePicture(ops + unit.pictureFile(), QSize(520, 260),
                            [&](QPainter& p, const QRectF& r) { unit.picture(p, r); });
    // Written once per unit under the name the player and both indexes use, with the title that
    // tocXml() shows.
    ok = ok && writeBytes(ops + unit.readingFile(), silentMp3(unit.readingTitle, 3));
    ok = ok && writePdf(ops + unit.worksheetFile(), unit.worksheetTitle, 1,
                        [&](QPainter& p, int) { drawWorksheet(p, unit); });
    return ok;
}

} // namespace

// Outside the unnamed namespace, as the header declares it for other files. That declaration also
// lets contentOpf() call it further up.
QString kitabooIsbn()
{
    return QStringLiteral("9788800000024");
}

bool writeKitabooBook(const QString& folder)
{
    // Built once and passed to the writers and the indexes, so they all work from the same numbers
    // and names.
    const QList<GeoUnit> list = units();
    bool ok = true;
    for (const GeoUnit& unit : list)
        ok = ok && writeUnit(folder, unit);
    const QString ops = folder + QStringLiteral("/OPS/");
    // The names must match the two cover entries in contentOpf(). Both sizes have the 5:7 shape
    // that drawGeoCover() is laid out for.
    ok = ok && writePicture(ops + QStringLiteral("images/thumbnails/coverPage.png"), QSize(300, 420), &drawGeoCover);
    ok = ok && writePicture(ops + QStringLiteral("images/thumbnails/coverPageHD.png"), QSize(600, 840), &drawGeoCover);
    ok = ok && writeBytes(ops + QStringLiteral("pages/glossario.html"), glossaryPage());
    ok = ok && writeBytes(ops + QStringLiteral("asset_repository.xml"), assetRepository(list));
    ok = ok && writeBytes(ops + QStringLiteral("toc.xml"), tocXml(list));
    ok = ok && writeBytes(ops + QStringLiteral("book_toc.xml"), bookToc(list));
    // Last: the description names the files written above.
    ok = ok && writeBytes(ops + QStringLiteral("content.opf"), contentOpf(list));
    return ok;
}

} // namespace samplebook
