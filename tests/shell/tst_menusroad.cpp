// The menus' road in the real program: runPagora() runs in a child process of
// this test on a private data root with the sample book in "Local". With unit 1
// open and one record of every kind of the user's work stored (a pen stroke on
// its first page among them), "Appunti" > "Esporta" writes "notes.pgd";
// "Elimina tutti i dati" with the typed phrase empties the data and the stroke
// goes; "Importa", "Si" and that file bring every record back as it was, the
// pictures of clips and maps too, and the stroke shows again. Then the notice
// before HTML content, the tutorial of "Usa mappe facilitate", the on-screen
// keyboard typing into a field, the about box, and last the complete reset, which
// signs out and starts the program again with "-N" and the user's name.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "annotation/penitem.h"
#include "catalog/unit.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/newstatewidget.h"
#include "panels/resetdialogs.h"
#include "reader/masterwidget.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/browseralert.h"
#include "shell/infowidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/tutorialform.h"
#include "shell/virtualkeyboard.h"
#include "shell/windowseams.h"
#include "tests/shell/menuroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/userdataseed.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;

namespace {

const QString kMenusRoadToken = QStringLiteral("T-menusroad-7e1f-secret");

class MenusRoadSteps : public QObject
{
    Q_OBJECT

public:
    MenusRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers, const QString& files)
        : m_window(window), m_answers(answers), m_files(files)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    QString m_files;
    pgr::Unit m_unit;
    QVariantMap m_before;
    QByteArray m_clipPicture;
    QByteArray m_mapPicture;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    int strokesOnShow() const
    {
        int strokes = 0;
        if (PageView* view = pageView()) {
            for (QGraphicsItem* item : view->scene()->items())
                strokes += dynamic_cast<PenItem*>(item) ? 1 : 0;
        }
        return strokes;
    }
    QString clipPath() const
    {
        return pgr::ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-clip.png"));
    }
    QString mapPicturePath() const
    {
        return pgr::ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/resources/n1/image.png"));
    }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }
    QAction* action(const char* name) const { return m_window.findChild<QAction*>(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = pgr::test::sampleFirstUnit();
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void workOnUnitOne()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        pgr::test::UserDataSeed seed;
        seed.isbn = SampleBookFacts::isbn();
        seed.unitPgrid = m_unit.getPgrid();
        seed.pagePgrid = chapter->docStructure().first().pgrId();
        seed.volumeId = m_unit.getVolumeId();
        seed.unitId = m_unit.getId();
        seed.penPoints = {QPointF(120, 300), QPointF(220, 330), QPointF(320, 300)};
        pgr::test::seedEveryKind(seed);
        m_before = pgr::test::userDataSnapshot();
        m_clipPicture = pgr::test::readFile(clipPath());
        m_mapPicture = pgr::test::readFile(mapPicturePath());
        QVERIFY(!m_clipPicture.isEmpty() && !m_mapPicture.isEmpty());
        reading()->refreshCurrentPage();
        QTRY_COMPARE_WITH_TIMEOUT(strokesOnShow(), 1, 10000);
    }

    void exportToNotes() { pgr::test::exportUserData(m_window, m_files + QStringLiteral("/notes")); }

    void deleteAllData()
    {
        action("actionDeleteAllUserContent")->trigger();
        QPointer<ResetCloudWidget> dialog = m_window.resetCloudDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->captchaEdit(), QStringLiteral("iixtngjh tfbh"));
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(pgr::Annotation().findAll().isEmpty());
        QVERIFY(pgr::Bookmark().findAll().isEmpty());
        QVERIFY(pgr::test::userDataSnapshot() != m_before);
        QTRY_COMPARE_WITH_TIMEOUT(strokesOnShow(), 0, 10000);
    }

    void importBringsEverythingBack()
    {
        pgr::test::importUserData(m_window, m_answers, m_files + QStringLiteral("/notes.pgd"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::test::userDataSnapshot(), m_before);
        QCOMPARE(pgr::test::readFile(clipPath()), m_clipPicture);
        QCOMPARE(pgr::test::readFile(mapPicturePath()), m_mapPicture);
        QTRY_COMPARE_WITH_TIMEOUT(strokesOnShow(), 1, 10000);
        shot(QStringLiteral("menusroad_imported"));
    }

    void browserNoticeOnce()
    {
        Q_EMIT reading()->showBrowserAlert();
        QPointer<BrowserAlert> alert = m_window.browserAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->geometry(), QRect(QPoint(0, 0), m_window.size()));
        shot(QStringLiteral("menusroad_browseralert"));
        // On its tick box.
        QTest::mouseClick(alert->showingBox(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, alert->showingBox()->height() / 2));
        QVERIFY(alert->showingBox()->isChecked());
        QTest::mouseClick(alert->closeButton(), Qt::LeftButton);
        QVERIFY(!m_window.browserAlert());
        Q_EMIT reading()->showBrowserAlert();
        QVERIFY(!m_window.browserAlert());
    }

    void tutorialOfTheFacilitatedMaps()
    {
        QAction* bes = action("actionUtente_BES");
        QVERIFY(!bes->isChecked());
        bes->trigger();
        QPointer<QWidget> overlay = m_window.tutorialOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QPointer<TutorialForm> tutorial = overlay->findChild<TutorialForm*>();
        QVERIFY(tutorial);
        QTest::mouseClick(tutorial->nextPageButton(), Qt::LeftButton);
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("2"));
        shot(QStringLiteral("menusroad_tutorial"));
        QTest::mouseClick(tutorial->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!overlay && !tutorial);
        bes->trigger();
        QVERIFY(!bes->isChecked());
    }

    void keyboardTypesIntoAField()
    {
        // A field of the program: the name of a new cloud state.
        m_window.on_selectStateName();
        QPointer<NewStateWidget> dialog = m_window.newStateDialog();
        QVERIFY(dialog);
        QLineEdit* field = dialog->stateNameEdit();
        field->setFocus();
        action("actionVirtualKeyboard")->trigger();
        QPointer<VirtualKeyboard> keyboard = m_window.virtualKeyboard();
        QVERIFY(keyboard && keyboard->isVisible());
        // Focus leaving the field for a key makes the field the target.
        keyboard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(keyboard));
        keyboard->key(11)->setFocus();
        QTRY_COMPARE(keyboard->target(), field);
        QTest::mouseClick(keyboard->key(11), Qt::LeftButton);
        QTest::mouseClick(keyboard->key(2), Qt::LeftButton);
        QTest::mouseClick(keyboard->popup()->buttons().at(1), Qt::LeftButton);
        QTRY_COMPARE(field->text(), QStringLiteral("sè"));
        pgr::test::keepPicture(keyboard->grab().toImage(), QStringLiteral("menusroad_keyboard"));
        keyboard->on_closeButton_clicked();
        QVERIFY(dialog->closeButton());
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_window.newStateDialog());
    }

    void aboutBox()
    {
        action("pagora_info")->trigger();
        QPointer<InfoWidget> info;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<InfoWidget*>(top))
                info = found;
        }
        QVERIFY(info && info->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(info));
        pgr::test::keepPicture(info->grab().toImage(), QStringLiteral("menusroad_about"));
        // It keeps the size it is built with, its whole text inside it.
        QCOMPARE(info->size(), QSize(500, 450));
        QLabel* label = info->label();
        QVERIFY(info->rect().contains(pgr::test::rectIn(label, info)));
        QVERIFY(label->minimumSizeHint().width() <= label->width());
        QVERIFY(label->heightForWidth(label->width()) <= label->height());
        info->close();
        QTRY_VERIFY(!info);
    }

    // Last: the program quits once the new one has started.
    void completeReset()
    {
        Globals::apiManager->session()->setID(kMenusRoadToken);
        QFile state(pgr::ResourceManager().getPagoraWorkingDir().absoluteFilePath(QStringLiteral("app_state")));
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("studente");
        state.close();
        pgr::User user = pgr::User().findById(1);
        user.setUserName(QStringLiteral("studente"));
        QVERIFY(user.save());
        QVERIFY(Globals::apiManager->userIsLoggedIn());
        m_window.on_sessionChanged();
        QVERIFY(action("actionTotalReset")->isVisible());

        QStringList launched;
        bool overlayShown = false;
        WindowSeams::setLauncher([&](const QString& program, const QStringList& arguments) {
            overlayShown = m_window.waitOverlay() && m_window.waitOverlay()->isVisible() &&
                           m_window.waitOverlay()->kind() == WaitLoadScreenProgress::AppReset;
            launched = QStringList{program} + arguments;
            return true;
        });
        // No cloud state: two questions.
        m_answers.answerNext(QMessageBox::Yes);
        m_answers.answerNext(QMessageBox::Yes);
        action("actionTotalReset")->trigger();
        WindowSeams::setLauncher({});
        QCOMPARE(m_answers.operations(), (QStringList{"askConfirmationToProceed", "askConfirmationToProceed"}));
        m_answers.boxes.clear();
        QVERIFY(overlayShown);
        QCOMPARE(launched, (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-N"),
                                        QStringLiteral("studente")}));
        QVERIFY(!Globals::apiManager->userIsLoggedIn());
        // The database open is the one of "anonymous".
        QCOMPARE(QFileInfo(pgr::DbConfig::getInstance()->getDb().databaseName()).dir().absolutePath(),
                 pgr::ResourceManager().getPagoraUserHome(QStringLiteral("anonymous")).absolutePath());
    }
};

int runChild(char** argv)
{
    // argv: program --child <folder for the export>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QByteArray program(argv[0]);
    char* programArgv[] = {program.data(), nullptr};
    int programArgc = 1;
    const QString files = QString::fromLocal8Bit(argv[2]);
    pgr::test::ScriptedResponder answers;
    int failures = -1;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, &failures, files, argv](MainWindow& window) {
        MenusRoadSteps steps(window, answers, files);
        char* testArgs[] = {argv[0], nullptr};
        failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    };
    // The complete reset quits the program itself: the steps' result decides.
    const int code = pgr::test::runProgramChild(programArgc, programArgv, seams);
    return failures == 0 && code == 0 ? 0 : 1;
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestMenusRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menusRoad()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QTemporaryDir files;
        // The session's umask of a computer whose accounts share their files: the
        // export the user saves has the modes it gives (0640), while the program keeps
        // its own data for the user alone.
        const mode_t session = ::umask(027);
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                                   {QStringLiteral("--child"), files.path()}, root.environment());
        ::umask(session);
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child failed");
        QVERIFY(QFileInfo::exists(files.filePath(QStringLiteral("notes.pgd"))));
        QCOMPARE(pgr::test::modeOf(files.filePath(QStringLiteral("notes.pgd"))), 0640);
        QCOMPARE(pgr::test::modeOf(root.workingDir()), 0700);
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
        QVERIFY(!root.log().contains(kMenusRoadToken));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestMenusRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menusroad.moc"
