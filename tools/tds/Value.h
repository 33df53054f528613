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

// A value of a parameter or a result cell. Text is UTF-16.
using Value = std::variant<std::monostate, std::int64_t, std::u16string, Bytes, DateTime>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The column types of the results we send.
enum class ColumnType { Int, BigInt, VarChar, NVarChar, DateTime, VarBinaryMax, Image };

struct Column {
    std::u16string name;
    ColumnType type = ColumnType::Int;
    bool max = false;  // varchar(max) / nvarchar(max): sent in chunks (PLP)
};

}  // namespace tamrik::tds
