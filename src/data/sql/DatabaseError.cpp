/*
 * Turns a Qt SQL error into a DatabaseError whose message is the first non-empty trimmed text:
 * database, driver, then Qt's.
 */
#include "data/sql/DatabaseError.h"

#include <QSqlError>

namespace tamrik::sql {

DatabaseError DatabaseError::fromSqlError(const QSqlError& error) {
    QString message = error.databaseText().trimmed();
    if (message.isEmpty()) message = error.driverText().trimmed();
    if (message.isEmpty()) message = error.text().trimmed();
    return DatabaseError(message);
}

}  // namespace tamrik::sql
