// The event listener: the stub every event carries, which events the configuration
// accepts, when the queue is uploaded or trimmed after an event, and the payload of
// every kind of event against the golden file tests/data/analytics/events.json.

#include "account/apiv5manager.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/eventlistener.h"
#include "analytics/guifacts.h"
#include "analytics/queueworker.h"
#include "foundation/globals.h"
#include "tests/analytics/queuefixture.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using analytics::EventListener;
using analytics::GuiFacts;
using analytics::QueueWorker;
using pgr::test::QueueFile;
using pgr::test::QueueRow;

namespace {

const ChapterEventInfo chapter(QStringLiteral("Unità 1"), QStringLiteral("Il clima"), QStringLiteral("unit-1"));
const ChapterEventInfo noCaption(QStringLiteral("Unità 2"), QString(), QStringLiteral("unit-2"));
const pgr::PageInfo page(3, 4, 0, QStringLiteral("page-4"), QStringLiteral("12"), false, pgr::Left);

// A row of the table below. The name is a key of the golden file and also the tag of a catalogue()
// row, so it must be unique; as a string literal it outlives every use of the pointer. The call
// takes the listener as an argument, so the table can be built without one.
struct Kind
{
    const char* name;
    std::function<void(EventListener&)> raise;
};

// One call of every event operation, named as in the golden file.
const QList<Kind>& kinds()
{
    // Built at the first call and kept for the whole run. kindNamed() hands out pointers into this
    // list, so it must stay constant once built. A new entry needs its object in the golden file
    // too, or catalogue_data() stops at its size check.
    static const QList<Kind> all = {
        {"startApp", [](EventListener& l) { l.startApp(); }},
        {"newInstall", [](EventListener& l) { l.newInstall(); }},
        {"stopApp", [](EventListener& l) { l.stopApp(); }},
        {"appUpdate", [](EventListener& l) { l.appUpdate("4.23.1", "4.24.7"); }},
        {"login", [](EventListener& l) { l.login("mario", QString()); }},
        {"logout", [](EventListener& l) { l.logout(); }},
        {"eventsCleaned", [](EventListener& l) { l.eventsCleaned(3); }},
        {"eventsStartSend", [](EventListener& l) { l.eventsStartSend(40); }},
        {"cloudCreated", [](EventListener& l) { l.cloudCreated("Stato", "state-1"); }},
        {"cloudDeleted", [](EventListener& l) { l.cloudDeleted("Stato", "state-1"); }},
        {"cloudUpdated", [](EventListener& l) { l.cloudUpdated("Stato", "state-1"); }},
        {"cloudDownloaded", [](EventListener& l) { l.cloudDownloaded("Stato", "state-1"); }},
        {"cloudPutCrop", [](EventListener& l) { l.cloudPutCrop("crop-1.png"); }},
        {"ediClicked",
         [](EventListener& l) {
             l.ediClicked("978", "unit-1", "Unità 1", "pdf", "Verifica", {{"link", ""}, {"extension", "pdf"}});
         }},
        {"tocClicked", [](EventListener& l) { l.tocClicked("978", chapter, QStringLiteral("page: 12")); }},
        {"tocClickedResource",
         [](EventListener& l) { l.tocClicked("978", chapter, QStringLiteral("res-1"), QStringLiteral("video")); }},
        {"favoriteEvent", [](EventListener& l) { l.favoriteEvent("978", true); }},
        {"videoPlay",
         [](EventListener& l) {
             l.videoPlay({{"isbn", "978"},
                          {"pgrid", "v-1"},
                          {"chapter_pgrid", "unit-1"},
                          {"chapter_displayTitle", "Unità 1"},
                          {"title", "media/video/intro.mp4"},
                          {"page_number", "12"}});
         }},
        {"audioPlay",
         [](EventListener& l) {
             l.audioPlay({{"isbn", "978"}, {"pgrid", "a-1"}, {"title", "canto.mp3"}, {"page", "page-4"}});
         }},
        {"glossaryPlay", [](EventListener& l) { l.glossaryPlay("978", "clima"); }},
        {"printEvent", [](EventListener& l) { l.printEvent("978", chapter, "sheet", "sheet-1"); }},
        {"bookShelfView", [](EventListener& l) { l.bookShelfView(7, "favorites"); }},
        {"chaptersView", [](EventListener& l) { l.chaptersView("978"); }},
        {"thumbnailsView", [](EventListener& l) { l.thumbnailsView("978", chapter); }},
        {"pageView", [](EventListener& l) { l.pageView("978", chapter, page); }},
        {"tocView", [](EventListener& l) { l.tocView("978"); }},
        {"ediView", [](EventListener& l) { l.ediView("978", "unit-1", "Unità 1"); }},
        {"boardsView", [](EventListener& l) { l.boardsView("978", "board-1", "lavagna"); }},
        {"boardCreation", [](EventListener& l) { l.boardCreation("978", "board-1"); }},
        {"tocResourceView", [](EventListener& l) { l.tocResourceView("978", chapter, "audio"); }},
        {"mapView", [](EventListener& l) { l.mapView("978", chapter, "map-1"); }},
        {"mapCreation", [](EventListener& l) { l.mapCreation("978", chapter, "map-1"); }},
        {"calloutView", [](EventListener& l) { l.calloutView("978", chapter, page, "link-1"); }},
        {"sheetView", [](EventListener& l) { l.sheetView("978", chapter, page, "sheet-1"); }},
        {"PDFView", [](EventListener& l) { l.PDFView("978", chapter, page, "pdf-1"); }},
        {"glossaryView", [](EventListener& l) { l.glossaryView("978"); }},
        {"mediaNavigatorView", [](EventListener& l) { l.mediaNavigatorView("978"); }},
        {"automaticIndexView", [](EventListener& l) { l.automaticIndexView("978", "Indice"); }},
        {"infoPopupView", [](EventListener& l) { l.infoPopupView("978", "definition"); }},
        {"chapterPackageDownload",
         [](EventListener& l) { l.chapterPackageDownload("978", "  Unità \n 1 ", "", "documents_extra"); }},
        {"resourceDeleted", [](EventListener& l) { l.resourceDeleted("978", chapter, "audio"); }},
        {"bookMarkEvent", [](EventListener& l) { l.bookMarkEvent("978", chapter, "page-4", "12", false); }},
        {"bookmarkSelected", [](EventListener& l) { l.bookmarkSelected("978", chapter, "page-4", "12"); }},
        {"searchPage", [](EventListener& l) { l.searchPage("978", "vulcano"); }},
        {"searchIsbn", [](EventListener& l) { l.searchIsbn("storia"); }},
        {"pinSelected", [](EventListener& l) { l.pinSelected("978"); }},
        {"pageLinkClicked",
         [](EventListener& l) { l.pageLinkClicked("978", chapter, page, "link-1", "url", "pagora", "3"); }},
        {"inkAnnotation", [](EventListener& l) { l.inkAnnotation("978", chapter, "ff0000", 0.5, 1, true, false); }},
        {"shapeAnnotation",
         [](EventListener& l) { l.shapeAnnotation("978", chapter, "rect", "00ff00", 0.2, 45.5f, false); }},
        {"arrowAnnotation",
         [](EventListener& l) { l.arrowAnnotation("978", chapter, "0000ff", 1.0, "twoway", false, false); }},
        {"eraseAnnotations", [](EventListener& l) { l.eraseAnnotations("978", noCaption, 2); }},
        {"clipAnnotation", [](EventListener& l) { l.clipAnnotation("978", chapter); }},
        {"imageAnnotation", [](EventListener& l) { l.imageAnnotation("978", chapter, true); }},
        {"mediaClipAnnotation", [](EventListener& l) { l.mediaClipAnnotation("978", chapter, "audio"); }},
        {"mediaAnnotation", [](EventListener& l) { l.mediaAnnotation("978", chapter, "video", false); }},
        {"textAreaAnnotation",
         [](EventListener& l) { l.textAreaAnnotation("978", chapter, "page-4", "12", false); }},
        {"noteAnnotation",
         [](EventListener& l) { l.noteAnnotation("978", chapter, "page-4", "dashboard:978", true); }},
        {"linkAnnotation", [](EventListener& l) { l.linkAnnotation("978", chapter, false); }},
    };
    return all;
}

// A linear search with an exact, case-sensitive comparison: "PDFView" is found, "pdfView" is not.
// An unknown name gives nullptr, which the callers dereference unchecked, so the kinds named in
// acceptance_data() must be spelled as in kinds().
const Kind* kindNamed(const QString& name)
{
    for (const Kind& kind : kinds()) {
        if (QLatin1String(kind.name) == name)
            return &kind;
    }
    return nullptr;
}

// A golden value "*" stands for any value the machine gives (its name, its RAM...).
bool matches(const QJsonValue& golden, const QJsonValue& actual)
{
    // A key that is missing from the payload reads as undefined, so "*" still demands that the key
    // is there; a null or an empty string satisfies it. Other values compare with their JSON type:
    // a golden 12 does not match the text "12".
    return golden == QJsonValue(QStringLiteral("*")) ? !actual.isUndefined() : golden == actual;
}

} // namespace

// The listener, the store, the queue worker and the manager are singletons that live through the
// whole run. init() therefore puts their settings back before each test row and gives the store a
// new folder and a new server. A test then raises events on the listener and reads the outcome
// from the queue file, and cleanup() lets an upload end before folder and server go away.
class TestEventListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void stub();
    void factsOfTheSession();
    void acceptance_data();
    void acceptance();
    void sendsAtTheThresholds_data();
    void sendsAtTheThresholds();
    void trimsOfflineOneLinkAtATime_data();
    void trimsOfflineOneLinkAtATime();
    void catalogue_data();
    void catalogue();
    void captionsAndMedia();
    void hextoRgb_data();
    void hextoRgb();
    void layoutKeys_data();
    void layoutKeys();

private:
    // Follows m_dir, which init() replaces, so the result differs from one test row to the next.
    // The store has to be told the new path each time the folder changes.
    QString queuePath() const { return m_dir->filePath(QStringLiteral("andb.sqlite")); }
    EventListener& listener() { return *EventListener::getInstance(); }
    // The defaults are the usual limits of the tests: 100 waiting events, or an oldest event of
    // 172800 seconds, which is 48 hours. The last two values are the same for every test; the 1000
    // is what trimsOfflineOneLinkAtATime() fills the queue up to.
    void configure(bool enabled, const QStringList& categories, int minEvents = 100, int maxLife = 172800)
    {
        listener().configure(enabled, categories, minEvents, maxLife, 1000, 100);
    }
    // The rows stored so far.
    QList<QueueRow> rows()
    {
        // The saves are committed first, because the rows are then read straight from the file and
        // not through the store: SQLite shows a second connection only what has been committed.
        QueueWorker::getInstance()->commitSaves();
        return QueueFile(queuePath()).rows();
    }
    // The whole envelope of the newest row, read anew from the file at each call. An empty queue
    // gives an empty object, so an event that was not stored shows up as a failed comparison and
    // not as a crash on last().
    QJsonObject lastEvent()
    {
        const QList<QueueRow> stored = rows();
        return stored.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(stored.last().payload.toUtf8()).object();
    }
    // Empty both when the event has no "payload" key and when nothing is stored. A check that a
    // key is absent therefore passes in those cases as well.
    QJsonObject lastPayload() { return lastEvent().value("payload").toObject(); }
    QStringList storedNames()
    {
        QStringList names;
        for (const QueueRow& row : rows())
            names << row.event;
        return names;
    }

    // Made once in initTestCase() and kept to the end, since the manager created there goes on
    // living in this data root.
    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    // Replaced by init(). The new folder is made before the old one is deleted, so two rows in
    // succession never share a path.
    std::unique_ptr<pgr::test::DatabaseFolder> m_dir;
    // Lives for one test row. The requests it has counted start from zero each time, which the
    // check for exactly one upload relies on.
    std::unique_ptr<pgr::test::StandInServer> m_service;
};

// The order matters: data root, state file and queue path must be in place before the first
// getInstance() of the manager, which looks at them while it is being made. Made earlier, it would
// record a new installation or work on some other queue.
void TestEventListener::initTestCase()
{
    m_root = std::make_unique<pgr::test::TempDataRoot>();
    // An installed program: the manager records no new installation here.
    QVERIFY(QDir().mkpath(m_root->workingDir()));
    QFile state(QDir(m_root->workingDir()).filePath(QStringLiteral("app_state")));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write("anonymous");
    state.close();
    m_dir = std::make_unique<pgr::test::DatabaseFolder>();
    analytics::AnalyticsDb::getInstance()->setDbPath(queuePath());
    analytics::AnalyticsManager::getInstance();
    // The manager's listener and the singleton used by the tests must be one object; otherwise
    // configure() and the raised events would concern a listener that the manager does not use.
    QCOMPARE(analytics::AnalyticsManager::getInstance()->getListener(), &listener());
}

// Runs before each test and before each row of a data-driven one, so whatever a row changes in the
// singletons has to be put back here.
void TestEventListener::init()
{
    m_dir = std::make_unique<pgr::test::DatabaseFolder>();
    QVERIFY(m_dir->isValid());
    analytics::AnalyticsDb::getInstance()->setDbPath(queuePath());
    m_service = std::make_unique<pgr::test::StandInServer>();
    pgr::test::installAnalyticsRoutes(*m_service);
    // The server is a new one, so the address kept by the manager from the previous row no longer
    // leads anywhere.
    analytics::AnalyticsManager::getInstance()->setServerUrl(m_service->url(QString()).toString());
    QueueWorker::getInstance()->configure(100);
    // Every category is accepted, so that catalogue() finds each kind of event in the queue. Tests
    // about dropped events narrow the list themselves.
    configure(true, pgr::test::standinanalytics::allCategories());
    // Facts are shared by the whole process: without this, the role of stub() or the view type of
    // layoutKeys() would leak into the events of later tests.
    GuiFacts::publish(GuiFacts());
    // An empty function takes away the frozen clock that sendsAtTheThresholds() installs.
    listener().setClock({});
}

// The order is upload, store, server. An upload still running needs the server for its answer and
// the store to delete the rows it sent, so both must stay until it has ended.
void TestEventListener::cleanup()
{
    // An upload under way ends before the next case.
    if (QueueWorker::getInstance()->isWorking()) {
        // The end of the upload is delivered by the event loop, which runs only inside wait(); the
        // signal cannot slip by between the question above and this spy.
        QSignalSpy done(analytics::AnalyticsManager::getInstance(),
                        &analytics::AnalyticsManager::analyticsEventsSentSuccessfully);
        QVERIFY(done.wait(15000));
    }
    analytics::AnalyticsDb::getInstance()->handOver();
    m_service.reset();
}

// Two events are raised: one with a payload and one without. The facts are given telling values
// beforehand, so that a field filled from a default instead of the published facts would be
// noticed.
void TestEventListener::stub()
{
    GuiFacts facts;
    facts.online = false;
    facts.role = QStringLiteral("teacher");
    facts.myoRole = QStringLiteral("docente");
    facts.editorUserId = 4242;
    GuiFacts::publish(facts);
    // Taken before the event, in milliseconds like the stub's timestamp, so it is a lower bound. A
    // double holds present-day millisecond counts exactly, so the comparison further down loses
    // nothing.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    listener().pageView(QStringLiteral("978"), chapter, page);
    listener().logout();

    const QList<QueueRow> stored = rows();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).category, QStringLiteral("UserInterface"));
    QCOMPARE(stored.at(0).event, QStringLiteral("PageView"));
    const QJsonObject first = QJsonDocument::fromJson(stored.at(0).payload.toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(stored.at(1).payload.toUtf8()).object();
    // The full list of keys is compared, so an additional key fails the test just as a missing one
    // does.
    QStringList keys = first.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({"event", "myo_role", "myo_userID", "online", "payload", "role", "sessionId",
                                "timestamp", "uuid"}));
    // Compact text.
    QVERIFY(!stored.at(0).payload.contains(QLatin1Char('\n')));
    QCOMPARE(first.value("event").toString(), QStringLiteral("PageView"));
    QVERIFY(first.value("timestamp").toDouble() >= double(before));
    QCOMPARE(first.value("online"), QJsonValue(false));
    QCOMPARE(first.value("myo_userID"), QJsonValue(4242));
    QCOMPARE(first.value("role").toString(), QStringLiteral("teacher"));
    QCOMPARE(first.value("myo_role").toString(), QStringLiteral("docente"));
    // One session per run, a new id per event.
    QCOMPARE(first.value("sessionId").toString(), EventListener::sessionId);
    QCOMPARE(second.value("sessionId").toString(), EventListener::sessionId);
    QCOMPARE(EventListener::sessionId.size(), 36);
    QVERIFY(first.value("uuid").toString() != second.value("uuid").toString());
    // An event without payload has no "payload" key at all.
    QCOMPARE(second.value("event").toString(), QStringLiteral("Logout"));
    QVERIFY(!second.contains("payload"));
}

void TestEventListener::factsOfTheSession()
{
    // The anonymous session has no portal account: "myo_userID" 0; the origin of the
    // sign-in follows the application's property.
    ApiV5Manager api(QUrl(QStringLiteral("http://127.0.0.1:9/")), nullptr);
    // Set before the publisher exists: the first check below shows that the publisher takes over
    // the present state when it is made and does not wait for the next change.
    api.setOnline(true);
    analytics::GuiFactsPublisher publisher(&api, nullptr);
    QCOMPARE(GuiFacts::current().online, true);
    QCOMPARE(GuiFacts::current().editorUserId, 0);
    // Nothing is published between this line and the check: a change of the property alone is
    // enough to change the current facts. The same holds for going offline below.
    QCoreApplication::instance()->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
    QCOMPARE(GuiFacts::current().loginOrigin, QStringLiteral("vorsaDigitale"));
    api.setOnline(false);
    QCOMPARE(GuiFacts::current().online, false);
    // No origin is passed here, so the "login_type" of the payload comes from the facts, that is
    // from the property set above.
    listener().login(QStringLiteral("mario"));
    QCOMPARE(lastEvent().value("myo_userID"), QJsonValue(0));
    QCOMPARE(lastEvent().value("payload").toObject().value("login_type").toString(), QStringLiteral("vorsaDigitale"));
    // Setting an invalid QVariant removes a dynamic property. The application object outlives this
    // test, and the origin would otherwise stay on it.
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
}

// The rows spell out the rule. The category must be in the list, whatever else holds. When the
// listener is disabled, newInstall and appUpdate still get in and startApp does not. The exception
// for those two does not lift the first condition: with an empty list newInstall is dropped.
void TestEventListener::acceptance_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stored");
    const QStringList defaults{QStringLiteral("Base"), QStringLiteral("Analytics")};
    QTest::newRow("defaults drop Navigation") << true << defaults << "searchIsbn" << false;
    QTest::newRow("defaults keep Base") << true << defaults << "logout" << true;
    QTest::newRow("NewInstall while disabled") << false << defaults << "newInstall" << true;
    QTest::newRow("Update while disabled") << false << defaults << "appUpdate" << true;
    QTest::newRow("StartApp while disabled") << false << defaults << "startApp" << false;
    QTest::newRow("NewInstall, no categories") << false << QStringList() << "newInstall" << false;
    // The listener is enabled and only the case of the letter differs: the category of an ink
    // annotation is "Tools", so "tools" does not let it in.
    QTest::newRow("categories are exact") << true << QStringList{"tools"} << "inkAnnotation" << false;
}

void TestEventListener::acceptance()
{
    QFETCH(bool, enabled);
    QFETCH(QStringList, categories);
    QFETCH(QString, kind);
    QFETCH(bool, stored);
    configure(enabled, categories);
    kindNamed(kind)->raise(listener());
    // init() has provided an empty queue, so the number of rows tells directly whether this one
    // event was kept.
    QCOMPARE(rows().size(), stored ? 1 : 0);
}

void TestEventListener::sendsAtTheThresholds_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<qint64>("oldestAge");
    QTest::addColumn<bool>("sends");
    // Defaults: at least 100 waiting, or the oldest more than cache_max_life old.
    QTest::newRow("99th event waits") << 98 << qint64(86400) << false;
    QTest::newRow("100th event sends") << 99 << qint64(86400) << true;
    // Age limit: with two events in the queue the count plays no part. The comparison is strict:
    // 172800 s is still kept, 172801 s starts the upload.
    QTest::newRow("exactly cache_max_life old") << 1 << qint64(172800) << false;
    QTest::newRow("a second more") << 1 << qint64(172801) << true;
}

void TestEventListener::sendsAtTheThresholds()
{
    QFETCH(int, waiting);
    QFETCH(qint64, oldestAge);
    QFETCH(bool, sends);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        // The rows' times count up from the first id.
        QueueFile queue(queuePath());
        // Because the first id gets the start time plus one, the extra second is subtracted here.
        // For an age of 172801 the start is now - 172802 and row 1 lies at now - 172801. The block
        // closes this access to the file before the listener writes to it.
        QVERIFY(queue.addRows(waiting, QStringLiteral("Base"), QVariant(), now - oldestAge - 1));
    }
    // The listener's clock counts in milliseconds, the rows in seconds. Time stands still at the
    // second used for the rows; with the real clock, the row "exactly cache_max_life old" could
    // turn a second older on the way and be sent.
    listener().setClock([now] { return now * 1000; });
    GuiFacts facts;
    // Needed for an upload: under the default facts 1000 waiting events are not sent, as
    // trimsOfflineOneLinkAtATime() shows.
    facts.online = true;
    GuiFacts::publish(facts);
    listener().logout();
    // Asked without running the event loop in between, so the upload must have been started within
    // the call to logout() itself.
    QCOMPARE(QueueWorker::getInstance()->isWorking(), sends);
    if (sends) {
        QSignalSpy done(analytics::AnalyticsManager::getInstance(),
                        &analytics::AnalyticsManager::analyticsEventsSentSuccessfully);
        QVERIFY(done.wait(15000));
        // The waiting rows and the new event travel in a single request, after which the queue is
        // empty: for the second row of the table that is 99 + 1 events in one POST.
        QCOMPARE(m_service->count("POST", "/api/collect"), 1);
        QCOMPARE(rows().size(), 0);
    } else {
        QCOMPARE(rows().size(), waiting + 1);
    }
}

// The limit is 1000 rows. Logout makes 1001, so one "Tools" row goes and a report is raised. If it
// is stored, the queue is at 1001 again and the next "Tools" row goes. After three rounds no
// "Tools" row is left; the third report finds nothing to remove and the chain ends with 3 reports
// and 1001 rows. If reports are not accepted, it ends after one removal, with 2 "Tools" rows.
void TestEventListener::trimsOfflineOneLinkAtATime_data()
{
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("toolsLeft");
    QTest::newRow("reports recorded") << pgr::test::standinanalytics::allCategories() << 3 << 0;
    QTest::newRow("reports not recorded") << QStringList{"Base", "Tools"} << 0 << 2;
}

void TestEventListener::trimsOfflineOneLinkAtATime()
{
    QFETCH(QStringList, categories);
    QFETCH(int, reports);
    QFETCH(int, toolsLeft);
    {
        QueueFile queue(queuePath());
        // The rows that may be removed are few and come first; the 997 others are of "Base", which
        // trimming spares. This is what makes the chain of reports end.
        QVERIFY(queue.addRows(3, QStringLiteral("Tools"), QVariant(), QDateTime::currentSecsSinceEpoch()));
        QVERIFY(queue.addRows(997, QStringLiteral("Base"), QVariant(), QDateTime::currentSecsSinceEpoch()));
    }
    configure(true, categories);
    listener().logout();
    // Each report is queued to the listener: the first link has run, not the next.
    QCOMPARE(rows().size(), 1000);
    // An empty argument matches any value, so one function counts by event name or by category
    // alone.
    const auto count = [this](const QString& event, const QString& category) {
        int n = 0;
        for (const QueueRow& row : rows())
            n += (event.isEmpty() || row.event == event) && (category.isEmpty() || row.category == category) ? 1 : 0;
        return n;
    };
    QTRY_COMPARE(count(QStringLiteral("EventsCleaned"), QString()), reports);
    // With 0 expected reports the check above passes at once, before the event loop has run. This
    // gives the queued report its turn; with 3 it shows that no fourth one follows.
    QCoreApplication::processEvents();
    QCOMPARE(count(QStringLiteral("EventsCleaned"), QString()), reports);
    QCOMPARE(count(QString(), QStringLiteral("Tools")), toolsLeft);
    QCOMPARE(rows().size(), reports ? 1001 : 1000);
    for (const QueueRow& row : rows()) {
        // Each round finds the queue exactly one row over the limit, so every report speaks of one
        // cleaned event, never of a running total.
        if (row.event == QLatin1String("EventsCleaned"))
            QCOMPARE(QJsonDocument::fromJson(row.payload.toUtf8()).object().value("payload").toObject().value("cleaned"), QJsonValue(1));
    }
}

void TestEventListener::catalogue_data()
{
    QFile file(pgr::test::dataPath(QStringLiteral("analytics/events.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject golden = QJsonDocument::fromJson(file.readAll()).object();
    // Equal sizes here and the presence of each name in the loop together mean that the two lists
    // match: an entry of the golden file without a call is found as well. A file that does not
    // parse gives an empty object and fails here too.
    QCOMPARE(golden.size(), kinds().size());
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("expected");
    for (const Kind& kind : kinds()) {
        QVERIFY2(golden.contains(QLatin1String(kind.name)), kind.name);
        QTest::newRow(kind.name) << QString::fromLatin1(kind.name) << golden.value(QLatin1String(kind.name)).toObject();
    }
}

void TestEventListener::catalogue()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, expected);
    GuiFacts facts;
    // Fixed facts, since some payloads carry the layout or the origin of the sign-in. View type 2
    // is the one for which layoutKeys() expects the layout keys.
    facts.viewType = 2;
    facts.pageLayout = QStringLiteral("double");
    facts.pageViewLayout = QStringLiteral("FitWidth");
    facts.loginOrigin = QStringLiteral("myo");
    GuiFacts::publish(facts);
    kindNamed(kind)->raise(listener());
    const QList<QueueRow> stored = rows();
    // Exactly one row: an operation that raised a second event along the way would fail here.
    QCOMPARE(stored.size(), 1);
    // The category is a column of the row and not part of the envelope, so it can only be compared
    // here; the event name is in both and is checked in both.
    QCOMPARE(stored.first().category, expected.value("category").toString());
    QCOMPARE(stored.first().event, expected.value("event").toString());
    const QJsonObject event = QJsonDocument::fromJson(stored.first().payload.toUtf8()).object();
    QCOMPARE(event.value("event").toString(), expected.value("event").toString());
    const QJsonObject payload = event.value("payload").toObject();
    const QJsonObject wanted = expected.value("payload").toObject();
    // Both lists come sorted from Qt, so the order in the files does not matter. This line catches
    // additional keys, which the loop over the wanted ones would miss. An event without payload
    // gives two empty lists.
    QCOMPARE(payload.keys(), wanted.keys());
    // A QJsonDocument can hold only an object or an array, so the single value is wrapped in an
    // array to be printed when it does not match.
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        QVERIFY2(matches(it.value(), payload.value(it.key())),
                 qPrintable(it.key() + QStringLiteral(": ") +
                            QString::fromUtf8(QJsonDocument(QJsonArray{payload.value(it.key())}).toJson())));
}

// A missing caption is treated in two ways: a page view leaves the key out, while erasing
// annotations writes it with an empty text.
void TestEventListener::captionsAndMedia()
{
    listener().pageView(QStringLiteral("978"), noCaption, page);
    QVERIFY(!lastPayload().contains("chapter_caption"));
    listener().eraseAnnotations(QStringLiteral("978"), noCaption, 1);
    QCOMPARE(lastPayload().value("chapter_caption"), QJsonValue(QString()));
    // The type "documents_extra" is recorded as "other_extra", whereas "Documents" in the next
    // call goes through unchanged.
    listener().chapterPackageDownload(QStringLiteral("978"), QString(), QString(), QStringLiteral("documents_extra"));
    QCOMPARE(lastPayload().value("resourceType").toString(), QStringLiteral("other_extra"));
    listener().chapterPackageDownload(QStringLiteral("978"), QString(), QString(), QStringLiteral("Documents"));
    QCOMPARE(lastPayload().value("resourceType").toString(), QStringLiteral("Documents"));
    // Only the part after the last slash is recorded, "intro.mp4" here; a title without folders,
    // as in the audio call below, stays as it is.
    listener().videoPlay({{QStringLiteral("title"), QStringLiteral("media/video/intro.mp4")}});
    QCOMPARE(lastPayload().value("title").toString(), QStringLiteral("intro.mp4"));
    QCOMPARE(lastPayload().value("page").toString(), QString());
    listener().audioPlay({{QStringLiteral("title"), QStringLiteral("intro.mp3")}});
    QCOMPARE(lastPayload().value("title").toString(), QStringLiteral("intro.mp3"));
    QCOMPARE(lastEvent().value("event").toString(), QStringLiteral("AudioPlay"));
}

void TestEventListener::hextoRgb_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QString>("rgb");
    QTest::newRow("red, half") << "ff0000" << 0.5 << "255,0,0,0.5";
    QTest::newRow("green, whole") << "00ff00" << 1.0 << "0,255,0,1";
    QTest::newRow("6 significant digits") << "0000ff" << 0.1234567 << "0,0,255,0.123457";
    QTest::newRow("no colour") << "zz" << 0.5 << "0,0,0,0.5";
}

void TestEventListener::hextoRgb()
{
    QFETCH(QString, hex);
    QFETCH(double, alpha);
    QFETCH(QString, rgb);
    QCOMPARE(analytics::hextoRgb(hex, alpha), rgb);
}

// The layout is recorded under two conditions together: view type 2 and not on the dashboard. The
// neighbouring types 1 and 3 and the dashboard row each break one of them.
void TestEventListener::layoutKeys_data()
{
    QTest::addColumn<int>("viewType");
    QTest::addColumn<bool>("onDashboard");
    QTest::addColumn<bool>("layout");
    QTest::newRow("bookshelf") << 0 << false << false;
    QTest::newRow("chapters page") << 1 << false << false;
    QTest::newRow("page reader") << 2 << false << true;
    QTest::newRow("page reader, dashboard") << 2 << true << false;
    QTest::newRow("resource") << 3 << false << false;
}

void TestEventListener::layoutKeys()
{
    QFETCH(int, viewType);
    QFETCH(bool, onDashboard);
    QFETCH(bool, layout);
    GuiFacts facts;
    facts.viewType = viewType;
    facts.pageLayout = QStringLiteral("single");
    facts.pageViewLayout = QStringLiteral("FitPage");
    GuiFacts::publish(facts);
    // The last argument is the dashboard flag. The facts carry a layout in all rows, so an absent
    // key is due to the view type or the flag and not to a missing value.
    listener().inkAnnotation(QStringLiteral("978"), chapter, QStringLiteral("ff0000"), 1.0, 1, false, onDashboard);
    const QJsonObject payload = lastPayload();
    QCOMPARE(payload.contains("page_layout"), layout);
    QCOMPARE(payload.contains("page_view_layout"), layout);
    if (layout) {
        QCOMPARE(payload["page_layout"].toString(), QStringLiteral("single"));
        QCOMPARE(payload["page_view_layout"].toString(), QStringLiteral("FitPage"));
    }
}

QTEST_GUILESS_MAIN(TestEventListener)
#include "tst_eventlistener.moc"
