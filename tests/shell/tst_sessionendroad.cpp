// Every end of a user's session in the real program: runPagora() runs in child
// processes of this test on private data roots, with the sample book in "Local" (its
// first unit links the exercise-sheet fixture from its first page) and the map
// editor's stand-in page, signed in against the REST stand-in of this process.
//
// The sheet's road: a sheet answered and left open, then each end of a session (the
// anonymous user signing in, the user menu's sign-out, another user's sign-in through
// the school platform, the sign-out through the user reset, "Elimina tutti i dati",
// quitting): every time the answer is in the database of the user who typed it and
// the rows of the next user are as they were. An export made while the sheet is open
// holds the answer just typed.
//
// The map's road: a map beside the page that cannot be stored stays open with its
// changes when the reader leaves by home and by back, when the user signs out and when
// the program is closed: each is given up, the map's own message said why. Once the
// map can be stored again, the stack closes and the sign-out goes through.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/library.h"
#include "maps/mapswebview.h"
#include "panels/flipbarqml.h"
#include "panels/leftbarwidget.h"
#include "panels/resetdialogs.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/windowseams.h"
#include "sync/dbsync.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "userdata/map.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;

namespace {

const int roadWait = 20000;
// The user the school platform's token signs in ("users/me" answers for it).
const QString kSchoolUser = QStringLiteral("luigi");

// The rows of ZSHEETANSWER of `user`'s database, read through a connection of their
// own while the program has its user's open: "id|pgrid|answer|status|time" each.
QStringList answerRowsOf(const QString& user)
{
    const QString path =
        pgr::ResourceManager().getPagoraUserHome(user).absoluteFilePath(QStringLiteral("pagora.sqlite"));
    QStringList rows;
    if (!QFile::exists(path))
        return rows;
    const QString name = QStringLiteral("sessionend-peek");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT Z_PK, ZPGRID, ZUSERANSWER, ZRECSTATUS, ZLASTUPDATE FROM ZSHEETANSWER "
                                      "ORDER BY Z_PK"));
            while (query.next()) {
                QStringList fields;
                for (int i = 0; i < 5; ++i)
                    fields << query.value(i).toString();
                rows << fields.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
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

// How QDataStream writes a text (UTF-16, big-endian), to find it in an export file.
QByteArray streamedText(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

// What the two roads share: the way to the first unit of the user whose database is
// open, the sign-in form, the user menu's sign-out.
class SessionRoad : public QObject
{
    Q_OBJECT

public:
    SessionRoad(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

protected:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    bool readingOnShow() const { return reading() && m_window.pageStack()->currentWidget() == reading(); }
    QString user() const { return Globals::apiManager->lastUser(); }

    // From wherever the reader is, the shelf (the reading screen's home), then the
    // sample book's first unit of the open database.
    void openFirstUnit()
    {
        if (readingOnShow()) {
            QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf),
                                     roadWait);
        }
        if (pgr::test::sampleFirstUnit().getId() <= 0) {
            // The books of "Local" reach the database open at the start; a user signed in
            // since finds them as at a start of theirs.
            pgr::DbSync* sync = pgr::DbSync::getInstance();
            QTRY_VERIFY_WITH_TIMEOUT(!sync->isWorking(), roadWait);
            sync->testBookSync();
            sync->localSync();
            Globals::library->generateBooks();
            QVERIFY(pgr::test::sampleFirstUnit().getId() > 0);
        }
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), pgr::test::sampleFirstUnit().getId(), false);
    }

    // The sign-in form of the page on show (its left bar's user button), through which
    // `name` signs in ("mario" by the stand-in's e-mail sign-in).
    void signInThroughTheForm()
    {
        if (!pgr::test::signInForm() || !pgr::test::signInForm()->isVisible()) {
            auto* button =
                m_window.pageStack()->currentWidget()->findChild<QPushButton*>(QStringLiteral("flipbarButton"));
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), roadWait);
        pgr::test::signInThroughForm();
    }

    // The user menu's "LOGOUT", with the two questions answered: Yes, then `deleteBooks`.
    void pressLogout(bool deleteBooks)
    {
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isWorking() && !sync->registryWorking(), roadWait);
        // Still open after a sign-out that was given up, or opened by the left bar's button.
        FlipbarQml* menu = FlipbarQml::getInstance(&m_window);
        if (!menu->isVisible())
            menu = pgr::test::openUserMenu(m_window, m_window.pageStack()->currentWidget());
        QVERIFY(menu);
        m_answers.answerNext(QMessageBox::Yes);
        m_answers.answerNext(deleteBooks ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("accountTabButton")));
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("logoutArea"))),
                                 roadWait);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("logoutArea")));
        QCOMPARE(m_answers.boxes.value(0).text, UserStrings::ASK_LOGOUT_CONFIRMATION);
        QCOMPARE(m_answers.boxes.value(1).text, UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT);
        m_answers.boxes.remove(0, 2);
    }
};

class SheetSessionSteps : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

private:
    pgr::test::SheetOnPage m_sheet{m_window};
    QTemporaryDir m_exports;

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
    bool sheetOpen() const { return reading() && reading()->contentStack()->stackedWidget()->count() > 0; }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // Signed out, the bookshelf opens the sign-in form: it is closed for now.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), roadWait);
        QVERIFY(Globals::apiManager->online());
        QTest::mouseClick(pgr::test::signInForm()->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!pgr::test::signInForm()->isVisible());
        QCOMPARE(user(), QStringLiteral("anonymous"));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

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

    // Mario signs in again and answers; the school platform's token of another user
    // signs that user in.
    void anotherUserSignsIn()
    {
        signInThroughTheForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::standinapi::userName, roadWait);
        QVERIFY(!sheetOpen());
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
        std::printf("ANONYMOUS %s\n", qPrintable(pgr::ResourceManager()
                                                     .getPagoraUserHome(QStringLiteral("anonymous"))
                                                     .absoluteFilePath(QStringLiteral("pagora.sqlite"))));
        std::fflush(stdout);
        QVERIFY(m_window.close());
        QCOMPARE(lineAnswerOf(QStringLiteral("anonymous")), QStringLiteral("typed-before-quitting"));
    }
};

class MapSessionSteps : public SessionRoad
{
    Q_OBJECT

public:
    using SessionRoad::SessionRoad;

private:
    QPointer<MapsWebView> m_map;
    QString m_document;

    QVariant script(const QString& text) const
    {
        auto* web = m_map ? m_map->webappView()->findChild<QWebEngineView*>() : nullptr;
        return web ? pgr::test::runScript(web->page(), text) : QVariant();
    }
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
    // The map's own message, once, for the leave it has just stopped.
    void mapSaysItStays()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), QStringList{QStringLiteral("mapNotSaved")}, roadWait);
        m_answers.boxes.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), roadWait);
        pgr::test::signInThroughForm();
        QTRY_COMPARE_WITH_TIMEOUT(user(), pgr::test::standinapi::userName, roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::signInForm() || !pgr::test::signInForm()->isVisible(), roadWait);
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
        QTest::mouseClick(reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading()->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap"))),
                                 roadWait);
        pgr::test::clickQuickItem(panel->view(),
                                  qmlItemNamed(panel->view()->rootObject(), QStringLiteral("createMap")));
        ContentStack* stack = reading()->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT((m_map = qobject_cast<MapsWebView*>(stack->stackedWidget()->currentWidget())),
                                 roadWait);
        QTRY_VERIFY_WITH_TIMEOUT(script(QStringLiteral("!!document.app && !!window.map")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_map->getCurrentMapId().isEmpty(), roadWait);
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

// argv: program --child <sheet|map> <api address>
int runChild(char** argv)
{
    // Line by line: a child stopped at the time limit still shows its steps.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const QByteArray road = argv[2];
    const QUrl api(QString::fromLatin1(argv[3]));
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [api] {
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api;
        settings.fastRoot = api;
        settings.pingUrl = api.resolved(QUrl(QStringLiteral("/ping")));
        return settings;
    };
    seams.windowShown = [&answers, argv, road](MainWindow& window) {
        char* testArgs[] = {argv[0], nullptr};
        int failures = 0;
        if (road == "sheet") {
            SheetSessionSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else {
            MapSessionSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return runPagora(programArgc, argv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------------

class TestSessionEndRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::StandInServer> m_api;
    std::unique_ptr<pgr::test::StandInBookList> m_books;

    ChildRun runRoad(const ChildRoot& root, const char* road)
    {
        return pgr::test::runProcessServing(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), QLatin1String(road), m_api->url(QStringLiteral("/")).toString()},
            root.environment(), 240000);
    }
    static std::unique_ptr<ChildRoot> rootWithTheBook()
    {
        auto root = std::make_unique<ChildRoot>();
        root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = pgr::test::placeSampleBookInLocal(root->workingDir());
        if (book.isEmpty() || !pgr::test::linkFixtureSheet(book) ||
            !pgr::test::installMapEditorPage(root->workingDir()))
            return nullptr;
        return root;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_api = std::make_unique<pgr::test::StandInServer>();
        pgr::test::installApiRoutes(*m_api);
        // An account without books of the server's: the shelf holds the book of "Local".
        m_books = std::make_unique<pgr::test::StandInBookList>();
        m_books->install(*m_api);
        // The school platform's token belongs to another user.
        QJsonObject school = pgr::test::standinapi::account();
        school.insert(QStringLiteral("username"), kSchoolUser);
        school.insert(QStringLiteral("pgrid"), QStringLiteral("5b0c43f2-6f7d-4bd5-9d0f-0a2f7d1c1e02"));
        m_api->answer("GET", QStringLiteral("/api/v5/users/me"), pgr::test::CannedAnswer::json(school));
    }

    void aSheetLeftOpenAtEveryEndOfASession()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "sheet");
        QVERIFY2(pgr::test::childPassed(run), "the sheet's road failed");
        QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
        // After the program has gone, the answer typed before quitting is there.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^ANONYMOUS (.+)$"), QRegularExpression::MultilineOption).match(run.out);
        QVERIFY(match.hasMatch());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
            db.setDatabaseName(match.captured(1).trimmed());
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT ZUSERANSWER FROM ZSHEETANSWER WHERE ZPGRID=:P AND ZRECSTATUS<>'D'"));
            query.bindValue(QStringLiteral(":P"), pgr::test::MainSheetFields::line());
            QVERIFY(query.exec() && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("typed-before-quitting"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("after"));
    }

    void aMapThatStaysOpenKeepsTheReaderAndTheUser()
    {
        const std::unique_ptr<ChildRoot> root = rootWithTheBook();
        QVERIFY(root);
        const ChildRun run = runRoad(*root, "map");
        QVERIFY2(pgr::test::childPassed(run), "the map's road failed");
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
