// A cloud state taken to another computer, in the real program: runPagora()
// runs in child processes of this test, each on a private data root with the
// sample book placed by hand in "Local", talking to the REST stand-in of this
// process as one signed-in user. The first child opens unit 1, draws a pen
// stroke and saves a new state; the second, on a fresh data root, loads that
// state from the bookshelf, which refreshes, and finds the stroke on unit 1 in
// the place where the first child drew it. A load killed while the state's files
// come down leaves them owed: the next start of the same user's brings them.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "annotation/penitem.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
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
#include "tests/support/standincloud.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QListWidget>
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

#include <cstdio>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;
namespace standinapi = pgr::test::standinapi;

namespace {

const QString kCloudRoadToken = QStringLiteral("T-cloudroad-5d1c-secret");
const QString kCloudRoadTitle = QStringLiteral("Compiti di scienze");
// The stroke, as fractions of the page's place on screen.
const QList<QPointF> kCloudRoadStroke = {{0.32, 0.40}, {0.40, 0.45}, {0.48, 0.40}, {0.56, 0.45}, {0.64, 0.40}};

bool cloudRoadShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// ---- The child side ---------------------------------------------------------

class CloudRoadSteps : public QObject
{
    Q_OBJECT

public:
    CloudRoadSteps(MainWindow& window, bool loading, QString stateId, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_loading(loading), m_stateId(std::move(stateId)), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    const bool m_loading;
    const QString m_stateId;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;
    pgr::PageInfo m_firstPage;

    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    QmlBookshelf* shelf() const { return qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf)); }

    // The rendered first page's place in the viewport.
    QRect pageArea() const { return pgr::test::pageArea(pageView(), m_firstPage.pgrId()); }

    QRect shownStroke() const { return pgr::test::onePenStroke(pageView()); }
    void report(const QRect& stroke) { pgr::test::reportStroke(stroke, pageArea()); }

    void openUnitOne()
    {
        QVERIFY(shelf());
        QTRY_VERIFY_WITH_TIMEOUT(cloudRoadShown(qmlItemNamed(shelf()->view()->rootObject(),
                                                             QStringLiteral("book_") + SampleBookFacts::isbn())),
                                 10000);
        QQuickItem* card =
            qmlItemNamed(shelf()->view()->rootObject(), QStringLiteral("book_") + SampleBookFacts::isbn());
        QTest::mouseClick(shelf()->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 10000);
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        const QString name = QStringLiteral("thumbnail_%1Area").arg(m_unit.getId());
        QTRY_VERIFY_WITH_TIMEOUT(cloudRoadShown(qmlItemNamed(chapters->view()->rootObject(), name)), 10000);
        QQuickItem* thumbnail = qmlItemNamed(chapters->view()->rootObject(), name);
        QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier,
                          thumbnail->mapToScene(QPointF(thumbnail->width() / 2, thumbnail->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(reading() && m_window.pageStack()->currentWidget() == reading(), 10000);
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        m_firstPage = chapter->docStructure().first();
        QTRY_VERIFY_WITH_TIMEOUT(!pageArea().isEmpty(), 10000);
    }

    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

private Q_SLOTS:
    void initTestCase()
    {
        for (const pgr::Unit& unit : pgr::Volume().findByIsbn(SampleBookFacts::isbn()).value(0).getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        // The user's session, as a sign-in leaves it.
        Globals::apiManager->session()->setID(kCloudRoadToken);
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void drawAndSave()
    {
        if (m_loading)
            QSKIP("the state is saved by the first computer");
        openUnitOne();
        RightBarWidget* bar = reading()->rightBar();
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("toolsButton")), Qt::LeftButton);
        auto* list = bar->toolPalette()->findChild<QListWidget*>(QStringLiteral("toolsList"));
        QVERIFY(list);
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text().trimmed() == QLatin1String("MATITA"))
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(list->item(row)).center());
        }
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("pen"));
        const QRect area = pageArea();
        QList<QPoint> points;
        for (const QPointF& f : kCloudRoadStroke)
            points << QPoint(area.left() + qRound(f.x() * area.width()), area.top() + qRound(f.y() * area.height()));
        QTest::mousePress(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, points.first());
        for (const QPoint& point : points.mid(1))
            QTest::mouseMove(pageView()->viewport(), point);
        QTest::mouseRelease(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, points.last());
        QTRY_COMPARE(pgr::Annotation().findAll().size(), 1);
        QTRY_VERIFY(!shownStroke().isEmpty());
        report(shownStroke());

        // The user menu's "new state", as the user gives it a name.
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        QSignalSpy errors(cloud, &pgr::CloudSync::syncError);
        cloud->newState(kCloudRoadTitle);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !cloud->isBusy(), 10000);
        QCOMPARE(errors.size(), 0);
        const QList<pgr::StateMeta> states = pgr::StateMeta().findAll();
        QCOMPARE(states.size(), 1);
        QVERIFY(states.first().isCurrent());
        QVERIFY(states.first().getSyncedAt().isValid());
        shot(QStringLiteral("cloudroad_saved"));
    }

    // The service's messages are the program's boxes: an upload that cannot be
    // made (a file outside the user's folder) ends the save with one.
    void failedUploadShowsTheBox()
    {
        if (m_loading)
            QSKIP("checked on the first computer");
        pgr::IntentResource outside;
        outside.setPgrid(QStringLiteral("outside-1"));
        outside.setType(QDir::tempPath() + QStringLiteral("/elsewhere.png"));
        outside.setIntentToUpload(true);
        QVERIFY(outside.save());
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        cloud->saveState(pgr::StateMeta().findAll().first().getPgrId());
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !cloud->isBusy() && !FSyncSingleton::getInstance()->isRunning(),
                                 10000);
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("cloudMessage")});
        QCOMPARE(m_answers.boxes.first().text, UserStrings::ERROR_WHILE_UPLOADING_CLOUD_RESOURCES);
        m_answers.boxes.clear();
    }

    void loadOnAnotherComputer()
    {
        if (!m_loading)
            QSKIP("the state is loaded by the second computer");
        QVERIFY(shelf());
        QCOMPARE(m_window.pageStack()->currentWidget(), shelf());
        QVERIFY(pgr::Annotation().findAll().isEmpty());
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy listed(cloud, qOverload<QString>(&pgr::CloudSync::syncFinished));
        cloud->syncStates();
        QVERIFY(listed.wait(10000));
        QCOMPARE(pgr::StateMeta().findAll().size(), 1);
        QCOMPARE(pgr::StateMeta().findAll().first().getTitle(), kCloudRoadTitle);
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        QSignalSpy errors(cloud, &pgr::CloudSync::syncError);
        // The bookshelf's refresh tells the library that the shelf is on show again.
        Globals::library->setCurrentViewType(Library::Chapters);
        cloud->loadState(m_stateId);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(Globals::library->getCurrentViewType(), Library::Bookshelf);
        QCOMPARE(errors.size(), 0);
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        QVERIFY(pgr::StateMeta().findByPgrId(m_stateId).isCurrent());
        QCOMPARE(pgr::Annotation().findAll().size(), 1);

        // Unit 1 shows the stroke in its place.
        openUnitOne();
        QTRY_VERIFY_WITH_TIMEOUT(!shownStroke().isEmpty(), 10000);
        report(shownStroke());
        QCOMPARE(pgr::Annotation().findAll().size(), 1);
        shot(QStringLiteral("cloudroad_loaded"));
    }

    // A load asked from the user menu while unit 1 is on show: the page shows the
    // loaded state's strokes at once, without being turned. Here the page shows no
    // stroke before (the one of the state taken away meanwhile).
    void aLoadShowsOnThePageOnShow()
    {
        if (!m_loading)
            QSKIP("the state is loaded by the second computer");
        QVERIFY(reading() && m_window.pageStack()->currentWidget() == reading());
        QList<pgr::Annotation> strokes = pgr::Annotation().findAll();
        QCOMPARE(strokes.size(), 1);
        QVERIFY(strokes.first().remove());
        reading()->refreshCurrentPage();
        QTRY_VERIFY(shownStroke().isEmpty());
        const QString shownPage = pageView()->getPage().pgrId();

        // The user menu's load, as its button asks it, answered "Si".
        FlipbarQml* menu = FlipbarQml::getInstance(&m_window);
        QVERIFY(menu);
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        QSignalSpy errors(cloud, &pgr::CloudSync::syncError);
        m_answers.answerNext(QMessageBox::Yes);
        menu->loadState(m_stateId);
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("cloudLoadState")});
        m_answers.boxes.clear();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(errors.size(), 0);
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        QCOMPARE(pgr::Annotation().findAll().size(), 1);
        // The same page, with the stroke where it was drawn.
        QCOMPARE(pageView()->getPage().pgrId(), shownPage);
        QTRY_VERIFY_WITH_TIMEOUT(!shownStroke().isEmpty(), 10000);
        shot(QStringLiteral("cloudroad_loaded_on_show"));
    }
};

// The files of a loaded state, owed when its load was ended while they came down: the
// first run signs mario in and loads the state, and is killed while the clip's picture
// comes down; the next start of mario's brings the picture.
const QString kOwedState = QStringLiteral("0c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f");
const QString kOwedClip = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a0b");

class OwedFilesSteps : public QObject
{
    Q_OBJECT

public:
    OwedFilesSteps(MainWindow& window, bool nextStart, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_nextStart(nextStart), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    const bool m_nextStart;
    pgr::test::ScriptedResponder& m_answers;

    QString picture() const
    {
        return pgr::ResourceManager().getClipDir().absoluteFilePath(kOwedClip + QStringLiteral(".png"));
    }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    // Mario signs in and loads the state; its clip's picture is on its way when the
    // program is killed.
    void aLoadEndedWhileItsFilesComeDown()
    {
        if (m_nextStart)
            QSKIP("the state is loaded by the first run");
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->online(), 20000);
        Globals::apiManager->loginUser(pgr::test::standinapi::userName, QStringLiteral("password"));
        QTRY_COMPARE_WITH_TIMEOUT(Globals::apiManager->lastUser(), pgr::test::standinapi::userName, 20000);
        // The library's sync after the sign-in is over first, as for a user who opens
        // the user menu.
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isWorking() && !sync->registryWorking(), 20000);
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy listed(cloud, qOverload<QString>(&pgr::CloudSync::syncFinished));
        cloud->syncStates();
        QVERIFY(listed.wait(20000));
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        cloud->loadState(kOwedState);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(pgr::Annotation().findByPgrId(kOwedClip).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(FSyncSingleton::getInstance()->isRunning(), 20000);
        QVERIFY(!QFileInfo::exists(picture()));
        std::printf("DOWNLOADING\n");
        std::fflush(stdout);
    }

    // The next start of mario's: the picture comes without anybody asking.
    void theNextStartBringsThem()
    {
        if (!m_nextStart)
            QSKIP("the picture is owed to the next start");
        QCOMPARE(Globals::apiManager->lastUser(), pgr::test::standinapi::userName);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(picture()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!FSyncSingleton::getInstance()->isRunning(), 20000);
        QVERIFY(!pgr::IntentResource().hasFilesToDownload());
        QCOMPARE(QImage(picture()).size(), QSize(12, 8));
        // Nothing was asked of the user, and nothing said.
        QCOMPARE(m_answers.operations(), QStringList());
    }
};

int runOwedChild(char** argv)
{
    // argv: program --child <owe|owed> <api address>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const bool nextStart = qstrcmp(argv[2], "owed") == 0;
    const QUrl api(QString::fromLatin1(argv[3]));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams = pgr::test::standInSeams(api);
    seams.windowShown = [nextStart, &answers, argv](MainWindow& window) {
        OwedFilesSteps steps(window, nextStart, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        // The first run waits, its picture on the way, to be killed.
        if (failures == 0 && !nextStart) {
            QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(3); });
            return;
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

int runChild(char** argv)
{
    // argv: program --child <save|load> <api address> [state id]
    const bool loading = qstrcmp(argv[2], "load") == 0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QByteArray program(argv[0]);
    QByteArray option("--set-api-url");
    QByteArray address(argv[3]);
    char* programArgv[] = {program.data(), option.data(), address.data(), nullptr};
    int programArgc = 3;
    const QString stateId = loading ? QString::fromLatin1(argv[4]) : QString();
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [loading, stateId, &answers, argv](MainWindow& window) {
        CloudRoadSteps steps(window, loading, stateId, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, programArgv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestCloudRoad : public QObject
{
    Q_OBJECT

    static bool ended(const ChildRun& run)
    {
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        return passed;
    }

private Q_SLOTS:
    // A load killed while the state's files come down: at the next start the files
    // still owed are asked for again, and the clip gets its picture.
    void filesOwedComeAtTheNextStart()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        // An account without books of the server's: the shelf holds the book of "Local".
        pgr::test::StandInBookList books;
        books.install(api);
        pgr::test::StandInCloud cloud(api);
        const QJsonObject clip{
            {QStringLiteral("id"), kOwedClip},
            {QStringLiteral("ref"), SampleBookFacts::isbn()},
            {QStringLiteral("mime_type"), QStringLiteral("image/png")},
            {QStringLiteral("meta"), QJsonObject{{QStringLiteral("width"), 12}, {QStringLiteral("height"), 8}}}};
        cloud.addState(kOwedState, QStringLiteral("Ritagli"), QJsonObject{{QStringLiteral("crops"), QJsonArray{clip}}});
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        cloud.addResource(kOwedClip, png, "image/png");
        cloud.holdDownloads(true);
        const QString address = api.url(QStringLiteral("/")).toString();
        const QString download = QStringLiteral("/api/v5/resources/") + kOwedClip;

        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        // Killed once the picture's request has reached the server.
        const ChildRun killed = pgr::test::runProcessServingUntil(
            QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("owe"), address},
            root.environment(), "DOWNLOADING",
            [&cloud](QProcess& child) {
                // Killed once the picture's request is held, or when it never comes (the
                // parent then finds no download asked at the next start).
                if (!QTest::qWaitFor([&cloud] { return cloud.heldDownloads() > 0; }, 20000))
                    qWarning() << "the state's picture was never asked for";
                child.kill();
            },
            120000);
        if (killed.exitStatus != QProcess::CrashExit)
            qWarning().noquote() << "exit code" << killed.exitCode << "\n" << killed.out << killed.err;
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        QCOMPARE(api.count("GET", download), 1);
        cloud.holdDownloads(false);
        cloud.releaseDownloads();

        const ChildRun next = pgr::test::runProcessServing(QCoreApplication::applicationFilePath(),
                                                           {QStringLiteral("--child"), QStringLiteral("owed"), address},
                                                           root.environment(), 120000);
        QVERIFY2(ended(next), "the next start failed");
        QCOMPARE(api.count("GET", download), 2);
        QCOMPARE(api.last(download).header("Authorization"), QByteArray("Bearer ") + standinapi::token.toUtf8());
    }

    void strokeTravelsWithTheState()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::StandInCloud cloud(api);
        const QString address = api.url(QStringLiteral("/")).toString();

        ChildRoot first;
        first.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(first.workingDir()).isEmpty());
        QProcess saving;
        saving.setProcessEnvironment(first.environment());
        // The stand-in answers in this process while the child runs.
        saving.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--child"), QStringLiteral("save"), address});
        QTRY_VERIFY_WITH_TIMEOUT(saving.state() == QProcess::NotRunning, 120000);
        ChildRun saved{saving.exitCode(), saving.exitStatus(), QString::fromLocal8Bit(saving.readAllStandardOutput()),
                       QString::fromLocal8Bit(saving.readAllStandardError())};
        QVERIFY2(ended(saved), "the first computer failed");

        // The server holds one state, with the stroke in unit 1, sent with the token.
        QCOMPARE(cloud.stateIds().size(), 1);
        const QString id = cloud.stateIds().first();
        QCOMPARE(api.last(QStringLiteral("/api/v5/saves/") + id).header("Authorization"),
                 QByteArray("Bearer ") + kCloudRoadToken.toUtf8());
        const QJsonArray units = cloud.save(id).value(QStringLiteral("units")).toArray();
        QCOMPARE(units.size(), 1);
        QVERIFY(units.first()
                    .toObject()
                    .value(QStringLiteral("pgrid"))
                    .toString()
                    .startsWith(SampleBookFacts::units().first()));
        QCOMPARE(units.first().toObject().value(QStringLiteral("annotations")).toArray().size(), 1);
        QVERIFY(!first.log().contains(kCloudRoadToken));

        ChildRoot second;
        second.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(second.workingDir()).isEmpty());
        QProcess loading;
        loading.setProcessEnvironment(second.environment());
        loading.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QStringLiteral("load"), address, id});
        QTRY_VERIFY_WITH_TIMEOUT(loading.state() == QProcess::NotRunning, 120000);
        ChildRun load{loading.exitCode(), loading.exitStatus(), QString::fromLocal8Bit(loading.readAllStandardOutput()),
                      QString::fromLocal8Bit(loading.readAllStandardError())};
        QVERIFY2(ended(load), "the second computer failed");

        // The stroke shows where it was drawn, in the page's proportions.
        const QList<double> drawn = pgr::test::reportedStroke(saved);
        const QList<double> shown = pgr::test::reportedStroke(load);
        QCOMPARE(drawn.size(), 4);
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(drawn.at(i) - shown.at(i)) < 0.01,
                     qPrintable(QStringLiteral("drawn %1, shown %2").arg(saved.out.trimmed(), load.out.trimmed())));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0 &&
        (qstrcmp(argv[2], "owe") == 0 || qstrcmp(argv[2], "owed") == 0))
        return runOwedChild(argv);
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestCloudRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cloudroad.moc"
