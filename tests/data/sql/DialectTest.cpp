/*
 * Checks the SQL each Dialect produces. The SQL Server texts are compared word for word. The same
 * Statement values are then run through a Connection's own sqlText on SqliteTestDatabase
 * instances: the central schema for the till lists, and the till schema for the settings file
 * rows. Generated UPDATE and INSERT statements and quotedIdentifier are checked for how each
 * dialect quotes a name and which names it refuses.
 */
#include "data/sql/Dialect.h"

#include <gtest/gtest.h>

#include "SqliteTestDatabase.h"
#include "data/sql/Query.h"
#include "support/Error.h"

namespace tamrik::sql {
namespace {

using testing::SqliteTestDatabase;

// The texts SQL Server has always been sent, kept word for word.
TEST(DialectTest, SqlServerTextsAreTheFixedOnes) {
    // Binds the dialect so each expectation names only the Statement.
    const auto text = [](Statement s) { return sqlText(Dialect::SqlServer, s); };
    EXPECT_EQ(text(Statement::FetchSettingsFile),
              "SELECT BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' AND "
              "BO_DIRECTION=1 AND BO_STATUS=0");
    EXPECT_EQ(text(Statement::MaxObjectId), "select max(bo_id) from binaryobject");
    EXPECT_EQ(text(Statement::StoredSettingsFileRows),
              "SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'");
    // PK is ik_avdelingsnummer and ikk_kassenummer, each right-trimmed, joined with SQL Server's +
    // operator.
    EXPECT_EQ(text(Statement::TillsOffered),
              "select ku_id,ku_navn,ku_adresse1,ik_avdelingsnummer,ikk_kassenummer, "
              "rtrim(ik_avdelingsnummer) + rtrim(ikk_kassenummer) PK\n"
              "  from kunde\n"
              "       join internkunde on (ku_id=ik_ku_id)\n"
              "       join internkundekasse on ( ikk_ik_ku_id=ik_ku_id)\n"
              "    where ikk_aktiv=1\n"
              "      order by ik_avdelingsnummer,ikk_kassenummer");
    EXPECT_EQ(text(Statement::TillsWithConnectionDetails),
              "select Ikk_Ik_Ku_ID, Ikk_Kassenummer, Ik_Avdelingsnummer, Ku_Adresse1, Ikk_Server, "
              "Ikk_Database, Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider\n"
              "from internkundekasse join internkunde on Ikk_Ik_Ku_ID = ik_ku_id\n"
              "join kunde on ku_id=ik_ku_id");
}

class CentralCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Connection& c = db.connection();
        c.execute("INSERT INTO kunde VALUES (1, 'Kunde 1', 'Avd Øst'), (2, 'Kunde 2', 'Avd Vest')");
        c.execute("INSERT INTO internkunde VALUES (1, '12 '), (2, '1')");
        // Three till rows: internkunde 1 has the padded '12 ', 'A1' is inactive, and the first
        // row's Ikk_Provider is NULL.
        c.execute(
            "INSERT INTO internkundekasse (ikk_ik_ku_id, ikk_kassenummer, ikk_aktiv, Ikk_Server, "
            "Ikk_Database, Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider) VALUES "
            "(1, '3', 1, 'srv1', 'db1', 'u', 'p', 0, NULL), "
            "(2, '23', 1, 'srv2', 'db2', 'u', 'p', 1, 3), "
            "(2, 'A1', 0, 'srv3', 'db3', 'u', 'p', 0, 2)");
    }
    SqliteTestDatabase db{tools::sqliteCentralSchema()};
};

TEST_F(CentralCatalogueTest, TillsOfferedAreTheActiveOnesWithTheirKey) {
    Query q(db.connection(), db.connection().sqlText(Statement::TillsOffered));
    q.open();
    // Only the two rows with ikk_aktiv=1 are offered, so 'A1' drops out.
    ASSERT_EQ(q.rowCount(), 2);
    // Ordered by department number as text: "1" before "12 ".
    EXPECT_EQ(q.text("ik_avdelingsnummer"), "1");
    // Kunde 2 gives "1" + "23" and kunde 1 gives "12" + "3", so both rows carry PK "123".
    EXPECT_EQ(q.text("PK"), "123");
    EXPECT_EQ(q.text("ku_adresse1"), "Avd Vest");
    q.next();
    EXPECT_EQ(q.text("ik_avdelingsnummer"), "12 ");
    EXPECT_EQ(q.text("PK"), "123");  // trailing blank dropped before joining
}

TEST_F(CentralCatalogueTest, ConnectionDetailsListInactiveTillsAndFindByCaseInsensitiveKey) {
    Query q(db.connection(), db.connection().sqlText(Statement::TillsWithConnectionDetails));
    q.open();
    // This statement has no ikk_aktiv filter, so the inactive row is listed too.
    EXPECT_EQ(q.rowCount(), 3);
    // "a1" finds the stored 'A1' only because the match ignores case.
    ASSERT_TRUE(q.locate("Ikk_Ik_Ku_ID", "2", "Ikk_Kassenummer", "a1", Qt::CaseInsensitive));
    EXPECT_EQ(q.text("Ikk_Server"), "srv3");
    EXPECT_EQ(q.integer("Ikk_Provider"), 2);
    ASSERT_TRUE(q.locate("Ikk_Ik_Ku_ID", "1", "Ikk_Kassenummer", "3", Qt::CaseInsensitive));
    // A NULL provider reads as null, not as 0.
    EXPECT_TRUE(q.isNull("Ikk_Provider"));
    EXPECT_EQ(q.text("Ku_Adresse1"), "Avd Øst");
}

TEST(DialectTest, TillTextsOnSqlite) {
    SqliteTestDatabase db(tools::sqliteTillSchema());
    Connection& c = db.connection();
    Query max(c, c.sqlText(Statement::MaxObjectId));
    max.open();
    EXPECT_TRUE(max.isNull(0));  // empty table

    c.execute(
        "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) VALUES "
        "(1, 'TAMRIKPOS.INI', 1, 1, x'01'), (2, 'TamrikPOS.ini', 1, 0, x'02'), "
        "(3, 'TAMRIKPOS.INI', 0, 0, x'03')");
    // Only BO_ID 2 has direction 1 and status 0, and its type is spelt in another case, so the
    // type test on SQLite ignores case.
    Query fetch(c, c.sqlText(Statement::FetchSettingsFile));
    fetch.open();
    ASSERT_EQ(fetch.rowCount(), 1);  // status 1 and direction 0 are not fetched
    EXPECT_EQ(fetch.bytes("BO_OBJECT"), QByteArray("\x02"));

    // Reopening the same Query runs it again and sees the rows inserted since.
    max.open();
    EXPECT_EQ(max.integer(0), 3);

    // LockBinaryObject is only shown to run inside a transaction that then commits.
    Transaction t(c);
    Query lock(c, c.sqlText(Statement::LockBinaryObject));
    lock.open();
    t.commit();
}

TEST(DialectTest, GeneratedStatementsQuoteEveryNameAsTheDialectRequires) {
    // A column paired with true is matched by IS NULL and takes no parameter, leaving one ? for
    // SET and one for the BO_ID key.
    EXPECT_EQ(updateOneRowSql(Dialect::SqlServer, "BinaryObject", {"BO_ID"}, {{"BO_ID", false}, {"X", true}}),
              "UPDATE TOP (1) [BinaryObject] SET [BO_ID] = ? WHERE [BO_ID] = ? AND [X] IS NULL");
    // SQL Server brackets a name and doubles each ], while SQLite double-quotes it and doubles
    // each ". Either way, "a]; DROP TABLE t; --" stays one name.
    const struct {
        const char* name;
        const char* sqlServer;
        const char* sqlite;
    } cases[] = {
        {"BO_ID", "[BO_ID]", "\"BO_ID\""},
        {"BO_Størrelse", "[BO_Størrelse]", "\"BO_Størrelse\""},
        {"a b", "[a b]", "\"a b\""},
        {"1abc", "[1abc]", "\"1abc\""},
        {"a]; DROP TABLE t; --", "[a]]; DROP TABLE t; --]", "\"a]; DROP TABLE t; --\""},
        {"a\"b", "[a\"b]", "\"a\"\"b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quotedIdentifier(Dialect::SqlServer, QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.sqlServer));
        EXPECT_EQ(quotedIdentifier(Dialect::Sqlite, QString::fromUtf8(c.name)), QString::fromUtf8(c.sqlite));
    }
    EXPECT_EQ(insertRowSql(Dialect::SqlServer, "t", {"a]b", "c"}),
              "INSERT INTO [t] ([a]]b], [c]) VALUES (?, ?)");
    // An empty name and one holding a NUL character are refused, both when quoted and inside a
    // generated INSERT.
    for (const QString& bad : {QString(), QString("a") + QChar(0)}) {
        EXPECT_THROW(quotedIdentifier(Dialect::Sqlite, bad), Error);
        EXPECT_THROW(insertRowSql(Dialect::SqlServer, "t", {bad}), Error);
    }
}

}  // namespace
}  // namespace tamrik::sql
