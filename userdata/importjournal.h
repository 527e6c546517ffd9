#pragma once

#include <QString>
#include <QStringList>

namespace pgr {

// What an import of an export file changes outside the database, written down in
// the user's folder before it is changed: the maps and boards folders set aside
// (renamed "<folder>.before-import-<token>") and the first original of every clip
// picture the import writes (kept in "clips.before-import-<token>"). The import's
// transaction also stores its token in the settings, so that whether the database
// changes were committed can be told afterwards. An import that fails is undone
// from the journal; so is one whose process ended before its commit, at the next
// opening of the user's database (recover()). One whose process ended after the
// commit is completed there instead.
class ImportJournal
{
public:
    ImportJournal();

    // Writes the journal, then sets the maps and boards folders aside; false when
    // an earlier import's journal could not be settled, the journal cannot be
    // written or a folder stays in place.
    bool begin();
    // Keeps the first original of each clip picture in `paths` (absolute paths
    // inside the clips folder) before the import writes them; false when one
    // cannot be kept.
    bool keepPictures(const QStringList& paths);
    // Inside the import's transaction: stores the token that tells a committed
    // import; false when it could not be stored.
    bool markCommitted();
    // After the commit: drops the folders set aside, the kept pictures and the journal.
    void finish();
    // After a failure: puts the folders and pictures back and drops the journal.
    void undo();

    // At the opening of a user's database: settles the import that a process ended
    // half-way, from the journal left in the user's folder (nothing when there is none).
    static void recover();

private:
    explicit ImportJournal(const QString& token);
    QString journalPath() const;
    // Where the originals of the pictures are kept.
    QString keptFolder() const;
    bool write() const;
    // Drops what was set aside and kept (committed) or puts it back; the journal
    // goes only when everything is settled.
    bool settle(bool committed);

    QString m_home;
    QString m_token;
    // The journal is on disk: there is something to settle.
    bool m_written = false;
    // Names of the clip pictures the import writes, and those of them it replaces.
    QStringList m_pictures;
    QStringList m_existing;
};

} // namespace pgr
