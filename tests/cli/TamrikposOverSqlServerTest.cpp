#include "cli/Tamrikpos.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "fleet/DemoFleet.h"
#include "testsupport/TdsTestServer.h"
#include "testsupport/TestClock.h"

using namespace tamrik;
using tamrik::testing::TdsTestServer;

namespace {

struct Output {
    int code = -1;
    QString out, err;
    bool operator==(const Output&) const = default;
};

// The same demo fleet twice: once on SQLite files, once on the same kind of
// files served over TDS and reached through FreeTDS.
class TamrikposOverSqlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
        ASSERT_TRUE(dir.isValid());
        sqlite = tools::buildDemoFleet(dir.filePath("sqlite"), {.tills = 12});
        QDir(dir.path()).mkpath("sqlserver");
        server = std::make_unique<TdsTestServer>(dir.filePath("sqlserver"));
        tools::FleetOptions options{.tills = 12};
        options.sqlServer = tools::SqlServerLogin{server->server(), TdsTestServer::kUser,
                                                  TdsTestServer::kPassword, TdsTestServer::testAuthority()};
        sqlServer = tools::buildDemoFleet(dir.filePath("sqlserver"), options);
    }

    static Output run(const tools::Fleet& fleet, const QStringList& args) {
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        const tamrik::testing::TestClock clock;
        cli::Tamrikpos program(fleet.folder + "/", o, e, i, clock);
        Output r;
        r.code = program.run(args);
        o.flush();
        e.flush();
        r.out = out;
        // The log's time stamps are the clock's: equal runs, equal text, but for the folder.
        r.err = err.replace(fleet.folder, "FLEET");
        // A failed till's reason is each driver's own (SQLite: the missing file; SQL Server: the login).
        r.err.replace(
            QRegularExpression(QStringLiteral("(Klarte ikke å hente TamrikPOS.ini innstillinger fra "
                                              "avd\\. \\S+ kasse \\S+): [^\n]*")),
            QStringLiteral("\\1: (grunn)"));
        return r;
    }

    Output expectSameOutput(const QStringList& args) {
        const Output onSqlite = run(sqlite, args);
        const Output onSqlServer = run(sqlServer, args);
        EXPECT_EQ(onSqlServer.code, onSqlite.code);
        EXPECT_EQ(onSqlServer.out.toStdString(), onSqlite.out.toStdString());
        EXPECT_EQ(onSqlServer.err.toStdString(), onSqlite.err.toStdString());
        return onSqlite;
    }

    QTemporaryDir dir;
    tools::Fleet sqlite, sqlServer;
    std::unique_ptr<TdsTestServer> server;
};

TEST_F(TamrikposOverSqlServerTest, TillsFetchAndApplyPrintWhatTheyPrintOnSqlite) {
    expectSameOutput({"tills"});
    expectSameOutput({"fetch"});
    const QString changes = dir.filePath("changes.csv");
    QFile f(changes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("till,section,setting,action,value\n*,Kvittering,Bunntekst,set,Velkommen til Ærlige Øystein\n");
    f.close();
    // Every till with a database: where one is missing, each side says so
    // in its own driver's words.
    QStringList apply = {"apply", changes, "--yes"};
    for (const tools::FleetTill& t : sqlite.tills) {
        if (t.tillCase != tools::TillCase::MissingDatabase && t.tillCase != tools::TillCase::Inactive)
            apply << "--till" << t.avdelingsnummer + "/" + t.kassenummer;
    }
    EXPECT_EQ(expectSameOutput(apply).code, 0);
    expectSameOutput({"fetch"});
}

// Under Encrypt=request a server that offers no TLS gets the login in the
// clear: the run names the catalogue's server and every till it reached so,
// in the fetch and in the update alike.
TEST_F(TamrikposOverSqlServerTest, RequestNamesEveryServerThatTookTheLoginUnencrypted) {
    QDir(dir.path()).mkpath("clear");
    TdsTestServer clear(dir.filePath("clear"), {QLatin1String(TdsTestServer::kWithoutTls)});
    tools::FleetOptions options{.tills = 4};
    options.sqlServer = tools::SqlServerLogin{clear.server(), TdsTestServer::kUser, TdsTestServer::kPassword};
    const tools::Fleet fleet = tools::buildDemoFleet(dir.filePath("clear"), options);
    QFile ini(fleet.folder + "/TamrikPosManager.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Encrypt=request\n");
    ini.close();
    const QString changes = dir.filePath("changes.csv");
    QFile f(changes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("till,section,setting,action,value\n*,Kvittering,Bunntekst,set,Ukryptert\n");
    f.close();

    for (const QStringList& args : {QStringList{"fetch"}, QStringList{"apply", changes, "--yes"}}) {
        SCOPED_TRACE(args.front().toStdString());
        const QString err = run(fleet, args).err;
        const QString inClear = QStringLiteral(" på %1 tilbyr ikke kryptering: ").arg(clear.server());
        EXPECT_TRUE(err.contains("Den sentrale databasen" + inClear)) << err.toStdString();
        EXPECT_TRUE(err.contains("Encrypt=request i TamrikPosManager.ini: ")) << err.toStdString();
        // Each till reached says so.
        const QRegularExpression reached(
            args.front() == "fetch"
                ? QStringLiteral("Hentet TamrikPOS.ini fra avd\\. (\\S+) kasse (\\S+)")
                : QStringLiteral("Sendt ny TamrikPOS.ini fil avd\\. (\\S+) kasse (\\S+)"));
        int tills = 0;
        for (auto m = reached.globalMatch(err); m.hasNext(); ++tills) {
            const auto found = m.next();
            EXPECT_TRUE(err.contains(
                QStringLiteral("Avd. %1 kasse %2").arg(found.captured(1), found.captured(2)) + inClear))
                << found.captured(0).toStdString();
        }
        EXPECT_GT(tills, 0) << err.toStdString();
    }
}

}  // namespace
