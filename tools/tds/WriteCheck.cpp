#include "tds/WriteCheck.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tds/Codepage.h"
#include "tds/SqliteFile.h"

namespace tamrik::tds {

namespace {

bool fitsInteger(std::int64_t n, ColumnType type) {
    switch (type) {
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

std::string trimmedBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool wholeNumber(const std::string& text, std::int64_t& into) {
    const std::string t = trimmedBlanks(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    into = n;
    return true;
}

bool realNumber(const std::string& text, double& into) {
    const std::string t = trimmedBlanks(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (*end != '\0' || !std::isfinite(d)) return false;
    into = d;
    return true;
}

std::string numberText(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

// SQL Server's name of a parameter's type in its conversion messages.
const char* valueTypeName(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return "int";
    if (std::holds_alternative<double>(v)) return "float";
    if (std::holds_alternative<DateTime>(v)) return "datetime";
    if (std::holds_alternative<Bytes>(v)) return "varbinary";
    return "nvarchar";
}

std::string columnTypeText(const Column& c) {
    if (c.type == ColumnType::Decimal)
        return "numeric(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    return typeName(c.type);
}

Value integerFor(const Value& value, const Column& column) {
    std::int64_t n = 0;
    if (auto* i = std::get_if<std::int64_t>(&value)) {
        n = *i;
    } else if (auto* d = std::get_if<double>(&value)) {
        if (!(std::fabs(*d) < 9.2e18)) {
            throw statementError(232, "Arithmetic overflow error for type " + columnTypeText(column) +
                                          ", value = " + numberText(*d) + ".");
        }
        n = static_cast<std::int64_t>(std::trunc(*d));
    } else if (auto* t = std::get_if<std::u16string>(&value)) {
        const std::string text = toUtf8(*t);
        const std::string upper = [&] {
            std::string u = trimmedBlanks(text);
            for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
            return u;
        }();
        if (column.type == ColumnType::Bit && (upper == "TRUE" || upper == "FALSE"))
            return std::int64_t(upper == "TRUE");
        if (!wholeNumber(text, n)) {
            throw statementError(245, "Conversion failed when converting the nvarchar value '" + text +
                                          "' to data type " + columnTypeText(column) + ".");
        }
    } else {
        throw statementError(257, std::string("Implicit conversion from data type ") + valueTypeName(value) +
                                      " to " + columnTypeText(column) +
                                      " is not allowed. Use the CONVERT function to run this query.");
    }
    if (column.type == ColumnType::Bit) return std::int64_t(n != 0);
    if (!fitsInteger(n, column.type)) {
        throw statementError(220, "Arithmetic overflow error for data type " + columnTypeText(column) +
                                      ", value = " + std::to_string(n) + ".");
    }
    return n;
}

Value realFor(const Value& value, const Column& column) {
    double d = 0;
    if (auto* i = std::get_if<std::int64_t>(&value)) {
        d = static_cast<double>(*i);
    } else if (auto* f = std::get_if<double>(&value)) {
        d = *f;
    } else if (auto* t = std::get_if<std::u16string>(&value)) {
        if (!realNumber(toUtf8(*t), d)) {
            throw statementError(
                8114, std::string("Error converting data type nvarchar to ") +
                          (column.type == ColumnType::Float ? "float" : typeName(column.type)) + ".");
        }
    } else {
        throw statementError(257, std::string("Implicit conversion from data type ") + valueTypeName(value) +
                                      " to " + columnTypeText(column) +
                                      " is not allowed. Use the CONVERT function to run this query.");
    }
    const double limit = column.type == ColumnType::Decimal ? std::pow(10.0, column.precision - column.scale)
                         : column.type == ColumnType::Money ? 922337203685477.5807
                                                            : HUGE_VAL;
    if (std::fabs(d) >= limit) {
        throw statementError(8115, std::string("Arithmetic overflow error converting ") +
                                       valueTypeName(value) + " to data type " + columnTypeText(column) +
                                       ".");
    }
    if (column.type == ColumnType::Decimal) {
        const double scale = std::pow(10.0, column.scale);
        d = std::round(d * scale) / scale;
    }
    return d;
}

Value textFor(const Value& value, const Column& column, const std::string& table) {
    std::u16string text;
    if (auto* i = std::get_if<std::int64_t>(&value))
        text = fromUtf8(std::to_string(*i));
    else if (auto* d = std::get_if<double>(&value))
        text = fromUtf8(numberText(*d));
    else if (auto* dt = std::get_if<DateTime>(&value))
        text = fromUtf8(dt->text());
    else if (auto* t = std::get_if<std::u16string>(&value))
        text = *t;
    else if (auto* b = std::get_if<Bytes>(&value))
        text = fromCodePage(b->data(), b->size());
    // varchar keeps only what the code page holds.
    if (isCodePageText(column.type)) {
        const Bytes encoded = toCodePage(text);
        text = fromCodePage(encoded.data(), encoded.size());
    }
    if (column.length > 0 && !column.max && text.size() > std::size_t(column.length)) {
        // Blanks beyond the length go quietly; anything else is refused.
        const bool onlyBlanks =
            text.find_first_not_of(u' ', std::size_t(column.length)) == std::u16string::npos;
        if (!onlyBlanks) {
            throw statementError(2628, "String or binary data would be truncated in table '" + table +
                                           "', column '" + toUtf8(column.name) + "'. Truncated value: '" +
                                           toUtf8(text.substr(0, std::size_t(column.length))) + "'.");
        }
        text.resize(std::size_t(column.length));
    }
    const bool fixed = column.type == ColumnType::Char || column.type == ColumnType::NChar;
    if (fixed && text.size() < std::size_t(column.length)) text.resize(std::size_t(column.length), u' ');
    return text;
}

Value dateFor(const Value& value, const Column& column) {
    DateTime d;
    if (auto* dt = std::get_if<DateTime>(&value)) {
        d = *dt;
    } else if (auto* t = std::get_if<std::u16string>(&value)) {
        if (!DateTime::parse(trimmedBlanks(toUtf8(*t)), d))
            throw statementError(241,
                                 "Conversion failed when converting date and/or time from character string.");
    } else if (auto* i = std::get_if<std::int64_t>(&value)) {
        d = DateTime::fromDaysAndTicks(static_cast<std::int32_t>(*i), 0);  // days since 1900-01-01
    } else {
        throw statementError(257,
                             std::string("Implicit conversion from data type ") + valueTypeName(value) +
                                 " to datetime is not allowed. Use the CONVERT function to run this query.");
    }
    if (d.year < 1753 || d.year > 9999) {
        throw statementError(242,
                             std::string("The conversion of a ") + valueTypeName(value) +
                                 " data type to a datetime data type resulted in an out-of-range value.");
    }
    // datetime keeps 1/300 s: the value as it is stored, 23:59:59.999 being the next midnight.
    constexpr std::uint32_t kTicksPerDay = 300u * 86400u;
    const std::uint32_t ticks = d.ticks();
    return ticks >= kTicksPerDay ? DateTime::fromDaysAndTicks(d.daysSince1900() + 1, 0)
                                 : DateTime::fromDaysAndTicks(d.daysSince1900(), ticks);
}

}  // namespace

Value checkedForColumn(const Value& value, const Column& column, const std::string& table,
                       const char* statement) {
    if (isNull(value)) {
        if (!column.nullable) {
            throw statementError(515, "Cannot insert the value NULL into column '" + toUtf8(column.name) +
                                          "', table '" + table + "'; column does not allow nulls. " +
                                          statement + " fails.");
        }
        return value;
    }
    switch (column.type) {
        case ColumnType::Bit:
        case ColumnType::TinyInt:
        case ColumnType::SmallInt:
        case ColumnType::Int:
        case ColumnType::BigInt:
            return integerFor(value, column);
        case ColumnType::Decimal:
        case ColumnType::Float:
        case ColumnType::Money:
            return realFor(value, column);
        case ColumnType::Char:
        case ColumnType::VarChar:
        case ColumnType::NChar:
        case ColumnType::NVarChar:
            return textFor(value, column, table);
        case ColumnType::DateTime:
            return dateFor(value, column);
        case ColumnType::VarBinaryMax:
        case ColumnType::Image:
            return value;
    }
    return value;
}

}  // namespace tamrik::tds
