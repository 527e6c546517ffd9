#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileDevice>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkReply;

// File and path helpers shared by the whole program. They report failure through
// their result and one log line; none of them shows a message or throws.

// Writes `data` to the open `file` in pieces of at most `chunkSize` bytes, consuming
// `data`. False when a write falls short, or when `chunkSize` is not positive (then
// nothing is written and `data` is left as it is).
bool writeFile(QFileDevice& file, QByteArray& data, int chunkSize);
// Replaces the file at `path` with `data` (atomically); false when that fails.
bool writeFile(const QString& path, QByteArray& data, int chunkSize);
// As above, and gives the file `permissions`.
bool writeFile(const QString& path, QByteArray& data, QFileDevice::Permissions permissions, int chunkSize);
// Replaces the file at `path` with what the finished `reply` holds.
bool writeFile(const QString& path, QNetworkReply* reply, int chunkSize);

// The whole content of the file; empty when it cannot be read.
QByteArray getImageData(const QString& path);
// `a`, the directory separator and `b`, cleaned ("a/" + "/b" gives "a/b").
QString pathJoin(const QString& a, const QString& b);
// A text starting with "file://" parsed as a URL, else the file URL of a local path.
QUrl normalizeFileUrl(const QString& text);
// Copies the plain files and folders of the tree `source` into `target` (created one
// level deep when missing); hidden entries are left out. The copies are the user's
// alone, whatever the sources' modes: files 0600, the folders made 0700. An existing
// target file is a failure; what was copied before stays.
bool copyRecursively(const QString& source, const QString& target, bool evenIfMissing);
// The bytes available to this user on the file system holding `folder`.
qint64 freeDiskSpace(const QDir& folder);
// The log zipped into "debuglog.zip" of the user's temporary folder, for a problem
// report; the caller owns (and deletes) the file object. Any earlier archive is
// removed first, so a failed compression leaves no file rather than a stale one.
QFile* getTraceBackZipData();
