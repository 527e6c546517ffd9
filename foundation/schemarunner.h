#pragma once

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace pgr {

// Where a SQLite database records the number of the last schema step it has:
// a one-row table of one integer column.
struct SchemaVersionTable
{
    QString table;
    QString column;
};

// The recorded version of `db`: 0 for a version table made just now (or found
// empty), -1 when it can be neither read nor made.
int readSchemaVersion(QSqlDatabase db, const SchemaVersionTable& where, const QLoggingCategory& log);

// Runs step `n` and records `n` as the version inside one savepoint: they stand
// or fall together, so the recorded version always names the last step that is
// in the database and the next run retries exactly the failed step.
bool runSchemaStep(QSqlDatabase db, const SchemaVersionTable& where, int n, const QString& statement,
                   const QLoggingCategory& log);

// How a database chooses its steps from the version it records.
struct SchemaPlan
{
    // The first step to run after the recorded `version` (version + 1 when unset).
    std::function<int(int version)> firstStep;
    // The statement of a step as it runs, given the version read at the start
    // (the step as listed when unset).
    std::function<QString(const QString& step, int version)> statement;
};

// Brings `db` from its recorded version up to the last of `steps` (step n at
// index n), in one transaction: one write to disk rather than one per step. A
// step that fails stops the run; the steps before it are committed with their
// versions. False when the version is unknown or a step failed.
bool migrateSchema(QSqlDatabase db, const SchemaVersionTable& where, const QStringList& steps,
                   const QLoggingCategory& log, const SchemaPlan& plan = {});

} // namespace pgr
