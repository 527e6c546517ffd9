#include "shell/startup.h"

#include "account/apiv5manager.h"
#include "account/loginwebview.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/annotationeventhelper.h"
#include "analytics/crashreportsender.h"
#include "analytics/errorformdialog.h"
#include "analytics/errorreporting.h"
#include "analytics/eventlistdialog.h"
#include "analytics/eventlistener.h"
#include "analytics/guifacts.h"
#include "analytics/reportmanager.h"
#include "annotation/annotationanalytics.h"
#include "cloud/cloudsync.h"
#include "content/booksource.h"
#include "dialogs/alertmanager.h"
#include "dialogs/librarymessagebox.h"
#include "docview/analyticshooks.h"
#include "docview/plugins/pdflib.h"
#include "download/downloadservices.h"
#include "events/eventsink.h"
#include "foundation/buildsettings.h"
#include "foundation/dbconfig.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/samplebooks.h"
#include "foundation/savedfilemodes.h"
#include "foundation/sessionend.h"
#include "foundation/settingskeys.h"
#include "foundation/version.h"
#include "kitaboo/kitaboolibraryservices.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "pageview/besmapwidget.h"
#include "panels/leftbarwidget.h"
#include "shell/crashreport.h"
#include "shell/loghandler.h"
#include "shell/mainwindow.h"
#include "shell/pagebuilders.h"
#include "shell/pagewindows.h"
#include "shell/problemreport.h"
#include "shell/qmlbookshelf.h"
#include "shell/sandboxmigrationwindow.h"
#include "shell/shelllog.h"
#include "shell/shellsettings.h"
#include "shell/systemend.h"
#include "shell/userreset.h"
#include "sync/bookshelfsyncmanager.h"
#include "sync/dbsync.h"
#include "userdata/blackboard.h"
#include "userdata/migrations.h"
#include "web/loopbackgate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QStackedWidget>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The steps of the start this process has passed, in order.
QStringList& startupPassed()
{
    static QStringList steps;
    return steps;
}
void startupPass(const char* step)
{
    startupPassed().append(QLatin1String(step));
}

// Start-up's own lines carry no source context: "[...] [Info] :0 - ...". They
// belong to "pgr.shell" like the rest of the shell's.
QDebug startupDebug()
{
    return QMessageLogger().debug(lcShell());
}
QDebug startupInfo()
{
    return QMessageLogger().info(lcShell());
}
QDebug startupWarning()
{
    return QMessageLogger().warning(lcShell());
}
QDebug startupCritical()
{
    return QMessageLogger().critical(lcShell());
}

void startupPrint(const QString& text, FILE* stream = stdout)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

LsmodResult startupRunLsmod()
{
    QProcess lsmod;
    lsmod.start(QStringLiteral("lsmod"), QStringList(), QIODevice::ReadWrite);
    LsmodResult result;
    if (!lsmod.waitForStarted(30000))
        return result;
    lsmod.waitForFinished(30000);
    result.output = lsmod.readAllStandardOutput();
    // The text ends at the first NUL byte.
    const qsizetype nul = result.output.indexOf('\0');
    if (nul >= 0)
        result.output.truncate(nul);
    result.exitStatus = int(lsmod.exitStatus());
    return result;
}

GlSupport startupProbeGl()
{
    GlSupport support;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        support.checked = false;
        return support;
    }
    QOpenGLContext context;
    if (!context.create()) {
        support.description = QStringLiteral("no OpenGL context");
        return support;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    const QSurfaceFormat format = context.format();
    const bool es = context.isOpenGLES();
    const std::pair<int, int> version = format.version();
    support.openGl21 = !es && version >= std::pair<int, int>(2, 1);
    support.openGlEs20 = es && version.first >= 2;
    support.description = QStringLiteral("%1 %2.%3")
                              .arg(es ? QStringLiteral("OpenGL ES") : QStringLiteral("OpenGL"))
                              .arg(version.first)
                              .arg(version.second);
    if (context.makeCurrent(&surface)) {
        if (const GLubyte* text = context.functions()->glGetString(GL_VERSION))
            support.description +=
                QStringLiteral(" (%1)").arg(QString::fromLatin1(reinterpret_cast<const char*>(text)));
        context.doneCurrent();
    }
    return support;
}

void startupLoadLibrary()
{
    // The bookshelf sync loads the library (local folders, cached metadata,
    // offline sign-in, the books of the database) and follows the account for
    // the rest of the run.
    auto* shelf = new BookshelfSyncManager(QCoreApplication::instance());
    shelf->loadLibrary();
}

StartupSeams completedSeams(StartupSeams seams)
{
    const StartupSeams defaults = defaultStartupSeams();
    if (!seams.lsmod)
        seams.lsmod = defaults.lsmod;
    if (!seams.probeGl)
        seams.probeGl = defaults.probeGl;
    if (!seams.startPdf)
        seams.startPdf = defaults.startPdf;
    if (!seams.loadLibrary)
        seams.loadLibrary = defaults.loadLibrary;
    if (!seams.apiSettings)
        seams.apiSettings = defaults.apiSettings;
    if (!seams.analyticsUrl)
        seams.analyticsUrl = defaults.analyticsUrl;
    if (!seams.runningAsRoot)
        seams.runningAsRoot = defaults.runningAsRoot;
    return seams;
}

// The web engine refuses to start its sandbox for root, and its refusal ends the
// whole program without a word as soon as the first web view is made (the shelf
// shows, and a few seconds later the program is gone). Run as root, the program
// starts the engine without its sandbox, as the engine's own switch allows, and
// says so in the log. True when it did.
bool startupWebEngineWithoutSandboxForRoot(const StartupSeams& seams)
{
    if (!seams.runningAsRoot() || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

// A modal box of start-up, answered by tests through the responder.
QMessageBox::StandardButton startupBox(const QString& operation, const QString& text, Qt::TextFormat format)
{
    MessageBoxRequest box = AlertManager::request(operation, text);
    box.format = format;
    box.icon2x = false;
    return AlertManager::showBox(box);
}

// The engine's plugins are on for every web view; the engine starts once the
// first page is on screen (no web view exists before the user opens content).
void startupEnableWebPlugins(MainWindow& window)
{
    auto enable = [] {
        QWebEngineProfile::defaultProfile()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        pgr::web::guardProfile(QWebEngineProfile::defaultProfile());
    };
    if (auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf))) {
        QObject::connect(shelf, &QmlBookshelf::firstFrameRendered, &window, enable,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    QTimer::singleShot(0, &window, enable);
}

// The cloud states tell the state rows their latest local change and show their
// messages in the program's modal box.
void startupWireCloudStates()
{
    pgr::StateMeta::setLastActionSource([](const QString& pgrid) {
        try {
            return pgr::CloudSync::getInstance()->getLastActionOnState(pgrid);
        } catch (...) {
            return QDateTime();
        }
    });
    pgr::CloudSync::setMessageBox([](const QString& text) {
        AlertManager::showBox(AlertManager::request(QStringLiteral("cloudMessage"), text));
    });
}

void startupBuildGlobals(const StartupSeams& seams)
{
    Globals::setBuilders({
        [settings = seams.apiSettings] { return Globals::built(new ApiV5Manager(settings())); },
        [] { return Globals::built(new Library()); },
        [] { return Globals::built(new MediaFileStorage()); },
    });
    Globals::setup();
    installLibraryMessageBox();
    installPrinterMessageBox();
    static KitabooLibraryServices kitabooServices;
    KitabooServices::setInstance(&kitabooServices);
    // Book import, parse and unit downloads for the synchronisation and the library.
    installBookDownloadServices();
    // The description readers ask the library's chapters, which keep each unit's
    // configuration parsed, instead of reading the catalogue and the files again.
    if (Globals::library)
        pgr::BookSource::install(Globals::library->bookSource());
    // The default profile's agent, as the engine builds it: asking the profile itself
    // would start the engine, which takes most of a second.
    setWebEngineUserAgentSource(webEngineDefaultUserAgent);
    PageBuilders::installDefaults();
    startupWireCloudStates();
    // The sign-in windows' web views pass the same gate as every other view.
    LoginWebView::setProfileGuard(&pgr::web::guardSignInProfile);
}

// The program's fonts, shipped in the resources (IBM Plex Sans, regular and bold,
// under the SIL Open Font License, ":/fonts/OFL.txt"). The condensed face is not
// shipped: the screens that name it get IBM Plex Sans, the nearest family, instead
// of whatever wide face the system would pick.
void startupRegisterFonts()
{
    for (const char* font :
         {":/fonts/IBMPlexSans-Bold.ttf", ":/fonts/IBMPlexSans-Regular.ttf", ":/fonts/IBMPlexSansCondensed-Bold.ttf"}) {
        const QString file = QLatin1String(font);
        if (!QFile::exists(file))
            continue;
        if (QFontDatabase::addApplicationFont(file) < 0)
            startupWarning() << "font not registered:" << file;
    }
    const QString condensed = QStringLiteral("IBM Plex Sans Condensed");
    const QString plex = QStringLiteral("IBM Plex Sans");
    if (!QFontDatabase::hasFamily(condensed) && QFontDatabase::hasFamily(plex))
        QFont::insertSubstitution(condensed, plex);
}

// The fonts, the graphics driver and OpenGL. False when start-up must end.
bool startupCheckGraphics(const StartupSeams& seams)
{
    startupRegisterFonts();

    const LsmodResult lsmod = seams.lsmod();
    startupInfo() << "nvidia module:" << lsmod.output.contains("nvidia");
    startupInfo() << "nouveau module:" << lsmod.output.contains("nouveau");
    startupInfo() << "lsmod exit status:" << lsmod.exitStatus;
    if (lsmod.output.contains("nouveau")) {
        startupBox(QStringLiteral("nouveauWarning"),
                   QStringLiteral("Attenzione! Stai usando i driver opensource di una scheda grafica NVIDIA.\nAlcuni "
                                  "utenti hanno riscontrato problemi usando i driver NOUVEAU,si consiglia di usare il "
                                  "software proprietario NVIDIA."),
                   Qt::RichText);
    }

    const GlSupport gl = seams.probeGl();
    if (!gl.checked) {
        startupInfo() << "OpenGL check skipped on the" << QGuiApplication::platformName() << "platform";
        return true;
    }
    QStringList supported;
    if (gl.openGl21)
        supported << QStringLiteral("OpenGL_Version_2_1");
    if (gl.openGlEs20)
        supported << QStringLiteral("OpenGL_ES_Version_2_0");
    startupInfo().noquote() << "OpenGL Versions Supported: " << supported.join(QLatin1Char('|')) << gl.description;
    if (gl.openGl21 || gl.openGlEs20)
        return true;
    startupWarning() << "OpenGL 2.1 not supported.";
    const QString help = QStringLiteral(PGR_SITE_URL) + QStringLiteral("/help");
    startupBox(QStringLiteral("openGlMissing"),
               QStringLiteral("Il computer non supporta una versione adeguata di OpenGL (almeno 2.1).\nSe è possibile, "
                              "aggiorna i driver della scheda video\nPer maggiori informazioni visita "
                              "<a href=\"%1\">%1</a>")
                   .arg(help),
               Qt::RichText);
    return false;
}

// The crash report: the question to the user and the report it sends, for an
// exception that reaches the top, a fatal line and the start after a crash.
void startupInstallCrashReport()
{
    CrashReport::setRunner([] {
        ErrorFormDialog dialog;
        Report report(&dialog);
        dialog.exec();
    });
}

// The problem report the left bars ask the main window for (its form and its
// sender) and, outside the disc edition, the developer's list of queued events.
void startupInstallProblemReport()
{
    ProblemReport::Hooks hooks;
    hooks.openForm = [](QWidget* parent, const ProblemReport::FormEvents& events) {
        auto* form = new ErrorReporting(parent);
        if (events.sendRequested)
            QObject::connect(form, &ErrorReporting::sendRequested, form, events.sendRequested);
        if (events.incomplete)
            QObject::connect(form, &ErrorReporting::formUncompleteError, form, events.incomplete);
        if (events.closeRequested)
            QObject::connect(form, &ErrorReporting::closeWindowRequested, form, events.closeRequested);
        const QPointer<ErrorReporting> guarded(form);
        ProblemReport::Form shown;
        shown.widget = form;
        shown.text = [guarded] { return guarded ? guarded->text() : QString(); };
        shown.file = [guarded] { return guarded ? guarded->getFile() : QString(); };
        shown.includeLog = [guarded] { return guarded && guarded->hasToIncludeDebuglog(); };
        return shown;
    };
    hooks.send = [](const ProblemReport::Content& content, const ProblemReport::SendEvents& events) -> QObject* {
        auto* manager = new analytics::ReportManager(content.text, content.viewFacts, content.file, content.includeLog);
        if (events.complete)
            QObject::connect(manager, &analytics::ReportManager::sendingComplete, manager, events.complete);
        if (events.failed)
            QObject::connect(manager, &analytics::ReportManager::sendingError, manager, events.failed);
        manager->send();
        return manager;
    };
    if (!Globals::dvdMode)
        hooks.showEventList = [](QWidget* parent) {
            // Each opening makes another list; they go with the window.
            (new analytics::EventListDialog(parent))->show();
        };
    ProblemReport::setHooks(std::move(hooks));
}

// The earlier folders' reporters of annotations, page changes and saved boards,
// and the account side's sign-in and sign-out, which move the analytics queue.
void startupInstallAnalyticsHooks()
{
    analytics::AnalyticsManager::installAccountHandlers();
    pgr::annotation::setAnalyticsHooks(
        {&annotationEventHelper::annotationCreated, &annotationEventHelper::eraseAnnotations});
    pgr::docview::setResetPreviousToolHook(&annotationEventHelper::resetPreviousTool);
    pgr::Blackboard::setSavedReporter([](const QString& isbn, const QString& pgrId) {
        analytics::post([isbn, pgrId](analytics::IEventListener& l) { l.boardCreation(isbn, pgrId); });
    });
}

// The analytics thread, the version comparison and the library.
void startupWireAnalytics(MainWindow& window, analytics::AnalyticsManager* manager, const StartupSeams& seams)
{
    analytics::IEventListener* listener = manager->getListener();
    // The start-of-application event is recorded once, when the first analytics
    // configuration has arrived (on the analytics thread).
    QObject::connect(
        manager, &analytics::AnalyticsManager::configUpdated, manager, [listener] { listener->startApp(); },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));

    // The manager, the queue worker and the queue move to the analytics thread.
    manager->moveToAnalyticsThread();

    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    const QString previous = config->findOne(QString::fromLatin1(pgr::keys::pagoraVersion), QString());
    startupDebug() << "OLD PAGOORAVERSION: " << previous;
    QMetaObject::invokeMethod(manager, "checkPagoraVersion", Qt::QueuedConnection, Q_ARG(QString, previous));
    config->setConfig(QString::fromLatin1(pgr::keys::pagoraVersion), getPackageVersion());

    QObject::connect(&window, &MainWindow::shown, manager, &analytics::AnalyticsManager::checkConfig);

    seams.loadLibrary();
    startupPass("library");
    if (Globals::apiManager->online()) {
        Globals::apiManager->downloadConfig();
        startupPass("configuration asked");
    }
}

// The lock that keeps a second run off this run's working folder (the normal
// edition's: the disc edition keeps its database in memory and may run from a
// folder that cannot be written). Empty in the disc edition.
QString startupInstanceLockPath(const pgr::ResourceManager& folders)
{
    if (Globals::dvdMode)
        return {};
    return folders.getPagoraWorkingDir(false).absoluteFilePath(QString::fromLatin1(pgr::instanceLockFileName));
}

// How long a run started by a complete reset waits for the run that started it.
constexpr int predecessorWait = 15000;

// False when another run holds the working folder: the user is told, and this run
// ends before it touches the folder (a second run would open the same database
// and, finding it busy, set it aside under the first). A run started by a complete
// reset (`afterPredecessor`) first waits for the run that started it, which holds
// the lock until its window and web engine are gone.
bool startupLockInstance(QLockFile& instance, bool afterPredecessor)
{
    if (instance.fileName().isEmpty())
        return true;
    // A run's lock stays valid for as long as its process lives.
    instance.setStaleLockTime(0);
    if (instance.tryLock(0))
        return true;
    if (afterPredecessor && instance.error() == QLockFile::LockFailedError) {
        startupWarning() << "waiting for the previous run to end:" << instance.fileName();
        if (instance.tryLock(predecessorWait))
            return true;
    }
    if (instance.error() != QLockFile::LockFailedError) {
        startupWarning() << "cannot lock the working folder:" << instance.fileName();
        return true;
    }
    qint64 pid = 0;
    QString host, application;
    instance.getLockInfo(&pid, &host, &application);
    startupWarning() << "the working folder is in use by another run:" << pid << application;
    startupBox(QStringLiteral("alreadyRunning"),
               QStringLiteral("PagoraX è già aperto su questo computer.\nUsa la finestra già aperta, oppure chiudila "
                              "prima di avviare di nuovo PagoraX."),
               Qt::PlainText);
    return false;
}

} // namespace

WindowHooks::WindowHooks(MainWindow& window)
{
    // The REST client starts syncs and hears of failed ones through its bridge.
    pgr::DbSync::getInstance()->installSyncBridge();
    // The left bars ask which page is shown (a sign-out sends the others home).
    LeftBarWidget::setMainWindowHooks(
        {[&window] { return window.getCurrentWidgetName(); }, [&window] { window.sendErrorReport(); }});
    // The modal overlay shows the page view's text-to-map dialog.
    pgr::pageview::installMapNodesDialog();
    // Every end of the user's session, and every export and cloud save, reaches the
    // pages' content windows first.
    pgr::SessionEnd::setScreens(
        [&window](std::function<void(bool)> answer) { PageWindows::closeAll(window.pageStack(), std::move(answer)); },
        [&window](std::function<void()> done) { PageWindows::saveAll(window.pageStack(), std::move(done)); },
        [&window] { PageWindows::storeAll(window.pageStack()); });
}

WindowHooks::~WindowHooks()
{
    pgr::SessionEnd::setScreens({}, {});
    LeftBarWidget::setMainWindowHooks({});
}

QString webEngineDefaultUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (X11; Linux %1) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/%2 "
                          "Chrome/%3 Safari/537.36")
        .arg(QSysInfo::currentCpuArchitecture(), QLatin1String(qWebEngineVersion()),
             QLatin1String(qWebEngineChromiumVersion()));
}

QStringList startupStepsPassed()
{
    return startupPassed();
}

StartupSeams defaultStartupSeams()
{
    StartupSeams seams;
    seams.lsmod = startupRunLsmod;
    seams.probeGl = startupProbeGl;
    seams.startPdf = [] { pgr::pdflib::init(); };
    seams.loadLibrary = startupLoadLibrary;
    seams.apiSettings = ApiSettings::fromBuild;
    seams.analyticsUrl = [] { return QStringLiteral(PGR_ANALYTICS_URL); };
    seams.runningAsRoot = [] { return ::geteuid() == 0; };
    return seams;
}

int runPagora(int& argc, char** argv, StartupSeams givenSeams)
{
    // Whatever the program makes (its folders, the files it writes in them, its lock and
    // its log) is the user's alone, whatever umask the session has: on a computer with
    // several accounts the others can list a home folder of mode 0755. What the user
    // saves where he chooses gets the modes of the session's own umask instead
    // (pgr::SavedFileModes).
    pgr::recordSessionUmask(::umask(077));
    const StartupSeams seams = completedSeams(std::move(givenSeams));
    // Before the application object: the web engine reads its switch when it starts.
    const bool unsandboxedAsRoot = startupWebEngineWithoutSandboxForRoot(seams);

    // The application object. The web engine needs shared OpenGL contexts before
    // it exists; running set-user-id stays refused.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QCoreApplication::setApplicationVersion(getPackageVersion());
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    startupPassed().clear();
    startupPass("application");

    // The shared services, before anything asks for them.
    startupBuildGlobals(seams);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/pagora_144x144.png")));

    // The command line: an unknown option ends the start.
    QCommandLineParser parser;
    addStartupOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        startupPrint(QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText() +
                         QLatin1Char('\n'),
                     stderr);
        return 1;
    }
    app.setProperty("kitaboo-test", parser.isSet(QStringLiteral("kitaboo-test")));
    startupPass("command line");

    // The version notes and the log level the command line asks for.
    const QString notes = getVersionNotes();
    LogSettings& log = logSettings();
    log.level = 1;
    if (parser.isSet(QStringLiteral("loglevel"))) {
        const QString level = parser.value(QStringLiteral("loglevel"));
        if (level == QLatin1String("debug"))
            log.level = 0;
        else if (level == QLatin1String("warning"))
            log.level = 2;
    }

    // Printing options, the first one present wins.
    if (parser.isSet(QStringLiteral("help"))) {
        startupPrint(notes + QString::number(pgr::pdflib::getVersion()) + QLatin1Char('\n') + startupUsageText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        startupPrint(getPackageVersion() + QLatin1Char('\n'));
        return 0;
    }
    if (parser.isSet(QStringLiteral("git-branch"))) {
        startupPrint(QStringLiteral(PGR_GIT_BRANCH "\n"));
        return 0;
    }
    if (parser.isSet(QStringLiteral("git-commit"))) {
        startupPrint(QStringLiteral(PGR_GIT_COMMIT "\n"));
        return 0;
    }
    if (parser.isSet(QStringLiteral("api-url"))) {
        startupPrint(QStringLiteral(PGR_API_URL "\n"));
        return 0;
    }

    // Offline mode and another service address.
    if (parser.isSet(QStringLiteral("isOffline")))
        pgr::NAMSingleton::getInstance()->setOfflineMode(true);
    if (parser.isSet(QStringLiteral("set-api-url")))
        Globals::apiManager->setServerURL(
            QUrl(parser.value(QStringLiteral("set-api-url"))).resolved(QUrl(QStringLiteral("api/v5/"))));

    // Run mode (installed or from a disc) and the log file's place.
    pgr::ResourceManager folders;
    if (parser.isSet(QStringLiteral("runmode")) && parser.value(QStringLiteral("runmode")) == QLatin1String("cd")) {
        Globals::dvdMode = true;
        folders.createCDSourceFolder();
    }
    log.path = folders.getLogFilePath();
    log.echo = parser.isSet(QStringLiteral("verbose"));

    // One run per working folder, from before the user reset on.
    const QString resetUser = parser.value(QStringLiteral("reset-user"));
    const bool reset = parser.isSet(QStringLiteral("reset-user")) && !resetUser.isEmpty();
    QLockFile instance(startupInstanceLockPath(folders));
    if (!startupLockInstance(instance, reset))
        return 0;

    // A user reset, before anything reads the user's data or writes the log.
    if (reset)
        showSplashAndResetApp(resetUser);

    // The data folder of an earlier installation, moved only into a folder that
    // holds no file (this run's lock file is no data): the lock is let go for the
    // move alone, which sets the folder holding it aside.
    if (!Globals::dvdMode && pgr::checkOrvessazzation()) {
        instance.unlock();
        auto* notice = new SandboxMigrationWindow();
        notice->show();
        notice->raise();
        pgr::makeOrvessazation();
        notice->deleteLater();
        if (!startupLockInstance(instance, false))
            return 0;
    }

    // The log: the crash marker, the message handler, the folders given on the command
    // line and the lines that open every log.
    const QString marker = crashMarkerPath(log.path);
    prepareCrashMarker(marker);
    qInstallMessageHandler(customMessageHandler);
    startupInstallCrashReport();
    startupPass("log");
    startupDebug() << "HDPI Value" << Globals::hdpiScreen() << qApp->devicePixelRatio();
    const QString cdPath = parser.value(QStringLiteral("cdpath"));
    app.setProperty("cdModePath",
                    parser.isSet(QStringLiteral("cdpath")) && !cdPath.isEmpty() ? QDir(cdPath).path() : QString());
    const QString kitabooDir = parser.value(QStringLiteral("KitabooPath"));
    app.setProperty("kitabooLocalDir", parser.isSet(QStringLiteral("KitabooPath")) && !kitabooDir.isEmpty() &&
                                               parser.isSet(QStringLiteral("kitaboo-test"))
                                           ? QDir(kitabooDir).path()
                                           : QString());
    for (const QString& line : notes.split(QLatin1Char('\n')))
        startupInfo().noquote() << line;
    startupInfo() << "App Arguments" << QCoreApplication::arguments();
    startupInfo() << "Working dir exists:" << folders.getPagoraWorkingDir(true).exists();
    startupInfo() << "Runmode:" << Globals::dvdMode << folders.getPagoraWorkingDir(true).absolutePath();
    if (log.path.isEmpty())
        startupWarning() << "no log file: the temporary folder is refused" << folders.getPagoraTempFolder().path();
    if (unsandboxedAsRoot)
        startupWarning() << "running as root: the web engine starts without its sandbox"
                         << "(QTWEBENGINE_DISABLE_SANDBOX=1); start PagoraX as an ordinary user to keep it";
    if (!Globals::dvdMode)
        pgr::tidyOrvessazation();
    // Folders and files an earlier version made readable by every account.
    folders.keepDataPrivate();
    // Media copies of earlier runs that ended without removing theirs.
    pgr::media::removeLeftoverCopies();

    // An installed program brings sample books: they go into "Local" of the working
    // folder while it holds no other book, so that a first start offline has a book
    // to open. A program started from its build folder has none there.
    const QDir samples(QCoreApplication::applicationDirPath() + QStringLiteral("/" PGR_SAMPLE_BOOKS_FROM_PROGRAM));
    if (!Globals::dvdMode && samples.exists())
        pgr::placeSampleBooks(samples,
                              QDir(folders.getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("Local"))));

    // The graphics: without a usable OpenGL the program cannot show its pages.
    if (!startupCheckGraphics(seams))
        return -1;
    startupPass("graphics");

    // The database of the last signed-in user.
    const QString user = Globals::apiManager->lastUser();
    if (!pgr::openAndMigrateDb(user)) {
        startupWarning() << "Can't open db, trying to recreate it.";
        if (!pgr::DbConfig::getInstance()->reset()) {
            startupWarning() << "Can't open db again, exploding...";
            MessageBoxRequest box = AlertManager::request(
                QStringLiteral("databaseFailure"),
                QStringLiteral("Si è verificato un errore di Filesystem.\nVerifica lo spazio su disco."));
            box.icon2x = false;
            AlertManager::showBox(box);
            return -1;
        }
    }
    startupPass("database");

    // A legacy analytics queue in the working folder.
    if (Globals::apiManager->online() && analytics::AnalyticsManager::externalAnalyticsDBExists() &&
        !Globals::dvdMode) {
        startupInfo() << "Found exernal analytics db";
        analytics::AnalyticsManager::getInstance()->deleteExternalAnalyticsDB();
    }

    // A metadata cache too large ever to be read is dropped (one that predates
    // publication times is dropped as the library loads it).
    if (QFileInfo(ApiV5Manager::metadataCachePath()).size() > ApiV5Manager::maximumMetadataCacheSize)
        QFile::remove(ApiV5Manager::metadataCachePath());

    // Settings from the command line, style and font.
    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    const QString inspector = parser.value(QStringLiteral("inspector"));
    if (parser.isSet(QStringLiteral("inspector")) && !inspector.isEmpty()) {
        startupDebug() << "INSPECTOR: " << inspector;
        config->setConfig(QString::fromLatin1(pgr::keys::inspector), inspector);
    } else {
        config->setConfig(QString::fromLatin1(pgr::keys::inspector), QStringLiteral("none"));
    }
    if (parser.isSet(QStringLiteral("bes-user")))
        config->setConfig(QString::fromLatin1(pgr::keys::userIsBes), QStringLiteral("true"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("IBM Plex Sans"), 12));
    // Qt's own dialogs (the file and colour dialogs where the desktop offers none of
    // its own, the print dialog) speak the system's language, as the desktop's do.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    // The PDF library.
    try {
        seams.startPdf();
    } catch (const pgr::pdflib::Error& error) {
        startupCritical() << error.message();
        startupCritical() << error.fullMessage();
        return -1;
    }
    startupPass("pdf library");

    // Extra resources, and the crash handler unless errors are to show as they are.
    folders.registerExtraResources();
    const bool showErrors = parser.isSet(QStringLiteral("showerrors"));
    if (!showErrors)
        installSignalHandler();
    reportPreviousCrash(marker, !showErrors);
    startupInstallProblemReport();

    // The analytics queue, the main window and the event loop, under one guard: any
    // exception that escapes ends in the crash report.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowHooks> hooks;
    std::unique_ptr<SystemEnd> systemEnd;
    try {
        analytics::AnalyticsManager* manager = nullptr;
        if (!Globals::dvdMode) {
            if (QFile::exists(folders.getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("andb.sqlite")))) {
                analytics::AnalyticsDb* queue = analytics::AnalyticsDb::getInstance();
                queue->pointDbToUser(user);
                queue->healthCheck();
            }
            // What the events record of the session and the screens, published by
            // the GUI thread for the analytics thread.
            new analytics::GuiFactsPublisher(Globals::apiManager, Globals::library, &app);
            manager = analytics::AnalyticsManager::getInstance();
            manager->setServerUrl(seams.analyticsUrl());
            Globals::setupEventListener(manager->getListener());
            startupInstallAnalyticsHooks();
        }
        Globals::apiManager->checkOnlineStatus();

        window = std::make_unique<MainWindow>();
        hooks = std::make_unique<WindowHooks>(*window);
        // A log-out, a shut-down, a closed terminal or the display going end the
        // program as its window's close does.
        systemEnd = std::make_unique<SystemEnd>(*window);
        startupPass("main window");
        window->setWindowIcon(QIcon(QStringLiteral(":/images/pagora_icon_256x256.ico")));
        window->setWindowTitle(QStringLiteral("PagoraX ") + getPackageVersion());
        startupEnableWebPlugins(*window);

        if (manager)
            startupWireAnalytics(*window, manager, seams);
        QObject::connect(&app, &QApplication::focusChanged, window.get(), &MainWindow::focusChanged);

        window->show();
        startupPass("window shown");
        // The id goes out with the requests that need it, not with the log that
        // problem reports attach.
        startupInfo() << "MACHINE ID: " << (getMachineId().isEmpty() ? "missing" : "read");
        // What runs once the window shows (the tests' steps) runs inside the event loop,
        // as everything the user does: after what the start left queued for it (the
        // answers to its first requests, the sign-in it resumes, the library's sync).
        QTimer::singleShot(0, window.get(), [&seams, &window] {
            startupPass("event loop");
            if (seams.windowShown)
                seams.windowShown(*window);
        });
        const int code = app.exec();
        systemEnd.reset();
        hooks.reset();
        window.reset();
        return code;
    } catch (...) {
        startupCritical() << "ERROR CAUGHT";
        systemEnd.reset();
        hooks.reset();
        window.reset();
        if (!showErrors)
            CrashReport::run();
        return -1;
    }
}
