/*
 * Tests Connection against SQLite files in a temporary folder holding tills/avd10/kasse1.db, built
 * with the till schema. A connection's server is a folder taken relative to baseFolder, and its
 * database is a file name in that folder. Opening a missing file must fail without creating
 * anything. Each Connection registers its own QSqlDatabase connection name and removes it when
 * destroyed, and a Query on a closed connection throws when opened.
 */
#include "data/sql/Connection.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/Query.h"
#include "fleet/SqliteDatabase.h"

namespace tamrik::sql {
namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("tills/avd10"));
        tools::createSqliteDatabase(dir.filePath("tills/avd10/kasse1.db"), tools::sqliteTillSchema());
    }
    // Builds SQLite settings; only kind, baseFolder, server and database are set.
    ConnectionSettings till(const QString& server, const QString& database) const {
        ConnectionSettings s;
        s.kind = DatabaseKind::Sqlite;
        s.baseFolder = dir.path();
        s.server = server;
        s.database = database;
        return s;
    }
    QTemporaryDir dir;
};

TEST_F(SqliteConnectionTest, RelativeFolderIsTakenAgainstTheBaseFolder) {
    Connection c(till("tills/avd10", "kasse1.db"));
    c.open();
    EXPECT_TRUE(c.isOpen());
    Query q(c, c.sqlText(Statement::MaxObjectId));
    q.open();
    // max over an empty table yields one row holding NULL.
    EXPECT_TRUE(q.isNull(0));
    c.close();
    EXPECT_FALSE(c.isOpen());
    c.close();  // closing a closed connection does nothing
}

TEST_F(SqliteConnectionTest, MissingOrMalformedDatabaseFailsAndCreatesNothing) {
    struct Case {
        const char* server;
        const char* database;
    };
    // Each case names a file that is missing, lies in a missing folder, is not a bare file name,
    // or is empty.
    const Case cases[] = {
        {"tills/avd10", "kasse2.db"},
        {"tills/avd99", "kasse1.db"},
        {"tills", "avd10/kasse1.db"},  // a database is a file name, not a path
        {"tills/avd10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        Connection connection(till(c.server, c.database));
        EXPECT_THROW(connection.open(), DatabaseError);
        EXPECT_FALSE(connection.isOpen());
    }
    // A failed open must leave behind neither the file nor the folder it looked for.
    EXPECT_FALSE(QFile::exists(dir.filePath("tills/avd10/kasse2.db")));
    EXPECT_FALSE(QDir(dir.filePath("tills/avd99")).exists());
}

TEST_F(SqliteConnectionTest, EachConnectionHasItsOwnNameGivenUpAtTheEnd) {
    // The counts are taken against this snapshot, so connections opened elsewhere in the process
    // do not skew them.
    const QStringList before = QSqlDatabase::connectionNames();
    {
        Connection a(till("tills/avd10", "kasse1.db"));
        Connection b(till("tills/avd10", "kasse1.db"));
        a.open();
        b.open();
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);
        // Reopening on another database reuses the name.
        a.setSettings(till("tills/avd10", "kasse1.db"));
        a.open();
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);
    }
    // Leaving the scope destroys both connections, which returns the names to exactly what they
    // were.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST_F(SqliteConnectionTest, QueryOnAClosedConnectionIsAnError) {
    Connection c(till("tills/avd10", "kasse1.db"));
    // Building the Query does not touch the database; the error comes at open().
    Query q(c, c.sqlText(Statement::MaxObjectId));
    EXPECT_THROW(q.open(), Error);
}

}  // namespace
}  // namespace tamrik::sql
