/*
 * Builds a demo fleet on disk. It makes a SQLite central catalogue of departments and tills, one
 * SQLite till database per till holding its published file in BinaryObject, and a configuration
 * file pointing at the catalogue. buildDemoFleet first plans every FleetTill in memory, then
 * writes the catalogue in one transaction, then fills each till database through fillTillDatabase,
 * and finally writes the configuration for either SQLite or a SQL Server serving the same files.
 * The rows a till database gets depend on its TillCase, and a MissingDatabase till gets no file at
 * all.
 */
#include "fleet/DemoFleet.h"

#include <QDateTime>
#include <QDir>

#include "data/Configuration.h"
#include "data/SettingsFileBytes.h"
#include "data/sql/Connection.h"
#include "data/sql/Dialect.h"
#include "fleet/DemoSettingsFile.h"
#include "fleet/SqliteDatabase.h"
#include "support/AtomicFile.h"
#include "support/Error.h"

namespace tamrik::tools {

namespace {

// Picked by department number modulo the array size: department 12 takes index 2, "Kongens gate".
const char* const kStreets[] = {"Storgata",   "Møllergata", "Kongens gate", "Bryggen", "Torget",
                                "Østre gate", "Åsveien",    "Fjordgata",    "Sjøgata", "Kirkegata"};
// Also indexed by department modulo size: department 12 takes index 4, "Bodø".
const char* const kTowns[] = {"Oslo", "Bergen", "Tromsø", "Ålesund", "Bodø", "Trondheim", "Førde", "Skien"};

// Special cases first, so even a small fleet has each of them.
const TillCase kSpecialCases[] = {TillCase::Utf8Bom,          TillCase::NoPublishedFile,
                                  TillCase::PublishedStatus1, TillCase::TwoLeftRows,
                                  TillCase::MissingDatabase,  TillCase::Inactive};

// Cycled by till index, so till 9 gets 9 % 8 = 1, provider 0. An empty entry becomes a NULL
// Ikk_Provider in the catalogue.
const std::optional<int> kProviders[] = {std::nullopt, 0, 2, 3, 4, std::nullopt, 3, 1};

void writeTextFile(const QString& path, const QString& text) { writeFileAtomically(path, text.toUtf8()); }

// The database a SQL Server serves a file as: its name without ".db".
QString databaseName(const QString& fileName) {
    // "kasse_10_1.db" becomes "kasse_10_1". The check is case-sensitive, so other names pass
    // through unchanged.
    return fileName.endsWith(QLatin1String(".db")) ? fileName.chopped(3) : fileName;
}

// For SQLite the folder goes in `server` and the file name in `database`, as tillFile splits them.
sql::ConnectionSettings sqliteAt(const QString& folder, const QString& file) {
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = folder;
    s.database = file;
    return s;
}

// Writes one TAMRIKPOS.INI row stamped with the current time. From the TillCase notes, direction 1
// is a file the till published, direction 0 a file left by the head office, and status 1 means
// nothing to fetch.
void insertObject(sql::Connection& c, int id, int direction, int status, const QByteArray& bytes) {
    c.execute(
        QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_DATETIME, "
                       "BO_OBJECT) VALUES (:id, 'TAMRIKPOS.INI', :dir, :status, :when, :object)"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("dir"), direction},
         {QStringLiteral("status"), status},
         {QStringLiteral("when"), QDateTime::currentDateTime()},
         {QStringLiteral("object"), bytes}});
}

void fillTillDatabase(const QString& path, const FleetTill& till, int index, const FleetOptions& options) {
    createSqliteDatabase(path, sqliteTillSchema());
    const QFileInfo info(path);
    sql::Connection c(sqliteAt(info.absolutePath(), info.fileName()));
    c.open();
    sql::Transaction transaction(c);
    // Indexed by till, so each till gets its own content. The demo file also varies with the seed.
    const QStringList lines =
        options.settingsFile ? options.settingsFile(index) : demoSettingsFile(index, options.seed);
    const QString codePage = Configuration::codePageName(options.codePage);
    // Other kinds of file travel through the same table.
    c.execute(
        QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                       "VALUES (1, 'PRISFIL.CSV', 0, 1, X'3B')"));
    // MissingDatabase never reaches here, because buildDemoFleet skips it. Inactive and Ordinary
    // both fall to the default case.
    switch (till.tillCase) {
        case TillCase::NoPublishedFile:
            break;
        case TillCase::PublishedStatus1:
            insertObject(c, 2, 1, 1, SettingsFileBytes::encode(lines, codePage));
            break;
        case TillCase::TwoLeftRows:
            insertObject(c, 2, 1, 0, SettingsFileBytes::encode(lines, codePage));
            // The left rows hold only the first three and first five lines, so they differ from
            // the published file in id 2.
            insertObject(c, 3, 0, 1, SettingsFileBytes::encode(lines.mid(0, 3), codePage));
            insertObject(c, 4, 0, 1,
                         SettingsFileBytes::encode(lines.mid(0, 5), codePage));  // both taken up long ago
            break;
        case TillCase::Utf8Bom:
            insertObject(c, 2, 1, 0, SettingsFileBytes::encode(lines, QStringLiteral("UTF-8")));
            break;
        default:
            insertObject(c, 2, 1, 0, SettingsFileBytes::encode(lines, codePage));
            break;
    }
    // Committing once makes all rows of a till appear together.
    transaction.commit();
}

}  // namespace

// For example "<folder>/kasser/kasse_10_1.db".
QString Fleet::tillFile(const FleetTill& till) const {
    return QDir(QDir(folder).filePath(till.server)).filePath(till.database);
}

Fleet buildDemoFleet(const QString& folder, const FleetOptions& options) {
    if (options.tills < 1) throw Error(QStringLiteral("En flåte trenger minst én kasse"));
    QDir root(folder);
    // The till folder must exist before fillTillDatabase creates files in it.
    if (!root.mkpath(QStringLiteral(".")) || !root.mkpath(QLatin1String(kTillFolder))) {
        throw Error(QStringLiteral("Kan ikke lage mappen %1").arg(folder));
    }
    Fleet fleet;
    fleet.folder = root.absolutePath();
    fleet.centralFile = root.absoluteFilePath(QLatin1String(kCentralDatabase));
    createSqliteDatabase(fleet.centralFile, sqliteCentralSchema());

    // Departments of one to three tills.
    int index = 0;
    // Departments are added until every till has a place, so the last one may be cut short.
    for (int department = 1; index < options.tills; ++department) {
        const int kuId = 1000 + department;
        // The formula gives 2, 3, 1 tills for departments 1, 2, 3 and then repeats. With tills =
        // 4, department 2 gets min(3, 2) = 2.
        const int tillsHere = std::min(1 + (department * 7) % 3, options.tills - index);
        for (int t = 1; t <= tillsHere; ++t, ++index) {
            FleetTill till;
            till.kuId = kuId;
            // Department 2 is "20" and its tills are numbered from 1, so their files are
            // kasse_20_1.db, kasse_20_2.db and so on.
            till.avdelingsnummer = QString::number(department * 10);
            till.kassenummer = QString::number(t);
            till.address = QStringLiteral("%1 %2, %3")
                               .arg(QString::fromUtf8(kStreets[department % std::size(kStreets)]))
                               .arg(department)
                               .arg(QString::fromUtf8(kTowns[department % std::size(kTowns)]));
            till.server = QLatin1String(kTillFolder);
            till.database = QStringLiteral("kasse_%1_%2.db").arg(till.avdelingsnummer, till.kassenummer);
            till.provider = kProviders[size_t(index) % std::size(kProviders)];
            // SQL Server Compact (code 1) cannot be reached over ODBC; such
            // a fleet carries the previous till's provider (code 4) instead,
            // so it fetches what the same fleet fetches on SQLite.
            if (options.sqlServer && till.provider == 1) till.provider = 4;
            // Indexes 1 to 6 take the special cases in order, and index 0 stays ordinary. After
            // that every index with index % 4 == 3 (7, 11, 15, …) gets a UTF-8 file. A fleet needs
            // at least seven tills to hold every special case.
            if (size_t(index) > 0 && size_t(index) <= std::size(kSpecialCases)) {
                till.tillCase = kSpecialCases[size_t(index) - 1];
            } else if (index % 4 == 3) {
                till.tillCase = TillCase::Utf8Bom;
            }
            fleet.tills.push_back(till);
        }
    }

    sql::Connection central(sqliteAt(fleet.folder, QLatin1String(kCentralDatabase)));
    central.open();
    sql::Transaction transaction(central);
    // Tills of one department are contiguous, so kunde and internkunde are written once per
    // department. kuId starts at 1001, so the initial 0 never matches.
    int lastKuId = 0;
    for (const FleetTill& till : fleet.tills) {
        if (till.kuId != lastKuId) {
            central.execute(
                QStringLiteral("INSERT INTO kunde (ku_id, ku_navn, ku_adresse1) VALUES (:id, :navn, :adr)"),
                {{QStringLiteral("id"), till.kuId},
                 {QStringLiteral("navn"), QStringLiteral("Tamrik avd. %1").arg(till.avdelingsnummer)},
                 {QStringLiteral("adr"), till.address}});
            central.execute(
                QStringLiteral("INSERT INTO internkunde (ik_ku_id, ik_avdelingsnummer) VALUES (:id, :avd)"),
                {{QStringLiteral("id"), till.kuId}, {QStringLiteral("avd"), till.avdelingsnummer}});
            lastKuId = till.kuId;
        }
        // Ikk_AutentiseringType is 1 only for departments whose kuId divides by 5 (1005, 1010, …).
        // A missing provider is bound as a typed null int.
        central.execute(
            QStringLiteral(
                "INSERT INTO internkundekasse (ikk_ik_ku_id, ikk_kassenummer, ikk_aktiv, Ikk_Server, "
                "Ikk_Database, Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider) "
                "VALUES (:id, :kasse, :aktiv, :server, :db, :bruker, :passord, :auth, :provider)"),
            {{QStringLiteral("id"), till.kuId},
             {QStringLiteral("kasse"), till.kassenummer},
             {QStringLiteral("aktiv"), till.tillCase == TillCase::Inactive ? 0 : 1},
             {QStringLiteral("server"), options.sqlServer ? options.sqlServer->server : till.server},
             {QStringLiteral("db"), options.sqlServer ? databaseName(till.database) : till.database},
             {QStringLiteral("bruker"),
              options.sqlServer ? options.sqlServer->user : QStringLiteral("kasse")},
             {QStringLiteral("passord"),
              options.sqlServer ? options.sqlServer->password : options.tillPassword},
             {QStringLiteral("auth"), till.kuId % 5 == 0 ? 1 : 0},
             {QStringLiteral("provider"),
              till.provider ? QVariant(*till.provider) : QVariant(QMetaType(QMetaType::Int))}});
    }
    transaction.commit();
    central.close();

    // Passes the same index used for provider and case, so the settings file matches the till's
    // position in the fleet.
    for (size_t i = 0; i < fleet.tills.size(); ++i) {
        const FleetTill& till = fleet.tills[i];
        // The catalogue still lists this till, but its database file is never created.
        if (till.tillCase == TillCase::MissingDatabase) continue;
        fillTillDatabase(fleet.tillFile(till), till, int(i), options);
    }

    // The SQL Server variant names the central database "sentral" and adds a TrustedCertificates
    // line only when one is given. The SQLite variant names sentral.db with Server=.
    const QString configuration =
        options.sqlServer
            ? QStringLiteral(
                  "[General]\nDriver=SQLServer\nServer=%1\nDatabase=%2\nUserName=%3\nPassword=%4\n"
                  "CodePage=%5\n")
                      .arg(options.sqlServer->server, databaseName(QLatin1String(kCentralDatabase)),
                           options.sqlServer->user, options.sqlServer->password, options.codePage) +
                  (options.sqlServer->trustedCertificates.isEmpty()
                       ? QString()
                       : QStringLiteral("TrustedCertificates=%1\n")
                             .arg(options.sqlServer->trustedCertificates))
            : QStringLiteral("[General]\nDriver=SQLite\nServer=.\nDatabase=%1\nCodePage=%2\n")
                  .arg(QLatin1String(kCentralDatabase), options.codePage);
    // Written in the fleet root next to the catalogue.
    writeTextFile(root.absoluteFilePath(QLatin1String(Configuration::kFileName)), configuration);
    return fleet;
}

void writeDeployFile(const QString& programFolder, const QString& fleetFolder) {
    // Stores the fleet folder as an absolute path.
    writeTextFile(QDir(programFolder).absoluteFilePath(QStringLiteral("deploy.ini")),
                  QStringLiteral("[deploy]\nfolder=%1\n").arg(QDir(fleetFolder).absolutePath()));
}

}  // namespace tamrik::tools
