#include "fleet/HeldTill.h"

#include <QFileInfo>

namespace tamrik::tools {

namespace {

sql::ConnectionSettings sqliteFile(const QString& path) {
    const QFileInfo file(path);
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = file.absolutePath();
    s.database = file.fileName();
    return s;
}

}  // namespace

HeldTill::HeldTill(const QString& tillFile) : connection_(sqliteFile(tillFile)) {
    connection_.open();
    // Readers too are kept out while a writer holds the exclusive lock.
    connection_.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    held_ = true;
}

HeldTill::~HeldTill() { release(); }

void HeldTill::release() {
    if (!held_) return;
    held_ = false;
    try {
        connection_.execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Closing the connection below gives the lock up as well.
    }
    connection_.close();
}

}  // namespace tamrik::tools
