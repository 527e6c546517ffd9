// The usage events of the real program: runPagora() runs in a child process of
// this test on a private data root with the sample book in "Local", against the
// REST stand-in and the analytics stand-in of this process, which switches every
// category on. A search on the shelf, a page turn and a pen stroke on the reading
// screen each store their event in the user's queue; with the analytics thread
// held the clicks still act at once.

#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/queueworker.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/analytics/queuefixture.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinapi.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::QueueFile;
using pgr::test::SampleBookFacts;

namespace {

// The stored events of one name, as the queue file holds them (payloads parsed).
QList<QJsonObject> storedEvents(const QString& name)
{
    QList<QJsonObject> events;
    const QString path = analytics::AnalyticsDb::getInstance()->getDbPath();
    // Without a file nothing has been stored yet, which callers that poll must see as an empty
    // list, not as an error.
    if (!QFile::exists(path))
        return events;
    // The file is read afresh on each call, so a caller that polls sees the rows added since its
    // last look.
    QueueFile queue(path);
    for (const pgr::test::QueueRow& row : queue.rows()) {
        if (row.event == name)
            events << QJsonDocument::fromJson(row.payload.toUtf8()).object();
    }
    return events;
}

// The steps run inside the child's program, in the order of their declaration, and build on each
// other: initTestCase() finds the unit, pageTurn() opens it, penStroke() draws on the screen left
// open, and the last step counts on the single ink event stored before it. Moving or skipping one
// breaks those after it.
class AnalyticsRoadSteps : public QObject
{
    Q_OBJECT

public:
    explicit AnalyticsRoadSteps(MainWindow& window) : m_window(window) {}

private:
    MainWindow& m_window;
    // Set by initTestCase(); its id opens the unit and its pgrid is compared with the stored
    // events.
    pgr::Unit m_unit;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    // Looked up on each use and null while there is no reading screen, so the steps that use it
    // need the unit opened first.
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }

    // Picks the tool by real clicks, as a user would. A failed check here leaves only this helper,
    // so the caller has to ask currentTestFailed() before it goes on.
    void pickPen()
    {
        RightBarWidget* bar = reading()->rightBar();
        auto* tools = bar->findChild<QPushButton*>(QStringLiteral("toolsButton"));
        QVERIFY(tools && tools->isVisible());
        QTest::mouseClick(tools, Qt::LeftButton);
        ToolsWidget* palette = bar->toolPalette();
        QVERIFY(palette && palette->isVisible());
        auto* list = palette->findChild<QListWidget*>(QStringLiteral("toolsList"));
        QVERIFY(list);
        for (int row = 0; row < list->count(); ++row) {
            // The row is found by its visible label, so its place in the list does not matter. The
            // click goes to the viewport, which receives an item view's mouse events and whose
            // coordinates visualItemRect() uses.
            if (list->item(row)->text().trimmed() == QLatin1String("MATITA"))
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(list->item(row)).center());
        }
        // Also catches the case where no row had the label, since the loop then clicks nothing.
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("pen"));
    }
    // Draws a flat line with a peak in the middle, in fractions of the viewport: at 1000 x 800 the
    // points are (400,480), (450,480), (500,440), (550,480) and (600,480).
    void stroke()
    {
        QWidget* viewport = pageView()->viewport();
        const QRect area = viewport->rect();
        QList<QPoint> points;
        for (const double x : {0.40, 0.45, 0.50, 0.55, 0.60})
            points << QPoint(int(area.width() * x), int(area.height() * (x == 0.50 ? 0.55 : 0.60)));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.first());
        // The first point was used by the press, so the moves start at the second.
        for (const QPoint& point : points.mid(1))
            QTest::mouseMove(viewport, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.last());
    }
    // Joins the ids of both pages, so a change on either side changes the text.
    QString shownPage() const
    {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = pageView()->getPagePair();
        return pair.first.pgrId() + QLatin1Char('|') + pair.second.pgrId();
    }
    // Only clicks; the caller waits for shownPage() to change.
    void turnPage()
    {
        auto* next = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("nextPageButton"));
        QVERIFY(next && next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // value(0) gives a default volume when the book is not found, where an index would be out
        // of range; the check on the unit's id below is there for a missing unit.
        for (const pgr::Unit& unit : pgr::Volume().findByIsbn(SampleBookFacts::isbn()).value(0).getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        // The service's configuration has switched every category on.
        analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
        // The configuration comes over HTTP from the parent process, hence the long wait; the
        // later steps need their categories enabled.
        QTRY_VERIFY_WITH_TIMEOUT(manager->getEnabled() && manager->getCategories().size() == 7, 20000);
    }

    void shelfSearch()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QQuickItem* field = nullptr;
        // The assignment is part of the polled condition, so the field is looked up again on each
        // try until it is shown.
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::roadItemShown(field = pgr::test::qmlItemNamed(shelf->view()->rootObject(), "searchField")),
            10000);
        // The click that gives the field the focus (again, while the shelf is still
        // settling under the pointer).
        m_window.activateWindow();
        // The lambda is called on each try and clicks only while the field lacks the focus. The
        // centre is mapped to the scene because the click is sent to the widget that shows it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!field->hasActiveFocus())
                    QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                                      field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
                return field->hasActiveFocus();
            }(),
            10000);
        // The sample book ("Scienze in pratica") stays on the shelf.
        QTest::keyClicks(shelf->view(), QStringLiteral("sci"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                // Looks through all search events for the full text, so an event stored for only
                // part of the typing does no harm. The search text sits in a "payload" object
                // inside the stored JSON.
                for (const QJsonObject& event : storedEvents(QStringLiteral("SearchIsbn"))) {
                    if (event.value("payload").toObject().value("search").toString() == QLatin1String("sci"))
                        return true;
                }
                return false;
            }(),
            10000);
    }

    void pageTurn()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        // A failed check inside the helper does not end this step by itself.
        if (QTest::currentTestFailed())
            return;
        const QString before = shownPage();
        turnPage();
        QTRY_VERIFY(shownPage() != before);
        // Read only after the pair has changed; earlier it would still be the page that was left.
        const pgr::PageInfo page = pageView()->getPagePair().first;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Unit, page and label must all match in one event, so a PageView event for
                // another page cannot pass for this one.
                for (const QJsonObject& event : storedEvents(QStringLiteral("PageView"))) {
                    const QJsonObject payload = event.value("payload").toObject();
                    if (payload.value("unit").toString() == m_unit.getPgrid() &&
                        payload.value("page").toString() == page.pgrId() &&
                        payload.value("page_number").toString() == page.label())
                        return true;
                }
                return false;
            }(),
            10000);
    }

    void penStroke()
    {
        QVERIFY(reading());
        pickPen();
        if (QTest::currentTestFailed())
            return;
        stroke();
        // Waits for the first event before drawing again, so the second stroke really follows a
        // stored one.
        QTRY_COMPARE_WITH_TIMEOUT(storedEvents(QStringLiteral("InkAnnotation")).size(), 1, 10000);
        // A second stroke in a row on the page is the same run of one action.
        // A second stroke in a row on the page is the same run of one action
        // (counted once the analytics thread has run what was posted before).
        stroke();
        // Counts all saved annotations, so it relies on none existing before the first stroke. The
        // event count after the second stroke is checked at the end of the next step.
        QTRY_COMPARE(pgr::Annotation().findAll().size(), 2);
    }

    // Two semaphores hold the analytics thread at a known point: "running" reports that it has
    // arrived and "gate" keeps it there until released.
    void heldThreadKeepsClicksFree()
    {
        QSemaphore running;
        QSemaphore gate;
        // Queued so that the lambda runs on the worker's thread; run directly on this one, it
        // would wait for a gate that only this thread opens.
        QMetaObject::invokeMethod(
            analytics::QueueWorker::getInstance(),
            [&] {
                running.release();
                gate.acquire();
            },
            Qt::QueuedConnection);
        // Once this returns, what was posted to the worker earlier has run, so the count taken
        // next cannot grow while the thread is held.
        running.acquire();
        const int stored = storedEvents(QStringLiteral("PageView")).size();
        const QString before = shownPage();
        turnPage();
        // The page turns while the analytics thread is held.
        QTRY_VERIFY(shownPage() != before);
        // The page has turned but its event is still waiting, which shows that the click did not
        // wait for the store.
        QCOMPARE(storedEvents(QStringLiteral("PageView")).size(), stored);
        gate.release();
        // More than before, not exactly one more, is enough to show that the waiting work was
        // carried out.
        QTRY_VERIFY_WITH_TIMEOUT(storedEvents(QStringLiteral("PageView")).size() > stored, 10000);
        // By now the second stroke's work has run as well, so a count of one proves that it added
        // no event.
        QCOMPARE(storedEvents(QStringLiteral("InkAnnotation")).size(), 1);
    }
};

// Needs argv[2], which main() has checked. Returns the program's exit code, from which the parent
// reads the result.
int runChild(char** argv)
{
    // argv: program --child <api address>; the analytics service's address in
    // PGR_TEST_ANALYTICS_ROOT.
    // Debug lines are logged: a reporter without its listener's slot says so there.
    QByteArray program(argv[0]);
    QByteArray option("--set-api-url");
    QByteArray address(argv[2]);
    QByteArray level("--loglevel");
    QByteArray debug("debug");
    // The arguments point into the byte arrays above, which have to outlive the program's run. The
    // closing null is not counted in programArgc.
    char* programArgv[] = {program.data(), option.data(), address.data(), level.data(), debug.data(), nullptr};
    int programArgc = 5;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.analyticsUrl = [] { return QString::fromLocal8Bit(qgetenv("PGR_TEST_ANALYTICS_ROOT")); };
    seams.windowShown = [argv](MainWindow& window) {
        AnalyticsRoadSteps steps(window);
        // Only the program's name is passed on, so QTest does not try to read the program's own
        // options.
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        // Posted instead of called, so the exit takes place once this callback has returned and
        // the event loop runs; an exit() before the loop starts has no effect.
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, programArgv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestAnalyticsRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsOfTheRealProgram()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::StandInServer service;
        pgr::test::installAnalyticsRoutes(service);
        // This is the answer that initTestCase() waits for in the child.
        service.answer("GET", QStringLiteral("/api/config"),
                       pgr::test::CannedAnswer::json(
                           pgr::test::standinanalytics::config(pgr::test::standinanalytics::allCategories())));
        ChildRoot root;
        // Qt WebEngine reads this variable and then starts without Chromium's sandbox.
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        root.extra.insert(QStringLiteral("PGR_TEST_ANALYTICS_ROOT"), service.url(QStringLiteral("/")).toString());
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        // Starts this same executable again, and main() sends it to runChild(). Both servers live
        // in this process and have to answer while the child runs.
        const ChildRun run = pgr::test::runProcessServing(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), api.url(QStringLiteral("/")).toString()}, root.environment());
        // The exit code means something only after a normal exit, so a crash is tested for
        // separately.
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child failed");
        // Shows that the child really asked this service for its configuration.
        QVERIFY(service.count("GET", QStringLiteral("/api/config")) >= 1);
        const QString log = root.log();
        // The child logs at debug level for this check; at a higher level the line could be
        // missing for the wrong reason.
        QVERIFY2(!log.contains(QStringLiteral("the analytics listener has no")), qPrintable(log));
    }
};

int main(int argc, char** argv)
{
    // Decided before the QCoreApplication below is built: a process can hold only one application
    // object, and the child's program needs its own.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestAnalyticsRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analyticsroad.moc"
