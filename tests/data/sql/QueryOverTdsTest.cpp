#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"
#include "data/sql/Query.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::sql {
namespace {

using tamrik::testing::TdsTestServer;

// The catalogue with every kind of text column a SQL Server catalogue may
// have: varchar and char travel in windows-1252, nvarchar in UTF-16, char
// comes back padded to its width.
const QStringList kSchema = {
    "CREATE TABLE kunde (ku_id INTEGER PRIMARY KEY, ku_navn NVARCHAR(60), ku_adresse1 VARCHAR(60))",
    "CREATE TABLE internkunde (ik_ku_id INTEGER PRIMARY KEY, ik_avdelingsnummer CHAR(6))",
    "CREATE TABLE internkundekasse (ikk_ik_ku_id INTEGER NOT NULL, ikk_kassenummer CHAR(4) NOT NULL, "
    "ikk_aktiv INTEGER NOT NULL DEFAULT 1, Ikk_Server VARCHAR(100), Ikk_Database NVARCHAR(100), "
    "Ikk_Brukernavn VARCHAR(50), Ikk_Passord NVARCHAR(50), Ikk_AutentiseringType INTEGER DEFAULT 0, "
    "Ikk_Provider INTEGER)",
};

struct Column {
    const char* table;
    const char* name;
    QString written;   // through the driver
    QString stored;    // then put straight into the file: nvarchar gets what windows-1252 cannot hold
    QString readBack;  // through the driver; char(n) padded
};

TEST(QueryOverTdsTest, NationalLettersInEveryTextColumnBothWays) {
    if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tools::createSqliteDatabase(dir.filePath("sentral.db"), kSchema);
    TdsTestServer server(dir.path());
    ConnectionSettings s;
    s.server = server.server();
    s.database = "sentral";
    s.userName = TdsTestServer::kUser;
    s.password = TdsTestServer::kPassword;
    s.trustedCertificates = TdsTestServer::testAuthority();
    s.odbcDriver = kFreeTdsDriver;
    Connection central(s);
    central.open();

    const std::vector<Column> columns = {
        {"kunde", "ku_navn", "Blåbær & Søn – ÆØÅ", "Blåbær & Søn – 谢谢 ÆØÅ", "Blåbær & Søn – 谢谢 ÆØÅ"},
        {"kunde", "ku_adresse1", "Ærlige Øystein på Åsen 3, Tromsø €", "",
         "Ærlige Øystein på Åsen 3, Tromsø €"},
        {"internkunde", "ik_avdelingsnummer", "Å12", "", "Å12   "},
        {"internkundekasse", "ikk_kassenummer", "ø7", "", "ø7  "},
        {"internkundekasse", "Ikk_Server", "kasse-ærø,1433", "", "kasse-ærø,1433"},
        {"internkundekasse", "Ikk_Database", "KasseÆØÅ", "KasseÆØÅ_谢", "KasseÆØÅ_谢"},
        {"internkundekasse", "Ikk_Brukernavn", "bjørn", "", "bjørn"},
        {"internkundekasse", "Ikk_Passord", "Hemmelig-æøå", "Hemmelig-æøå-谢", "Hemmelig-æøå-谢"},
    };
    // Written through the driver as the tool inserts a row: one per table.
    const std::pair<const char*, const char*> keys[] = {
        {"kunde", "ku_id"}, {"internkunde", "ik_ku_id"}, {"internkundekasse", "ikk_ik_ku_id"}};
    for (const auto& [table, key] : keys) {
        QStringList names = {key};
        QVariantList values = {7};
        for (const Column& c : columns) {
            if (QLatin1String(c.table) == table) names << c.name, values << c.written;
        }
        QSqlQuery insert(central.database());
        insert.setForwardOnly(true);
        ASSERT_TRUE(insert.prepare(insertRowSql(Dialect::SqlServer, table, names)));
        for (const QVariant& v : values) insert.addBindValue(v);
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }

    // Stored exactly as written, char(n) padded to n as SQL Server keeps
    // it (its read-back form). (Text parameters travel in the server's
    // code page: QODBC binds narrow strings, so FreeTDS refuses to send a
    // character windows-1252 cannot hold. The tool writes no such text;
    // settings files travel as bytes.)
    {
        ConnectionSettings direct;
        direct.kind = DatabaseKind::Sqlite;
        direct.server = dir.path();
        direct.database = "sentral.db";
        Connection file(direct);
        file.open();
        for (const Column& c : columns) {
            Query q(file, QStringLiteral("SELECT %1 FROM %2").arg(c.name, c.table));
            q.open();
            const bool padded = c.readBack != c.written && c.readBack.trimmed() == c.written;
            EXPECT_EQ(q.text(0), padded ? c.readBack : c.written) << c.name;
            if (!c.stored.isEmpty()) {
                file.execute(QStringLiteral("UPDATE %1 SET %2 = :v").arg(c.table, c.name), {{"v", c.stored}});
            }
        }
    }

    // Read back through the driver with the tool's own catalogue queries.
    Query details(central, central.sqlText(Statement::TillsWithConnectionDetails));
    details.open();
    ASSERT_EQ(details.rowCount(), 1);
    for (const Column& c : columns) {
        if (QLatin1String(c.name) == "ku_navn") continue;  // not in this query
        EXPECT_EQ(details.text(c.name), c.readBack) << c.name;
    }
    Query offered(central, central.sqlText(Statement::TillsOffered));
    offered.open();
    ASSERT_EQ(offered.rowCount(), 1);
    EXPECT_EQ(offered.text("ku_navn"), columns[0].readBack);
    EXPECT_EQ(offered.text("PK"), QStringLiteral("Å12ø7"));
}

// A catalogue kept open for a session answers each of its reads within the
// time-out, however long the session; a run of statements in one exchange
// is cut off when the time-out is spent.
TEST(QueryOverTdsTest, TheTimeOutBoundsEachExchangeNotTheConnection) {
    if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tools::createSqliteDatabase(dir.filePath("sen.db"), tools::sqliteTillSchema());
    TdsTestServer server(dir.path(), {QStringLiteral("--delay"), QStringLiteral("sen=300")});
    ConnectionSettings s = server.loginTo(QStringLiteral("sen"));
    s.odbcDriver = kFreeTdsDriver;
    s.timeoutSeconds = 2;
    Connection connection(s);
    connection.open();

    const auto select = [&connection] {
        Query query(connection, connection.sqlText(Statement::MaxObjectId));
        query.open();
    };
    QElapsedTimer timer;
    timer.start();
    for (int exchange = 0; exchange < 3; ++exchange) {
        connection.beginExchange();
        for (int statement = 0; statement < 2; ++statement) ASSERT_NO_THROW(select());
    }
    EXPECT_GT(timer.elapsed(), 2000) << "the exchanges together outlast one time-out";

    connection.beginExchange();
    timer.restart();
    try {
        for (int statement = 0; statement < 20; ++statement) select();
        FAIL() << "twenty late answers fitted into one exchange";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("tidsavbrudd"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_LT(timer.elapsed(), 3500);
}

}  // namespace
}  // namespace tamrik::sql
