// Writes the sample books into the folder given on the command line (which must
// not exist yet, or be empty): by default the small book of the program's own
// format with real PDF pages, its descriptions, pictures, recordings and glossary;
// with --kitaboo the small book of the Kitaboo package format.
//
//     pgr-samplebook [--kitaboo] <book folder>
//
// The build runs it into build/samplebook/<ISBN>; scripts/run copies those folders
// into "Local" of the working folder.

#include "bookdata.h"
#include "bookfiles.h"
#include "descriptions.h"
#include "exercises.h"
#include "kitaboobook.h"
#include "pagelayout.h"
#include "pictures.h"
#include "sheetpage.h"

#include <QDir>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPainter>
#include <QTextStream>

namespace samplebook {

namespace {

// A page drawn small, for the thumbnails and the posters.
AreaDrawer pageThumbnail(const std::function<void(QPainter&)>& drawPage)
{
    return [drawPage](QPainter& p, const QRectF& area) {
        p.scale(area.width() / kPageWidth, area.height() / kPageHeight);
        drawPage(p);
    };
}

bool writeUnit(const QString& folder, const Unit& unit, QList<QList<Spot>>& spots)
{
    const QString dir = folder + QLatin1Char('/') + unit.pgrid + QLatin1Char('/');
    const QString title = book().title + QStringLiteral(" - ") + unit.label() + QStringLiteral(" - ") + unit.title;
    spots = QList<QList<Spot>>(unit.pageCount());
    bool ok = writePdf(dir + documentFile(unit, false), title, unit.pageCount(),
                       [&](QPainter& p, int page) { spots[page] = drawUnitPage(p, unit, page, false); });
    if (unit.annotatedCopy) {
        ok = ok && writePdf(dir + documentFile(unit, true), title + QStringLiteral(" (copia del docente)"),
                            unit.pageCount(), [&](QPainter& p, int page) { drawUnitPage(p, unit, page, true); });
    }
    for (const Lesson& lesson : unit.lessons) {
        if (!lesson.reading.file.isEmpty())
            ok = ok && writeBytes(dir + lesson.reading.file, silentMp3(lesson.reading.title, 3));
        const Worksheet& sheet = lesson.worksheet;
        if (sheet.file.isEmpty())
            continue;
        const auto drawSheet = [&](QPainter& p) { drawWorksheetPage(p, unit, sheet); };
        ok = ok && writePdf(dir + sheet.file, sheet.title, 1, [&](QPainter& p, int) { drawSheet(p); });
        ok = ok && writePicture(dir + posterFile(sheet, false), QSize(120, 170), pageThumbnail(drawSheet));
        ok = ok && writePicture(dir + posterFile(sheet, true), QSize(240, 340), pageThumbnail(drawSheet));
    }
    QList<SheetSpot> sheetSpots;
    if (!unit.sheet.isEmpty()) {
        ok = ok && writePdf(dir + unit.sheet.file, unit.sheet.title, 1,
                            [&](QPainter& p, int) { sheetSpots = drawInteractiveSheet(p, unit); });
        // The pictures to drag are cards: the whole card takes the mouse, not only
        // what is drawn on it.
        for (const SheetPicture& picture : unit.sheet.pictures) {
            const auto draw = [&picture](QPainter& p, const QRectF& r) {
                picture.picture(p, r.adjusted(2, 2, -2, -2));
                p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1));
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            };
            ok = ok && writePicture(dir + sheetPictureFile(picture), QSize(kSheetPictureSize, kSheetPictureSize), draw);
        }
    }
    if (!unit.qti.isEmpty())
        ok = ok && writeBytes(dir + unit.qti.file, qtiXml(unit.qti));
    // The icons of the page items: the picture gives the size on the page, the
    // vector form keeps them sharp when the page is zoomed.
    const QList<Picture> icons = {&drawWorksheetIcon, &drawPageLinkIcon,  &drawToggleIcon,
                                  &drawGlossaryIcon,  &drawExercisesIcon, &drawColoursIcon};
    const QStringList names = iconNames();
    for (int i = 0; i < names.size(); ++i) {
        const auto draw = [icon = icons.at(i)](QPainter& p, const QRectF& r) { icon(p, r); };
        ok = ok && writePicture(dir + iconFile(names.at(i), QStringLiteral("png")), QSize(28, 28), draw);
        ok = ok && writeSvg(dir + iconFile(names.at(i), QStringLiteral("svg")), QSize(28, 28), names.at(i), draw);
    }
    ok = ok && writeBytes(dir + QStringLiteral("config.xml"), unitConfigXml(unit, spots, sheetSpots));
    // The unit's cover is its opening page.
    const auto opener = [&](QPainter& p) { drawUnitPage(p, unit, 0, false); };
    QString thumb = folder + QLatin1Char('/') + unit.thumb();
    ok = ok && writePicture(thumb, QSize(150, 212), pageThumbnail(opener));
    thumb.replace(QStringLiteral(".jpg"), QStringLiteral("@2x.jpg"));
    ok = ok && writePicture(thumb, QSize(300, 424), pageThumbnail(opener));
    return ok;
}

bool writeBook(const QString& folder)
{
    const Book& b = book();
    BookSpots spots(b.units.size());
    bool ok = true;
    for (int i = 0; i < b.units.size(); ++i)
        ok = ok && writeUnit(folder, b.units.at(i), spots[i]);
    const QString root = folder + QLatin1Char('/');
    ok = ok && writePicture(root + QStringLiteral("cover.jpg"), QSize(300, 420),
                            [&](QPainter& p, const QRectF& r) { drawCover(p, r, b); });
    ok = ok && writePdf(root + QStringLiteral("assets/crediti.pdf"), QStringLiteral("Crediti"), 1,
                        [&](QPainter& p, int) { drawCreditsPage(p, b); });
    const QString glossary = root + b.glossaryName + QLatin1Char('/');
    ok = ok && writeBytes(glossary + QStringLiteral("glossary.xml"), glossaryXml(b));
    for (const GlossaryEntry& e : b.glossary) {
        if (!e.audio.isEmpty())
            ok = ok && writeBytes(glossary + QStringLiteral("assets/") + e.audio, silentMp3(e.title, 2));
    }
    ok = ok && writeBytes(root + QStringLiteral("volume.xml"), volumeXml(b, spots));
    ok = ok && writeBytes(root + QStringLiteral("spine.xml"), spineXml(b));
    // Last: it lists the files written above.
    ok = ok && writeBytes(root + QStringLiteral("manifest.json"), manifestJson(b, folder));
    return ok;
}

} // namespace

} // namespace samplebook

int main(int argc, char** argv)
{
    // The PDF writer stamps the local time; in UTC the stamp has one length, which
    // the writer replaces by a fixed time.
    qputenv("TZ", "UTC");
    // The PDF writer keeps its fonts in hashes: a fixed seed writes them in the same
    // order on every run.
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const bool kitaboo = args.size() == 3 && args.at(1) == QLatin1String("--kitaboo");
    if (kitaboo)
        args.removeAt(1);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1String("--"))) {
        err << "usage: pgr-samplebook [--kitaboo] <book folder>\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (folder.exists() && !folder.isEmpty()) {
        err << "samplebook: " << folder.absolutePath() << " is not empty; nothing written\n";
        return 1;
    }
    const bool written =
        kitaboo ? samplebook::writeKitabooBook(folder.absolutePath()) : samplebook::writeBook(folder.absolutePath());
    if (!written) {
        err << "samplebook: the book in " << folder.absolutePath() << " is incomplete\n";
        return 1;
    }
    return 0;
}
