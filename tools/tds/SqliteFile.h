#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tds/TokenWriter.h"
#include "tds/Value.h"

namespace tamrik::tds {

// A statement failed the way a server's statement fails: the client gets
// an error token with this message and the session goes on.
class StatementError : public std::runtime_error {
public:
    explicit StatementError(ServerMessage message)
        : std::runtime_error(std::string(message.text.begin(), message.text.end())),
          message_(std::move(message)) {}
    const ServerMessage& message() const noexcept { return message_; }

private:
    ServerMessage message_;
};

StatementError statementError(std::int32_t number, const std::string& text, std::uint8_t severity = 16);

// A result of one statement: rows (typed as SQL Server would type them) or
// a count of rows changed.
struct StatementResult {
    bool hasRows = false;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::int64_t rowsAffected = 0;
};

// One SQLite database file opened for one client session. Never creates a
// file. Column types of a result follow the declared types as SQL Server
// reports them: BIGINT, SMALLINT, TINYINT, other INT int, BIT, DECIMAL and
// NUMERIC(p,s), MONEY, FLOAT, REAL, DATE/TIME datetime, IMAGE image, BLOB
// and BINARY varbinary(max), CHAR(n), VARCHAR(n|MAX), NCHAR(n),
// NVARCHAR(n|MAX), TEXT nvarchar; NOT NULL and primary-key columns are not
// nullable. CHAR(n) and NCHAR(n) values come back padded with blanks to n,
// as SQL Server's fixed-width columns do. Expressions take their values'
// type. Text compares under the collation TDS_CI_AS (see Collation.h).
class SqliteFile {
public:
    static constexpr const char* kCollationName = "TDS_CI_AS";

    explicit SqliteFile(const std::string& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // How long a statement waits for another connection's lock; negative:
    // without end.
    void setLockTimeout(std::int64_t milliseconds);

    // Runs one statement; parameter i (from 1) binds to "?i".
    StatementResult run(const std::string& sql, const std::vector<Value>& parameters = {});

    bool inTransaction() const;

    // A table's column as SQL Server would declare it (type, length,
    // nullability); error 207 when there is no such column.
    Column tableColumn(const std::string& table, const std::string& column) const;

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
};

}  // namespace tamrik::tds
