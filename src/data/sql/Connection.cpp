/*
 * Opens one named QSqlDatabase connection, to SQL Server through QODBC or to a SQLite file, runs
 * prepared statements with named parameters, and wraps the dialect's begin, commit and rollback in
 * a Transaction object. open() re-registers the connection, starts the exchange deadline, opens by
 * kind and then runs the dialect's session setup. The one deadline bounds the browser lookup, the
 * TLS pre-login check, the login and every statement's time-out until the next beginExchange().
 * Failures become DatabaseError texts naming the place, with the password masked in open failures.
 */
#include "data/sql/Connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QUuid>
#include <algorithm>
#include <chrono>

#include <sql.h>
#include <sqlext.h>

#include "data/sql/Binding.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/FreeTdsConfiguration.h"
#include "data/sql/OdbcDriver.h"
#include "data/sql/SqlBrowser.h"
#include "data/sql/TlsProbe.h"
#include "support/Text.h"

namespace tamrik::sql {

namespace {

const char* qtDriverName(DatabaseKind kind) { return kind == DatabaseKind::Sqlite ? "QSQLITE" : "QODBC"; }

// Whole seconds, rounded up: the driver's time-outs count in seconds, and
// zero would mean no time-out at all.
qint64 wholeSeconds(qint64 milliseconds) { return std::max<qint64>(1, (milliseconds + 999) / 1000); }

// "Kunne ikke koble til avd. 10 kasse 1 på kasse01\SQL (port 49170): ". Not the
// database: a name from the catalogue may hold anything.
QString placeOf(const ConnectionSettings& settings, const ServerAddress& address, bool portKnown = true) {
    // The port is appended only when the server text did not give it and portKnown holds; the
    // browser-failure path passes false because no port was resolved.
    QString server = text::escapedControls(settings.server);
    if (portKnown && !address.portGiven) server += QStringLiteral(" (port %1)").arg(address.port);
    const QString what = settings.describedAs.isEmpty() ? QStringLiteral("databasen")
                                                        : text::escapedControls(settings.describedAs);
    return QStringLiteral("Kunne ikke koble til %1 på %2: ").arg(what, server);
}

}  // namespace

// Each Connection registers under its own UUID-based name, so several can have QSqlDatabase
// connections side by side.
Connection::Connection(ConnectionSettings settings)
    : settings_(std::move(settings)),
      name_(QStringLiteral("tamrik-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Connection::~Connection() {
    close();
    // The registration is removed only if open() ever added it.
    if (registered_) QSqlDatabase::removeDatabase(name_);
}

void Connection::open() {
    close();
    // Reset first so a failed open never reports the previous connection's plaintext state.
    inClear_ = false;
    if (registered_) {
        QSqlDatabase::removeDatabase(name_);
        registered_ = false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(qtDriverName(settings_.kind)), name_);
    // Marked registered before the validity check, so a missing driver still leaves a name for the
    // destructor or the next open to remove.
    registered_ = true;
    if (!db.isValid()) {
        throw Error(QStringLiteral("Databasedriveren %1 er ikke installert")
                        .arg(QLatin1String(qtDriverName(settings_.kind))));
    }
    // The deadline starts before address lookup and login, so those steps and the session setup
    // statements all share timeoutSeconds.
    beginExchange();
    if (settings_.kind == DatabaseKind::Sqlite) {
        openSqlite(db);
    } else {
        openSqlServer(db);
    }
    for (const QString& statement : sessionSetup(dialect(), settings_.timeoutSeconds)) execute(statement);
}

void Connection::beginExchange() {
    // SQLite gets an endless deadline and relies on its busy time-out; SQL Server gets at least
    // one second even when timeoutSeconds is zero or negative.
    exchange_ = settings_.kind == DatabaseKind::Sqlite
                    ? QDeadlineTimer(QDeadlineTimer::Forever)
                    : QDeadlineTimer(std::chrono::seconds(std::max(1, settings_.timeoutSeconds)));
}

void Connection::openSqlServer(QSqlDatabase& db) {
    // The installed-driver list is read only when no driver is named and the provider leaves the
    // choice open (prAuto or prNativeClient).
    const bool byProvider =
        settings_.odbcDriver.isEmpty() &&
        (settings_.provider == Provider::prAuto || settings_.provider == Provider::prNativeClient);
    const QString driver = odbcDriverFor(settings_.provider, settings_.odbcDriver,
                                         byProvider ? installedOdbcDrivers() : QStringList{});
    // FreeTDS drivers get half the remaining time per statement in limitToExchange.
    cancelWaitsAsLong_ = isFreeTds(driver);
    ServerAddress address = parseServerAddress(settings_.server);
    // An address that needs the browser gets its port from resolveInstancePort within the
    // remaining time; a lookup error is reported without a port.
    if (address.needsBrowser()) {
        try {
            address.port = resolveInstancePort(address.host, address.instance, settings_.sqlBrowserPort,
                                               int(std::max<qint64>(1, exchange_.remainingTime())));
        } catch (const Error& e) {
            throw DatabaseError(placeOf(settings_, address, false) + e.message());
        }
    }
    // The driver does not say whether it encrypted; the server's pre-login
    // answer does. Asked first, so that the login's connection is the only
    // one open to the server.
    const bool refusesTls =
        settings_.encryption == Encryption::Request &&
        serverRefusesTls(address.host, address.port, int(std::max<qint64>(1, exchange_.remainingTime())));
    // The lookups may have used up the deadline; checked before the login starts with no time
    // left.
    if (timedOut()) throw timeOut();
    // User and password travel inside the escaped connection string: QODBC
    // would append them unescaped.
    db.setDatabaseName(odbcConnectionString(
        settings_, driver, address,
        isFreeTds(driver) ? FreeTdsConfiguration::instance().sectionFor(address, settings_) : QString()));
    // The login time-out is the one that bounds the TCP connect too; the
    // browser's answer took part of it.
    db.setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(wholeSeconds(exchange_.remainingTime())));
    if (!db.open()) throw openFailure(db.lastError(), driver, address);
    // Set only after a successful login, so a failed open leaves inClear_ false from the reset.
    inClear_ = refusesTls;
}

DatabaseError Connection::openFailure(const QSqlError& error, const QString& driver,
                                      const ServerAddress& address) const {
    QString reason = failure(error).message();
    const bool checked = settings_.encryption != Encryption::Off;
    // The extra probe runs only for FreeTDS with encryption not off and time left; only the two
    // outcomes below replace the driver's reason.
    if (checked && isFreeTds(driver) && !timedOut()) {
        // FreeTDS says only that the connection failed; the server shows why.
        const TlsProbeResult look = probeServerTls(address.host, address.port, settings_.trustedCertificates,
                                                   int(std::max<qint64>(1, exchange_.remainingTime())));
        const QString file = QLatin1String(kConfigurationFileName);
        if (look.outcome == TlsProbeResult::Outcome::TlsRefused &&
            settings_.encryption == Encryption::Require) {
            reason = QStringLiteral(
                         "tjeneren tilbyr ikke kryptering, og Encrypt=require i %1 avviser en tjener "
                         "uten")
                         .arg(file);
        } else if (look.outcome == TlsProbeResult::Outcome::CertificateRefused &&
                   !settings_.trustServerCertificate) {
            reason = QStringLiteral(
                         "tjenerens sertifikat er avvist: %1 (sertifikatet %2, SHA-256 %3). Legg det, "
                         "eller CA-en som utstedte det, i PEM-filen TrustedCertificates i %4 peker på; "
                         "TrustServerCertificate=yes tar imot alle sertifikater, også fra en som utgir "
                         "seg for tjeneren")
                         .arg(look.reason, text::escapedControls(look.subject), look.fingerprint, file);
        }
    }
    // Only the reason is masked, including any text it quotes back from the driver.
    if (!settings_.password.isEmpty()) reason.replace(settings_.password, QStringLiteral("***"));
    return DatabaseError(placeOf(settings_, address) + reason);
}

void Connection::openSqlite(QSqlDatabase& db) const {
    const QString& fileName = settings_.database;
    // Only a bare file name is accepted; separators, "." and ".." are refused.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        throw DatabaseError(QStringLiteral("Ugyldig databasenavn \"%1\": ventet et filnavn").arg(fileName));
    }
    const QDir base(settings_.baseFolder.isEmpty() ? QDir::currentPath() : settings_.baseFolder);
    // The server setting names a folder under baseFolder, or the current folder when that is
    // empty: base /app, server data and name till.db give /app/data/till.db.
    const QDir folder(base.absoluteFilePath(settings_.server));
    const QString path = folder.absoluteFilePath(fileName);
    // QSQLITE would create a missing file; a wrong name must fail instead.
    if (!QFileInfo(path).isFile()) {
        throw DatabaseError(QStringLiteral("Databasen finnes ikke: %1").arg(QDir::toNativeSeparators(path)));
    }
    db.setDatabaseName(path);
    // timeoutSeconds becomes the busy time-out in milliseconds, so 30 gives 30000.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.timeoutSeconds * 1000));
    if (!db.open()) throw failure(db.lastError());
}

void Connection::close() noexcept {
    if (!registered_) return;
    // Passing false fetches the connection without opening it, so close() never connects.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
}

bool Connection::isOpen() const { return registered_ && QSqlDatabase::database(name_, false).isOpen(); }

QSqlDatabase Connection::database() const {
    QSqlDatabase db = registered_ ? QSqlDatabase::database(name_, false) : QSqlDatabase();
    if (!db.isOpen()) throw Error(QStringLiteral("Databaseforbindelsen er ikke åpen"));
    return db;
}

int Connection::execute(const QString& sql, const QVariantMap& parameters) {
    QSqlQuery query(database());
    query.setForwardOnly(true);  // no server-side cursor
    if (!query.prepare(sql)) throw failure(query.lastError());
    bindNamedParameters(query, parameters);
    run(query);
    // The driver's count of affected rows; Qt gives -1 when it cannot tell.
    return query.numRowsAffected();
}

void Connection::run(QSqlQuery& query) const {
    // Every statement checks the shared deadline first, so none is sent after it has run out.
    if (timedOut()) throw timeOut();
    limitToExchange(query);
    if (!query.exec()) throw failure(query.lastError());
}

void Connection::limitToExchange(QSqlQuery& query) const {
    // A forever deadline belongs to SQLite, where no statement time-out is set.
    if (exchange_.isForever()) return;
    // QODBC allocates the statement in prepare(); its handle carries the
    // statement time-out, which the driver enforces by cancelling.
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // Only an ODBC statement handle is touched; any other result keeps the driver's default.
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return;
    auto statement = handle.value<SQLHANDLE>();
    if (!statement) return;
    qint64 left = exchange_.remainingTime();
    // With 9000 ms left, FreeTDS gets 4500, which wholeSeconds rounds up to 5 s.
    if (cancelWaitsAsLong_) left /= 2;
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(wholeSeconds(left))), 0);
}

DatabaseError Connection::timeOut() const {
    return DatabaseError(
        QStringLiteral("Tidsavbrudd: serveren svarte ikke innen %1 s").arg(settings_.timeoutSeconds));
}

DatabaseError Connection::failure(const QSqlError& error) const {
    DatabaseError driver = DatabaseError::fromSqlError(error);
    // After the deadline has passed, the driver's message is kept and the time-out noted after it,
    // so a cancelled statement reads as a time-out.
    if (!timedOut()) return driver;
    return DatabaseError(
        driver.message() +
        QStringLiteral(" (tidsavbrudd: serveren svarte ikke innen %1 s)").arg(settings_.timeoutSeconds));
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // A failed begin throws from the constructor, so the destructor never runs and nothing is
    // rolled back.
    connection_.execute(connection_.sqlText(Statement::BeginTransaction));
}

Transaction::~Transaction() {
    if (!open_) return;
    if (connection_.timedOut()) {
        // A server that let the time-out run out may not answer a rollback
        // either; it rolls back the transaction of a dropped connection.
        connection_.close();
        return;
    }
    try {
        // A rollback error is swallowed so that the exception being unwound is the one reported.
        connection_.execute(connection_.sqlText(Statement::RollbackTransaction));
    } catch (const Error&) {
        // The failure that brought us here is the one worth reporting.
    }
}

void Transaction::commit() {
    connection_.execute(connection_.sqlText(Statement::CommitTransaction));
    // Cleared only after the commit succeeds; a failing commit leaves the destructor to roll back.
    open_ = false;
}

}  // namespace tamrik::sql
