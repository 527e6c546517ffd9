// Speed of the Kitaboo page on the fixture book, in a window of 1280 x 800:
// - a turn to a spread already in the cache and loaded, until the view has painted
//   it (a synchronous repaint of the view's viewport), in milliseconds;
// - a turn to a page not cached yet, until the page app reports it laid out
//   (domChanged), next to a fresh QWebEngineView loading the same XHTML file from
//   the same loopback server until its load finishes. Each round runs ours and the
//   reference one right after the other; the figure is the median of the ratios.
//
// Usage: bench_kitaboo [rounds]

#include "benchstats.h"
#include "foundation/globals.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/pagorahttpserver.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "web/serverreach.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

namespace {

// Runs the event loop until `spy` has a signal or 20 s passed; false on the timeout.
bool waitFor(QSignalSpy& spy)
{
    return !spy.isEmpty() || spy.wait(20000);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 15;

    pgr::test::TempUser user;
    if (!user.opened() || !pgr::test::installKitabooFixture())
        return 1;
    Library library;
    Globals::library = &library;
    library.generateBooks();
    Book* book = library.getBook(pgr::test::KitabooFixtureFacts::isbn());
    if (!book || !pgr::test::installWebAppPage(QStringLiteral("kitaboo")))
        return 1;
    library.setCurrentBook(book);
    PagoraHttpServer server;
    if (!server.listen())
        return 1;
    Globals::getInstance()->setInternalServerAddress(server.url().adjusted(QUrl::RemovePort).toString(), server.port());
    Chapter* unit = book->chapters().at(0);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    QList<double> turns;
    QList<double> cold;
    QList<double> reference;
    for (int round = 0; round < rounds; ++round) {
        // A cold page: a new page on its own, its first spread until laid out.
        auto* page = new KitabooPageWidget(&window);
        page->setGeometry(0, 0, 1280, 800);
        page->show();
        page->setMaxCachedPages(1);
        QSignalSpy laidOut(page, &KitabooPageWidget::pageDomChanged);
        QElapsedTimer timer;
        timer.start();
        page->setup(unit->unitID(), 1);
        if (!waitFor(laidOut))
            return 2;
        cold << timer.nsecsElapsed() / 1e6;

        // The same page file in a plain web view from the same server.
        {
            QWebEngineView plain;
            plain.resize(1083, 722);
            plain.show();
            QSignalSpy loaded(&plain, &QWebEngineView::loadFinished);
            pgr::web::reachWholeServer(plain.page());
            timer.restart();
            plain.load(Globals::resolveInternalUrl(unit->documentAbsolutePath(true).first +
                                                   QStringLiteral("/page0001.xhtml")));
            if (!waitFor(loaded))
                return 2;
            reference << timer.nsecsElapsed() / 1e6;
        }

        // Prepared: both spreads loaded, then back and forth.
        page->cachePageSizeChanged(6);
        laidOut.clear();
        QTest::mouseClick(page->navigation()->nextPageButton(), Qt::LeftButton);
        while (laidOut.size() < 1)
            if (!laidOut.wait(20000))
                return 2;
        QTest::qWait(200);
        for (int turn = 0; turn < 4; ++turn) {
            QPushButton* button =
                turn % 2 == 0 ? page->navigation()->prevPageButton() : page->navigation()->nextPageButton();
            timer.restart();
            QTest::mouseClick(button, Qt::LeftButton);
            page->graphicsView()->viewport()->repaint();
            turns << timer.nsecsElapsed() / 1e6;
        }
        page->tearDown();
        delete page;
        QTest::qWait(50);
    }
    std::printf("kitaboo: turn to a prepared spread until painted: median %.2f ms (best %.2f ms, %lld turns)\n",
                bench::median(turns), bench::best(turns), static_cast<long long>(turns.size()));
    std::printf("kitaboo: cold spread until laid out %.1f ms, plain web view load %.1f ms: median ratio %.2f\n",
                bench::median(cold), bench::median(reference), bench::medianRatio(cold, reference));
    bench::figure("Kitaboo turn to a prepared spread until painted", bench::median(turns), 0, bench::below(16));
    bench::figure("Kitaboo cold spread until laid out (ref: plain web view)", bench::median(cold),
                  bench::median(reference), bench::ratioAtMost(1.2), bench::medianRatio(cold, reference));
    Globals::library = nullptr;
    return 0;
}
