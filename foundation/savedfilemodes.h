#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace pgr {

// What the program keeps for itself it writes for the user alone: start-up sets the
// umask 077 for the whole process. A file the user saves where he chooses (an export,
// a PDF, a map archive, a download) is his document, not the program's data: it gets
// the modes his session gives new files, as any other program would write it (a
// teacher saving into a shared folder expects the usual 0644 or 0640).

// Records the umask the session started the program with, before start-up sets its
// own. The process's umask is then the program's; this one is what saved files get.
void recordSessionUmask(mode_t mask);
// The umask recorded at start; before a record, the process's own.
mode_t sessionUmask();
// Forgets the record, as before start-up made it (a seam for the tests: the record
// is the process's, and a test must not depend on the ones that ran before it).
void forgetSessionUmask();

// The modes of one file saved at a path the user chose. Made before the file is
// written: it notes where the path leads (through a link of the user's, as the saves
// write) and the mode of a file already there, which its replacement keeps. apply()
// is called once the file is complete.
class SavedFileModes
{
public:
    explicit SavedFileModes(const QString& path);

    // Gives the finished file its modes: a replaced file's earlier ones, else what the
    // session's umask gives a new file (0666 less the umask). A file in the program's
    // own data folders keeps no permission of the group or of others. Only the plain
    // file of the user at the place noted is changed, never what another account of a
    // shared folder put there meanwhile (a link, a FIFO, a device, a file of its own,
    // the folder swapped for a link); a file with other hard links is never given more
    // than it has. False, and a line in the log, when the file did not get its modes.
    // An empty path (a printer that prints on paper, not into a file) has nothing to
    // give: true.
    bool apply() const;

    QString path() const { return m_path; }

private:
    QString m_path;
    // The folder the file is written in (canonical) and its identity, and the name.
    QString m_folder;
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
    QByteArray m_name;
    std::optional<mode_t> m_earlier;
};

} // namespace pgr
