#include "tds/SqliteFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tds/Codepage.h"
#include "tds/Collation.h"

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

bool fits(std::int64_t n, ColumnType type) {
    switch (type) {
        case ColumnType::Bit:
            return n == 0 || n == 1;
        case ColumnType::TinyInt:
            return n >= 0 && n <= 255;
        case ColumnType::SmallInt:
            return n >= INT16_MIN && n <= INT16_MAX;
        case ColumnType::Int:
            return n >= INT32_MIN && n <= INT32_MAX;
        default:
            return true;
    }
}

int compareUtf16(void*, int leftBytes, const void* left, int rightBytes, const void* right) {
    return compareCiAs(std::u16string_view(static_cast<const char16_t*>(left), std::size_t(leftBytes) / 2),
                       std::u16string_view(static_cast<const char16_t*>(right), std::size_t(rightBytes) / 2));
}

std::string numberText(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

// How a declared column type is sent, with its length, precision and
// scale; `known` is false for an expression (no declared type).
struct Declared {
    bool known = false;
    Column shape;
};

// The numbers in "(n)", "(n,m)" or "(MAX)" after a type name; -1 for MAX.
std::vector<int> typeArguments(const std::string& d) {
    std::vector<int> numbers;
    const auto open = d.find('(');
    if (open == std::string::npos) return numbers;
    std::string inside = d.substr(open + 1, d.find(')', open) - open - 1);
    std::size_t at = 0;
    while (at <= inside.size()) {
        const std::size_t comma = std::min(inside.find(',', at), inside.size());
        std::string part = inside.substr(at, comma - at);
        part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
        numbers.push_back(part == "MAX" ? -1 : std::atoi(part.c_str()));
        at = comma + 1;
    }
    return numbers;
}

Declared declared(const char* declType) {
    const std::string d = upper(declType);
    Declared result;
    if (d.empty()) return result;
    result.known = true;
    Column& c = result.shape;
    const std::vector<int> arguments = typeArguments(d);
    const int first = arguments.empty() ? 0 : arguments[0];
    const std::string base = d.substr(0, d.find('('));
    const auto text = [&](ColumnType type) {
        c.type = type;
        if (first < 0)
            c.max = true;
        else
            c.length = first;
    };
    if (has(base, "BIGINT"))
        c.type = ColumnType::BigInt;
    else if (has(base, "SMALLINT"))
        c.type = ColumnType::SmallInt;
    else if (has(base, "TINYINT"))
        c.type = ColumnType::TinyInt;
    else if (has(base, "INT"))
        c.type = ColumnType::Int;
    else if (base.rfind("BIT", 0) == 0)
        c.type = ColumnType::Bit;
    else if (has(base, "DECIMAL") || has(base, "NUMERIC")) {
        c.type = ColumnType::Decimal;
        c.precision = first > 0 ? std::min(first, 38) : 18;
        c.scale = arguments.size() > 1 ? std::clamp(arguments[1], 0, c.precision) : 0;
    } else if (has(base, "MONEY"))
        c.type = ColumnType::Money;
    else if (has(base, "FLOAT") || has(base, "DOUBLE")) {
        c.type = ColumnType::Float;
        c.length = 8;
    } else if (has(base, "REAL")) {
        c.type = ColumnType::Float;
        c.length = 4;
    } else if (has(base, "DATE") || has(base, "TIME"))
        c.type = ColumnType::DateTime;
    else if (has(base, "IMAGE"))
        c.type = ColumnType::Image;
    else if (has(base, "BLOB") || has(base, "BINARY"))
        c.type = ColumnType::VarBinaryMax;
    else if (has(base, "NVARCHAR") || has(base, "NTEXT") || base == "TEXT")
        text(ColumnType::NVarChar);
    else if (has(base, "NCHAR"))
        text(ColumnType::NChar);
    else if (has(base, "VARCHAR") || has(base, "TEXT"))
        text(ColumnType::VarChar);
    else if (has(base, "CHAR"))
        text(ColumnType::Char);
    else
        throw statementError(kGeneralError, "column type " + d + " is not served");
    if ((c.type == ColumnType::Char || c.type == ColumnType::NChar) && c.length <= 0) c.length = 1;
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
            return sqlite3_column_double(statement, column);
    }
}

// Brings a cell to its column's type, as SQL Server's conversion would, or fails.
Value converted(Value cell, const Column& column) {
    if (isNull(cell)) return cell;
    const auto refuse = [&column]() -> StatementError {
        return statementError(kConversionError, "Conversion failed for column " + toUtf8(column.name));
    };
    switch (column.type) {
        case ColumnType::Bit:
        case ColumnType::TinyInt:
        case ColumnType::SmallInt:
        case ColumnType::Int:
        case ColumnType::BigInt: {
            std::int64_t n = 0;
            if (auto* i = std::get_if<std::int64_t>(&cell))
                n = *i;
            else if (auto* d = std::get_if<double>(&cell);
                     d && *d == std::trunc(*d) && std::fabs(*d) < 9.2e18)
                n = static_cast<std::int64_t>(*d);
            else
                throw refuse();
            return column.type == ColumnType::Bit ? std::int64_t(n != 0) : n;
        }
        case ColumnType::Decimal:
        case ColumnType::Float:
        case ColumnType::Money: {
            if (auto* i = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*i);
            if (std::holds_alternative<double>(cell)) return cell;
            if (auto* t = std::get_if<std::u16string>(&cell)) {
                const std::string utf8 = toUtf8(*t);
                char* end = nullptr;
                const double d = std::strtod(utf8.c_str(), &end);
                if (!utf8.empty() && *end == '\0') return d;
            }
            throw refuse();
        }
        case ColumnType::Char:
        case ColumnType::NChar:
        case ColumnType::VarChar:
        case ColumnType::NVarChar: {
            std::u16string text;
            if (auto* i = std::get_if<std::int64_t>(&cell))
                text = fromUtf8(std::to_string(*i));
            else if (auto* d = std::get_if<double>(&cell))
                text = fromUtf8(numberText(*d));
            else if (auto* t = std::get_if<std::u16string>(&cell))
                text = std::move(*t);
            else if (auto* b = std::get_if<Bytes>(&cell))
                text = fromUtf8(std::string(b->begin(), b->end()));
            const bool fixed = column.type == ColumnType::Char || column.type == ColumnType::NChar;
            if (fixed && text.size() < std::size_t(column.length))
                text.resize(std::size_t(column.length), u' ');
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
            if (!std::holds_alternative<Bytes>(cell)) throw refuse();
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
        if (std::holds_alternative<double>(v)) type = ColumnType::Float;
        if (auto* i = std::get_if<std::int64_t>(&v);
            i && type != ColumnType::Float && (*i > INT32_MAX || *i < INT32_MIN))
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
    sqlite3_create_collation_v2(db_, kCollationName, SQLITE_UTF16, nullptr, compareUtf16, nullptr);
    setLockTimeout(-1);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

void SqliteFile::setLockTimeout(std::int64_t milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds < 0 || milliseconds > INT_MAX ? INT_MAX : int(milliseconds));
}

Column SqliteFile::tableColumn(const std::string& table, const std::string& column) const {
    const char* declType = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    if (sqlite3_table_column_metadata(db_, nullptr, table.c_str(), column.c_str(), &declType, &collation,
                                      &notNull, &primaryKey, &autoIncrement) != SQLITE_OK) {
        throw statementError(207, "Invalid column name '" + column + "'.");
    }
    Column c = declared(declType).shape;
    c.name = fromUtf8(column);
    c.nullable = !notNull && !primaryKey;
    return c;
}

bool SqliteFile::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void SqliteFile::fail(int code) const {
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        throw statementError(kLockTimeoutError, "Lock request time out period exceeded.");
    }
    const std::string message = sqlite3_errmsg(db_);
    const std::string notNull = "NOT NULL constraint failed: ";
    if (code == SQLITE_CONSTRAINT && message.rfind(notNull, 0) == 0) {
        throw statementError(515, "Cannot insert the value NULL into column '" +
                                      message.substr(message.rfind('.') + 1) + "', table '" +
                                      message.substr(notNull.size(), message.rfind('.') - notNull.size()) +
                                      "'; column does not allow nulls. INSERT fails.");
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
        else if (auto* f = std::get_if<double>(&v))
            rc = sqlite3_bind_double(raw, index, *f);
        if (rc != SQLITE_OK) fail(rc);
    }

    StatementResult result;
    const int columnCount = sqlite3_column_count(raw);
    result.hasRows = columnCount > 0;
    std::vector<bool> known;
    for (int c = 0; c < columnCount; ++c) {
        const Declared d = declared(sqlite3_column_decltype(raw, c));
        known.push_back(d.known);
        Column column = d.shape;
        const char* name = sqlite3_column_name(raw, c);
        column.name = fromUtf8(name ? name : "");
        const char* table = sqlite3_column_table_name(raw, c);
        const char* origin = sqlite3_column_origin_name(raw, c);
        if (d.known && table && origin) column.nullable = tableColumn(table, origin).nullable;
        result.columns.push_back(std::move(column));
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
        if (!known[c]) column.type = typeOfValues(result.rows, c);
        for (auto& row : result.rows) {
            row[c] = converted(std::move(row[c]), column);
            // SQLite's INTEGER holds 64 bits: a value the declared type could
            // not hold goes out in a wider type rather than cut.
            if (auto* i = std::get_if<std::int64_t>(&row[c]);
                i && isInteger(column.type) && !fits(*i, column.type))
                column.type = *i > INT32_MAX || *i < INT32_MIN ? ColumnType::BigInt : ColumnType::Int;
            if (auto* t = std::get_if<std::u16string>(&row[c])) {
                const std::size_t room = column.length > 0            ? std::size_t(column.length)
                                         : isUnicodeText(column.type) ? 4000
                                                                      : 8000;
                if (t->size() > room) column.max = true;
            }
        }
    }
    return result;
}

}  // namespace tamrik::tds
