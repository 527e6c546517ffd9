/*
 * Builds absolute paths below the open database's folder in two checked steps: the book folder
 * first, then the name inside it. A refusal at either step comes back as an empty text, which
 * callers must test for.
 */
#include "catalog/bookpaths.h"

#include "catalog/cataloglog.h"
#include "foundation/dbconfig.h"
#include "foundation/safepath.h"

#include <QDebug>

namespace pgr {

QString bookFolderPath(const QString& isbn)
{
    if (!isBookFolderName(isbn)) {
        qCWarning(lcCatalog) << "refused book folder name" << isbn;
        return {};
    }
    return safeChildPath(DbConfig::getInstance()->getBaseDirectory().absolutePath(), isbn);
}

QString bookChildPath(const QString& isbn, const QString& relative)
{
    const QString folder = bookFolderPath(isbn);
    // Passes the refusal on, so `relative` is never resolved against an empty base.
    if (folder.isEmpty())
        return {};
    if (relative.isEmpty())
        return folder;
    return safeChildPath(folder, relative);
}

QDir missingFolder()
{
    QDir none;
    none.setPath(QString());
    return none;
}

bool isMissingFolder(const QDir& folder)
{
    return folder.path().isEmpty();
}

} // namespace pgr
