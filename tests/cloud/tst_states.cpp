// The cloud-states service: the list, a new state, the saves (whole and as an
// update), the delete, the busy flag, and the signals and boxes of each road.
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "events/ieventlistener.h"
#include "foundation/sessionend.h"
#include "foundation/userstrings.h"
#include "tests/cloud/cloudfixture.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"
#include "userdata/statemeta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace pgr;
using pgr::test::CannedAnswer;
using pgr::test::CloudSignals;

namespace {

// Exercises the cloud-states service against a fixture server. A test seeds local StateMeta rows
// and server states, calls the service, waits with settle, then compares the ordered signals, the
// boxes, the local rows and the requests sent. The analytics listener installed by init collects
// its events as text beside them. Two fixed times tell where a row's dates come from: kSynced
// marks a seeded row, kLastSync one stamped from the server's answer. Since the service is shared
// by the tests, cleanup waits for it to be idle before the fixture goes.
const QDateTime kSynced(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
// "last_sync" 1700000000.
const QDateTime kLastSync(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);

// Stores a row whose dates differ from one another, so that a mixed-up column shows: with kSynced
// on 1 March 2024, created is 28 February and updated 29 February. The row is read back from the
// database, so the caller gets what was stored.
StateMeta statesRow(const QString& id, const QString& title, bool current, const QDateTime& synced = kSynced)
{
    StateMeta row;
    row.setPgrId(id);
    row.setTitle(title);
    row.setCreatedAt(kSynced.addDays(-2));
    row.setUpdatedAt(kSynced.addDays(-1));
    row.setSyncedAt(synced);
    row.setCurrent(current);
    row.save();
    return StateMeta().findByPgrId(id);
}

// A stroke of the first unit of a book, stored.
bool savePen(const QString& pgrid)
{
    Annotation pen;
    pen.setAnnotationType(QStringLiteral("pen"));
    pen.setPgrId(pgrid);
    // One unit and one book for the strokes made here, which is why a state holding a single pen
    // is expected to have exactly one entry in "units".
    pen.setUnitPgrId(QStringLiteral("U1"));
    pen.setVolumeIsbn(QStringLiteral("9788800000001"));
    pen.setPoints({QPointF(1, 2), QPointF(3, 4)});
    return pen.save();
}

// Sorted, so that comparisons do not depend on the order in which findAll returns the rows.
QStringList statesIds()
{
    QStringList ids;
    for (const StateMeta& row : StateMeta().findAll())
        ids << row.getPgrId();
    ids.sort();
    return ids;
}

// The analytics listener's cloud events, as "<event> <title> <id>".
class StatesListener : public analytics::IEventListener
{
public:
    QStringList events;
    void cloudCreated(const QString& title, const QString& pgrid) override { add("created", title, pgrid); }
    void cloudUpdated(const QString& title, const QString& pgrid) override { add("updated", title, pgrid); }
    void cloudDownloaded(const QString& title, const QString& pgrid) override { add("downloaded", title, pgrid); }
    void cloudDeleted(const QString& title, const QString& pgrid) override { add("deleted", title, pgrid); }
    // This event carries a file name and no title or id, so it has a text form of its own, such as
    // "crop c1.png".
    void cloudPutCrop(const QString& file) override { events << QStringLiteral("crop ") + file; }

private:
    void add(const char* event, const QString& title, const QString& pgrid)
    {
        events << QLatin1String(event) + QLatin1Char(' ') + title + QLatin1Char(' ') + pgrid;
    }
};

} // namespace

class TestStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;
    // Lives as long as the test object and is reused by the tests, so init empties its events
    // before installing it.
    StatesListener m_listener;
    CloudSync* service() const { return CloudSync::getInstance(); }

    // Waits for the service's last handler (its busy flag clears first).
    void settle(CloudSignals& spy, const QString& last)
    {
        // On a timeout the message lists the signals received so far, which shows where the
        // sequence stopped.
        QTRY_VERIFY2(!spy.seen.isEmpty() && spy.seen.last() == last, qPrintable(spy.seen.join(QLatin1Char(' '))));
        QTRY_VERIFY(!service()->isBusy());
        // A save may hand over to the file queue, so an idle service alone does not mean that the
        // work is finished.
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<pgr::test::CloudFixture>();
        m_listener.events.clear();
        Globals::listener = &m_listener;
    }
    void cleanup()
    {
        QTRY_VERIFY(!service()->isBusy());
        // The global holds a plain pointer to a member of this object; it is cleared so that
        // nothing reports to it between tests.
        Globals::listener = nullptr;
        m_fx.reset();
    }

    // The three cases of a merge by id: "known" is on both sides and is updated, "gone" is missing
    // from the server and is removed, "fresh" is new and is added.
    void listBringsTheRowsInLine()
    {
        statesRow(QStringLiteral("known"), QStringLiteral("Vecchio titolo"), true);
        statesRow(QStringLiteral("gone"), QStringLiteral("Sparito"), false);
        const QDateTime created(QDate(2024, 1, 10), QTime(8, 0), Qt::UTC);
        const QDateTime updated(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        m_fx->cloud->addState(QStringLiteral("known"), QStringLiteral("Compiti"), {}, created, updated);
        m_fx->cloud->addState(QStringLiteral("fresh"), QStringLiteral("Nuovo"), {}, created, updated);
        CloudSignals spy(service());
        service()->syncStates();
        settle(spy, QStringLiteral("syncFinished:ok"));
        QCOMPARE(spy.seen, QStringList{QStringLiteral("syncFinished:ok")});
        QCOMPARE(statesIds(), (QStringList{QStringLiteral("fresh"), QStringLiteral("known")}));
        const StateMeta known = StateMeta().findByPgrId(QStringLiteral("known"));
        QCOMPARE(known.getTitle(), QStringLiteral("Compiti"));
        // Being current and the time of the last sync are local facts: the list brings the title
        // and the two dates but leaves these as they were.
        QVERIFY(known.isCurrent());
        QCOMPARE(known.getSyncedAt(), kSynced);
        QCOMPARE(known.getCreatedAt(), created);
        QCOMPARE(known.getUpdatedAt(), updated);
        const StateMeta fresh = StateMeta().findByPgrId(QStringLiteral("fresh"));
        QVERIFY(!fresh.isCurrent());
        // Listing a state does not count as syncing it, so a row that came from the list has no
        // sync time yet.
        QVERIFY(!fresh.getSyncedAt().isValid());
        QCOMPARE(fresh.getUpdatedAt(), updated);
        QVERIFY(m_fx->boxes().isEmpty());
    }

    // A list that comes while a book's import holds the database's transaction open (it
    // runs events between its books) is stored inside it: no error box, and the
    // import's own writes stay, to be committed with it.
    void listDuringAnImport_data()
    {
        QTest::addColumn<bool>("importing");
        QTest::newRow("nothing else under way") << false;
        QTest::newRow("an import's transaction open") << true;
    }
    void listDuringAnImport()
    {
        QFETCH(bool, importing);
        statesRow(QStringLiteral("gone"), QStringLiteral("Sparito"), false);
        m_fx->cloud->addState(QStringLiteral("fresh"), QStringLiteral("Nuovo"));
        // Optional, so that a transaction is opened in one of the two cases while the rest of the
        // test stays the same.
        std::optional<DbTransaction> import;
        if (importing)
            import.emplace();
        // Written before the list arrives, so a rollback while storing the list would take this
        // stroke away too.
        QVERIFY(savePen(QStringLiteral("pen-of-the-import")));
        CloudSignals spy(service());
        service()->syncStates();
        settle(spy, QStringLiteral("syncFinished:ok"));
        QCOMPARE(spy.seen, QStringList{QStringLiteral("syncFinished:ok")});
        QVERIFY(m_fx->boxes().isEmpty());
        QCOMPARE(statesIds(), QStringList{QStringLiteral("fresh")});
        // The import's transaction is still its own to end.
        QCOMPARE(DbConfig::getInstance()->inTransaction(), importing);
        // Ending must succeed here: had the list's storing closed the outer transaction, there
        // would be nothing left to commit.
        if (import)
            QVERIFY(import->end());
        QVERIFY(!DbConfig::getInstance()->inTransaction());
        // Asked again after the commit, because the earlier check could have seen rows visible
        // solely inside the open transaction.
        QCOMPARE(statesIds(), QStringList{QStringLiteral("fresh")});
        QVERIFY(pgr::test::databaseRows().join(QLatin1Char('\n')).contains(QStringLiteral("pen-of-the-import")));
    }

    // Only an answer that holds the list changes the rows: an empty list empties them.
    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty list") << QByteArray(R"({"saves": []})") << false;
        // Valid JSON with an empty array, but under another key. It must not be taken for an empty
        // list, which would delete the local rows.
        QTest::newRow("no list") << QByteArray(R"({"states": []})") << true;
        QTest::newRow("not json") << QByteArray("<html>Service</html>") << true;
        QTest::newRow("list not an array") << QByteArray(R"({"saves": {}})") << true;
    }
    void listAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        statesRow(QStringLiteral("a"), QStringLiteral("A"), true);
        statesRow(QStringLiteral("b"), QStringLiteral("B"), false);
        // The canned answer takes the place of the fixture's own list, so the exact body under
        // test reaches the service.
        m_fx->api->answer("GET", QStringLiteral("/api/v5/saves/"), CannedAnswer::raw(body, "application/json"));
        CloudSignals spy(service());
        service()->syncStates();
        if (kept) {
            settle(spy, QStringLiteral("syncError:Network Error"));
            // A failed list gives a bare syncFinished first, then the box, then the error; a good
            // one gives just syncFinished:ok.
            QCOMPARE(spy.seen, (QStringList{QStringLiteral("syncFinished"), QStringLiteral("box"),
                                            QStringLiteral("syncError:Network Error")}));
            QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES});
            QCOMPARE(statesIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
            QVERIFY(StateMeta().findByPgrId(QStringLiteral("a")).isCurrent());
        } else {
            settle(spy, QStringLiteral("syncFinished:ok"));
            // An empty list is a valid answer and removes even the row marked current.
            QVERIFY(statesIds().isEmpty());
        }
    }

    void listRefusedShowsTheServersMessage()
    {
        m_fx->api->answer(
            "GET", QStringLiteral("/api/v5/saves/"),
            CannedAnswer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Sessione scaduta")}}, 401));
        CloudSignals spy(service());
        service()->syncStates();
        settle(spy, QStringLiteral("syncError:Network Error"));
        // The server's own message replaces the standard text in the box, while the signal still
        // carries the general "Network Error".
        QCOMPARE(m_fx->boxes(), QStringList{QStringLiteral("Sessione scaduta")});
    }

    void newStateIsSavedWhole()
    {
        statesRow(QStringLiteral("old"), QStringLiteral("Vecchio"), true);
        QVERIFY(savePen(QStringLiteral("pen-1")));
        CloudSignals spy(service());
        // The id is passed in braces; the row, the request path and the saved state use it without
        // them.
        service()->newState(QStringLiteral("Compiti"), QStringLiteral("{new-1}"));
        // The row is there at once, the only current one.
        const StateMeta made = StateMeta().findByPgrId(QStringLiteral("new-1"));
        // Checked before settle runs the event loop, so the row and its current mark must be set
        // within the call itself.
        QVERIFY(made.isCurrent());
        QVERIFY(!StateMeta().findByPgrId(QStringLiteral("old")).isCurrent());
        settle(spy, QStringLiteral("syncFinished"));
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("syncFinished")}));
        const auto request = m_fx->api->last(QStringLiteral("/api/v5/saves/new-1"));
        QCOMPARE(request.method, QByteArray("PUT"));
        // The missing header is what tells a whole save from an update, since both travel as PUT.
        QVERIFY(!request.hasHeader("X-HTTP-Method-Override"));
        const QJsonObject save = m_fx->cloud->save(QStringLiteral("new-1"));
        QCOMPARE(save.value(QStringLiteral("title")).toString(), QStringLiteral("Compiti"));
        QCOMPARE(save.value(QStringLiteral("units")).toArray().size(), 1);
        const StateMeta saved = StateMeta().findByPgrId(QStringLiteral("new-1"));
        QCOMPARE(saved.getUpdatedAt(), kLastSync);
        QCOMPARE(saved.getSyncedAt(), kLastSync);
        QVERIFY(saved.isCurrent());
        // Waited for rather than compared at once, because the event may reach the listener after
        // the last signal.
        QTRY_COMPARE(m_listener.events, QStringList{QStringLiteral("created Compiti new-1")});
    }

    // The open windows save first: what they write while they save (a sheet's answers
    // typed since it opened, here a stroke) is in the state that goes, whole or as an
    // update. A window slow to answer holds the save back until it does.
    void theOpenWindowsSaveFirst_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("a new state, whole") << false;
        QTest::newRow("an update of the current state") << true;
    }
    void theOpenWindowsSaveFirst()
    {
        QFETCH(bool, update);
        std::function<void()> done;
        // The second callback receives the continuation of the save. Keeping it without calling it
        // plays a window that is slow to answer.
        SessionEnd::setScreens({}, [&done](std::function<void()> saved) { done = std::move(saved); });
        // The callback refers to the local variable done, so it has to be removed even when a
        // failed check leaves the test early.
        const auto restore = qScopeGuard([] { SessionEnd::setScreens({}, {}); });
        if (update) {
            statesRow(QStringLiteral("cur"), QStringLiteral("Corrente"), true);
            m_fx->cloud->addState(QStringLiteral("cur"), QStringLiteral("Corrente"));
        }
        CloudSignals spy(service());
        if (update)
            service()->saveState(QStringLiteral("cur"));
        else
            service()->newState(QStringLiteral("Compiti"), QStringLiteral("new-w"));
        const QString id = update ? QStringLiteral("cur") : QStringLiteral("new-w");
        QTRY_VERIFY(done);
        // Gives the event loop time to send a request too soon, which the zero count below would
        // then show.
        QTest::qWait(50);
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/saves/") + id), 0);
        QVERIFY(service()->isBusy());
        // Written after the save began and before the window answers, so it can be in the document
        // only if that is built after the answer.
        QVERIFY(savePen(QStringLiteral("pen-from-a-window")));
        // Empties done before running the continuation, so the stored function is not left behind
        // to be run a second time.
        std::exchange(done, {})();
        settle(spy, QStringLiteral("syncFinished"));
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/saves/") + id), 1);
        QVERIFY(QJsonDocument(m_fx->cloud->save(id)).toJson().contains("pen-from-a-window"));
    }

    // A creation the server refuses changes nothing: the new state goes, and the
    // state that was current is current again, before the box tells of it, and the
    // reason the screens hear is the server's answer, not a silent network.
    void wholeSaveRefused_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("no state before") << false;
        QTest::newRow("a current state before") << true;
    }
    void wholeSaveRefused()
    {
        QFETCH(bool, earlier);
        if (earlier) {
            statesRow(QStringLiteral("cur"), QStringLiteral("Corrente"), true);
            statesRow(QStringLiteral("other"), QStringLiteral("Altro"), false);
        }
        // A snapshot of the database taken before the call, compared at the end to prove that the
        // refused creation left no trace.
        const QStringList rows = pgr::test::databaseRows();
        m_fx->api->answer("PUT", QStringLiteral("/api/v5/saves/*"), CannedAnswer::empty(500));
        CloudSignals spy(service());
        // The rows, and what the screens heard, while the box is up.
        QStringList rowsAtTheBox;
        QStringList seenAtTheBox;
        // Takes the place of the fixture's box handler, so it has to record the text and the "box"
        // entry itself. The rows are read inside it because the rollback must be finished by the
        // time the box is shown, not merely by the end.
        CloudSync::setMessageBox([&](const QString& text) {
            pgr::test::CloudFixture::boxes().append(text);
            for (const StateMeta& row : StateMeta().findAll())
                rowsAtTheBox << row.getPgrId() + (row.isCurrent() ? QStringLiteral(" current") : QString());
            rowsAtTheBox.sort();
            // Copied before "box" is added, so it holds the signals that came earlier, the error
            // included.
            seenAtTheBox = spy.seen;
            spy.seen << QStringLiteral("box");
        });
        service()->newState(QStringLiteral("Compiti"), QStringLiteral("new-2"));
        // The box is the last entry for a refused creation, so settle waits for it and not for a
        // signal.
        settle(spy, QStringLiteral("box"));
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("syncFinished"),
                                        QStringLiteral("syncError:http error 500"), QStringLiteral("box")}));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_CREATING_NEW_CLOUD_STATE});
        QCOMPARE(rowsAtTheBox,
                 earlier ? (QStringList{QStringLiteral("cur current"), QStringLiteral("other")}) : QStringList());
        QCOMPARE(seenAtTheBox, spy.seen.mid(0, spy.seen.size() - 1));
        QCOMPARE(statesIds(), earlier ? (QStringList{QStringLiteral("cur"), QStringLiteral("other")}) : QStringList());
        if (earlier) {
            QVERIFY(StateMeta().findByPgrId(QStringLiteral("cur")).isCurrent());
            QVERIFY(!StateMeta().findByPgrId(QStringLiteral("other")).isCurrent());
        }
        QCOMPARE(pgr::test::databaseRows(), rows);
    }

    void updateOfTheCurrentState()
    {
        statesRow(QStringLiteral("cur"), QStringLiteral("Corrente"), true);
        m_fx->cloud->addState(QStringLiteral("cur"), QStringLiteral("Corrente"));
        // The default answer plus 100 seconds, so the new dates cannot be confused with those a
        // default answer would give.
        m_fx->cloud->setNextLastSync(1700000100);
        CloudSignals spy(service());
        service()->saveState(QStringLiteral("cur"));
        settle(spy, QStringLiteral("syncFinished"));
        // The update is sent as a PUT whose header asks for PATCH, so a check of the method alone
        // would not tell it from a whole save.
        QCOMPARE(m_fx->api->last(QStringLiteral("/api/v5/saves/cur")).header("X-HTTP-Method-Override"),
                 QByteArray("PATCH"));
        const StateMeta row = StateMeta().findByPgrId(QStringLiteral("cur"));
        QCOMPARE(row.getSyncedAt(), kLastSync.addSecs(100));
        QCOMPARE(row.getUpdatedAt(), kLastSync.addSecs(100));
        QVERIFY(row.isCurrent());
        QTRY_COMPARE(m_listener.events, QStringList{QStringLiteral("updated Corrente cur")});
    }

    void updateRefusedKeepsTheRow()
    {
        statesRow(QStringLiteral("cur"), QStringLiteral("Corrente"), true);
        m_fx->api->answer("PUT", QStringLiteral("/api/v5/saves/*"), CannedAnswer::empty(503));
        CloudSignals spy(service());
        service()->saveState(QStringLiteral("cur"));
        settle(spy, QStringLiteral("syncError:http error 503"));
        // For a refused update the box comes before the error, the reverse of a refused creation,
        // and syncDownloadState is sent as well.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("syncFinished"),
                                        QStringLiteral("syncDownloadState"), QStringLiteral("box"),
                                        QStringLiteral("syncError:http error 503")}));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_SAVING_CLOUD_STATE});
        // The sync time stays at its seeded value, so the row does not pretend that the refused
        // save reached the server.
        QCOMPARE(StateMeta().findByPgrId(QStringLiteral("cur")).getSyncedAt(), kSynced);
    }

    void unknownStates()
    {
        CloudSignals spy(service());
        service()->saveState(QStringLiteral("nope"));
        service()->loadState(QStringLiteral("nope"));
        // Compared without waiting: an id with no local row is reported within the call, before a
        // request is made or the service becomes busy.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("syncError:State nope not found"),
                                        QStringLiteral("syncError:State nope not found")}));
        QVERIFY(!service()->isBusy());
        QCOMPARE(m_fx->api->requests().size(), 0);
    }

    // One request at a time: a call while one is in flight is dropped, and a new
    // state made then changes no row.
    void busy()
    {
        statesRow(QStringLiteral("cur"), QStringLiteral("Corrente"), true);
        m_fx->cloud->addState(QStringLiteral("cur"), QStringLiteral("Corrente"));
        // The 400 ms delay keeps the list in flight while the calls below are made.
        m_fx->api->answer("GET", QStringLiteral("/api/v5/saves/"),
                          CannedAnswer::json(QJsonObject{{QStringLiteral("saves"), QJsonArray()}}).after(400));
        CloudSignals spy(service());
        service()->syncStates();
        QVERIFY(service()->isBusy());
        service()->saveState(QStringLiteral("cur"));
        service()->deleteState(QStringLiteral("cur"));
        // The save and the delete are dropped without a signal, whereas newState, just below,
        // reports that another operation is in progress.
        QCOMPARE(spy.seen, QStringList());
        service()->newState(QStringLiteral("Altro"), QStringLiteral("other"));
        QCOMPARE(spy.seen, QStringList{QStringLiteral("syncError:another cloud operation is in progress")});
        // Must be checked before settle, since the delayed answer holds an empty list and will
        // remove this row.
        QCOMPARE(statesIds(), QStringList{QStringLiteral("cur")});
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("cur")).isCurrent());
        settle(spy, QStringLiteral("syncFinished:ok"));
        // Counted after the list has ended, which shows that the dropped calls were not kept back
        // and sent later.
        QCOMPARE(m_fx->api->count("PUT", QStringLiteral("/api/v5/saves/*")), 0);
        QCOMPARE(m_fx->api->count("DELETE", QStringLiteral("/api/v5/saves/*")), 0);
    }

    void deleteRemovesTheRow()
    {
        statesRow(QStringLiteral("s1"), QStringLiteral("Uno"), false);
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Uno"));
        CloudSignals spy(service());
        service()->deleteState(QStringLiteral("s1"));
        settle(spy, QStringLiteral("syncFinished"));
        // A delete that succeeds gives syncFinished twice, so a screen listening for it has to
        // bear the repeat.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgressDelete"), QStringLiteral("syncFinished"),
                                        QStringLiteral("syncFinished")}));
        QVERIFY(statesIds().isEmpty());
        QVERIFY(!m_fx->cloud->hasState(QStringLiteral("s1")));
        QTRY_COMPARE(m_listener.events, QStringList{QStringLiteral("deleted Uno s1")});
    }

    void deleteOfAStateWithoutRow()
    {
        m_fx->cloud->addState(QStringLiteral("s2"), QStringLiteral("Due"));
        CloudSignals spy(service());
        service()->deleteState(QStringLiteral("s2"));
        settle(spy, QStringLiteral("syncFinished"));
        // The server's delete succeeds but there is no local row to remove, so an error comes
        // between the two syncFinished signals and the sequence still ends normally.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgressDelete"), QStringLiteral("syncFinished"),
                                        QStringLiteral("syncError:could not update local state"),
                                        QStringLiteral("syncFinished")}));
        QCOMPARE(m_fx->api->count("DELETE", QStringLiteral("/api/v5/saves/s2")), 1);
    }

    // The files waiting go up after the document; the save ends with the run.
    void saveWithFilesWaiting()
    {
        QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QStringLiteral("/c1.png"), pgr::test::cloudPng(Qt::red)));
        IntentResource intent;
        intent.setPgrid(QStringLiteral("c1"));
        // The row has an id and no type, so the picture sent is clips/c1.png, written above.
        intent.setIntentToUpload(true);
        QVERIFY(intent.save());
        CloudSignals spy(service());
        service()->newState(QStringLiteral("Con file"), QStringLiteral("s3"));
        settle(spy, QStringLiteral("syncFinished"));
        // There is one syncFinished, after the upload: with files waiting, the saved document does
        // not end the operation by itself.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("upload:1/1"),
                                        QStringLiteral("syncFinished")}));
        QVERIFY(m_fx->cloud->hasResource(QStringLiteral("c1")));
        QVERIFY(IntentResource().getFilesToUpload().isEmpty());
        // The state's event comes before that of the file, in the order in which the two go up.
        QTRY_COMPARE(m_listener.events,
                     (QStringList{QStringLiteral("created Con file s3"), QStringLiteral("crop c1.png")}));
    }
};

// Runs the tests with a QCoreApplication and no windows; the service's boxes are caught by a
// handler and recorded as text.
QTEST_GUILESS_MAIN(TestStates)
#include "tst_states.moc"
