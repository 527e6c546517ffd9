// Concept maps in the real program: runPagora() runs in a child process on a private
// data root with the sample book in "Local" and the map editor's stand-in page in the
// web-apps folder. From the chapters screen the maps button lists the maps and
// "CREA MAPPA" opens the maps page with a new map; the user edits it and closes the
// page, which stores the document; the maps list shows it by its title, and picked
// again the page reads that document back through the native model.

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
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/media/webpagecalls.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

bool shown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

void clickItem(QQuickWidget* view, QQuickItem* item)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

class MapsRoadSteps : public QObject
{
    Q_OBJECT

public:
    MapsRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    QString m_mapId;

    ChaptersViewQml* chapters() const { return qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters)); }
    MapsStandaloneWidget* mapsPage() const
    {
        return qobject_cast<MapsStandaloneWidget*>(m_window.page(PageKind::Maps));
    }
    QVariant script(const QString& text) const
    {
        MapsStandaloneWidget* page = mapsPage();
        auto* web = page ? page->mapView()->webappView()->findChild<QWebEngineView*>() : nullptr;
        return web ? pgr::test::runScript(web->page(), text) : QVariant();
    }
    // The maps list of the chapters screen's left bar.
    QQuickWidget* mapsList()
    {
        LeftBarWidget* bar = chapters()->leftBar();
        auto* button = bar->findChild<QPushButton*>(QStringLiteral("mapsButton"));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        ResourceViewQml* panel = bar->resourcesPanel();
        return panel && panel->isVisible() ? panel->view() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void chaptersScreenOpens()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        const QString name = QStringLiteral("book_") + SampleBookFacts::isbn();
        QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(shelf->view()->rootObject(), name)), 10000);
        QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), name);
        QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(chapters() && m_window.pageStack()->currentWidget() == chapters(), 10000);
    }

    // "CREA MAPPA" opens the maps page with a new map in the editor.
    void createMapOpensTheMapsPage()
    {
        QQuickWidget* list = mapsList();
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(list->rootObject(), QStringLiteral("createMap"))), 10000);
        clickItem(list, qmlItemNamed(list->rootObject(), QStringLiteral("createMap")));
        QTRY_VERIFY_WITH_TIMEOUT(mapsPage() && m_window.pageStack()->currentWidget() == mapsPage(), 10000);
        // The editor's page has loaded (not the blank page before it) and shows a map.
        QTRY_VERIFY_WITH_TIMEOUT(script(QStringLiteral("!!document.app && !!window.map")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!mapsPage()->mapView()->getCurrentMapId().isEmpty(), 10000);
        m_mapId = mapsPage()->mapView()->getCurrentMapId();
        QVERIFY(!m_mapId.isEmpty());
        QCOMPARE(script(QStringLiteral("window.mapId")).toString(), m_mapId);
        QCOMPARE(mapsPage()->mapView()->getVolumeIsbn(), SampleBookFacts::isbn());
        script(QStringLiteral("userEdits('La fotosintesi', 'Clorofilla')"));
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("document.querySelectorAll('.node').length")).toInt(), 1, 5000);
        QTest::qWait(300);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("mapsroad_maps_page"));
    }

    // Closing the page stores the document; the maps list shows the map by its title.
    void closingStoresTheMap()
    {
        QTest::mouseClick(mapsPage()->findChild<QPushButton*>(QStringLiteral("destroyButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::Map().findByPgrId(m_mapId).isEmpty(), 10000);
        QCOMPARE(pgr::Map().findByPgrId(m_mapId).first().getTitle(), QStringLiteral("La fotosintesi"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == chapters(), 10000);
        QQuickWidget* list = mapsList();
        QVERIFY(list);
        const QString tile = QStringLiteral("userMap_") + m_mapId;
        QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(list->rootObject(), tile)), 10000);
        QCOMPARE(qmlItemNamed(list->rootObject(), tile)->property("title").toString(),
                 QStringLiteral("La fotosintesi"));
        if (!pgr::test::picturesFolder().isEmpty()) {
            QTest::qWait(300);
            QImage picture = m_window.grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(list->mapTo(&m_window, QPoint(0, 0)), list->grabFramebuffer());
            painter.end();
            pgr::test::keepPicture(picture, QStringLiteral("mapsroad_maps_list"));
        }
    }

    // Picked again, the editor reads the stored document.
    void pickedAgainReadsTheDocument()
    {
        QQuickWidget* list = chapters()->leftBar()->resourcesPanel()->view();
        QQuickItem* area = qmlItemNamed(qmlItemNamed(list->rootObject(), QStringLiteral("userMap_") + m_mapId),
                                        QStringLiteral("tileArea"));
        QVERIFY(area);
        clickItem(list, area);
        QTRY_VERIFY_WITH_TIMEOUT(mapsPage() && m_window.pageStack()->currentWidget() == mapsPage(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("!!document.app && window.mapId")).toString(), m_mapId, 30000);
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
        const QString name = QStringLiteral("thumbnail_%1Area").arg(units.first().getId());
        QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(chapters()->view()->rootObject(), name)), 10000);
        clickItem(chapters()->view(), qmlItemNamed(chapters()->view()->rootObject(), name));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::readingScreen(m_window) &&
                                     m_window.pageStack()->currentWidget() == pgr::test::readingScreen(m_window),
                                 10000);
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(reading->pageView()->pageView()), 10000);
        QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        QQuickItem* tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(shown(tile = qmlItemNamed(panel->view()->rootObject(), "userMap_" + m_mapId)), 10000);
        clickItem(panel->view(), qmlItemNamed(tile, QStringLiteral("tileArea")));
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
};

int runChild(char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, argv](MainWindow& window) {
        MapsRoadSteps steps(window, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return runPagora(programArgc, argv, seams);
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
        const QString apps = m_root->workingDir() + QStringLiteral("/webapps/maps");
        QVERIFY(QDir().mkpath(apps));
        QVERIFY(QFile::copy(pgr::test::dataPath(QStringLiteral("webapps/maps/index_o.html")),
                            apps + QStringLiteral("/index_o.html")));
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
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestMapsRoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mapsroad.moc"
