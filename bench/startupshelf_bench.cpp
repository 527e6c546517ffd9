// Start-up with a teacher's shelf: the program started offline (runPagora, in a child
// process on a private data root) until the bookshelf's first frame, and on until the
// first page of the sample book's first unit is drawn (its card and its unit's
// thumbnail clicked as soon as they show). Once with the user's database holding the
// sample book alone, once with 200 books on the shelf, 50,000 annotations and 5,000
// sheet answers, after a first start of each that places the sample book (not
// counted). The teacher's data folder is kept as the filling left it: each round
// puts it back and starts the program on it twice, the first start after the filling
// and a following one, then starts it on the sample book alone.
//
//     bench_startupshelf [rounds]

#include "benchstats.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "library/booklistmodel.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "userdata/annotation.h"
#include "userdata/migrations.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {

using pgr::test::SampleBookFacts;

const QByteArray kShelfMarker = "Bookshelf: first frame rendered";
const QByteArray kPageMarker = "bench: first page drawn";
// Said with the books the shelf shows as the sample book's card is clicked.
const QByteArray kShelfBooks = "bench: books on the shelf: ";

bool itemShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

void clickItem(QQuickWidget* view, QQuickItem* item)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 4, item->height() / 2)).toPoint());
}

// The picture of the page on show is drawn at the view's size.
bool pageDrawn(PageView* view)
{
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
        if (picture && picture->zValue() == 0)
            return picture->pixmap().size() == view->zoomedSize() * view->renderScale();
    }
    return false;
}

// The road a reader takes to the first page, one look every few milliseconds: the
// book's card on the shelf, its first unit's thumbnail, the unit's first page.
class FirstPageRoad : public QObject
{
public:
    explicit FirstPageRoad(MainWindow& window) : m_window(window)
    {
        connect(&m_timer, &QTimer::timeout, this, &FirstPageRoad::step);
        m_timer.start(2);
    }

private:
    void step()
    {
        if (m_stage == 0) {
            auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
            QQuickItem* card = shelf && shelf->view()->rootObject()
                                   ? pgr::test::qmlItemNamed(shelf->view()->rootObject(),
                                                             QStringLiteral("book_") + SampleBookFacts::isbn())
                                   : nullptr;
            if (!itemShown(card))
                return;
            // The rows, and the last book read in the header row above them.
            const BookListModel* books = shelf->getModel();
            std::printf("%s%d\n", kShelfBooks.constData(), books->rowCount() + (books->lastBook() ? 1 : 0));
            std::fflush(stdout);
            clickItem(shelf->view(), card);
            m_unitId = pgr::Unit()
                           .findByPgrIdAndVolumeISBN(SampleBookFacts::units().value(0), SampleBookFacts::isbn())
                           .getId();
            m_stage = 1;
        } else if (m_stage == 1) {
            auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
            if (!chapters || m_window.pageStack()->currentWidget() != chapters || !chapters->view()->rootObject())
                return;
            QQuickItem* thumbnail = pgr::test::qmlItemNamed(chapters->view()->rootObject(),
                                                            QStringLiteral("thumbnail_%1Area").arg(m_unitId));
            if (!itemShown(thumbnail))
                return;
            clickItem(chapters->view(), thumbnail);
            m_stage = 2;
        } else {
            auto* reading = qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading));
            if (!reading || m_window.pageStack()->currentWidget() != reading)
                return;
            PageView* view = reading->pageView()->pageView();
            if (!view || view->getUnit().getId() != m_unitId || !pageDrawn(view))
                return;
            m_timer.stop();
            std::printf("%s\n", kPageMarker.constData());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
    }

    MainWindow& m_window;
    QTimer m_timer;
    int m_stage = 0;
    int m_unitId = 0;
};

// The child: the program itself, on the data root its environment names.
int runProgram(char* program)
{
    char verbose[] = "-V";
    char offline[] = "-O";
    char* arguments[] = {program, verbose, offline, nullptr};
    int count = 3;
    std::unique_ptr<FirstPageRoad> road;
    StartupSeams seams;
    seams.windowShown = [&road](MainWindow& window) { road = std::make_unique<FirstPageRoad>(window); };
    const int code = runPagora(count, arguments, seams);
    road.reset();
    return code;
}

// The child that fills the anonymous user's database of its data root: 199 books more
// on the shelf, 50,000 pen strokes over their pages and 5,000 sheet answers.
int fillDatabase(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QCoreApplication app(argc, argv);
    if (!pgr::openAndMigrateDb(QStringLiteral("anonymous"))) {
        std::fprintf(stderr, "cannot open the user database\n");
        return 1;
    }
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    QStringList isbns{SampleBookFacts::isbn()};
    for (int i = 1; i < 200; ++i) {
        // Apart from the sample books' ISBNs ("978880000...."), which these would replace.
        const QString isbn = QStringLiteral("97889%1").arg(i, 8, 10, QLatin1Char('0'));
        pgr::Volume volume;
        volume.setIsbn(isbn);
        volume.setTitle(QStringLiteral("Volume di prova %1").arg(i));
        volume.setAuthor(QStringLiteral("Autore %1").arg(i % 37));
        volume.setIsHidden(false);
        volume.setBookFormat(QStringLiteral("pagora"));
        if (!volume.save()) {
            std::fprintf(stderr, "cannot store a book\n");
            return 1;
        }
        isbns << isbn;
    }
    for (int i = 0; i < 50'000; ++i) {
        QList<QPointF> points;
        for (int p = 0; p < 30; ++p)
            points << QPointF(40 + p * 6, 60 + (i + p) % 400);
        pgr::Annotation record;
        record.setPgrId(pgr::Model::newPgrId());
        record.setAnnotationType(QStringLiteral("pen"));
        record.setVolumeIsbn(isbns.at(i % isbns.size()));
        record.setUnitPgrId(QStringLiteral("unit-%1").arg(i % 12));
        record.setRef(QStringLiteral("page-%1").arg(i % 300));
        record.setPoints(points);
        record.setColor(QStringLiteral("cc0000"));
        record.setLineType(QStringLiteral("smooth"));
        record.save();
    }
    for (int i = 0; i < 5'000; ++i) {
        pgr::SheetAnswer answer;
        answer.setPgrId(pgr::Model::newPgrId());
        answer.setSheetPgrId(QStringLiteral("sheet-%1").arg(i % 400));
        answer.setParentPgrId(QStringLiteral("field-%1").arg(i));
        answer.setType(QStringLiteral("input"));
        answer.setUserAnswer(QStringLiteral("risposta %1").arg(i));
        answer.setVolumeIsbn(isbns.at(i % isbns.size()));
        answer.setUnitPgrId(QStringLiteral("unit-%1").arg(i % 12));
        answer.save();
    }
    bool stored = db.commit();
    for (const auto& [table, rows] : {std::pair{"ZVOLUME", 200}, {"ZANNOTATION", 50'000}, {"ZSHEETANSWER", 5'000}}) {
        QSqlQuery count(db);
        const int found =
            count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) && count.next()
                ? count.value(0).toInt()
                : -1;
        if (found < rows) {
            std::fprintf(stderr, "%s holds %d rows, not %d\n", table, found, rows);
            stored = false;
        }
    }
    pgr::DbConfig::getInstance()->close();
    return stored ? 0 : 1;
}

struct Times
{
    qint64 shelf = -1;
    qint64 page = -1;
    int books = -1; // on the shelf
};

// One start of the program on `root`: milliseconds to each marker line. What the
// program wrote until then shows no engine's error.
Times start(const pgr::test::ChildRoot& root)
{
    QProcessEnvironment env = root.environment();
    env.insert(QStringLiteral("PGR_BENCH_CHILD"), QStringLiteral("program"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {});
    Times times;
    QByteArray seen;
    QByteArray errors;
    while (clock.elapsed() < 120000 && process.state() != QProcess::NotRunning && times.page < 0) {
        process.waitForReadyRead(20);
        seen += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        if (times.shelf < 0 && seen.contains(kShelfMarker))
            times.shelf = clock.elapsed();
        if (times.page < 0 && seen.contains(kPageMarker))
            times.page = clock.elapsed();
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    for (const QByteArray& line : bench::engineErrorLines(seen + '\n' + errors))
        bench::check(false, "the program says \"%s\"", line.constData());
    const qsizetype books = seen.indexOf(kShelfBooks);
    if (books >= 0)
        times.books = seen.mid(books + kShelfBooks.size()).split('\n').value(0).toInt();
    return times;
}

bool runChild(const pgr::test::ChildRoot& root, const char* mode)
{
    QProcessEnvironment env = root.environment();
    env.insert(QStringLiteral("PGR_BENCH_CHILD"), QLatin1String(mode));
    const pgr::test::ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {}, env);
    return bench::check(run.exitCode == 0, "%s: %s", mode, qPrintable(run.err));
}

// Puts the folder `saved` back as `folder`, as it was when saved.
bool restoreFolder(const QString& saved, const QString& folder)
{
    return QDir(folder).removeRecursively() && copyRecursively(saved, folder, false);
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray child = qgetenv("PGR_BENCH_CHILD");
    if (child == "program")
        return runProgram(argv[0]);
    if (child == "fill")
        return fillDatabase(argc, argv);

    QCoreApplication app(argc, argv);
    bench::watchLog();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    pgr::test::ChildRoot empty, teacher;
    for (const pgr::test::ChildRoot* root : {&empty, &teacher}) {
        if (pgr::test::placeSampleBookInLocal(root->workingDir()).isEmpty())
            return bench::fail("cannot place the sample book");
        // The first start places the book on the shelf.
        if (start(*root).page < 0)
            return bench::fail("the first start did not reach the first page");
    }
    QElapsedTimer filling;
    filling.start();
    if (!runChild(teacher, "fill"))
        return bench::finish();
    bench::print("teacher's database filled in %.1f s\n", filling.elapsed() / 1000.0);
    // The teacher's data as the filling left it, put back before each first start.
    const QString teacherData = QDir(teacher.path()).filePath(QStringLiteral("data"));
    const QTemporaryDir saved;
    const QString savedData = QDir(saved.path()).filePath(QStringLiteral("data"));
    if (!saved.isValid() || !copyRecursively(teacherData, savedData, false))
        return bench::fail("cannot keep the filled data folder");

    QList<double> emptyShelf, emptyPage, teacherShelf, teacherPage, firstShelf, firstPage;
    for (int round = 0; round < rounds; ++round) {
        if (!restoreFolder(savedData, teacherData))
            return bench::fail("round %d: cannot put back the filled data folder", round);
        const Times f = start(teacher);
        const Times t = start(teacher);
        const Times e = start(empty);
        if (e.shelf < 0 || e.page < 0 || t.shelf < 0 || t.page < 0 || f.shelf < 0 || f.page < 0)
            return bench::fail("round %d: a start did not reach the first page", round);
        // The teacher's shelf shows the 200 books, the other the sample book alone.
        bench::check(t.books == 200 && f.books == 200 && e.books == 1,
                     "round %d: the shelves showed %d, %d and %d books, not 200, 200 and 1", round, t.books, f.books,
                     e.books);
        emptyShelf << e.shelf;
        emptyPage << e.page;
        teacherShelf << t.shelf;
        teacherPage << t.page;
        firstShelf << f.shelf;
        firstPage << f.page;
        bench::print("round %d: shelf %lld / %lld / %lld ms, first page %lld / %lld / %lld ms (sample book alone / "
                     "teacher's / teacher's first start after the filling)\n",
                     round, e.shelf, t.shelf, f.shelf, e.page, t.page, f.page);
    }
    bench::print("teacher's shelf: 200 books, 50,000 annotations, 5,000 sheet answers; %d rounds (medians)\n", rounds);
    bench::figure("teacher's shelf: start to the shelf's first frame (ref: the sample book alone)",
                  bench::median(teacherShelf), bench::median(emptyShelf), bench::ratioAtMost(1.5),
                  bench::medianRatio(teacherShelf, emptyShelf));
    bench::figure("teacher's shelf: start to a unit's first page (ref: the sample book alone)",
                  bench::median(teacherPage), bench::median(emptyPage), bench::ratioAtMost(1.5),
                  bench::medianRatio(teacherPage, emptyPage));
    bench::figure("teacher's shelf: first start after the filling to the shelf's first frame (ref: the following "
                  "starts)",
                  bench::median(firstShelf), bench::median(teacherShelf), bench::ratioAtMost(1.5),
                  bench::medianRatio(firstShelf, teacherShelf));
    bench::figure("teacher's shelf: first start after the filling to a unit's first page (ref: the following "
                  "starts)",
                  bench::median(firstPage), bench::median(teacherPage), bench::ratioAtMost(1.5),
                  bench::medianRatio(firstPage, teacherPage));
    return bench::finish();
}
