#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class MainWindow;
class QSessionManager;
class QSocketNotifier;

// The ends the system asks for, taken as the program's own quitting: a desktop's
// log-out, a computer shut down, a terminal closed. Each goes the way the window's
// close goes (pgr::SessionEnd: the open windows save and close into the user's
// database, then the program quits), within the time a desktop gives a program
// between asking and killing it.
//
//  - SIGTERM and SIGHUP: the handler only writes the signal's number into a pipe (a
//    self-pipe, the one async-signal-safe way out of a handler); the event loop reads
//    it and closes the window. What has not ended after endWaitMs (a map whose editor
//    does not answer, a question nobody answers) is given up: what every holder can
//    store without asking is stored once more, as it stands, then the signal's default
//    action ends the program, as it did before the end was asked.
//  - The session manager's commitDataRequest (before a log-out, or a checkpoint of
//    the session): the open windows save what they hold and stay open, awaited within
//    endWaitMs as well. Its "die"
//    reaches the window's close through Qt's quit.
//  - The display going away (the X server ends): Qt's X plug-in ends the process as
//    soon as its event handling finds the connection broken, right after its warning
//    and without any further turn of the event loop. That warning is the one moment
//    the program is told: the end runs there, at once, and whatever saves without
//    waiting for an event (a sheet's answers, the notes) is stored before any holder
//    asks its user (whose box would meet the broken connection) and the process goes.
//
// Held by runPagora() from the moment its main window exists until it goes; the
// signals' previous handling is back once this object is gone.
class SystemEnd : public QObject
{
    Q_OBJECT

public:
    explicit SystemEnd(MainWindow& window);
    ~SystemEnd() override;
    SystemEnd(const SystemEnd&) = delete;
    SystemEnd& operator=(const SystemEnd&) = delete;

    // How long an end the system asked for may take before the program goes anyway.
    static constexpr int endWaitMs = 4000;

    // Whether the connection to the display is broken (the X server ended); false on
    // platforms without one.
    static bool displayConnectionBroken();

private:
    void readSignals();
    void endAsked(int signal);
    void giveUp();
    void saveForTheSessionManager(QSessionManager& manager);
    void checkDisplay();

    QPointer<MainWindow> m_window;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_deadline;
    // The signal whose end waits, 0 for none yet.
    int m_signal = 0;
    bool m_displayGone = false;
};
