// The user menu with its lists, sign-out and cloud tab, and the dialogs it opens
// over the window (new cloud state, the two resets), over the sample book with
// the REST API and its cloud endpoints stood in.

#include "account/session.h"
#include "catalog/user.h"
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/developermode.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptersviewmodel.h"
#include "panels/flipbarqml.h"
#include "panels/newstatewidget.h"
#include "panels/resetdialogs.h"
#include "panels/usermenuhost.h"
#include "panelsfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/standincloud.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/map.h"
#include "userdata/migrations.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest/qtestspontaneevent.h>

using namespace pgr::test;

namespace {

// The session id that init() gives the API session just before the sign-in.
const QString kMenuToken = QStringLiteral("T-usermenu-91ab-secret");

// The window that hosts the menu: it records what the menu asks of it.
class MenuHost : public QMainWindow, public UserMenuHost
{
public:
    // One entry for each request, in the order they arrive. Tests compare the whole list, so an
    // extra call or a wrong order fails as well as a missing one. A call openPageFromMenu(3, 7, 2)
    // leaves the entry "page 3 7 2".
    QStringList calls;
    void openBookFromMenu(int volumeId) override { calls << QStringLiteral("book %1").arg(volumeId); }
    void openPageFromMenu(int volume, int unitId, int page) override
    {
        calls << QStringLiteral("page %1 %2 %3").arg(volume).arg(unitId).arg(page);
    }
    void openBoardsFromMenu(int volumeId) override { calls << QStringLiteral("boards %1").arg(volumeId); }
    void openMapFromMenu(int volumeId, const QString& map) override
    {
        calls << QStringLiteral("map %1 %2").arg(volumeId).arg(map);
    }
    // The request is only noted, no data is touched. That is why logout() still finds the user
    // signed in after the answer "yes, delete the books".
    void requestUserReset() override { calls << QStringLiteral("reset"); }
    void requestNewStateName() override { calls << QStringLiteral("newState"); }
};

// Stores a board of the book with one stroke on it, and returns the board's id. Each call makes a
// new id, so two calls with the same ISBN give two boards of one book, which
// boardsListEachBookOnce() needs.
QString menuBoard(const QString& isbn)
{
    pgr::Blackboard board;
    board.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    board.setVolumeIsbn(isbn);
    board.save();
    // A board with nothing drawn on it is not listed.
    pgr::Annotation stroke;
    stroke.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The reference ties the stroke to the board by id. Without it the board would count as empty
    // and the menu would leave it out.
    stroke.setRef(board.getPgrId());
    stroke.setVolumeIsbn(isbn);
    stroke.save();
    return board.getPgrId();
}

// Stores a map and returns its id, the one a later "map" entry in MenuHost::calls must carry. The
// sheet decides whether the menu lists it: "TEMPORARY" keeps it out, an empty sheet lets it in.
QString menuMap(const QString& isbn, const QString& sheet, const QString& title)
{
    pgr::Map map;
    map.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    map.setVolumeIsbn(isbn);
    map.setSheetPgrId(sheet);
    map.setTitle(title);
    map.save();
    return map.getPgrId();
}

// A bookmark of the open user on the page at `physicalIndex` of the sample book's
// first unit; the page's label.
QString menuBookmark(int physicalIndex)
{
    const pgr::Unit unit = pgr::Unit().findById(sampleUnitId(0));
    // The page comes from the loaded library, not from the database, and the chapter found is used
    // at once. The library must therefore already hold the first unit; after a change of database,
    // generateBooks() has to run before this helper.
    const pgr::PageInfo page =
        Globals::library->findChapter(unit.getId())->docStructure().getPageWithPhysIndex(physicalIndex);
    pgr::Bookmark bookmark;
    // The bookmark takes the id of its page and not a fresh one, so the page index alone decides
    // which bookmark is made.
    bookmark.setPgrId(page.pgrId());
    bookmark.setUnitPgrId(unit.getPgrid());
    bookmark.setVolumeIsbn(unit.getVolumeIsbn());
    bookmark.setVolumeId(unit.getVolumeId());
    bookmark.save();
    return page.label();
}

// The labels of the bookmark rows listed.
QStringList menuBookmarkLabels(QQuickWidget* view)
{
    QStringList labels;
    for (QQuickItem* row : qmlItems(view, QStringLiteral("bookmarkRow"))) {
        // Rows that exist in the scene but do not show are passed over, so the result is what the
        // user can see.
        if (row->isVisible())
            labels << row->property("modelData").toMap().value(QStringLiteral("pageLabel")).toString();
    }
    return labels;
}

// Runs one statement on the database open at the moment. A failed check inside a helper marks the
// test as failed but returns from the helper only, so the calling test runs on to its next line.
void menuSql(const QString& statement)
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    QVERIFY2(query.exec(statement), qPrintable(statement));
}

// Stores a cloud state as the local database would hold it. The creation time is derived, one day
// before the update. The update and sync times are separate arguments so that a test can set them
// apart, as shots() does with a sync 60 seconds older than the update.
pgr::StateMeta menuState(const QString& pgrid, const QString& title, bool current, const QDateTime& updated,
                         const QDateTime& synced)
{
    pgr::StateMeta state;
    state.setPgrId(pgrid);
    state.setTitle(title);
    state.setCurrent(current);
    state.setCreatedAt(updated.addDays(-1));
    state.setUpdatedAt(updated);
    state.setSyncedAt(synced);
    state.save();
    return state;
}

} // namespace

class TestUserMenu : public QObject
{
    Q_OBJECT

private:
    // The four owned objects depend on one another, so cleanup() resets them one by one in a
    // chosen order and does not leave it to the order of the members.
    std::unique_ptr<PanelsFixture> m_fx;
    std::unique_ptr<StandInCloud> m_cloud;
    std::unique_ptr<MenuHost> m_host;
    // Created first and checked last, so that it covers the loading of the QML as well as its
    // destruction.
    std::unique_ptr<QmlWarnings> m_warnings;
    // A plain pointer, set again for each test from getInstance() with that test's window.
    // cleanup() does not delete it, and no test uses it once the window is gone.
    FlipbarQml* m_menu = nullptr;

    QQuickWidget* view() const { return m_menu->view(); }
    QString isbn() const { return m_fx->volume.getIsbn(); }
    QQuickItem* item(const QString& name) const { return qmlItem(view(), name); }
    // Clicks the tab's button and lets the view settle, so that the caller's next look at an item
    // sees the new tab and not the one before it.
    void openTab(const QString& button)
    {
        QVERIFY(clickQmlItem(view(), button));
        settleQmlView(view());
    }
    // The titles of the four cloud slots, "" for a creation box.
    QStringList slotTitles() const
    {
        QStringList titles;
        for (int i = 0; i < 4; ++i) {
            QQuickItem* slot = item(QStringLiteral("cloudState%1").arg(i));
            QQuickItem* title = slot ? qmlItem(view(), QStringLiteral("stateTitle")) : nullptr;
            QList<QQuickItem*> found;
            // The search starts at the slot, as items of this name occur in more than one slot and
            // a search of the whole view could not tell them apart.
            qmlItemsNamed(slot, QStringLiteral("stateTitle"), &found);
            QList<QQuickItem*> create;
            qmlItemsNamed(slot, QStringLiteral("createBox"), &create);
            Q_UNUSED(title);
            // The creation box decides first: while it shows, the slot counts as free whatever its
            // title item holds. A slot with neither a visible box nor a title gives "?", so it
            // cannot pass for a free one. Two stored states give "Compiti", "Ripasso", "", "".
            if (!create.isEmpty() && create.first()->isVisible())
                titles << QString();
            else
                titles << (found.isEmpty() ? QStringLiteral("?") : found.first()->property("text").toString());
        }
        return titles;
    }
    // The window as it shows, with the menu's QML view laid in (a window's grab
    // leaves it out).
    void shot(const QString& name)
    {
        QImage picture = m_host->grab().toImage();
        QPainter painter(&picture);
        // mapTo() turns the view's own corner into window coordinates, so the place init() gives
        // the menu, 50 pixels from the left, is taken into account.
        painter.drawImage(view()->mapTo(m_host.get(), QPoint(0, 0)), view()->grabFramebuffer());
        // The painter has to let go of the image before the image is used further.
        painter.end();
        pgr::test::keepPicture(picture, name);
    }
    // Finds an item by name inside one cloud slot, or null when the slot has none. Whether the
    // item shows is not looked at, so callers ask isVisible() themselves.
    QQuickItem* inSlot(int slot, const QString& name) const
    {
        QList<QQuickItem*> found;
        qmlItemsNamed(item(QStringLiteral("cloudState%1").arg(slot)), name, &found);
        return found.isEmpty() ? nullptr : found.first();
    }

private Q_SLOTS:
    // The order matters: the warnings are collected before any QML loads, the cloud endpoints need
    // the fixture's server, and the user is signed in before the menu is made, so that the menu
    // starts with a user in place.
    void init()
    {
        m_warnings = std::make_unique<QmlWarnings>();
        m_fx = std::make_unique<PanelsFixture>();
        m_cloud = std::make_unique<StandInCloud>(m_fx->servers.main);
        m_fx->api->session()->setID(kMenuToken);
        PanelsFixture::signIn(QStringLiteral("studente@example.org"));
        m_host = std::make_unique<MenuHost>();
        m_host->resize(1000, 760);
        m_menu = FlipbarQml::getInstance(m_host.get());
        // The menu covers only part of the 1000 by 760 window, as a panel would, and has the
        // window's full height.
        m_menu->setGeometry(50, 0, 430, 760);
        m_menu->show();
        m_host->show();
        // The clicks of the tests need a window that is really on screen, so nothing goes on
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        QVERIFY(view()->rootObject());
    }
    void cleanup()
    {
        // The cloud service is one instance shared by all tests. A sync still running here would
        // go on into the next test, with its server already gone.
        QTRY_VERIFY(!pgr::CloudSync::getInstance()->isBusy());
        // The window goes first, while the server, the session and the database that its widgets
        // may still use are there.
        m_host.reset();
        // Deferred deletions are not carried out by ordinary event processing at this level, so
        // they are flushed by hand. Objects that asked for deleteLater() are then gone before the
        // fixture is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_cloud.reset();
        m_fx.reset();
        // Read only after everything is destroyed, so that a QML warning raised during the
        // teardown fails the test too.
        QVERIFY2(m_warnings->lines().isEmpty(), qPrintable(m_warnings->lines().join(QLatin1Char('\n'))));
        m_warnings.reset();
        // The override cursor belongs to the whole application. One left behind by a dialog would
        // still be there in the next test.
        QVERIFY(!QApplication::overrideCursor());
    }

    void viewLoadsEveryTab()
    {
        // The account tab comes last, since the title and the user name checked below are those of
        // the tab opened last. The other tabs are covered by the check for QML warnings in
        // cleanup().
        for (const char* tab :
             {"cloudTabButton", "bookmarksTabButton", "boardsTabButton", "mapsTabButton", "accountTabButton"})
            openTab(QLatin1String(tab));
        QCOMPARE(item(QStringLiteral("tabTitle"))->property("text").toString(), QStringLiteral("Account"));
        QCOMPARE(item(QStringLiteral("userName"))->property("text").toString(), m_fx->api->session()->myoUserName());
        QVERIFY(pgr::test::unresolvedQmlMethods(FlipbarQml::staticMetaObject).isEmpty());
    }

    // Each user has a database of their own, whose record ids start at 1: the
    // next user's menu starts afresh at the account, and lists that user's
    // bookmarks, not the previous user's, nor opens the book of theirs that has
    // the id the previous user had picked.
    void aChangeOfUserStartsTheMenuAfresh()
    {
        // The first user marks page index 1 and the second index 2, so their labels differ and
        // each list tells whose bookmarks it holds.
        const QString theirs = menuBookmark(1);
        Globals::library->generateBooks();
        openTab(QStringLiteral("bookmarksTabButton"));
        // Picking the book moves the tab from the covers to that book's bookmarks. This pick is
        // the piece of state that must not outlive the user.
        QVERIFY(clickQmlItem(view(), QStringLiteral("coverArea")));
        settleQmlView(view());
        QCOMPARE(menuBookmarkLabels(view()), QStringList{theirs});
        // The menu is hidden and not destroyed. The same object is shown again below, so the fresh
        // start has to come from the change of user.
        m_menu->hide();

        // Another user signs in; the library sync makes his books.
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("bob")));
        pgr::Volume his;
        QVERIFY(installSampleBook(&his));
        // The case depends on this: only when both books have the same id could the earlier pick
        // match the new user's book. With different ids the checks below would pass without
        // proving anything.
        QCOMPARE(his.getId(), m_fx->volume.getId());
        m_fx->api->session()->update({{QStringLiteral("username"), QStringLiteral("bob")}});
        // The change of user is announced while the library still holds the first user's books,
        // and they are replaced one line later. The menu therefore has to cope with books that
        // arrive after the signal.
        Q_EMIT m_fx->api->userSessionChanged();
        Globals::library->generateBooks();
        const QString mine = menuBookmark(2);
        QVERIFY(mine != theirs);

        m_menu->show();
        settleQmlView(view());
        QCOMPARE(item(QStringLiteral("tabTitle"))->property("text").toString(), QStringLiteral("Account"));
        openTab(QStringLiteral("bookmarksTabButton"));
        // The covers show and the bookmark list does not, which means that no book is picked.
        QVERIFY(item(QStringLiteral("bookmarkCovers"))->isVisible());
        QVERIFY(!item(QStringLiteral("bookmarkList"))->isVisible());
        QVERIFY(clickQmlItem(view(), QStringLiteral("coverArea")));
        settleQmlView(view());
        QCOMPARE(menuBookmarkLabels(view()), QStringList{mine});
        // Puts the fixture's own user database back before cleanup() takes the fixture down.
        QVERIFY(pgr::DbConfig::getInstance()->open(m_fx->user.name()));
    }

    // "%1" in a setting stands for the sample book's ISBN. The rows show that the setting is a
    // comma-separated list whose parts are compared whole: "x,%1" hides the book, while "%1X" is a
    // longer part than the ISBN and hides nothing. An empty setting means that the test leaves the
    // configuration alone.
    void boardsListEachBookOnce_data()
    {
        QTest::addColumn<QString>("hiddenSetting");
        QTest::addColumn<bool>("volumeHidden");
        QTest::addColumn<bool>("listed");
        QTest::newRow("shown") << QString() << false << true;
        QTest::newRow("hidden by setting") << QStringLiteral("x,%1") << false << false;
        QTest::newRow("empty parts hide nothing") << QStringLiteral(",,") << false << true;
        QTest::newRow("letter case counts") << QStringLiteral("%1X") << false << true;
        QTest::newRow("hidden record") << QString() << true << false;
    }
    void boardsListEachBookOnce()
    {
        QFETCH(QString, hiddenSetting);
        QFETCH(bool, volumeHidden);
        QFETCH(bool, listed);
        if (!hiddenSetting.isEmpty())
            pgr::PgConfig::getInstance()->setConfig(
                QString::fromLatin1(pgr::keys::bookshelfHiddenBooks),
                hiddenSetting.contains(QLatin1String("%1")) ? hiddenSetting.arg(isbn()) : hiddenSetting);
        if (volumeHidden) {
            pgr::Volume volume = m_fx->bookVolume();
            volume.setIsHidden(true);
            QVERIFY(volume.save());
        }
        // Two boards of the same book: a result of 1 below then proves that the list has one entry
        // for each book and not one for each board.
        menuBoard(isbn());
        menuBoard(isbn());
        menuMap(isbn(), QString(), QStringLiteral("Mappa uno"));
        m_menu->doRefresh();
        // Asks the model first and the QML tab later, so a failure tells whether the data or the
        // view is wrong.
        const QList<QVariant> boards = m_menu->model()->getUserBlackboards();
        const QList<QVariant> maps = m_menu->model()->getUserMaps();
        QCOMPARE(boards.size(), listed ? 1 : 0);
        QCOMPARE(maps.size(), listed ? 1 : 0);
        if (listed) {
            QCOMPARE(boards.first().toMap().value(QStringLiteral("id")).toInt(), m_fx->volume.getId());
            // Maps are nested: the outer list has an entry for the book, and that entry carries
            // its own list of maps.
            QCOMPARE(maps.first().toMap().value(QStringLiteral("maps")).toList().size(), 1);
            // The book's cover, as the bookshelf shows it: the sample book's own picture.
            const Book* book = Globals::library->getBook(m_fx->volume.getId());
            QVERIFY(book);
            QVERIFY2(book->thumbnail().isLocalFile(), qPrintable(book->thumbnail().toString()));
            QCOMPARE(boards.first().toMap().value(QStringLiteral("coverUrl")).toString(), book->thumbnail().toString());
            QCOMPARE(maps.first().toMap().value(QStringLiteral("coverUrl")).toString(), book->thumbnail().toString());
        }
        openTab(QStringLiteral("boardsTabButton"));
        // The notice for an empty tab must show exactly when the model lists nothing.
        QCOMPARE(item(QStringLiteral("emptyBoards"))->isVisible(), !listed);
    }

    // Goes from a book with only a temporary map, where the tab shows its notice, to one with a
    // lasting map that can be opened by clicks. The temporary map stays stored throughout, so the
    // count of 1 after the second save shows that it is still left out.
    void temporaryMapsAreNotListed()
    {
        menuMap(isbn(), QStringLiteral("TEMPORARY"), QStringLiteral("Bozza"));
        m_menu->doRefresh();
        QVERIFY(m_menu->model()->getUserMaps().isEmpty());
        openTab(QStringLiteral("mapsTabButton"));
        QVERIFY(item(QStringLiteral("emptyMaps"))->isVisible());
        QCOMPARE(item(QStringLiteral("emptyMaps"))->property("text").toString(),
                 QStringLiteral("Non hai ancora salvato mappe."));

        const QString kept = menuMap(isbn(), QString(), QStringLiteral("Il ciclo dell'acqua"));
        m_menu->doRefresh();
        QCOMPARE(m_menu->model()->getUserMaps().size(), 1);
        settleQmlView(view());
        // Two steps: the cover opens the book's maps, and only then is there a map to click.
        QVERIFY(clickQmlItem(view(), QStringLiteral("coverArea")));
        QVERIFY(clickQmlItem(view(), QStringLiteral("mapArea")));
        // The entry names the id of the lasting map, so the click did not reach the temporary one.
        QCOMPARE(m_host->calls, QStringList{QStringLiteral("map %1 %2").arg(m_fx->volume.getId()).arg(kept)});
    }

    // Eight quick clicks on the user name switch the mode once, and the count then starts again,
    // so sixteen switch it twice. Seven clicks and one after the time window switch nothing.
    void developerSwitch_data()
    {
        QTest::addColumn<int>("quickClicks");
        QTest::addColumn<bool>("lateClick");
        QTest::addColumn<int>("switches");
        QTest::newRow("eight") << 8 << false << 1;
        QTest::newRow("sixteen") << 16 << false << 2;
        QTest::newRow("seven and a late eighth") << 7 << true << 0;
    }
    void developerSwitch()
    {
        QFETCH(int, quickClicks);
        QFETCH(bool, lateClick);
        QFETCH(int, switches);
        pgr::DeveloperMode* mode = pgr::DeveloperMode::getInstance(nullptr);
        QSignalSpy changed(mode, &pgr::DeveloperMode::configChanged);
        // The mode is shared by the whole process and may be on or off at the start, so the test
        // works from the value it finds and restores it at the end.
        const bool before = mode->isModeEnabled();
        for (int i = 0; i < quickClicks; ++i)
            QVERIFY(clickQmlItem(view(), QStringLiteral("userNameArea")));
        if (lateClick) {
            // Waits 200 ms longer than the window allows, so that the eighth click surely falls
            // outside it.
            QTest::qWait(FlipbarQml::developerClickWindow + 200);
            QVERIFY(clickQmlItem(view(), QStringLiteral("userNameArea")));
        }
        QCOMPARE(changed.size(), switches);
        // An odd number of switches leaves the opposite of the first value and an even number the
        // same: 1 gives !before, 2 gives before.
        QCOMPARE(mode->isModeEnabled(), switches % 2 ? !before : before);
        mode->setModeEnabled(before);
    }

    // The first answer is for the sign-out question, the second for the question about deleting
    // the books. Deleting is passed to the host as a reset, and since MenuHost only notes it, that
    // row ends with the user still signed in.
    void logout_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QStringList>("hostCalls");
        QTest::newRow("no") << QList<int>{QMessageBox::No} << false << QStringList();
        QTest::newRow("yes, keep the books") << QList<int>{QMessageBox::Yes, QMessageBox::No} << true << QStringList();
        QTest::newRow("yes, delete the books")
            << QList<int>{QMessageBox::Yes, QMessageBox::Yes} << false << QStringList{QStringLiteral("reset")};
    }
    void logout()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, signedOut);
        QFETCH(QStringList, hostCalls);
        // The answers are queued before the click, because the boxes are opened and answered while
        // the click is being handled.
        for (int answer : answers)
            m_fx->answers.answerNext(QMessageBox::StandardButton(answer));
        // Taken before the click, as the check of the database file comes after the user may have
        // been signed out.
        const QString home = m_fx->user.home();
        QSignalSpy closed(m_menu, &FlipbarQml::close);
        QVERIFY(clickQmlItem(view(), QStringLiteral("logoutArea")));
        QStringList asked;
        for (const MessageBoxRequest& box : m_fx->answers.boxes)
            asked << box.text;
        QStringList expected{UserStrings::ASK_LOGOUT_CONFIRMATION};
        // The second question comes only after a "yes" to the first: one queued answer means one
        // box, two mean two.
        if (answers.size() > 1)
            expected << UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT;
        QCOMPARE(asked, expected);
        QCOMPARE(m_fx->api->userIsLoggedIn(), !signedOut);
        QCOMPARE(m_host->calls, hostCalls);
        QCOMPARE(closed.isEmpty(), !signedOut);
        // Signing out keeps the user's data.
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/pagora.sqlite")));
        // The file must not only exist but still open and migrate under the user's name.
        if (signedOut)
            QVERIFY(pgr::openAndMigrateDb(m_fx->user.name()));
    }

    // While a download still writes into the user's records and folder (a book,
    // a unit, a glossary), the menu's sign-out asks nothing and signs nobody out.
    void logoutRefusedWhileADownloadRuns()
    {
        // Counts as a running download for as long as the object lives, that is to the end of the
        // test. A temporary without a name would be gone before the click.
        const pgr::DbWork download(pgr::DbWork::Download);
        QVERIFY(clickQmlItem(view(), QStringLiteral("logoutArea")));
        QVERIFY(m_fx->answers.boxes.isEmpty());
        QVERIFY(m_fx->api->userIsLoggedIn());
    }

    // An id that no book has is answered with a message, once for boards and once for maps, and
    // the menu neither closes nor calls the host. The same request with the sample book's id then
    // goes through, which shows that the id alone made the difference.
    void refusedWithoutUnits()
    {
        QSignalSpy closed(m_menu, &FlipbarQml::close);
        m_menu->onBlackboardSelected(m_fx->volume.getId() + 100);
        m_menu->onMapSelected(m_fx->volume.getId() + 100, QStringLiteral("m1"));
        QCOMPARE(m_fx->answers.boxes.size(), 2);
        QCOMPARE(m_fx->answers.boxes.at(0).text,
                 QStringLiteral("Attenzione: per vedere le lavagne devi prima accedere al libro a cui sono riferite."));
        QVERIFY(m_fx->answers.boxes.at(1).text.startsWith(QStringLiteral("Attenzione: per accedere alle mappe")));
        QVERIFY(m_fx->answers.boxes.at(0).iconPath.isEmpty());
        QVERIFY(closed.isEmpty());
        QVERIFY(m_host->calls.isEmpty());

        m_menu->onBlackboardSelected(m_fx->volume.getId());
        QCOMPARE(closed.size(), 1);
        const QString id = QString::number(m_fx->volume.getId());
        // The order counts: the host is asked to open the book first and its boards second.
        QCOMPARE(m_host->calls, (QStringList{QStringLiteral("book ") + id, QStringLiteral("boards ") + id}));
    }

    // Follows the four slots through three stages: no states, two states, and one state left after
    // a deletion.
    void cloudSlots()
    {
        openTab(QStringLiteral("cloudTabButton"));
        // The list arrives from the server (empty): four creation boxes.
        QTRY_VERIFY(item(QStringLiteral("cloudStates")) && item(QStringLiteral("cloudStates"))->isVisible());
        QCOMPARE(slotTitles(), QStringList(4, QString()));
        // The click asks the host for a new state and brings up the cloud header. Cancelling must
        // bring the list of slots back.
        QVERIFY(clickQmlItem(view(), QStringLiteral("createArea")));
        QCOMPARE(m_host->calls, QStringList{QStringLiteral("newState")});
        QVERIFY(item(QStringLiteral("cloudHeader"))->isVisible());
        m_menu->onNewStateCanceled();
        QVERIFY(item(QStringLiteral("cloudStates"))->isVisible());

        // Two states, the older one current.
        const QDateTime newer(QDate(2021, 3, 3), QTime(14, 30), Qt::LocalTime);
        // The older state is made the current one on purpose. It still comes first in the list,
        // which an order by newest date alone would not give.
        const QDateTime older(QDate(2021, 3, 1), QTime(9, 5), Qt::LocalTime);
        // Times are stored in UTC and shown in local time. Starting from a local 14:30 and
        // converting makes the expected text the same in any time zone.
        menuState(QStringLiteral("s-old"), QStringLiteral("Compiti"), true, older.toUTC(), older.toUTC());
        menuState(QStringLiteral("s-new"), QStringLiteral("Ripasso"), false, newer.toUTC(), newer.toUTC());
        m_menu->doRefresh();
        settleQmlView(view());
        QCOMPARE(slotTitles(),
                 (QStringList{QStringLiteral("Compiti"), QStringLiteral("Ripasso"), QString(), QString()}));
        // The current state offers no button to select it; the other one does.
        QVERIFY(!inSlot(0, QStringLiteral("selectButton"))->isVisible());
        QVERIFY(inSlot(1, QStringLiteral("selectButton"))->isVisible());
        // The border is a grouped QML property, so it is read as an object first and its colour
        // from that. This colour marks the current state.
        QCOMPARE(item(QStringLiteral("cloudState0"))
                     ->property("border")
                     .value<QObject*>()
                     ->property("color")
                     .value<QColor>(),
                 QColor(QStringLiteral("#2ECC71")));
        QCOMPARE(inSlot(1, QStringLiteral("stateDate"))->property("date").toString(), QStringLiteral("3 marzo 2021"));
        QCOMPARE(inSlot(1, QStringLiteral("stateTime"))->property("time").toString(), QStringLiteral("14:30"));
        // The hour has no leading zero: 9:05 and not 09:05.
        QCOMPARE(inSlot(0, QStringLiteral("stateTime"))->property("time").toString(), QStringLiteral("9:05"));

        // A deletion that leaves one state: no stale title in the other boxes.
        m_fx->answers.answerNext(QMessageBox::Yes);
        // The server has to know the state as well, so that the deletion has something to remove
        // there.
        m_cloud->addState(QStringLiteral("s-new"), QStringLiteral("Ripasso"));
        // The signal is overloaded; qOverload<>() picks the form without arguments.
        QSignalSpy finished(pgr::CloudSync::getInstance(), qOverload<>(&pgr::CloudSync::syncFinished));
        m_menu->deleteState(QStringLiteral("s-new"));
        QVERIFY(finished.wait(10000));
        settleQmlView(view());
        QCOMPARE(slotTitles(), (QStringList{QStringLiteral("Compiti"), QString(), QString(), QString()}));
    }

    // A state's name shows as words: markup in it reads nothing, no picture of the
    // user's and no endless device.
    void stateNameReadsNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void stateNameReadsNothing()
    {
        QFETCH(QString, markup);
        pgr::test::HostilePictures pictures;
        // The watch starts before the name is stored or shown, so that a read at the first display
        // is noticed too.
        pgr::test::OutsideWatch watch(pictures);
        const QString name = QStringLiteral("Compiti ") + pictures.named(markup);
        const QDateTime when(QDate(2021, 3, 1), QTime(9, 5), Qt::UTC);
        menuState(QStringLiteral("s-old"), name, true, when, when);
        openTab(QStringLiteral("cloudTabButton"));
        m_menu->doRefresh();
        settleQmlView(view());
        QTRY_VERIFY(item(QStringLiteral("cloudStates")) && item(QStringLiteral("cloudStates"))->isVisible());
        QQuickItem* title = inSlot(0, QStringLiteral("stateTitle"));
        QVERIFY(title);
        // The text must be the full name, markup included: it is shown literally and not stripped.
        QCOMPARE(title->property("text").toString(), name);
        const QStringList read = watch.readsShowing(title);
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    }

    // Changes are compared with the last sync by whole seconds. The sync is at 10:00:00.100, so
    // 400 ms later is 10:00:00.500, the same second and no upload; 1000 ms later is 10:00:01.100,
    // a later second, and the upload button shows.
    void uploadOnlyAfterALaterSecond_data()
    {
        QTest::addColumn<int>("actionAfterSyncMs");
        QTest::addColumn<bool>("upload");
        QTest::newRow("same second") << 400 << false;
        QTest::newRow("later second") << 1000 << true;
    }
    void uploadOnlyAfterALaterSecond()
    {
        QFETCH(int, actionAfterSyncMs);
        QFETCH(bool, upload);
        const QDateTime synced(QDate(2024, 5, 2), QTime(10, 0, 0, 100), Qt::UTC);
        menuState(QStringLiteral("s1"), QStringLiteral("Compiti"), true, synced, synced);
        // The latest local change after the sync, as the tracking of changes tells it.
        pgr::StateMeta::setLastActionSource([=](const QString&) { return synced.addMSecs(actionAfterSyncMs); });
        m_menu->doRefresh();
        openTab(QStringLiteral("cloudTabButton"));
        m_menu->doRefresh();
        settleQmlView(view());
        QCOMPARE(inSlot(0, QStringLiteral("uploadButton"))->isVisible(), upload);
        // The server offers nothing newer in either row, so a download is never proposed.
        QVERIFY(!inSlot(0, QStringLiteral("downloadButton"))->isVisible());
        pgr::StateMeta::setLastActionSource({});
    }

    // A save whose answer carries no usable "last_sync" leaves the state without an
    // update time to tell: its card shows no "Aggiornato il" line.
    void cardWithoutUpdateTime_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("missing") << QByteArray("{}");
        QTest::newRow("negative") << QByteArray(R"({"last_sync": "-5"})");
        QTest::newRow("negative number") << QByteArray(R"({"last_sync": -5})");
        QTest::newRow("empty") << QByteArray(R"({"last_sync": ""})");
    }
    void cardWithoutUpdateTime()
    {
        QFETCH(QByteArray, answer);
        // The invalid dates make this a state that the server lists without an update time, a
        // second way to the same kind of card.
        m_cloud->addState(QStringLiteral("s0"), QStringLiteral("Vuoto"), QJsonObject(), QDateTime(), QDateTime());
        const QDateTime when(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
        menuState(QStringLiteral("s1"), QStringLiteral("Compiti"), true, when, when);
        m_cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
        openTab(QStringLiteral("cloudTabButton"));
        QTRY_VERIFY(item(QStringLiteral("cloudStates"))->isVisible());
        QVERIFY(inSlot(0, QStringLiteral("stateDate"))->isVisible());
        // The local record says 2 May 2024, yet the card says 11 January 2024: by now the date
        // from the server's list has replaced the local one.
        QCOMPARE(inSlot(0, QStringLiteral("stateDate"))->property("date").toString(),
                 QStringLiteral("11 gennaio 2024"));
        // A state the server lists without an update time.
        QCOMPARE(inSlot(1, QStringLiteral("stateTitle"))->property("text").toString(), QStringLiteral("Vuoto"));
        QVERIFY(!inSlot(1, QStringLiteral("stateDate"))->isVisible());

        // Set only after the list has loaded, and only for PUT, so the first half of the test
        // works with the normal answers and just the save gets the unusable one.
        m_fx->servers.main.answer("PUT", QStringLiteral("/api/v5/saves/*"),
                                  CannedAnswer::raw(answer, "application/json"));
        QSignalSpy finished(pgr::CloudSync::getInstance(), qOverload<>(&pgr::CloudSync::syncFinished));
        m_menu->saveState(QStringLiteral("s1"));
        QVERIFY(finished.wait(10000));
        settleQmlView(view());
        QTRY_VERIFY(item(QStringLiteral("cloudStates"))->isVisible());
        // The saved state keeps its title and its first place; only its time is lost.
        QCOMPARE(slotTitles(), (QStringList{QStringLiteral("Compiti"), QStringLiteral("Vuoto"), QString(), QString()}));
        // Neither "Aggiornato il" nor the date and time lines show.
        QVERIFY(!inSlot(0, QStringLiteral("stateDate"))->isVisible());
        QVERIFY(!inSlot(0, QStringLiteral("stateTime"))->isVisible());
        QVERIFY(inSlot(0, QStringLiteral("stateTitle"))->isVisible());
    }

    void refusedLoadSendsNothing()
    {
        // The state is not the current one, as only then does its slot have the select button
        // clicked below.
        const QDateTime when(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
        menuState(QStringLiteral("s1"), QStringLiteral("Compiti"), false, when, when);
        m_cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
        openTab(QStringLiteral("cloudTabButton"));
        QTRY_VERIFY(item(QStringLiteral("cloudStates"))->isVisible());
        // Loading the tab has already sent requests, so the count is taken now and compared after
        // the refusal. Only a request caused by the click could change it.
        const int requests = m_fx->servers.main.count(QStringLiteral("/api/v5/saves/**"));
        m_fx->answers.answerNext(QMessageBox::No);
        QVERIFY(clickQmlItem(view(), QStringLiteral("selectButtonArea")));
        QCOMPARE(m_fx->answers.boxes.last().text,
                 QStringLiteral("Attenzione, caricando lo stato cloud sovrascriverai il tuo stato corrente.\n"
                                "Vuoi procedere?"));
        // With "No" as the default, a careless press of Return does not overwrite the user's data.
        QCOMPARE(m_fx->answers.boxes.last().defaultButton, QMessageBox::No);
        QVERIFY(!pgr::CloudSync::getInstance()->isBusy());
        QCOMPARE(m_fx->servers.main.count(QStringLiteral("/api/v5/saves/**")), requests);
        QVERIFY(item(QStringLiteral("cloudStates"))->isVisible());
    }

    // ---- The new state dialog --------------------------------------------------

    void newStateIsTrimmedAndClosesAfterTheEnd()
    {
        auto* dialog = new NewStateWidget(m_host.get());
        dialog->resize(m_host->size());
        dialog->show();
        QSignalSpy closed(dialog, &NewStateWidget::newStateClosed);
        QTest::keyClicks(dialog->stateNameEdit(), QStringLiteral("  Stato A  "));
        QSignalSpy finished(pgr::CloudSync::getInstance(), qOverload<>(&pgr::CloudSync::syncFinished));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        // Checked straight after the click, as both the lock and the cursor last only until the
        // service has answered.
        QVERIFY(!dialog->createButton()->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(finished.wait(10000));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_cloud->stateIds().size(), 1);
        QCOMPARE(pgr::StateMeta().findAll().first().getTitle(), QStringLiteral("Stato A"));
        // No pending id remains once the creation has ended, so the later closing has no
        // unfinished state to take back. The count of states on the server after the closing
        // confirms it.
        QVERIFY(dialog->pendingStatePgrId().isEmpty());
        QVERIFY(closed.isEmpty());
        QVERIFY(closed.wait(5000));
        // The dialog's own timer may start slightly before this clock does, so the measured time
        // may be a little shorter than the full delay; 100 ms are allowed for that.
        QVERIFY(clock.elapsed() >= NewStateWidget::closeDelay - 100);
        // Nothing deleted: the state stays on the server.
        QCOMPARE(m_cloud->stateIds().size(), 1);
    }

    // The end of a sync starts a delayed close and the cancellation closes at once. With both
    // signals in a row the dialog must have closed immediately, and just once.
    void newStateCancelledClosesAtOnce()
    {
        // The pointer turns null when the dialog is destroyed, which is how the test sees that the
        // dialog deletes itself.
        QPointer<NewStateWidget> dialog = new NewStateWidget(m_host.get());
        dialog->show();
        QSignalSpy closed(dialog.data(), &NewStateWidget::newStateClosed);
        Q_EMIT pgr::CloudSync::getInstance()->syncFinished();
        Q_EMIT pgr::CloudSync::getInstance()->syncCancelled();
        QCOMPARE(closed.size(), 1);
        QTRY_VERIFY(!dialog);
        QCOMPARE(m_fx->servers.main.count(QStringLiteral("/api/v5/saves/**")), 0);
    }

    void newStateOnABusyService()
    {
        auto* dialog = new NewStateWidget(m_host.get());
        dialog->show();
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        // A sync started by hand keeps the service busy, so the dialog's request has to be turned
        // down.
        cloud->syncStates();
        QVERIFY(cloud->isBusy());
        QTest::keyClicks(dialog->stateNameEdit(), QStringLiteral("Stato B"));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        // The refusal leaves no half-made state in the database, and the button and the cursor are
        // back to normal so that the user can try again.
        QVERIFY(pgr::StateMeta().findAll().isEmpty());
        QVERIFY(!dialog->errorLabel()->text().isEmpty());
        QVERIFY(dialog->createButton()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());

        // An error after the end keeps the dialog open on the error.
        QSignalSpy closed(dialog, &NewStateWidget::newStateClosed);
        // The two slots are called directly, in the order end then error. The first plans the
        // delayed close, the second has to call it off.
        dialog->on_syncFinished();
        dialog->on_syncErrorReceived(QStringLiteral("http error 500"));
        // Waits 300 ms longer than the delay, after which a close still planned would have
        // happened.
        QVERIFY(!closed.wait(NewStateWidget::closeDelay + 300));
        // The text "http error 500" is not shown as it comes: the dialog takes the code out of it
        // and puts it into a sentence for the user.
        QCOMPARE(dialog->errorLabel()->text(),
                 QStringLiteral("Lo stato non è stato creato: il server ha risposto con un errore (500). Gli altri "
                                "stati e i tuoi dati non sono cambiati."));
        pgr::test::keepPicture(dialog->grab().toImage(), QStringLiteral("new-state-refused"));
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
    }

    // A creation the server refuses (500): while its box is up the dialog already says
    // what the server answered, and the user menu and the database show the state that
    // was current as current again, the new one nowhere.
    void newStateRefusedByTheServer()
    {
        pgr::StateMeta earlier;
        earlier.setPgrId(QStringLiteral("s-a"));
        earlier.setTitle(QStringLiteral("StatoA"));
        earlier.setCurrent(true);
        QVERIFY(earlier.save());
        m_fx->servers.main.answer("PUT", QStringLiteral("/api/v5/saves/*"), CannedAnswer::empty(500));
        // The menu lists the earlier state before the creation starts, so it has something to
        // return to.
        m_menu->doRefresh();
        auto* dialog = new NewStateWidget(m_host.get());
        dialog->resize(m_host->size());
        dialog->show();
        // What the menu's model offers, as titles with " current" added to the current one. It is
        // sorted, since the comparison is about which states there are and not about their order.
        const auto shownStates = [this] {
            QStringList shown;
            for (const QVariant& state : m_menu->model()->getUserCloudStates()) {
                const QVariantMap entry = state.toMap();
                shown << entry.value(QStringLiteral("title")).toString() +
                             (entry.value(QStringLiteral("current")).toBool() ? QStringLiteral(" current") : QString());
            }
            shown.sort();
            return shown;
        };
        // The same form as shownStates, but read from the database, so that the two can be
        // compared with the same expected list.
        const auto storedStates = [] {
            QStringList stored;
            for (const pgr::StateMeta& row : pgr::StateMeta().findAll())
                stored << row.getTitle() + (row.isCurrent() ? QStringLiteral(" current") : QString());
            stored.sort();
            return stored;
        };
        QStringList boxes;
        QString labelAtTheBox;
        QStringList shownAtTheBox;
        QStringList storedAtTheBox;
        // Takes the place of the message box and records the label, the menu and the database at
        // the very moment the box would be up. The checks wait until later, as a failed check in
        // here would only leave the lambda and not the test.
        pgr::CloudSync::setMessageBox([&](const QString& text) {
            boxes << text;
            labelAtTheBox = dialog->errorLabel()->text();
            shownAtTheBox = shownStates();
            storedAtTheBox = storedStates();
        });
        // The hook is static and refers to locals of this test, so it must be gone before they
        // are. The guard is declared after them, hence destroyed first, and it also acts when a
        // check fails and the test returns early.
        const auto noBox = qScopeGuard([] { pgr::CloudSync::setMessageBox({}); });
        QTest::keyClicks(dialog->stateNameEdit(), QStringLiteral("C500"));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
        QCOMPARE(boxes.first(), UserStrings::ERROR_WHILE_CREATING_NEW_CLOUD_STATE);
        const QString refused =
            QStringLiteral("Lo stato non è stato creato: il server ha risposto con un errore (500). "
                           "Gli altri stati e i tuoi dati non sono cambiati.");
        QCOMPARE(storedAtTheBox, QStringList{QStringLiteral("StatoA current")});
        QCOMPARE(shownAtTheBox, QStringList{QStringLiteral("StatoA current")});
        QCOMPARE(labelAtTheBox, refused);
        QTRY_VERIFY(!pgr::CloudSync::getInstance()->isBusy());
        QCOMPARE(dialog->errorLabel()->text(), refused);
        QVERIFY(dialog->createButton()->isEnabled());
        // Once the service has finished, the stored states are the same as they were at the box,
        // and no second box has followed.
        QCOMPARE(storedStates(), QStringList{QStringLiteral("StatoA current")});
        QCOMPARE(boxes.size(), 1);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    }

    // ---- The reset dialogs -------------------------------------------------

    void phrase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("spaces around") << QStringLiteral(" iixtngjh tfbh ") << true;
        QTest::newRow("capital") << QStringLiteral("Iixtngjh tfbh") << false;
        QTest::newRow("double space") << QStringLiteral("iixtngjh  tfbh") << false;
        QTest::newRow("no space") << QStringLiteral("iixtngjhtfbh") << false;
    }
    void phrase()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        auto* dialog = new ResetUserDataWidget(m_host.get());
        dialog->resize(m_host->size());
        dialog->show();
        QSignalSpy confirmed(dialog, &ResetUserDataWidget::opeationConfirmed);
        QTest::keyClicks(dialog->captchaEdit(), typed);
        // This dialog is confirmed with Return and the cloud dialog below with its button, so both
        // ways are covered.
        QTest::keyClick(dialog->captchaEdit(), Qt::Key_Return);
        QCOMPARE(confirmed.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(confirmed.first().first().toString(), m_fx->user.home());
        else
            QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("Il testo inserito non corrisponde"));

        auto* cloud = new ResetCloudWidget(m_host.get());
        cloud->show();
        QSignalSpy refreshed(cloud, &ResetCloudWidget::refreshAfterCloudOperation);
        QTest::keyClicks(cloud->captchaEdit(), typed);
        QTest::mouseClick(cloud->resetButton(), Qt::LeftButton);
        QCOMPARE(refreshed.size(), accepted ? 1 : 0);
        // A right phrase closes the cloud dialog; a wrong one leaves it open with its button ready
        // for another try.
        QCOMPARE(cloud->isVisible(), !accepted);
        QVERIFY(cloud->resetButton()->isEnabled() || accepted);
        delete cloud;
        delete dialog;
    }

    // The right phrase is typed before cancelling, so what counts is the button pressed and not
    // the text. A cancel uses the same signal as a confirmation but with an empty path, and
    // receivers have to tell the two apart by that.
    void cancelDeletesNothing()
    {
        auto* dialog = new ResetUserDataWidget(m_host.get());
        dialog->show();
        QSignalSpy confirmed(dialog, &ResetUserDataWidget::opeationConfirmed);
        QTest::keyClicks(dialog->captchaEdit(), pgr::reset::phrase);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QCOMPARE(confirmed.size(), 2);
        QCOMPARE(confirmed.at(0).first().toString(), QString());
        QCOMPARE(confirmed.at(1).first().toString(), QString());
        // Empty: no message and no answer.
        dialog->captchaEdit()->clear();
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(confirmed.size(), 2);
        QVERIFY(dialog->errorLabel()->text().isEmpty());
        QPointer<ResetUserDataWidget> gone = dialog;
        // An ordinary hide makes the dialog delete itself, in contrast to the one in
        // minimisedDialogStays().
        dialog->hide();
        QTRY_VERIFY(!gone);
    }

    // Minimising the window hides the dialog with a spontaneous hide: it stays, and the
    // phrase typed after the restore still confirms.
    void minimisedDialogStays()
    {
        QPointer<ResetUserDataWidget> dialog = new ResetUserDataWidget(m_host.get());
        dialog->show();
        QSignalSpy confirmed(dialog.data(), &ResetUserDataWidget::opeationConfirmed);
        QHideEvent minimised;
        // Window systems mark their own events as spontaneous, and only this Qt Test helper can
        // set the mark from outside. It is the one thing that separates this hide from a closing
        // of the dialog.
        QSpontaneKeyEvent::setSpontaneous(&minimised);
        // notify(), not sendEvent(), which would clear the spontaneous mark.
        qApp->notify(dialog, &minimised);
        // If the hide had asked for a deferred deletion, it would happen here, and the check below
        // would see a null pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->captchaEdit(), pgr::reset::phrase);
        QTest::keyClick(dialog->captchaEdit(), Qt::Key_Return);
        QCOMPARE(confirmed.size(), 1);
        delete dialog;
    }

    // Only an existing folder inside the working folder that is not the open user's own may be
    // removed. The first check is the one accepted case; each of the others breaks the rule in one
    // way.
    void removableUserFolders()
    {
        const QString working = pgr::ResourceManager().getPagoraWorkingDir().absolutePath();
        const QString home = m_fx->user.home();
        QDir(working).mkpath(QStringLiteral("b3RoZXI="));
        QTemporaryDir outside;
        QVERIFY(pgr::reset::isRemovableUserFolder(working + QStringLiteral("/b3RoZXI="), working, home));
        QVERIFY(!pgr::reset::isRemovableUserFolder(home, working, home));
        QVERIFY(!pgr::reset::isRemovableUserFolder(outside.path(), working, home));
        QVERIFY(!pgr::reset::isRemovableUserFolder(working, working, home));
        // As text this path begins with the working folder and a user's folder, but it leads back
        // to the working folder itself. A comparison of the beginnings alone would let it through.
        QVERIFY(!pgr::reset::isRemovableUserFolder(working + QStringLiteral("/b3RoZXI=/.."), working, home));
        QVERIFY(!pgr::reset::isRemovableUserFolder(working + QStringLiteral("/nope"), working, home));
        QVERIFY(!pgr::reset::isRemovableUserFolder(QString(), working, home));
        // The link lies inside the working folder while its target lies outside, so the place it
        // leads to has to count and not its name.
        QVERIFY(QFile::link(outside.path(), working + QStringLiteral("/linked")));
        QVERIFY(!pgr::reset::isRemovableUserFolder(working + QStringLiteral("/linked"), working, home));
    }

    void failingCloudResetStaysOpen()
    {
        menuMap(isbn(), QString(), QStringLiteral("Tenuta"));
        // The trigger makes SQLite refuse each deletion of a map, so the failure arises in the
        // database itself, in the middle of the reset.
        menuSql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ZMAP BEGIN SELECT RAISE(ABORT, 'no'); END"));
        auto* dialog = new ResetCloudWidget(m_host.get());
        dialog->show();
        QSignalSpy closedSpy(dialog, &ResetCloudWidget::resetCloudClosed);
        QTest::keyClicks(dialog->captchaEdit(), pgr::reset::phrase);
        QTest::keyClick(dialog->captchaEdit(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(closedSpy.isEmpty());
        QCOMPARE(dialog->errorLabel()->text(), ResetCloudWidget::failureText);
        QVERIFY(dialog->resetButton()->isEnabled());
        // The map is still there: a failed reset leaves it in place.
        QCOMPARE(pgr::Map().findAll().size(), 1);
        // With the trigger gone, a second press of the button is enough, as the phrase is still in
        // the field.
        menuSql(QStringLiteral("DROP TRIGGER refuse"));
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        // One closing over both attempts, so the failed one did not count as a close.
        QCOMPARE(closedSpy.size(), 1);
        QVERIFY(pgr::Map().findAll().isEmpty());
        delete dialog;
    }

    void shots()
    {
        // Pictures are wanted only on request; without a folder the test counts as skipped and not
        // as passed.
        if (pgr::test::picturesFolder().isEmpty())
            QSKIP("no folder named for pictures (PGR_SCREENSHOTS)");
        const QDateTime when(QDate(2021, 3, 3), QTime(14, 30), Qt::LocalTime);
        // This state was last synced 60 seconds before its update, while the second has equal
        // times, so the picture shows a state of each kind.
        menuState(QStringLiteral("s1"), QStringLiteral("Compiti di scienze"), true, when.toUTC(),
                  when.toUTC().addSecs(-60));
        menuState(QStringLiteral("s2"), QStringLiteral("Ripasso"), false, when.toUTC(), when.toUTC());
        menuBoard(isbn());
        menuMap(isbn(), QString(), QStringLiteral("Il ciclo dell'acqua"));
        m_menu->doRefresh();
        shot(QStringLiteral("usermenu_account"));
        openTab(QStringLiteral("cloudTabButton"));
        m_menu->doRefresh();
        settleQmlView(view());
        shot(QStringLiteral("usermenu_cloud"));
        openTab(QStringLiteral("boardsTabButton"));
        shot(QStringLiteral("usermenu_boards"));
        openTab(QStringLiteral("mapsTabButton"));
        shot(QStringLiteral("usermenu_maps"));
        auto* state = new NewStateWidget(m_host.get());
        state->resize(m_host->size());
        state->show();
        // The dialogs are taken with the window's own grab and not with shot(), which would paint
        // the menu over them.
        pgr::test::keepPicture(m_host->grab().toImage(), QStringLiteral("usermenu_newstate"));
        // Each dialog is deleted before the next is made, so that no picture shows two of them.
        delete state;
        auto* user = new ResetUserDataWidget(m_host.get());
        user->resize(m_host->size());
        user->show();
        QTest::keyClicks(user->captchaEdit(), QStringLiteral("sbagliato"));
        // Confirming with a wrong phrase brings up the error text, so the picture includes it.
        user->on_confirmButton_clicked();
        pgr::test::keepPicture(m_host->grab().toImage(), QStringLiteral("usermenu_resetuser"));
        delete user;
        auto* cloud = new ResetCloudWidget(m_host.get());
        cloud->resize(m_host->size());
        cloud->show();
        pgr::test::keepPicture(m_host->grab().toImage(), QStringLiteral("usermenu_resetcloud"));
        delete cloud;
    }
};

// Makes the application object and runs each private slot, with the rows of its _data slot where
// there is one. The class is declared in a source file, so the moc output has to be included after
// it.
QTEST_MAIN(TestUserMenu)
#include "tst_usermenu.moc"
