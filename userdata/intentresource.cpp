/*
 * Keeps the list of user files waiting for transfer in ZINTENT. save() inserts an object with key
 * -1 and updates the row of one that has a key. The list methods go through findAll(), while the
 * yes-or-no checks ask hasAny() and build no objects. The two flags mark work still to be done,
 * not work finished: ZUPLOADED at 1 means the file waits to go up, ZDOWNLOADED at 1 that it waits
 * to come down.
 */
#include "userdata/intentresource.h"

#include "foundation/preparedstatements.h"
#include "userdata/recordsql.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kIntentResourceTable = QStringLiteral("ZINTENT");

// The flags are stored as text, and both the finders' conditions and findAll() compare with '1',
// so any other stored value counts as false.
QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

IntentResource::IntentResource() : Model(-1, kIntentResourceTable) {}

IntentResource::IntentResource(int key) : Model(key, kIntentResourceTable) {}

IntentResource::~IntentResource() = default;

// After an insert the new key is stored in the object, so the next save() updates that row. If the
// insert fails the key stays -1 and a retry inserts again.
bool IntentResource::save()
{
    if (getId() == -1) {
        // Bound by position: a load registers thousands of downloads through this statement.
        qint64 key = -1;
        // The values match the question marks by place alone, so a change to the column list needs
        // the same change in the list of values.
        if (!PreparedStatements::insert(QStringLiteral("INSERT INTO ZINTENT (ZSIZE, ZPGRID, ZUPLOADED, ZDOWNLOADED, "
                                                       "ZMIMETYPE, ZTYPE) VALUES (?, ?, ?, ?, ?, ?)"),
                                        {QVariant(m_size), QVariant(m_pgrid), QVariant(flagText(m_uploaded)),
                                         QVariant(flagText(m_downloaded)), QVariant(m_mimeType), QVariant(m_type)},
                                        key))
            return false;
        setId(int(key));
        return true;
    }
    QVariantMap binds{
        {QStringLiteral(":SIZE"), m_size},
        {QStringLiteral(":PGRID"), m_pgrid},
        {QStringLiteral(":UPLOADED"), flagText(m_uploaded)},
        {QStringLiteral(":DOWNLOADED"), flagText(m_downloaded)},
        {QStringLiteral(":MIMETYPE"), m_mimeType},
        {QStringLiteral(":TYPE"), m_type},
    };
    binds.insert(QStringLiteral(":PK"), getId());
    QSqlQuery query = newQuery();
    return execBound(query,
                     QStringLiteral("UPDATE ZINTENT SET ZSIZE=:SIZE, ZPGRID=:PGRID, ZUPLOADED=:UPLOADED, "
                                    "ZDOWNLOADED=:DOWNLOADED, ZMIMETYPE=:MIMETYPE, ZTYPE=:TYPE WHERE Z_PK=:PK"),
                     binds);
}

bool IntentResource::remove()
{
    return Model::remove();
}

bool IntentResource::removeIntent()
{
    return Model::remove();
}

bool IntentResource::removeAll()
{
    return records::deleteRows(QStringLiteral("ZINTENT"), true, QStringLiteral("pending transfers"));
}

QList<IntentResource> IntentResource::findAll(const QString& where, const QVariantMap& binds) const
{
    QList<IntentResource> result;
    QString sql = QStringLiteral("SELECT Z_PK, ZSIZE, ZPGRID, ZUPLOADED, ZDOWNLOADED, ZMIMETYPE, ZTYPE FROM ZINTENT");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for intents (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        IntentResource intent(query.value(0).toInt());
        // A NULL size becomes -1, the value a new object starts with, which keeps it apart from an
        // empty file's 0.
        intent.m_size = query.value(1).isNull() ? -1 : query.value(1).toInt();
        intent.m_pgrid = query.value(2).toString();
        intent.m_uploaded = query.value(3).toString() == QLatin1String("1");
        intent.m_downloaded = query.value(4).toString() == QLatin1String("1");
        intent.m_mimeType = query.value(5).toString();
        intent.m_type = query.value(6).toString();
        result.append(intent);
    }
    return result;
}

QList<IntentResource> IntentResource::findById(const QString& pgrid) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), {{QStringLiteral(":PGRID"), pgrid}});
}

QList<IntentResource> IntentResource::getFilesToUpload() const
{
    return findAll(QStringLiteral("ZUPLOADED='1'"));
}

QList<IntentResource> IntentResource::getFilesToDownload() const
{
    return findAll(QStringLiteral("ZDOWNLOADED='1'"));
}

// Key and pgrid must both match: if this object was read as row 12 for one file and row 12 now
// holds another pgrid, the answer is false. An unsaved change of pgrid has the same effect.
bool IntentResource::isStillWaiting() const
{
    if (getId() < 0)
        return false;
    return hasAny(QStringLiteral("Z_PK=:PK AND ZPGRID=:PGRID"),
                  {{QStringLiteral(":PK"), getId()}, {QStringLiteral(":PGRID"), m_pgrid}});
}

bool IntentResource::hasFilesToUpload() const
{
    return hasAny(QStringLiteral("ZUPLOADED='1'"));
}

bool IntentResource::hasFilesToDownload() const
{
    return hasAny(QStringLiteral("ZDOWNLOADED='1'"));
}

} // namespace pgr
