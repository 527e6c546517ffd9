/*
 * Stores and finds the units of a volume in ZUNIT and works out where a unit's files lie. The
 * look-ups all end in the three-argument findAll, the one place here that turns rows into objects.
 * Those for a single unit throw when they get no row, while those for a list return an empty one.
 * A key of -1 marks a unit not stored yet, which save() and reload() both test.
 */
#include "catalog/unit.h"

#include "catalog/bookpaths.h"
#include "catalog/cataloglog.h"
#include "catalog/unitresource.h"
#include "foundation/preparedstatements.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

using recordsql::Binds;

namespace {
const QString kUnitTable = QStringLiteral("ZUNIT");
// findAll reads these columns by position, from 0 for Z_PK to 18 for ZCHAPTER_GROUP_TITLE. A new
// column belongs at the end, or the indexes there must move with it.
const QString kUnitColumns = QStringLiteral(
    "Z_PK, ZVOLUMEID, ZVOLUMEISBN, ZPLUSBOOK, ZARCHIVEFILENAME, ZCONFIGFILENAME, ZPGRID, ZCONTENTFILENAME, "
    "ZDISPLAYTITLE, ZNAME, ZTHUMBNAILURL, ZTITLE, ZUNITURL, ZUPTODATE, ZPENDINGV2MIGRATION, ZDIRNAME, ZORDER, "
    "ZCAPTION, ZCHAPTER_GROUP_TITLE");

// Throws a QString, not a std::exception, so callers need a handler for QString or a catch-all. As
// findAll answers a failed query with an empty list, a database error also ends here as "Not
// found".
Unit firstOrThrow(const QList<Unit>& rows)
{
    if (rows.isEmpty())
        throw QStringLiteral("Not found");
    return rows.first();
}
} // namespace

Unit::Unit() : Model(-1, kUnitTable) {}

Unit::Unit(int id) : Model(id, kUnitTable) {}

// Takes comma-separated text: "1,2" gives two tags, and a blank text the one tag "0".
void Unit::setPlusBook(const QString& tags)
{
    m_plusBook = recordsql::tagsFromText(tags);
}

void Unit::setPlusBook(const QList<QString>& tags)
{
    m_plusBook = recordsql::tagsFromList(tags);
}

// A refused ISBN or directory name gives the missing folder, never the working folder. With an
// empty directory name the result is the book folder itself.
QDir Unit::getAssetsBaseDir() const
{
    const QString path = bookChildPath(m_volumeIsbn, m_dirName);
    return path.isEmpty() ? missingFolder() : QDir(path);
}

QFileInfo Unit::getConfigAbsolutePath() const
{
    // A configuration name is taken relative to the book folder, not to the unit's own. Without
    // one the file is looked for in the unit's folder: "u1" gives "u1/config.xml".
    const QString relative =
        m_configFileName.isEmpty() ? m_dirName + QLatin1Char('/') + QStringLiteral("config.xml") : m_configFileName;
    const QString path = bookChildPath(m_volumeIsbn, relative);
    // The empty QFileInfo stands for a refused path and exists nowhere.
    return path.isEmpty() ? QFileInfo() : QFileInfo(path);
}

// The unit's resource named "base" decides. A unit that has no such resource counts as ready,
// while an exception during the look-up counts as not ready and does not reach the caller.
bool Unit::isReady() const
{
    try {
        const QList<UnitResource> base = UnitResource().findByUnitIdName(getId(), QStringLiteral("base"));
        return base.isEmpty() || base.first().isReady();
    } catch (...) {
        return false;
    }
}

QString Unit::toString() const
{
    return m_name + QStringLiteral(" - ") + m_displayTitle + QLatin1Char('[') + m_pgrid + QLatin1Char(']');
}

bool Unit::save()
{
    // These binds serve both statements and leave out the key, for which the INSERT has no
    // placeholder. The tags are joined with commas, the form findAll splits again.
    const Binds binds = {
        {QStringLiteral(":VOLUMEID"), m_volumeId},
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
        {QStringLiteral(":PLUSBOOK"), m_plusBook.join(QLatin1Char(','))},
        {QStringLiteral(":ARCHIVEFILENAME"), m_archiveFileName},
        {QStringLiteral(":CONFIGFILENAME"), m_configFileName},
        {QStringLiteral(":PGRID"), m_pgrid},
        {QStringLiteral(":CONTENTFILENAME"), m_contentFileName},
        {QStringLiteral(":DISPLAYTITLE"), m_displayTitle},
        {QStringLiteral(":NAME"), m_name},
        {QStringLiteral(":THUMBNAILURL"), m_thumbnailUrl},
        {QStringLiteral(":TITLE"), m_title},
        {QStringLiteral(":UNITURL"), m_unitUrl},
        {QStringLiteral(":UPTODATE"), m_upToDate},
        {QStringLiteral(":PENDINGV2MIGRATION"), m_v2MigrationPending},
        {QStringLiteral(":DIRNAME"), m_dirName},
        {QStringLiteral(":ORDER"), m_unitOrder},
        {QStringLiteral(":CAPTION"), m_caption},
        {QStringLiteral(":CHAPTER_GROUP_TITLE"), m_chapterGroupTitle},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (ZVOLUMEID, ZVOLUMEISBN, ZPLUSBOOK, ZARCHIVEFILENAME, ZCONFIGFILENAME, "
                           "ZPGRID, ZCONTENTFILENAME, ZDISPLAYTITLE, ZNAME, ZTHUMBNAILURL, ZTITLE, ZUNITURL, "
                           "ZUPTODATE, ZPENDINGV2MIGRATION, ZDIRNAME, ZORDER, ZCAPTION, ZCHAPTER_GROUP_TITLE) VALUES "
                           "(:VOLUMEID, :VOLUMEISBN, :PLUSBOOK, :ARCHIVEFILENAME, :CONFIGFILENAME, :PGRID, "
                           ":CONTENTFILENAME, :DISPLAYTITLE, :NAME, :THUMBNAILURL, :TITLE, :UNITURL, :UPTODATE, "
                           ":PENDINGV2MIGRATION, :DIRNAME, :ORDER, :CAPTION, :CHAPTER_GROUP_TITLE)")
                .arg(getTableName());
        if (!execBound(query, sql, binds))
            return false;
        // The key must be taken over before the pgrid is made from it, and it turns the next
        // save() into an UPDATE.
        setId(query.lastInsertId().toInt());
        // The key exists only after the INSERT, so this takes a second statement: a unit stored
        // under key 57 gets the pgrid "57".
        if (m_pgrid.isEmpty()) {
            // A unit without a pgrid is known by its key from now on.
            m_pgrid = QString::number(getId());
            QSqlQuery update = newQuery();
            execBound(update, QStringLiteral("UPDATE %1 SET ZPGRID=:PGRID WHERE Z_PK=:PK").arg(getTableName()),
                      {{QStringLiteral(":PGRID"), m_pgrid}, {QStringLiteral(":PK"), getId()}});
        }
        return true;
    }
    // The shared binds are const, so the key goes into a copy.
    Binds withKey = binds;
    withKey.insert(QStringLiteral(":PK"), getId());
    const QString sql =
        QStringLiteral("UPDATE %1 SET ZVOLUMEID=:VOLUMEID, ZVOLUMEISBN=:VOLUMEISBN, ZPLUSBOOK=:PLUSBOOK, "
                       "ZARCHIVEFILENAME=:ARCHIVEFILENAME, ZCONFIGFILENAME=:CONFIGFILENAME, ZPGRID=:PGRID, "
                       "ZCONTENTFILENAME=:CONTENTFILENAME, ZDISPLAYTITLE=:DISPLAYTITLE, ZNAME=:NAME, "
                       "ZTHUMBNAILURL=:THUMBNAILURL, ZTITLE=:TITLE, ZUNITURL=:UNITURL, ZUPTODATE=:UPTODATE, "
                       "ZPENDINGV2MIGRATION=:PENDINGV2MIGRATION, ZDIRNAME=:DIRNAME, ZORDER=:ORDER, "
                       "ZCAPTION=:CAPTION, ZCHAPTER_GROUP_TITLE=:CHAPTER_GROUP_TITLE WHERE Z_PK=:PK")
            .arg(getTableName());
    return execBound(query, sql, withKey);
}

bool Unit::remove()
{
    return Model::remove();
}

// Replaces all fields with the stored row except the chapter group title, which keeps its value in
// memory. Unsaved changes to the other fields are lost.
void Unit::reload()
{
    if (getId() == -1)
        return;
    // findById throws when the row is gone. Reading into a separate object first leaves this one
    // unchanged in that case.
    const Unit row = findById(getId());
    const QString groupTitle = m_chapterGroupTitle;
    *this = row;
    m_chapterGroupTitle = groupTitle;
}

// `condition` and `order` become part of the SQL text, so they must be fixed texts, with values
// passed through `binds`. An empty `order` leaves the order of rows to the database.
QList<Unit> Unit::findAll(const QString& condition, const QString& order, const Binds& binds) const
{
    QList<Unit> result;
    QString sql = QStringLiteral("SELECT %1 FROM %2%3").arg(kUnitColumns, getTableName(), recordsql::where(condition));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    ReusedQuery reused(sql);
    QSqlQuery& query = reused.query();
    if (!reused.exec(binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for volumes (" << query.lastError().text() << ")";
        return result;
    }
    while (query.next()) {
        Unit u(query.value(0).toInt());
        u.m_volumeId = query.value(1).toInt();
        u.m_volumeIsbn = query.value(2).toString();
        // Calls the list overload, so the pieces are taken as stored, without the trimming that
        // the text overload does.
        u.setPlusBook(recordsql::splitKeepEmpty(query.value(3).toString(), QLatin1Char(',')));
        u.m_archiveFileName = query.value(4).toString();
        u.m_configFileName = query.value(5).toString();
        u.setPgrid(query.value(6).toString());
        u.m_contentFileName = query.value(7).toString();
        u.m_displayTitle = query.value(8).toString();
        u.m_name = query.value(9).toString();
        u.m_thumbnailUrl = query.value(10).toString();
        u.m_title = query.value(11).toString();
        u.m_unitUrl = query.value(12).toString();
        u.m_upToDate = query.value(13).toBool();
        u.m_v2MigrationPending = query.value(14).toBool();
        u.m_dirName = query.value(15).toString();
        u.m_unitOrder = query.value(16).toInt();
        u.m_caption = query.value(17).toString();
        u.m_chapterGroupTitle = query.value(18).toString();
        result.append(u);
    }
    return result;
}

QList<Unit> Unit::findAll() const
{
    return findAll(QString(), QStringLiteral("Z_PK"));
}

Unit Unit::findById(int id) const
{
    // The key is unique, so the list holds one row at most.
    return firstOrThrow(findAll(QStringLiteral("Z_PK=:PK"), QStringLiteral("Z_PK"), {{QStringLiteral(":PK"), id}}));
}

// Trims both arguments but not the stored columns, so a row saved with outer spaces is not found.
// Among several matches the one with the lowest key wins, because the rows come ordered by Z_PK.
Unit Unit::findByNameAndVolumeISBN(const QString& name, const QString& isbn) const
{
    return firstOrThrow(
        findAll(QStringLiteral("ZNAME=:NAME AND ZVOLUMEISBN=:ISBN"), QStringLiteral("Z_PK"),
                {{QStringLiteral(":NAME"), name.trimmed()}, {QStringLiteral(":ISBN"), isbn.trimmed()}}));
}

Unit Unit::findByArchiveAndVolumeISBN(const QString& archive, const QString& isbn) const
{
    return firstOrThrow(
        findAll(QStringLiteral("ZARCHIVEFILENAME=:ARCHIVE AND ZVOLUMEISBN=:ISBN"), QStringLiteral("Z_PK"),
                {{QStringLiteral(":ARCHIVE"), archive.trimmed()}, {QStringLiteral(":ISBN"), isbn.trimmed()}}));
}

QList<Unit> Unit::findAllByVolumeISBN(const QString& isbn) const
{
    qCDebug(lcCatalog) << "from volume" << isbn;
    return findAll(QStringLiteral("ZVOLUMEISBN=:ISBN"), QStringLiteral("Z_PK"),
                   {{QStringLiteral(":ISBN"), isbn.trimmed()}});
}

// The pgrid goes through cleanPgrId before the comparison. Of the look-ups here, this one also
// logs a warning before it throws.
Unit Unit::findByPgrIdAndVolumeISBN(const QString& pgrid, const QString& isbn) const
{
    const QList<Unit> rows =
        findAll(QStringLiteral("ZPGRID=:PGRID AND ZVOLUMEISBN=:ISBN"), QStringLiteral("Z_PK"),
                {{QStringLiteral(":PGRID"), cleanPgrId(pgrid)}, {QStringLiteral(":ISBN"), isbn.trimmed()}});
    if (rows.isEmpty())
        qCWarning(lcCatalog) << "UnitNotFound Error";
    return firstOrThrow(rows);
}

// Not limited to one book: units of different volumes may share a pgrid, and all of them are
// returned, lowest key first.
QList<Unit> Unit::findListByPgrId(const QString& pgrid) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), QStringLiteral("Z_PK"),
                   {{QStringLiteral(":PGRID"), cleanPgrId(pgrid)}});
}

// Gives the lowest key among all books; use findByPgrIdAndVolumeISBN when the book matters.
Unit Unit::findByPgrId(const QString& pgrid) const
{
    return firstOrThrow(findListByPgrId(pgrid));
}

QList<Unit> Unit::findByVolumeId(int volumeId) const
{
    // Sorts by the unit's own order number; the key settles ties, so units with equal numbers keep
    // a steady order.
    return findAll(QStringLiteral("ZVOLUMEID=:VOLUMEID"), QStringLiteral("ZORDER, Z_PK"),
                   {{QStringLiteral(":VOLUMEID"), volumeId}});
}

} // namespace pgr
