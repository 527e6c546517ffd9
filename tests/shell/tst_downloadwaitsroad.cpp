// The waits of a download in the real program: runPagora() runs in a child process
// of this test on a private data root, its REST client pointed at the stand-in of
// the publisher's API (started inside the child), signed in through the form.
//  - A book whose server sends its description slowly, for longer than the wait
//    overlay's watchdog: no failure box while the bytes come, its progress shown,
//    the book opening at the end. One whose server sends nothing: one box when the
//    watchdog runs out, the download given up there, the user menu open at once, and
//    no second box when the transfer's own time-out comes. One stopped with the overlay's
//    stop button: gone at once, no box, the book as it was.
//  - The program's own start of a user who signed in at an earlier start (the
//    stored sign-in resumed, the library's sync it runs): a book whose server sends
//    its description slowly offers the overlay's stop, which stops it. A library sync
//    in the background during the slow download leaves its overlay and stop on show.
//  - A unit whose archive the server refuses (403), after which the fresh sign-in is
//    refused too (an expired session): the download ends, the user is asked in one
//    box to sign in again, and the user menu and the sign-out work at once.
// The watchdog's 30 000 ms are shortened for the child (MainWindow's seam), so that
// the road does not wait for them.

#include "account/apiv5manager.h"
#include "account/syncbridge.h"
#include "catalog/volume.h"
#include "download/bookdownloader.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "sync/dbsync.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standinsamplebook.h"
#include "tests/support/standinserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::CannedAnswer;
using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;
using pgr::test::ServedSampleBook;
using pgr::test::StandInBooks;
using pgr::test::StandInServer;
namespace standinapi = pgr::test::standinapi;

namespace {

// The child's watchdog: the program's 30 000 ms, shortened.
constexpr int waitsRoadWatchdog = 2000;
// How long a step of the road may take on a loaded machine (a wait ends as soon as
// its condition holds).
constexpr int waitsRoadWait = 30000;

// ---- The child side -----------------------------------------------------------

QmlBookshelf* waitsShelf(MainWindow& window)
{
    return qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
}
ChaptersViewQml* waitsChapters(MainWindow& window)
{
    return qobject_cast<ChaptersViewQml*>(window.page(PageKind::Chapters));
}
bool waitsChaptersShown(MainWindow& window)
{
    return waitsChapters(window) && window.pageStack()->currentWidget() == waitsChapters(window);
}
Book* waitsBook()
{
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
    return volumes.isEmpty() || !Globals::library ? nullptr : Globals::library->getBook(volumes.first().getId());
}
// No download of the user runs: the user menu may open and the user sign out.
bool waitsNothingRuns()
{
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    return !sync->isWorking() && !sync->registryWorking() && !pgr::DbWork::downloadsRunning();
}
// Clicks the book's card on the shelf.
bool waitsClickCard(MainWindow& window)
{
    QmlBookshelf* shelf = waitsShelf(window);
    QQuickItem* card =
        shelf ? qmlItemNamed(shelf->view()->rootObject(), QStringLiteral("book_") + SampleBookFacts::isbn()) : nullptr;
    if (!roadItemShown(card))
        return false;
    QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                      card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
    return true;
}
// The user menu opens from the left bar of `page`, with no refusal; then it closes.
void waitsUserMenuOpens(MainWindow& window, QWidget* page, pgr::test::ScriptedResponder& answers)
{
    const qsizetype boxes = answers.boxes.size();
    FlipbarQml* menu = pgr::test::openUserMenu(window, page);
    QVERIFY2(menu, qPrintable(answers.operations().join(QLatin1Char(' '))));
    QCOMPARE(answers.boxes.size(), boxes);
    menu->doClose();
    QTRY_VERIFY(!menu->isVisible());
}

// Signed in through the form, the shelf showing the book the server lists, nothing
// covering it.
void waitsSignedInOnTheShelf(MainWindow& window)
{
    window.resize(1280, 800);
    window.setWatchdogInterval(waitsRoadWatchdog);
    QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), waitsRoadWait);
    pgr::test::signInThroughForm();
    QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, waitsRoadWait);
    QTRY_VERIFY_WITH_TIMEOUT(waitsBook() && !waitsBook()->awaitingForSync(), waitsRoadWait);
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
    QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(waitsShelf(window)->view()->rootObject(),
                                                        QStringLiteral("book_") + SampleBookFacts::isbn())),
                             waitsRoadWait);
    // Nothing covers the window: nothing is counted as covering it either.
    QCOMPARE(window.coveringCount(), 0);
}

// The description of the book comes slowly; the user presses the overlay's stop: the
// download stops at once, without a box, the book is as it was (still to download), the
// shelf is free and the user menu opens. Nothing of it comes back later.
void waitsStopTheSlowDownload(MainWindow& window, StandInBooks& books, pgr::test::ScriptedResponder& answers,
                              const QString& picture)
{
    const QString description = QStringLiteral("volume.xml");
    books.trickle(SampleBookFacts::isbn(), description, 64, waitsRoadWatchdog / 4);
    QVERIFY(waitsClickCard(window));
    QPushButton* stop = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(window.waitOverlay() &&
                                 (stop = window.waitOverlay()->findChild<QPushButton*>(QStringLiteral("stopButton"))) &&
                                 stop->isVisible(),
                             waitsRoadWait);
    QCOMPARE(window.waitOverlay()->message(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
    QTRY_VERIFY_WITH_TIMEOUT(window.waitOverlay()->barWidth() > 0, waitsRoadWait);
    pgr::test::keepWindowPicture(window, picture);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
    QCOMPARE(answers.operations(), QStringList());
    QVERIFY(!waitsShelf(window)->bookActionPending());
    QCOMPARE(window.pageStack()->currentWidget(), waitsShelf(window));
    QVERIFY(BookDownloader::needToDownload(waitsBook()->volume()));
    waitsUserMenuOpens(window, waitsShelf(window), answers);
    QTest::qWait(2 * waitsRoadWatchdog);
    QCOMPARE(answers.operations(), QStringList());
    QCOMPARE(window.pageStack()->currentWidget(), waitsShelf(window));
    QCOMPARE(window.coveringCount(), 0);
    books.clearSwitches(SampleBookFacts::isbn(), description);
}

// The first start signs mario in through the form and ends, as the user closes the
// program; the next is the program's own start of a user signed in.
class SignInSteps : public QObject
{
    Q_OBJECT

public:
    explicit SignInSteps(MainWindow& window) : m_window(window) {}

private:
    MainWindow& m_window;

private Q_SLOTS:
    void signedIn() { waitsSignedInOnTheShelf(m_window); }
};

class ResumedStartSteps : public QObject
{
    Q_OBJECT

public:
    ResumedStartSteps(MainWindow& window, StandInServer& api, StandInBooks& books,
                      pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_books(books), m_answers(answers),
          m_librarySynced(pgr::DbSync::getInstance(), &pgr::DbSync::syncLibraryComplete)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    StandInBooks& m_books;
    pgr::test::ScriptedResponder& m_answers;
    // The library's sync that the resumed sign-in runs: the steps are made on the first
    // turn of the event loop, before the start's first request has its answer.
    QSignalSpy m_librarySynced;

private Q_SLOTS:
    // mario's stored sign-in is resumed at the start, without a form, and the library's
    // sync it runs ends: the shelf shows the book and nothing covers the window.
    void initTestCase()
    {
        m_window.resize(1280, 800);
        m_window.setWatchdogInterval(waitsRoadWatchdog);
        QCOMPARE(Globals::apiManager->lastUser(), standinapi::userName);
        QTRY_VERIFY_WITH_TIMEOUT(m_librarySynced.count() > 0, waitsRoadWait);
        QVERIFY(m_api.count("GET", QStringLiteral("/api/v5/books")) > 0);
        QVERIFY(Globals::apiManager->userIsLoggedIn());
        QVERIFY(!pgr::test::signInForm() || !pgr::test::signInForm()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(waitsBook() && !waitsBook()->awaitingForSync(), waitsRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(waitsShelf(m_window)->view()->rootObject(),
                                                            QStringLiteral("book_") + SampleBookFacts::isbn())),
                                 waitsRoadWait);
        QCOMPARE(m_window.coveringCount(), 0);
        QCOMPARE(m_answers.operations(), QStringList());
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    void slowServerStoppedByTheUser()
    {
        waitsStopTheSlowDownload(m_window, m_books, m_answers,
                                 QStringLiteral("downloadwaitsroad_resumed_stop_offered"));
    }

    // The description comes a byte at a time, until the road lets it end; while it comes,
    // the library sync that the program runs when the network comes back starts in the
    // background and ends (both of its ends). The download's overlay and its stop stay
    // for the whole download, over the card: a click where the card is meets the
    // overlay, and the book is asked for once.
    void backgroundSyncDuringADownload()
    {
        const QString description = QStringLiteral("volume.xml");
        const QString isbn = SampleBookFacts::isbn();
        m_books.pace(isbn, description, waitsRoadWatchdog / 8);
        const int asked = m_books.requestCount(isbn, description);
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        const int synced = int(m_librarySynced.count());
        QVERIFY(waitsClickCard(m_window));
        QPointer<WaitLoadScreenProgress> overlay;
        QTRY_VERIFY_WITH_TIMEOUT(m_books.requestCount(isbn, description) > asked &&
                                     (overlay = m_window.waitOverlay()) && overlay->isStoppable(),
                                 waitsRoadWait);
        auto* stop = overlay->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(stop && stop->isVisible());
        // What the user sees after every start and end the synchroniser announces, and
        // as the overlay goes, while the download runs.
        QStringList faults;
        QObject watch;
        const auto look = [&](const QString& when) {
            if (!waitsShelf(m_window)->bookActionPending())
                return;
            if (!overlay || m_window.waitOverlay() != overlay)
                faults << QStringLiteral("no overlay after ") + when;
            else if (!overlay->isStoppable() || !stop->isVisible())
                faults << QStringLiteral("no stop after ") + when;
        };
        connect(sync, &pgr::DbSync::syncStarted, &watch, [&] { look(QStringLiteral("a start")); });
        connect(sync, &pgr::DbSync::syncFinished, &watch, [&] { look(QStringLiteral("an end")); });
        connect(overlay.data(), &QObject::destroyed, &watch, [&] { look(QStringLiteral("the overlay went")); });
        SyncBridge::instance()->refreshSync(false);
        QTRY_VERIFY_WITH_TIMEOUT(m_librarySynced.count() > synced, waitsRoadWait);
        QVERIFY2(waitsShelf(m_window)->bookActionPending(), "the download ended before the sync did");
        look(QStringLiteral("the sync"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // Where the card shows, the overlay takes the click.
        QQuickItem* card = qmlItemNamed(waitsShelf(m_window)->view()->rootObject(), QStringLiteral("book_") + isbn);
        QVERIFY(card);
        const QPoint at = waitsShelf(m_window)->view()->mapTo(
            &m_window, card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        QWidget* under = m_window.childAt(at);
        QVERIFY2(overlay && under && (under == overlay || overlay->isAncestorOf(under)),
                 under ? under->metaObject()->className() : "nothing");
        QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        QVERIFY(waitsShelf(m_window)->bookActionPending());
        m_books.releasePaced();
        QTRY_VERIFY_WITH_TIMEOUT(waitsChaptersShown(m_window) || !m_answers.boxes.isEmpty(), waitsRoadWait);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(m_answers.operations(), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
        QCOMPARE(m_books.requestCount(isbn, description), asked + 1);
        QVERIFY(!BookDownloader::needToDownload(waitsBook()->volume()));
        QCOMPARE(m_window.coveringCount(), 0);
        m_books.clearSwitches(isbn, description);
    }
};

class SlowServerSteps : public QObject
{
    Q_OBJECT

public:
    SlowServerSteps(MainWindow& window, StandInBooks& books, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_books(books), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    StandInBooks& m_books;
    pgr::test::ScriptedResponder& m_answers;
    const QString m_description = QStringLiteral("volume.xml");

private Q_SLOTS:
    void initTestCase() { waitsSignedInOnTheShelf(m_window); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    // The server takes the request of the description and sends nothing: when the
    // watchdog runs out, one box; the download stops there, the shelf is free and
    // the user menu opens at once; the request's own time-out, later, adds nothing.
    void silentServerGetsOneBox()
    {
        const int transferTimeout = Globals::apiManager->settings().transferTimeout;
        Globals::apiManager->setTransferTimeout(2 * waitsRoadWatchdog);
        m_books.holdOnce(SampleBookFacts::isbn(), m_description);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitsClickCard(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.waitOverlay(), waitsRoadWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, waitsRoadWait);
        QCOMPARE(m_answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        QVERIFY2(clock.elapsed() >= waitsRoadWatchdog - 100, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay(), waitsRoadWait);
        QVERIFY(waitsNothingRuns());
        QVERIFY(!waitsShelf(m_window)->bookActionPending());
        waitsUserMenuOpens(m_window, waitsShelf(m_window), m_answers);
        // Past the request's time-out and another watchdog's interval: still one box.
        QTest::qWait(3 * waitsRoadWatchdog);
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("syncTimeout")});
        QVERIFY(waitsNothingRuns());
        QCOMPARE(m_window.pageStack()->currentWidget(), waitsShelf(m_window));
        QVERIFY(BookDownloader::needToDownload(waitsBook()->volume()));
        m_answers.boxes.clear();
        Globals::apiManager->setTransferTimeout(transferTimeout);
    }

    // The server sends the description slowly: the overlay's stop button, as a unit's
    // download has, stops the import at once, without a box.
    void slowServerStoppedByTheUser()
    {
        waitsStopTheSlowDownload(m_window, m_books, m_answers, QStringLiteral("downloadwaitsroad_stop_offered"));
    }

    // The server sends the description slowly, for more than twice the watchdog's
    // interval: no box while the bytes come, the overlay showing how far it has
    // come, and the book's chapters at the end.
    void slowServerGetsNoBox()
    {
        m_books.trickle(SampleBookFacts::isbn(), m_description, 16, waitsRoadWatchdog / 4);
        QList<int> bar;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [this, &bar] {
            WaitLoadScreenProgress* overlay = m_window.waitOverlay();
            if (!overlay)
                return;
            // The first time the bar shows some progress, as the user sees it.
            if (overlay->barWidth() > 0 && std::none_of(bar.cbegin(), bar.cend(), [](int width) { return width > 0; }))
                pgr::test::keepWindowPicture(m_window, QStringLiteral("downloadwaitsroad_slow_progress"));
            bar << overlay->barWidth();
        });
        watch.start(50);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitsClickCard(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(waitsChaptersShown(m_window) || !m_answers.boxes.isEmpty(), waitsRoadWait);
        watch.stop();
        QCOMPARE(m_answers.operations(), QStringList());
        QVERIFY2(clock.elapsed() > 2 * waitsRoadWatchdog, qPrintable(QString::number(clock.elapsed())));
        // The bar grew while the description came.
        QVERIFY(!bar.isEmpty());
        QVERIFY2(*std::max_element(bar.cbegin(), bar.cend()) > 0, "no progress shown");
        pgr::test::keepWindowPicture(m_window, QStringLiteral("downloadwaitsroad_slow_book"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
        QVERIFY(!BookDownloader::needToDownload(waitsBook()->volume()));
        QCOMPARE(m_answers.operations(), QStringList());
        m_books.clearSwitches(SampleBookFacts::isbn(), m_description);
    }
};

class RefusedSessionSteps : public QObject
{
    Q_OBJECT

public:
    RefusedSessionSteps(MainWindow& window, StandInServer& api, StandInBooks& books,
                        pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_books(books), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    StandInBooks& m_books;
    pgr::test::ScriptedResponder& m_answers;

    Chapter* unit() const
    {
        Book* book = waitsBook();
        return book ? book->chapter(SampleBookFacts::units().first()) : nullptr;
    }
    bool clickChapters(const QString& name) const
    {
        ChaptersViewQml* page = waitsChapters(m_window);
        QQuickItem* item = page ? qmlItemNamed(page->view()->rootObject(), name) : nullptr;
        if (!roadItemShown(item))
            return false;
        QTest::mouseClick(page->view(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        waitsSignedInOnTheShelf(m_window);
        // The book's description, and its chapters on show.
        QVERIFY(waitsClickCard(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(waitsChaptersShown(m_window), waitsRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && waitsNothingRuns(), waitsRoadWait);
        QVERIFY(unit());
        QCOMPARE(m_answers.operations(), QStringList());
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    // The unit's archive is refused once (403); the sign-in it asks for anew is
    // refused too (users/me 401: the session expired). The download ends, one box asks
    // the user to sign in again (no second one says the download failed), and nothing
    // keeps the user menu closed: it opens at once, and its logout signs the user out.
    void refusedArchiveAndExpiredSession()
    {
        const QString base = ServedSampleBook::archiveName(0, QStringLiteral("base"));
        m_books.refuseOnce(SampleBookFacts::isbn(), base);
        m_api.answer("GET", QStringLiteral("/api/v5/users/me"),
                     CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")},
                                                    {QStringLiteral("message"), QStringLiteral("Sessione scaduta")}},
                                        401));
        const int asked = m_api.count("GET", QStringLiteral("/api/v5/users/me"));
        QVERIFY(clickChapters(QStringLiteral("downloadOverlay_%1Area").arg(unit()->unitID())));
        QTRY_VERIFY_WITH_TIMEOUT(m_api.count("GET", QStringLiteral("/api/v5/users/me")) > asked, waitsRoadWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, waitsRoadWait);
        QCOMPARE(m_answers.boxes.first().text, ApiV5Manager::SESSION_EXPIRED_MESSAGE);
        QTRY_VERIFY_WITH_TIMEOUT(!unit()->downloading(), waitsRoadWait);
        QVERIFY(!unit()->ready());
        QVERIFY(waitsNothingRuns());
        // One box: the download's end adds none of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay(), waitsRoadWait);
        QCOMPARE(m_answers.boxes.size(), 1);
        QCOMPARE(m_books.requestCount(SampleBookFacts::isbn(), base), 1);
        m_answers.boxes.clear();

        // The user menu and its logout, at once.
        FlipbarQml* menu = pgr::test::openUserMenu(m_window, waitsChapters(m_window));
        QVERIFY2(menu, qPrintable(m_answers.operations().join(QLatin1Char(' '))));
        QCOMPARE(m_answers.boxes.size(), 0);
        QTRY_VERIFY(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("logoutArea"))));
        m_answers.answerNext(QMessageBox::Yes); // sign out
        m_answers.answerNext(QMessageBox::No);  // keeping the user's contents
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("logoutArea")));
        QTRY_COMPARE_WITH_TIMEOUT(Globals::apiManager->lastUser(), QStringLiteral("anonymous"), waitsRoadWait);
        QCOMPARE(m_answers.boxes.size(), 2);
        m_answers.boxes.clear();
    }
};

int runChild(char** argv)
{
    // argv: program --child <slow|refused|signin|resumed>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const QByteArray road = argv[2];
    pgr::test::ScriptedResponder answers;
    std::unique_ptr<StandInServer> api;
    std::unique_ptr<StandInBooks> books;
    std::unique_ptr<ServedSampleBook> served;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [&api, &books, &served] {
        api = std::make_unique<StandInServer>();
        pgr::test::installApiRoutes(*api);
        books = std::make_unique<StandInBooks>(*api);
        served = std::make_unique<ServedSampleBook>(*api, *books);
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api->url(QStringLiteral("/"));
        settings.fastRoot = api->url(QStringLiteral("/"));
        settings.pingUrl = api->url(QStringLiteral("/ping"));
        return settings;
    };
    seams.windowShown = [&answers, &api, &books, road, argv](MainWindow& window) {
        int failures = 1;
        char* testArgs[] = {argv[0], nullptr};
        if (road == "slow") {
            SlowServerSteps steps(window, *books, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else if (road == "signin") {
            SignInSteps steps(window);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else if (road == "resumed") {
            ResumedStartSteps steps(window, *api, *books, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else {
            RefusedSessionSteps steps(window, *api, *books, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    const int code = pgr::test::runProgramChild(programArgc, argv, seams);
    served.reset();
    books.reset();
    api.reset();
    return code;
}

} // namespace

// ---- The parent side ------------------------------------------------------------

class TestDownloadWaitsRoad : public QObject
{
    Q_OBJECT

    static bool ended(const ChildRoot& root, const char* road)
    {
        const ChildRun run =
            pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--child"), QLatin1String(road)}, root.environment());
        return pgr::test::childPassed(run);
    }

private Q_SLOTS:
    void slowAndSilentServers()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(root, "slow"), "the road of the slow and silent servers failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }

    // A user signed in at an earlier start: the program's own start resumes the sign-in
    // and syncs the library, and the slow download of a book offers its stop.
    void stopOfferedAfterTheProgramsOwnStart()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(root, "signin"), "the start that signs in failed");
        QVERIFY2(ended(root, "resumed"), "the road of the start signed in failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
        QVERIFY(!root.log().contains(standinapi::token));
    }

    void refusedArchiveAndExpiredSession()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(root, "refused"), "the road of the refused session failed");
        QVERIFY(!root.log().contains(standinapi::token));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestDownloadWaitsRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadwaitsroad.moc"
