#pragma once

#include <QString>

#include <functional>

namespace pgr {

// The one order in which a user's session ends, whatever ends it: the user menu's
// sign-out, another user (or the anonymous user) signing in through any sign-in, the
// resets of the user's data and the program quitting.
//
//  1. What the screens hold saves and closes, while the user's database is still the
//     open one: the reading screen and every content window (a sheet writes its
//     answers, a map stores itself, a SCORM activity hands over its data). A window
//     may decline (the user keeps it open, or what it holds could not be stored; it
//     has told the user so itself): then the session does not end.
//  2. The end itself (the caller's): the user's waiting work stops (DbWork, as the
//     database closes), the database closes and the next one opens.
//
// Every end goes through run(). The screens belong to later folders: the main window
// installs how they close and save (setScreens); without screens the end runs at once.
// What replaces the user's data in place (an import of an exported file, the load of a
// cloud state) ends what the windows hold the same way, through run(): a window still
// open afterwards would write its old answers by their ids over the new rows.
//
// An export of the user's data and a cloud save take what the open windows hold the
// same way: saveOpenWindows() asks them to save first (they stay open).
class SessionEnd
{
public:
    // Closes every window of the screens, as before the user's session ends; answers
    // once: true when all have saved and gone, false when one stays open.
    using CloseWindows = std::function<void(std::function<void(bool closed)> answer)>;
    // Asks every window of the screens to save and stay; `done` once all have.
    using SaveWindows = std::function<void(std::function<void()> done)>;
    static void setScreens(CloseWindows close, SaveWindows save);

    // `what` names the end in the log ("sign-out", "quit", ...). Runs `end` once the
    // windows have saved and closed, or `kept` (when given) when one of them stays open.
    // Either may run before run() returns. One end waits for its windows at a time: a
    // second one asked meanwhile does not take place (its `kept` runs at once).
    static void run(const QString& what, std::function<void()> end, std::function<void()> kept = {});
    // An end waits for the windows' answers.
    static bool running();

    // Runs `then` once every open window has saved what it holds (at once without
    // screens, or when the windows are not done within a few seconds: what they had
    // stored by then is taken).
    static void saveOpenWindows(std::function<void()> then);
    // The same for a caller that cannot wait for a later event (a file written inside a
    // dialog's answer): the windows' answers are awaited here; false when they did not
    // all come in time.
    static bool saveOpenWindowsAndWait();

    // How long a save of the open windows is waited for.
    static constexpr int saveWaitMs = 5000;
};

} // namespace pgr
