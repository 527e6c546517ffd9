#pragma once

#include <QtGlobal>

#include <functional>

namespace pgr {

// The user database open when it was made. Record ids start at 1 in every user's
// database, and a book's folder lies in the user's folder: an operation that waits
// (a reply, an unpack, a parse) and then looks records up by id or builds a path
// from the open database keeps one from its start, and uses records and the user
// folder on its return only while current() holds: while the same database is
// still open (no sign-out, no other user's sign-in, no reset since).
class DbGeneration
{
public:
    DbGeneration();
    bool current() const;
    // Lets the pending events run, which may close the database (a sign-out in a
    // box's loop, another user's sign-in), and answers current() after them: the
    // step that goes on after a wait does so through this answer, and cannot
    // forget to ask. (A DbWork may end while the events run: a step waits through
    // a DbGeneration taken with it.)
    [[nodiscard]] bool processEvents() const;

private:
    quint64 m_generation;
};

// Work that waits and then writes into the records or the folder of the user whose
// database was open when it began (a download, an unpack, a transfer). While it
// lives it is known:
//  - when that database closes, `onClose` runs while it is still the open one, so
//    that the work stops there (its requests aborted, what it set aside put back),
//    and current() is false from then on: what comes back afterwards is dropped
//    without touching records or files. `onClose` may end the work (destroy this
//    object) and others;
//  - a Download keeps the user from signing out or in (downloadsRunning()).
class DbWork
{
public:
    enum Kind { Background, Download };

    explicit DbWork(Kind kind, std::function<void()> onClose = {});
    ~DbWork();
    DbWork(const DbWork&) = delete;
    DbWork& operator=(const DbWork&) = delete;

    bool current() const { return !m_closed && m_generation.current(); }

    // A download of the open database's user still runs.
    static bool downloadsRunning();

private:
    static void databaseCloses();

    quint64 m_number = 0;
    Kind m_kind;
    std::function<void()> m_onClose;
    DbGeneration m_generation;
    bool m_closed = false;
};

} // namespace pgr
