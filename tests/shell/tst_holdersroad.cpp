// Every holder of the user's work answers the end of a session in the real program,
// within a time, and nothing changes hands before it has: runPagora() runs in child
// processes of this test on private data roots with the sample books of
// tests/shell/sessionroad.h, signed in against the REST stand-in of this process.
//
// The stuck maps' road: a map beside the page whose editor never sends its document, or
// whose page process was killed, at a sign-out, a sign-in, "Importa", "Elimina tutti i
// dati" and quitting. Within the wait the user is asked; waiting asks the editor again,
// closing without saving lets the end go on without the map's changes, keeping a map
// whose editor ended gives the end up and shows the map as last stored. The window's
// close asked while a sign-out waits runs once the sign-out is over.
//
// The saves' road: an export and a cloud save hold a changed map beside the page and on
// the maps page; during the school platform's sign-in of another user, which waits for
// a map, a cloud save of the user before is signed with that user's token, and the
// session's token changes only once that user's database has closed; "Esporta" writes
// nothing when another user signs in while its file dialog is open.
//
// The editors' road: notes and text areas typed on the reading page (the pointer still
// inside them, or gone out), on the boards page, on the Kitaboo page and on an exercise
// sheet beside the page are in their own user's records at each sign-in and sign-out
// (and in an export), when two users share a note through an export each keeps their
// own text, and after "Importa" and a cloud-state load the page shows the file's and
// the state's text, not what was typed before.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/sessionend.h"
#include "kitaboo/kitaboopagewidget.h"
#include "maps/mapswebview.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/flipbarqml.h"
#include "panels/leftbarwidget.h"
#include "panels/resetdialogs.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/windowseams.h"
#include "tests/shell/boardsroad.h"
#include "tests/shell/kitabooroad.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sessionroad.h"
#include "tests/support/fulldisk.h"
#include "tests/support/logcapture.h"
#include "tests/support/qmlitems.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/webpagecalls.h"
#include "userdata/statemeta.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::mapTitlesOf;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;
using pgr::test::streamedText;

namespace {

const int roadWait = pgr::test::sessionRoadWait;
const QString& mario = pgr::test::standinapi::userName;
const QString anonymous = QStringLiteral("anonymous");
// How long a map's editor is waited for in the children: short, as a setting would make it.
const int answerWait = 1000;
// A map editor that answers late: it sends its document after lateMapAnswer, longer than
// a fixed wait of a few seconds would take, while the map waits for it lateMapsWait.
const int lateMapAnswer = 6000;
const int lateMapsWait = 30000;

// The text of the annotation `pgrid` in `user`'s database ("" without a live row).
QString annotationTextOf(const QString& user, const QString& pgrid)
{
    return pgr::test::userRowsOf(
               user, QStringLiteral("SELECT ZTEXT FROM ZANNOTATION WHERE ZPGRID = :P AND ZRECSTATUS <> 'D'"),
               {{QStringLiteral(":P"), pgrid}})
        .value(0);
}

// The texts of `user`'s notes and text areas.
QStringList editorTextsOf(const QString& user)
{
    return pgr::test::userRowsOf(user, QStringLiteral("SELECT ZTEXT FROM ZANNOTATION WHERE ZANNOTATIONTYPE IN "
                                                      "('note', 'textarea') AND ZRECSTATUS <> 'D'"));
}

// What the roads' steps share beyond the session's: a map beside the page, made to hang
// or end, "Esporta" and "Importa" through the file dialogs' seams.
class HolderRoad : public pgr::test::SessionRoad
{
public:
    using SessionRoad::SessionRoad;

protected:
    QTemporaryDir m_files;

    ContentStack* stack() const { return reading()->contentStack(); }

    // "CREA MAPPA" of the reading screen's maps list (on the sample book's first unit):
    // a new map beside the page, changed by its user to the title `title`.
    void openMapBesideThePage(const QString& title)
    {
        if (!readingOnShow())
            openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        createMapBesideThePage();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(script(QStringLiteral("userEdits('%1', 'Acqua'); true").arg(title)).toBool());
        QVERIFY(mapTitlesOf(user(), m_map->getCurrentMapId()).isEmpty());
    }
    // From now on the editor sends no document, as an editor that hangs; what the user
    // changes now is the editor's alone.
    void hangTheEditor()
    {
        QVERIFY(script(QStringLiteral("window.silent = true; userEdits('Mai salvata', 'Vapore'); true")).toBool());
    }
    // The boxes asked, in order, once they all have been; forgotten afterwards.
    void asked(const QStringList& operations)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), operations, roadWait);
        m_answers.boxes.clear();
    }

    // "Esporta" into `name` of the road's folder; the file's bytes (empty when none
    // was written).
    QByteArray exportInto(const QString& name)
    {
        const QString file = m_files.filePath(name);
        QFile::remove(file + QStringLiteral(".pgd"));
        WindowSeams::setSaveChooser([file](QWidget*, const QString&, const QString&) { return file; });
        m_window.findChild<QAction*>(QStringLiteral("actionEsporta"))->trigger();
        WindowSeams::setSaveChooser({});
        QFile written(file + QStringLiteral(".pgd"));
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }
    // "Importa" of `name`, its question answered Yes, and then `then` for the boxes
    // that follow.
    void importFrom(const QString& name, const QList<QMessageBox::StandardButton>& then = {})
    {
        const QString file = m_files.filePath(name);
        QVERIFY(QFile::exists(file));
        WindowSeams::setOpenChooser([file](QWidget*, const QString&, const QString&) { return file; });
        m_answers.answerNext(QMessageBox::Yes);
        for (const QMessageBox::StandardButton answer : then)
            m_answers.answerNext(answer);
        m_window.findChild<QAction*>(QStringLiteral("actionImporta"))->trigger();
        WindowSeams::setOpenChooser({});
    }

    // A new cloud state of that title, saved; its id.
    QString saveCloudState(const QString& title)
    {
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        cloud->newState(title);
        if (!QTest::qWaitFor([&] { return !finished.isEmpty() && !cloud->isBusy(); }, roadWait))
            return {};
        return stateTitled(title);
    }
    // The id of the open database's cloud state of that title, or empty.
    static QString stateTitled(const QString& title)
    {
        for (const pgr::StateMeta& row : pgr::StateMeta().findAll()) {
            if (row.getTitle() == title)
                return row.getPgrId();
        }
        return {};
    }
};

// ---- The stuck maps --------------------------------------------------------------------

class StuckMapSteps : public HolderRoad
{
    Q_OBJECT

public:
    using HolderRoad::HolderRoad;

private:
    QString m_mapId;

    enum class Editor { Answers, Hangs, Ends };
    // A new map beside the page titled `title`, its id kept, its editor left as it is,
    // made to hang or ended; false when a step failed.
    bool mapBesideThePage(const QString& title, Editor editor)
    {
        openMapBesideThePage(title);
        if (QTest::currentTestFailed())
            return false;
        m_mapId = m_map->getCurrentMapId();
        if (editor == Editor::Hangs)
            hangTheEditor();
        else if (editor == Editor::Ends)
            killTheEditor();
        return !QTest::currentTestFailed();
    }

    // The map went with the end: no window of it is left, and neither user has its change.
    void mapClosedUnsaved(const QString& before, const QString& after)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_map, roadWait);
        QVERIFY(mapTitlesOf(before, m_mapId).isEmpty());
        QVERIFY(mapTitlesOf(after, m_mapId).isEmpty());
    }

private Q_SLOTS:
    void initTestCase() { startSignedIn(); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // The sign-out with a map that never answers: asked after the wait; "Attendi" asks
    // again after as long; "Chiudi senza salvare" closes it, and the user is signed out.
    void theSignOutAsksAboutAMapThatNeverAnswers()
    {
        if (!mapBesideThePage(QStringLiteral("Mappa del ritiro"), Editor::Hangs))
            return;
        pressLogout(false, {QMessageBox::Yes, QMessageBox::No});
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 2, roadWait);
        const MessageBoxRequest box = m_answers.boxes.first();
        QVERIFY2(box.text.startsWith(QStringLiteral("La mappa non risponde da 1 secondo e")), qPrintable(box.text));
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Attendi"));
        QCOMPARE(box.labels.value(QMessageBox::No), QStringLiteral("Chiudi senza salvare"));
        asked({QStringLiteral("mapNotAnswering"), QStringLiteral("mapNotAnswering")});
        QTRY_COMPARE_WITH_TIMEOUT(user(), anonymous, roadWait);
        mapClosedUnsaved(mario, anonymous);
    }

    // The sign-in with a map whose editor ended: asked at once; closed without saving,
    // and the next user is in.
    void theSignInAsksAboutAMapWhoseEditorEnded()
    {
        if (!mapBesideThePage(QStringLiteral("Mappa spezzata"), Editor::Ends))
            return;
        m_answers.answerNext(QMessageBox::No);
        signInThroughTheForm();
        asked({QStringLiteral("mapEditorEnded")});
        QTRY_COMPARE_WITH_TIMEOUT(user(), mario, roadWait);
        mapClosedUnsaved(anonymous, mario);
    }

    // An export holds the open map's change; "Importa" with the map's editor killed,
    // the map kept: nothing is read, and the map shows again as the export stored it.
    void anImportIsGivenUpForAKeptMapWhoseEditorEnded()
    {
        if (!mapBesideThePage(QStringLiteral("Mappa esportata"), Editor::Answers))
            return;
        QVERIFY(exportInto(QStringLiteral("appunti")).contains(streamedText(QStringLiteral("Mappa esportata"))));
        QCOMPARE(mapTitlesOf(mario, m_mapId), QStringList{QStringLiteral("Mappa esportata")});
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
        killTheEditor();
        if (QTest::currentTestFailed())
            return;
        pgr::test::LogCapture log;
        importFrom(QStringLiteral("appunti.pgd"), {QMessageBox::Yes});
        asked({QStringLiteral("askImport"), QStringLiteral("mapEditorEnded")});
        QVERIFY(m_map);
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
        editorShowsAMap();
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("window.map.mapProps.mapName")).toString(),
                                  QStringLiteral("Mappa esportata"), roadWait);
        QCOMPARE(m_map->getCurrentMapId(), m_mapId);
        // Kept: the file was never read, not even once the events had run.
        QVERIFY(!log.contains(QStringLiteral("READ PGD FILE")));
    }

    // "Importa" with that map hanging, closed without saving: the file is read.
    void anImportGoesOnOnceAMapThatNeverAnswersIsClosed()
    {
        QVERIFY(m_map);
        hangTheEditor();
        pgr::test::LogCapture log;
        importFrom(QStringLiteral("appunti.pgd"), {QMessageBox::No});
        asked({QStringLiteral("askImport"), QStringLiteral("mapNotAnswering")});
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("READ PGD - FINISHED")), roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_map, roadWait);
        QCOMPARE(mapTitlesOf(mario, m_mapId), QStringList{QStringLiteral("Mappa esportata")});
    }

    // "Elimina tutti i dati" with a map whose editor ended, closed without saving: the
    // data go.
    void theDataWipeAsksAboutAMapWhoseEditorEnded()
    {
        // The map the steps before stored is among the data that go.
        const QString stored = m_mapId;
        QCOMPARE(mapTitlesOf(mario, stored), QStringList{QStringLiteral("Mappa esportata")});
        if (!mapBesideThePage(QStringLiteral("Mappa da cancellare"), Editor::Ends))
            return;
        m_answers.answerNext(QMessageBox::No);
        m_window.findChild<QAction*>(QStringLiteral("actionDeleteAllUserContent"))->trigger();
        QPointer<ResetCloudWidget> dialog = m_window.resetCloudDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->captchaEdit(), QStringLiteral("iixtngjh tfbh"));
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        asked({QStringLiteral("mapEditorEnded")});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, roadWait);
        QVERIFY(!m_map);
        QVERIFY(mapTitlesOf(mario, m_mapId).isEmpty());
        QVERIFY(mapTitlesOf(mario, stored).isEmpty());
        QCOMPARE(user(), mario);
    }

    // Quitting with a map whose editor ended, kept: the program stays, with the map.
    void quittingIsGivenUpForAKeptMapWhoseEditorEnded()
    {
        if (!mapBesideThePage(QStringLiteral("Mappa tenuta"), Editor::Ends))
            return;
        m_answers.answerNext(QMessageBox::Yes);
        QVERIFY(!m_window.close());
        asked({QStringLiteral("mapEditorEnded")});
        QVERIFY(m_window.isVisible());
        QVERIFY(m_map);
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
        // Never stored: the editor shows a new map.
        editorShowsAMap();
    }

    // The window's close while a sign-out waits for a map that does not answer: the
    // close waits too. "Attendi", the editor answers: the map is stored in the records
    // of the user signing out, the sign-out goes through, then the program quits.
    void aQuitAskedWhileASignOutWaitsRunsAfterIt()
    {
        QVERIFY(m_map);
        QVERIFY(script(QStringLiteral("userEdits('Mappa finale', 'Terra'); true")).toBool());
        m_mapId = m_map->getCurrentMapId();
        QVERIFY(script(QStringLiteral("window.silent = true; true")).toBool());
        m_answers.whileAsked = [this](const MessageBoxRequest& box) {
            if (box.operation == QLatin1String("mapNotAnswering"))
                script(QStringLiteral("window.silent = false; true"));
        };
        pressLogout(false, {QMessageBox::Yes});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pgr::SessionEnd::running());
        QVERIFY(!m_window.close());
        QCOMPARE(pgr::SessionEnd::queued(), 1);
        QVERIFY(m_window.isVisible());
        asked({QStringLiteral("mapNotAnswering")});
        m_answers.whileAsked = {};
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.isVisible(), roadWait);
        QCOMPARE(user(), anonymous);
        QCOMPARE(mapTitlesOf(mario, m_mapId), QStringList{QStringLiteral("Mappa finale")});
        QVERIFY(mapTitlesOf(anonymous, m_mapId).isEmpty());
    }
};

// ---- The saves -------------------------------------------------------------------------

// The session's token each time a user's database closes.
QStringList& tokensAtClose()
{
    static QStringList tokens;
    return tokens;
}

class SavesSteps : public HolderRoad
{
    Q_OBJECT

public:
    using HolderRoad::HolderRoad;

private:
    pgr::test::MapsOnScreen m_maps{m_window};

    // A cloud state saved now holds the map `mapId` titled `title`: its record is
    // stored, and the parent finds the title in the state the server got.
    void aCloudSaveHolds(const QString& mapId, const QString& title)
    {
        const QString state = saveCloudState(QStringLiteral("Stato con ") + title);
        QVERIFY(!state.isEmpty());
        QCOMPARE(mapTitlesOf(mario, mapId), QStringList{title});
        std::printf("STATE %s %s\n", qPrintable(state), qPrintable(title));
        std::fflush(stdout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        startSignedIn();
        pgr::DbConfig::getInstance()->addBeforeCloseHandler(
            [] { tokensAtClose() << Globals::apiManager->session()->id(); });
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // New maps beside the page, changed and never stored: an export holds the one, a
    // cloud save the other; both stay open.
    void anExportAndACloudSaveHoldTheMapsBesideThePage()
    {
        openMapBesideThePage(QStringLiteral("Mappa nel file"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(exportInto(QStringLiteral("accanto")).contains(streamedText(QStringLiteral("Mappa nel file"))));
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
        openMapBesideThePage(QStringLiteral("Mappa nella nuvola"));
        if (QTest::currentTestFailed())
            return;
        aCloudSaveHolds(m_map->getCurrentMapId(), QStringLiteral("Mappa nella nuvola"));
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
    }

    // A map beside the page whose editor sends its document seconds after it is asked
    // (more than a fixed few would wait), well within the map's own wait for it: a
    // cloud save and an export asked meanwhile both wait for it, and hold its change.
    void anExportAndACloudSaveWaitForAMapThatAnswersLate()
    {
        pgr::SessionEnd::setAnswerWaitMs(lateMapsWait);
        const auto back = qScopeGuard([] { pgr::SessionEnd::setAnswerWaitMs(answerWait); });
        openMapBesideThePage(QStringLiteral("Mappa in ritardo"));
        if (QTest::currentTestFailed())
            return;
        const QString id = m_map->getCurrentMapId();
        QVERIFY(script(QStringLiteral("window.lateMs = %1; true").arg(lateMapAnswer)).toBool());
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        cloud->newState(QStringLiteral("Stato con Mappa in ritardo"));
        QVERIFY(cloud->isBusy());
        QVERIFY(exportInto(QStringLiteral("in ritardo")).contains(streamedText(QStringLiteral("Mappa in ritardo"))));
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() && !cloud->isBusy(); }, roadWait));
        const QString state = stateTitled(QStringLiteral("Stato con Mappa in ritardo"));
        QVERIFY(!state.isEmpty());
        QCOMPARE(mapTitlesOf(mario, id), QStringList{QStringLiteral("Mappa in ritardo")});
        std::printf("STATE %s %s\n", qPrintable(state), "Mappa in ritardo");
        std::fflush(stdout);
        QVERIFY(script(QStringLiteral("window.lateMs = 0; true")).toBool());
        QCOMPARE(stack()->stackedWidget()->currentWidget(), m_map.data());
    }

    // The same on the maps page.
    void anExportAndACloudSaveHoldTheMapsOnTheMapsPage()
    {
        QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_maps.chapters() && m_window.pageStack()->currentWidget() == m_maps.chapters(),
                                 roadWait);
        QString id = m_maps.create(SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_maps.script(QStringLiteral("userEdits('Mappa della pagina', 'Roccia'); true")).toBool());
        QVERIFY(exportInto(QStringLiteral("pagina")).contains(streamedText(QStringLiteral("Mappa della pagina"))));
        QVERIFY(m_maps.pageOnShow());
        QCOMPARE(m_maps.page()->mapView()->getCurrentMapId(), id);
        m_maps.close(id);
        if (QTest::currentTestFailed())
            return;
        id = m_maps.create(SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_maps.script(QStringLiteral("userEdits('Mappa della pagina in alto', 'Nube'); true")).toBool());
        aCloudSaveHolds(id, QStringLiteral("Mappa della pagina in alto"));
        QVERIFY(m_maps.pageOnShow());
        m_maps.close(id);
    }

    // The school platform's token of another user while a map beside the page does not
    // answer: the sign-in waits for it, and a cloud save asked meanwhile goes out with
    // the token of the user whose data it holds. Only once that user's database has
    // closed is the new token the session's.
    void aCloudSaveDuringASchoolSignInCarriesItsOwnToken()
    {
        pgr::test::openUnitFromChapters(m_window, pgr::test::sampleFirstUnit().getId(), false);
        if (QTest::currentTestFailed())
            return;
        openMapBesideThePage(QStringLiteral("Mappa in attesa"));
        if (QTest::currentTestFailed())
            return;
        hangTheEditor();
        tokensAtClose().clear();
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        bool saveAsked = false;
        const auto askTheSave = [&saveAsked, cloud] {
            if (!std::exchange(saveAsked, true))
                cloud->newState(QStringLiteral("Durante l'accesso"));
        };
        // The map's user closes it only once the save is through (asked here when the
        // box came first: the save then takes what the map stored by its own limit).
        m_answers.answerNext(QMessageBox::No);
        m_answers.whileAsked = [&finished, cloud, &askTheSave](const MessageBoxRequest&) {
            askTheSave();
            QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() && !cloud->isBusy(); }, roadWait));
        };
        qApp->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
        Globals::apiManager->loginSession(QStringLiteral("T-school-token"));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::SessionEnd::running(), roadWait);
        QCOMPARE(Globals::apiManager->session()->id(), pgr::test::standinapi::token);
        askTheSave();
        asked({QStringLiteral("mapNotAnswering")});
        m_answers.whileAsked = {};
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::sessionRoadSchoolUser, roadWait);
        QCOMPARE(tokensAtClose(), QStringList{pgr::test::standinapi::token});
        QCOMPARE(Globals::apiManager->session()->id(), QStringLiteral("T-school-token"));
        QVERIFY(stateTitled(QStringLiteral("Durante l'accesso")).isEmpty()); // mario's, not the school user's
        const QStringList marios = pgr::test::userRowsOf(
            mario, QStringLiteral("SELECT ZPGRID FROM ZSTATEMETA WHERE ZTITLE = 'Durante l''accesso'"));
        QCOMPARE(marios.size(), 1);
        std::printf("SCHOOL-STATE %s\n", qPrintable(marios.first()));
        std::fflush(stdout);
    }

    // "Esporta" while mario signs in from its file dialog: nothing is written, and the
    // user learns why.
    void anExportWritesNothingOfTheNextUser()
    {
        const QString file = m_files.filePath(QStringLiteral("della scuola"));
        bool signedIn = false;
        WindowSeams::setSaveChooser([this, file, &signedIn](QWidget*, const QString&, const QString&) {
            Globals::apiManager->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("segreta"));
            signedIn = QTest::qWaitFor([this] { return user() == mario; }, roadWait);
            return file;
        });
        m_window.findChild<QAction*>(QStringLiteral("actionEsporta"))->trigger();
        WindowSeams::setSaveChooser({});
        QVERIFY(signedIn);
        asked({QStringLiteral("exportSessionEnded")});
        QVERIFY(!QFile::exists(file + QStringLiteral(".pgd")));
        QVERIFY(!QFile::exists(file));
    }
};

// ---- The editors -----------------------------------------------------------------------

class EditorSteps : public HolderRoad
{
    Q_OBJECT

public:
    using HolderRoad::HolderRoad;

private:
    QString m_note;
    QString m_area;
    pgr::test::BoardsOnScreen m_boards{m_window};
    pgr::test::KitabooOnScreen m_kitaboo{m_window};

    PageView* pageView() const { return reading()->pageView()->pageView(); }
    // A point of the first page on show, at those fractions of it.
    QPoint onThePage(double x, double y) const
    {
        const auto pair = pageView()->getPagePair();
        const QRect area =
            pgr::test::pageArea(pageView(), pair.second.isEmpty() ? pair.first.pgrId() : pair.second.pgrId());
        return area.topLeft() + QPoint(int(area.width() * x), int(area.height() * y));
    }
    void openTheUnitDrawn()
    {
        openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(readingOnShow(), roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!onThePage(0, 0).isNull(), roadWait);
    }
    // The editor of that class the tool of `label` opens with a click at `at` of
    // `viewport`: a new one, on show.
    template <class Editor>
    Editor* placeEditor(RightBarWidget* bar, QWidget* viewport, const QString& label, const QString& tool, QPoint at)
    {
        pgr::test::pickToolFromBar(bar, label, tool);
        if (QTest::currentTestFailed())
            return nullptr;
        const QList<Editor*> before = m_window.findChildren<Editor*>();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        Editor* editor = nullptr;
        // Null when none came in time: the caller's check says so.
        (void)QTest::qWaitFor(
            [&] {
                for (Editor* shown : m_window.findChildren<Editor*>()) {
                    if (shown->isVisible() && !before.contains(shown))
                        editor = shown;
                }
                return editor != nullptr;
            },
            roadWait);
        return editor;
    }
    // The editor of the annotation on show.
    template <class Editor> Editor* editorOf(const QString& pgrid) const
    {
        for (Editor* shown : m_window.findChildren<Editor*>()) {
            if (shown->isVisible() && shown->pgrid() == pgrid)
                return shown;
        }
        return nullptr;
    }
    // `text` typed into the editor in place of what it held, the pointer on it; with
    // `pointerLeaves` it goes out afterwards (the editor reports its text itself).
    static void typeInto(QWidget* editor, QTextEdit* edit, const QString& text, bool pointerLeaves)
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), editor->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(editor, &enter);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (!pointerLeaves)
            return;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(editor, &leave);
    }
    static bool holds(const QString& stored, const QString& text) { return stored.contains(text); }
    // The text of the note's editor on the page, "(no editor)" while there is none.
    QString noteText() const
    {
        const NoteEditorWidget* note = editorOf<NoteEditorWidget>(m_note);
        return note ? note->getText() : QStringLiteral("(no editor)");
    }
    // The note's editor on the page shows `text` (after the page was drawn again).
    void noteShows(const QString& text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(noteText().contains(text), qPrintable(noteText()), roadWait);
    }

    // On the unit's page drawn anew, the note's editor shows `shown`: `typed` goes into it
    // in its place, the pointer staying inside.
    void typeIntoTheNote(const QString& shown, const QString& typed)
    {
        openTheUnitDrawn();
        if (QTest::currentTestFailed())
            return;
        noteShows(shown);
        NoteEditorWidget* note = editorOf<NoteEditorWidget>(m_note);
        QVERIFY(note);
        typeInto(note, note->textEdit(), typed, false);
    }

private Q_SLOTS:
    void initTestCase() { startAnonymous(); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // A note typed with the pointer gone out of it (its own report stored it) and a
    // text area typed with the pointer still inside; the export holds both.
    void theAnonymousUserTypesANoteAndATextArea()
    {
        openTheUnitDrawn();
        if (QTest::currentTestFailed())
            return;
        auto* note =
            placeEditor<NoteEditorWidget>(reading()->rightBar(), pageView()->viewport(), QStringLiteral("NOTE"),
                                          QStringLiteral("note"), onThePage(0.3, 0.25));
        QVERIFY(note);
        m_note = note->pgrid();
        typeInto(note, note->textEdit(), QStringLiteral("nota condivisa"), true);
        QVERIFY(holds(annotationTextOf(anonymous, m_note), QStringLiteral("nota condivisa")));
        auto* area = placeEditor<TextEditorWidget>(reading()->rightBar(), pageView()->viewport(),
                                                   QStringLiteral("AREA DI TESTO"), QStringLiteral("textarea"),
                                                   onThePage(0.3, 0.7));
        QVERIFY(area);
        m_area = area->pgrid();
        typeInto(area, area->textEdit(), QStringLiteral("area di anonimo"), false);
        QVERIFY(!holds(annotationTextOf(anonymous, m_area), QStringLiteral("area di anonimo")));
        const QByteArray file = exportInto(QStringLiteral("note"));
        QVERIFY(file.contains(streamedText(QStringLiteral("nota condivisa"))));
        QVERIFY(file.contains(streamedText(QStringLiteral("area di anonimo"))));
    }

    // Mario signs in: both texts are the anonymous user's, none of them mario's.
    void theSignInKeepsThemInTheirOwnRecords()
    {
        TextEditorWidget* area = editorOf<TextEditorWidget>(m_area);
        QVERIFY(area);
        typeInto(area, area->textEdit(), QStringLiteral("area scritta prima dell'accesso"), false);
        signInThroughTheForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), mario, roadWait);
        QVERIFY(holds(annotationTextOf(anonymous, m_area), QStringLiteral("area scritta prima dell'accesso")));
        QVERIFY(holds(annotationTextOf(anonymous, m_note), QStringLiteral("nota condivisa")));
        QVERIFY(editorTextsOf(mario).isEmpty());
    }

    // Mario imports the anonymous user's export: the two share the note's pgrid. Mario
    // types into it, the pointer inside, and signs out: each keeps their own text.
    void twoUsersSharingANoteKeepTheirOwnTexts()
    {
        openTheUnitDrawn();
        if (QTest::currentTestFailed())
            return;
        importFrom(QStringLiteral("note.pgd"));
        asked({QStringLiteral("askImport")});
        QTRY_VERIFY_WITH_TIMEOUT(holds(annotationTextOf(mario, m_note), QStringLiteral("nota condivisa")), roadWait);
        NoteEditorWidget* note = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((note = editorOf<NoteEditorWidget>(m_note)) != nullptr, roadWait);
        typeInto(note, note->textEdit(), QStringLiteral("nota di mario"), false);
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(user(), anonymous, roadWait);
        QVERIFY(holds(annotationTextOf(mario, m_note), QStringLiteral("nota di mario")));
        QVERIFY(holds(annotationTextOf(anonymous, m_note), QStringLiteral("nota condivisa")));
    }

    // The anonymous user types into the shared note and closes it with its button, then
    // mario signs in: mario's note is his own still.
    void aClosedEditorWritesNothingIntoTheNextUsersNote()
    {
        typeIntoTheNote(QStringLiteral("nota condivisa"), QStringLiteral("nota di anonimo"));
        if (QTest::currentTestFailed())
            return;
        NoteEditorWidget* note = editorOf<NoteEditorWidget>(m_note);
        QVERIFY(note);
        QTest::mouseClick(note->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!note->isVisible());
        signInThroughTheForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), mario, roadWait);
        QVERIFY(holds(annotationTextOf(anonymous, m_note), QStringLiteral("nota di anonimo")));
        QCOMPARE(annotationTextOf(mario, m_note).contains(QLatin1String("anonimo")), false);
        QVERIFY(holds(annotationTextOf(mario, m_note), QStringLiteral("nota di mario")));
    }

    // "Importa" with the note typed into, the pointer inside: the page shows the file's
    // text afterwards, and so do the records.
    void anImportShowsTheFilesText()
    {
        typeIntoTheNote(QStringLiteral("nota di mario"), QStringLiteral("scritta prima del file"));
        if (QTest::currentTestFailed())
            return;
        importFrom(QStringLiteral("note.pgd"));
        asked({QStringLiteral("askImport")});
        QTRY_VERIFY_WITH_TIMEOUT(holds(annotationTextOf(mario, m_note), QStringLiteral("nota condivisa")), roadWait);
        noteShows(QStringLiteral("nota condivisa"));
        QVERIFY(!noteText().contains(QLatin1String("scritta prima")));
        QVERIFY(holds(annotationTextOf(mario, m_note), QStringLiteral("nota condivisa")));
    }

    // A cloud state saved with the note, the note typed into afterwards, the state
    // loaded: the page shows the state's text, and so do the records.
    void aCloudLoadShowsTheStatesText()
    {
        NoteEditorWidget* note = editorOf<NoteEditorWidget>(m_note);
        QVERIFY(note);
        typeInto(note, note->textEdit(), QStringLiteral("nota nello stato"), true);
        const QString state = saveCloudState(QStringLiteral("Stato delle note"));
        QVERIFY(!state.isEmpty());
        note = editorOf<NoteEditorWidget>(m_note);
        QVERIFY(note);
        typeInto(note, note->textEdit(), QStringLiteral("scritta dopo lo stato"), false);
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        m_answers.answerNext(QMessageBox::Yes);
        FlipbarQml::getInstance(&m_window)->loadState(state);
        asked({QStringLiteral("cloudLoadState")});
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !cloud->isBusy(), roadWait);
        noteShows(QStringLiteral("nota nello stato"));
        QVERIFY(!noteText().contains(QLatin1String("scritta dopo")));
        QVERIFY(holds(annotationTextOf(mario, m_note), QStringLiteral("nota nello stato")));
    }

    // A note on the boards page, the pointer inside, then the sign-out.
    void theBoardsPageKeepsItsNote()
    {
        QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_boards.chapters() && m_window.pageStack()->currentWidget() == m_boards.chapters(),
                                 roadWait);
        m_boards.open();
        if (QTest::currentTestFailed())
            return;
        const QRect board = m_boards.view()->viewport()->rect();
        auto* note = placeEditor<NoteEditorWidget>(m_boards.page()->rightBar(), m_boards.view()->viewport(),
                                                   QStringLiteral("NOTE"), QStringLiteral("note"), board.center() / 2);
        QVERIFY(note);
        const QString pgrid = note->pgrid();
        typeInto(note, note->textEdit(), QStringLiteral("nota sulla lavagna"), false);
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(user(), anonymous, roadWait);
        QVERIFY(holds(annotationTextOf(mario, pgrid), QStringLiteral("nota sulla lavagna")));
        QVERIFY(annotationTextOf(anonymous, pgrid).isEmpty());
    }

    // A note on the Kitaboo page, the pointer inside, then a sign-in.
    void theKitabooPageKeepsItsNote()
    {
        m_kitaboo.openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        QWidget* viewport = m_kitaboo.page()->graphicsView()->viewport();
        auto* note = placeEditor<NoteEditorWidget>(m_kitaboo.page()->rightBarWidget(), viewport, QStringLiteral("NOTE"),
                                                   QStringLiteral("note"),
                                                   QPoint(viewport->width() * 3 / 10, viewport->height() / 3));
        QVERIFY(note);
        const QString pgrid = note->pgrid();
        typeInto(note, note->textEdit(), QStringLiteral("nota su Kitaboo"), false);
        // As the sign-in form does (the Kitaboo page's user button opens the user menu).
        Globals::apiManager->loginUser(QStringLiteral("mario@example.org"), QStringLiteral("segreta"));
        QTRY_COMPARE_WITH_TIMEOUT(user(), mario, roadWait);
        QVERIFY(holds(annotationTextOf(anonymous, pgrid), QStringLiteral("nota su Kitaboo")));
        QVERIFY(annotationTextOf(mario, pgrid).isEmpty());
    }

    // A note on the exercise sheet beside the page, the pointer inside: an export holds
    // it. Typed on from the keyboard, the pointer gone out: mario's records hold what was
    // typed last once another user signs in, the other user's nothing of it.
    void theSheetWindowKeepsItsNote()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), roadWait);
        openTheUnitDrawn();
        if (QTest::currentTestFailed())
            return;
        pgr::test::SheetOnPage sheet(m_window);
        sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(sheet.printed(), roadWait);
        SheetView* view = sheet.view();
        auto* note = placeEditor<NoteEditorWidget>(reading()->rightBar(), view->viewport(), QStringLiteral("NOTE"),
                                                   QStringLiteral("note"),
                                                   view->mapFromScene(view->Doc2Widget(QPointF(300, 260))));
        QVERIFY(note);
        QVERIFY(view->overlayFor(note->pgrid()) == note);
        const QString pgrid = note->pgrid();
        typeInto(note, note->textEdit(), QStringLiteral("nota sulla scheda"), false);
        QVERIFY(!holds(annotationTextOf(mario, pgrid), QStringLiteral("nota sulla scheda")));
        QVERIFY(exportInto(QStringLiteral("scheda")).contains(streamedText(QStringLiteral("nota sulla scheda"))));
        QCOMPARE(sheet.window()->getSheetView(), view);
        // The pointer goes out, and the keyboard types on: the note reports what it held
        // as the pointer left, not what comes after.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(note, &leave);
        note->textEdit()->selectAll();
        QTest::keyClicks(note->textEdit(), QStringLiteral("nota sulla scheda all'uscita"));
        QVERIFY(!holds(annotationTextOf(mario, pgrid), QStringLiteral("all'uscita")));
        // The school platform's sign-in of another user, as its page hands over the token.
        qApp->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
        Globals::apiManager->loginSession(QStringLiteral("T-school-token"));
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::sessionRoadSchoolUser, roadWait);
        QVERIFY(holds(annotationTextOf(mario, pgrid), QStringLiteral("nota sulla scheda all'uscita")));
        QVERIFY(annotationTextOf(pgr::test::sessionRoadSchoolUser, pgrid).isEmpty());
    }

    // The user's database refuses every write (as a full disk does): a note typed on the
    // page and a pen stroke stay on show, the user is told once; the sign-out meets them,
    // says why and does not take place. Once writes go through again, the sign-out
    // stores both and goes.
    void workTheRecordsRefuseStopsTheSignOut()
    {
        const QString& luigi = pgr::test::sessionRoadSchoolUser;
        openTheUnitDrawn();
        if (QTest::currentTestFailed())
            return;
        auto* note = placeEditor<NoteEditorWidget>(reading()->rightBar(), pageView()->viewport(),
                                                   QStringLiteral("NOTE"), QStringLiteral("note"), onThePage(0.6, 0.3));
        QVERIFY(note);
        const QString pgrid = note->pgrid();
        const auto penRows = [] {
            return pgr::test::userRowsOf(pgr::test::sessionRoadSchoolUser, QStringLiteral("SELECT ZPGRID FROM ZANNOTATION WHERE "
                                                               "ZANNOTATIONTYPE = 'pen' AND ZRECSTATUS <> 'D'"));
        };
        const QStringList pens = penRows();
        auto refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
        typeInto(note, note->textEdit(), QStringLiteral("nota a disco pieno"), false);
        pgr::test::pickToolFromBar(reading()->rightBar(), QStringLiteral("MATITA"), QStringLiteral("pen"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::dragThrough(pageView()->viewport(),
                               {onThePage(0.2, 0.6), onThePage(0.3, 0.65), onThePage(0.4, 0.6), onThePage(0.5, 0.7)});
        asked({QStringLiteral("annotationsNotSaved")});
        QVERIFY(!pgr::test::onePenStroke(pageView()).isEmpty());
        QCOMPARE(penRows(), pens);
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        asked({QStringLiteral("annotationsNotSaved")});
        QCOMPARE(user(), luigi);
        QVERIFY(readingOnShow());
        note = editorOf<NoteEditorWidget>(pgrid);
        QVERIFY(note && note->getText().contains(QLatin1String("nota a disco pieno")));
        QVERIFY(!pgr::test::onePenStroke(pageView()).isEmpty());
        QVERIFY(!holds(annotationTextOf(luigi, pgrid), QStringLiteral("nota a disco pieno")));
        QTest::qWait(300); // the picture only: the page's last frame
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("holdersroad_annotations_kept"));
        refused.reset();
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(user(), anonymous, roadWait);
        QVERIFY(holds(annotationTextOf(luigi, pgrid), QStringLiteral("nota a disco pieno")));
        QCOMPARE(penRows().size(), pens.size() + 1);
    }
};

// argv: program --child <stuck|saves|editors> <api address>
int runChild(char** argv)
{
    pgr::SessionEnd::setAnswerWaitMs(answerWait);
    return pgr::test::runSessionRoadChild(
        argv, [](MainWindow& window, pgr::test::ScriptedResponder& answers, const QByteArray& road) {
            if (road == "stuck")
                return pgr::test::runRoadSteps<StuckMapSteps>(window, answers);
            if (road == "saves")
                return pgr::test::runRoadSteps<SavesSteps>(window, answers);
            // The stand-in page app where the program looks for its web apps.
            if (!pgr::test::installWebAppPage(QStringLiteral("kitaboo")))
                return -1;
            return pgr::test::runRoadSteps<EditorSteps>(window, answers);
        });
}

} // namespace

// ---- The parent side -----------------------------------------------------------------

class TestHoldersRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::SessionRoadServer> m_server;

    void runRoad(const char* road, ChildRun* run)
    {
        const std::unique_ptr<ChildRoot> root = pgr::test::SessionRoadServer::rootWithTheBooks();
        QVERIFY(root);
        *run = m_server->runRoad(*root, road);
        QVERIFY2(pgr::test::childPassed(*run), road);
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
        // No end ran from the window's teardown.
        QVERIFY2(!root->log().contains(QStringLiteral("the screens it waited for are gone")), qPrintable(root->log()));
    }

private Q_SLOTS:
    void initTestCase() { m_server = std::make_unique<pgr::test::SessionRoadServer>(); }

    void aStuckMapAtEveryEndOfASession()
    {
        ChildRun run;
        runRoad("stuck", &run);
    }

    void theSavesHoldTheMapsAndTheTokenStaysWithItsSession()
    {
        ChildRun run;
        runRoad("saves", &run);
        if (QTest::currentTestFailed())
            return;
        // The cloud states hold the maps' changes.
        const QRegularExpression states(QStringLiteral("^STATE (\\S+) (.+)$"), QRegularExpression::MultilineOption);
        int found = 0;
        for (auto match = states.globalMatch(run.out); match.hasNext();) {
            const QRegularExpressionMatch state = match.next();
            const QByteArray save = QJsonDocument(m_server->cloud.save(state.captured(1))).toJson();
            QVERIFY2(save.contains(state.captured(2).trimmed().toUtf8()), save.constData());
            ++found;
        }
        QCOMPARE(found, 3);
        // The state saved during the school sign-in went out with mario's token.
        const QRegularExpressionMatch school =
            QRegularExpression(QStringLiteral("^SCHOOL-STATE (\\S+)$"), QRegularExpression::MultilineOption)
                .match(run.out);
        QVERIFY(school.hasMatch());
        const QList<pgr::test::RecordedRequest> saves =
            m_server->api.requests("PUT", QStringLiteral("/api/v5/saves/") + school.captured(1));
        QVERIFY(!saves.isEmpty());
        for (const pgr::test::RecordedRequest& request : saves)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + pgr::test::standinapi::token.toUtf8());
        // Every request with the school token but the one asking whose it is came after
        // that save had been answered, once mario's database had closed.
        const QList<pgr::test::RecordedRequest>& all = m_server->api.requests();
        qsizetype save = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all.at(i).method == "PUT" && all.at(i).path == QStringLiteral("/api/v5/saves/") + school.captured(1))
                save = i;
        }
        QVERIFY(save >= 0);
        for (qsizetype i = 0; i < save; ++i) {
            const bool schoolToken = all.at(i).header("Authorization") == "Bearer T-school-token";
            QVERIFY2(!schoolToken || all.at(i).path.endsWith(QLatin1String("/users/me")), qPrintable(all.at(i).path));
        }
    }

    void theEditorsTextsStayWithTheirUsers()
    {
        ChildRun run;
        runRoad("editors", &run);
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // Each road is one child that runs a while: the parent's step waits for it.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "280000");
    QGuiApplication app(argc, argv);
    TestHoldersRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_holdersroad.moc"
