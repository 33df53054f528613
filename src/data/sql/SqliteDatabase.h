#pragma once

#include <QString>
#include <QStringList>

namespace tamrik::sql {

// Creates a new SQLite database file and runs the given statements in it
// (e.g. sqliteCentralSchema() or sqliteTillSchema()), for the demo fleet and
// tests. An existing file is an error: nothing is overwritten.
void createSqliteDatabase(const QString& filePath, const QStringList& statements);

}  // namespace tamrik::sql
