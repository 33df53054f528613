#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include "data/sql/ConnectionSettings.h"

namespace tamrik::sql {

// The one place that holds SQL text. SQL Server gets the texts the tool has
// always sent, verbatim; SQLite gets equivalents (no table hints, || for
// text concatenation). Callers ask for a statement by name.
enum class Dialect { SqlServer, Sqlite };

Dialect dialectOf(DatabaseKind kind);

enum class Statement {
    // Till database, table BinaryObject.
    FetchSettingsFile,       // the settings file a till has published (direction 1, status 0)
    PublishedSettingsFile,   // the same with its BO_DATETIME
    WaitingSettingsFile,     // the file left for a till, not yet taken up (direction 0, status 0 or 2)
    MaxObjectId,             // highest BO_ID, one value, NULL for an empty table
    StoredSettingsFileRows,  // every row of the file left for the till (direction 0), SELECT *
    LockBinaryObject,        // inside a write transaction: keeps other writers out of BinaryObject
    StoredObject,            // the object of the row with BO_ID :id, as the database holds it
    // Central database.
    TillsOffered,                // active tills for the selection dialog, with key column PK
    TillsWithConnectionDetails,  // every till with how to reach its database
    // Transactions (the SQLite one takes the write lock at once).
    BeginTransaction,
    CommitTransaction,
    RollbackTransaction,
};

QString sqlText(Dialect dialect, Statement statement);

// Run once right after a connection is opened. On SQL Server a lock held
// by another writer is waited for less than half of `timeoutSeconds`.
QStringList sessionSetup(Dialect dialect, int timeoutSeconds);

// Table name for posting the rows of StoredSettingsFileRows.
inline constexpr const char* kBinaryObjectTable = "BinaryObject";

// A table or column name as the dialect quotes it: [name] on SQL Server,
// "name" on SQLite, the closing quote doubled inside. Any name the database
// itself gave (national letters, blanks, quotes) is safe this way; an empty
// name or one holding a NUL is refused.
QString quotedIdentifier(Dialect dialect, const QString& name);

// The largest whole number a column of this type holds in the dialect.
// SQLite stores every integer in 64 bits whatever the declared type; on SQL
// Server the driver's type tells int (32 bits) and smallint from bigint.
qint64 largestInteger(Dialect dialect, QMetaType columnType);

// One condition of the row-identifying WHERE clause.
struct RowCondition {
    QString column;
    bool isNull = false;  // "column IS NULL" instead of "column = ?"
};

// UPDATE of exactly one row of `table`: one "?" per set column, then one per
// non-NULL condition, in order.
QString updateOneRowSql(Dialect dialect, const QString& table, const QStringList& setColumns,
                        const QList<RowCondition>& conditions);

// DELETE of exactly one row of `table`: one "?" per non-NULL condition.
QString deleteOneRowSql(Dialect dialect, const QString& table, const QList<RowCondition>& conditions);

// INSERT of the given columns only, one "?" each; the others take defaults.
QString insertRowSql(Dialect dialect, const QString& table, const QStringList& columns);

}  // namespace tamrik::sql
