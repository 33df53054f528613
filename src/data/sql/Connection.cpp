#include "data/sql/Connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <chrono>

#include "data/sql/Binding.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/OdbcDriver.h"
#include "data/sql/SqlBrowser.h"

namespace tamrik::sql {

namespace {

const char* qtDriverName(DatabaseKind kind) { return kind == DatabaseKind::Sqlite ? "QSQLITE" : "QODBC"; }

// Runs one statement on `db`; throws the driver's message on failure.
void run(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);  // no server-side cursor
    if (!query.exec(sql)) throw DatabaseError::fromSqlError(query.lastError());
}

}  // namespace

Connection::Connection(ConnectionSettings settings)
    : settings_(std::move(settings)),
      name_(QStringLiteral("tamrik-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Connection::~Connection() {
    close();
    if (registered_) QSqlDatabase::removeDatabase(name_);
}

void Connection::open() {
    close();
    if (registered_) {
        QSqlDatabase::removeDatabase(name_);
        registered_ = false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(qtDriverName(settings_.kind)), name_);
    registered_ = true;
    if (!db.isValid()) {
        throw Error(QStringLiteral("Databasedriveren %1 er ikke installert")
                        .arg(QLatin1String(qtDriverName(settings_.kind))));
    }
    if (settings_.kind == DatabaseKind::Sqlite) {
        openSqlite(db);
    } else {
        openSqlServer(db);
    }
    for (const QString& statement : sessionSetup(dialect(), settings_.timeoutSeconds)) run(db, statement);
}

void Connection::openSqlServer(QSqlDatabase& db) const {
    const bool byProvider =
        settings_.odbcDriver.isEmpty() &&
        (settings_.provider == Provider::prAuto || settings_.provider == Provider::prNativeClient);
    const QString driver = odbcDriverFor(settings_.provider, settings_.odbcDriver,
                                         byProvider ? installedOdbcDrivers() : QStringList{});
    ServerAddress address = parseServerAddress(settings_.server);
    QDeadlineTimer deadline(std::chrono::seconds(settings_.timeoutSeconds));
    if (address.needsBrowser()) {
        address.port = resolveInstancePort(address.host, address.instance, settings_.sqlBrowserPort,
                                           settings_.timeoutSeconds * 1000);
    }
    // User and password travel inside the escaped connection string: QODBC
    // would append them unescaped.
    db.setDatabaseName(odbcConnectionString(settings_, driver, address));
    // The login time-out is the one that bounds the TCP connect too; the
    // browser's answer took part of it.
    const qint64 left = std::max<qint64>(1, (deadline.remainingTime() + 999) / 1000);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(left));
    if (!db.open()) throw DatabaseError::fromSqlError(db.lastError());
}

void Connection::openSqlite(QSqlDatabase& db) const {
    const QString& fileName = settings_.database;
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        throw DatabaseError(QStringLiteral("Ugyldig databasenavn \"%1\": ventet et filnavn").arg(fileName));
    }
    const QDir base(settings_.baseFolder.isEmpty() ? QDir::currentPath() : settings_.baseFolder);
    const QDir folder(base.absoluteFilePath(settings_.server));
    const QString path = folder.absoluteFilePath(fileName);
    // QSQLITE would create a missing file; a wrong name must fail instead.
    if (!QFileInfo(path).isFile()) {
        throw DatabaseError(QStringLiteral("Databasen finnes ikke: %1").arg(QDir::toNativeSeparators(path)));
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.timeoutSeconds * 1000));
    if (!db.open()) throw DatabaseError::fromSqlError(db.lastError());
}

void Connection::close() noexcept {
    if (!registered_) return;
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
    if (!query.prepare(sql)) throw DatabaseError::fromSqlError(query.lastError());
    bindNamedParameters(query, parameters);
    if (!query.exec()) throw DatabaseError::fromSqlError(query.lastError());
    return query.numRowsAffected();
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.execute(connection_.sqlText(Statement::BeginTransaction));
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.execute(connection_.sqlText(Statement::RollbackTransaction));
    } catch (const Error&) {
        // The failure that brought us here is the one worth reporting.
    }
}

void Transaction::commit() {
    connection_.execute(connection_.sqlText(Statement::CommitTransaction));
    open_ = false;
}

}  // namespace tamrik::sql
