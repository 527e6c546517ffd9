#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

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
