#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "data/Configuration.h"
#include "data/TillLink.h"
#include "data/TillList.h"
#include "data/sql/Connection.h"
#include "fleet/SqliteDatabase.h"

namespace tamrik::testing {

// An application folder in a temporary folder, set up for SQLite, with
// till databases made on demand, and a till link whose status texts are
// recorded.
class TillFolder {
public:
    TillFolder() {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("kasser"));
        configuration.driver = sql::DatabaseKind::Sqlite;
    }

    QString applicationFolder() const { return dir_.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    // A new till database kasser/<file> with an empty BinaryObject table.
    TillRow newTill(const QString& file, const QString& avd = QStringLiteral("10"),
                    const QString& kasse = QStringLiteral("1")) {
        tools::createSqliteDatabase(path(QStringLiteral("kasser/") + file), tools::sqliteTillSchema());
        return tillAt(file, avd, kasse);
    }
    static TillRow tillAt(const QString& file, const QString& avd, const QString& kasse) {
        TillRow r;
        r.Ik_Ku_Id = 1000 + avd.trimmed().toInt();
        r.Ik_Avdelingsnummer = avd;
        r.Ik_Kassenummer = kasse;
        r.Ikk_Server = QStringLiteral(" kasser ");
        r.Ikk_Database = file + QStringLiteral("\t");
        r.Ikk_Brukernavn = QStringLiteral("kasse");
        r.Ikk_Passord = QStringLiteral("Hemmelig-Passord-9");
        return r;
    }

    // A second, independent connection to a till database (as another program would have).
    sql::Connection openDirect(const QString& file) const {
        sql::ConnectionSettings s;
        s.kind = sql::DatabaseKind::Sqlite;
        s.server = path(QStringLiteral("kasser"));
        s.database = file;
        return sql::Connection(s);
    }

    TillLink makeLink() {
        return TillLink(configuration, applicationFolder(), [this](const QString& s) { statuses << s; });
    }

    Configuration configuration;
    QStringList statuses;

private:
    QTemporaryDir dir_;
};

}  // namespace tamrik::testing
