#pragma once

#include "account/apisettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class MainWindow;
class QCommandLineParser;

// The program's start: application object, command line, log, start checks,
// database, PDF library, analytics thread, main window and event loop, in one
// fixed sequence. main() only calls runPagora(); the tests call it too, in a child
// process, with their own seams for what the machine answers.

// What the graphics stack offers.
struct GlSupport
{
    // False when the check cannot be made (the offscreen platform has no OpenGL).
    bool checked = true;
    bool openGl21 = false;
    bool openGlEs20 = false;
    // The version the platform reports, for the log.
    QString description;
};

// The output of "lsmod" and how it ended.
struct LsmodResult
{
    QByteArray output;
    int exitStatus = 0;
};

struct StartupSeams
{
    // Runs "lsmod" (at most 30 000 ms); an empty output when it cannot run.
    std::function<LsmodResult()> lsmod;
    // An OpenGL context on an offscreen surface.
    std::function<GlSupport()> probeGl;
    // Initialises the PDF library; throws pgr::pdflib::Error when it cannot.
    std::function<void()> startPdf;
    // Loads the library at start-up (outside the disc edition).
    std::function<void()> loadLibrary;
    // The addresses of the outside services the program's REST client talks to
    // (the build's), asked once the application object exists.
    std::function<ApiSettings()> apiSettings;
    // The analytics service's base address (the build's).
    std::function<QString()> analyticsUrl;
    // Whether the program runs as root (its effective user).
    std::function<bool()> runningAsRoot;
    // Runs once the main window is shown, inside the event loop.
    std::function<void(MainWindow& window)> windowShown;
};

// The machine's own answers; a seam left empty in runPagora's argument gets these.
StartupSeams defaultStartupSeams();

int runPagora(int& argc, char** argv, StartupSeams seams = {});

// The steps of runPagora() this process has passed, in order: "application",
// "command line", "log", "graphics", "database", "pdf library", "main window",
// "library" and "configuration asked" (outside the disc edition, the latter online),
// "window shown" and "event loop" (the loop runs; the windowShown seam runs there).
QStringList startupStepsPassed();

// The hooks through which earlier folders reach the main window and the
// synchroniser: the sync bridge of the account side, the left bars' questions to
// the main window (the page on show, the problem report), the text-to-map dialog
// of the modal overlay and the pages' content windows that every end of a user's
// session closes first, and every export and cloud save asks to save
// (pgr::SessionEnd). runPagora() holds one from the moment its main
// window exists until the window goes; a test that builds a main window of its own
// holds one the same way. Every other hook is installed by runPagora() itself, in
// startup.cpp: nowhere else in the program installs one.
class WindowHooks
{
public:
    explicit WindowHooks(MainWindow& window);
    ~WindowHooks();
    WindowHooks(const WindowHooks&) = delete;
    WindowHooks& operator=(const WindowHooks&) = delete;
};

// The 18 options of the command line, registered on `parser`.
void addStartupOptions(QCommandLineParser& parser);
// The fixed usage text of --help.
QString startupUsageText();
// The web engine's default user agent, as the engine builds it, known without
// starting the engine.
QString webEngineDefaultUserAgent();
