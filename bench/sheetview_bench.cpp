// Speed of opening an exercise sheet: the fixture's main sheet (tests/data/sheets) opened
// in a sheet view until its page, as Qt Pdf renders it, shows with its fields drawn and
// wired, next to a raw Qt Pdf load and render of that page at the same size in the same
// round. Before each round the view shows another sheet, so every round opens afresh.
// The same rounds run again once 20,000 answers of other sheets are stored, as a student
// who has answered many sheets keeps them (no aim: the figure shows the sheet's answers
// found without reading every stored one).
//
// Usage: bench_sheetview [runs]
// Instruction counts of the measured parts: see instructioncount.h.

#include "benchstats.h"
#include "content/contentreference.h"
#include "eventwait.h"
#include "foundation/dbconfig.h"
#include "instructioncount.h"
#include "sheetitems/sheetitemrows.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QLocale>
#include <QPdfDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

class BenchSheetView : public SheetView
{
public:
    // The page picture on show, or null before the first page.
    const QGraphicsPixmapItem* page() const { return pageImage; }
};

// Waits until the page picture differs from `before` and the sheet's fields are there.
bool waitForSheet(BenchSheetView& view, qint64 before)
{
    return bench::waitUntil(
        [&] {
            const QGraphicsPixmapItem* page = view.page();
            const bool pageShown =
                page && !page->pixmap().isNull() && page->pixmap().cacheKey() != before && page->pixmap().width() > 100;
            return pageShown && view.getController() && view.getController()->hasCheckboxes();
        },
        20000);
}

// The times of one set of rounds.
struct Rounds
{
    QList<double> opened;
    QList<double> openCalls;
    QList<double> raw;
};

constexpr int kOtherAnswers = 20000;

// The view shows the main sheet: its eight tick boxes (the other sheets of the fixture
// have none of them), all drawn.
bool showsMainSheet(BenchSheetView& view, const char* part)
{
    const QMap<QString, pgr::SheetTickBox*> boxes =
        view.getController() ? view.getController()->getCheckBox() : QMap<QString, pgr::SheetTickBox*>();
    int mainBoxes = 0;
    for (int n = 1; n <= 8; ++n)
        mainBoxes += boxes.contains(QStringLiteral("f1000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    return bench::check(mainBoxes == 8 && boxes.size() == 8,
                        "%s: the sheet shown has %lld tick boxes, %d of the main sheet's 8", part,
                        static_cast<long long>(boxes.size()), mainBoxes);
}

// Stores `count` answers of other sheets, as the items of many sheets answered before.
bool storeOtherAnswers(int count)
{
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    if (!db.transaction())
        return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO ZSHEETANSWER (ZPGRID, ZSHEETPGRID, ZUSERANSWER, ZFLAGS, ZUNITPGRID, "
                                  "ZTYPE, ZPARENTPGRID, ZVOLUMEISBN, ZLASTUPDATE, ZCREATED) "
                                  "VALUES (?, ?, 'risposta', 'U', ?, 'input', '', '9788800000031', "
                                  "'2026-12-01T10:00:00', '2026-12-01T10:00:00')"));
    for (int i = 0; i < count; ++i) {
        insert.addBindValue(QStringLiteral("item-%1").arg(i));
        insert.addBindValue(QStringLiteral("sheet-%1").arg(i / 20));
        insert.addBindValue(QStringLiteral("unit-%1").arg(i / 400));
        if (!insert.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::watchLog();
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 11;

    pgr::test::TempUser user;
    pgr::test::SheetFixture fixture;
    if (!user.opened() || !fixture.install())
        return bench::fail("cannot install the sheet fixture");
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
    pgr::installSheetItemRows();
    const QString pdf = fixture.unitFolder() + QStringLiteral("/doc/sfondo.pdf");

    BenchSheetView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(700, 990);
    view.show();

    const QString sheet = pgr::test::SheetFixture::mainSheet();
    const auto measure = [&](const char* part, int rounds, Rounds& out) {
        for (int round = 0; round < rounds; ++round) {
            view.openSheet(fixture.unit, pgr::test::SheetFixture::hiddenTextsSheet(), pgr::PageInfo());
            QCoreApplication::processEvents();
            // The objects the view gave up (the sheets' controllers, the documents'
            // plugins) go, as the program's event loop deletes them; without a running
            // loop Qt keeps them to the end.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qint64 before = view.page() ? view.page()->pixmap().cacheKey() : 0;

            QElapsedTimer clock;
            bench::CountedPart openedPart(part);
            clock.start();
            const bool sheetOpened = view.openSheet(fixture.unit, sheet, pgr::PageInfo());
            out.openCalls << clock.nsecsElapsed() / 1e6;
            if (!bench::check(sheetOpened && waitForSheet(view, before), "the main sheet did not show (%s)", part))
                return false;
            out.opened << clock.nsecsElapsed() / 1e6;
            openedPart.finish();
            if (!showsMainSheet(view, part))
                return false;
            const QSize size = view.page()->pixmap().size();

            bench::CountedPart rawPart("raw");
            clock.restart();
            QPdfDocument document;
            document.load(pdf);
            const QImage image = document.render(0, size);
            out.raw << clock.nsecsElapsed() / 1e6;
            rawPart.finish();
            if (!bench::check(!image.isNull() && image.size() == size, "Qt Pdf rendered nothing at %dx%d", size.width(),
                              size.height()))
                return false;
        }
        return true;
    };

    Rounds alone;
    if (!measure("opened", runs, alone))
        return bench::finish();
    bench::print("sheet opened, page and fields shown: median %.1f ms\n", bench::median(alone.opened));
    bench::print("  of which openSheet() itself:     median %.1f ms\n", bench::median(alone.openCalls));
    bench::print("raw Qt Pdf load and render:         median %.1f ms\n", bench::median(alone.raw));
    bench::print("ratio (median of paired rounds):    %.2f\n", bench::medianRatio(alone.opened, alone.raw));
    bench::figure("sheet opened, page and fields shown (ref: raw load and render)", bench::median(alone.opened),
                  bench::median(alone.raw), bench::ratioAtMost(1.3), bench::medianRatio(alone.opened, alone.raw));

    // A student who has answered many sheets: the sheet's own answers are found among
    // thousands of others.
    if (!storeOtherAnswers(kOtherAnswers))
        return bench::fail("cannot store the other sheets' answers");
    Rounds crowded;
    if (!measure("opened among other answers", runs, crowded))
        return bench::finish();
    bench::print("among %d stored answers of other sheets: median %.1f ms (raw %.1f ms)\n", kOtherAnswers,
                 bench::median(crowded.opened), bench::median(crowded.raw));
    const QByteArray crowdedName =
        QStringLiteral("sheet opened among %1 other stored answers (ref: raw load and render)")
            .arg(QLocale(QLocale::English).toString(kOtherAnswers))
            .toUtf8();
    bench::figure(crowdedName.constData(), bench::median(crowded.opened), bench::median(crowded.raw), {},
                  bench::medianRatio(crowded.opened, crowded.raw));
    return bench::finish();
}
