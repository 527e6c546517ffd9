/*
 * Maps a book record to and from its database row. One column table supplies the SELECT list, the
 * INSERT and the UPDATE, so the values in save() and the positions read in findAll() both follow
 * its order. An id of -1 marks a volume without a row; a successful save() gives it one, and the
 * add methods force that save first because child records carry the id. The volume finders other
 * than hasIsbn() end in findAll(condition). Writes go out at once through save(), or are queued as
 * copies by scheduleSave() and written together by performSaves(), which has to run before the
 * database closes.
 */
#include "catalog/volume.h"

#include "catalog/bookpaths.h"
#include "catalog/cataloglog.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/preparedstatements.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace pgr {

using recordsql::Binds;

QVector<Volume> Volume::scheduledSave;

namespace {
const QString kVolumeTable = QStringLiteral("ZVOLUME");

struct VolumeColumn
{
    const char* name;
    // The bind name only has to agree between the SQL text and the binds. save() takes both from
    // this table, so a name may differ from its column, as with ZLASTUPDATEFAVORITE. The key is
    // the exception: save() spells out :PK itself.
    const char* placeholder;
};

// The columns in the order of the data model (index 0 is the key).
const VolumeColumn kVolumeColumns[] = {
    {"Z_PK", ":PK"},
    {"ZHIDDEN", ":HIDDEN"},
    {"ZINDEX", ":INDEX"},
    {"ZISINVALID", ":ISINVALID"},
    {"ZUNITORDERENABLED", ":UNITORDERENABLED"},
    {"ZLASTUPDATE", ":LASTUPDATE"},
    {"ZVERSION", ":VERSION"},
    {"ZCOVERURL", ":COVERURL"},
    {"ZPLUSBOOK", ":PLUSBOOK"},
    {"ZPLUSBOOKISBN", ":PLUSBOOKISBN"},
    {"ZISBN", ":ISBN"},
    {"ZLINKDEFAULTS", ":LINKDEFAULTS"},
    {"ZPAGEDEFAULTS", ":PAGEDEFAULTS"},
    {"ZSHEETDEFAULTS", ":SHEETDEFAULTS"},
    {"ZTITLE", ":TITLE"},
    {"ZUNITDEFAULTS", ":UNITDEFAULTS"},
    {"ZAUTHOR", ":AUTHOR"},
    {"ZCOPYRIGHT", ":COPYRIGHT"},
    {"ZPUBLISHER", ":PUBLISHER"},
    {"ZBOOKTITLE", ":BOOKTITLE"},
    {"ZFAVORITE", ":FAVORITE"},
    {"ZHASUNIQUEPGRID", ":HASUNIQUEPGRID"},
    {"ZHASTOC", ":HASTOC"},
    {"ZBOOK", ":BOOK"},
    {"ZDASHBOARDTYPE", ":DASHBOARDTYPE"},
    {"ZCOVERUPDATED", ":COVERUPDATED"},
    {"ZLASTVISITEDPAGE", ":ZLASTVISITEDPAGE"},
    {"ZCREATEDFAVORITE", ":ZCREATEDFAVORITE"},
    {"ZLASTUPDATEFAVORITE", ":ZLASTUPDATEDFAVORITE"},
    {"ZFORMAT", ":ZFORMAT"},
    {"ZBOOK_REVISION", ":ZBOOK_REVISION"},
    {"ZPENDING_MIGRATION", ":ZPENDING_MIGRATION"},
    {"ZRELATED_ISBNS", ":RELATED_ISBNS"},
    {"ZHAS_BASE_SMALL", ":HAS_BASE_SMALL"},
    {"ZHAS_EDI", ":HAS_EDI"},
    {"ZEDI_ALERT_SHOWN", ":EDI_ALERT_SHOWN"},
    {"ZHAS_TEACHER_RESOURCES", ":HAS_TEACHER_RESOURCES"},
    {"ZIS_PREVIEW", ":IS_PREVIEW"},
};
// Also sizes the value array in save(). A column added here without a value there still compiles
// and leaves the last entry an invalid QVariant, so table, values and findAll() have to change
// together.
constexpr int kColumnCount = int(sizeof(kVolumeColumns) / sizeof(kVolumeColumns[0]));
// Positions in kVolumeColumns of the two favourite times, which save() skips for new and adopted
// rows. A column inserted above them shifts both numbers, as well as the literal positions in
// findAll().
constexpr int kCreatedFavorite = 27;
constexpr int kLastUpdateFavorite = 28;

// Lists the columns by name rather than with *, so that result position i is kVolumeColumns[i]
// whatever the physical order of the table.
QString selectColumns()
{
    QStringList names;
    for (const VolumeColumn& c : kVolumeColumns)
        names.append(QLatin1String(c.name));
    return names.join(QStringLiteral(", "));
}

// Keeps null and empty apart in the database: a null string becomes a null variant of string type,
// stored as NULL, while an empty but non-null string is stored as text.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}
} // namespace

Volume::Volume() : Model(-1, kVolumeTable) {}

Volume::Volume(int id) : Model(id, kVolumeTable) {}

void Volume::setVersion(QString const& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        m_version = value;
}

bool Volume::getHasEdi() const
{
    // The mode masks the flag only on reading; m_hasEdi keeps its value, and toQMap() and save()
    // use the field directly.
    return Globals::dvdMode ? false : m_hasEdi;
}

bool Volume::isVolumePagoraV2() const
{
    // Needs both the exact, case-sensitive format name and a version below 3: 2.9 qualifies, 3.0
    // does not.
    return m_format == QLatin1String("pagora") && m_version < 3.0;
}

QDir Volume::getDirectory() const
{
    // An empty path must not reach QDir, whose constructor takes an empty string for the current
    // working directory.
    const QString path = bookFolderPath(m_isbn);
    return path.isEmpty() ? missingFolder() : QDir(path);
}

QString Volume::getCoverDir() const
{
    // Rejoins all parts but the last, each with its slash: "covers/small/a.png" gives
    // "covers/small/". A URL without a slash has one part, so the loop does not run and the result
    // is empty.
    const QStringList parts = recordsql::splitKeepEmpty(m_coverUrl, QLatin1Char('/'));
    QString dir;
    for (int i = 0; i < parts.size() - 1; ++i)
        dir += parts.at(i) + QLatin1Char('/');
    return dir;
}

QString Volume::toString() const
{
    // Gives, for example, "(Author) Book - Title [123/1] v2.5". The level after the slash appears
    // only when one is set, and level "0" counts as set.
    QString text;
    QTextStream out(&text);
    out << "(" << m_author << ") " << m_bookTitle << " - " << m_title << " [" << m_isbn;
    if (hasPlusBook())
        out << "/" << m_plusBook;
    out << "] v" << m_version;
    // The stream may still hold text in its buffer, so it is flushed before the string is
    // returned.
    out.flush();
    return text;
}

// The keys are a contract with whoever reads the map. The selected level itself is not exported,
// only hasPlusBook and, as currentVariant, the ISBN that plusBookLevelIsbn() picks for it. The
// favourite times and m_hasUniquePgrId are left out as well.
QVariantMap Volume::toQMap() const
{
    return {
        {QStringLiteral("id"), getId()},
        {QStringLiteral("hasPlusBook"), hasPlusBook()},
        {QStringLiteral("hidden"), m_hidden},
        {QStringLiteral("isInvalid"), m_invalid},
        {QStringLiteral("unitOrderEnabled"), m_unitOrderEnabled},
        {QStringLiteral("favorite"), m_favorite},
        {QStringLiteral("hasTOC"), m_hasToc},
        {QStringLiteral("coverUpdated"), m_coverUpdated},
        {QStringLiteral("pendingMigration"), m_pendingMigration},
        {QStringLiteral("hasBaseSmall"), m_hasBaseSmall},
        {QStringLiteral("hasEdi"), m_hasEdi},
        {QStringLiteral("hasTeacherResources"), m_hasTeacherResources},
        {QStringLiteral("isPreview"), m_isPreview},
        {QStringLiteral("ediAlertShown"), m_ediAlertShown},
        {QStringLiteral("index"), m_index},
        {QStringLiteral("lastUpdate"), m_lastUpdate},
        {QStringLiteral("bookRevision"), m_bookRevision},
        {QStringLiteral("version"), m_version},
        {QStringLiteral("coverUrl"), m_coverUrl},
        {QStringLiteral("isbn"), m_isbn},
        {QStringLiteral("linkDefaults"), m_linkDefaults},
        {QStringLiteral("pageDefaults"), m_pageDefaults},
        {QStringLiteral("sheetDefaults"), m_sheetDefaults},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("unitDefaults"), m_unitDefaults},
        {QStringLiteral("author"), m_author},
        {QStringLiteral("copyright"), m_copyright},
        {QStringLiteral("publisher"), m_publisher},
        {QStringLiteral("bookTitle"), m_bookTitle},
        {QStringLiteral("book"), m_book},
        {QStringLiteral("dashboardType"), m_dashboardType},
        {QStringLiteral("lastPageVisited"), m_lastPageVisited},
        {QStringLiteral("relatedIsbns"), m_relatedIsbns},
        {QStringLiteral("format"), m_format},
        {QStringLiteral("currentVariant"), plusBookLevelIsbn()},
    };
}

QList<Unit> Volume::getUnits() const
{
    return Unit().findByVolumeId(getId());
}

QList<UnitResource> Volume::getUnitResources() const
{
    return UnitResource().findByVolumeIsbn(m_isbn);
}

QList<VolumeResource> Volume::getVolumeResources(QString const& type) const
{
    // An empty type means no filter, which is also the default argument.
    return type.isEmpty() ? VolumeResource().findByVolumeId(getId())
                          : VolumeResource().findByVolumeIdType(getId(), type);
}

// Gives a new volume its row id before a child record refers to it. A volume that already has an
// id is not written again, so its pending field changes stay in memory.
bool Volume::ensureSaved()
{
    return getId() != -1 || save();
}

bool Volume::addUnit(Unit& unit)
{
    if (!ensureSaved())
        return false;
    // The unit is linked twice, by row id and by ISBN, because lookups use either: getUnits() goes
    // by id, clearPlusBookLevels() by ISBN.
    unit.setVolumeId(getId());
    unit.setVolumeIsbn(m_isbn);
    return unit.save();
}

bool Volume::addVolumeResource(QString const& type, QString const& name, QString const& title,
                               QString const& archiveFileName)
{
    if (!ensureSaved())
        return false;
    // Volume id, type and name identify a resource. A second call with the same three changes the
    // title and archive name of the record found instead of starting another.
    const QList<VolumeResource> found = VolumeResource().findByVolumeIdTypeName(getId(), type, name);
    VolumeResource resource = found.isEmpty() ? VolumeResource() : found.first();
    if (found.isEmpty()) {
        resource.setVolumeId(getId());
        resource.setVolumeIsbn(m_isbn);
        resource.setType(type);
        resource.setName(name);
    }
    resource.setTitle(title);
    resource.setArchiveFileName(archiveFileName);
    return resource.save();
}

bool Volume::save()
{
    QSqlQuery query = newQuery();
    return save(query);
}

// Writes the record with the caller's query, so that performSaves() can send many volumes through
// one. There are three cases: a volume with an id updates its row, a new one with a known ISBN
// takes over that row, and any other is inserted.
bool Volume::save(QSqlQuery& query)
{
    // Must list the values in exactly the order of kVolumeColumns, because the loops below pair
    // the two by index.
    const QVariant values[kColumnCount] = {
        getId(),
        m_hidden,
        m_index,
        m_invalid,
        m_unitOrderEnabled,
        m_lastUpdate,
        m_version,
        textValue(m_coverUrl),
        textValue(m_plusBook),
        textValue(m_plusBookIsbn),
        textValue(m_isbn),
        textValue(m_linkDefaults),
        textValue(m_pageDefaults),
        textValue(m_sheetDefaults),
        textValue(m_title),
        textValue(m_unitDefaults),
        textValue(m_author),
        textValue(m_copyright),
        textValue(m_publisher),
        textValue(m_bookTitle),
        m_favorite,
        m_hasUniquePgrId,
        m_hasToc,
        textValue(m_book),
        textValue(m_dashboardType),
        m_coverUpdated,
        textValue(m_lastPageVisited),
        // In UTC, so that SQLite compares them with a sync time as instants.
        recordsql::dateTimeValue(m_createdFavorite.toUTC()),
        recordsql::dateTimeValue(m_lastUpdatedFavorite.toUTC()),
        textValue(m_format),
        m_bookRevision,
        m_pendingMigration,
        textValue(m_relatedIsbns),
        m_hasBaseSmall,
        m_hasEdi,
        m_ediAlertShown,
        m_hasTeacherResources,
        m_isPreview,
    };

    // One row per ISBN: a new record whose ISBN is already stored (a queued copy
    // of a book that was written meanwhile, or a book queued twice) updates that
    // row instead of adding a second one. Like an insert, it leaves the stored
    // favourite times alone.
    int adoptedId = -1;
    // Volumes without an ISBN are not matched, otherwise all of them would collapse into one row.
    if (getId() == -1 && !m_isbn.isEmpty()) {
        const QList<Volume> existing = findByIsbn(m_isbn);
        if (!existing.isEmpty())
            adoptedId = existing.first().getId();
    }

    QString sql;
    Binds binds;
    if (getId() == -1 && adoptedId == -1) {
        QStringList names, placeholders;
        // Starts at 1 because the database assigns the key. The favourite times are left out, so
        // times set on a new volume reach its row only with the next save, when it has an id.
        for (int i = 1; i < kColumnCount; ++i) {
            if (i == kCreatedFavorite || i == kLastUpdateFavorite)
                continue;
            names.append(QLatin1String(kVolumeColumns[i].name));
            placeholders.append(QLatin1String(kVolumeColumns[i].placeholder));
            binds.insert(QLatin1String(kVolumeColumns[i].placeholder), values[i]);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(getTableName(), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    } else {
        // Say a new volume carries an ISBN stored in row 7: the UPDATE sets 35 of the 38 columns,
        // without key and favourite times, for Z_PK 7. A volume that had its own id sets 37.
        const bool adopted = adoptedId != -1;
        QStringList sets;
        for (int i = 1; i < kColumnCount; ++i) {
            if (adopted && (i == kCreatedFavorite || i == kLastUpdateFavorite))
                continue;
            sets.append(QLatin1String(kVolumeColumns[i].name) + QLatin1Char('=') +
                        QLatin1String(kVolumeColumns[i].placeholder));
            binds.insert(QLatin1String(kVolumeColumns[i].placeholder), values[i]);
        }
        binds.insert(QStringLiteral(":PK"), adopted ? adoptedId : getId());
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK=:PK").arg(getTableName(), sets.join(QLatin1Char(',')));
    }
    if (!execBound(query, sql, binds))
        return false;
    // The id changes only after the statement succeeded, so a failed save leaves a new volume at
    // -1 and it can be saved again. lastInsertId() has a meaning only after the INSERT.
    if (adoptedId != -1)
        setId(adoptedId);
    else if (getId() == -1)
        setId(query.lastInsertId().toInt());
    return true;
}

void Volume::scheduleSave() const
{
    // The queue is the open database's: the rows it holds are that user's, and a
    // sync stopped by the database's close leaves them to no later save (into the
    // next user's database).
    static const bool dropsWithItsDatabase = [] {
        DbConfig::getInstance()->addBeforeCloseHandler([] {
            if (!scheduledSave.isEmpty())
                qCInfo(lcCatalog) << "The database closes:" << scheduledSave.size() << "volume saves dropped";
            scheduledSave.clear();
        });
        return true;
    }();
    Q_UNUSED(dropsWithItsDatabase);
    // The copy freezes the fields as they are now; later changes to this object are not in the
    // queue unless it is scheduled again.
    scheduledSave.append(*this);
}

void Volume::performSaves()
{
    // The one query carries BEGIN, every save and END, which spares SQLite a separate commit for
    // each volume. Ids assigned on the way go to the queued copies, which are then discarded; the
    // objects that were scheduled keep the id they had.
    QSqlQuery query = newQuery();
    query.exec(QStringLiteral("BEGIN TRANSACTION"));
    // A later copy of the same new book takes the row its earlier copy created.
    for (Volume& copy : scheduledSave)
        copy.save(query);
    query.exec(QStringLiteral("END TRANSACTION"));
    scheduledSave.clear();
}

void Volume::reload()
{
    if (getId() == -1)
        return;
    // Read before any field changes: if the row is gone, findById() throws and this object stays
    // as it was.
    const Volume row = findById(getId());
    // These three survive the reload with their in-memory values. For the dashboard type this is
    // necessary, since findAll() does not read its column and the copy would reset it to the
    // default.
    const QDateTime created = m_createdFavorite;
    const QDateTime updated = m_lastUpdatedFavorite;
    const QString dashboard = m_dashboardType;
    *this = row;
    m_createdFavorite = created;
    m_lastUpdatedFavorite = updated;
    m_dashboardType = dashboard;
    // Goes through the getter, so in dvdMode the field itself becomes false.
    m_hasEdi = row.getHasEdi();
}

// The condition becomes part of the SQL text, so values belong in binds under the placeholder
// names it uses. A failed query is logged and gives an empty list, which a caller cannot tell from
// no match.
QList<Volume> Volume::findAll(QString const& condition, const Binds& binds) const
{
    QList<Volume> result;
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY ZINDEX")
                            .arg(selectColumns(), getTableName(), recordsql::where(condition));
    // Has to stay alive until the last row is read, because query is only a reference obtained
    // from it.
    ReusedQuery reused(sql);
    QSqlQuery& query = reused.query();
    if (!reused.exec(binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for volumes (" << query.lastError().text() << ")" << sql;
        return result;
    }
    while (query.next()) {
        // The numbers are positions in kVolumeColumns. The fields are set directly, without going
        // through the setters.
        Volume v(query.value(0).toInt());
        v.m_hidden = query.value(1).toBool();
        v.m_index = query.value(2).toInt();
        v.m_invalid = query.value(3).toBool();
        v.m_unitOrderEnabled = query.value(4).toBool();
        v.m_lastUpdate = query.value(5).toInt();
        v.m_version = query.value(6).toDouble();
        v.m_coverUrl = query.value(7).toString();
        v.m_plusBook = query.value(8).toString();
        v.m_plusBookIsbn = query.value(9).toString();
        v.m_isbn = query.value(10).toString();
        v.m_linkDefaults = query.value(11).toString();
        v.m_pageDefaults = query.value(12).toString();
        v.m_sheetDefaults = query.value(13).toString();
        v.m_title = query.value(14).toString();
        v.m_unitDefaults = query.value(15).toString();
        v.m_author = query.value(16).toString();
        v.m_copyright = query.value(17).toString();
        v.m_publisher = query.value(18).toString();
        v.m_bookTitle = query.value(19).toString();
        v.m_favorite = query.value(20).toBool();
        v.m_hasUniquePgrId = query.value(21).toBool();
        v.m_hasToc = query.value(22).toBool();
        v.m_book = query.value(23).toString();
        // Column 24, the dashboard type, is never read.
        v.m_coverUpdated = query.value(25).toBool();
        v.m_lastPageVisited = query.value(26).toString();
        v.m_createdFavorite = query.value(27).toDateTime();
        v.m_lastUpdatedFavorite = query.value(28).toDateTime();
        v.m_format = query.value(29).toString();
        // Read as a number with a possible fraction and cut off: 4.0 and 4.6 both give 4.
        v.m_bookRevision = int(query.value(30).toDouble());
        v.m_pendingMigration = query.value(31).toBool();
        v.m_relatedIsbns = query.value(32).toString();
        v.m_hasBaseSmall = query.value(33).toBool();
        v.m_hasEdi = query.value(34).toBool();
        v.m_ediAlertShown = query.value(35).toBool();
        v.m_hasTeacherResources = query.value(36).toBool();
        v.m_isPreview = query.value(37).toBool();
        result.append(v);
    }
    return result;
}

QList<Volume> Volume::findAll() const
{
    return findAll(QString());
}

// A missing row is reported by throwing a QString, not a std::exception, so a caller must catch
// that type. findByIsbn() and findByBook() return an empty list instead.
Volume Volume::findById(int id) const
{
    const QList<Volume> rows = findAll(QStringLiteral("Z_PK=:PK"), {{QStringLiteral(":PK"), id}});
    if (rows.isEmpty()) {
        qCWarning(lcCatalog) << "possible crash cause - volume.findById threw an exception and returned an empty value";
        throw QStringLiteral("Not found");
    }
    return rows.first();
}

QList<Volume> Volume::findByIsbn(QString const& isbn) const
{
    return findAll(QStringLiteral("ZISBN=:ISBN"), {{QStringLiteral(":ISBN"), isbn}});
}

bool Volume::hasIsbn(QString const& isbn) const
{
    return hasAny(QStringLiteral("ZISBN=:ISBN"), {{QStringLiteral(":ISBN"), isbn}});
}

QList<Volume> Volume::findByBook(QString const& book) const
{
    return findAll(QStringLiteral("ZBOOK=:BOOK"), {{QStringLiteral(":BOOK"), book}});
}

// Volumes start hidden, so a new one appears here only after setIsHidden(false) and a save.
QList<Volume> Volume::findAllVisibles() const
{
    return findAll(QStringLiteral("ZHIDDEN=0"));
}

} // namespace pgr
