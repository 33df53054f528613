#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "data/sql/Connection.h"
#include "fleet/SqliteDatabase.h"

namespace tamrik::sql::testing {

// A SQLite database file in a temporary folder, created with `schema`, and a
// connection open on it.
class SqliteTestDatabase {
public:
    explicit SqliteTestDatabase(const QStringList& schema,
                                const QString& fileName = QStringLiteral("test.db")) {
        EXPECT_TRUE(dir_.isValid());
        tools::createSqliteDatabase(dir_.filePath(fileName), schema);
        ConnectionSettings s;
        s.kind = DatabaseKind::Sqlite;
        s.baseFolder = dir_.path();
        s.server = QStringLiteral(".");
        s.database = fileName;
        connection_.setSettings(s);
        connection_.open();
    }

    Connection& connection() { return connection_; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    Connection connection_;
};

}  // namespace tamrik::sql::testing
