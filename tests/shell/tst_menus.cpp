// The main window's menus on stand-in pages: the user-data export and import with
// their failures, the complete reset, the developer entries, the BES option and its
// tutorial, the keyboard, the about boxes and the "Extra" menu, the problem report
// through its hooks and the browser notice.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/user.h"
#include "foundation/dbconfig.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "reader/contentstackview.h"
#include "reader/masterwidget.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/browseralert.h"
#include "shell/configform.h"
#include "shell/infowidget.h"
#include "shell/mainwindow.h"
#include "shell/pagebuilders.h"
#include "shell/problemreport.h"
#include "shell/tutorialform.h"
#include "shell/virtualkeyboard.h"
#include "shell/windowseams.h"
#include "tests/shell/shellfixture.h"
#include "tests/shell/standinpages.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/fulldisk.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "tests/support/userdataseed.h"
#include "userdata/pgdformat.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Stand-ins of every page of the stack; their calls are not looked at.
void registerStandIns()
{
    pgr::test::installStandInPages(nullptr);
}

// Catches what the program opens with the system's handler.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Filled by open(), one entry per opened address in the order of the calls, so an empty list
    // shows that nothing was handed to the desktop.
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices calls this slot by its name, given as the string "open" in
    // openBookFolder(). A rename or another parameter type still compiles, but the address then no
    // longer arrives here.
    void open(const QUrl& url) { urls << url; }
};

// Separators become "-", so one comparison of string lists checks the texts, the order and the
// grouping of a menu together.
QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Gives null when the menu bar holds no menu of that object name. aboutBoxAndExtraMenu() relies on
// the null to show that a window was built without the "Extra" menu.
QMenu* menuNamed(MainWindow& window, const QString& name)
{
    return window.menuBar()->findChild<QMenu*>(name);
}

// Looks the action up by object name, not by its visible text. The callers use the result at once,
// without a check for null, so the names they pass must match those the window sets.
QAction* actionNamed(MainWindow& window, const QString& name)
{
    return window.findChild<QAction*>(name);
}

// The file dialogs and the launcher of the window, scripted.
struct Seams
{
    // The answers are taken from the front, one for each dialog. With the list empty the chooser
    // returns an empty string, which is how a test plays a cancelled dialog.
    QStringList saveAnswers;
    QStringList openAnswers;
    int saveAsked = 0;
    int openAsked = 0;
    // Both choosers add here in the order they are asked, each entry as caption, "|" and filter.
    // Comparing the whole list therefore also checks how many dialogs came up.
    QStringList captions;
    // What the launcher reports back to the window. False plays a program that could not be
    // started, though the attempt is still noted in launched.
    bool launches = true;
    // One list per start, with the program first and its arguments after it.
    QList<QStringList> launched;

    // The three functions keep a pointer to this object, so it must stay where it is and outlive
    // each call the window makes through them. Tests declare it before the window for that reason:
    // locals are destroyed in reverse order.
    Seams()
    {
        WindowSeams::setSaveChooser([this](QWidget*, const QString& caption, const QString& filter) {
            ++saveAsked;
            captions << caption + QLatin1Char('|') + filter;
            return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
        });
        WindowSeams::setOpenChooser([this](QWidget*, const QString& caption, const QString& filter) {
            ++openAsked;
            captions << caption + QLatin1Char('|') + filter;
            return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        });
        WindowSeams::setLauncher([this](const QString& program, const QStringList& arguments) {
            launched << (QStringList{program} + arguments);
            return launches;
        });
    }
    // Empty functions take the scripted ones out again. Left in place they would point into a
    // destroyed object, and fileDialogsStartInTheUsersFolder(), which needs the real dialogs,
    // would get scripted answers instead.
    ~Seams()
    {
        WindowSeams::setSaveChooser({});
        WindowSeams::setOpenChooser({});
        WindowSeams::setLauncher({});
    }
};

// A stand-in of the report form and its sender.
struct StandInReports
{
    int formsOpened = 0;
    // The callbacks the window handed over with the newest form. Each opening overwrites them, so
    // a test that wants an earlier form's callbacks has to use or copy them before the next one
    // opens.
    ProblemReport::FormEvents events;
    QList<ProblemReport::Content> sent;
    // The callbacks of the newest send, overwritten in the same way. A test calls complete() or
    // failed() itself, so a report stays under way for as long as the test wants.
    ProblemReport::SendEvents sending;
    // A guarded pointer, because the window has to delete the sender when the report ends; the
    // tests wait for this to turn null.
    QPointer<QObject> sender;
    int eventLists = 0;

    // Installs a form whose fields give fixed values and a sender that only records. The window
    // sees the same hooks as with a real reports side, while the test decides when the form or the
    // sending says something.
    StandInReports()
    {
        ProblemReport::Hooks hooks;
        hooks.openForm = [this](QWidget* parent, const ProblemReport::FormEvents& formEvents) {
            ++formsOpened;
            events = formEvents;
            ProblemReport::Form form;
            // The form is created hidden and without a size. That it later shows and covers the
            // window is thus the window's own work, which reportSentOrFailed() checks.
            form.widget = new QWidget(parent);
            form.widget->setObjectName(QStringLiteral("standInReportForm"));
            form.text = [] { return QStringLiteral("Il libro non si apre"); };
            form.file = [] { return QStringLiteral("/tmp/shot.png"); };
            form.includeLog = [] { return true; };
            return form;
        };
        hooks.send = [this](const ProblemReport::Content& content, const ProblemReport::SendEvents& sendEvents) {
            sent << content;
            sending = sendEvents;
            // Created without a parent, so nothing deletes it unless the code that receives it
            // from this hook does.
            sender = new QObject;
            return sender.data();
        };
        hooks.showEventList = [this](QWidget*) { ++eventLists; };
        ProblemReport::setHooks(hooks);
    }
    // With empty hooks the program is back to having no reports side, the state
    // reportWithoutTheReportsSide() starts from.
    ~StandInReports() { ProblemReport::setHooks({}); }
};

QByteArray fileBytes(const QString& path)
{
    return pgr::test::readFile(path);
}

// Signing in takes three things that have to agree: the session's ID, the name in the app_state
// file and the name of user 1 in the open database. The last one needs a database, so call this
// before any close(). A QVERIFY that fails here leaves only this helper; the calling test is
// marked as failed but runs on.
void signIn(const QString& name)
{
    Globals::apiManager->session()->setID(QStringLiteral("T-menus-secret"));
    QFile state(pgr::ResourceManager().getPagoraWorkingDir().absoluteFilePath(QStringLiteral("app_state")));
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    state.write(name.toUtf8());
    // Closing writes the buffered name to disk, so that userIsLoggedIn() below cannot meet an
    // empty file.
    state.close();
    pgr::User user = pgr::User().findById(1);
    user.setUserName(name);
    QVERIFY(user.save());
    QVERIFY(Globals::apiManager->userIsLoggedIn());
}

} // namespace

// Each test gets its own user from init(), builds its window on it and drives it through actions,
// slots or hooks. Message boxes are answered by a ScriptedResponder, whose queue must be filled
// before the call that asks. What is set before the window is built, such as the edition or the
// branch, can shape its menus, so the order inside the tests matters.
class TestMenus : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    // One folder for the whole run, not emptied between tests. Files of earlier tests may still
    // lie in it, so a test must use names of its own or overwrite what it reads.
    QTemporaryDir m_files;

    QString path(const QString& name) const { return m_files.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        pgr::test::setupShellGlobals();
    }

    void init()
    {
        // Every test on a fresh user.
        m_user.reset();
        // The old user is gone before the new one is made. With the assignment alone the new one
        // would be constructed first, and the old one's destructor would run after it.
        m_user = std::make_unique<pgr::test::TempUser>();
        registerStandIns();
        // These settings belong to the whole process. A failed check returns from a test at once
        // and skips the lines that put them back, so they are set here before each test and not
        // just at the end of the tests that change them.
        Globals::dvdMode = false;
        Globals::apiManager->setOnline(true);
        MainWindow::setBuildBranchForTests(QStringLiteral("master"));
        pgr::DeveloperMode::getInstance()->setModeEnabled(false);
    }

    void cleanupTestCase() { Globals::dvdMode = false; }

    // ---- Export ------------------------------------------------------------

    void exportSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << QStringLiteral("notes") << QStringLiteral("notes.pgd");
        // The suffix is compared with case: "notes.PGD" does not count as ending in ".pgd", so a
        // second suffix is added and the file becomes "notes.PGD.pgd".
        QTest::newRow("upper-case suffix") << QStringLiteral("notes.PGD") << QStringLiteral("notes.PGD.pgd");
        QTest::newRow("suffix") << QStringLiteral("mine.pgd") << QStringLiteral("mine.pgd");
    }

    void exportSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        pgr::test::seedEveryKind();
        seams.saveAnswers << path(chosen);
        // Goes through the menu action, so the connection from the entry to the export is tested
        // too; most other export tests call exportUserData() directly.
        actionNamed(window, QStringLiteral("actionEsporta"))->trigger();
        QCOMPARE(seams.captions, QStringList{QStringLiteral("Save .PGD ...|PGD (*.pgd);;Tutti i file (*)")});
        QVERIFY(QFileInfo(path(written)).size() > 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    void exportCancelled()
    {
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        // Taken before the call, because the folder may already hold exports of earlier tests;
        // only a change counts, not whether it is empty.
        const QStringList before = QDir(m_files.path()).entryList(QDir::Files);
        QVERIFY(!window.exportUserData());
        QCOMPARE(seams.saveAsked, 1);
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files), before);
        QVERIFY(answers.boxes.isEmpty());
    }

    // The file dialogs run their own event loop, in which the window may go (the
    // program ending): then nothing is written and nothing imported.
    void windowGoneWhileAFileDialogIsOpen()
    {
        pgr::test::seedEveryKind();
        pgr::test::ScriptedResponder answers;
        Seams seams;
        {
            // A first window writes a real export, which the second half of the test offers for
            // import. Without a valid file there, an import that does nothing would prove little.
            MainWindow window;
            seams.saveAnswers << path(QStringLiteral("gone"));
            QVERIFY(window.exportUserData());
        }
        // Makes the data differ from the export just written. Were they still equal, an import
        // that wrongly went through would put back the same content and the comparison at the end
        // would not notice.
        QVERIFY(pgr::Annotation().removeAll(true));
        const QVariantMap before = pgr::test::userDataSnapshot();

        QPointer<MainWindow> window = new MainWindow;
        // Replaces the scripted chooser by one that deletes the window and still returns a usable
        // path. The window code therefore cannot tell from an empty answer that it should stop; it
        // has to notice its own end. The QPointer is captured by reference and turns null with the
        // deletion.
        WindowSeams::setSaveChooser([&window, this](QWidget*, const QString&, const QString&) {
            delete window.data();
            return path(QStringLiteral("gone-again"));
        });
        // The call returns into a method of a window that no longer exists, so after the chooser
        // that method must not touch a member before it has checked.
        QVERIFY(!window->exportUserData());
        QVERIFY(!window);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone-again.pgd"))));

        window = new MainWindow;
        WindowSeams::setOpenChooser([&window, this](QWidget*, const QString&, const QString&) {
            delete window.data();
            return path(QStringLiteral("gone.pgd"));
        });
        answers.answerNext(QMessageBox::Yes);
        window->on_actionImporta_triggered();
        QVERIFY(!window);
        QCOMPARE(pgr::test::userDataSnapshot(), before);
        // Only the question asked before the dialog is on the list: once the window is gone there
        // must be no error box either.
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askImport")});
    }

    // The installed program runs in its own folder (a system folder the user cannot
    // write to): the export's and the import's dialogs open in the user's documents
    // folder instead, or in the home folder when there is none.
    void fileDialogsStartInTheUsersFolder_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder") << false;
    }

    void fileDialogsStartInTheUsersFolder()
    {
        QFETCH(bool, documents);
        const QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Stands before the guard that removes this folder with its content. If the documents
        // folder is not below the home path the test ends here, with nothing created or removed.
        QVERIFY(documentsFolder.startsWith(QDir::homePath()));
        if (documents)
            QVERIFY(QDir().mkpath(documentsFolder));
        else
            QVERIFY(!QFileInfo::exists(documentsFolder));
        const QString expected = QDir(documents ? documentsFolder : QDir::homePath()).absolutePath();
        // Runs on every way out, also when a check below fails. The current directory is read
        // while the guard is created, which is before the test changes it.
        const auto putBack = qScopeGuard([before = QDir::currentPath(), documentsFolder] {
            QDir::setCurrent(before);
            QDir(documentsFolder).removeRecursively();
        });
        // An empty name gives the temporary folder itself. The working directory is then neither
        // the documents nor the home folder, so a dialog that simply opened in the working
        // directory would show the wrong place and fail the comparison.
        QVERIFY(QDir::setCurrent(path(QString())));
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        QString shown;
        // Called while the dialog is open. It notes the folder and rejects the dialog; without the
        // reject the dialog's event loop would go on and the call that opened it would not return.
        const auto look = [&shown](QFileDialog* dialog) {
            QVERIFY(dialog);
            shown = dialog->directory().absolutePath();
            pgr::test::keepPicture(dialog->grab().toImage(), QStringLiteral("menus-file-dialog-start"));
            dialog->reject();
        };
        {
            pgr::test::OnFileDialogShown onShown(look);
            QVERIFY(!window.exportUserData());
            QVERIFY(onShown.shown);
        }
        QCOMPARE(shown, expected);
        // Emptied so that the import's check cannot pass with the folder the export's dialog left
        // here.
        shown.clear();
        {
            pgr::test::OnFileDialogShown onShown(look);
            answers.answerNext(QMessageBox::Yes);
            window.on_actionImporta_triggered();
            QVERIFY(onShown.shown);
        }
        QCOMPARE(shown, expected);
    }

    // A write that fails (the file size limit of the process) or a folder that
    // cannot be written: an error box, and the earlier file byte for byte.
    void exportFailureKeepsTheOlderFile_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("failing write") << false;
        QTest::newRow("read-only folder") << true;
    }

    void exportFailureKeepsTheOlderFile()
    {
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("permissions do not stop the superuser");
        pgr::test::seedEveryKind();
        const QString folder = path(QStringLiteral("older"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/notes.pgd");
        // Short and unlike any export, so that even a partly written file would differ from it.
        const QByteArray older("an older export");
        QVERIFY(pgr::test::writeFile(file, older));
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        seams.saveAnswers << file;
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The limit and the signal handling hold for the whole process, so both earlier values are
        // kept and put back. Only the soft limit is lowered below; a process may raise that again
        // up to the hard limit without special rights.
        const rlimit saved = limit;
        // By default this signal ends the process when a write passes the file size limit.
        // Ignored, it lets the write fail with an error, which is what the export has to handle.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (readOnlyFolder) {
            // Read and execute let the folder be listed and entered, but no file can be created,
            // renamed or removed in it.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            // 64 bytes are enough to stop any real export early. The limit counts for each file
            // the process writes, so seeding the data and building the window come before it.
            limit.rlim_cur = 64;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        // The result is kept and checked only after the limit, the signal and the permissions are
        // back. A QVERIFY here would return on failure and leave all later tests under the 64-byte
        // limit.
        const bool exported = window.exportUserData();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!exported);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("exportFailed")});
        QVERIFY(answers.boxes.first().text.contains(QDir::toNativeSeparators(file)));
        QCOMPARE(fileBytes(file), older);
        // Also shows that no half-written or temporary file stays behind beside the older export.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("notes.pgd")});
    }

    // The disc edition's close saves through the export; once written, the
    // temporary folder goes.
    void discEditionCloseExports()
    {
        // Set before the window is built and put back right after the close, ahead of the checks.
        Globals::dvdMode = true;
        const QString temporary = pgr::ResourceManager().getPagoraTempFolder().absolutePath();
        // Puts a file into the temporary folder, so the folder surely exists and is not empty. Its
        // absence at the end then means that it was removed with its content.
        QVERIFY(pgr::test::writeFile(temporary + QStringLiteral("/kept-until-saved"), "x"));
        pgr::test::ScriptedResponder answers;
        Seams seams;
        seams.saveAnswers << path(QStringLiteral("disc"));
        MainWindow window;
        window.show();
        answers.answerNext(QMessageBox::Yes);
        QVERIFY(window.close());
        Globals::dvdMode = false;
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askSaveBeforeClose")});
        QVERIFY(QFileInfo(path(QStringLiteral("disc.pgd"))).size() > 0);
        QVERIFY(!QFileInfo::exists(temporary));
    }

    // ---- Import -------------------------------------------------------------

    void importRoundTrip()
    {
        pgr::test::seedEveryKind();
        const QVariantMap before = pgr::test::userDataSnapshot();
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        seams.saveAnswers << path(QStringLiteral("round"));
        QVERIFY(window.exportUserData());
        // The data are changed, and the next line checks that they really differ. Only then does
        // the equality at the end prove that the import brought them back.
        QVERIFY(pgr::Annotation().removeAll(true));
        QVERIFY(pgr::test::userDataSnapshot() != before);

        seams.openAnswers << path(QStringLiteral("round.pgd"));
        answers.answerNext(QMessageBox::Yes);
        actionNamed(window, QStringLiteral("actionImporta"))->trigger();
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askImport")});
        const MessageBoxRequest& question = answers.boxes.first();
        QCOMPARE(
            question.text,
            QStringLiteral("Attenzione, caricando un file sovrascriverai il tuo stato corrente.\nVuoi Procedere?"));
        // With No as the default, pressing Enter by habit does not overwrite the user's data.
        QCOMPARE(question.defaultButton, QMessageBox::No);
        QCOMPARE(question.labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        QCOMPARE(seams.captions.last(), QStringLiteral("Apri .PGD ...|PGD (*.pgd);;Tutti i file (*)"));
        QCOMPARE(pgr::test::userDataSnapshot(), before);
    }

    void importAnsweredNoOrCancelled()
    {
        pgr::test::seedEveryKind();
        const QVariantMap before = pgr::test::userDataSnapshot();
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        answers.answerNext(QMessageBox::No);
        // Answered No, the import ends before any file dialog: openAsked stays 0. The second round
        // is answered Yes and reaches the dialog, which is then cancelled because no path was
        // scripted, so the count becomes 1.
        window.on_actionImporta_triggered();
        QCOMPARE(seams.openAsked, 0);
        answers.answerNext(QMessageBox::Yes);
        window.on_actionImporta_triggered();
        QCOMPARE(seams.openAsked, 1);
        QCOMPARE(answers.operations(), (QStringList{"askImport", "askImport"}));
        QCOMPARE(pgr::test::userDataSnapshot(), before);
    }

    void importRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("operation");
        // The three bytes are only a start value: importRefused() overwrites this file with the
        // first half of a real export.
        QTest::newRow("truncated") << QStringLiteral("cut.pgd") << QByteArray("cut") << QStringLiteral("importRefused");
        QTest::newRow("foreign") << QStringLiteral("foreign.pgd") << QByteArray("<html>not an export</html>")
                                 << QStringLiteral("importRefused");
        QTest::newRow("empty") << QStringLiteral("empty.pgd") << QByteArray() << QStringLiteral("importRefused");
        // Small, but its lists nest far deeper than any export.
        QByteArray nested;
        {
            QDataStream s(&nested, QIODevice::WriteOnly);
            s.setVersion(18);
            s << quint32(8) << qint8(0) << quint32(1) << QStringLiteral("annotations");
            // Each level takes 4 + 1 + 4 = 9 bytes, so the 100000 levels make a file of about 900
            // KB. A reader that called itself once per level could run out of stack long before
            // the file's size looked odd.
            for (int level = 0; level < 100000; ++level)
                s << quint32(9) << qint8(0) << quint32(1);
            // The innermost list has a count of 0 where the others have 1, so the nesting closes
            // properly and the data are not simply cut short.
            s << quint32(9) << qint8(0) << quint32(0);
        }
        QTest::newRow("nested") << QStringLiteral("nested.pgd") << nested << QStringLiteral("importRefused");
        QTest::newRow("another name") << QStringLiteral("notes.txt") << QByteArray("x")
                                      << QStringLiteral("importNotPgd");
        // A whole export, but its suffix is not the program's own (case counts).
        QTest::newRow("upper-case suffix")
            << QStringLiteral("whole.PGD") << QByteArray("-") << QStringLiteral("importNotPgd");
        // The bytes "-" tell importRefused() to write nothing, so this file really is missing. The
        // row "upper-case suffix" uses the same mark, and its file is then made by a real export.
        QTest::newRow("cannot open") << QStringLiteral("missing.pgd") << QByteArray("-")
                                     << QStringLiteral("importCannotOpen");
    }

    void importRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, operation);
        pgr::test::seedEveryKind();
        const QVariantMap before = pgr::test::userDataSnapshot();
        // The maps also live as files outside the database, so one of them is compared byte for
        // byte besides the snapshot.
        const QByteArray mapJson =
            fileBytes(pgr::ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json")));
        if (bytes != "-")
            QVERIFY(pgr::test::writeFile(path(name), bytes));
        // A truncated real export, when asked for.
        if (name == QLatin1String("whole.PGD"))
            QVERIFY(pgdFormat::exportToFile(path(name)));
        if (name == QLatin1String("cut.pgd")) {
            QVERIFY(pgdFormat::exportToFile(path(QStringLiteral("whole.pgd"))));
            const QByteArray whole = fileBytes(path(QStringLiteral("whole.pgd")));
            // Half of a valid export begins correctly and breaks off in the middle. That must be
            // found before anything of the user's data is replaced, as the unchanged snapshot
            // shows.
            QVERIFY(pgr::test::writeFile(path(name), whole.left(whole.size() / 2)));
        }
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        seams.openAnswers << path(name);
        answers.answerNext(QMessageBox::Yes);
        window.on_actionImporta_triggered();
        QCOMPARE(answers.operations(), (QStringList{QStringLiteral("askImport"), operation}));
        QVERIFY(answers.boxes.last().text.contains(QDir::toNativeSeparators(path(name))));
        QCOMPARE(pgr::test::userDataSnapshot(), before);
        QCOMPARE(fileBytes(pgr::ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json"))),
                 mapJson);
    }

    // A sound export file that the user's data has no room for (SQLite's page limit;
    // a small disk filled up, where the test may mount one): the user is told there
    // is no room, not that the file is damaged, and the data stay as they were.
    void importWithoutRoom_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("page limit") << "pages";
        QTest::newRow("small disk") << "disk";
    }
    void importWithoutRoom()
    {
        QFETCH(QString, how);
        std::unique_ptr<pgr::test::SmallDisk> disk;
        if (how == QLatin1String("disk")) {
            // Made before the seeding, so the data are written with the small disk already in
            // place. Where no such disk can be had, the row is skipped with the reason and the
            // "page limit" row still covers the case.
            disk = std::make_unique<pgr::test::SmallDisk>(m_user->home(), m_user->name(), 8LL * 1024 * 1024);
            if (!disk->isValid())
                QSKIP(qPrintable(disk->why()));
        }
        // The file holds far more than the user's data now: a few hundred strokes.
        pgr::test::seedEveryKind();
        for (int i = 0; i < 400; ++i) {
            pgr::Annotation pen;
            pen.setAnnotationType(QStringLiteral("pen"));
            pen.setPgrId(QStringLiteral("many-%1").arg(i));
            pen.setVolumeIsbn(pgr::test::UserDataSeed().isbn);
            // 400 strokes of 600 characters make at least 240000 bytes of text. That is well over
            // the 64 * 1024 = 65536 bytes the small disk has left later on.
            pen.setText(QString(600, QLatin1Char('x')));
            QVERIFY(pen.save());
        }
        QVERIFY(pgdFormat::exportToFile(path(QStringLiteral("whole.pgd"))));
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM ZANNOTATION WHERE ZPGRID LIKE 'many-%'")));
        // Deleted rows leave free pages inside the SQLite file, which later inserts use again.
        // Without the VACUUM the import could fit into the space of the deleted strokes and would
        // not run out of room.
        QVERIFY(query.exec(QStringLiteral("VACUUM")));
        const QVariantMap before = pgr::test::userDataSnapshot();
        // Held by pointer so that the limit can be lifted by reset() before the checks, and not
        // only at the end of the test.
        std::unique_ptr<pgr::test::PageLimit> limit;
        if (disk) {
            QVERIFY(disk->leaveFree(64 * 1024));
        } else {
            limit = std::make_unique<pgr::test::PageLimit>(2);
            QVERIFY(limit->isValid());
        }
        pgr::test::ScriptedResponder answers;
        Seams seams;
        MainWindow window;
        seams.openAnswers << path(QStringLiteral("whole.pgd"));
        answers.answerNext(QMessageBox::Yes);
        window.on_actionImporta_triggered();
        // The room is given back before the data are read again, so the comparison with the
        // earlier snapshot does not itself run under the shortage.
        if (disk)
            disk->freeAll();
        limit.reset();
        QCOMPARE(answers.operations(), (QStringList{QStringLiteral("askImport"), QStringLiteral("importNotStored")}));
        const QString text = answers.boxes.last().text;
        QVERIFY2(text.contains(QStringLiteral("Non c'è spazio")) && !text.contains(QStringLiteral("danneggiato o")),
                 qPrintable(text));
        QVERIFY(text.contains(QDir::toNativeSeparators(path(QStringLiteral("whole.pgd")))));
        QCOMPARE(pgr::test::userDataSnapshot(), before);
    }

    // ---- Complete reset --------------------------------------------------------

    void completeResetQuestions_data()
    {
        QTest::addColumn<int>("stateAgeMinutes"); // -1: no cloud state
        QTest::addColumn<QList<int>>("answers");  // 1 yes, 0 cancel
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("resets");
        // A cloud state 10 minutes old counts as recent and needs one question; one of 40 minutes
        // asks a second time, as does none at all. The limit lies somewhere between the two, and
        // these rows do not pin it down.
        QTest::newRow("recent state") << 10 << QList<int>{1} << 1 << true;
        QTest::newRow("old state") << 40 << QList<int>{1, 1} << 2 << true;
        QTest::newRow("no state") << -1 << QList<int>{1, 1} << 2 << true;
        QTest::newRow("cancelled first") << 10 << QList<int>{0} << 1 << false;
        QTest::newRow("cancelled second") << -1 << QList<int>{1, 0} << 2 << false;
    }

    void completeResetQuestions()
    {
        QFETCH(int, stateAgeMinutes);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(bool, resets);
        // Leaves the row's own state as the only one, so that no newer one can decide how many
        // questions are asked.
        for (pgr::StateMeta state : pgr::StateMeta().findAll())
            QVERIFY(state.remove());
        if (stateAgeMinutes >= 0) {
            pgr::StateMeta state;
            state.setPgrId(QStringLiteral("S-%1").arg(stateAgeMinutes));
            state.setTitle(QStringLiteral("Stato"));
            // Counted back from now in seconds: 40 minutes give -60 * 40 = -2400. The time is
            // taken in UTC, so the local time zone does not shift the age.
            state.setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * stateAgeMinutes));
            QVERIFY(state.save());
        }
        signIn(QStringLiteral("studente"));
        pgr::test::ScriptedResponder responder;
        // Queued in the order the boxes will come. Whether the second question was asked at all is
        // seen from the number of boxes below.
        for (int answer : answers)
            responder.answerNext(answer ? QMessageBox::Yes : QMessageBox::Cancel);
        Seams seams;
        MainWindow window;
        QVERIFY(actionNamed(window, QStringLiteral("actionTotalReset"))->isVisible());
        actionNamed(window, QStringLiteral("actionTotalReset"))->trigger();
        QCOMPARE(responder.boxes.size(), questions);
        QCOMPARE(responder.boxes.first().text, UserStrings::CONFIRM_APP_RESET);
        if (questions == 2)
            QCOMPARE(responder.boxes.at(1).text, UserStrings::CONFIRM_APP_RESET_WITHOUT_CLOUD);
        // A cancel at either question must leave all as it was: nothing is started and the user
        // stays signed in.
        if (!resets) {
            QVERIFY(seams.launched.isEmpty());
            QVERIFY(Globals::apiManager->userIsLoggedIn());
            return;
        }
        QCOMPARE(seams.launched.size(), 1);
        // The program starts itself again and passes the user's name after "-N". The name has to
        // be read before the reset, since user 1 is called "anonymous" afterwards.
        QCOMPARE(seams.launched.first(), (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-N"),
                                                      QStringLiteral("studente")}));
        QVERIFY(!Globals::apiManager->userIsLoggedIn());
        QCOMPARE(pgr::User().findById(1).getUserName(), QStringLiteral("anonymous"));
        // After a successful start the overlay stays up and keeps the old window blocked; it is
        // taken away only when the reset cannot go on, as the next test shows.
        QVERIFY(window.waitOverlay());
        QCOMPARE(window.waitOverlay()->kind(), WaitLoadScreenProgress::AppReset);
    }

    void completeResetLauncherFails()
    {
        signIn(QStringLiteral("studente"));
        pgr::test::ScriptedResponder responder;
        Seams seams;
        seams.launches = false;
        MainWindow window;
        // Called directly, which skips the questions, so the box about the failed start is the
        // only one expected.
        window.blockViewAndResetAppForCurrentUser();
        QCOMPARE(seams.launched.size(), 1);
        QCOMPARE(responder.operations(), QStringList{QStringLiteral("resetRestartFailed")});
        QTRY_VERIFY(!window.waitOverlay());
    }

    void completeResetUnderAnotherOverlay()
    {
        signIn(QStringLiteral("studente"));
        pgr::test::ScriptedResponder responder;
        Seams seams;
        MainWindow window;
        // A library sync puts up its own overlay. The reset must give way to it: nothing is
        // started, the user stays signed in and the overlay keeps its kind.
        window.on_syncStarted(true);
        QVERIFY(window.waitOverlay());
        window.blockViewAndResetAppForCurrentUser();
        QVERIFY(seams.launched.isEmpty());
        QVERIFY(Globals::apiManager->userIsLoggedIn());
        QCOMPARE(window.waitOverlay()->kind(), WaitLoadScreenProgress::LibrarySync);
        window.on_syncComplete();
    }

    // Signing out with the deletion of the downloaded books: the user's folder goes
    // once the anonymous user's database is open; when that database cannot be
    // opened (damaged here) the program says so and deletes nothing.
    void signOutDeletingTheBooks_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("anonymous database opens") << false;
        QTest::newRow("anonymous database damaged") << true;
    }
    void signOutDeletingTheBooks()
    {
        QFETCH(bool, damaged);
        const pgr::ResourceManager folders;
        const QString anonymous = folders.getPagoraUserHome(QStringLiteral("anonymous")).absolutePath();
        // The user's own database is opened first, because signIn() renames user 1 in whichever
        // database is open, and the folder read below is that of the current user.
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("studente")));
        signIn(QStringLiteral("studente"));
        const QString home = folders.getPagoraCurrentUserHome().absolutePath();
        QVERIFY(pgr::test::writeFile(home + QStringLiteral("/9788800000001/volume.xml"), "<volume/>"));
        // 4096 bytes without SQLite's file header: the file exists, but SQLite refuses to read it
        // as a database.
        if (damaged)
            QVERIFY(pgr::test::writeFile(anonymous + QStringLiteral("/pagora.sqlite"), QByteArray(4096, '\x5a')));
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.on_resetUserRequest();
        QVERIFY(window.resetUserDialog());
        // The dialog's confirmation is given by calling its slot with the folder to delete. The
        // folder was noted earlier, as the current user changes during the sign-out.
        window.on_resetUserConfirmed(home);
        QVERIFY(!window.resetUserDialog());
        QVERIFY(!Globals::apiManager->userIsLoggedIn());
        // One comparison for both rows: the folder must still exist exactly when the anonymous
        // database was damaged. The user is signed out either way.
        QCOMPARE(QFileInfo::exists(home), damaged);
        if (!damaged) {
            QVERIFY(answers.boxes.isEmpty());
            QCOMPARE(folders.getPagoraCurrentUserHome().absolutePath(), anonymous);
            return;
        }
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("resetUserDatabaseFailed")});
        QVERIFY(answers.boxes.first().text.contains(QDir::toNativeSeparators(home)));
        QVERIFY(QFile::exists(home + QStringLiteral("/9788800000001/volume.xml")));
    }

    // A complete reset that cannot read the user's name (no database open) says
    // so, and neither signs out nor starts the program again.
    void completeResetWithoutAUser()
    {
        signIn(QStringLiteral("studente"));
        pgr::test::ScriptedResponder responder;
        Seams seams;
        MainWindow window;
        // Closed only after the sign-in and the building of the window, so the first thing to miss
        // the database is the reset's look-up of the name.
        pgr::DbConfig::getInstance()->close();
        window.blockViewAndResetAppForCurrentUser();
        QVERIFY(seams.launched.isEmpty());
        QCOMPARE(responder.operations(), QStringList{QStringLiteral("resetNoUser")});
        QVERIFY(Globals::apiManager->userIsLoggedIn());
        QTRY_VERIFY(!window.waitOverlay());
        // The connection is shared by the whole program, so it is opened again before the window
        // is destroyed.
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")));
    }

    // ---- Developer mode, BES, keyboard, about ----------------------------------------

    void developerEntries()
    {
        MainWindow window;
        QMenu* tools = window.toolsMenu();
        // Counting from the entries already there keeps the test independent of how many the menu
        // normally has. It does require the developer entries to come last, because mid(base) is
        // compared below.
        const int base = tools->actions().size();
        QVERIFY(window.developerActions().isEmpty());
        pgr::DeveloperMode::getInstance()->setModeEnabled(true);
        QCOMPARE(tools->actions().size(), base + 4);
        QCOMPARE(actionTexts(tools).mid(base), (QStringList{"Analytics", "Spedizione password md5 al login",
                                                            "Scarica tutti i volume.xml", "Apri Cartella libro"}));
        QAction* md5 = window.developerActions().at(1);
        QVERIFY(md5->isCheckable());
        md5->toggle();
        QVERIFY(pgr::DeveloperMode::getInstance()->isMd5PwdEnabled());
        // Switching the md5 option changes the developer settings while the mode is on; the
        // entries must not be added a second time, nor the checked one be replaced.
        QCOMPARE(tools->actions().size(), base + 4);
        QVERIFY(md5->isChecked());
        // "Apri Cartella libro" without a book does nothing.
        window.developerActions().at(3)->trigger();
        // The event list comes with the reports, through their hook.
        StandInReports reports;
        window.developerActions().at(0)->trigger();
        QCOMPARE(reports.eventLists, 1);
        pgr::DeveloperMode::getInstance()->setModeEnabled(false);
        QCOMPARE(tools->actions().size(), base);
        QVERIFY(window.developerActions().isEmpty());
    }

    // "Apri Cartella libro" opens the current book's folder, and only one inside the
    // user's folder named by a plain ISBN.
    void openBookFolder_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("opened");
        QTest::newRow("plain") << QStringLiteral("9788800000009") << true;
        // Joined to the user's folder, "../9788800000009" would name a folder beside it. The next
        // row's "/etc" would leave it altogether, since QDir::absoluteFilePath() returns an
        // absolute path unchanged.
        QTest::newRow("climbing") << QStringLiteral("../9788800000009") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc") << false;
        QTest::newRow("no book") << QString() << false;
    }

    void openBookFolder()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, opened);
        UrlCatcher catcher;
        // Takes over all "file" addresses, so no file manager opens during the test and the
        // address can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        pgr::Volume volume;
        volume.setIsbn(isbn);
        std::unique_ptr<Book> book;
        if (!isbn.isEmpty())
            book = std::make_unique<Book>(volume, nullptr);
        Globals::library->setCurrentBook(book.get());
        MainWindow window;
        window.openBookFolder();
        // The library holds a plain pointer to a book owned by this test, and the desktop holds
        // one to the catcher. Both are cleared before the first check, because a failing check
        // returns at once and destroys the two objects.
        Globals::library->setCurrentBook(nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (!opened) {
            QVERIFY(catcher.urls.isEmpty());
            return;
        }
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(),
                 QUrl::fromLocalFile(pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(isbn)));
    }

    void besOptionAndTutorial()
    {
        Globals::apiManager->session()->setUserIsBes(false);
        // Setting and session are made to disagree on purpose, so the state of the entry shows
        // which of them the window follows.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("user_is_bes"), QStringLiteral("true"));
        MainWindow window;
        window.resize(1100, 760);
        window.show();
        QAction* bes = actionNamed(window, QStringLiteral("actionUtente_BES"));
        // The session decides, not the setting.
        QVERIFY(!bes->isChecked());
        bes->trigger();
        QVERIFY(bes->isChecked());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("user_is_bes")), QStringLiteral("true"));
        QVERIFY(Globals::apiManager->session()->isUserBES());
        QPointer<QWidget> overlay = window.tutorialOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), QRect(QPoint(0, 0), window.size()));
        QPointer<TutorialForm> tutorial = overlay->findChild<TutorialForm*>();
        QVERIFY(tutorial && tutorial->isVisible());
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("menus_tutorial"));
        window.resize(1300, 900);
        QCOMPARE(overlay->geometry(), QRect(QPoint(0, 0), window.size()));
        // The tutorial is centred anew after the resize, with whole-number division: a form 501
        // wide would stand at (1300 - 501) / 2 = 399.
        QCOMPARE(tutorial->pos(), QPoint((1300 - tutorial->width()) / 2, (900 - tutorial->height()) / 2));
        QTest::mouseClick(tutorial->closeButton(), Qt::LeftButton);
        QVERIFY(!window.tutorialOverlay());
        // The window forgets the overlay at once, but the widgets may be deleted later from the
        // event loop, so their end is waited for and not checked directly.
        QTRY_VERIFY(!overlay && !tutorial);

        bes->trigger();
        QVERIFY(!bes->isChecked());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("user_is_bes")), QStringLiteral("false"));
        QVERIFY(!Globals::apiManager->session()->isUserBES());
        QVERIFY(!window.tutorialOverlay());

        // A session of a BES user checks it.
        Globals::apiManager->session()->setUserIsBes(true);
        window.on_sessionChanged();
        QVERIFY(bes->isChecked());
        // The session outlives this test and init() does not reset its BES mark, so it is put back
        // here.
        Globals::apiManager->session()->setUserIsBes(false);
    }

    // A page's own Ctrl+S (the boards page closes on it) and the tutorial's next
    // key: while the tutorial covers the page, the key is the tutorial's; once it
    // is closed, the page's again.
    void tutorialKeysOverAPage()
    {
        MainWindow window;
        window.resize(1100, 760);
        window.show();
        // Qt delivers shortcuts only in the active window, so the keys below would be lost without
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* close = new QPushButton(window.pageStack()->currentWidget());
        close->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        close->show();
        QSignalSpy closed(close, &QPushButton::clicked);
        QAction* bes = actionNamed(window, QStringLiteral("actionUtente_BES"));
        bes->trigger();
        QPointer<TutorialForm> tutorial = window.tutorialOverlay()->findChild<TutorialForm*>();
        // Sent to the window and not to a chosen widget, so Qt's own shortcut handling decides
        // between the page's button and the tutorial.
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("2"));
        QCOMPARE(closed.count(), 0);
        QTest::mouseClick(tutorial->closeButton(), Qt::LeftButton);
        // The tutorial must really be destroyed before the next key. If its shortcut still existed
        // beside the button's, Qt could treat Ctrl+S as ambiguous and click nothing.
        QTRY_VERIFY(!tutorial);
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(closed.count(), 1);
        // Switches the BES option off again, because the session that carries it is shared with
        // the later tests.
        bes->trigger();
    }

    void keyboardFollowsTheFocus()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy focus(&window, &MainWindow::manageVirtualKeyboardFocus);
        // Never shown and not part of the window: the focus changes are fed in by hand, as the
        // widget that had the focus and the one that gets it.
        QLineEdit edit;
        window.focusChanged(&edit, nullptr);
        QCOMPARE(focus.count(), 0);
        actionNamed(window, QStringLiteral("actionVirtualKeyboard"))->trigger();
        QPointer<VirtualKeyboard> keyboard = window.virtualKeyboard();
        QVERIFY(keyboard && keyboard->isVisible());
        QCOMPARE(keyboard->parentWidget(), &window);
        // The focus moves from the field to a key of the keyboard. The keyboard then takes the
        // field just left as its target, so that typed characters go there and not to the key.
        window.focusChanged(&edit, keyboard->key(0));
        QCOMPARE(focus.count(), 1);
        QCOMPARE(keyboard->target(), &edit);
        keyboard->on_closeButton_clicked();
        // With the keyboard closed a focus change must send no signal, so the count stays at 1.
        window.focusChanged(keyboard->key(0), &edit);
        QCOMPARE(focus.count(), 1);
        // The same keyboard shows again.
        actionNamed(window, QStringLiteral("actionVirtualKeyboard"))->trigger();
        QCOMPARE(window.virtualKeyboard(), keyboard.data());
        QVERIFY(keyboard->isVisible());
    }

    void aboutBoxAndExtraMenu()
    {
        {
            // init() has set the branch to "master", for which the menu is not built.
            MainWindow master;
            QVERIFY(!menuNamed(master, QStringLiteral("menuExtra")));
        }
        Globals::dvdMode = true;
        // The branch alone would now bring the menu, but the disc edition still suppresses it.
        // Both are read for a new window, so they are set before it is built.
        MainWindow::setBuildBranchForTests(QStringLiteral("feature"));
        {
            MainWindow disc;
            QVERIFY(!menuNamed(disc, QStringLiteral("menuExtra")));
        }
        Globals::dvdMode = false;
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        window.resize(1024, 700);
        QMenu* extra = menuNamed(window, QStringLiteral("menuExtra"));
        QVERIFY(extra);
        QCOMPARE(extra->title(), QStringLiteral("Extra"));
        QCOMPARE(actionTexts(extra), (QStringList{"About", "Configs"}));
        QCOMPARE(window.menuBar()->actions().last(), extra->menuAction());

        extra->actions().at(0)->trigger();
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("aboutPagora")});
        QCOMPARE(answers.boxes.first().title, QStringLiteral("About PagoraX"));
        QCOMPARE(answers.boxes.first().parent, &window);

        extra->actions().at(1)->trigger();
        QPointer<ConfigForm> form = window.findChild<ConfigForm*>();
        QVERIFY(form);
        QPointer<QWidget> backdrop = form->parentWidget();
        QCOMPARE(backdrop->geometry(), QRect(QPoint(0, 0), window.size()));
        QCOMPARE(form->pos(), QPoint((1024 - form->width()) / 2, (700 - form->height()) / 2));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!backdrop && !form);

        actionNamed(window, QStringLiteral("pagora_info"))->trigger();
        QPointer<InfoWidget> info;
        // The info box is a window of its own, so it is looked for among the application's
        // top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<InfoWidget*>(top))
                info = found;
        }
        QVERIFY(info && info->isVisible());
        QVERIFY(info->windowFlags() & Qt::Dialog);
        QVERIFY(info->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        QVERIFY(info->label()->text().contains(QStringLiteral("Versione ")));
        info->close();
        QTRY_VERIFY(!info);
    }

    // ---- Problem report ---------------------------------------------------------

    void reportOffline()
    {
        pgr::test::ScriptedResponder answers;
        StandInReports reports;
        // The reports' hooks are in place here, so no opened form means that the connection was
        // checked first and not that the form was lacking.
        Globals::apiManager->setOnline(false);
        MainWindow window;
        window.sendErrorReport();
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("reportOffline")});
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Per poter segnalare un errore devi essere collegato a internet."));
        QCOMPARE(reports.formsOpened, 0);
    }

    void reportWithoutTheReportsSide()
    {
        pgr::test::ScriptedResponder answers;
        MainWindow window;
        // Must be announced before the call. QTest also fails the test if the message does not
        // come, so this line checks the log entry as well as hiding it.
        QTest::ignoreMessage(QtInfoMsg, "problem reports not available yet");
        window.sendErrorReport();
        QVERIFY(!window.reportForm());
        QVERIFY(answers.boxes.isEmpty());
    }

    void reportSentOrFailed_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("sent") << true;
        QTest::newRow("failed") << false;
    }

    void reportSentOrFailed()
    {
        QFETCH(bool, succeeds);
        pgr::test::ScriptedResponder answers;
        StandInReports reports;
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        window.sendErrorReport();
        // The second request while a form is open must not open another one, or the text typed
        // into the first would be covered.
        window.sendErrorReport();
        QCOMPARE(reports.formsOpened, 1);
        QPointer<QWidget> form = window.reportForm();
        QVERIFY(form && !form->isHidden());
        QCOMPARE(form->geometry(), QRect(0, 0, 1000, 700));
        window.resize(1100, 760);
        QCOMPARE(form->size(), QSize(1100, 760));

        // An incomplete report only brings a message; the form stays open so that the user can go
        // on with it.
        reports.events.incomplete();
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("reportIncomplete")});
        QVERIFY(window.reportForm());

        reports.events.sendRequested();
        QCOMPARE(reports.sent.size(), 1);
        QCOMPARE(reports.sent.first().text, QStringLiteral("Il libro non si apre"));
        QCOMPARE(reports.sent.first().file, QStringLiteral("/tmp/shot.png"));
        QVERIFY(reports.sent.first().includeLog);
        QPointer<QObject> sender = reports.sender;
        if (succeeds) {
            reports.sending.complete();
            QCOMPARE(answers.boxes.last().text, QStringLiteral("La tua segnalazione è stata inviata con successo!"));
        } else {
            reports.sending.failed(QStringLiteral("HTTP 500"));
            QCOMPARE(answers.boxes.last().text, QStringLiteral("Invio segnalazione non riuscito. HTTP 500"));
        }
        // Success and failure both close the form and free the sender. The window lets go of the
        // form at once, while the deletion of both is waited for.
        QVERIFY(!window.reportForm());
        QTRY_VERIFY(!form && !sender);
        // The next click opens a new form.
        window.sendErrorReport();
        QCOMPARE(reports.formsOpened, 2);
        reports.events.closeRequested();
        QVERIFY(!window.reportForm());
    }

    // A report that ends after its form was closed and a new one opened leaves the
    // new form, and what the user types in it, alone.
    void reportEndingLateKeepsTheNextForm_data() { reportSentOrFailed_data(); }
    // Uses the rows of reportSentOrFailed_data(), so a column changed there changes this test as
    // well.
    void reportEndingLateKeepsTheNextForm()
    {
        QFETCH(bool, succeeds);
        pgr::test::ScriptedResponder answers;
        StandInReports reports;
        MainWindow window;
        window.sendErrorReport();
        QPointer<QWidget> first = window.reportForm();
        reports.events.sendRequested();
        QPointer<QObject> sender = reports.sender;
        // Copied while the first report is under way, since reports.sending is overwritten at the
        // next send. These callbacks are called after the first form has been closed and a second
        // one opened.
        const ProblemReport::SendEvents sending = reports.sending;
        reports.events.closeRequested();
        QVERIFY(!window.reportForm());
        window.sendErrorReport();
        QCOMPARE(reports.formsOpened, 2);
        QPointer<QWidget> second = window.reportForm();
        QVERIFY(second && second != first);
        if (succeeds)
            sending.complete();
        else
            sending.failed(QStringLiteral("HTTP 500"));
        // The user still learns how the first report ended, with one box, although its form is
        // long closed.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(window.reportForm(), second.data());
        QTRY_VERIFY(!sender && !first);
        QVERIFY(second && !second->isHidden());
        // The new form's own report still ends it.
        reports.events.sendRequested();
        // The second send has replaced the callbacks, so this ends the new form's report and not
        // the first one again.
        reports.sending.complete();
        QVERIFY(!window.reportForm());
        QTRY_VERIFY(!second);
    }

    // ---- Browser notice ------------------------------------------------------------

    void browserNoticeUntilNotWanted()
    {
        // "1" lets the notice appear; ticking the box and closing the notice stores "0" below.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("browser_alert"), QStringLiteral("1"));
        MainWindow window;
        window.resize(1000, 700);
        window.initMasterPage();
        ReadingPage* reading = window.pageOf<PageKind::Reading>();
        QVERIFY(reading);
        // The test emits the page's signal itself, so no HTML content has to be opened and only
        // the window's answer is tested.
        Q_EMIT reading->showBrowserAlert();
        QPointer<BrowserAlert> alert = window.browserAlert();
        QVERIFY(alert && !alert->isHidden());
        QCOMPARE(alert->geometry(), QRect(0, 0, 1000, 700));
        // One notice at a time.
        Q_EMIT reading->showBrowserAlert();
        QCOMPARE(window.findChildren<BrowserAlert*>().size(), 1);
        QTest::mouseClick(alert->closeButton(), Qt::LeftButton);
        QVERIFY(!window.browserAlert());
        // Shown again at the next HTML content, until "Non mostrare più".
        Q_EMIT reading->showBrowserAlert();
        // The first notice was closed, so the guarded pointer is set again to the new one before
        // its box is used.
        alert = window.browserAlert();
        QVERIFY(alert);
        alert->showingBox()->setChecked(true);
        QTest::mouseClick(alert->closeButton(), Qt::LeftButton);
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("browser_alert")), QStringLiteral("0"));
        Q_EMIT reading->showBrowserAlert();
        QVERIFY(!window.browserAlert());
    }

    // HTML content opening in the reading screen's own content stack asks for it
    // too.
    void browserNoticeFromTheReadingScreensContentStack()
    {
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("browser_alert"), QStringLiteral("1"));
        // Must come before initMasterPage(), which builds the page. init() installs the usual
        // builders again for the next test.
        PageBuilders::set<PageKind::Reading>([](QWidget* parent, int) { return new MasterWidget(parent); });
        MainWindow window;
        window.initMasterPage();
        auto* reading = qobject_cast<MasterWidget*>(window.page(PageKind::Reading));
        QVERIFY(reading);
        // The signal comes from the stack inside the page, not from the page, so it reaches the
        // window only if one of the two passes it on or connects to it.
        Q_EMIT reading->contentStack()->showBrowserAlert();
        QVERIFY(window.browserAlert());
    }

    // And in the stand-alone content stack's.
    void browserNoticeFromTheStandAloneContentStack()
    {
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("browser_alert"), QStringLiteral("1"));
        PageBuilders::set<PageKind::ContentStack>([](QWidget* parent, int) { return new ContentStackView(parent); });
        MainWindow window;
        // This page is asked for by its kind, as this test does not call initMasterPage(). The
        // builder has to be registered before.
        QVERIFY(window.initPage(PageKind::ContentStack));
        auto* view = qobject_cast<ContentStackView*>(window.page(PageKind::ContentStack));
        QVERIFY(view);
        Q_EMIT view->contentStack()->showBrowserAlert();
        QVERIFY(window.browserAlert());
    }
};

// Creates the QApplication and runs the private slots. The .moc file must be included below,
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
