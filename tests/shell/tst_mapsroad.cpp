// Concept maps in the real program: runPagora() runs in a child process on a private
// data root with the sample book in "Local" and the map editor's stand-in page in the
// web-apps folder. From the chapters screen the maps button lists the maps and
// "CREA MAPPA" opens the maps page with a new map; the user edits it and closes the
// page, which stores the document; the maps list shows it by its title, and picked
// again the page reads that document back through the native model. In the reading
// screen the map opens in the content stack beside the page; a map whose editor hangs
// when the stack closes does not stop the stack, and the stack opens beside the page
// the reader is on.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "maps/mapappframe.h"
#include "maps/mapsstandalonewidget.h"
#include "maps/mapswebview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "reader/toolsviewwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/support/webpagecalls.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

using pgr::test::clickQuickItem;
using pgr::test::roadItemShown;

class MapsRoadSteps : public QObject
{
    Q_OBJECT

public:
    MapsRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    QString m_mapId;
    // The map made while a close waited for the first one.
    QString m_madeMapId;

    pgr::test::MapsOnScreen m_maps{m_window};

    ChaptersViewQml* chapters() const { return m_maps.chapters(); }
    MapsStandaloneWidget* mapsPage() const { return m_maps.page(); }
    QVariant script(const QString& text) const { return m_maps.script(text); }
    QQuickWidget* mapsList() { return m_maps.list(); }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void chaptersScreenOpens() { pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn()); }

    // "CREA MAPPA" opens the maps page with a new map in the editor.
    void createMapOpensTheMapsPage()
    {
        m_mapId = m_maps.create(SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_mapId.isEmpty());
        script(QStringLiteral("userEdits('La fotosintesi', 'Clorofilla')"));
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("document.querySelectorAll('.node').length")).toInt(), 1, 5000);
        QTest::qWait(300);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_maps_page"));
    }

    // The left bar's table of contents leaves the map's bottom bar free.
    void tocLeavesTheMapsBarFree()
    {
        pgr::test::tocLeavesTheBottomBarFree(m_window, mapsPage()->leftBar(), mapsPage()->mapView()->bottomBar(),
                                             QStringLiteral("mapsroad_toc"));
    }

    // Closing the page stores the document; the maps list shows the map by its title.
    void closingStoresTheMap()
    {
        m_maps.close(m_mapId);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::Map().findByPgrId(m_mapId).first().getTitle(), QStringLiteral("La fotosintesi"));
        QQuickWidget* list = mapsList();
        QVERIFY(list);
        const QString tile = QStringLiteral("userMap_") + m_mapId;
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(list->rootObject(), tile)), 10000);
        QCOMPARE(qmlItemNamed(list->rootObject(), tile)->property("title").toString(),
                 QStringLiteral("La fotosintesi"));
        if (!pgr::test::picturesFolder().isEmpty()) {
            QTest::qWait(300);
            pgr::test::keepWindowPicture(m_window, QStringLiteral("mapsroad_maps_list"), list);
        }
    }

    // Picked again, the editor reads the stored document.
    void pickedAgainReadsTheDocument()
    {
        m_maps.pick(m_mapId);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("window.map && window.map.mapProps.mapName")).toString(),
                                  QStringLiteral("La fotosintesi"), 10000);
        QCOMPARE(script(QStringLiteral("window.map.nodes[0].titleText")).toString(), QStringLiteral("Clorofilla"));
        QVERIFY(script(QStringLiteral("window.calls.indexOf('loadImportedMap(%1)') >= 0").arg(m_mapId)).toBool());
    }

    // Back to the book, into the first unit: the map picked in the reading screen's
    // maps list opens beside the page, in the content stack, with the same document.
    void unitMapBesideThePage()
    {
        auto* back = mapsPage()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton"));
        QVERIFY(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(chapters() && m_window.pageStack()->currentWidget() == chapters(), 10000);
        const QList<pgr::Unit> units = pgr::Volume().findByIsbn(SampleBookFacts::isbn()).first().getUnits();
        pgr::test::openUnitFromChapters(m_window, units.first().getId());
        if (QTest::currentTestFailed())
            return;
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        QQuickItem* tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(tile = qmlItemNamed(panel->view()->rootObject(), "userMap_" + m_mapId)),
                                 10000);
        clickQuickItem(panel->view(), qmlItemNamed(tile, QStringLiteral("tileArea")));
        ContentStack* stack = reading->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(
            stack->isVisible() && qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget()), 10000);
        auto* map = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget());
        auto* web = map->webappView()->findChild<QWebEngineView*>();
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::runScript(web->page(), QStringLiteral("!!document.app && !!window.map && "
                                                                                   "window.map.mapProps.mapName"))
                                      .toString(),
                                  QStringLiteral("La fotosintesi"), 30000);
        QCOMPARE(map->getCurrentMapId(), m_mapId);
        QTest::qWait(300);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_unit_map"));
    }

    // The map's editor hangs when the stack beside the page is closed: the stack goes
    // on working. A second press asks the map again, a new map made meanwhile from the
    // maps list is shown in front, and once the editor answers, a press stores the
    // maps and closes the stack.
    void aMapThatDoesNotAnswerLeavesTheStackWorking()
    {
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        QVERIFY(reading);
        ContentStack* stack = reading->contentStack();
        QPointer<MapsWebView> map = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget());
        QVERIFY(map);
        QWebEnginePage* editor = map->webappView()->findChild<QWebEngineView*>()->page();
        const auto asked = [editor] {
            return pgr::test::runScript(editor, QStringLiteral("window.calls.filter(function (c) { "
                                                               "return c === 'sendMapProps()'; }).length"))
                .toInt();
        };
        const int before = asked();
        pgr::test::runScript(editor, QStringLiteral("window.silent = true"));
        auto* close = stack->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(asked(), before + 1, 10000);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(asked(), before + 2, 10000);
        QVERIFY(map);
        QCOMPARE(stack->stackedWidget()->currentWidget(), map.data());

        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading->leftBar())->resourcesPanel();
        if (!panel || !panel->isVisible())
            QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        panel = qobject_cast<LeftBarWidget*>(reading->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap"))),
                                 10000);
        clickQuickItem(panel->view(), qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap")));
        MapsWebView* made = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (made = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget())) != nullptr && made != map,
            10000);
        QVERIFY(stack->isVisible() && made->isVisible());
        QVERIFY(!stack->isClosing());
        QCOMPARE(stack->stackedWidget()->indexOf(map), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!made->getCurrentMapId().isEmpty(), 30000);
        const QString madeId = made->getCurrentMapId();
        m_madeMapId = madeId;
        // Its user changes it: a new map nobody changed would not be stored.
        QWebEnginePage* madeEditor = made->webappView()->findChild<QWebEngineView*>()->page();
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::runScript(madeEditor, QStringLiteral("!!document.app && !!window.map")).toBool(), 30000);
        QVERIFY(pgr::test::runScript(madeEditor, QStringLiteral("userEdits('Mappa nuova', 'Nodo'); true")).toBool());
        QTest::qWait(300);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_map_after_a_silent_close"));

        pgr::test::runScript(editor, QStringLiteral("window.silent = false"));
        QSignalSpy closed(stack, &ContentStack::contentStackClosed);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
        QCOMPARE(stack->stackedWidget()->count(), 0);
        QCOMPARE(pgr::Map().findByPgrId(m_mapId).first().getTitle(), QStringLiteral("La fotosintesi"));
        QVERIFY(!pgr::Map().findByPgrId(madeId).isEmpty());
    }

    // The stack opens beside the page the reader is on: a worksheet asked from its
    // page, the stack closed, two pages on, the map picked in the maps list opens
    // beside the pages read last, not beside the worksheet's page.
    void mapOpensBesideThePageOnShow()
    {
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        QVERIFY(reading);
        PageView* view = reading->pageView()->pageView();
        ContentStack* stack = reading->contentStack();
        QVERIFY(!stack->isVisible() || stack->width() <= 1);
        QGraphicsItem* worksheet = nullptr;
        for (int turns = 0; turns < 6 && !(worksheet = pgr::test::pageItemOfType(view, QStringLiteral("external")));
             ++turns) {
            QTest::keyClick(view, Qt::Key_Right);
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(view), 10000);
        }
        QVERIFY2(worksheet, "no worksheet icon on the unit's pages");
        pgr::test::clickPageItem(reading, worksheet);
        QTRY_VERIFY_WITH_TIMEOUT(stack->isVisible() && stack->width() > 100 &&
                                     qobject_cast<ToolsViewWidget*>(stack->stackedWidget()->currentWidget()),
                                 10000);
        QSignalSpy closed(stack, &ContentStack::contentStackClosed);
        QTest::mouseClick(stack->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        for (int turns = 0; turns < 2; ++turns) {
            QTest::keyClick(view, Qt::Key_Right);
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(view), 10000);
        }
        const QPair<pgr::PageInfo, pgr::PageInfo> read = view->getPagePair();
        const QStringList readPages{read.first.pgrId(), read.second.pgrId()};

        QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        // Both maps listed side by side (the list is filled afresh as it opens, its
        // tiles laid out a frame later), then the first one.
        const auto tileOf = [panel](const QString& id) {
            return qmlItemNamed(panel->view()->rootObject(), QStringLiteral("userMap_") + id);
        };
        const auto placeOf = [](QQuickItem* tile) {
            return tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(tileOf(m_madeMapId)) && roadItemShown(tileOf(m_mapId)) &&
                                     !placeOf(tileOf(m_madeMapId)).intersects(placeOf(tileOf(m_mapId))),
                                 10000);
        QQuickItem* tile = tileOf(m_mapId);
        clickQuickItem(panel->view(), qmlItemNamed(tile, QStringLiteral("tileArea")));
        QTRY_VERIFY_WITH_TIMEOUT(stack->isVisible() && stack->width() > 100 &&
                                     qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget()),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(view), 10000);
        const pgr::PageInfo shown = view->getPage();
        QVERIFY2(readPages.contains(shown.pgrId()),
                 qPrintable(QStringLiteral("page %1 on show beside the map, pages %2 read last")
                                .arg(shown.label(), read.first.label() + QLatin1Char('/') + read.second.label())));
        auto* map = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget());
        QWebEnginePage* editor = map->webappView()->findChild<QWebEngineView*>()->page();
        QTRY_COMPARE_WITH_TIMEOUT(
            pgr::test::runScript(editor, QStringLiteral("!!document.app && !!window.map && window.map.mapProps.mapName"))
                .toString(),
            QStringLiteral("La fotosintesi"), 30000);
        QTest::qWait(300);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_map_beside_the_page_read"));
    }
};

// "CREA MAPPA" as a newcomer sees it with no "webapps" folder anywhere: the maps page
// shows the program's message about the missing map editor in the editor's place, and
// its close button still brings the chapters back.
class MapsWithoutEditorSteps : public QObject
{
    Q_OBJECT

public:
    MapsWithoutEditorSteps(MainWindow& window, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    pgr::test::MapsOnScreen m_maps{m_window};

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void createMapSaysWhatIsMissing()
    {
        pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        QQuickWidget* maps = m_maps.list();
        QVERIFY(maps);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(maps->rootObject(), QStringLiteral("createMap"))), 10000);
        clickQuickItem(maps, qmlItemNamed(maps->rootObject(), QStringLiteral("createMap")));
        QTRY_VERIFY_WITH_TIMEOUT(m_maps.pageOnShow(), 10000);
        MapAppFrame* editor = m_maps.page()->mapView()->webappView();
        auto* web = editor->findChild<QWebEngineView*>();
        QVERIFY(web);
        QString message;
        QTRY_VERIFY_WITH_TIMEOUT(!(message = pgr::test::missingWebappMessage(web->page())).isEmpty(), 30000);
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("maps/index_o.html")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Editor delle mappe concettuali")));
        QVERIFY(pgr::test::missingWebappMessageFits(web->page()));
        // In the editor's place, inside the maps page.
        const QRect place = pgr::test::rectIn(editor, m_maps.page());
        QVERIFY(editor->isVisible() && m_maps.page()->rect().contains(place));
        QVERIFY(editor->width() > m_maps.page()->width() / 2 && editor->height() > m_maps.page()->height() / 2);
        QVERIFY(!m_maps.page()->mapView()->button(QStringLiteral("pdfButton"))->isEnabled());
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_missing_editor"));
    }

    void closingBringsTheChaptersBack()
    {
        QTest::mouseClick(m_maps.page()->findChild<QPushButton*>(QStringLiteral("destroyButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_maps.chapters(), 10000);
    }
};

int runChild(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const bool withEditor = !(argc >= 3 && qstrcmp(argv[2], "without-editor") == 0);
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, argv, withEditor](MainWindow& window) {
        char* testArgs[] = {argv[0], nullptr};
        int failures = 0;
        if (withEditor) {
            MapsRoadSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else {
            MapsWithoutEditorSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

class TestMapsRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(m_root->workingDir()).isEmpty());
        QVERIFY(pgr::test::installMapEditorPage(m_root->workingDir()));
    }

    void aMapMadeKeptAndOpenedAgain()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }

    // No "webapps" folder anywhere: "CREA MAPPA" shows the program's message.
    void createMapWithoutTheEditor()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        const ChildRun run =
            pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--child"), QStringLiteral("without-editor")}, root.environment());
        QVERIFY2(pgr::test::childPassed(run), "the run failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestMapsRoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mapsroad.moc"
