#include "kitaboo/servedfiles.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString canonical(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The folder in which the web apps are found. Outside the disc edition it is
// always a folder named "webapps"; when there is none anywhere the lookup answers
// the current folder, which is not meant to be served.
QString webappsFolder()
{
    const QString folder = pgr::ResourceManager().getWebappsDir(QString()).absolutePath();
    if (!Globals::dvdMode && QFileInfo(folder).fileName() != QLatin1String("webapps"))
        return {};
    return folder;
}

} // namespace

ServedFiles::ServedFiles(const QStringList& folders, const QStringList& files)
{
    for (const QString& folder : folders) {
        const QString path = canonical(folder);
        if (!path.isEmpty() && QFileInfo(path).isDir())
            m_folders.append(path == QLatin1String("/") ? path : path + QLatin1Char('/'));
    }
    for (const QString& file : files) {
        const QString path = canonical(file);
        if (!path.isEmpty())
            m_files.append(path);
    }
}

ServedFiles ServedFiles::current(const QList<QUrl>& mediaCopies)
{
    const pgr::ResourceManager folders;
    QStringList copies;
    for (const QUrl& copy : mediaCopies) {
        if (copy.isLocalFile())
            copies.append(copy.toLocalFile());
    }
    return ServedFiles({folders.getPagoraWorkingDir(false).absolutePath(), folders.getPagoraTempFolder().absolutePath(),
                        webappsFolder()},
                       copies);
}

bool ServedFiles::isPrivate(const QString& fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".sqlite")) || name.contains(QLatin1String(".sqlite-")) ||
           name == QLatin1String("debuglog.txt") || name == QLatin1String("debuglog.zip") ||
           name == QLatin1String("app_state") || name == QLatin1String("anconf.json");
}

bool ServedFiles::contains(const QString& canonicalPath) const
{
    for (const QString& folder : m_folders) {
        if (canonicalPath.startsWith(folder))
            return true;
    }
    return m_files.contains(canonicalPath);
}

QString ServedFiles::resolve(const QUrl& url, QString* why) const
{
    // The program's URLs carry a file name literally, and no name holds a "/": an
    // encoded one can only be an attempt to hide a separator.
    if (url.path(QUrl::FullyEncoded).contains(QLatin1String("%2f"), Qt::CaseInsensitive)) {
        *why = QStringLiteral("encoded separator");
        return {};
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        *why = QStringLiteral("not an absolute path");
        return {};
    }
    const QFileInfo requested(QDir::cleanPath(path));
    const QString file = requested.canonicalFilePath();
    if (file.isEmpty()) {
        *why = QStringLiteral("no such file");
        return {};
    }
    if (!contains(file)) {
        *why = QStringLiteral("outside the served folders");
        return {};
    }
    if (isPrivate(requested.fileName()) || isPrivate(QFileInfo(file).fileName())) {
        *why = QStringLiteral("private file");
        return {};
    }
    if (!QFileInfo(file).isFile()) {
        *why = QStringLiteral("not a regular file");
        return {};
    }
    return file;
}
