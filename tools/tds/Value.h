#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "tds/Bytes.h"

namespace tamrik::tds {

// A date and time as SQL Server's datetime holds it (to the millisecond,
// rounded to its 1/300 s ticks when sent).
struct DateTime {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    // "YYYY-MM-DD HH:MM:SS.mmm", the form kept in the SQLite files.
    std::string text() const;
    // Reads that form, or ISO's with a "T"; nothing for anything else.
    static bool parse(const std::string& text, DateTime& into);
    // Days since 1900-01-01 and 1/300 s ticks since midnight.
    std::int32_t daysSince1900() const;
    std::uint32_t ticks() const;
    static DateTime fromDaysAndTicks(std::int32_t days, std::uint32_t ticks);
    static DateTime fromDaysSinceYear1(std::int32_t days);
};

// A value of a parameter or a result cell. Text is UTF-16; decimal, money
// and float values travel as double.
using Value = std::variant<std::monostate, std::int64_t, std::u16string, Bytes, DateTime, double>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The column types of the results we send.
enum class ColumnType {
    Bit,
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Decimal,  // decimal and numeric: `precision`, `scale`
    Float,    // float (8 bytes) and real (`length` 4)
    Money,
    Char,  // char(n), nchar(n): fixed `length`, padded with blanks
    VarChar,
    NChar,
    NVarChar,
    DateTime,
    VarBinaryMax,
    Image,
};

// A result column as COLMETADATA describes it.
struct Column {
    std::u16string name;
    ColumnType type = ColumnType::Int;
    bool max = false;   // varchar(max) / nvarchar(max): sent in chunks (PLP)
    int length = 0;     // characters of a text column (0: none declared), 4 or 8 for float
    int precision = 0;  // decimal
    int scale = 0;      // decimal
    bool nullable = true;
};

// Whether the type holds text in the collation's code page, in UTF-16, or
// whole numbers.
bool isCodePageText(ColumnType type);
bool isUnicodeText(ColumnType type);
bool isInteger(ColumnType type);
// SQL Server's name of the type ("smallint", "varchar", ...).
const char* typeName(ColumnType type);

}  // namespace tamrik::tds
