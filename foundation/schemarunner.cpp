/*
 * Brings a SQLite database up to date by running numbered SQL steps in order. migrateSchema opens
 * one transaction, gets the recorded version from readSchemaVersion, picks the first step and
 * hands each statement to runSchemaStep. That function nests a savepoint inside the transaction,
 * so a failed step undoes only itself and the closing commit still keeps the steps before it.
 */
#include "foundation/schemarunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pgr {

int readSchemaVersion(QSqlDatabase db, const SchemaVersionTable& where, const QLoggingCategory& log)
{
    const QString insertZero = QStringLiteral("INSERT INTO %1 (%2) VALUES (0);").arg(where.table, where.column);
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT %1 FROM %2").arg(where.column, where.table))) {
        int version = -1;
        bool read = false;
        // If the table held several rows, the last one read would count. A value that is not a
        // number reads as 0.
        while (query.next()) {
            version = query.value(0).toInt();
            read = true;
        }
        if (read)
            return version;
        // The table exists but has no row. One must be inserted, because the UPDATE in
        // runSchemaStep would match nothing and no version would be recorded.
        QSqlQuery insert(db);
        if (insert.exec(insertZero))
            return 0;
        qCDebug(log) << "cannot create database version table (" << insert.lastError().text() << ")";
        return -1;
    }
    qCDebug(log) << "initializing database";
    QSqlQuery create(db);
    if (create.exec(QStringLiteral("CREATE TABLE %1 (%2 INTEGER);").arg(where.table, where.column)) &&
        create.exec(insertZero))
        return 0;
    qCDebug(log) << "cannot create database version table (" << create.lastError().text() << ")";
    return -1;
}

bool runSchemaStep(QSqlDatabase db, const SchemaVersionTable& where, int n, const QString& statement,
                   const QLoggingCategory& log)
{
    qCDebug(log).nospace() << "executing migration " << n;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SAVEPOINT pgr_schema_step"))) {
        qCDebug(log).nospace() << "migration " << n << " could not start (" << query.lastError().text() << ")";
        return false;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it, so
    // the outer transaction can go on.
    const auto rollback = [&db] {
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("ROLLBACK TO pgr_schema_step"));
        undo.exec(QStringLiteral("RELEASE pgr_schema_step"));
    };
    if (!query.exec(statement)) {
        qCDebug(log).nospace() << "migration " << n << " got an error (" << query.lastError().text() << ") "
                               << statement;
        rollback();
        return false;
    }
    if (!query.exec(QStringLiteral("UPDATE %1 SET %2=%3;").arg(where.table, where.column).arg(n))) {
        qCDebug(log).nospace() << "migration " << n << " could not update database version ("
                               << query.lastError().text() << ")";
        rollback();
        return false;
    }
    return query.exec(QStringLiteral("RELEASE pgr_schema_step"));
}

bool migrateSchema(QSqlDatabase db, const SchemaVersionTable& where, const QStringList& steps,
                   const QLoggingCategory& log, const SchemaPlan& plan)
{
    const int last = int(steps.size()) - 1;
    db.transaction();
    const int version = readSchemaVersion(db, where, log);
    if (version < 0) {
        // Neither read nor made: no step can be placed, the file stays as it is.
        db.rollback();
        return false;
    }
    // With six entries last is 5: version 3 runs steps 4 and 5, while version 5 gives first = 6
    // and nothing runs.
    const int first = plan.firstStep ? plan.firstStep(version) : version + 1;
    if (first > last) {
        // Committing here keeps a version table that readSchemaVersion may just have created.
        db.commit();
        return true;
    }
    qCDebug(log).nospace() << "starting database migration from version " << version << " to version " << last
                           << " ...";
    // A negative answer from plan.firstStep is raised to 0, since steps.at() needs a valid index.
    for (int n = std::max(first, 0); n <= last; ++n) {
        const QString statement = plan.statement ? plan.statement(steps.at(n), version) : steps.at(n);
        if (!runSchemaStep(db, where, n, statement, log)) {
            db.commit(); // the steps before it stay, with their recorded versions
            return false;
        }
    }
    db.commit();
    return true;
}

} // namespace pgr
