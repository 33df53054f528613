#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include "data/sql/ConnectionSettings.h"
#include "data/sql/Dialect.h"

namespace tamrik::sql {

// One database connection (SQL Server over ODBC, or SQLite) with its own
// Qt connection name, given up in the destructor. Queries (Query) work on
// it and must not outlive it. Every failure throws DatabaseError with the
// driver's message; configuration mistakes throw tamrik::Error.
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

    // Closes first, then connects with the settings in force.
    void open();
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

    const QString& qtConnectionName() const noexcept { return name_; }

private:
    void openSqlServer(QSqlDatabase& db) const;
    void openSqlite(QSqlDatabase& db) const;

    ConnectionSettings settings_;
    QString name_;
    bool registered_ = false;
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
