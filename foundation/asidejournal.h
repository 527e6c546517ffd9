#pragma once

#include "foundation/safepath.h"

#include <QFileDevice>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace pgr {

// The one journal of every operation that changes the user's files in place: the
// import of an export file, the load of a cloud state, the unpacking of an archive
// (a unit's pages among them). Before each change the operation writes down what it
// is about to do: a folder set aside, a file written (beside its target first, the
// file it replaces kept aside), a folder made, a folder's mode changed. A failure
// undoes the operation from the journal; a process that ends half-way leaves the
// journal in the user's folder, and the next opening of that user's database
// settles it (recoverAll()): undone when the operation had not committed, completed
// when it had. An operation commits either in the database (a token stored by its
// own transaction, so that the files follow the records) or in the journal itself.
//
// Undoing takes away only what the journal's operation made: a file it wrote goes
// only while it is still the very file it wrote (same inode, size and modification
// time), a folder set aside comes back only from the aside name that carries the
// journal's token, a folder it made goes only when it is empty again, a file it
// kept aside goes only while it is still the very file it moved there (a journal
// that knows nothing of it puts it back, never drops it). A damaged journal that
// names the user's own files therefore removes none of them.
//
// Every step acts in a folder opened from the user's folder down, one part at a time,
// each a real folder of the user and no link, at the moment it acts: a link planted
// in the folder (by a backup put back, or another program) is never followed, and a
// folder swapped for one after it was opened changes nothing of where the step acts.
// What the journal sets aside is a folder or a plain file of the user's: an entry
// under an aside name that is anything else (a link, another account's, a FIFO or a
// device) is none of the journal's making, stays where it is, and keeps the journal
// from being settled, as a damaged line does. A mode read back from a journal only
// narrows a folder, but from the user's-alone mode that the program's own writes give
// (0700), whence the folder gets its earlier mode back, never writable by others.
//
// A journal on disk names paths inside its user's folder only, relative to it (the
// earlier builds wrote them absolute; those are read while they lie inside the
// folder): an operation cannot write down a path elsewhere, or below a link in the
// folder, and the settling refuses a journal that names one. The settling reads only
// a plain file of at most MaxBytes, never waits on it, and takes only its last line
// as cut short; any other journal it cannot read whole stays as it is, and so do the
// folders it holds aside, which no later operation sets aside in their turn.
//
// Without a user folder (no database open) the journal lives in memory only: the
// operation still undoes itself on failure, but nothing is left for a next start.
class AsideJournal
{
public:
    enum class Commit { InDatabase, InJournal };

    // `kind` names the operation, one lower-case word ("import", "load", "unzip");
    // `home` is the folder of the user whose files change: the open database's
    // user's when empty.
    AsideJournal(const QString& kind, Commit commit, const QString& home = QString());
    // A journal neither finished nor undone stays on disk for the next start.
    ~AsideJournal();
    AsideJournal(const AsideJournal&) = delete;
    AsideJournal& operator=(const AsideJournal&) = delete;

    // Settles what earlier journals left that nothing holds any more, then writes
    // this journal's first line. False when the journal cannot be written, or when
    // an earlier journal that set folders aside could not be settled (a folder set
    // aside twice could no longer be put back).
    bool begin();
    // Where the journal is written; empty when it lives in memory only.
    QString path() const { return m_path; }
    QString token() const { return m_token; }

    // The largest journal written or read: past it an operation fails (and undoes
    // itself), and a journal found on disk is left as it is.
    static constexpr qint64 MaxBytes = 64LL * 1024 * 1024;

    // Renames the folder (or file) `path` to "<path>.before-<kind>-<token>". A path
    // that is not there gets an empty folder under that name, so that undoing takes
    // away whatever the operation made in its place. False when the path stays.
    bool setAside(const QString& path);
    // Puts what setAside() moved away from `path` back in its place, while nothing
    // stands there; the operation goes on (what it set aside elsewhere stays aside
    // until it is settled). False when there is nothing to put back or the place is
    // taken.
    bool putBack(const QString& path);

    // One file written through the journal: into a new hidden file beside the
    // target, put in place by finishWrite().
    class Write
    {
    public:
        ~Write();
        QFile& file() { return *m_file; }
        QString target() const { return m_target; }

    private:
        friend class AsideJournal;
        Write() = default;
        std::unique_ptr<QFile> m_file;
        QString m_target;
        std::size_t m_record = 0;
        // The target's folder, opened when the write started: the file is put in
        // place there, wherever that folder's name leads meanwhile.
        FolderHandle m_folder;
        QByteArray m_partialName;
        dev_t m_partialDevice = 0;
        ino_t m_partialInode = 0;
    };
    // Writes down and opens the file that will become `target`; with `keep`, the
    // file `target` holds now (if any) will be kept aside until the operation is
    // settled. Null when the file cannot be made.
    std::unique_ptr<Write> startWrite(const QString& target, bool keep);
    // Closes the written file and puts it in place of its target; false (and the
    // target as it was) when that fails.
    bool finishWrite(Write& write);
    // Drops a file not put in place.
    void dropWrite(Write& write);
    // The whole of a small file: startWrite() and finishWrite().
    bool writeFile(const QString& target, const QByteArray& bytes, bool keep);

    // Writes down, then makes, the folder `path` (its parent must exist).
    bool makeFolder(const QString& path);
    // Writes down the present mode of the folder `path`, then gives it `permissions`.
    bool changeMode(const QString& path, QFileDevice::Permissions permissions);

    // The operation is complete: in the database (call it inside the operation's
    // transaction, whose commit then commits the files too) or in the journal.
    bool markCommitted();
    // After the commit: drops what was set aside and kept, then the journal.
    // False when something could not be dropped (the journal then stays).
    bool finish();
    // After a failure: puts back what was set aside and kept and removes what the
    // operation wrote, then drops the journal. False when something could not be
    // put back (the journal then stays for the next start).
    bool undo();

    // At the opening of a user's database: settles every journal that a process
    // ended half-way left in `home` (the open database's user's folder when empty)
    // and that no running operation holds.
    static void recoverAll(const QString& home = QString());

    // Whether `name` (a file or folder name) is one the program gives what it sets
    // aside: "<name>.before-<operation>-<token>", as setAside() makes it, and the
    // earlier data folder a migration keeps ("<name>.before-noValt"), in any case.
    static bool isAsideName(const QString& name);
    // Whether `name` is one of a journal's ("<kind>-journal-<n>.jsonl", and the name it
    // has while it starts), in any case.
    static bool isJournalName(const QString& name);

    // Tests end a process at a step: `watcher` is told the journal's kind and the
    // number of each step reached (a line written, the commit about to be marked,
    // each thing settled), counted from 1 for each journal.
    using StepWatcher = std::function<void(const QString& kind, int step)>;
    static void setStepWatcher(StepWatcher watcher);

    struct Record;
    struct Place;

private:
    AsideJournal(const QString& kind, Commit commit, const QString& home, const QString& token);
    bool append(const QByteArray& line);
    void reached();
    bool settle(bool committed);
    QString asideName(const QString& path) const;
    // Where the record of `path` goes, and what it writes: on disk, relative to the
    // user's folder (the path itself for a journal in memory); in memory only for a
    // path outside the folder (the operation undoes it on a failure, but no next start
    // settles anything outside the user's folder); refused, with a warning, for the
    // folder itself, one that holds it, or a path below a link in it.
    enum class Named { OnDisk, InMemory, Refused };
    Named nameOf(const QString& path, QString* text);
    // The folder that `path` lies in, opened as it is at this moment (from the user's
    // folder down for a path inside it), and the path's name in it.
    Place placeOf(const QString& path) const;
    // Whether the file kept aside for `record` (in `place`) is still the one the
    // operation moved there: to be dropped, its facts must be those written down; to be
    // put back, a journal that knows no facts of it takes the plain file of the user's.
    bool isTheFileKept(const Record& record, const Place& place, bool toDrop) const;
    // Why what lies under the aside name of `record` is not what setAside() left there
    // (a link, another account's, another kind); empty when it is, or nothing is there.
    QString asideEntryFault(const Record& record) const;
    // Settles the journals left in `home`; answers the folders that those it could
    // not settle hold aside.
    static QStringList settleLeftovers(const QString& home);
    static QStringList recoverOne(const QString& home, const FolderHandle& homeFolder, const QString& file);

    QString m_kind;
    Commit m_commit;
    QString m_home;
    QString m_token;
    QString m_path;
    // The user's folder, opened once: every step inside it starts from there.
    FolderHandle m_homeFolder;
    int m_fd = -1;
    qint64 m_written = 0;
    int m_steps = 0;
    // Read back from a journal of an earlier build: absolute paths, no facts of the
    // files kept aside.
    bool m_legacy = false;
    // The folders of the user's folder found to be no links.
    QSet<QString> m_plain;
    bool m_begun = false;
    // Begun by its operation (not read back by recoverAll()).
    bool m_live = false;
    bool m_settled = false;
    // Folders that an earlier journal, not settled, still holds aside.
    QStringList m_blocked;
    std::vector<Record> m_records;
};

} // namespace pgr
