// Start-up as a process: the real program's printing options and parser errors,
// and runPagora() in a child process of this test with the machine's answers
// (lsmod, OpenGL, PDF start) scripted, on a private data root.

#include "account/apisettings.h"
#include "account/apiv5manager.h"
#include "analytics/analyticsmanager.h"
#include "docview/plugins/pdflib.h"
#include "foundation/buildsettings.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "library/book.h"
#include "library/booklistmodel.h"
#include "media/mediafilestorage.h"
#include "shell/loghandler.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/sandboxmigrationwindow.h"
#include "shell/startup.h"
#include "tests/analytics/queuefixture.h"
#include "tests/shell/programchild.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinapi.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"
#include "userdata/pgdformat.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLockFile>
#include <QWebEngineProfile>
#include <QFile>
#include <QProcess>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::runProcess;
using pgr::test::QueueFile;

namespace {

// ---- The child side ------------------------------------------------------

// Prints what start-up asks the user, and answers with the box's default.
class PrintingResponder : public pgr::test::ScriptedResponder
{
public:
    QMessageBox::StandardButton answerBox(const MessageBoxRequest& box) override
    {
        std::printf("BOX %s\n", qPrintable(box.operation));
        std::fflush(stdout);
        return ScriptedResponder::answerBox(box);
    }
    // The crash report's question: "No", or as PGR_TEST_CRASH_ANSWER says, with a
    // description typed first.
    std::optional<DialogAnswer> answerDialog(const DialogRequest& dialog) override
    {
        std::printf("DIALOG %s|%s|%s\n", qPrintable(dialog.title), qPrintable(dialog.message),
                    qPrintable(dialog.options.join(QLatin1Char('|'))));
        std::fflush(stdout);
        if (dialog.kind != QLatin1String("ErrorFormDialog"))
            return ScriptedResponder::answerDialog(dialog);
        DialogAnswer answer;
        answer.button = qEnvironmentVariableIsSet("PGR_TEST_CRASH_ANSWER")
                            ? QString::fromLocal8Bit(qgetenv("PGR_TEST_CRASH_ANSWER"))
                            : QStringLiteral("No");
        answer.texts = QStringList{QStringLiteral("Si è chiuso mentre leggevo")};
        return answer;
    }
};

// Reports the data-folder notice when it is shown.
class NoticeWatcher : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<SandboxMigrationWindow*>(object)) {
            std::printf("NOTICE shown\n");
            std::fflush(stdout);
        }
        return false;
    }
};

int runChild(int argc, char** argv)
{
    // argv: program --child <scenario> [program arguments...]
    const QByteArray scenario = argv[2];
    if (scenario == "agent") {
        QApplication app(argc, argv);
        std::printf("%s\n%s\n", qPrintable(webEngineDefaultUserAgent()),
                    qPrintable(QWebEngineProfile::defaultProfile()->httpUserAgent()));
        return 0;
    }
    if (scenario == "segv") {
        // Only the handler, as start-up installs it, then a fault.
        prepareCrashMarker(QString::fromLocal8Bit(argv[3]));
        installSignalHandler();
        std::raise(SIGSEGV);
        return 3;
    }

    if (scenario == "import-ended") {
        // The user "anonymous" with a concept map and a clip picture imports a file
        // of other ones; the process is ended once the file's pictures are written,
        // before the import commits (a user ending a window that looks frozen).
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
        QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
        if (!pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")))
            return 2;
        const pgr::ResourceManager folders;
        pgr::Map map;
        map.setPgrId(QStringLiteral("M1"));
        map.setTitle(QStringLiteral("La mia mappa"));
        QDir().mkpath(folders.getMapsDir().absoluteFilePath(QStringLiteral("M1")));
        QFile json(folders.getMapsDir().absoluteFilePath(QStringLiteral("M1/map.json")));
        QFile clip(folders.getClipDir().absoluteFilePath(QStringLiteral("C1.png")));
        if (!map.save() || !json.open(QIODevice::WriteOnly) || json.write("the user's map") < 0 ||
            !clip.open(QIODevice::WriteOnly) || clip.write("the user's clip") < 0)
            return 3;
        json.close();
        clip.close();
        const QVariantMap content{
            {QStringLiteral("pagoraVersion"), getPackageVersion()},
            {QStringLiteral("maps"),
             QVariantList{QVariantMap{{"id", "M1"},
                                      {"content", QVariantMap{{"mapProps", QVariantMap{{"mapName", "Dal file"}}}}}}}},
            {QStringLiteral("clippings"), QVariantList{QVariantMap{{"pgrId", "C1"}, {"data", QByteArray("file")}}}}};
        QBuffer file;
        file.open(QIODevice::ReadWrite);
        {
            QDataStream stream(&file);
            stream.setVersion(pgdFormat::streamVersion);
            stream << QVariant(content);
        }
        file.seek(0);
        pgdFormat::setStepWatcher([](pgdFormat::Step step) {
            if (step == pgdFormat::Step::PicturesWritten)
                ::kill(::getpid(), SIGKILL);
        });
        pgdFormat(&file).readAll();
        return 4;
    }

    std::vector<char*> args{argv[0]};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    int childArgc = int(args.size());
    args.push_back(nullptr);

    PrintingResponder responder;
    NoticeWatcher watcher;
    StartupSeams seams;
    seams.lsmod = [] {
        LsmodResult result;
        result.output = qgetenv("PGR_TEST_LSMOD");
        return result;
    };
    seams.probeGl = [] {
        GlSupport gl;
        const QByteArray wanted = qgetenv("PGR_TEST_GL");
        gl.checked = !wanted.isEmpty();
        gl.openGl21 = wanted == "2.1";
        gl.description = QString::fromLatin1(wanted);
        return gl;
    };
    seams.startPdf = [] {
        if (qEnvironmentVariableIsSet("PGR_TEST_PDF_FAIL"))
            throw pgr::pdflib::Error(pgr::pdflib::StatusUnknown, QStringLiteral("the engine is missing"));
    };
    // The report of a damaged queue may have its answer before the window shows (the
    // start-up's own waits run the event loop): it is watched from the moment the API
    // is made, and the run ends at whichever of the two comes last.
    static bool reportAnswered = false;
    static QPointer<MainWindow> shownWindow;
    if (scenario == "analytics-events") {
        seams.analyticsUrl = [] { return QString::fromLocal8Bit(qgetenv("PGR_TEST_ANALYTICS_ROOT")); };
        seams.apiSettings = [] {
            ApiSettings settings = ApiSettings::fromBuild();
            const QUrl root(QString::fromLocal8Bit(qgetenv("PGR_TEST_API_ROOT")));
            settings.mainRoot = root;
            settings.fastRoot = root;
            settings.pingUrl = root.resolved(QUrl(QStringLiteral("ping")));
            return settings;
        };
    }
    if (scenario == "report-close") {
        // The report service is the parent's stand-in.
        seams.apiSettings = [] {
            ApiSettings settings = ApiSettings::fromBuild();
            const QUrl root(QString::fromLocal8Bit(qgetenv("PGR_TEST_API_ROOT")));
            settings.mainRoot = root;
            settings.fastRoot = root;
            settings.pingUrl = root.resolved(QUrl(QStringLiteral("ping")));
            return settings;
        };
    }
    if (scenario == "analytics-damage") {
        // The API (and the report service behind it) is the parent's stand-in.
        seams.apiSettings = [] {
            static const bool watching = [] {
                QObject::connect(pgr::NAMSingleton::getInstance()->get(), &QNetworkAccessManager::finished, qApp,
                                 [](QNetworkReply* reply) {
                                     if (!reply->url().path().contains(QLatin1String("/report/")))
                                         return;
                                     std::printf("REPORT %d\n", int(reply->error()));
                                     std::fflush(stdout);
                                     reportAnswered = true;
                                     if (shownWindow)
                                         QTimer::singleShot(0, shownWindow.data(), &QWidget::close);
                                 });
                return true;
            }();
            Q_UNUSED(watching);
            ApiSettings settings = ApiSettings::fromBuild();
            const QUrl root(QString::fromLocal8Bit(qgetenv("PGR_TEST_API_ROOT")));
            settings.mainRoot = root;
            settings.fastRoot = root;
            settings.pingUrl = root.resolved(QUrl(QStringLiteral("ping")));
            return settings;
        };
    }
    // Whether the program runs as root, as the test tells it (else as the machine says).
    if (qEnvironmentVariableIsSet("PGR_TEST_AS_ROOT"))
        seams.runningAsRoot = [] { return qgetenv("PGR_TEST_AS_ROOT") == "1"; };
    seams.windowShown = [scenario](MainWindow& window) {
        if (scenario == "web-view") {
            // The web engine's switch as start-up left it, then a web view's first page.
            std::printf("SANDBOX %s\n", qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
                                            ? qgetenv("QTWEBENGINE_DISABLE_SANDBOX").constData()
                                            : "unset");
            std::fflush(stdout);
            if (qgetenv("PGR_TEST_AS_ROOT") == "0") {
                QTimer::singleShot(0, &window, &QWidget::close);
                return;
            }
            auto* view = new QWebEngineView(&window);
            QObject::connect(view, &QWebEngineView::loadFinished, &window, [&window](bool ok) {
                std::printf("WEBVIEW %s\n", ok ? "loaded" : "failed");
                std::fflush(stdout);
                QTimer::singleShot(0, &window, &QWidget::close);
            });
            view->setHtml(QStringLiteral("<p>pagina</p>"));
            QTimer::singleShot(60000, &window, &QWidget::close);
            return;
        }
        if (scenario == "analytics-damage") {
            // Ends once the report of the damaged queue has its answer.
            shownWindow = &window;
            if (reportAnswered)
                QTimer::singleShot(0, &window, &QWidget::close);
            // A report that never comes ends the run all the same (and the test fails).
            QTimer::singleShot(60000, &window, &QWidget::close);
            return;
        }
        if (scenario == "analytics-events") {
            // The window closes once the configuration has been answered either way;
            // the parent holds that answer until it reads READY.
            analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
            const auto close = [&window] { QTimer::singleShot(0, &window, &QWidget::close); };
            QObject::connect(manager, &analytics::AnalyticsManager::configFailed, &window, close);
            QObject::connect(manager, &analytics::AnalyticsManager::configUpdated, &window, close);
            QTimer::singleShot(60000, &window, &QWidget::close);
            std::printf("READY\n");
            std::fflush(stdout);
            return;
        }
        if (scenario == "hold") {
            // Stays open until the parent writes a line.
            std::printf("READY\n");
            std::fflush(stdout);
            auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &window);
            QObject::connect(input, &QSocketNotifier::activated, &window, &QWidget::close);
            QTimer::singleShot(120000, &window, &QWidget::close);
            return;
        }
        if (scenario == "copies" || scenario == "copies-segv") {
            // Copies of a media file as the players make them: the storage's, a
            // player's own, and an audio copy under a reserved name.
            const QString source = QString::fromLocal8Bit(qgetenv("PGR_TEST_MEDIA_SOURCE"));
            const QString audio = pgr::media::reserveAudioCopyName();
            pgr::media::copyMediaFile(source, audio);
            for (const QString& copy : {Globals::mediaFiles->setupTemporaryFile(source, QStringLiteral(".mp4")),
                                        pgr::media::temporaryCopy(source, QStringLiteral(".mp4")), audio})
                std::printf("COPY %s\n", qPrintable(copy));
            std::fflush(stdout);
            if (scenario == "copies-segv")
                std::raise(SIGSEGV);
            QTimer::singleShot(0, &window, &QWidget::close);
            return;
        }
        if (scenario == "qt-texts") {
            // The text of the button that cancels Qt's own dialogs.
            std::printf("CANCEL %s\n", qPrintable(QCoreApplication::translate("QPlatformTheme", "Cancel")));
            std::fflush(stdout);
            QTimer::singleShot(0, &window, &QWidget::close);
            return;
        }
        if (scenario == "throw")
            throw std::runtime_error("thrown after the window");
        if (scenario == "segv-window") {
            std::raise(SIGSEGV);
            return;
        }
        std::printf("TITLE %s\n", qPrintable(window.windowTitle()));
        QStringList pages;
        for (int i = 0; i < window.pageStack()->count(); ++i)
            pages << window.pageStack()->widget(i)->objectName();
        std::printf("PAGES %s\n", qPrintable(pages.join(QLatin1Char(','))));
        if (auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf))) {
            QStringList isbns;
            for (int row = 0; row < shelf->getModel()->rowCount(); ++row)
                isbns << shelf->getModel()->index(row, 0).data(BookListModel::BookRole).value<Book*>()->isbn();
            std::printf("BOOKS %s\n", qPrintable(isbns.join(QLatin1Char(','))));
        }
        std::fflush(stdout);
        QTimer::singleShot(0, &window, &QWidget::close);
    };
    // The notice is shown long before the window: watch from the application's start.
    static NoticeWatcher* noticeWatcher = &watcher;
    qAddPreRoutine([] { QCoreApplication::instance()->installEventFilter(noticeWatcher); });
    return runPagora(childArgc, args.data(), seams);
}

// ---- The parent side -----------------------------------------------------

ChildRun startChild(const ChildRoot& root, const QString& scenario, const QStringList& arguments = {})
{
    return runProcess(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), scenario} + arguments,
                      root.environment());
}

ChildRun startProgram(const QStringList& arguments)
{
    ChildRoot root;
    return runProcess(QStringLiteral(PGR_PROGRAM), arguments, root.environment());
}

// Runs a child while this process's stand-ins answer it.
ChildRun startChildServing(const ChildRoot& root, const QString& scenario)
{
    return pgr::test::runProcessServing(QCoreApplication::applicationFilePath(),
                                        QStringList{QStringLiteral("--child"), scenario}, root.environment(), 120000);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int countLines(const QString& log, const QString& text)
{
    int count = 0;
    for (const QString& line : log.split(QLatin1Char('\n')))
        count += line.contains(text) ? 1 : 0;
    return count;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void help()
    {
        const ChildRun run = startProgram({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        // The version notes vary with the machine; what follows them is fixed.
        const QString tail = QString::number(pgr::pdflib::getVersion()) + QStringLiteral(
                                                                              "\n"
                                                                              "Usage: pgr [OPTIONS]\n"
                                                                              "\n"
                                                                              " -b, --git-branch  display git branch\n"
                                                                              " -c, --git-commit  display git commit\n"
                                                                              " -h, --help        display help message\n"
                                                                              " -u, --api-url     display api url\n"
                                                                              " -v, --version     display version\n"
                                                                              " -B, --bes-user    run as BES user\n"
                                                                              " -I, --inspector   activate web inspector on "
                                                                              "(none|maps|toc|resources|browser|chapters|"
                                                                              "thumbnails|media-navigator)\n"
                                                                              " -U, --set-api-url set api url\n"
                                                                              " -V, --verbose     logs on stardard output\n"
                                                                              "\n");
        // The program knows its web engine's user agent, this test does not: that
        // value aside, the output is exactly the notes, the PDF library's version and
        // the usage text.
        static const QRegularExpression engineAgent(QStringLiteral("(  WebEngineUserAgent: )(Mozilla/5\\.0 [^\n]+)\n"));
        const QRegularExpressionMatch agent = engineAgent.match(run.out);
        QVERIFY2(agent.hasMatch(), qPrintable(run.out));
        QString output = run.out;
        output.replace(agent.capturedStart(2), agent.capturedLength(2), QString());
        QCOMPARE(output, getVersionNotes() + tail);
        QVERIFY(run.out.startsWith(QStringLiteral("PagoraX ") + getPackageVersion()));
    }

    void webEngineAgentWithoutTheEngine()
    {
        ChildRoot root;
        const ChildRun run = startChild(root, QStringLiteral("agent"));
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 2 && !lines.at(0).isEmpty(), qPrintable(run.out));
        QCOMPARE(lines.at(0), lines.at(1));
    }

    void printingOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::newRow("branch") << QStringList{"-b"} << QStringLiteral(PGR_GIT_BRANCH "\n");
        QTest::newRow("branch before commit") << QStringList{"-b", "-c"} << QStringLiteral(PGR_GIT_BRANCH "\n");
        QTest::newRow("commit") << QStringList{"--git-commit"} << QStringLiteral(PGR_GIT_COMMIT "\n");
        QTest::newRow("version") << QStringList{"-v"} << getPackageVersion() + QLatin1Char('\n');
        QTest::newRow("api url") << QStringList{"-u"} << QStringLiteral(PGR_API_URL "\n");
        QTest::newRow("version before branch") << QStringList{"-c", "-v"} << getPackageVersion() + QLatin1Char('\n');
    }
    void printingOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        const ChildRun run = startProgram(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, output);
    }

    void parserErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{"--nonsense"} << QStringLiteral("PagoraX: Unknown option 'nonsense'.\n");
        QTest::newRow("no level") << QStringList{"-L"} << QStringLiteral("PagoraX: Missing value after '-L'.\n");
    }
    void parserErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ChildRun run = startProgram(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, message);
        QVERIFY(run.out.isEmpty());
    }

    void normalRunAndLog()
    {
        ChildRoot root;
        root.write(QStringLiteral("metadata.json"), "{\"books\": []}");
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        const ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("--startcdpath"), QStringLiteral("x")});
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("TITLE PagoraX ") + getPackageVersion() + QLatin1Char('\n')),
                 qPrintable(run.out));
        const QString log = root.log();
        // The arguments line carries no source context.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[Info\\] "
                                                   ":0 - App Arguments QList\\(\""),
                                    QRegularExpression::MultilineOption)
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("[Info] :0 - PagoraX ") + getPackageVersion()));
        QVERIFY(!log.contains(QStringLiteral("[Debug]")));
        QVERIFY(log.contains(QStringLiteral("MACHINE ID: ")));
        // A metadata cache without publication times is dropped.
        QVERIFY(!QFile::exists(root.workingDir() + QStringLiteral("/metadata.json")));
        QVERIFY(!run.out.contains(QStringLiteral("BOX")));
        // Offline on a first start: only the bookshelf, showing the book placed by hand.
        QVERIFY2(run.out.contains(QStringLiteral("PAGES QmlBookshelf\n")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("BOOKS ") + pgr::test::SampleBookFacts::isbn() + QLatin1Char('\n')),
                 qPrintable(run.out));
        QVERIFY2(!log.contains(QStringLiteral("qrc:/qml/")), qPrintable(log));
        QVERIFY2(!run.err.contains(QStringLiteral("qrc:/qml/")), qPrintable(run.err));
        // The headless scene graph is chosen before the panels make the first Qt Quick view.
        QVERIFY2(!log.contains(QStringLiteral("Scenegraph already initialized")), qPrintable(log));
    }

    // Qt's own dialogs speak the system's language: Italian on an Italian desktop.
    void qtDialogsInTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Italian") << QStringLiteral("it_IT.UTF-8") << QStringLiteral("Annulla");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("Cancel");
    }
    void qtDialogsInTheSystemLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        ChildRoot root;
        QProcessEnvironment environment = root.environment();
        environment.insert(QStringLiteral("LC_ALL"), language);
        const ChildRun run = runProcess(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--child"), QStringLiteral("qt-texts")}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("CANCEL ") + cancel + QLatin1Char('\n')), qPrintable(run.out));
    }

    void logLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("info");
        QTest::newRow("debug") << QStringLiteral("debug") << true << true;
        QTest::newRow("DEBUG leaves the default") << QStringLiteral("DEBUG") << false << true;
        QTest::newRow("0 leaves the default") << QStringLiteral("0") << false << true;
        QTest::newRow("warning") << QStringLiteral("warning") << false << false;
    }
    void logLevels()
    {
        QFETCH(QString, level);
        QFETCH(bool, debug);
        QFETCH(bool, info);
        ChildRoot root;
        const ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("-L"), level});
        QCOMPARE(run.exitCode, 0);
        const QString log = root.log();
        QCOMPARE(log.contains(QStringLiteral("[Debug]")), debug);
        QCOMPARE(log.contains(QStringLiteral("[Info]")), info);
    }

    // The program's lines belong to one category per library ("pgr.shell",
    // "pgr.reader", ...): QT_LOGGING_RULES switches their debug lines off in a run
    // at the debug level, in the log file and on the console alike, and leaves the
    // other levels.
    void loggingRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("the program's debug lines off") << QStringLiteral("pgr.*.debug=false") << false;
    }
    void loggingRules()
    {
        QFETCH(QString, rules);
        QFETCH(bool, debug);
        ChildRoot root;
        if (!rules.isEmpty())
            root.extra.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        const ChildRun run = startChild(root, QStringLiteral("close"),
                                        {QStringLiteral("-L"), QStringLiteral("debug"), QStringLiteral("-V")});
        QCOMPARE(run.exitCode, 0);
        const QString log = root.log();
        QVERIFY2(log.contains(QStringLiteral("[Info]")), qPrintable(log));
        QVERIFY2(run.out.contains(QStringLiteral("[Info]")), qPrintable(run.out));
        QVERIFY2(log.contains(QStringLiteral("[Debug]")) == debug, qPrintable(log));
        QVERIFY2(run.out.contains(QStringLiteral("[Debug]")) == debug, qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("[Debug]")) == false, qPrintable(run.err));
    }

    void verboseWithUnwritableLog()
    {
        ChildRoot root;
        // The log file's place is taken by a folder: it cannot be opened.
        QVERIFY(QDir().mkpath(root.logPath()));
        const ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("-V")});
        QCOMPARE(run.exitCode, 0);
        // Each log line (a message may hold line breaks) is followed by the notice.
        QString out = run.out;
        out.remove(QRegularExpression(QStringLiteral("^(TITLE|PAGES|BOOKS) [^\\n]*\\n"), QRegularExpression::MultilineOption));
        const QStringList entries = out.split(QStringLiteral("cannot write to debug file\n"));
        QVERIFY(entries.size() > 10);
        QVERIFY2(entries.last().isEmpty(), qPrintable(entries.last()));
        static const QRegularExpression header(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d [^\\]]+\\] \\[\\w+\\] "),
                                               QRegularExpression::MultilineOption);
        for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
            const QString& entry = entries.at(i);
            QVERIFY2(entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char('\n')), qPrintable(entry));
            QCOMPARE(entry.count(header), 1);
        }
    }

    // Under a home folder any account of the computer may list (0755), and whatever the
    // session's umask, what the program keeps is the user's alone: the working folder,
    // the settings folder and what is in them ("app_state", "settings.json" with the
    // device id, the log, the user's folder), those an earlier version left readable
    // to all as well.
    void dataIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("earlier"); // the folders and files of an earlier version
        QTest::newRow("first start") << false;
        QTest::newRow("after an earlier version") << true;
    }
    void dataIsTheUsersAlone()
    {
        QFETCH(bool, earlier);
        const mode_t umask = ::umask(022);
        auto restore = qScopeGuard([umask] { ::umask(umask); });
        ChildRoot root;
        const auto readableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther;
        for (const char* folder : {"", "/home", "/data"})
            QVERIFY(QFile::setPermissions(root.path() + QLatin1String(folder), readableByAll));
        const QString settings = root.path() + QStringLiteral("/data/Orvessa/Settings");
        if (earlier) {
            root.write(QStringLiteral("app_state"), "anonymous");
            root.write(QStringLiteral("anconf.json"), "{}");
            root.write(QStringLiteral("YW5vbnltb3Vz/notes.txt"), "the user's");
            QVERIFY(QDir().mkpath(settings));
            QFile file(settings + QStringLiteral("/settings.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"machineID\": \"a0b1\"}");
            file.close();
            QCOMPARE(pgr::test::modeOf(root.workingDir()) & 077, 055);
            QCOMPARE(pgr::test::modeOf(settings + QStringLiteral("/settings.json")) & 077, 044);
        }
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(settings + QStringLiteral("/settings.json")));
        QVERIFY(QFileInfo::exists(root.logPath()));
        QVERIFY(QFileInfo::exists(root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite")));
        // What an earlier version left deeper keeps its mode, behind a folder of the
        // user alone; everything else, and all this run wrote, is the user's alone.
        const QString deeper = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/notes.txt");
        if (earlier) {
            QCOMPARE(pgr::test::modeOf(deeper) & 077, 044);
            QCOMPARE(pgr::test::modeOf(QFileInfo(deeper).path()), 0700);
        }
        for (const QString& folder : {root.workingDir(), settings}) {
            QCOMPARE(pgr::test::modeOf(folder), 0700);
            for (const QString& entry : pgr::test::entriesBelow(folder)) {
                const QString path = folder + QLatin1Char('/') + entry;
                if (QFileInfo(path).isSymLink() || path == deeper)
                    continue;
                QVERIFY2((pgr::test::modeOf(path) & 077) == 0,
                         qPrintable(QStringLiteral("%1 %2").arg(path).arg(pgr::test::modeOf(path), 0, 8)));
            }
        }
    }

    void settingsAndCaches()
    {
        ChildRoot root;
        root.write(QStringLiteral("metadata.json"), "not json, but it names publish_timestamp");
        ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("-I"), QStringLiteral("maps"),
                                                                  QStringLiteral("-B")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(root.log().contains(QStringLiteral("[Info] :0 - App Arguments")));
        QVERIFY(QFile::exists(root.workingDir() + QStringLiteral("/metadata.json")));
        const QString database = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite");
        QCOMPARE(setting(database, QStringLiteral("inspector")), QStringLiteral("maps"));
        QCOMPARE(setting(database, QStringLiteral("user_is_bes")), QStringLiteral("true"));
        QCOMPARE(setting(database, QStringLiteral("pagoraVersion")), getPackageVersion());

        run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(setting(database, QStringLiteral("inspector")), QStringLiteral("none"));
        QCOMPARE(setting(database, QStringLiteral("user_is_bes")), QStringLiteral("true"));
    }

    // A user who never signs in (no "app_state") has each start record a new
    // installation. When that event is enough for an upload (a cached configuration
    // that sends from the first waiting event, or a queue whose oldest event is past
    // its life) the start still reaches the bookshelf, the first time and the next.
    void neverSignedInStartsWithAnUploadDue_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<qint64>("oldestAge"); // seconds; 0: no queue before the first start
        QTest::newRow("cached configuration sending at once")
            << QByteArray(R"({"analytics": "true", "cache_min_events": 1, "categories": ["Base", "Analytics"]})")
            << qint64(0);
        QTest::newRow("default configuration, an event past its life") << QByteArray() << qint64(3 * 24 * 3600);
    }
    void neverSignedInStartsWithAnUploadDue()
    {
        QFETCH(QByteArray, config);
        QFETCH(qint64, oldestAge);
        ChildRoot root;
        if (!config.isEmpty())
            root.write(QStringLiteral("anconf.json"), config);
        if (oldestAge > 0) {
            const QString queuePath = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/andb.sqlite");
            QVERIFY(QDir().mkpath(QFileInfo(queuePath).path()));
            QueueFile queue(queuePath);
            QVERIFY(queue.makeQueue());
            QVERIFY(queue.exec({QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                               "('Base','StartApp','{}',%1)")
                                    .arg(QDateTime::currentSecsSinceEpoch() - oldestAge)}));
        }
        for (int start = 1; start <= 2; ++start) {
            const ChildRun run = startChild(root, QStringLiteral("close"));
            QVERIFY2(run.exitCode == 0,
                     qPrintable(QStringLiteral("start %1: exit %2\n%3").arg(start).arg(run.exitCode).arg(run.out)));
            QVERIFY2(run.out.contains(QStringLiteral("PAGES QmlBookshelf\n")), qPrintable(run.out));
            QVERIFY(!QFile::exists(root.workingDir() + QStringLiteral("/app_state")));
        }
    }

    // A damaged "app_state" whose name cannot be a user's folder, and a metadata
    // cache too large to read: the start goes on as the anonymous user, the cache
    // is dropped.
    void damagedFilesOfTheWorkingFolder()
    {
        ChildRoot root;
        root.write(QStringLiteral("app_state"), QByteArray(300, 'z'));
        QByteArray metadata = "{\"books\": [{\"publish_timestamp\": 1, \"title\": \"";
        metadata += QByteArray(int(ApiV5Manager::maximumMetadataCacheSize), 't');
        metadata += "\"}], \"timestamp\": 5}";
        root.write(QStringLiteral("metadata.json"), metadata);
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains(QStringLiteral("BOX")), qPrintable(run.out));
        QVERIFY(QFile::exists(root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite")));
        QVERIFY(!QFile::exists(root.workingDir() + QStringLiteral("/metadata.json")));
    }

    // A start after an import ended half-way: the folders and pictures it had
    // changed before its commit are the user's again, and the log says so.
    void importEndedHalfWayIsUndone()
    {
        ChildRoot root;
        const ChildRun ended = startChild(root, QStringLiteral("import-ended"));
        QCOMPARE(ended.exitStatus, QProcess::CrashExit);
        const QString user = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz");
        QVERIFY(!QDir(user).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("before-import"))
                     .isEmpty());
        QCOMPARE(fileBytes(user + QStringLiteral("/clips/C1.png")), QByteArray("file"));

        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fileBytes(user + QStringLiteral("/maps/M1/map.json")), QByteArray("the user's map"));
        QCOMPARE(fileBytes(user + QStringLiteral("/clips/C1.png")), QByteArray("the user's clip"));
        QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("import")),
                 QStringList());
        QCOMPARE(countLines(root.log(), QStringLiteral("import cut short before its commit was undone")), 1);
    }

    void resetUser()
    {
        ChildRoot root;
        for (const char* name : {"app_state", "metadata.json", "anconf.json"})
            root.write(QLatin1String(name), "mario");
        root.write(QStringLiteral("debuglog.txt"), "[old] a line of the previous run\n");
        // mario's folder is the Base64 form of the name.
        root.write(QStringLiteral("bWFyaW8=/pagora.sqlite"), "data");
        const ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("--reset-user"),
                                                                         QStringLiteral("mario")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFileInfo::exists(root.workingDir() + QStringLiteral("/bWFyaW8=")));
        for (const char* name : {"app_state", "metadata.json", "anconf.json"})
            QVERIFY2(!QFile::exists(root.workingDir() + QLatin1Char('/') + QLatin1String(name)), name);
        const QString log = root.log();
        QVERIFY(!log.contains(QStringLiteral("previous run")));
        QVERIFY(log.startsWith(QLatin1Char('[')));
        QVERIFY(!run.out.contains(QStringLiteral("BOX")));
    }

    // The run that starts a complete reset holds the working folder until its window
    // and web engine are gone: the reset run waits for it, then deletes the user's
    // folder, rather than telling the user the program is already open.
    void resetWaitsForTheRunThatStartedIt()
    {
        ChildRoot root;
        root.write(QStringLiteral("bWFyaW8=/pagora.sqlite"), "data");
        QLockFile predecessor(root.workingDir() + QStringLiteral("/pagorax.lock"));
        QVERIFY(predecessor.tryLock(0));
        QProcess reset;
        reset.setProcessEnvironment(root.environment());
        QByteArray err;
        connect(&reset, &QProcess::readyReadStandardError, this, [&] { err += reset.readAllStandardError(); });
        reset.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("close"),
                                                              QStringLiteral("--reset-user"), QStringLiteral("mario")});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return err.contains("waiting for the previous run to end") || reset.state() == QProcess::NotRunning;
            },
            120000));
        // The run that started the reset ends now.
        predecessor.unlock();
        QVERIFY(reset.state() == QProcess::NotRunning || reset.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(reset.readAllStandardOutput());
        QCOMPARE(reset.exitCode(), 0);
        QVERIFY2(!out.contains(QStringLiteral("BOX")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("TITLE")), qPrintable(out));
        QVERIFY(!QFileInfo::exists(root.workingDir() + QStringLiteral("/bWFyaW8=")));
    }

    void dataFolderMigration()
    {
        ChildRoot root;
        // The earlier installation's folder, two levels above the working folder.
        const QString earlier = root.path() + QStringLiteral("/data/noValt/PagoraX");
        QVERIFY(QDir().mkpath(earlier));
        QFile marker(earlier + QStringLiteral("/app_state"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("anonymous");
        marker.close();
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("NOTICE shown")), qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(root.path() + QStringLiteral("/data/noValt")));
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/data/Orvessa/app_state")) ||
                QFile::exists(root.workingDir() + QStringLiteral("/app_state")));
    }

    // The earlier edition's folder, back again while the current folder holds the
    // user's data: nothing is moved, nothing of the current folder is lost.
    void dataFolderMigrationKeepsCurrentData()
    {
        ChildRoot root;
        // A first run makes the current folder's database.
        ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        const QString database = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite");
        QVERIFY(QFile::exists(database));

        // The earlier edition runs again and makes its folder anew.
        const QString earlier = root.path() + QStringLiteral("/data/noValt/PagoraX");
        QVERIFY(QDir().mkpath(earlier + QStringLiteral("/YW5vbnltb3Vz")));
        QFile old(earlier + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the earlier edition's database");
        old.close();
        root.write(QStringLiteral("YW5vbnltb3Vz/9788800000017/OPS/page1.xhtml"), "<html/>");
        const qint64 size = QFileInfo(database).size();
        run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains(QStringLiteral("NOTICE shown")), qPrintable(run.out));
        QVERIFY(QFileInfo(database).size() >= size);
        QVERIFY(QFile::exists(root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/9788800000017/OPS/page1.xhtml")));
        QVERIFY(QFile::exists(earlier + QStringLiteral("/YW5vbnltb3Vz/pagora.sqlite")));
        QVERIFY(root.log().contains(QStringLiteral("earlier data folder left in place")));
    }

    // A second start on the working folder of a run still going says so and ends
    // before it touches the folder: the first run's database stays where it is.
    void secondStartOnTheSameFolder()
    {
        ChildRoot root;
        QProcess first;
        first.setProcessEnvironment(root.environment());
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("hold")});
        QString out;
        while (!out.contains(QStringLiteral("READY\n"))) {
            QVERIFY2(first.state() != QProcess::NotRunning, qPrintable(out));
            QVERIFY2(first.waitForReadyRead(120000), qPrintable(out));
            out += QString::fromLocal8Bit(first.readAllStandardOutput());
        }
        const QString user = root.workingDir() + QStringLiteral("/YW5vbnltb3Vz");
        const QStringList files = QDir(user).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("pagora.sqlite")));

        const ChildRun second = startChild(root, QStringLiteral("close"));
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(countLines(second.out, QStringLiteral("BOX alreadyRunning")), 1);
        QVERIFY2(!second.out.contains(QStringLiteral("TITLE")), qPrintable(second.out));
        QCOMPARE(QDir(user).entryList(QDir::Files).filter(QStringLiteral(".broken-")), QStringList());
        QVERIFY(QFile::exists(user + QStringLiteral("/pagora.sqlite")));

        first.write("close\n");
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        // Once the first run is over, the next start goes through.
        const ChildRun third = startChild(root, QStringLiteral("close"));
        QCOMPARE(third.exitCode, 0);
        QVERIFY2(third.out.contains(QStringLiteral("TITLE")), qPrintable(third.out));
        QVERIFY(!third.out.contains(QStringLiteral("BOX")));
    }

    // The disc edition's log and crash marker lie in its "PagoraCD", in the user's cache
    // folder: links planted there are never written through, and a "PagoraCD" that is
    // a link to the user's home is refused whole. One of the shared temporary folder is
    // nobody's: made first by another account, it stands in the way of nothing.
    void discEditionLogNeverFollowsLinks()
    {
        ChildRoot root;
        const QString temporary = root.path() + QStringLiteral("/cache/Orvessa/PagoraX/PagoraCD");
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/cache/Orvessa/PagoraX")));
        QVERIFY(pgr::test::plantAsAnotherAccount(root.tmpPath() + QStringLiteral("/PagoraCD"),
                                                 pgr::test::Planted::Link, root.path() + QStringLiteral("/home")));
        const QString notes = root.path() + QStringLiteral("/home/notes.txt");
        const QString diary = root.path() + QStringLiteral("/home/diary.txt");
        for (const QString& path : {notes, diary}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own words\n");
        }
        QVERIFY(QDir().mkpath(temporary));
        QVERIFY(QFile::link(notes, temporary + QStringLiteral("/debuglog.txt")));
        QVERIFY(QFile::link(diary, temporary + QStringLiteral("/debuglog.txt.crash")));
        const QStringList disc{QStringLiteral("-r"), QStringLiteral("cd"), QStringLiteral("-R"),
                               root.path() + QStringLiteral("/disc")};
        ChildRun run = startChild(root, QStringLiteral("segv-window"), disc);
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        for (const QString& path : {notes, diary}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the user's own words\n"));
        }
        QCOMPARE(QFile::permissions(temporary) & (QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        // "PagoraCD" made a link to the home folder: nothing is made or written there.
        QVERIFY(QDir(temporary).removeRecursively());
        QVERIFY(QFile::link(root.path() + QStringLiteral("/home"), temporary));
        run = startChild(root, QStringLiteral("close"), disc);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("TITLE")), qPrintable(run.out + run.err));
        QCOMPARE(QDir(root.path() + QStringLiteral("/home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("diary.txt"), QStringLiteral("notes.txt")}));
    }

    // The device id goes out with the requests, not with the log that problem
    // reports attach: the log says only that it was read.
    void deviceIdNotLogged()
    {
        ChildRoot root;
        const ChildRun run = startChild(root, QStringLiteral("close"), {QStringLiteral("-L"), QStringLiteral("debug")});
        QCOMPARE(run.exitCode, 0);
        QFile settings(root.path() + QStringLiteral("/data/Orvessa/Settings/settings.json"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QString id =
            QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("machineID")).toString();
        QVERIFY(!id.isEmpty());
        const QString log = root.log();
        QVERIFY(log.contains(QStringLiteral("MACHINE ID:  read")));
        for (const QString& line : log.split(QLatin1Char('\n')))
            QVERIFY2(!line.contains(id), qPrintable(line));
    }

    // The media copies of a run are the user's alone and go when the run ends; those
    // of a run that crashed go at the next start.
    void mediaCopiesGoWithTheRun()
    {
        ChildRoot root;
        const QString source = root.path() + QStringLiteral("/home/film.mp4");
        QFile film(source);
        QVERIFY(film.open(QIODevice::WriteOnly));
        film.write("a film");
        film.close();
        root.extra.insert(QStringLiteral("PGR_TEST_MEDIA_SOURCE"), source);
        const auto copiesOf = [](const ChildRun& run) {
            QStringList copies;
            for (const QString& line : run.out.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("COPY ")))
                    copies << line.mid(5);
            }
            return copies;
        };

        ChildRun run = startChild(root, QStringLiteral("copies"));
        QCOMPARE(run.exitCode, 0);
        QStringList copies = copiesOf(run);
        QCOMPARE(copies.size(), 3);
        for (const QString& copy : copies) {
            QVERIFY2(copy.startsWith(root.path() + QStringLiteral("/cache/Orvessa/PagoraX/PagoraX-media/")),
                     qPrintable(copy));
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        }

        run = startChild(root, QStringLiteral("copies-segv"));
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        copies = copiesOf(run);
        QCOMPARE(copies.size(), 3);
        for (const QString& copy : copies) {
            QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
            QCOMPARE(QFile::permissions(copy) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
        }
        run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        for (const QString& copy : copies)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        QVERIFY(!QFileInfo::exists(QFileInfo(copies.first()).absolutePath()));
    }

    void driverWarning()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("PGR_TEST_LSMOD"), QStringLiteral("Module Size Used by\nnouveau 1 0\n"));
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(countLines(run.out, QStringLiteral("BOX nouveauWarning")), 1);
        QVERIFY(root.log().contains(QStringLiteral("nouveau module: true")));
    }

    void openGlMissing()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("PGR_TEST_GL"), QStringLiteral("1.4"));
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 255);
        QVERIFY(run.out.contains(QStringLiteral("BOX openGlMissing")));
        QVERIFY(!run.out.contains(QStringLiteral("TITLE")));
        QVERIFY(root.log().contains(QStringLiteral("[Warning] :0 - OpenGL 2.1 not supported.")));
    }

    void pdfStartFails()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("PGR_TEST_PDF_FAIL"), QStringLiteral("1"));
        const ChildRun run = startChild(root, QStringLiteral("close"));
        QCOMPARE(run.exitCode, 255);
        QVERIFY(!run.out.contains(QStringLiteral("TITLE")));
        QVERIFY(!run.out.contains(QStringLiteral("BOX")));
        const QString log = root.log();
        QCOMPARE(countLines(log, QStringLiteral("[Critical]")), 2);
        QVERIFY(log.contains(QStringLiteral("[Critical] :0 - \"the engine is missing\"")));
        QVERIFY(log.contains(QStringLiteral("PDF library error 99: the engine is missing")));
    }

    void exceptionAfterTheWindow()
    {
        ChildRoot root;
        const ChildRun run = startChild(root, QStringLiteral("throw"));
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 255);
        const QString log = root.log();
        QCOMPARE(countLines(log, QStringLiteral("[Critical] :0 - ERROR CAUGHT")), 1);
        // The crash report's question, declined.
        QCOMPARE(run.out.count(QStringLiteral("DIALOG Errore|Aiutaci a migliorare PagoraX:|Si|No")), 1);
        QVERIFY(!log.contains(QStringLiteral("crash report: no report form installed")));
    }

    void segmentationFault()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("debuglog.txt.crash"));
        ChildRoot root;
        const ChildRun run = runProcess(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--child"), QStringLiteral("segv"), marker}, root.environment());
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        QCOMPARE(run.exitCode, int(SIGSEGV));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Signal 11\n"));
    }

    void crashReportedAtNextStart()
    {
        ChildRoot root;
        ChildRun run = startChild(root, QStringLiteral("segv-window"));
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        const QString marker = root.logPath() + QStringLiteral(".crash");
        QVERIFY(QFile::exists(marker));

        // The next start asks what happened, before its window; "Si" sends the report.
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::installReportRoutes(api);
        root.extra.insert(QStringLiteral("PGR_TEST_API_ROOT"), api.url(QStringLiteral("/")).toString());
        root.extra.insert(QStringLiteral("PGR_TEST_CRASH_ANSWER"), QStringLiteral("Si"));
        run = startChildServing(root, QStringLiteral("report-close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(marker));
        const QString question = QStringLiteral("DIALOG Errore|Aiutaci a migliorare PagoraX:|Si|No");
        QCOMPARE(run.out.count(question), 1);
        QVERIFY2(run.out.indexOf(question) < run.out.indexOf(QStringLiteral("TITLE")), qPrintable(run.out));
        QString log = root.log();
        QCOMPARE(countLines(log, QStringLiteral("The previous run ended abnormally: \"Signal 11\"")), 1);
        const QList<pgr::test::RecordedRequest> puts =
            api.requests("PUT", pgr::test::standinanalytics::reportPattern());
        QCOMPARE(puts.size(), 3);
        const QJsonObject document = puts.at(0).jsonBody();
        QCOMPARE(document.value(QStringLiteral("message")).toString(), QStringLiteral("Si è chiuso mentre leggevo"));
        QVERIFY(document.value(QStringLiteral("traceback_tail"))
                    .toString()
                    .contains(QStringLiteral("The previous run ended abnormally")));
        QVERIFY(puts.at(1).path.endsWith(QStringLiteral("/traceback")));
        QVERIFY(puts.at(2).path.endsWith(QStringLiteral("/db")));

        // Once only.
        run = startChildServing(root, QStringLiteral("report-close"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains(QStringLiteral("DIALOG")));
        log = root.log();
        QCOMPARE(countLines(log, QStringLiteral("The previous run ended abnormally")), 1);
        QCOMPARE(api.requests("PUT", pgr::test::standinanalytics::reportPattern()).size(), 3);
    }

    // A first start records the installation and the update from no version, also
    // while the configuration cannot be had; once the service switches analytics on,
    // the start is recorded after it, and the close with the time the program ran.
    void analyticsEventsOfAStart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("configuration failing") << 500 << QStringList{"NewInstall", "Update"};
        QTest::newRow("analytics on") << 200 << QStringList{"NewInstall", "Update", "StartApp", "StopApp"};
    }
    void analyticsEventsOfAStart()
    {
        QFETCH(int, status);
        QFETCH(QStringList, events);
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::StandInServer service;
        pgr::test::installAnalyticsRoutes(service);
        service.answer("GET", "/api/config", pgr::test::CannedAnswer::held());
        ChildRoot root;
        root.extra.insert(QStringLiteral("PGR_TEST_API_ROOT"), api.url(QStringLiteral("/")).toString());
        root.extra.insert(QStringLiteral("PGR_TEST_ANALYTICS_ROOT"), service.url(QString()).toString());

        QProcess child;
        child.setProcessEnvironment(root.environment());
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("analytics-events")});
        // READY once the child watches the outcome, and the configuration request held.
        QString out;
        QEventLoop loop;
        connect(&child, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&service, &pgr::test::StandInServer::requestReceived, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(120000);
        while (!out.contains(QStringLiteral("READY\n")) || service.heldCount() < 1) {
            QVERIFY2(finished.isEmpty() && deadline.isActive(), qPrintable(out));
            loop.exec();
            out += QString::fromLocal8Bit(child.readAllStandardOutput());
        }
        const QJsonObject config = pgr::test::standinanalytics::config();
        service.releaseHeld(status == 200 ? pgr::test::CannedAnswer::json(config)
                                          : pgr::test::CannedAnswer::json(QJsonObject(), status));
        QVERIFY(finished.wait(120000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(service.count("GET", "/api/config"), 1);

        // The anonymous user's queue.
        QueueFile queue(root.workingDir() + QStringLiteral("/YW5vbnltb3Vz/andb.sqlite"));
        QStringList stored;
        QJsonObject byName;
        for (const pgr::test::QueueRow& row : queue.rows()) {
            stored << row.event;
            byName.insert(row.event, QJsonDocument::fromJson(row.payload.toUtf8()).object());
        }
        QCOMPARE(stored, events);
        const QJsonObject install = byName.value("NewInstall").toObject().value("payload").toObject();
        QCOMPARE(install.keys(), QStringList({"cpu", "model", "ram", "resolution"}));
        QVERIFY(install.value("ram").isDouble());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+x\\d+$")).match(install.value("resolution").toString()).hasMatch());
        const QJsonObject update = byName.value("Update").toObject().value("payload").toObject();
        QCOMPARE(update.value("oldversion").toString(), QString());
        QCOMPARE(update.value("newversion").toString(), getPackageVersion());
        if (status == 200) {
            QVERIFY(byName.value("StopApp").toObject().value("payload").toObject().value("running_time").toDouble() > 0);
            QCOMPARE(byName.value("StartApp").toObject().value("sessionId"), byName.value("StopApp").toObject().value("sessionId"));
        }
    }

    // A damaged analytics queue at start-up is set aside with its journal, a new one
    // takes its place, and the report service hears of it once.
    void analyticsQueueDamaged()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::installReportRoutes(api, QStringLiteral("/api/v5/"));
        ChildRoot root;
        root.extra.insert(QStringLiteral("PGR_TEST_API_ROOT"), api.url(QStringLiteral("/")).toString());
        const QString queue = QStringLiteral("YW5vbnltb3Vz/andb.sqlite"); // the queue of "anonymous"
        const QByteArray garbage(4096, 'x');
        const QByteArray journal("\0a leftover journal", 20);
        root.write(queue, garbage);
        root.write(queue + QStringLiteral("-journal"), journal);

        QProcess child;
        child.setProcessEnvironment(root.environment());
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("analytics-damage")});
        QVERIFY(finished.wait(120000)); // the stand-in answers meanwhile
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("REPORT 0\n")), qPrintable(out));

        const QList<pgr::test::RecordedRequest> reports =
            api.requests("PUT", pgr::test::standinanalytics::reportPattern());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().jsonBody().value(QStringLiteral("message")).toString(),
                 QStringLiteral("ALARM! DB ISSUES FOUND"));
        QVERIFY(!reports.first().hasHeader("Authorization"));
        const QString folder = root.workingDir() + QLatin1Char('/');
        QFile damaged(folder + queue + QStringLiteral(".damaged"));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), garbage);
        QFile damagedJournal(folder + queue + QStringLiteral(".damaged-journal"));
        QVERIFY(damagedJournal.open(QIODevice::ReadOnly));
        QCOMPARE(damagedJournal.readAll(), journal);
        QVERIFY(!QFile::exists(folder + queue + QStringLiteral("-journal")));
        QVERIFY(root.log().contains(QStringLiteral("db reset operation successfully completed")));
        // A new queue, ready for events.
        const QString connection = QStringLiteral("new_queue");
        int version = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(folder + queue);
            QVERIFY(db.open());
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT version FROM migrations")) && query.next())
                version = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(connection);
        QCOMPARE(version, 2);
    }

    void showErrorsLeavesNoMarker()
    {
        ChildRoot root;
        const ChildRun run = startChild(root, QStringLiteral("segv-window"), {QStringLiteral("-E")});
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
        QVERIFY(!QFile::exists(root.logPath() + QStringLiteral(".crash")));
    }

    // Run as root, the program starts the web engine without its sandbox and says so in
    // its log, instead of ending without a word when the first web view is made.
    void rootRunsTheWebEngineWithoutItsSandbox_data()
    {
        QTest::addColumn<QString>("asRoot");
        QTest::addColumn<bool>("unsandboxed");
        QTest::newRow("told root") << "1" << true;
        QTest::newRow("told an ordinary user") << "0" << false;
        // The machine's own answer: only a test run as root can show it.
        QTest::newRow("really root") << QString() << true;
    }
    void rootRunsTheWebEngineWithoutItsSandbox()
    {
        QFETCH(QString, asRoot);
        QFETCH(bool, unsandboxed);
        if (asRoot.isEmpty() && ::geteuid() != 0)
            QSKIP("not run as root");
        // Really root, the engine of a program that believes otherwise ends it on its own time.
        if (asRoot == QLatin1String("0") && ::geteuid() == 0)
            QSKIP("run as root");
        ChildRoot root;
        QProcessEnvironment env = root.environment();
        // Neither of the engine's own ways out of its sandbox that the tests' runs set.
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!asRoot.isEmpty())
            env.insert(QStringLiteral("PGR_TEST_AS_ROOT"), asRoot);
        const ChildRun run = runProcess(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--child"), QStringLiteral("web-view")}, env);
        QVERIFY2(run.exitStatus == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.out + run.err));
        const QString warning = QStringLiteral("running as root: the web engine starts without its sandbox");
        if (unsandboxed) {
            QVERIFY2(run.out.contains(QStringLiteral("SANDBOX 1\n")), qPrintable(run.out));
            QVERIFY2(run.out.contains(QStringLiteral("WEBVIEW loaded\n")), qPrintable(run.out + run.err));
            QCOMPARE(countLines(root.log(), warning), 1);
        } else {
            QVERIFY2(run.out.contains(QStringLiteral("SANDBOX unset\n")), qPrintable(run.out));
            QCOMPARE(countLines(root.log(), warning), 0);
        }
    }

private:
    static QString setting(const QString& database, const QString& key)
    {
        const QString connection = QStringLiteral("settings_%1").arg(key);
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(database);
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY = :KEY"));
                query.bindValue(QStringLiteral(":KEY"), key);
                if (query.exec() && query.next())
                    value = query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return value;
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
