#include "data/sql/SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>

#include "data/sql/Connection.h"
#include "support/Error.h"

namespace tamrik::sql {

void createSqliteDatabase(const QString& filePath, const QStringList& statements) {
    QFile file(filePath);
    if (file.exists()) throw Error(QStringLiteral("Databasen finnes fra før: %1").arg(filePath));
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        throw Error(QStringLiteral("Kan ikke lage filen %1: %2").arg(filePath, file.errorString()));
    }
    file.close();  // an empty file is an empty SQLite database

    const QFileInfo info(filePath);
    ConnectionSettings settings;
    settings.kind = DatabaseKind::Sqlite;
    settings.server = info.absolutePath();
    settings.database = info.fileName();
    Connection connection(settings);
    connection.open();
    Transaction transaction(connection);
    for (const QString& statement : statements) connection.execute(statement);
    transaction.commit();
}

}  // namespace tamrik::sql
