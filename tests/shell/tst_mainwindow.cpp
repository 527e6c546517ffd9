// The main window's machinery on stand-in pages: building, wiring and releasing
// pages, the sync overlay with its watchdog, the page-cache menu, the overlays and
// the menus of the editions.

#include "account/apiv5manager.h"
#include "account/loginpagoraform.h"
#include "account/syncbridge.h"
#include "cloud/cloudsync.h"
#include "contentwindows/contentwidget.h"
#include "dialogs/modalmanager.h"
#include "events/ieventlistener.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/mainwindow.h"
#include "shell/pagebuilders.h"
#include "shell/windowseams.h"
#include "sync/dbsync.h"
#include "tests/shell/shellfixture.h"
#include "tests/shell/standinpages.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/testsupport.h"

#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

QStringList& pageEvents()
{
    static QStringList events;
    return events;
}

// The routing signals of a stand-in page that reach the main window.
int listeners(QObject* page)
{
    const pgr::test::StandInState* standIn = pgr::test::standInState(page);
    return standIn->receiversOf(SIGNAL(bookshelfRequested())) + standIn->receiversOf(SIGNAL(bookSelected(int))) +
           standIn->receiversOf(SIGNAL(chapterSelected(int, QString)));
}

// A content window that answers the close request 3 s after it came, as a map
// that first asks the user does.
class LateWindow : public ContentWidget
{
    Q_OBJECT

public:
    using ContentWidget::ContentWidget;
    int closeRequests = 0;

    void saveContentAndCloseWidget() override
    {
        ++closeRequests;
        QTimer::singleShot(3000, Qt::PreciseTimer, this, [this] { Q_EMIT contentSaved(); });
    }
};

// Stand-ins of every page of the stack: the calls the main window makes, recorded.
void registerStandIns()
{
    pgr::test::installStandInPages(
        [](const QObject* page, const QString& call) { pageEvents() << call + QLatin1Char(' ') + page->objectName(); });
}

class RecordingListener : public analytics::IEventListener
{
public:
    void stopApp() override { events << QStringLiteral("stopApp"); }
    void favoriteEvent(const QString& isbn, bool status) override
    {
        events << QStringLiteral("favoriteEvent %1 %2").arg(isbn).arg(status);
    }
    QStringList events;
};

void forgetSetting(const QString& key)
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    query.prepare(QStringLiteral("DELETE FROM ZCONFIG WHERE ZKEY = :KEY"));
    query.bindValue(QStringLiteral(":KEY"), key);
    QVERIFY(query.exec());
}

QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QMenu* cacheMenu(MainWindow& window)
{
    for (QAction* action : window.toolsMenu()->actions()) {
        if (action->menu() && action->text() == QLatin1String("Precaricamento pagine"))
            return action->menu();
    }
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        pgr::test::setupShellGlobals();
    }

    void init()
    {
        registerStandIns();
        pageEvents().clear();
        Globals::dvdMode = false;
        Globals::apiManager->setOnline(true);
        MainWindow::setCpuArchitectureForTests(QString());
        forgetSetting(QStringLiteral("page_cache_max_size"));
    }

    void bookshelfOnlyAtStart()
    {
        MainWindow window;
        QCOMPARE(window.pageStack()->count(), 1);
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QVERIFY(window.page(PageKind::Bookshelf));
        for (PageKind kind : {PageKind::Chapters, PageKind::Reading, PageKind::Kitaboo})
            QVERIFY(!window.page(kind));
        // The loopback server is published.
        QVERIFY(Globals::getInstance()->serverAddress().port() > 0);
    }

    // The end of a cloud-state load (loaded or ended half-way) has every page built draw
    // again what it shows of the user's data at once; so has the reset of the cloud.
    void endOfACloudLoadRedrawsThePages()
    {
        MainWindow window;
        for (PageKind kind : {PageKind::Reading, PageKind::Boards, PageKind::Kitaboo})
            QVERIFY(window.initPage(kind));
        QStringList expected;
        for (PageKind kind : {PageKind::Bookshelf, PageKind::Reading, PageKind::Boards, PageKind::Kitaboo})
            expected << QStringLiteral("reloadUserData ") + window.page(kind)->objectName();
        expected.sort();
        const auto reloads = [] {
            QStringList calls = pageEvents().filter(QStringLiteral("reloadUserData"));
            calls.sort();
            return calls;
        };
        pageEvents().clear();
        Q_EMIT pgr::CloudSync::getInstance()->syncDownloadState();
        QCOMPARE(reloads(), expected);
        pageEvents().clear();
        window.on_refreshAfterCloudOperation();
        QCOMPARE(reloads(), expected);
        QVERIFY(pageEvents().contains(QStringLiteral("doRefresh ") + window.page(PageKind::Bookshelf)->objectName()));
    }

    void releasedReadingScreen()
    {
        MainWindow window;
        window.initMasterPage();
        QPointer<pgr::test::StandInReading> reading =
            qobject_cast<pgr::test::StandInReading*>(window.page(PageKind::Reading));
        QVERIFY(reading);
        QCOMPARE(window.pageStack()->indexOf(reading), 1);
        QVERIFY(listeners(reading) > 0);

        QElapsedTimer clock;
        clock.start();
        Q_EMIT reading->bookshelfRequested();
        // Out of the stack at once, torn down first, and reaching nobody.
        QVERIFY(!window.page(PageKind::Reading));
        QCOMPARE(window.pageStack()->indexOf(reading), -1);
        QCOMPARE(pageEvents(), QStringList{QStringLiteral("tearDown reading screen")});
        QCOMPARE(listeners(reading), 0);
        qint64 deletedAfter = -1;
        connect(reading.data(), &QObject::destroyed, this, [&] { deletedAfter = clock.elapsed(); });
        // Deleted about 2000 ms later (a busy machine only makes it later).
        QTRY_VERIFY_WITH_TIMEOUT(!reading, 10000);
        QVERIFY2(deletedAfter >= 1900, qPrintable(QString::number(deletedAfter)));
    }

    // A reading screen whose content window answers late is left once the window has
    // answered: it stays in the stack, on show, until then, and goes with the usual
    // delay of its release. A window that stays open (it declines) keeps it for good.
    void leavingAReadingScreenWaitsForALateWindow()
    {
        PageBuilders::set<PageKind::Reading>([](QWidget* parent, int) { return new MasterWidget(parent); });
        MainWindow window;
        window.initMasterPage();
        QPointer<MasterWidget> reading = qobject_cast<MasterWidget*>(window.page(PageKind::Reading));
        QVERIFY(reading);
        window.pageStack()->setCurrentWidget(reading);
        auto* late = new LateWindow(reading->contentStack());
        reading->contentStack()->stackedWidget()->addWidget(late);
        bool answered = false;
        connect(late, &ContentWidget::contentSaved, this, [&answered] { answered = true; });
        QElapsedTimer clock;
        clock.start();
        Q_EMIT reading->bookshelfRequested();
        QCOMPARE(late->closeRequests, 1);
        QCOMPARE(window.page(PageKind::Reading), reading.data());
        QCOMPARE(window.pageStack()->currentWidget(), reading.data());
        QTRY_VERIFY_WITH_TIMEOUT(!window.page(PageKind::Reading), 10000);
        QVERIFY(answered);
        QVERIFY(clock.elapsed() >= 3000);
        QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Bookshelf));
        QSignalSpy deleted(reading.data(), &QObject::destroyed);
        QVERIFY(deleted.wait(10000));

        // A window answering after the window itself went: nothing is left to switch.
        auto going = std::make_unique<MainWindow>();
        going->initMasterPage();
        QPointer<MasterWidget> screen = qobject_cast<MasterWidget*>(going->page(PageKind::Reading));
        QVERIFY(screen);
        auto* slow = new LateWindow(screen->contentStack());
        screen->contentStack()->stackedWidget()->addWidget(slow);
        Q_EMIT screen->bookshelfRequested();
        QCOMPARE(slow->closeRequests, 1);
        going.reset();
        QVERIFY(!screen);
    }

    void releaseRoutes()
    {
        MainWindow window;
        window.initThumbsPage();
        ThumbnailsPage* thumbs = window.pageOf<PageKind::Thumbnails>();
        QTest::ignoreMessage(QtWarningMsg, "no unit record 7");
        Q_EMIT thumbs->pageRequested(7, 3);
        QVERIFY(!window.page(PageKind::Thumbnails));

        window.initMasterPage();
        ReadingPage* reading = window.pageOf<PageKind::Reading>();
        QTest::ignoreMessage(QtWarningMsg, "no unit record 4");
        Q_EMIT reading->chapterSelected(4, QStringLiteral("p-1"));
        QCOMPARE(pageEvents(), (QStringList{QStringLiteral("cleanSearch reading screen"),
                                            QStringLiteral("tearDown reading screen")}));

        // The video page is not torn down before its bookshelf request (the route
        // then releases every page and shows a new bookshelf).
        window.initVideoPage();
        VideoPage* video = window.pageOf<PageKind::Video>();
        pageEvents().clear();
        Q_EMIT video->bookshelfRequested();
        QVERIFY(!pageEvents().contains(QStringLiteral("tearDown video page")));
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
    }

    void removePagesInOrder()
    {
        MainWindow window;
        for (PageKind kind :
             {PageKind::Thumbnails, PageKind::Reading, PageKind::Video, PageKind::Boards, PageKind::Chapters})
            QVERIFY(window.initPage(kind));
        QList<QWidget*> mirror;
        for (int i = 0; i < window.pageStack()->count(); ++i)
            mirror << window.pageStack()->widget(i);
        QStringList removed;
        connect(window.pageStack(), &QStackedWidget::widgetRemoved, this,
                [&](int index) { removed << mirror.takeAt(index)->objectName(); });
        window.removePagesFromStack();
        QCOMPARE(removed, (QStringList{QStringLiteral("boards page"), QStringLiteral("video page"),
                                       QStringLiteral("reading screen"), QStringLiteral("chapters page"),
                                       QStringLiteral("bookshelf"), QStringLiteral("page thumbnails")}));
        QCOMPARE(window.pageStack()->count(), 0);
    }

    void kindWithoutBuilder()
    {
        PageBuilders::unset(PageKind::Maps);
        MainWindow window;
        QTest::ignoreMessage(QtInfoMsg, "\"maps page\" : not available yet");
        QVERIFY(!window.initPage(PageKind::Maps));
        QCOMPARE(window.pageStack()->count(), 1);
    }

    void pageFactsReachAnalytics()
    {
        RecordingListener listener;
        Globals::setupEventListener(&listener);
        {
            MainWindow window;
            BookshelfPage* shelf = window.pageOf<PageKind::Bookshelf>();
            Q_EMIT shelf->favoriteChanged(QStringLiteral("978"), true);
            QCOMPARE(listener.events, QStringList{QStringLiteral("favoriteEvent 978 1")});
            // The synchroniser's end refreshes the bookshelf.
            pgr::DbSync::getInstance()->forceFinishedSignal();
            QVERIFY(pageEvents().contains(QStringLiteral("doRefresh bookshelf")));
        }
        listener.events.clear();
        Globals::dvdMode = true;
        {
            MainWindow window;
            BookshelfPage* shelf = window.pageOf<PageKind::Bookshelf>();
            Q_EMIT shelf->favoriteChanged(QStringLiteral("978"), true);
            QVERIFY(listener.events.isEmpty());
        }
        Globals::setupEventListener(nullptr);
    }

    void discEditionMenus()
    {
        {
            MainWindow window;
            QCOMPARE(actionTexts(window.findChild<QMenu*>(QStringLiteral("menuAppunti"))),
                     (QStringList{"Esporta", "Importa", "-", "Elimina tutti i dati"}));
            QVERIFY(actionTexts(window.toolsMenu()).contains(QStringLiteral("Reset completo della tua App Pagora")));
            QCOMPARE(window.findChild<QAction*>(QStringLiteral("pagora_info"))->text(),
                     QStringLiteral("Informazioni su PagoraX"));
        }
        Globals::dvdMode = true;
        MainWindow window;
        QCOMPARE(actionTexts(window.findChild<QMenu*>(QStringLiteral("menuAppunti"))),
                 (QStringList{"Esporta", "Importa", "-"}));
        QVERIFY(!actionTexts(window.toolsMenu()).contains(QStringLiteral("Reset completo della tua App Pagora")));
    }

    void pageCacheMenu_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("first start") << QString() << false << 6 << QStringLiteral("Elevato");
        QTest::newRow("disc edition") << QString() << true << 3 << QStringLiteral("Medio");
        QTest::newRow("stored 1") << QStringLiteral("1") << false << 1 << QStringLiteral("Ridotto");
        QTest::newRow("stored 4") << QStringLiteral("4") << false << 4 << QString();
        QTest::newRow("not a number") << QStringLiteral("many") << false << 0 << QString();
    }
    void pageCacheMenu()
    {
        QFETCH(QString, stored);
        QFETCH(bool, disc);
        QFETCH(int, size);
        QFETCH(QString, ticked);
        if (!stored.isEmpty())
            pgr::PgConfig::getInstance()->setConfig(QStringLiteral("page_cache_max_size"), stored);
        else
            forgetSetting(QStringLiteral("page_cache_max_size"));
        Globals::dvdMode = disc;
        MainWindow window;
        QCOMPARE(window.pageCacheSize(), size);
        QMenu* menu = cacheMenu(window);
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), (QStringList{"Ridotto", "Medio", "Elevato"}));
        for (QAction* action : menu->actions()) {
            QCOMPARE(action->isChecked(), action->text() == ticked);
            QCOMPARE(action->isEnabled(), action->text() != ticked);
        }
    }

    void pickingACacheSize()
    {
        forgetSetting(QStringLiteral("page_cache_max_size"));
        MainWindow window;
        QMenu* menu = cacheMenu(window);
        QSignalSpy changed(pgr::PgConfig::getInstance(), &pgr::PgConfig::pageCacheSizeChanged);
        menu->actions().at(0)->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 1);
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("page_cache_max_size"), QString()),
                 QStringLiteral("1"));
        QVERIFY(menu->actions().at(0)->isChecked());
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QVERIFY(menu->actions().at(1)->isEnabled());
        QVERIFY(menu->actions().at(2)->isEnabled());
        // The window keeps the size of its start for pages built later.
        QCOMPARE(window.pageCacheSize(), 6);
    }

    void noCacheMenuOnI386()
    {
        forgetSetting(QStringLiteral("page_cache_max_size"));
        MainWindow::setCpuArchitectureForTests(QStringLiteral("i386"));
        MainWindow window;
        QVERIFY(!cacheMenu(window));
        QCOMPARE(window.pageCacheSize(), 1);
    }

    void overlappingSyncsShareOneOverlay()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.resize(900, 700);
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        sync->forceStartSignal();
        QPointer<WaitLoadScreenProgress> overlay = window.waitOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->message(), QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
        QCOMPARE(overlay->size(), window.size());
        sync->forceStartSignal();
        QCOMPARE(window.waitOverlay(), overlay.data());
        QCOMPARE(window.findChildren<WaitLoadScreenProgress*>().size(), 1);
        sync->forceMessageChange(QStringLiteral("VERIFICA AGGIORNAMENTI"));
        QCOMPARE(overlay->message(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
        // Progress shows while the overlay is up.
        Q_EMIT sync->syncProgress(1, 2, 0);
        QCOMPARE(overlay->barWidth(), 195);
        window.on_SyncProgress(-1, 2);
        QCOMPARE(overlay->barWidth(), 195);

        sync->forceFinishedSignal();
        QVERIFY(window.waitOverlay());
        sync->forceFinishedSignal();
        QVERIFY(!window.waitOverlay());
        QTRY_VERIFY(!overlay);
        QCOMPARE(window.coveringCount(), 0);
        QVERIFY(!window.watchdogRunning());
        QVERIFY(answers.boxes.isEmpty());
    }

    // A work that covers the window alone may be offered a stop (a book's download): the
    // overlay's stop button gives it up (as the watchdog does) and uncovers the window,
    // without a box. Shared with another work, the overlay offers none; nor does a library
    // sync's own overlay, and a work that comes after the offer takes it back.
    void stopOfferedToAWorkAlone()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QSignalSpy givenUp(sync, &pgr::DbSync::syncGivenUp);
        sync->forceStartSignal();
        QVERIFY(window.waitOverlay());
        QVERIFY(!window.waitOverlay()->isStoppable());
        sync->forceStartSignal();
        sync->offerStop();
        QVERIFY(!window.waitOverlay()->isStoppable());
        sync->forceFinishedSignal();
        sync->forceFinishedSignal();
        QTRY_VERIFY(!window.waitOverlay());

        sync->forceStartSignal();
        sync->offerStop();
        QPointer<WaitLoadScreenProgress> overlay = window.waitOverlay();
        QVERIFY(overlay && overlay->isStoppable());
        auto* stop = overlay->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(stop && stop->isVisible());
        // Another work that comes meanwhile takes the offer back, and the stop with it.
        sync->forceStartSignal();
        QVERIFY(!overlay->isStoppable());
        sync->forceFinishedSignal();
        QCOMPARE(window.coveringCount(), 1);
        sync->offerStop();
        QVERIFY(overlay->isStoppable());
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(givenUp.count(), 1);
        QVERIFY(!window.waitOverlay());
        QTRY_VERIFY(!overlay);
        QCOMPARE(window.coveringCount(), 0);
        QVERIFY(!window.watchdogRunning());
        QVERIFY(answers.boxes.isEmpty());
    }

    void offlineInTheMiddleOfASync()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QSignalSpy finished(sync, &pgr::DbSync::syncFinished);
        sync->forceStartSignal();
        QVERIFY(window.waitOverlay());
        // Still online: nothing happens.
        Q_EMIT Globals::apiManager->onlineChanged();
        QVERIFY(window.waitOverlay());
        QCOMPARE(finished.count(), 0);

        Globals::apiManager->setOnline(false);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!window.waitOverlay());
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("showCustomError")});
        QCOMPARE(answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        // The watch is gone with the sync.
        Globals::apiManager->setOnline(true);
        Globals::apiManager->setOnline(false);
        QCOMPARE(answers.boxes.size(), 1);
    }

    void uncoveredTwiceStillShowsTheNextOverlay()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.deleteCoveringFrame();
        QCOMPARE(window.coveringCount(), 0);
        window.on_syncStarted(true);
        QVERIFY(window.waitOverlay());
        window.on_syncComplete();
        QVERIFY(!window.waitOverlay());
        QCOMPARE(window.coveringCount(), 0);
    }

    // A library sync that starts while a book's download covers the window (in the
    // background, as when the network comes back; with its overlay; a sign-in's) and ends
    // twice, as it does, clears only its own place: the download's overlay stays, with its
    // stop while nothing else covers the window, until the download's own end.
    void aLibrarySyncClearsOnlyItsOwnCover_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("in the background") << "background" << true;
        QTest::newRow("with its overlay") << "overlay" << false;
        QTest::newRow("a sign-in's") << "sign-in" << false;
    }
    void aLibrarySyncClearsOnlyItsOwnCover()
    {
        QFETCH(QString, start);
        QFETCH(bool, stoppable);
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        // The download, as the shelf starts it.
        sync->forceStartSignal();
        sync->offerStop();
        QPointer<WaitLoadScreenProgress> overlay = window.waitOverlay();
        QVERIFY(overlay && overlay->isStoppable());
        if (start == QLatin1String("background"))
            sync->refreshSync(false);
        else if (start == QLatin1String("overlay"))
            sync->refreshSync(true);
        else
            sync->loginSync();
        QCOMPARE(window.waitOverlay(), overlay.data());
        QCOMPARE(overlay->isStoppable(), stoppable);
        // Asked for again while it runs: still one place.
        sync->refreshSync(false);
        QCOMPARE(window.coveringCount(), stoppable ? 1 : 2);
        sync->operationFinished();
        sync->operationFinished();
        QCOMPARE(window.waitOverlay(), overlay.data());
        QCOMPARE(window.coveringCount(), 1);
        QVERIFY(window.watchdogRunning());
        sync->forceFinishedSignal();
        QTRY_VERIFY(!overlay);
        QCOMPARE(window.coveringCount(), 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    // The ends of works that nothing told started lower nothing: the library sync that a
    // stored sign-in runs at the start is announced by nobody and ends twice, a refresh
    // ends twice for its one start, a frame may be taken away twice. The count never goes
    // below zero, and the next work that covers the window alone (a book's download) is
    // offered its stop; nor does such an end take away an overlay it did not count.
    void endsThatNothingStartedLowerNothing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("the start's library sync") << QStringList{"end", "end"};
        QTest::newRow("a refresh") << QStringList{"start", "end", "end"};
        QTest::newRow("a sign-in and its library sync") << QStringList{"start", "end", "end", "end"};
        QTest::newRow("a frame taken away twice") << QStringList{"uncover", "uncover"};
        QTest::newRow("thumbnails, then a late end") << QStringList{"thumbs", "uncover", "uncover", "end"};
    }
    void endsThatNothingStartedLowerNothing()
    {
        QFETCH(QStringList, before);
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        for (const QString& step : std::as_const(before)) {
            if (step == QLatin1String("start"))
                window.on_syncStarted(true);
            else if (step == QLatin1String("end"))
                sync->forceFinishedSignal();
            else if (step == QLatin1String("uncover"))
                window.deleteCoveringFrame();
            else
                window.on_thumbGenerationStarted();
            QVERIFY2(window.coveringCount() >= 0, qPrintable(step));
        }
        QTRY_VERIFY(!window.waitOverlay());
        QCOMPARE(window.coveringCount(), 0);
        QVERIFY(!window.watchdogRunning());

        // A book's download, as the shelf starts it.
        sync->forceStartSignal();
        sync->offerStop();
        QPointer<WaitLoadScreenProgress> overlay = window.waitOverlay();
        QVERIFY(overlay);
        QCOMPARE(window.coveringCount(), 1);
        QVERIFY(overlay->isStoppable());
        auto* stop = overlay->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(stop && stop->isVisible());
        sync->forceFinishedSignal();
        QTRY_VERIFY(!overlay);
        QCOMPARE(window.coveringCount(), 0);

        // A media file's overlay counts nothing: an end that nothing started leaves it.
        window.on_loadingMessage(QStringLiteral("CARICAMENTO"));
        QVERIFY(window.waitOverlay());
        sync->forceFinishedSignal();
        QVERIFY(window.waitOverlay());
        window.on_downloadAborted();
        QTRY_VERIFY(!window.waitOverlay());
        QCOMPARE(window.coveringCount(), 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    void quietSyncPastTheWatchdog()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.setWatchdogInterval(150);
        window.on_syncStarted(false);
        QVERIFY(!window.waitOverlay());
        // Its progress does not re-arm the watchdog without an overlay.
        window.on_SyncProgress(1, 5);
        QTRY_COMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().operation, QStringLiteral("syncTimeout"));
        QCOMPARE(answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        QVERIFY(!window.watchdogRunning());
        QTest::qWait(400);
        QCOMPARE(answers.boxes.size(), 1);
        // The sync's own end, later, shows nothing more.
        window.on_syncComplete();
        QCOMPARE(answers.boxes.size(), 1);
    }

    // The watchdog waits on silence, not on time: bytes arriving on any request
    // start its interval again. When nothing arrives for a whole interval it warns
    // once, having given the covered work up first (nothing of it runs on behind
    // the box), and never again for that sync; a second work still covering the
    // window keeps it watching, and ends quietly with it.
    void watchdogWaitsOnSilence_data()
    {
        QTest::addColumn<int>("covering");
        QTest::newRow("one work") << 1;
        QTest::newRow("two works") << 2;
    }
    void watchdogWaitsOnSilence()
    {
        QFETCH(int, covering);
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        constexpr int interval = 300;
        window.setWatchdogInterval(interval);
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QStringList events;
        const QMetaObject::Connection givenUp = connect(sync, &pgr::DbSync::syncGivenUp, this, [&] {
            events << QStringLiteral("given up, %1 boxes").arg(answers.boxes.size());
        });
        const auto disconnectGivenUp = qScopeGuard([givenUp] { QObject::disconnect(givenUp); });
        for (int i = 0; i < covering; ++i)
            sync->forceStartSignal();
        QVERIFY(window.waitOverlay());
        // Bytes for three intervals: no box. They come from a timer of their own, not
        // between waits of the test: after a stall of the machine the event loop runs
        // the timer that was due first, the bytes', so the watchdog starts again
        // before it is looked at, as it would for bytes that did arrive.
        QTimer bytes;
        bytes.setTimerType(Qt::PreciseTimer);
        bytes.setInterval(interval / 4);
        connect(&bytes, &QTimer::timeout, this, [] { Q_EMIT Globals::apiManager->dataReceived(); });
        bytes.start();
        QTest::qWait(3 * interval);
        bytes.stop();
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(window.watchdogRunning());
        QVERIFY(window.waitOverlay());
        // Then nothing: one box, the work given up before it.
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 1, 10 * interval);
        QCOMPARE(answers.boxes.first().operation, QStringLiteral("syncTimeout"));
        QCOMPARE(events, QStringList{QStringLiteral("given up, 0 boxes")});
        if (covering > 1) {
            QVERIFY(window.watchdogRunning());
            QTRY_VERIFY_WITH_TIMEOUT(!window.watchdogRunning(), 10 * interval);
        }
        QVERIFY(!window.watchdogRunning());
        QTRY_VERIFY(!window.waitOverlay());
        // Bytes that come later re-arm nothing.
        Q_EMIT Globals::apiManager->dataReceived();
        QTest::qWait(2 * interval);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(events.size(), 1);
        QVERIFY(!window.watchdogRunning());
    }

    void quietSyncInTime()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.setWatchdogInterval(300);
        window.on_syncStarted(false);
        window.on_syncComplete();
        QVERIFY(!window.watchdogRunning());
        QTest::qWait(500);
        QVERIFY(answers.boxes.isEmpty());
    }

    // A sign-in that gets no answer ends with its own time-out (later than the
    // watchdog's interval, as in the program: 60 s against 30 s) and one box, its
    // own: the sync it started is no sync of a silent server, and ends with it.
    void signInWithoutAnswerOneBox()
    {
        pgr::test::ScriptedResponder answers;
        pgr::DbSync::getInstance()->installSyncBridge();
        // The bridge goes with the case, passed or failed: later cases find none.
        const auto bridge = qScopeGuard([] {
            SyncBridge::instance()->setHandlers({});
            QObject::disconnect(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinishedWithErrors,
                                SyncBridge::instance(), &SyncBridge::notifySyncFinishedWithErrors);
        });
        pgr::test::StandInServer server;
        pgr::test::installApiRoutes(server);
        server.answer("POST", QStringLiteral("/api/v5/sessions"), pgr::test::CannedAnswer::silence());
        ApiSettings settings;
        settings.mainRoot = server.url(QStringLiteral("/"));
        settings.fastRoot = server.url(QStringLiteral("/"));
        settings.pingUrl = server.url(QStringLiteral("/ping"));
        settings.transferTimeout = 900;
        ApiV5Manager api(settings);
        // Put back however the case ends, before `api` goes.
        const auto restore = qScopeGuard([shared = Globals::apiManager] { Globals::apiManager = shared; });
        Globals::apiManager = &api;
        {
            MainWindow window;
            window.setWatchdogInterval(300);
            LoginPagoraForm form(nullptr, &api);
            form.findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("mario@example.org"));
            form.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("pw"));
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("enterButton")), Qt::LeftButton);
            QVERIFY(window.watchdogRunning());
            QVERIFY(api.signInPending());
            QSignalSpy errors(&api, &ApiV5Manager::sessionError);
            QVERIFY(errors.wait(5000));
            QVERIFY(!api.signInPending());
            QCOMPARE(answers.operations(), QStringList{QStringLiteral("showCustomError")});
            QCOMPARE(answers.boxes.first().text, ApiV5Manager::CONNECTION_ERROR_MESSAGE);
            QVERIFY(!window.watchdogRunning());
            QVERIFY(!window.waitOverlay());
            QCOMPARE(answers.boxes.size(), 1);
        }
    }

    // A sign-in refused with a message whose markup names a picture outside or an
    // endless device (a server that lies, a proxy in between): the box shows the
    // message's words and reads nothing it names.
    void signInRefusedMessageReadsNothing_data() { pgr::test::addRefusedRows("message"); }
    void signInRefusedMessageReadsNothing()
    {
        QFETCH(QString, message);
        const pgr::test::HostilePictures pictures;
        message = pictures.named(message);
        pgr::test::StandInServer server;
        pgr::test::installApiRoutes(server);
        server.answer("POST", QStringLiteral("/api/v5/sessions"),
                      pgr::test::CannedAnswer::json(
                          QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                      {QStringLiteral("message"), message}},
                          401));
        ApiSettings settings;
        settings.mainRoot = server.url(QStringLiteral("/"));
        settings.fastRoot = server.url(QStringLiteral("/"));
        settings.pingUrl = server.url(QStringLiteral("/ping"));
        ApiV5Manager api(settings);
        const auto restore = qScopeGuard([shared = Globals::apiManager] { Globals::apiManager = shared; });
        Globals::apiManager = &api;
        MainWindow window;
        LoginPagoraForm form(nullptr, &api);
        form.findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("mario@example.org"));
        form.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("pw"));
        // The real box, as the user sees it: looked at and closed once it shows.
        QString shown;
        int red = -1;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || red >= 0)
                return;
            shown = box->text();
            red = pgr::test::redPixels(box->grab().toImage());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        look.start(20);
        QSignalSpy errors(&api, &ApiV5Manager::sessionError);
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("enterButton")), Qt::LeftButton);
        QTRY_VERIFY(red >= 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(red, 0);
        // What the box shows names nothing a view would read (its words may name anything).
        const QStringList outside = pgr::test::namedOutside(shown, QString());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(','))));
        QVERIFY(QTextDocumentFragment::fromHtml(shown).toPlainText().contains(QLatin1String("testo")));
    }

    void syncFinishedWithErrors()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        sync->forceStartSignal();
        Q_EMIT sync->syncFinishedWithErrors({QStringLiteral("http error 500")});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Ops, c'è un errore di collegamento con il server. Riprova più tardi."));
        // The overlay goes with the end that follows.
        QVERIFY(window.waitOverlay());
        sync->forceFinishedSignal();
        QVERIFY(!window.waitOverlay());
    }

    void refreshErrorEndsTheSync()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        sync->forceStartSignal();
        Q_EMIT sync->refreshLibraryRequested();
        Q_EMIT Globals::apiManager->booksError(QNetworkReply::ContentNotFoundError);
        QVERIFY(!window.waitOverlay());
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        // The watch is over: a later error shows nothing.
        Q_EMIT Globals::apiManager->metadataError(QNetworkReply::ContentNotFoundError);
        QCOMPARE(answers.boxes.size(), 1);
    }

    void thumbnailsAndMediaOverlays()
    {
        MainWindow window;
        window.initThumbsPage();
        ThumbnailsPage* thumbs = window.pageOf<PageKind::Thumbnails>();
        Q_EMIT thumbs->thumbGenerationStarted();
        QVERIFY(window.waitOverlay());
        QCOMPARE(window.waitOverlay()->message(), QStringLiteral("GENERAZIONE ANTEPRIME IN CORSO"));
        Q_EMIT thumbs->thumbGenerationProgress(1, 4);
        QCOMPARE(window.waitOverlay()->barWidth(), 97);
        Q_EMIT thumbs->thumbGenerationStopped();
        QVERIFY(!window.waitOverlay());

        window.on_loadingMessage(QStringLiteral("PREPARAZIONE DEL VIDEO"));
        QCOMPARE(window.waitOverlay()->message(), QStringLiteral("PREPARAZIONE DEL VIDEO"));
        window.on_downloadAborted();
        QVERIFY(!window.waitOverlay());
    }

    void overlaysFollowTheWindow()
    {
        MainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.on_syncStarted(true);
        auto* dialog = new QWidget(&window);
        window.coverWithOverlay(dialog);
        QCOMPARE(dialog->size(), QSize(800, 600));
        window.resize(1000, 750);
        QCOMPARE(window.waitOverlay()->size(), QSize(1000, 750));
        QCOMPARE(dialog->size(), QSize(1000, 750));
    }

    void clipConfirmationOnceInTwoSeconds()
    {
        MainWindow window;
        window.resize(800, 600);
        window.on_performClipAnimation();
        window.on_performClipAnimation();
        const QList<ModalManager*> frames = window.findChildren<ModalManager*>(QStringLiteral("clipConfirmation"));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first()->findChild<QLabel*>()->text(), QStringLiteral("CATTURA EFFETTUATA"));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<ModalManager*>(QStringLiteral("clipConfirmation")).isEmpty(),
                                 6000);
        // A new request after the end shows a new one.
        window.on_performClipAnimation();
        QCOMPARE(window.findChildren<ModalManager*>(QStringLiteral("clipConfirmation")).size(), 1);
    }

    void downloadOverlay()
    {
        MainWindow window;
        window.resize(800, 600);
        QVERIFY(window.initPage(PageKind::ContentStack));
        window.openModalManager();
        ModalManager* overlay = window.findChild<ModalManager*>();
        QVERIFY(overlay);
        QCOMPARE(overlay->size(), QSize(800, 600));
        overlay->downloadProgress(50);
        QCOMPARE(overlay->findChild<QFrame*>(QStringLiteral("progressbar"))->width(), 195);
        QVERIFY(overlay->findChild<QLabel*>(QStringLiteral("progressLabel"))->text().endsWith(QStringLiteral("50%")));
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("progressLabel"))->text(),
                 QStringLiteral("SCARICAMENTO CONTENUTI IN CORSO 50%"));

        // Stop: the downloads stop and the content stack goes.
        QPointer<ModalManager> guard(overlay);
        Q_EMIT overlay->stopButton_clicked();
        QCOMPARE(pageEvents(), QStringList{QStringLiteral("stopDownload content stack")});
        QVERIFY(!window.page(PageKind::ContentStack));
        QTRY_VERIFY(!guard);
    }

    void signingOutEmptiesTheShelf()
    {
        MainWindow window;
        Q_EMIT Globals::apiManager->userSessionChanged();
        QVERIFY(pageEvents().contains(QStringLiteral("clearContent bookshelf")));
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("actionTotalReset"))->isVisible());
    }

    void closingSendsTheStopEvent()
    {
        RecordingListener listener;
        Globals::setupEventListener(&listener);
        MainWindow window;
        window.show();
        window.close();
        QTRY_COMPARE(listener.events, QStringList{QStringLiteral("stopApp")});
        Globals::setupEventListener(nullptr);
    }

    void discEditionClose()
    {
        Globals::dvdMode = true;
        const QDir temporary = pgr::ResourceManager().getPagoraTempFolder();
        QVERIFY(QDir().mkpath(temporary.absoluteFilePath(QStringLiteral("maps"))));
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.show();

        // "Si" without a written export (its file dialog cancelled) asks again; "No"
        // then removes the folder.
        int exports = 0;
        QString exportTo;
        WindowSeams::setSaveChooser([&](QWidget*, const QString&, const QString&) {
            ++exports;
            return exportTo;
        });
        answers.answerNext(QMessageBox::Yes);
        answers.answerNext(QMessageBox::No);
        window.close();
        QCOMPARE(answers.operations(),
                 (QStringList{QStringLiteral("askSaveBeforeClose"), QStringLiteral("askSaveBeforeClose")}));
        QCOMPARE(exports, 1);
        QVERIFY(!temporary.exists());

        // "Si" with a written export removes it and closes.
        QVERIFY(QDir().mkpath(temporary.absolutePath()));
        QTemporaryDir files;
        exportTo = files.filePath(QStringLiteral("annotazioni"));
        MainWindow second;
        second.show();
        answers.answerNext(QMessageBox::Yes);
        QVERIFY(second.close());
        QCOMPARE(exports, 2);
        QVERIFY(QFileInfo(files.filePath(QStringLiteral("annotazioni.pgd"))).size() > 0);
        QVERIFY(!temporary.exists());
        WindowSeams::setSaveChooser({});
    }

    void cleanupTestCase() { Globals::dvdMode = false; }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
