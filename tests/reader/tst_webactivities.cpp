// SCORM activities (their state given to the wrapper, kept on close, a frozen page,
// data that must not run) and YouTube videos, over stand-in wrappers.
#include "catalog/volume.h"
#include "foundation/resourcemanager.h"
#include "reader/contentstack.h"
#include "reader/webactivities.h"
#include "tests/reader/readerfixture.h"
#include "tests/reader/webappserver.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/webpagecalls.h"
#include "userdata/scormmanager.h"
#include "userdata/sheetanswer.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

QString storedAnswer(const QString& pgrid)
{
    // Only the first row counts. No row and a row with an empty answer both give an empty string,
    // so a caller cannot tell them apart.
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrId(pgrid);
    return rows.isEmpty() ? QString() : rows.first().getUserAnswer();
}

QString storedType(const QString& pgrid)
{
    // Reads the same first row as storedAnswer(), so the two describe one record when called
    // together.
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrId(pgrid);
    return rows.isEmpty() ? QString() : rows.first().getType();
}

QVariant pageValue(QWebEngineView* view, const QString& script)
{
    // Also used for its side effects: the cases set variables in the page or call its bridge this
    // way and drop the result.
    return pgr::test::runScript(view->page(), script);
}

} // namespace

// The cases share a user, a server and the installed wrappers, but each builds its own
// ContentStack. Activities get a new pgrid from activity(), so a state stored by one case is not
// found by another.
class TestWebActivities : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    // The program's loopback server: the wrappers and the activities come from it.
    std::unique_ptr<pgr::test::StandInServer> m_local;
    // Never set back between cases, since the rows they store stay in the shared database.
    int m_next = 0;

    // A content map of a new SCORM activity of the first unit.
    QVariantMap activity(const QString& file = QStringLiteral("scorm/index.html"))
    {
        // Names the book and the unit as well, so that a state saved from this map is found by the
        // same three keys the stack will use. The pgrids run scorm-1, scorm-2 and so on.
        return {{"type", "scorm"},
                {"pgrid", QStringLiteral("scorm-%1").arg(++m_next)},
                {"assetAbsolutePath", m_fixture->unitFolder(0) + "/" + file},
                {"unitPgrid", m_fixture->unit(0).getPgrid()},
                {"isbn", m_fixture->volume().getIsbn()}};
    }
    // Opens the activity in a stack and waits until the wrapper got it.
    ScormActityWidget* open(ContentStack& stack, const QVariantMap& map)
    {
        // Returns null instead of using QVERIFY, which cannot leave a function that returns a
        // value; so each caller has to verify the pointer itself before using it.
        stack.openContent({}, map);
        auto* window = qobject_cast<ScormActityWidget*>(stack.stackedWidget()->currentWidget());
        if (!window)
            return nullptr;
        // The first recorded call shows that the wrapper has loaded and received its activity. A
        // state saved after this point would come too late for that call.
        if (!QTest::qWaitFor([&] { return !pgr::test::recordedCalls(window->view()).isEmpty(); }, 20000))
            return nullptr;
        // The page has its bridge before it is asked anything.
        if (!QTest::qWaitFor([&] { return pageValue(window->view(), "typeof pg !== 'undefined' && !!pg").toBool(); },
                             20000))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        // The wrappers have to be in place before any stack opens content, or the window shows the
        // missing-wrapper message instead.
        QVERIFY(pgr::test::installWebApp(QStringLiteral("scorm-wrapper")));
        QVERIFY(pgr::test::installWebApp(QStringLiteral("youtube-wrapper")));
        m_local = std::make_unique<pgr::test::StandInServer>();
        pgr::test::serveLocalFiles(*m_local);
    }
    void cleanupTestCase()
    {
        // The reverse of the set-up: the server stops before the fixture whose unit folder it
        // serves goes away.
        m_local.reset();
        m_fixture.reset();
    }

    void aNewActivityGetsAnEmptyObjectsText()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // Both spies are connected before open(), because the signals are emitted while the
        // activity opens.
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        QSignalSpy alert(&stack, &ContentStack::showBrowserAlert);
        const QVariantMap map = activity();
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(alert.count(), 1);
        // The window keeps only the pgrid of the map it was opened with; the file, book and unit
        // are left out of the property.
        QCOMPARE(window->property("contentMap").toMap(), (QVariantMap{{"pgrid", map.value("pgrid")}}));
        // The wrapper and the activity come from the program's server, not from files.
        const QString url = Globals::resolveInternalUrl(map.value("assetAbsolutePath").toString()).toString();
        // A recorded call reads as name, address and state, parted by bars. With nothing stored
        // the state is the text "{}", marked "text:", where a stored object is marked "value:".
        // Comparing the whole list also proves that there was one call.
        QCOMPARE(pgr::test::recordedCalls(window->view()), QStringList{"openpopup|" + url + "|text:{}"});
        QCOMPARE(window->view()->url(),
                 Globals::resolveInternalUrl(
                     pgr::ResourceManager().getWebappsDir("scorm-wrapper/index.html").absolutePath()));
        // Both pages come over HTTP, so these two rights are not needed and must stay off.
        QVERIFY(!window->view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!window->view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        window->resize(640, 420);
        pgr::test::keepPicture(window->grab().toImage(), QStringLiteral("scorm-activity"));
    }

    // The wrapper's "pg" stays with the wrapper: a script that sends the window's top
    // frame to another site is refused, and nothing there reaches the window.
    void theWrapperStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, activity());
        QVERIFY(window);
        // open() has already waited for the bridge, so the attempt starts from a wrapper that is
        // fully up.
        QVERIFY(site.isRefusedBy(window->view()->page()));
    }

    void eachBookItsOwnActivityState_data()
    {
        // The flag decides both whether a row is planted beforehand and what the first opening of
        // each book must show.
        QTest::addColumn<bool>("older");
        QTest::newRow("no state yet") << false;
        QTest::newRow("a state stored without book and unit") << true;
    }

    // Two books that share a unit (an edition and its migrated edition): the activity
    // of a page, opened from each book's page with the page item's own content map
    // (which names neither the book nor the unit), keeps each book's state, stored
    // with its book and unit; a state the earlier road stored without them opens in
    // both books until each stores its own, and stays as it was.
    void eachBookItsOwnActivityState()
    {
        QFETCH(bool, older);
        const pgr::Unit unitA = m_fixture->unit(0);
        pgr::Volume other;
        // The second book gets a unit with the same pgrid, name and folder as the first one's;
        // only the book tells the two apart.
        other.setIsbn(QStringLiteral("9788800000093"));
        QVERIFY(other.save());
        pgr::Unit shared;
        shared.setPgrid(unitA.getPgrid());
        shared.setName(unitA.getName());
        shared.setDirName(unitA.getDirName());
        // Adding the unit ties it to its book. The lookups below go by shared.getVolumeIsbn(), so
        // this has to come before the unit is used.
        QVERIFY(other.addUnit(shared));
        QVariantMap map = activity();
        // Without these two keys the book and unit can only come from the unit given to the
        // stack's setup().
        map.remove(QStringLiteral("isbn"));
        map.remove(QStringLiteral("unitPgrid"));
        const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
        if (older) {
            // Book and unit are deliberately left unset, so this row matches by pgrid alone.
            pgr::SheetAnswer row;
            row.setPgrId(pgrid);
            row.setSheetPgrId(pgrid);
            row.setType(QStringLiteral("scorm"));
            row.setUserAnswer(QStringLiteral("{\"old\":1}"));
            QVERIFY(row.save());
        }
        // Opens the activity in a new stack for one book, compares the state the page got and, if
        // asked, sends a new one. A failed check leaves only this lambda, so the later openings
        // still run.
        const auto opensWith = [&](const pgr::Unit& unit, const QString& state, const QString& sent) {
            ContentStack stack;
            stack.setup(nullptr, unit);
            ScormActityWidget* window = open(stack, map);
            QVERIFY(window);
            // Takes everything from the third field on, so a bar inside the state would not cut
            // it: "openpopup|address|text:{}" gives "text:{}".
            QCOMPARE(pgr::test::recordedCalls(window->view()).value(0).section(QLatin1Char('|'), 2), state);
            // An empty text means look only: nothing is sent, and the stored state stays as it is.
            if (sent.isEmpty())
                return;
            // The state sits in single quotes in the script, so it may hold the double quotes of
            // JSON but no single quote.
            pageValue(window->view(), "pg.sendDataToApp('" + sent + "')");
            // The page's data arrives through the event loop, so the row is polled for; the
            // emptiness check has to come before first().
            QTRY_VERIFY(
                !pgr::SheetAnswer().findBySheetPgrIdAndIsbn(pgrid, unit.getVolumeIsbn()).isEmpty() &&
                pgr::SheetAnswer().findBySheetPgrIdAndIsbn(pgrid, unit.getVolumeIsbn()).first().getUserAnswer() ==
                    sent);
        };
        const QString first = older ? QStringLiteral("value:{\"old\":1}") : QStringLiteral("text:{}");
        opensWith(unitA, first, QStringLiteral("{\"a\":1}"));
        // The first book has stored its state by now, yet the second must still open with the
        // initial one.
        opensWith(shared, first, QStringLiteral("{\"b\":2}"));
        // Reopening after both have stored shows that the second store did not overwrite the
        // first.
        opensWith(unitA, QStringLiteral("value:{\"a\":1}"), QString());
        opensWith(shared, QStringLiteral("value:{\"b\":2}"), QString());
        QStringList rows;
        // Looks the rows up by pgrid only, to catch a duplicate or a row stored under the wrong
        // book.
        for (const pgr::SheetAnswer& row : pgr::SheetAnswer().findBySheetPgrId(pgrid))
            rows << QStringList{row.getVolumeIsbn(), row.getUnitPgrId(), row.getUserAnswer()}.join(QLatin1Char(' '));
        QStringList expected{QStringList{unitA.getVolumeIsbn(), unitA.getPgrid(), "{\"a\":1}"}.join(' '),
                             QStringList{other.getIsbn(), unitA.getPgrid(), "{\"b\":2}"}.join(' ')};
        // Its book and unit are empty, so joining leaves two leading blanks. It comes first
        // because it was stored first.
        if (older)
            expected.prepend(QStringLiteral("  {\"old\":1}"));
        QCOMPARE(rows, expected);
    }

    void aStoredObjectArrivesAsAnObject()
    {
        QVariantMap map = activity();
        // Saved before the stack opens, under the same book, unit and pgrid as the map; the state
        // goes to the wrapper only at opening.
        ScormManager::save(ScormDataModel(map.value("isbn").toString(), map.value("unitPgrid").toString(),
                                          map.value("pgrid").toString(), QString(), QStringLiteral("{\"a\":1}")));
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        // The "value:" mark is the point: the page must get an object, not a text it would have to
        // parse.
        QVERIFY(pgr::test::recordedCalls(window->view()).value(0).endsWith(QLatin1String("|value:{\"a\":1}")));
    }

    void closingKeepsTheStateOnce()
    {
        const QVariantMap map = activity();
        const QString pgrid = map.value("pgrid").toString();
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        // The wrapper hands over window.answer when it is asked for the state, so this stands for
        // what the activity has reached.
        pageValue(window->view(), "window.answer = '{\"cmi\":{\"score\":7}}'");
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.closeContentStack();
        // The page has to be asked first, so the stack closes only after this call has returned;
        // wait() would miss a signal emitted earlier.
        QVERIFY(closed.wait(20000));
        // Closing passes through both the stack and the window, and still the state must be
        // reported once.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(storedAnswer(pgrid), QStringLiteral("{\"cmi\":{\"score\":7}}"));
        QCOMPARE(storedType(pgrid), QStringLiteral("scorm"));
    }

    void aFrozenPageEndsAfterFiveSecondsAndKeepsTheOldState()
    {
        QVariantMap map = activity();
        const QString pgrid = map.value("pgrid").toString();
        ScormManager::save(ScormDataModel(map.value("isbn").toString(), map.value("unitPgrid").toString(), pgrid,
                                          QString(), QStringLiteral("{\"old\":true}")));
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        // Frozen, the page does not answer the request; "late" is set to show that it is not taken
        // over in the meantime.
        pageValue(window->view(), "window.frozen = true; window.answer = 'late'");
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        QElapsedTimer clock;
        clock.start();
        // Called on the window and not on the stack, so the time measured is that of one window.
        window->saveContentAndCloseWidget();
        QVERIFY(saved.wait(10000));
        // A lower bound with 100 ms of tolerance; the wait above sets the upper one at ten
        // seconds.
        QVERIFY(clock.elapsed() >= 4900);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(storedAnswer(pgrid), QStringLiteral("{\"old\":true}"));
        // Shows that the page really was asked to unload, and that the time limit did not simply
        // replace the request.
        QCOMPARE(pgr::test::recordedCalls(window->view()).last(), QStringLiteral("unloadIframe"));
        // The page answers late: its data is kept, the request is not answered twice.
        pageValue(window->view(), "pg.sendDataToApp('late')");
        // The late state replaces the old one, while the count of saves below must stay at 1.
        QTRY_COMPARE(storedAnswer(pgrid), QStringLiteral("late"));
        QCOMPARE(saved.count(), 1);
    }

    void dataWithoutACloseIsOnlyStored()
    {
        const QVariantMap map = activity();
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        pageValue(window->view(), "pg.sendDataToApp('{\"step\":2}')");
        QTRY_COMPARE(storedAnswer(map.value("pgrid").toString()), QStringLiteral("{\"step\":2}"));
        // Checked after the row has arrived, when a wrongly emitted signal would have been seen.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stack.stackedWidget()->currentWidget(), window);
    }

    void savingAndStayingAsksThePage_data()
    {
        // The answer column holds script source, not a value, so a text needs its own quotes
        // inside it.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a state") << "'{\"s\":3}'"
                                 << "{\"s\":3}";
        // A page with no state answers undefined; the store must then read as empty, not as the
        // word "undefined".
        QTest::newRow("nothing") << "undefined"
                                 << "";
    }
    void savingAndStayingAsksThePage()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        const QVariantMap map = activity();
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        pageValue(window->view(), "window.answer = " + answer);
        QSignalSpy complete(window, &ContentWidget::contentSaveComplete);
        window->saveContent();
        // The completion signal has to come in both rows, or a caller waiting for it would hang on
        // an activity with nothing to keep.
        QVERIFY(complete.wait(20000));
        QCOMPARE(complete.count(), 1);
        QCOMPARE(storedAnswer(map.value("pgrid").toString()), stored);
    }

    // Before any window of the stack is asked to close (one may ask its user and never be
    // answered), the activity is asked for its state, stored when it comes; it answers
    // nothing and stays.
    void aStoreWithoutAskingTakesThePagesState()
    {
        // Differs from saveContent() in its silence: the state is stored, but no signal tells the
        // caller so.
        const QVariantMap map = activity();
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        pageValue(window->view(), "window.answer = '{\"s\":4}'");
        QSignalSpy complete(window, &ContentWidget::contentSaveComplete);
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        stack.storeWithoutAsking();
        // Since nothing is signalled, polling the store is the only way to know the state came.
        // The zero counts below mean something only after it.
        QTRY_COMPARE_WITH_TIMEOUT(storedAnswer(map.value("pgrid").toString()), QStringLiteral("{\"s\":4}"), 20000);
        QCOMPARE(complete.count(), 0);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stack.stackedWidget()->currentWidget(), window);
    }

    void dataThatWouldCloseTheCallRunsNothing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("file");
        // Pasted unescaped into a script, this would end the string and the call, run x() and
        // comment out the rest.
        QTest::newRow("state closing the call") << "\"});x();//"
                                                << "scorm/index.html";
        // Both kinds of quote in the file name, so the address is tested whichever one the script
        // would use.
        QTest::newRow("quote in the address") << "{}"
                                              << "scorm/it's\"x();//.html";
        // The data is the two characters a and backslash; unescaped, the backslash would swallow
        // the closing quote and break the whole call.
        QTest::newRow("trailing backslash") << "a\\"
                                            << "scorm/index.html";
    }
    void dataThatWouldCloseTheCallRunsNothing()
    {
        QFETCH(QString, data);
        QFETCH(QString, file);
        QVariantMap map = activity(file);
        // None of these states is plain JSON except the "{}" of the second row, so storing and
        // sending must not depend on it being valid.
        ScormManager::save(ScormDataModel(map.value("isbn").toString(), map.value("unitPgrid").toString(),
                                          map.value("pgrid").toString(), QString(), data));
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        ScormActityWidget* window = open(stack, map);
        QVERIFY(window);
        const QStringList calls = pgr::test::recordedCalls(window->view());
        // Exactly one call: none would mean a broken script, more than one that the data had split
        // it.
        QCOMPARE(calls.size(), 1);
        // Only the name and the full address are compared, as the state's own form is covered by
        // other cases.
        QVERIFY(calls.first().startsWith(
            "openpopup|" + Globals::resolveInternalUrl(map.value("assetAbsolutePath").toString()).toString() + "|"));
        // A variable that was never set also converts to 0, so this fails only if the injected x()
        // ran.
        QCOMPARE(pageValue(window->view(), "window.ran").toInt(), 0);
    }

    void youtubeVideosPlayByTheirId()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // The id tries to close a single-quoted call. It must reach the page whole, tail included,
        // as one argument.
        const QString id = QStringLiteral("dQw4w9WgXcQ');x();//");
        stack.openContent({}, {{"type", "youtube_video"}, {"videoId", id}});
        stack.openContent({}, {{"type", "youtube_video"}, {"videoId", id}});
        // The same video twice: two windows.
        QCOMPARE(stack.stackedWidget()->count(), 2);
        auto* window = qobject_cast<YoutubeVideoWidget*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
        // Unlike an activity's window, this one carries no contentMap property.
        QVERIFY(!window->property("contentMap").isValid());
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::recordedCalls(window->view()), QStringList{"loadYoutubeVideo|" + id},
                                  20000);
        QCOMPARE(pageValue(window->view(), "window.ran").toInt(), 0);
        // Served over HTTP, so that the page has an origin; neither it nor a frame of it
        // reads a local file or a remote address as local content.
        QCOMPARE(window->view()->url().scheme(), QStringLiteral("http"));
        QVERIFY(!window->view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!window->view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        window->saveContentAndCloseWidget();
        // No wait: a video has no state to ask its page for, so the signal must come before the
        // call returns.
        QCOMPARE(saved.count(), 1);
    }

    // Without a wrapper the window shows the program's message in its place, and closes
    // at once: no activity ran that could answer.
    void missingWrappersSaySo_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QVariantMap>("map");
        // The empty map stands for a new activity, which the test makes itself.
        QTest::newRow("scorm") << "scorm-wrapper" << QVariantMap();
        QTest::newRow("youtube") << "youtube-wrapper"
                                 << QVariantMap{{"type", "youtube_video"}, {"videoId", "dQw4w9WgXcQ"}};
    }
    void missingWrappersSaySo()
    {
        QFETCH(QString, app);
        QFETCH(QVariantMap, map);
        if (map.isEmpty())
            map = activity();
        QVERIFY(pgr::test::removeWebApp(app));
        // Runs on every way out, a failed check included, because the following row needs its
        // wrapper back. The name is copied into the guard.
        auto reinstall = qScopeGuard([app] { pgr::test::installWebApp(app); });
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // Size and exposure matter here, since the message must fit the view and the window is
        // photographed.
        stack.resize(640, 420);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        stack.openContent({}, map);
        // Cast to the common base, as the two rows open windows of different classes.
        auto* window = qobject_cast<ContentWidget*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
        auto* view = window->findChild<QWebEngineView*>();
        QVERIFY(view);
        QString message;
        // The assignment inside the condition keeps the last text read, so the check below works
        // on the very message that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!(message = pgr::test::missingWebappMessage(view->page())).isEmpty(), 20000);
        QVERIFY2(pgr::test::namesMissingWebapp(message, app + QStringLiteral("/index.html")), qPrintable(message));
        QVERIFY(pgr::test::missingWebappMessageFits(view->page()));
        // The wrapper defines window.calls, so its absence shows that the message page is loaded
        // and no wrapper runs.
        QVERIFY(pageValue(view, "window.calls === undefined").toBool());
        QSignalSpy saved(window, &ContentWidget::contentSaved);
        window->saveContentAndCloseWidget();
        // Checked without waiting: a live activity is first asked for its state, but here the
        // window has to answer within the call.
        QCOMPARE(saved.count(), 1);
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(window->grab().toImage(), app + QStringLiteral("-missing"));
    }
};

QTEST_MAIN(TestWebActivities)
#include "tst_webactivities.moc"
