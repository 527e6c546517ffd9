#include "foundation/bookfoldername.h"

#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/safepath.h"

#include <QStringList>

namespace pgr {

bool isUsersOwnName(const QString& name)
{
    // The database, the analytics queue and the shelf order are files: a book of
    // their name would be "removed" with them, and its download written beside them.
    static const QStringList own{QStringLiteral("clips"),
                                 QStringLiteral("maps"),
                                 QStringLiteral("boards"),
                                 QStringLiteral("tmp"),
                                 DbConfig::databaseFileName().section(QLatin1Char('.'), 0, 0),
                                 QStringLiteral("andb"),
                                 QStringLiteral("order")};
    return own.contains(name.section(QLatin1Char('.'), 0, 0).trimmed(), Qt::CaseInsensitive) ||
           AsideJournal::isJournalName(name);
}

bool isBookFolderName(const QString& name)
{
    if (!isSafeName(name) || name.startsWith(QLatin1Char('.')))
        return false;
    return !isUsersOwnName(name) && !AsideJournal::isAsideName(name);
}

} // namespace pgr
