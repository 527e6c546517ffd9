#pragma once

#include <QString>

#include <functional>

namespace pgr {

// The one order in which a user's session ends, whatever ends it: the user menu's
// sign-out, another user (or the anonymous user) signing in through any sign-in, the
// resets of the user's data and the program quitting.
//
//  1. Every holder of the user's work that can store it without asking anyone stores
//     it at once, before any holder may ask its user something: a sheet writes its
//     answers, the editors their text, a layer the drawings it still owes, a map whose
//     editor answers is asked for its document. A question that is never answered (the
//     system ends the program meanwhile, the display has gone) then costs nothing of
//     theirs.
//  2. What the screens hold saves and closes, while the user's database is still the
//     open one: the pages' own note and text-area editors store their text, every
//     content window saves and closes (a sheet writes its answers, a map stores
//     itself, a SCORM activity hands over its data). A window may decline (the user
//     keeps it open, or what it holds could not be stored; it has told the user so
//     itself): then the session does not end. Nothing changes hands before: the
//     database, and the session's token, stay the user's until the end runs.
//  3. The end itself (the caller's): the user's waiting work stops (DbWork, as the
//     database closes), the database closes and the next one opens.
//
// Every end goes through run(). The screens belong to later folders: the main window
// installs how they close and save (setScreens); without screens the end runs at once.
// One end waits for the windows at a time; another asked meanwhile (the window's close
// while a sign-out waits for a map's user) runs once the first has ended, whatever its
// answer; the same end asked again while it waits is the same request. Screens that go
// while an end waits for them (the main window destroyed) take that end with them: it
// never runs from a teardown.
//
// A holder that waits for someone else before it can answer (a map's editor, which
// sends its document when it is ready) waits answerWaitMs() at most: then its user is
// asked what to do with it.
//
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
    // Every holder of the screens stores, at once and without asking or telling anyone,
    // what it can store so (the first step of the order above).
    using StoreWindows = std::function<void()>;

    // Installing other screens (or none) while an end waits drops that end and the
    // ends queued after it: neither their `end` nor their `kept` runs.
    static void setScreens(CloseWindows close, SaveWindows save, StoreWindows store = {});

    // `what` names the end in the log ("sign-out", "quit", ...). Runs `end` once the
    // windows have saved and closed, or `kept` (when given) when one of them stays open.
    // Either may run before run() returns. One end waits for its windows at a time: one
    // asked meanwhile waits for it and then asks the windows itself; while an end of the
    // same name waits or is queued, a second one is not queued again (its `kept` runs).
    static void run(const QString& what, std::function<void()> end, std::function<void()> kept = {});
    // The first step of every end (run() takes it before the windows are asked to close,
    // whether the end runs now or waits for another), and what an end that cannot wait
    // any longer does before the program goes (the system's, given up after its time):
    // what the holders can store without asking is stored now. Nothing without screens.
    static void storeWhatCanBeStored();
    // An end waits for the windows' answers.
    static bool running();
    // Ends asked while another waits, not run yet.
    static int queued();

    // How long a holder of the user's work waits for the one it needs (a map's editor
    // for its document) before it asks its user what to do, or, asked to save and stay,
    // answers with what it has stored; tests shorten it. The one bound of every wait for
    // a holder: the save of the open windows follows it (saveWaitMs()).
    static int answerWaitMs();
    static void setAnswerWaitMs(int milliseconds);
    static constexpr int defaultAnswerWaitMs = 10000;

    // Runs `then` once every open window has saved what it holds (at once without
    // screens, or when the windows are not done within saveWaitMs(): what they had
    // stored by then is taken).
    static void saveOpenWindows(std::function<void()> then);
    // The same for a caller that cannot wait for a later event (a file written inside a
    // dialog's answer): the windows' answers are awaited here, within `withinMs`
    // (saveWaitMs() when not given; the system's own ends give less); false when they
    // did not all come in time.
    static bool saveOpenWindowsAndWait(int withinMs = -1);

    // How long a save of the open windows is waited for: as long as a holder waits
    // for the one it needs (answerWaitMs()), and the time its answer takes to come back
    // after that. A map whose editor sends its document late, within its own wait, is
    // heard.
    static int saveWaitMs();
    static constexpr int answerMarginMs = 2000;
};

} // namespace pgr
