#include "catalog/bookpaths.h"

#include "catalog/cataloglog.h"
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/safepath.h"

#include <QDebug>

namespace pgr {

QString bookFolderPath(const QString& isbn)
{
    if (!isSafeName(isbn)) {
        qCWarning(lcCatalog) << "refused book folder name" << isbn;
        return {};
    }
    return safeChildPath(DbConfig::getInstance()->getBaseDirectory().absolutePath(), isbn);
}

bool isUsersOwnFolderName(const QString& name)
{
    static const QStringList own{QStringLiteral("clips"), QStringLiteral("maps"), QStringLiteral("boards"),
                                 QStringLiteral("tmp")};
    return own.contains(name, Qt::CaseInsensitive);
}

bool isBookFolderName(const QString& name)
{
    if (!isSafeName(name) || name.startsWith(QLatin1Char('.')))
        return false;
    return !isUsersOwnFolderName(name.section(QLatin1Char('.'), 0, 0)) && !AsideJournal::isAsideName(name);
}

QString bookChildPath(const QString& isbn, const QString& relative)
{
    const QString folder = bookFolderPath(isbn);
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
