#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "data/Configuration.h"
#include "data/TillLink.h"
#include "data/TillList.h"
#include "data/sql/Connection.h"
#include "data/sql/OdbcDriver.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::testing {

// Till databases as SQLite files in a temporary folder, served over TDS by
// the test server and reached through FreeTDS, as a till's SQL Server is.
class TdsTillFolder {
public:
    explicit TdsTillFolder(const QStringList& knobs = {}) {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("kasser"));
        configuration.driver = sql::DatabaseKind::SqlServer;
        configuration.odbcDriver = QLatin1String(sql::kFreeTdsDriver);
        configuration.trustedCertificates = TdsTestServer::testAuthority();
        // The knobs name databases that must exist when the server starts.
        for (qsizetype i = 0; i < knobs.size(); ++i) {
            const QString& knob = knobs[i];
            if (knob == QLatin1String("--tls-cert") || knob == QLatin1String("--tls-key")) {
                ++i;  // its value is a file
            } else if (!knob.startsWith(QLatin1String("--"))) {
                newDatabase(knob.section(QLatin1Char('='), 0, 0));
            }
        }
        server_ = std::make_unique<TdsTestServer>(dir_.path(), knobs);
    }

    QString applicationFolder() const { return dir_.path() + QLatin1Char('/'); }
    // The folder the server serves (its databases under kasser/).
    QString servedFolder() const { return dir_.path(); }
    QString path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
    TdsTestServer& server() { return *server_; }

    // kasser/<name>.db with BinaryObject (or the given schema), once.
    void newDatabase(const QString& name, const QStringList& schema = tools::sqliteTillSchema()) {
        const QString file = path(QStringLiteral("kasser/%1.db").arg(name));
        if (!QFile::exists(file)) tools::createSqliteDatabase(file, schema);
    }

    // The till whose database is <name> on the test server.
    TillRow till(const QString& name, const QString& avd = QStringLiteral("10"),
                 const QString& kasse = QStringLiteral("1")) const {
        TillRow r;
        r.Ik_Ku_Id = 1000 + avd.toInt();
        r.Ik_Avdelingsnummer = avd;
        r.Ik_Kassenummer = kasse;
        r.Ikk_Server = server_->server();
        r.Ikk_Database = name;
        r.Ikk_Brukernavn = QLatin1String(TdsTestServer::kUser);
        r.Ikk_Passord = QLatin1String(TdsTestServer::kPassword);
        return r;
    }

    // SQLite settings for the same file, as the till software reaches it.
    sql::ConnectionSettings direct(const QString& name) const {
        sql::ConnectionSettings s;
        s.kind = sql::DatabaseKind::Sqlite;
        s.server = path(QStringLiteral("kasser"));
        s.database = name + QStringLiteral(".db");
        return s;
    }

    // SQL Server settings for database <name> with the test login.
    sql::ConnectionSettings sqlServer(const QString& name) const {
        sql::ConnectionSettings s = server_->loginTo(name);
        s.odbcDriver = QLatin1String(sql::kFreeTdsDriver);
        s.timeoutSeconds = configuration.tillTimeoutSeconds;
        return s;
    }

    TillLink makeLink() const { return TillLink(configuration, applicationFolder(), {}); }

    Configuration configuration;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TdsTestServer> server_;
};

}  // namespace tamrik::testing
