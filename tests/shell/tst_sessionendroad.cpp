// Every end of a user's session in the real program, and what replaces the user's
// data or leaves a page: runPagora() runs in child processes of this test on private
// data roots, with the sample book in "Local" (its first unit links the exercise-sheet
// fixture and the QTI exercise from its first page), the Kitaboo sample book and the
// map editor's stand-in page, signed in against the REST stand-in of this process.
//
// The sheet's road: a sheet answered and left open, then each end of a session (the
// anonymous user signing in, the user menu's sign-out, another user's sign-in through
// the school platform, the sign-out through the user reset, "Elimina tutti i dati",
// quitting): every time the answer is in the database of the user who typed it, the
// rows of the next user are as they were, and after a sign-in the previous user's
// reading screen is gone. An export made while the sheet is open holds the answer just
// typed; a cloud-state load and "Importa" close the sheet first, so the state's or the
// file's answer stays.
//
// The system's ends: the sheet answered and left open, the program is sent SIGTERM (a
// log-out, a shut-down) or SIGHUP (a closed terminal), or its X server (an Xvfb of the
// test's own) goes away: each time the answer is stored before the program has gone.
// The same with a map above the sheet in the content stack whose page process was killed
// (as an out-of-memory kill does) after its user changed it, whose question nobody
// answers: at SIGTERM, SIGHUP, the X server's end, and at SIGTERM while a sign-out waits
// for that question; and with a new map above it that nobody changed, which leaves no
// untitled map behind.
//
// The map's road: a map beside the page that cannot be stored stays open with its
// changes when the reader leaves by home, by back, through the table of contents, a
// bookmark or a search hit, when an import or a cloud-state load would replace the
// data, when the user signs out and when the program is closed: each is given up, the
// map's own message said why. Once the map can be stored again, the stack closes and
// the sign-out goes through. The Kitaboo page's back and home are given up the same
// way. A map dropped from the content stack's history while its store waits for the
// editor keeps another user's sign-in waiting, and lands in its own user's records.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "foundation/userstrings.h"
#include "kitaboo/kitabooleftbarwidget.h"
#include "kitaboo/kitaboopagewidget.h"
#include "library/library.h"
#include "maps/mapswebview.h"
#include "panels/flipbarqml.h"
#include "panels/leftbarwidget.h"
#include "panels/qmltoc.h"
#include "panels/resetdialogs.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/searchwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/windowseams.h"
#include "sync/dbsync.h"
#include "tests/shell/kitabooroad.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sessionroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/logcapture.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "userdata/bookmark.h"
#include "userdata/map.h"
#include "userdata/statemeta.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;

namespace {

using pgr::test::mapTitlesOf;
using pgr::test::SessionRoad;
using pgr::test::streamedText;

const int roadWait = pgr::test::sessionRoadWait;
const QString& kSchoolUser = pgr::test::sessionRoadSchoolUser;
const QString& kKeptState = pgr::test::sessionRoadKeptState;

QStringList rowsOf(const QString& user, const QString& select, const QVariantMap& binds = {})
{
    return pgr::test::userRowsOf(user, select, binds);
}

// The rows of ZSHEETANSWER of `user`'s database: "id|pgrid|answer|status|time" each.
QStringList answerRowsOf(const QString& user)
{
    return rowsOf(user, QStringLiteral("SELECT Z_PK, ZPGRID, ZUSERANSWER, ZRECSTATUS, ZLASTUPDATE FROM ZSHEETANSWER "
                                       "ORDER BY Z_PK"));
}

// The line input's answer in `user`'s database ("" without a live row).
QString lineAnswerOf(const QString& user)
{
    for (const QString& row : answerRowsOf(user)) {
        const QStringList fields = row.split(QLatin1Char('|'));
        if (fields.value(1) == pgr::test::MainSheetFields::line() && fields.value(3) != QLatin1String("D"))
            return fields.value(2);
    }
    return QString();
}

// The roads of the sheet: the way to it, answered, on the first unit.
class SheetRoad : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

    // Where the program finds the anonymous user's database (or `user`'s), for the parent
    // to read once the program has gone.
    static void printAnonymousDatabase(const char* mark, const QString& user = QStringLiteral("anonymous"))
    {
        std::printf("%s %s\n", mark,
                    qPrintable(pgr::ResourceManager().getPagoraUserHome(user).absoluteFilePath(
                        QStringLiteral("pagora.sqlite"))));
        std::fflush(stdout);
    }

protected:
    pgr::test::SheetOnPage m_sheet{m_window};

    // The sheet opened on the first unit of the open database, with `text` typed into
    // its line input in place of what it held; the sheet stays open.
    void answerTheSheet(const QString& text)
    {
        openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.lineInput(), roadWait);
        SheetLineInput* field = m_sheet.lineInput();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }

    // Run for the roads below too.
private Q_SLOTS:
    void initTestCase() { startAnonymous(); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }
};

class SheetSessionSteps : public SheetRoad
{
    Q_OBJECT

public:
    using SheetRoad::SheetRoad;

private:
    QTemporaryDir m_exports;

    bool sheetOpen() const { return reading() && reading()->contentStack()->stackedWidget()->count() > 0; }
    // `text` typed into the line input of the sheet on show, in place of what it held.
    void typeIntoTheSheet(const QString& text)
    {
        QVERIFY(sheetOpen());
        SheetLineInput* field = m_sheet.lineInput();
        QVERIFY(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }
    // The user's pages went with the session: the bookshelf is on show, and no
    // reading screen is left of the user before.
    void onTheShelfAlone()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), roadWait);
        QVERIFY(!m_window.page(PageKind::Reading));
    }

private Q_SLOTS:
    // The anonymous user's answer, stored by closing the sheet; then typed anew and the
    // sheet left open while the user signs in.
    void theAnonymousUserSignsIn()
    {
        answerTheSheet(QStringLiteral("answer-of-anonymous"));
        if (QTest::currentTestFailed())
            return;
        m_sheet.close();
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("answer-of-anonymous"));
        answerTheSheet(QStringLiteral("typed-before-the-sign-in"));
        if (QTest::currentTestFailed())
            return;
        const QStringList marios = answerRowsOf(pgr::test::standinapi::userName);
        signInThroughTheForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::standinapi::userName, roadWait);
        QVERIFY(!sheetOpen());
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("typed-before-the-sign-in"));
        QCOMPARE(answerRowsOf(pgr::test::standinapi::userName), marios);
        // The sample book's unit of the anonymous user is no longer on show.
        onTheShelfAlone();
    }

    // A cloud state loaded while the sheet is open: the sheet saves and closes first, and
    // the state's answer stays, whatever was typed since the state was saved.
    void aCloudLoadClosesTheSheetFirst()
    {
        answerTheSheet(QStringLiteral("answer-in-the-state"));
        if (QTest::currentTestFailed())
            return;
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        cloud->newState(QStringLiteral("Prima della verifica"));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !cloud->isBusy(), roadWait);
        QString state;
        for (const pgr::StateMeta& row : pgr::StateMeta().findAll()) {
            if (row.getTitle() == QLatin1String("Prima della verifica"))
                state = row.getPgrId();
        }
        QVERIFY(!state.isEmpty());
        typeIntoTheSheet(QStringLiteral("typed-after-the-save"));
        if (QTest::currentTestFailed())
            return;
        // The user menu's load, answered "Si".
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        m_answers.answerNext(QMessageBox::Yes);
        FlipbarQml::getInstance(&m_window)->loadState(state);
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("cloudLoadState")});
        m_answers.boxes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !cloud->isBusy(), roadWait);
        QVERIFY(!sheetOpen());
        QCOMPARE(lineAnswerOf(pgr::test::standinapi::userName), QStringLiteral("answer-in-the-state"));
        // Nothing writes over it later.
        openFirstUnit();
        QCOMPARE(lineAnswerOf(pgr::test::standinapi::userName), QStringLiteral("answer-in-the-state"));
    }

    // Mario's answer, the sheet left open, then the user menu's sign-out.
    void theUserSignsOut()
    {
        answerTheSheet(QStringLiteral("answer-of-mario"));
        if (QTest::currentTestFailed())
            return;
        const QStringList anonymous = answerRowsOf(QStringLiteral("anonymous"));
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(user(), QStringLiteral("anonymous"), roadWait);
        QCOMPARE(lineAnswerOf(pgr::test::standinapi::userName), QStringLiteral("answer-of-mario"));
        QCOMPARE(answerRowsOf(QStringLiteral("anonymous")), anonymous);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), roadWait);
    }

    // "Esporta" while the sheet is open: the file holds the answer just typed, and the
    // sheet stays open.
    void anExportTakesTheOpenSheet()
    {
        const QString typed = QStringLiteral("answer-for-the-export");
        answerTheSheet(typed);
        if (QTest::currentTestFailed())
            return;
        const QString file = m_exports.filePath(QStringLiteral("appunti"));
        WindowSeams::setSaveChooser([file](QWidget*, const QString&, const QString&) { return file; });
        QAction* action = m_window.findChild<QAction*>(QStringLiteral("actionEsporta"));
        QVERIFY(action);
        action->trigger();
        WindowSeams::setSaveChooser({});
        QFile written(file + QStringLiteral(".pgd"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains(streamedText(typed)));
        QVERIFY(sheetOpen());
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), typed);
    }

    // "Importa" of that file while the sheet is open with another answer: the sheet
    // saves and closes first, and the file's answer stays.
    void anImportClosesTheSheetFirst()
    {
        typeIntoTheSheet(QStringLiteral("typed-before-the-import"));
        if (QTest::currentTestFailed())
            return;
        const QString file = m_exports.filePath(QStringLiteral("appunti.pgd"));
        QVERIFY(QFile::exists(file));
        WindowSeams::setOpenChooser([file](QWidget*, const QString&, const QString&) { return file; });
        m_answers.answerNext(QMessageBox::Yes);
        QAction* action = m_window.findChild<QAction*>(QStringLiteral("actionImporta"));
        QVERIFY(action);
        action->trigger();
        WindowSeams::setOpenChooser({});
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("askImport")});
        m_answers.boxes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(), roadWait);
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("answer-for-the-export"));
        // Nothing writes over it later.
        openFirstUnit();
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("answer-for-the-export"));
    }

    // Mario signs in again and answers; the school platform's token of another user
    // signs that user in.
    void anotherUserSignsIn()
    {
        signInThroughTheForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::standinapi::userName, roadWait);
        QVERIFY(!sheetOpen());
        onTheShelfAlone();
        answerTheSheet(QStringLiteral("typed-before-the-school-sign-in"));
        if (QTest::currentTestFailed())
            return;
        const QStringList schools = answerRowsOf(kSchoolUser);
        // As the school platform's window does once its redirect brings the token.
        qApp->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
        Globals::apiManager->loginSession(QStringLiteral("T-school-token"));
        QTRY_COMPARE_WITH_TIMEOUT(user(), kSchoolUser, roadWait);
        QVERIFY(!sheetOpen());
        QCOMPARE(lineAnswerOf(pgr::test::standinapi::userName), QStringLiteral("typed-before-the-school-sign-in"));
        QCOMPARE(answerRowsOf(kSchoolUser), schools);
        // Mario's unit is no longer on show for the school's user.
        onTheShelfAlone();
    }

    // The sign-out that may delete the books: its dialog cancelled, the user is signed
    // out and the folder stays.
    void theUserResetSignsOut()
    {
        answerTheSheet(QStringLiteral("answer-of-luigi"));
        if (QTest::currentTestFailed())
            return;
        const QStringList anonymous = answerRowsOf(QStringLiteral("anonymous"));
        pressLogout(true);
        if (QTest::currentTestFailed())
            return;
        QPointer<ResetUserDataWidget> dialog = m_window.resetUserDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(user(), QStringLiteral("anonymous"), roadWait);
        QCOMPARE(lineAnswerOf(kSchoolUser), QStringLiteral("answer-of-luigi"));
        QCOMPARE(answerRowsOf(QStringLiteral("anonymous")), anonymous);
    }

    // "Elimina tutti i dati" while the sheet is open: the sheet closes first, and its
    // answers do not come back over the wiped data.
    void theDataWipeClosesTheSheetFirst()
    {
        answerTheSheet(QStringLiteral("typed-before-the-wipe"));
        if (QTest::currentTestFailed())
            return;
        QAction* action = m_window.findChild<QAction*>(QStringLiteral("actionDeleteAllUserContent"));
        QVERIFY(action);
        action->trigger();
        QPointer<ResetCloudWidget> dialog = m_window.resetCloudDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->captchaEdit(), QStringLiteral("iixtngjh tfbh"));
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, roadWait);
        QVERIFY(!sheetOpen());
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QString());
    }

    // Quitting with the sheet open: the answer is stored before the program goes.
    void quitting()
    {
        answerTheSheet(QStringLiteral("typed-before-quitting"));
        if (QTest::currentTestFailed())
            return;
        printAnonymousDatabase("ANONYMOUS");
        QVERIFY(m_window.close());
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("typed-before-quitting"));
    }
};

// The sheet answered and left open: then the system ends the program (the parent
// sends the signal, or ends the display), as a desktop's log-out or a shut-down does.
class SystemEndSteps : public SheetRoad
{
    Q_OBJECT

public:
    using SheetRoad::SheetRoad;

private Q_SLOTS:

    void anAnsweredSheetLeftOpen()
    {
        answerTheSheet(QStringLiteral("typed-before-the-system-end"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QString());
    }
};

// Which of the roads of a map above the sheet the child takes (argv's road).
QByteArray& mapAboveTheSheetRoad()
{
    static QByteArray road;
    return road;
}

// The sheet answered and left open; above it in the content stack, "CREA MAPPA": a map
// its user changes and whose page process is then killed ("killedmap", and
// "signoutkilledmap" for mario, who then signs out), or a new map nobody changes
// ("untouchedmap"). The map's question, once asked, is answered by nobody: the box's own
// loop runs until the program goes.
class MapAboveTheSheetSteps : public SheetRoad
{
    Q_OBJECT

public:
    using SheetRoad::SheetRoad;

private:
    bool killed() const { return mapAboveTheSheetRoad() != "untouchedmap"; }
    bool signsOut() const { return mapAboveTheSheetRoad() == "signoutkilledmap"; }
    QString userOfTheRoad() const { return signsOut() ? pgr::test::standinapi::userName : QStringLiteral("anonymous"); }

private Q_SLOTS:
    void initTestCase()
    {
        if (signsOut())
            startSignedIn();
        else
            startAnonymous();
    }

    void aMapAboveTheAnsweredSheet()
    {
        answerTheSheet(QStringLiteral("typed-before-the-system-end"));
        if (QTest::currentTestFailed())
            return;
        QPointer<QWidget> sheet = m_sheet.window();
        createMapBesideThePage();
        if (QTest::currentTestFailed())
            return;
        if (killed()) {
            QVERIFY(script(QStringLiteral("userEdits('Mappa sopra la scheda', 'Acqua'); true")).toBool());
            killTheEditor();
            if (QTest::currentTestFailed())
                return;
        }
        QStackedWidget* stack = reading()->contentStack()->stackedWidget();
        QCOMPARE(stack->currentWidget(), m_map.data());
        QVERIFY(sheet && stack->indexOf(sheet) >= 0 && stack->indexOf(sheet) < stack->indexOf(m_map));
        QCOMPARE(lineAnswerOf(userOfTheRoad()), QString());
        // Nobody answers the map's question: its box stays up until the program goes.
        const QString user = userOfTheRoad();
        m_answers.whileAsked = [user](const MessageBoxRequest& box) {
            if (box.operation != QLatin1String("mapEditorEnded"))
                return;
            printAnonymousDatabase("ASKED", user);
            QEventLoop nobodyAnswers;
            nobodyAnswers.exec();
        };
    }

    // Mario signs out: the map asks ("ASKED" tells the parent), and nobody answers; the
    // system ends the program meanwhile, inside the question's loop.
    void theUserSignsOut()
    {
        if (!signsOut())
            QSKIP("the road's user does not sign out");
        pressLogout(false);
    }
};

class MapSessionSteps : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

private:
    QString m_document;
    QTemporaryDir m_files;

    // The map is in front beside the page, with its changes.
    void mapStaysWithItsChanges()
    {
        QVERIFY(m_map);
        QVERIFY(readingOnShow());
        QCOMPARE(reading()->contentStack()->stackedWidget()->currentWidget(), m_map.data());
        QVERIFY(!reading()->contentStack()->isClosing());
        // On show beside the page, not behind a collapsed pane.
        QTRY_VERIFY(reading()->paneSizes().value(0) > 0 && m_map->isVisible());
        QCOMPARE(script(QStringLiteral("window.map.mapProps.mapName")).toString(), QStringLiteral("La mia mappa"));
        QVERIFY(pgr::Map().findByPgrId(m_map->getCurrentMapId()).isEmpty());
    }
    // The map's own message, once, for the leave it has just stopped; while it is up the
    // map is on show beside the page, where it stays.
    void mapSaysItStays()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), QStringList{QStringLiteral("mapNotSaved")}, roadWait);
        QCOMPARE(m_mapWhileAsked, QStringLiteral("on show"));
        m_mapWhileAsked.clear();
        m_answers.boxes.clear();
    }
    QString m_mapWhileAsked;
    // Where the map is while its message is up: in front of the content stack beside the
    // page, or what hides it.
    QString whereTheMapIs() const
    {
        if (!m_map)
            return QStringLiteral("gone");
        if (!readingOnShow())
            return QStringLiteral("the reading screen is not on show");
        if (reading()->contentStack()->stackedWidget()->currentWidget() != m_map.data())
            return QStringLiteral("not in front of the content stack");
        if (reading()->paneSizes().value(0) <= 0)
            return QStringLiteral("its pane is collapsed");
        return m_map->isVisible() ? QStringLiteral("on show") : QStringLiteral("hidden");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_answers.whileAsked = [this](const MessageBoxRequest& box) {
            if (box.operation == QLatin1String("mapNotSaved"))
                m_mapWhileAsked = whereTheMapIs();
        };
        startSignedIn();
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // A new map beside the first unit's page, changed by its user, whose document can no
    // longer be written.
    void aMapThatCannotBeStored()
    {
        openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        createMapBesideThePage();
        if (QTest::currentTestFailed())
            return;
        script(QStringLiteral("userEdits('La mia mappa', 'Acqua'); true"));
        // A folder in the document's place: the store fails as on a full or read-only disk.
        m_document =
            pgr::ResourceManager().getMapsDir().filePath(m_map->getCurrentMapId() + QStringLiteral("/map.json"));
        QFile::remove(m_document);
        QVERIFY(QDir().mkpath(m_document));
        mapStaysWithItsChanges();
    }

    void homeIsGivenUp()
    {
        QVERIFY(m_map);
        QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton")), Qt::LeftButton);
        mapSaysItStays();
        mapStaysWithItsChanges();
        QTest::qWait(300); // the picture only: the editor's last frame reaches the view
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sessionendroad_map_kept"));
    }

    void backIsGivenUp()
    {
        QVERIFY(m_map);
        QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        mapSaysItStays();
        mapStaysWithItsChanges();
    }

    // Every other way out of the reading screen, and what replaces the user's data,
    // is given up the same way.
    void theTableOfContentsIsGivenUp()
    {
        QVERIFY(m_map);
        const pgr::Unit unit = pgr::test::sampleFirstUnit();
        Chapter* chapter = Globals::library->findChapter(unit.getId());
        QVERIFY(chapter);
        pgr::test::clickHeadingInToc(m_window, unit, chapter->docStructure().getPageWithPhysIndex(4).pgrId());
        if (QTest::currentTestFailed())
            return;
        mapSaysItStays();
        mapStaysWithItsChanges();
        QmlToc::getInstance(&m_window)->hide();
    }

    void aBookmarkIsGivenUp()
    {
        QVERIFY(m_map);
        const pgr::Unit unit = pgr::test::sampleFirstUnit();
        Chapter* chapter = Globals::library->findChapter(unit.getId());
        pgr::Bookmark bookmark;
        bookmark.setPgrId(chapter->docStructure().getPageWithPhysIndex(4).pgrId());
        bookmark.setUnitPgrId(unit.getPgrid());
        bookmark.setVolumeIsbn(SampleBookFacts::isbn());
        bookmark.setVolumeId(unit.getVolumeId());
        QVERIFY(bookmark.save());
        Q_EMIT Globals::library->bookmarksChanged();
        FlipbarQml* menu = pgr::test::openUserMenu(m_window, reading());
        QVERIFY(menu);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("bookmarksTabButton")));
        QTRY_VERIFY(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("coverArea"))));
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("coverArea")));
        QTRY_VERIFY(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("bookmarkArea"))));
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("bookmarkArea")));
        mapSaysItStays();
        menu->doClose();
        mapStaysWithItsChanges();
    }

    void aSearchHitIsGivenUp()
    {
        QVERIFY(m_map);
        auto* button = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("searchButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        SearchWidget* popup = reading()->rightBar()->searchPopup();
        QTRY_VERIFY(popup && popup->isVisible());
        auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        QVERIFY(edit);
        QTest::keyClicks(edit, QStringLiteral("ghiaccio"));
        QTest::keyClick(edit, Qt::Key_Return);
        mapSaysItStays();
        mapStaysWithItsChanges();
    }

    // "Importa" of a file just exported: the map cannot be stored, so nothing is read.
    void theImportIsGivenUp()
    {
        QVERIFY(m_map);
        const QString file = m_files.filePath(QStringLiteral("appunti.pgd"));
        WindowSeams::setSaveChooser([file](QWidget*, const QString&, const QString&) { return file; });
        m_window.findChild<QAction*>(QStringLiteral("actionEsporta"))->trigger();
        WindowSeams::setSaveChooser({});
        QVERIFY(QFile::exists(file));
        pgr::test::LogCapture log;
        WindowSeams::setOpenChooser([file](QWidget*, const QString&, const QString&) { return file; });
        m_answers.answerNext(QMessageBox::Yes);
        m_window.findChild<QAction*>(QStringLiteral("actionImporta"))->trigger();
        WindowSeams::setOpenChooser({});
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(),
                                  (QStringList{QStringLiteral("askImport"), QStringLiteral("mapNotSaved")}), roadWait);
        m_answers.boxes.clear();
        QCOMPARE(m_mapWhileAsked, QStringLiteral("on show"));
        m_mapWhileAsked.clear();
        QVERIFY(!log.contains(QStringLiteral("READ PGD FILE")));
        mapStaysWithItsChanges();
    }

    // The load of a cloud state: given up before anything is asked of the server.
    void theCloudLoadIsGivenUp()
    {
        QVERIFY(m_map);
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy listed(cloud, qOverload<QString>(&pgr::CloudSync::syncFinished));
        cloud->syncStates();
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() && !cloud->isBusy(), roadWait);
        QVERIFY(!pgr::StateMeta().findAll().isEmpty());
        QSignalSpy downloading(cloud, &pgr::CloudSync::cloudSyncDownloadProgress);
        m_answers.answerNext(QMessageBox::Yes);
        FlipbarQml::getInstance(&m_window)->loadState(kKeptState);
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(),
                                  (QStringList{QStringLiteral("cloudLoadState"), QStringLiteral("mapNotSaved")}),
                                  roadWait);
        m_answers.boxes.clear();
        QCOMPARE(m_mapWhileAsked, QStringLiteral("on show"));
        m_mapWhileAsked.clear();
        QCOMPARE(downloading.count(), 0);
        QVERIFY(!cloud->isBusy());
        QVERIFY(!pgr::StateMeta().findByPgrId(kKeptState).isCurrent());
        mapStaysWithItsChanges();
    }

    void theSignOutIsGivenUp()
    {
        QVERIFY(m_map);
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        mapSaysItStays();
        QCOMPARE(user(), pgr::test::standinapi::userName);
        mapStaysWithItsChanges();
    }

    void quittingIsGivenUp()
    {
        QVERIFY(m_map);
        m_window.close();
        mapSaysItStays();
        QVERIFY(m_window.isVisible());
        mapStaysWithItsChanges();
    }

    // The content stack's own close.
    void theStackCloseIsGivenUp()
    {
        QVERIFY(m_map);
        QTest::mouseClick(reading()->contentStack()->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        mapSaysItStays();
        mapStaysWithItsChanges();
    }

    // The document can be written again: the stack's close stores the map, and the
    // sign-out goes through.
    void onceStoredTheSignOutGoesThrough()
    {
        QVERIFY(m_map);
        const QString mapId = m_map->getCurrentMapId();
        QVERIFY(QDir(m_document).removeRecursively());
        QTest::mouseClick(reading()->contentStack()->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_map, roadWait);
        QCOMPARE(pgr::Map().findByPgrId(mapId).value(0).getTitle(), QStringLiteral("La mia mappa"));
        pressLogout(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(user(), QStringLiteral("anonymous"), roadWait);
    }
};

// A map beside the Kitaboo page's pages that cannot be stored: the page's back and
// home are given up, the map stays with its changes; once it can be stored, home goes
// and the map is the user's.
class KitabooSessionSteps : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

private:
    pgr::test::KitabooOnScreen m_kitaboo{m_window};
    QString m_document;

    KitabooPageWidget* kitaboo() const { return m_kitaboo.page(); }
    QPushButton* leftBarButton(const char* name) const
    {
        return kitaboo()->findChild<KitabooLeftBarWidget*>()->findChild<QPushButton*>(QLatin1String(name));
    }
    void mapStaysBesideThePages()
    {
        QVERIFY(m_map);
        QVERIFY(kitaboo() && m_window.pageStack()->currentWidget() == kitaboo());
        QCOMPARE(kitaboo()->contentStackWidget()->stackedWidget()->currentWidget(), m_map.data());
        QTRY_VERIFY(m_map->isVisible());
        QCOMPARE(script(QStringLiteral("window.map.mapProps.mapName")).toString(), QStringLiteral("Mappa del Kitaboo"));
        QVERIFY(pgr::Map().findByPgrId(m_map->getCurrentMapId()).isEmpty());
    }
    // The map's own message, once, while the map is on show beside the pages.
    void mapSaysItStays()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), QStringList{QStringLiteral("mapNotSaved")}, roadWait);
        QCOMPARE(m_mapWhileAsked, QStringLiteral("on show"));
        m_mapWhileAsked.clear();
        m_answers.boxes.clear();
    }
    QString m_mapWhileAsked;

private Q_SLOTS:
    void initTestCase()
    {
        m_answers.whileAsked = [this](const MessageBoxRequest& box) {
            if (box.operation != QLatin1String("mapNotSaved"))
                return;
            const bool shown = m_map && kitaboo() && m_window.pageStack()->currentWidget() == kitaboo() &&
                               kitaboo()->contentStackWidget()->stackedWidget()->currentWidget() == m_map.data() &&
                               m_map->isVisible();
            m_mapWhileAsked = shown ? QStringLiteral("on show") : QStringLiteral("not on show");
        };
        startAnonymous();
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // "CREA MAPPA" of the page's maps list: a new map beside the pages, changed by its
    // user, whose document can no longer be written.
    void aMapBesideTheKitabooPages()
    {
        m_kitaboo.openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        createMapFrom(leftBarButton("mapsButton"), kitaboo()->contentStackWidget());
        if (QTest::currentTestFailed())
            return;
        script(QStringLiteral("userEdits('Mappa del Kitaboo', 'Fiume'); true"));
        m_document =
            pgr::ResourceManager().getMapsDir().filePath(m_map->getCurrentMapId() + QStringLiteral("/map.json"));
        QFile::remove(m_document);
        QVERIFY(QDir().mkpath(m_document));
        mapStaysBesideThePages();
    }

    void backIsGivenUp()
    {
        QVERIFY(m_map);
        QTest::mouseClick(leftBarButton("backButton"), Qt::LeftButton);
        mapSaysItStays();
        mapStaysBesideThePages();
    }

    void homeIsGivenUp()
    {
        QVERIFY(m_map);
        QTest::mouseClick(leftBarButton("homeButton"), Qt::LeftButton);
        mapSaysItStays();
        mapStaysBesideThePages();
        QTest::qWait(300); // the picture only: the editor's last frame reaches the view
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sessionendroad_kitaboo_map_kept"));
    }

    void onceStoredHomeGoes()
    {
        QVERIFY(m_map);
        const QString mapId = m_map->getCurrentMapId();
        QVERIFY(QDir(m_document).removeRecursively());
        QTest::mouseClick(leftBarButton("homeButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), roadWait);
        QCOMPARE(pgr::Map().findByPgrId(mapId).value(0).getTitle(), QStringLiteral("Mappa del Kitaboo"));
    }
};

// A map the content stack dropped from its forward history while its store waits for
// the editor: another user's sign-in waits for it, and the map is stored among the
// records of the user who made it.
class DroppedMapSteps : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

private:
    pgr::test::SheetOnPage m_sheet{m_window};
    QString m_mapId;

private Q_SLOTS:
    void initTestCase() { startAnonymous(); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // The sheet, then a new map after it, back to the sheet, and the exercise of the
    // page opened over it: the map leaves the history while its store waits.
    void aMapDroppedWhileItSaves()
    {
        openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        QPointer<QWidget> sheet = m_sheet.window();
        ContentStack* stack = reading()->contentStack();
        createMapBesideThePage();
        if (QTest::currentTestFailed())
            return;
        m_mapId = m_map->getCurrentMapId();
        script(QStringLiteral("userEdits('Prima del ritorno', 'Acqua'); true"));
        // Back to the sheet: the map saves as it is left.
        QTest::mouseClick(stack->findChild<QPushButton*>(QStringLiteral("backwardButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stack->stackedWidget()->currentWidget(), sheet.data(), roadWait);
        QCOMPARE(mapTitlesOf(QStringLiteral("anonymous"), m_mapId), QStringList{QStringLiteral("Prima del ritorno")});
        // The editor holds its document back from now on: the map's store waits for it.
        QVERIFY(script(QStringLiteral("window.silent = true; userEdits('Mappa in volo', 'Ghiaccio'); true")).toBool());
        QGraphicsItem* qti = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            qti = pgr::test::pageItemOfType(reading()->pageView()->pageView(), QStringLiteral("qti")), roadWait);
        pgr::test::clickPageItem(reading(), qti);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.qtiText(), roadWait);
        QVERIFY(m_map);
        QCOMPARE(stack->stackedWidget()->indexOf(m_map), -1);
        QCOMPARE(mapTitlesOf(QStringLiteral("anonymous"), m_mapId), QStringList{QStringLiteral("Prima del ritorno")});
    }

    void theSignInWaitsForIt()
    {
        QVERIFY(m_map);
        const QStringList marios = mapTitlesOf(pgr::test::standinapi::userName, m_mapId);
        signInThroughTheForm();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pgr::SessionEnd::running() || user() == pgr::test::standinapi::userName, roadWait);
        QVERIFY(m_map);
        // The editor sends the document now (after this script: the stored map reloads
        // the editor's page).
        QVERIFY(script(QStringLiteral("window.silent = false; setTimeout(function () { "
                                      "window.nativeApp.onjs_toJson(JSON.stringify(window.map)); }, 0); true"))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::standinapi::userName, roadWait);
        QTRY_COMPARE_WITH_TIMEOUT(mapTitlesOf(QStringLiteral("anonymous"), m_mapId),
                                  QStringList{QStringLiteral("Mappa in volo")}, roadWait);
        QCOMPARE(mapTitlesOf(pgr::test::standinapi::userName, m_mapId), marios);
    }
};

// argv: program --child <sheet|system|stuck|killedmap|untouchedmap|signoutkilledmap|map|kitaboo|dropped>
// <api address>
int runChild(char** argv)
{
    return pgr::test::runSessionRoadChild(
        argv, [](MainWindow& window, pgr::test::ScriptedResponder& answers, const QByteArray& road) {
            if (road == "sheet")
                return pgr::test::runRoadSteps<SheetSessionSteps>(window, answers);
            if (road == "kitaboo") {
                // The stand-in page app where the program looks for its web apps.
                if (!pgr::test::installWebAppPage(QStringLiteral("kitaboo")))
                    return -1;
                return pgr::test::runRoadSteps<KitabooSessionSteps>(window, answers);
            }
            if (road == "dropped") {
                // The editor answers when the road says: its user is never asked meanwhile.
                pgr::SessionEnd::setAnswerWaitMs(10 * 60 * 1000);
                return pgr::test::runRoadSteps<DroppedMapSteps>(window, answers);
            }
            if (road == "killedmap" || road == "untouchedmap" || road == "signoutkilledmap") {
                mapAboveTheSheetRoad() = road;
                const int failures = pgr::test::runRoadSteps<MapAboveTheSheetSteps>(window, answers);
                if (failures != 0)
                    return failures;
                SheetRoad::printAnonymousDatabase("READY");
                QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(3); });
                return pgr::test::sessionRoadRunsOn;
            }
            if (road == "system" || road == "stuck") {
                const int failures = pgr::test::runRoadSteps<SystemEndSteps>(window, answers);
                // A holder of the user's work that never answers the end.
                if (road == "stuck")
                    pgr::SessionEnd::setScreens([](std::function<void(bool)>) {}, [](std::function<void()>) {});
                if (failures != 0)
                    return failures;
                // The program runs on, its sheet open, until the system ends it; a road
                // whose end never comes stops here.
                SheetRoad::printAnonymousDatabase("READY");
                QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(3); });
                return pgr::test::sessionRoadRunsOn;
            }
            return pgr::test::runRoadSteps<MapSessionSteps>(window, answers);
        });
}

} // namespace

// ---- The parent side --------------------------------------------------------------

class TestSessionEndRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::SessionRoadServer> m_server;

    ChildRun runRoad(const ChildRoot& root, const char* road) { return m_server->runRoad(root, road); }
    // The rows `select` gives (fields joined by "|") of the database whose path the child
    // printed after `mark` (SheetRoad::printAnonymousDatabase), read once the program has
    // gone; none when it printed none.
    static QStringList storedRows(const ChildRun& run, const char* mark, const QString& select)
    {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^%1 (.+)$").arg(QLatin1String(mark)),
                                                                 QRegularExpression::MultilineOption)
                                                  .match(run.out);
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
            db.setDatabaseName(match.captured(1).trimmed());
            if (match.hasMatch() && db.open()) {
                QSqlQuery query(db);
                query.prepare(select);
                query.bindValue(QStringLiteral(":P"), pgr::test::MainSheetFields::line());
                if (query.exec()) {
                    while (query.next()) {
                        QStringList fields;
                        for (int i = 0; i < query.record().count(); ++i)
                            fields << query.value(i).toString();
                        rows << fields.join(QLatin1Char('|'));
                    }
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("after"));
        return rows;
    }
    // The line input's answer there ("" without a live row).
    static QString storedLineAnswer(const ChildRun& run, const char* mark)
    {
        return storedRows(run, mark,
                          QStringLiteral("SELECT ZUSERANSWER FROM ZSHEETANSWER WHERE ZPGRID=:P AND ZRECSTATUS<>'D'"))
            .value(0);
    }
    static std::unique_ptr<ChildRoot> rootWithTheBook() { return pgr::test::SessionRoadServer::rootWithTheBooks(); }

private Q_SLOTS:
    void initTestCase() { m_server = std::make_unique<pgr::test::SessionRoadServer>(); }

    void aSheetLeftOpenAtEveryEndOfASession()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "sheet");
        QVERIFY2(pgr::test::childPassed(run), "the sheet's road failed");
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
        // After the program has gone, the answer typed before quitting is there.
        QVERIFY2(run.out.contains(QStringLiteral("ANONYMOUS ")), qPrintable(run.out));
        QCOMPARE(storedLineAnswer(run, "ANONYMOUS"), QStringLiteral("typed-before-quitting"));
    }

    // The system ends the program while a sheet's answer is typed and the sheet open:
    // a log-out or a shut-down (SIGTERM), a closed terminal (SIGHUP), the X server
    // going away. The answer is in the user's database once the program has gone, also
    // when a map above the sheet, whose page process was killed, asks its user whether to
    // keep it and nobody answers (the end is given up then, or the question's own loop
    // meets the display's end), and when that question comes from a sign-out that the
    // system's end then meets. A new map above the sheet that nobody changed goes without
    // leaving an untitled map of the user's.
    void aSystemEndStoresTheOpenSheet_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("signal");
        // What the child prints once the parent may end it.
        QTest::addColumn<QByteArray>("ready");
        QTest::newRow("SIGTERM") << "system" << int(SIGTERM) << QByteArray("READY ");
        QTest::newRow("SIGHUP") << "system" << int(SIGHUP) << QByteArray("READY ");
        QTest::newRow("the X server ends") << "system" << 0 << QByteArray("READY ");
        QTest::newRow("SIGTERM, a killed map above the sheet asks")
            << "killedmap" << int(SIGTERM) << QByteArray("READY ");
        QTest::newRow("SIGHUP, a killed map above the sheet asks")
            << "killedmap" << int(SIGHUP) << QByteArray("READY ");
        QTest::newRow("the X server ends, a killed map above the sheet asks")
            << "killedmap" << 0 << QByteArray("READY ");
        QTest::newRow("SIGTERM while a sign-out waits for a killed map's question")
            << "signoutkilledmap" << int(SIGTERM) << QByteArray("ASKED ");
        QTest::newRow("SIGTERM, an untouched new map above the sheet")
            << "untouchedmap" << int(SIGTERM) << QByteArray("READY ");
    }
    void aSystemEndStoresTheOpenSheet()
    {
        QFETCH(QString, road);
        QFETCH(int, signal);
        QFETCH(QByteArray, ready);
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        pgr::test::ChildDisplay display;
        if (signal == 0) {
            // A real X server of the child's own, which the road then ends.
            if (!display.start())
                QSKIP("no X server to end here: Xvfb (package xvfb) is not installed");
            root->extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            root->extra.insert(QStringLiteral("DISPLAY"), display.name());
        }
        // A child ended inside its steps: no stack dump of its test framework.
        root->extra.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        const ChildRun run = pgr::test::runProcessServingUntil(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), road, m_server->api.url(QStringLiteral("/")).toString()}, root->environment(),
            ready.constData(),
            [signal, &display](QProcess& child) {
                if (signal != 0)
                    ::kill(pid_t(child.processId()), signal);
                else
                    display.end();
            },
            240000);
        const QByteArray mark = ready.trimmed();
        QVERIFY2(run.out.contains(QString::fromLatin1(ready)), qPrintable(run.out + run.err));
        QCOMPARE(storedLineAnswer(run, mark.constData()), QStringLiteral("typed-before-the-system-end"));
        // What the program said: its log, and what a child still inside its steps (whose
        // test framework takes the lines) wrote out.
        const QString log = root->log() + run.out;
        const bool asks = road.contains(QLatin1String("killedmap"));
        if (asks) {
            // The question nobody answers holds the end: a signal's end is given up (its
            // own action ends the program), the display's end is Qt's X plug-in's.
            if (signal != 0) {
                QCOMPARE(run.exitStatus, QProcess::CrashExit);
                QCOMPARE(run.exitCode, signal);
                QVERIFY2(log.contains(QStringLiteral("the end the system asked for is not over after")),
                         qPrintable(log.right(3000)));
            } else {
                QCOMPARE(run.exitStatus, QProcess::NormalExit);
                QCOMPARE(run.exitCode, 1);
            }
        } else {
            // A signal ends the program as quitting does; the display's end is Qt's X
            // plug-in's, which leaves with 1.
            QCOMPARE(run.exitStatus, QProcess::NormalExit);
            QCOMPARE(run.exitCode, signal != 0 ? 0 : 1);
        }
        if (road == QLatin1String("untouchedmap"))
            QCOMPARE(storedRows(run, mark.constData(), QStringLiteral("SELECT ZPGRID, ZTITLE FROM ZMAP")),
                     QStringList());
        // Each end was the program's own, told by the system.
        QVERIFY2(!log.contains(QStringLiteral("qrc:/qml/")), qPrintable(log));
        QVERIFY2(log.contains(signal != 0 ? QStringLiteral("the system asks the program to end")
                                          : QStringLiteral("the display has gone")),
                 qPrintable(log.right(3000)));
    }

    // An end the system asked for whose holders do not all answer in time is given up:
    // the signal's own action ends the program, as it did before it was asked.
    void aSystemEndThatCannotFinishIsGivenUp()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = pgr::test::runProcessServingUntil(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), QStringLiteral("stuck"), m_server->api.url(QStringLiteral("/")).toString()},
            root->environment(), "READY ", [](QProcess& child) { ::kill(pid_t(child.processId()), SIGTERM); }, 240000);
        QVERIFY2(run.out.contains(QStringLiteral("READY ")), qPrintable(run.out + run.err));
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        QCOMPARE(run.exitCode, int(SIGTERM));
        QVERIFY2(root->log().contains(QStringLiteral("the end the system asked for is not over after")),
                 qPrintable(root->log().right(3000)));
    }

    void aMapThatStaysOpenKeepsTheReaderAndTheUser()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "map");
        QVERIFY2(pgr::test::childPassed(run), "the map's road failed");
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
        // The load given up asked nothing of the server.
        QCOMPARE(m_server->api.count("GET", QStringLiteral("/api/v5/saves/") + kKeptState), 0);
    }

    void aMapThatStaysOpenKeepsTheKitabooPage()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "kitaboo");
        QVERIFY2(pgr::test::childPassed(run), "the Kitaboo road failed");
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
    }

    void aDroppedMapStillSavingIsWaitedFor()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "dropped");
        QVERIFY2(pgr::test::childPassed(run), "the dropped map's road failed");
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // Each road is one child that runs a while: the parent's step waits for it.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "280000");
    // The parent draws the sheet's pictures before the children start.
    QGuiApplication app(argc, argv);
    TestSessionEndRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionendroad.moc"
