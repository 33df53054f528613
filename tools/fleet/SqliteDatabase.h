#pragma once

#include <QString>
#include <QStringList>

namespace tamrik::tools {

// SQLite schema (CREATE TABLE statements) of the central catalogue (kunde,
// internkunde, internkundekasse) and of a till database (BinaryObject), for
// the demo fleet and tests. Text columns compare without regard to letter
// case, as on SQL Server with its usual collation.
QStringList sqliteCentralSchema();
QStringList sqliteTillSchema();

// Creates a new SQLite database file and runs the given statements in it
// (e.g. sqliteCentralSchema() or sqliteTillSchema()). An existing file is an
// error: nothing is overwritten.
void createSqliteDatabase(const QString& filePath, const QStringList& statements);

}  // namespace tamrik::tools
