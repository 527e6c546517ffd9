#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pgr::media {

// The copies of media files the players play, so that a book's own file is never held
// open by a player. Every copy the players make goes through copyMediaFile().

// Copies `source` to `copy`; an older file of that name gives way, and a copy that
// failed half-way is removed. Logs the outcome with both paths.
bool copyMediaFile(const QString& source, const QString& copy);

// A copy of `source` in the system temporary folder named by a new pgrid and `suffix`:
// the copy's path, also when the copy could not be made (the player then reports the
// missing file).
QString temporaryCopy(const QString& source, const QString& suffix);

// A free name "SND_XXXXXX.mp3" in the user's temporary folder: the file is made and
// removed at once, only its name is kept. Empty when that folder cannot be written.
QString reserveAudioCopyName();

// The disc edition's name for the copy of one audio request, left in the user's
// temporary folder for the edition to take: "pagora-audio-<new pgrid>-file.mp3".
QString discAudioCopyName();

} // namespace pgr::media

// The temporary copies of media files handed to players outside the reading view
// (the desktop's own player, the sheets' video placeholders): one copy per source
// file for the whole run, in the system temporary folder, made at the first
// request and given again to every later one. The copies go with the storage.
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
