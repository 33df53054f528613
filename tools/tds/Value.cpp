#include "tds/Value.h"

#include <chrono>
#include <cstdio>

namespace tamrik::tds {

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch1900 = sys_days{year{1900} / January / 1};
constexpr sys_days kEpochYear1 = sys_days{year{1} / January / 1};

year_month_day civilDate(int y, int m, int d) {
    return year_month_day{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                          std::chrono::day{unsigned(d)}};
}

DateTime fromDays(sys_days day) {
    const year_month_day ymd{day};
    DateTime d;
    d.year = int(ymd.year());
    d.month = int(unsigned(ymd.month()));
    d.day = int(unsigned(ymd.day()));
    return d;
}

}  // namespace

std::string DateTime::text() const {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute,
                  second, millisecond);
    return buffer;
}

bool DateTime::parse(const std::string& text, DateTime& into) {
    DateTime d;
    char separator = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &d.year, &d.month, &d.day, &separator,
                    &d.hour, &d.minute, &d.second, &consumed) != 7 ||
        (separator != ' ' && separator != 'T')) {
        return false;
    }
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2) return false;
        // Fractions of any length, cut to milliseconds.
        int ms = 0, digits = 0;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            if (digits < 3) ms = ms * 10 + (rest[i] - '0'), ++digits;
        }
        while (digits++ < 3) ms *= 10;
        d.millisecond = ms;
    }
    if (!civilDate(d.year, d.month, d.day).ok() || d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    into = d;
    return true;
}

std::int32_t DateTime::daysSince1900() const {
    const sys_days date{civilDate(year, month, day)};
    return static_cast<std::int32_t>((date - kEpoch1900).count());
}

std::uint32_t DateTime::ticks() const {
    const std::uint64_t ms = ((std::uint64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<std::uint32_t>((ms * 300 + 500) / 1000);
}

DateTime DateTime::fromDaysAndTicks(std::int32_t days, std::uint32_t ticks) {
    DateTime d = fromDays(kEpoch1900 + std::chrono::days{days});
    std::uint64_t ms = (std::uint64_t(ticks) * 1000 + 150) / 300;
    d.millisecond = int(ms % 1000);
    ms /= 1000;
    d.second = int(ms % 60);
    ms /= 60;
    d.minute = int(ms % 60);
    d.hour = int(ms / 60);
    return d;
}

DateTime DateTime::fromDaysSinceYear1(std::int32_t days) {
    return fromDays(kEpochYear1 + std::chrono::days{days});
}

bool isCodePageText(ColumnType type) { return type == ColumnType::Char || type == ColumnType::VarChar; }

bool isUnicodeText(ColumnType type) { return type == ColumnType::NChar || type == ColumnType::NVarChar; }

bool isInteger(ColumnType type) {
    switch (type) {
        case ColumnType::Bit:
        case ColumnType::TinyInt:
        case ColumnType::SmallInt:
        case ColumnType::Int:
        case ColumnType::BigInt:
            return true;
        default:
            return false;
    }
}

const char* typeName(ColumnType type) {
    switch (type) {
        case ColumnType::Bit:
            return "bit";
        case ColumnType::TinyInt:
            return "tinyint";
        case ColumnType::SmallInt:
            return "smallint";
        case ColumnType::Int:
            return "int";
        case ColumnType::BigInt:
            return "bigint";
        case ColumnType::Decimal:
            return "numeric";
        case ColumnType::Float:
            return "float";
        case ColumnType::Money:
            return "money";
        case ColumnType::Char:
            return "char";
        case ColumnType::VarChar:
            return "varchar";
        case ColumnType::NChar:
            return "nchar";
        case ColumnType::NVarChar:
            return "nvarchar";
        case ColumnType::DateTime:
            return "datetime";
        case ColumnType::VarBinaryMax:
            return "varbinary";
        case ColumnType::Image:
            return "image";
    }
    return "?";
}

}  // namespace tamrik::tds
