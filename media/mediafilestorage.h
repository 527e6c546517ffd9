#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pgr::media {

// The copies of media files the players play, so that a book's own file is never held
// open by a player. Every copy the players make goes through copyMediaFile().
//
// The copies of a run lie in a folder of that run, inside a private temporary folder
// of the user's (pgr::privateTempRoot: never a name of the shared temporary folder,
// which another account could make first); both are private to the user (0700) and every copy is
// readable by the user alone (0600). The run's folder goes with everything in it when
// the application object does, whichever player still holds a copy; the folders of
// runs that ended without that (a crash) are removed by removeLeftoverCopies().

// This run's folder of copies, made on first use; empty (and logged) when it cannot be
// made, as when the user's folder is a link or another user's.
QString copiesFolder();
// Removes this run's folder of copies with every copy in it.
void removeCopiesFolder();
// Removes the folders of copies of earlier runs that are over; those of runs still
// going are left alone.
void removeLeftoverCopies();

// Copies `source` to `copy`, readable by the user alone; an older file of that name
// gives way, and a copy that failed half-way is removed. Logs the outcome with both
// paths.
bool copyMediaFile(const QString& source, const QString& copy);

// A copy of `source` in this run's folder of copies, named by a new pgrid and `suffix`:
// the copy's path, also when the copy could not be made (the player then reports the
// missing file); empty when there is no folder of copies.
QString temporaryCopy(const QString& source, const QString& suffix);

// A free name "SND_XXXXXX.mp3" in this run's folder of copies: the file is made and
// removed at once, only its name is kept. Empty when that folder cannot be written.
QString reserveAudioCopyName();

// The disc edition's name for the copy of one audio request, in this run's folder of
// copies: "pagora-audio-<new pgrid>-file.mp3".
QString discAudioCopyName();

} // namespace pgr::media

// The temporary copies of media files handed to players outside the reading view
// (the desktop's own player, the sheets' video placeholders): one copy per source
// file for the whole run, in the run's folder of copies, made at the first request
// and given again to every later one. The copies go with the storage, or with the
// run's folder at the latest.
class MediaFileStorage : public QObject
{
    Q_OBJECT

public:
    explicit MediaFileStorage(QObject* parent = nullptr);
    ~MediaFileStorage() override;

    // The local path of the copy of `sourcePath` (the key, exactly as given), named
    // by a new pgrid and `suffix`. A copy that failed is tried again at the next
    // request; the path is returned also when the copy could not be made.
    QString setupTemporaryFile(const QString& sourcePath, const QString& suffix);

    // Source path to the local URL of its copy.
    const QHash<QString, QUrl>& copies() const { return files; }

private:
    QHash<QString, QUrl> files;
};
