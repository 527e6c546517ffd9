#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

namespace pgr {

// Prepares `sql`, binds each value to its named placeholder and runs the statement;
// false when preparing or running fails (the query then holds the error).
bool execBound(QSqlQuery& query, const QString& sql, const QVariantMap& binds = {});

// Base of every database record: the row key (Z_PK, -1 while not stored) and the
// table name. Records are values, copied freely; each derived class loads, saves,
// finds and deletes itself on the current user's database.
class Model
{
public:
    Model(int id, const QString& tableName) : m_id(id), m_tableName(tableName) {}
    virtual ~Model() = 0;

    int getId() const { return m_id; }
    const QString& getTableName() const { return m_tableName; }

    // Rows of the record's table; -1 when the query fails.
    int count() const;
    // Whether a row of the table matches `where`, its placeholders bound to
    // `binds`; false also when the query fails.
    bool hasAny(const QString& where, const QVariantMap& binds = {}) const;
    // Deletes the row with this record's key; true when the statement ran.
    bool remove();
    // Deletes every row of the table; true when the statement ran.
    bool removeAll();

    // A new record identifier: a random UUID without braces.
    static QString newPgrId();
    // Record identifiers are stored trimmed and without braces.
    static QString cleanPgrId(const QString& pgrid);

protected:
    void setId(int id) { m_id = id; }
    // Inserts a new row and takes the key the database gives it; true when it ran.
    bool insertRow(const QString& sql, const QVariantMap& binds);
    // A query on the current user's database.
    static QSqlQuery newQuery();

    int m_id = -1;
    QString m_tableName;
};

} // namespace pgr
