#pragma once

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include "data/sql/ConnectionSettings.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"

class QSqlError;
class QSqlQuery;

namespace tamrik::sql {

// One database connection (SQL Server over ODBC, or SQLite) with its own
// Qt connection name, given up in the destructor. Queries (Query) work on
// it and must not outlive it. Every failure throws DatabaseError with the
// driver's message; configuration mistakes throw tamrik::Error.
//
// On SQL Server the time-out of the settings bounds a whole exchange: from
// open() (the browser's answer, the login) through every statement run
// until the next beginExchange(). A statement is given only what is left
// of it, and none is started once it has run out. On SQLite only the
// database's busy time-out applies.
class Connection {
public:
    explicit Connection(ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The settings in force for the next open(). Changing them does not
    // touch an open connection.
    const ConnectionSettings& settings() const noexcept { return settings_; }
    void setSettings(ConnectionSettings settings) { settings_ = std::move(settings); }

    // Closes first, then connects with the settings in force; begins an
    // exchange.
    void open();
    // Starts the time-out of the settings afresh, for a connection that is
    // kept open between exchanges.
    void beginExchange();
    // Closing a closed connection does nothing.
    void close() noexcept;
    bool isOpen() const;

    // The dialect of the settings in force.
    Dialect dialect() const noexcept { return dialectOf(settings_.kind); }
    QString sqlText(Statement statement) const { return sql::sqlText(dialect(), statement); }

    // Runs a statement that returns no rows (DDL, UPDATE, ...) with named
    // parameters (":name" in the text, "name" or ":name" as key); returns
    // the number of rows affected, or -1 when the driver cannot tell.
    int execute(const QString& sql, const QVariantMap& parameters = {});

    // For Query and Transaction: the open Qt database; throws when closed.
    QSqlDatabase database() const;
    // For Query: runs a prepared statement within what is left of the
    // exchange; throws the driver's message, naming a time-out that ran out.
    void run(QSqlQuery& query) const;
    // The driver's message of a failure of this connection, naming the
    // time-out when it has run out.
    DatabaseError failure(const QSqlError& error) const;
    // The exchange's time-out has run out.
    bool timedOut() const { return exchange_.hasExpired(); }
    // Opened under Encrypt=request on a server that offers no TLS: the
    // login and everything after it crossed the network readable.
    bool inClear() const noexcept { return inClear_; }

private:
    void openSqlServer(QSqlDatabase& db);
    // Why opening failed, as a person may read it: what was to be reached,
    // on which server, and the reason, told apart by a look at the server
    // where the driver's message does not say (TLS refused, certificate
    // refused). Never with the password.
    DatabaseError openFailure(const QSqlError& error, const QString& driver,
                              const ServerAddress& address) const;
    void openSqlite(QSqlDatabase& db) const;
    void limitToExchange(QSqlQuery& query) const;
    DatabaseError timeOut() const;

    ConnectionSettings settings_;
    QString name_;
    bool registered_ = false;
    QDeadlineTimer exchange_{QDeadlineTimer::Forever};
    // FreeTDS waits as long again for a cancelled statement's acknowledgement.
    bool cancelWaitsAsLong_ = false;
    bool inClear_ = false;
};

// A write transaction, rolled back unless commit() was called. On SQLite
// it takes the database's write lock at once (BEGIN IMMEDIATE).
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace tamrik::sql
