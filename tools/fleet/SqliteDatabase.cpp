/*
 * Holds the SQLite CREATE TABLE lists for the central catalogue and for a till database, and makes
 * new database files from such a list. createSqliteDatabase first creates an empty file that must
 * not already exist. It then opens the file through sql::Connection, with the folder as server and
 * the file name as database, and runs every statement inside one transaction.
 */
#include "fleet/SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>

#include "data/sql/Connection.h"
#include "support/Error.h"

namespace tamrik::tools {

// internkundekasse is keyed by customer id and till number together, so a till number can recur
// only under different internal customers; Ikk_Passord alone among its text columns compares
// case-sensitively.
QStringList sqliteCentralSchema() {
    return {
        QStringLiteral("CREATE TABLE kunde (ku_id INTEGER PRIMARY KEY, ku_navn TEXT COLLATE NOCASE, "
                       "ku_adresse1 TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE internkunde (ik_ku_id INTEGER PRIMARY KEY, "
                       "ik_avdelingsnummer TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE internkundekasse (ikk_ik_ku_id INTEGER NOT NULL, "
                       "ikk_kassenummer TEXT NOT NULL COLLATE NOCASE, ikk_aktiv INTEGER NOT NULL DEFAULT 1, "
                       "Ikk_Server TEXT COLLATE NOCASE, Ikk_Database TEXT COLLATE NOCASE, "
                       "Ikk_Brukernavn TEXT COLLATE NOCASE, Ikk_Passord TEXT, "
                       "Ikk_AutentiseringType INTEGER DEFAULT 0, Ikk_Provider INTEGER, "
                       "PRIMARY KEY (ikk_ik_ku_id, ikk_kassenummer))"),
    };
}

// BinaryObject has no key, so BO_ID can be NULL or repeated, which the till simulator's delete has
// to allow for.
QStringList sqliteTillSchema() {
    return {
        QStringLiteral("CREATE TABLE BinaryObject (BO_ID INTEGER, BO_TYPE TEXT COLLATE NOCASE, "
                       "BO_DIRECTION INTEGER, BO_STATUS INTEGER, BO_DATETIME DATETIME, BO_OBJECT BLOB)"),
    };
}

void createSqliteDatabase(const QString& filePath, const QStringList& statements) {
    QFile file(filePath);
    if (file.exists()) throw Error(QStringLiteral("Databasen finnes fra før: %1").arg(filePath));
    // NewOnly still fails if the file appears after the existence check.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        throw Error(QStringLiteral("Kan ikke lage filen %1: %2").arg(filePath, file.errorString()));
    }
    file.close();  // an empty file is an empty SQLite database

    const QFileInfo info(filePath);
    sql::ConnectionSettings settings;
    settings.kind = sql::DatabaseKind::Sqlite;
    settings.server = info.absolutePath();
    settings.database = info.fileName();
    sql::Connection connection(settings);
    connection.open();
    // Commit comes only after every statement has run; if one throws, the empty file stays on disk
    // and a second call with that path stops at the existence check.
    sql::Transaction transaction(connection);
    for (const QString& statement : statements) connection.execute(statement);
    transaction.commit();
}

}  // namespace tamrik::tools
