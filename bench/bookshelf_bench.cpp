// Bookshelf filtering speed: the real Library and BookListModel over 1,000
// generated books, the bookshelf page's view loaded offscreen. Times a search
// keystroke (the filtering pass that runs after the pause), a narrower search,
// the search cleared, a subject change and orderBy for each order code: on a
// model of its own that no view shows ("model alone"), on the page's model until
// its filter run ends ("with the view", the view's immediate reaction included)
// and until the grid has drawn the new rows; beside a plain std::sort and
// QString::contains pass over the same titles, and a frame of the unchanged
// shelf, in the same run. Every change starts from a settled view: the state is
// restored and drawn between changes, and what the view still had to do (covers
// arriving) is done before the next one.
//
//     bench_bookshelf [rounds]

#include "account/apiv5manager.h"
#include "benchstats.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "library/booklistmodel.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "shell/qmlbookshelf.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const char* benchSubjects[] = {"Matematica", "Italiano", "Storia", "Geografia", "Scienze", "Inglese", "Arte", "Musica"};
const char* benchLevels[] = {"Primaria", "Medie", "Superiori"};

struct BenchFigures
{
    QList<double> alone, call, drawn;
};

// Runs the event loop until `done` holds (at most five seconds).
void benchSpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs `change` on `model` and waits for its filter run to end. Returns the
// milliseconds from the start of the work until the run ended and, when the page
// shows the model, until the view drew a frame after it. The work starts with
// the change, or for a search when the pause is over: its timer emits
// searchFilterChanged(QString) first, and the clock starts there.
QPair<double, double> benchRun(QmlBookshelf* page, BookListModel* model, const std::function<void()>& change)
{
    bool ended = false;
    bool drawn = false;
    double endedAt = 0;
    QElapsedTimer clock;
    const QMetaObject::Connection search = QObject::connect(
        model, qOverload<QString>(&BookListModel::searchFilterChanged), model, [&clock] { clock.start(); });
    const QMetaObject::Connection end = QObject::connect(model, &BookListModel::endSearch, model, [&] {
        ended = true;
        endedAt = clock.nsecsElapsed() / 1e6;
    });
    QMetaObject::Connection frames;
    if (page) {
        QQuickWindow* window = page->view()->quickWindow();
        frames = QObject::connect(
            window, &QQuickWindow::afterRendering, window, [&drawn] { drawn = true; }, Qt::DirectConnection);
    }
    clock.start();
    change();
    benchSpinUntil([&] { return ended; });
    if (page) {
        page->view()->update();
        benchSpinUntil([&] { return drawn; });
    }
    const double total = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(search);
    QObject::disconnect(end);
    QObject::disconnect(frames);
    if (!bench::check(ended, "a filter run never ended") || (page && !bench::check(drawn, "the grid was never drawn")))
        return {-1, -1};
    return {endedAt, total};
}

// Milliseconds until the view has drawn a frame of the unchanged shelf.
double benchFrame(QmlBookshelf& page)
{
    QQuickWindow* window = page.view()->quickWindow();
    bool drawn = false;
    const QMetaObject::Connection frames = QObject::connect(
        window, &QQuickWindow::afterRendering, window, [&drawn] { drawn = true; }, Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    window->update();
    benchSpinUntil([&] { return drawn; });
    QObject::disconnect(frames);
    return bench::check(drawn, "the unchanged shelf was never drawn") ? clock.nsecsElapsed() / 1e6 : -1;
}

// Lets the view finish what the last change started (covers arriving, say), so
// that none of it is counted in the next change.
void benchSettle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The same change on the model no view shows, then on the page's model; both end with
// the same rows, `rows` of them when given (what the change should leave).
void benchChange(QmlBookshelf& page, BookListModel& alone, BenchFigures& figures,
                 const std::function<void(BookListModel*)>& change, const char* what, int rows = -1)
{
    benchSettle();
    figures.alone << benchRun(nullptr, &alone, [&] { change(&alone); }).first;
    benchSettle();
    const QPair<double, double> shown = benchRun(&page, page.getModel(), [&] { change(page.getModel()); });
    figures.call << shown.first;
    figures.drawn << shown.second;
    const int aloneRows = alone.rowCount();
    const int pageRows = page.getModel()->rowCount();
    bench::check(aloneRows == pageRows && aloneRows > 0 && (rows < 0 || aloneRows == rows),
                 "%s: %d books alone, %d on the shelf, %d meant", what, aloneRows, pageRows, rows);
}

// Brings both models back to a state and lets the view draw it, untimed.
void benchRestore(QmlBookshelf& page, BookListModel& alone, const std::function<void(BookListModel*)>& change)
{
    benchRun(nullptr, &alone, [&] { change(&alone); });
    benchRun(&page, page.getModel(), [&] { change(page.getModel()); });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::watchLog();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    pgr::test::TempUser user;
    if (!user.opened())
        return bench::fail("cannot open a user database");
    pgr::test::setupShellGlobals();
    Globals::apiManager->setOnline(false);

    QStringList titles;
    QStringList authors;
    QVariantList metadata;
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    for (int i = 0; i < 1000; ++i) {
        const QString isbn = QStringLiteral("97888%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString title = QStringLiteral("%1 %2 volume %3")
                                  .arg(QLatin1String(benchSubjects[i % 8]))
                                  .arg(QLatin1String(benchLevels[i % 3]))
                                  .arg(i);
        titles << title;
        authors << QStringLiteral("Autore %1").arg(i % 37);
        pgr::Volume volume;
        volume.setIsbn(isbn);
        volume.setTitle(title);
        volume.setAuthor(authors.last());
        volume.setIsHidden(false);
        volume.setBookFormat(QStringLiteral("pagora"));
        volume.save();
        metadata << QVariantMap{{QStringLiteral("isbn"), isbn},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("topic"), QLatin1String(benchSubjects[i % 8])},
                                {QStringLiteral("level"), QLatin1String(benchLevels[i % 3])},
                                {QStringLiteral("publish_timestamp"), 1000 + i}};
    }
    db.commit();
    Globals::apiManager->parseMetadata({{QStringLiteral("books"), metadata}});
    Globals::library->generateBooks();
    if (Globals::library->length() != 1000)
        return bench::fail("the library holds %d books, not 1,000", Globals::library->length());
    // The books a search finds: every word of it in the title or the author (the words
    // searched are too short or not digits, so no ISBN matches them).
    const auto found = [&titles, &authors](const QString& text) {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int books = 0;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            books += std::all_of(words.begin(), words.end(),
                                 [&](const QString& word) {
                                     return titles.at(i).contains(word, Qt::CaseInsensitive) ||
                                            authors.at(i).contains(word, Qt::CaseInsensitive);
                                 })
                         ? 1
                         : 0;
        }
        return books;
    };

    QmlBookshelf page;
    page.resize(1280, 800);
    page.show();
    BookListModel* model = page.getModel();
    model->setSearchDelay(0);
    BookListModel alone(nullptr, Globals::library);
    alone.setSearchDelay(0);
    // Let the first frames and the covers settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // refFrame: a frame of the unchanged shelf, the drawing every "grid drawn" figure holds.
    QList<double> refSort, refSearch, refFrame;
    BenchFigures search, narrow, cleared, subject, order[5];
    const QStringList searches = {QStringLiteral("mat"), QStringLiteral("stor"), QStringLiteral("volume 9")};
    const auto setSearch = [](const QString& text) { return [text](BookListModel* m) { m->setStringFilter(text); }; };
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        QStringList sorted = titles;
        std::sort(sorted.begin(), sorted.end());
        refSort << clock.nsecsElapsed() / 1e6;
        clock.restart();
        int hits = 0;
        const QString word = searches.at(round % searches.size());
        for (const QString& title : std::as_const(titles))
            hits += title.contains(word, Qt::CaseInsensitive) ? 1 : 0;
        refSearch << clock.nsecsElapsed() / 1e6;

        benchSettle();
        refFrame << benchFrame(page);

        // The third character typed into the empty field, then a word more that
        // narrows the list, then the field emptied: each the pass that runs once
        // the pause after the typing is over.
        bench::check(hits > 0, "no title holds \"%s\"", qPrintable(word));
        benchChange(page, alone, search, setSearch(word), "search", found(word));
        benchChange(page, alone, narrow, setSearch(word + QStringLiteral(" 1")), "narrowed search",
                    found(word + QStringLiteral(" 1")));
        benchChange(page, alone, cleared, setSearch(QString()), "search cleared", 1000);

        const QStringList subjects{QStringLiteral("%1!%2").arg(QLatin1String(benchSubjects[round % 8]),
                                                               QLatin1String(benchLevels[round % 3]))};
        benchChange(
            page, alone, subject, [&](BookListModel* m) { m->on_topicFilterChanged(subjects); }, "subject change");
        benchRestore(page, alone,
                     [](BookListModel* m) { m->on_topicFilterChanged({QStringLiteral("Tutte le materie!")}); });

        for (int code = 0; code < 5; ++code)
            benchChange(
                page, alone, order[code], [code](BookListModel* m) { m->orderBy(code); }, "order", 1000);
    }

    const double reference = bench::median(refSort) + bench::median(refSearch);
    auto line = [&](const char* name, const BenchFigures& f) {
        const double alone = bench::median(f.alone);
        bench::print("%s: model alone %.2f ms, with the view %.2f ms, grid drawn %.2f ms (model %.1fx the plain sort "
                     "and search)\n",
                     name, alone, bench::median(f.call), bench::median(f.drawn), alone / reference);
    };
    bench::print("books: %d, rounds: %d\n", Globals::library->length(), rounds);
    bench::print("plain std::sort of 1000 titles: %.3f ms, QString::contains pass: %.3f ms\n", bench::median(refSort),
                 bench::median(refSearch));
    bench::print("a frame of the unchanged shelf: %.2f ms\n", bench::median(refFrame));
    line("search keystroke", search);
    line("search narrowed by a word", narrow);
    line("search cleared", cleared);
    line("subject change", subject);
    for (int code = 0; code < 5; ++code)
        line(QByteArray("orderBy(" + QByteArray::number(code) + ')').constData(), order[code]);
    bench::print("aim: under one frame (16 ms) a keystroke\n");
    bench::figure("search keystroke over 1,000 books, grid drawn (ref: plain sort and search)",
                  bench::median(search.drawn), reference, bench::below(16));
    return bench::finish();
}
