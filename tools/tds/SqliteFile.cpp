#include "tds/SqliteFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "tds/Codepage.h"

namespace tamrik::tds {

namespace {

constexpr std::int32_t kLockTimeoutError = 1222;
constexpr std::int32_t kGeneralError = 50000;
constexpr std::int32_t kConversionError = 245;

std::string upper(const char* text) {
    std::string s = text ? text : "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// How a declared column type is sent; `fixedWidth` > 0 for CHAR(n)/NCHAR(n).
struct Declared {
    bool known = false;
    ColumnType type = ColumnType::Int;
    int fixedWidth = 0;
};

Declared declared(const char* declType) {
    const std::string d = upper(declType);
    Declared result;
    if (d.empty()) return result;
    result.known = true;
    const bool national = has(d, "NCHAR") || has(d, "NVARCHAR") || has(d, "NTEXT");
    if (has(d, "BIGINT"))
        result.type = ColumnType::BigInt;
    else if (has(d, "INT"))
        result.type = ColumnType::Int;
    else if (has(d, "DATE") || has(d, "TIME"))
        result.type = ColumnType::DateTime;
    else if (has(d, "IMAGE"))
        result.type = ColumnType::Image;
    else if (has(d, "BLOB") || has(d, "BINARY"))
        result.type = ColumnType::VarBinaryMax;
    else if (national || has(d, "TEXT"))
        result.type = ColumnType::NVarChar;
    else if (has(d, "CHAR"))
        result.type = ColumnType::VarChar;
    else
        throw statementError(kGeneralError, "column type " + d + " is not served");
    if (has(d, "CHAR(") && !has(d, "VARCHAR("))
        result.fixedWidth = std::atoi(d.c_str() + d.find("CHAR(") + 5);
    return result;
}

std::u16string textFromSqlite(sqlite3_stmt* statement, int column) {
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    const int bytes = sqlite3_column_bytes16(statement, column);
    return std::u16string(data ? data : u"", static_cast<std::size_t>(bytes) / 2);
}

Value cellOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            return Bytes(data, data + sqlite3_column_bytes(statement, column));
        }
        case SQLITE_TEXT:
            return textFromSqlite(statement, column);
        default:
            throw statementError(kGeneralError, "floating-point values are not served");
    }
}

// Brings a cell to its column's type, as SQL Server's conversion would, or fails.
Value converted(Value cell, const Column& column, int fixedWidth) {
    if (isNull(cell)) return cell;
    switch (column.type) {
        case ColumnType::Int:
        case ColumnType::BigInt:
            if (!std::holds_alternative<std::int64_t>(cell)) {
                throw statementError(kConversionError, "Conversion failed for column " + toUtf8(column.name));
            }
            return cell;
        case ColumnType::VarChar:
        case ColumnType::NVarChar: {
            std::u16string text;
            if (auto* i = std::get_if<std::int64_t>(&cell))
                text = fromUtf8(std::to_string(*i));
            else if (auto* t = std::get_if<std::u16string>(&cell))
                text = std::move(*t);
            else if (auto* b = std::get_if<Bytes>(&cell))
                text = fromUtf8(std::string(b->begin(), b->end()));
            if (fixedWidth > 0 && text.size() < std::size_t(fixedWidth))
                text.resize(std::size_t(fixedWidth), u' ');
            return text;
        }
        case ColumnType::DateTime: {
            DateTime d;
            const auto* t = std::get_if<std::u16string>(&cell);
            if (!t || !DateTime::parse(toUtf8(*t), d)) {
                throw statementError(
                    kConversionError,
                    "Conversion failed when converting date and/or time in column " + toUtf8(column.name));
            }
            return d;
        }
        case ColumnType::VarBinaryMax:
        case ColumnType::Image:
            if (auto* t = std::get_if<std::u16string>(&cell)) {
                const std::string utf8 = toUtf8(*t);
                return Bytes(utf8.begin(), utf8.end());
            }
            if (!std::holds_alternative<Bytes>(cell)) {
                throw statementError(kConversionError, "Conversion failed for column " + toUtf8(column.name));
            }
            return cell;
    }
    return cell;
}

// The type of an expression column, from the values it holds.
ColumnType typeOfValues(const std::vector<std::vector<Value>>& rows, std::size_t column) {
    ColumnType type = ColumnType::Int;
    for (const auto& row : rows) {
        const Value& v = row[column];
        if (std::holds_alternative<std::u16string>(v)) return ColumnType::NVarChar;
        if (std::holds_alternative<Bytes>(v)) return ColumnType::VarBinaryMax;
        if (auto* i = std::get_if<std::int64_t>(&v); i && (*i > INT32_MAX || *i < INT32_MIN))
            type = ColumnType::BigInt;
    }
    return type;
}

}  // namespace

StatementError statementError(std::int32_t number, const std::string& text, std::uint8_t severity) {
    ServerMessage message;
    message.number = number;
    message.severity = severity;
    message.text = fromUtf8(text);
    return StatementError(std::move(message));
}

SqliteFile::SqliteFile(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw statementError(kGeneralError, "cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 0);
    setLockTimeout(-1);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

void SqliteFile::setLockTimeout(std::int64_t milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds < 0 || milliseconds > INT_MAX ? INT_MAX : int(milliseconds));
}

bool SqliteFile::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void SqliteFile::fail(int code) const {
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        throw statementError(kLockTimeoutError, "Lock request time out period exceeded.");
    }
    throw statementError(kGeneralError, sqlite3_errmsg(db_));
}

StatementResult SqliteFile::run(const std::string& sql, const std::vector<Value>& parameters) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &raw, &tail); rc != SQLITE_OK)
        fail(rc);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (!statement) throw statementError(kGeneralError, "empty statement");
    if (sqlite3_bind_parameter_count(raw) > int(parameters.size())) {
        throw statementError(8178, "The statement expects more parameters than were supplied.");
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = int(i) + 1;
        if (index > sqlite3_bind_parameter_count(raw)) break;
        const Value& v = parameters[i];
        int rc = SQLITE_OK;
        if (isNull(v))
            rc = sqlite3_bind_null(raw, index);
        else if (auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(raw, index, *n);
        else if (auto* t = std::get_if<std::u16string>(&v))
            rc = sqlite3_bind_text16(raw, index, t->data(), int(t->size() * 2), SQLITE_TRANSIENT);
        else if (auto* b = std::get_if<Bytes>(&v))
            rc = b->empty() ? sqlite3_bind_zeroblob(raw, index, 0)
                            : sqlite3_bind_blob64(raw, index, b->data(), b->size(), SQLITE_TRANSIENT);
        else if (auto* d = std::get_if<DateTime>(&v))
            rc = sqlite3_bind_text(raw, index, d->text().c_str(), -1, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) fail(rc);
    }

    StatementResult result;
    const int columnCount = sqlite3_column_count(raw);
    result.hasRows = columnCount > 0;
    std::vector<Declared> declarations;
    for (int c = 0; c < columnCount; ++c) {
        declarations.push_back(declared(sqlite3_column_decltype(raw, c)));
        const char* name = sqlite3_column_name(raw, c);
        result.columns.push_back(Column{fromUtf8(name ? name : ""), declarations.back().type, false});
    }
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(rc);
        std::vector<Value> row;
        row.reserve(std::size_t(columnCount));
        for (int c = 0; c < columnCount; ++c) row.push_back(cellOf(raw, c));
        result.rows.push_back(std::move(row));
    }
    if (!result.hasRows) {
        result.rowsAffected = sqlite3_changes64(db_);
        return result;
    }
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        Column& column = result.columns[c];
        if (!declarations[c].known) column.type = typeOfValues(result.rows, c);
        for (auto& row : result.rows) {
            row[c] = converted(std::move(row[c]), column, declarations[c].fixedWidth);
            if (column.type == ColumnType::Int) {
                if (auto* i = std::get_if<std::int64_t>(&row[c]); i && (*i > INT32_MAX || *i < INT32_MIN)) {
                    column.type = ColumnType::BigInt;  // a value an int column could not hold
                }
            }
            if (auto* t = std::get_if<std::u16string>(&row[c]); t && t->size() > 4000) column.max = true;
        }
    }
    return result;
}

}  // namespace tamrik::tds
