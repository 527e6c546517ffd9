// Bookshelf filtering speed: the real Library and BookListModel over 1,000
// generated books, the bookshelf page's view loaded offscreen. Times a search
// keystroke (the filtering pass that runs after the pause), a subject change and
// orderBy for each order code, for the model alone and until the grid has drawn
// the new rows, beside a plain std::sort and QString::contains pass over the same
// titles in the same run.
//
//     bench_bookshelf [rounds]

#include "account/apiv5manager.h"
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
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const char* benchSubjects[] = {"Matematica", "Italiano", "Storia", "Geografia", "Scienze", "Inglese", "Arte", "Musica"};
const char* benchLevels[] = {"Primaria", "Medie", "Superiori"};

double benchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

// Milliseconds of `change`, and until the view has drawn a frame after it.
QPair<double, double> benchTime(QmlBookshelf& page, const std::function<void()>& change)
{
    QQuickWindow* window = page.view()->quickWindow();
    bool drawn = false;
    QElapsedTimer clock;
    const QMetaObject::Connection frames =
        QObject::connect(window, &QQuickWindow::afterRendering, window, [&drawn] { drawn = true; }, Qt::DirectConnection);
    clock.start();
    change();
    const double model = clock.nsecsElapsed() / 1e6;
    page.view()->update();
    while (!drawn && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double view = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(frames);
    return {model, view};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTextStream out(stdout);

    pgr::test::TempUser user;
    pgr::test::setupShellGlobals();
    Globals::apiManager->setOnline(false);

    QStringList titles;
    QVariantList metadata;
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    for (int i = 0; i < 1000; ++i) {
        const QString isbn = QStringLiteral("97888%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString title = QStringLiteral("%1 %2 volume %3").arg(QLatin1String(benchSubjects[i % 8]))
                                  .arg(QLatin1String(benchLevels[i % 3]))
                                  .arg(i);
        titles << title;
        pgr::Volume volume;
        volume.setIsbn(isbn);
        volume.setTitle(title);
        volume.setAuthor(QStringLiteral("Autore %1").arg(i % 37));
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

    QmlBookshelf page;
    page.resize(1280, 800);
    page.show();
    BookListModel* model = page.getModel();
    model->setSearchDelay(0);
    // Let the first frames and the covers settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QList<double> refSort, refSearch, searchModel, searchView, subjectModel, subjectView;
    QList<double> orderModel[5], orderView[5];
    const QStringList searches = {QStringLiteral("mat"), QStringLiteral("stor"), QStringLiteral("volume 9")};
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
        Q_UNUSED(hits);

        // The pass that runs once the pause after a keystroke is over.
        model->setStringFilter(QString());
        auto search = benchTime(page, [&] {
            model->setStringFilter(word);
            model->applyFilter();
        });
        searchModel << search.first;
        searchView << search.second;
        model->setStringFilter(QString());
        model->applyFilter();

        const QStringList subject{QStringLiteral("%1!%2").arg(QLatin1String(benchSubjects[round % 8]),
                                                              QLatin1String(benchLevels[round % 3]))};
        auto topics = benchTime(page, [&] { model->on_topicFilterChanged(subject); });
        subjectModel << topics.first;
        subjectView << topics.second;
        model->on_topicFilterChanged({QStringLiteral("Tutte le materie!")});

        for (int code = 0; code < 5; ++code) {
            auto order = benchTime(page, [&] { model->orderBy(code); });
            orderModel[code] << order.first;
            orderView[code] << order.second;
        }
    }

    const double reference = benchMedian(refSort) + benchMedian(refSearch);
    auto line = [&](const QString& name, const QList<double>& m, const QList<double>& v) {
        out << name << ": model " << QString::number(benchMedian(m), 'f', 2) << " ms, grid drawn "
            << QString::number(benchMedian(v), 'f', 2) << " ms (" << QString::number(benchMedian(m) / reference, 'f', 1)
            << "x the plain sort and search)\n";
    };
    out << "books: " << Globals::library->length() << ", rounds: " << rounds << "\n";
    out << "plain std::sort of 1000 titles: " << QString::number(benchMedian(refSort), 'f', 3)
        << " ms, QString::contains pass: " << QString::number(benchMedian(refSearch), 'f', 3) << " ms\n";
    line(QStringLiteral("search keystroke"), searchModel, searchView);
    line(QStringLiteral("subject change"), subjectModel, subjectView);
    for (int code = 0; code < 5; ++code)
        line(QStringLiteral("orderBy(%1)").arg(code), orderModel[code], orderView[code]);
    out << "aim: under one frame (16 ms) a keystroke\n";
    return 0;
}
