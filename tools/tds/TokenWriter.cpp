#include "tds/TokenWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tds/Codepage.h"

namespace tamrik::tds {

namespace {

// Latin1_General_CI_AS: LCID 0x0409 with ignore-case, -kana and -width.
constexpr std::uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x00};

constexpr std::uint8_t kIntN = 0x26;
constexpr std::uint8_t kBitN = 0x68;
constexpr std::uint8_t kDecimalN = 0x6A;
constexpr std::uint8_t kFloatN = 0x6D;
constexpr std::uint8_t kMoneyN = 0x6E;
constexpr std::uint8_t kBigChar = 0xAF;
constexpr std::uint8_t kNChar = 0xEF;
constexpr std::uint8_t kBigVarChar = 0xA7;
constexpr std::uint8_t kNVarChar = 0xE7;
constexpr std::uint8_t kDateTimeN = 0x6F;
constexpr std::uint8_t kBigVarBinary = 0xA5;
constexpr std::uint8_t kImage = 0x22;
constexpr std::uint16_t kMaxLengthMarker = 0xFFFF;
constexpr std::uint16_t kNullShortLength = 0xFFFF;
constexpr std::uint64_t kPlpNull = ~std::uint64_t(0);

Bytes utf16leBytes(const std::u16string& text) {
    ByteWriter w;
    w.ucs2(text);
    return std::move(w.bytes());
}

int integerSize(ColumnType type) {
    switch (type) {
        case ColumnType::Bit:
        case ColumnType::TinyInt:
            return 1;
        case ColumnType::SmallInt:
            return 2;
        case ColumnType::BigInt:
            return 8;
        default:
            return 4;
    }
}

// Bytes of a decimal's value after the sign, by its precision.
int decimalSize(int precision) {
    return precision <= 9 ? 4 : precision <= 19 ? 8 : precision <= 28 ? 12 : 16;
}

}  // namespace

void TokenWriter::loginAck(const std::u16string& programName, std::uint32_t tdsVersion) {
    out_.u8(0xAD);
    const std::size_t lengthAt = out_.size();
    out_.u16le(0);
    out_.u8(1);  // interface: T-SQL
    out_.u32be(tdsVersion);
    out_.bVarchar(programName);
    out_.u8(16);  // program version 16.0.1000
    out_.u8(0);
    out_.u8(0x03);
    out_.u8(0xE8);
    out_.patchU16le(lengthAt, static_cast<std::uint16_t>(out_.size() - lengthAt - 2));
}

void TokenWriter::envChange(EnvChange type, const std::u16string& newValue, const std::u16string& oldValue) {
    out_.u8(0xE3);
    const std::size_t lengthAt = out_.size();
    out_.u16le(0);
    out_.u8(static_cast<std::uint8_t>(type));
    out_.bVarchar(newValue);
    out_.bVarchar(oldValue);
    out_.patchU16le(lengthAt, static_cast<std::uint16_t>(out_.size() - lengthAt - 2));
}

void TokenWriter::envChangeBytes(EnvChange type, const Bytes& newValue, const Bytes& oldValue) {
    out_.u8(0xE3);
    const std::size_t lengthAt = out_.size();
    out_.u16le(0);
    out_.u8(static_cast<std::uint8_t>(type));
    out_.u8(static_cast<std::uint8_t>(newValue.size()));
    out_.append(newValue);
    out_.u8(static_cast<std::uint8_t>(oldValue.size()));
    out_.append(oldValue);
    out_.patchU16le(lengthAt, static_cast<std::uint16_t>(out_.size() - lengthAt - 2));
}

void TokenWriter::collation() {
    envChangeBytes(EnvChange::Collation, Bytes(std::begin(kCollation), std::end(kCollation)), {});
}

void TokenWriter::message_(std::uint8_t token, const ServerMessage& message) {
    out_.u8(token);
    const std::size_t lengthAt = out_.size();
    out_.u16le(0);
    out_.u32le(static_cast<std::uint32_t>(message.number));
    out_.u8(message.state);
    out_.u8(message.severity);
    out_.usVarchar(message.text.substr(0, 4000));
    out_.bVarchar(serverName_);
    out_.bVarchar(u"");
    out_.u32le(1);
    out_.patchU16le(lengthAt, static_cast<std::uint16_t>(out_.size() - lengthAt - 2));
}

void TokenWriter::done_(std::uint8_t token, std::uint16_t status, std::uint16_t command,
                        std::uint64_t rowCount) {
    out_.u8(token);
    out_.u16le(status);
    out_.u16le(command);
    out_.u64le(rowCount);
    tokenEnds_.push_back(out_.size());
}

void TokenWriter::returnStatus(std::int32_t status) {
    out_.u8(0x79);
    out_.u32le(static_cast<std::uint32_t>(status));
}

void TokenWriter::returnIntValue(std::uint16_t ordinal, const std::u16string& name, std::int32_t value) {
    out_.u8(0xAC);
    out_.u16le(ordinal);
    out_.bVarchar(name);
    out_.u8(0x01);  // an output parameter
    out_.u32le(0);
    out_.u16le(0x0001);
    out_.u8(kIntN);
    out_.u8(4);
    out_.u8(4);
    out_.u32le(static_cast<std::uint32_t>(value));
}

void TokenWriter::typeInfo(const Column& column) {
    switch (column.type) {
        case ColumnType::Bit:
            out_.u8(kBitN);
            out_.u8(1);
            return;
        case ColumnType::TinyInt:
        case ColumnType::SmallInt:
        case ColumnType::Int:
        case ColumnType::BigInt:
            out_.u8(kIntN);
            out_.u8(static_cast<std::uint8_t>(integerSize(column.type)));
            return;
        case ColumnType::Decimal:
            out_.u8(kDecimalN);
            out_.u8(static_cast<std::uint8_t>(1 + decimalSize(column.precision)));
            out_.u8(static_cast<std::uint8_t>(column.precision));
            out_.u8(static_cast<std::uint8_t>(column.scale));
            return;
        case ColumnType::Float:
            out_.u8(kFloatN);
            out_.u8(column.length == 4 ? 4 : 8);
            return;
        case ColumnType::Money:
            out_.u8(kMoneyN);
            out_.u8(8);
            return;
        case ColumnType::Char:
        case ColumnType::VarChar:
        case ColumnType::NChar:
        case ColumnType::NVarChar: {
            const bool unicode = isUnicodeText(column.type);
            const bool fixed = column.type == ColumnType::Char || column.type == ColumnType::NChar;
            out_.u8(fixed ? (unicode ? kNChar : kBigChar) : (unicode ? kNVarChar : kBigVarChar));
            const int characters = column.length > 0 ? column.length : unicode ? 4000 : 8000;
            out_.u16le(column.max ? kMaxLengthMarker
                                  : static_cast<std::uint16_t>(characters * (unicode ? 2 : 1)));
            out_.append(kCollation, sizeof kCollation);
            return;
        }
        case ColumnType::DateTime:
            out_.u8(kDateTimeN);
            out_.u8(8);
            return;
        case ColumnType::VarBinaryMax:
            out_.u8(kBigVarBinary);
            out_.u16le(kMaxLengthMarker);
            return;
        case ColumnType::Image:
            out_.u8(kImage);
            out_.u32le(0x7FFFFFFF);
            out_.u8(0);  // no table name parts
            return;
    }
}

void TokenWriter::columnMetadata(const std::vector<Column>& columns) {
    out_.u8(0x81);
    out_.u16le(static_cast<std::uint16_t>(columns.size()));
    for (const Column& column : columns) {
        out_.u32le(0);  // user type
        out_.u16le(column.nullable ? 0x0001 : 0x0000);
        typeInfo(column);
        out_.bVarchar(column.name.substr(0, 128));
    }
    tokenEnds_.push_back(out_.size());
}

void TokenWriter::plp(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kChunk = 1 << 16;
    out_.reserveFor(8 + size + (size / kChunk + 2) * 4);
    out_.u64le(size);
    for (std::size_t at = 0; at < size; at += kChunk) {
        const std::size_t n = std::min(kChunk, size - at);
        out_.u32le(static_cast<std::uint32_t>(n));
        out_.append(data + at, n);
    }
    out_.u32le(0);
}

void TokenWriter::row(const std::vector<Column>& columns, const std::vector<Value>& values,
                      std::int64_t textSize) {
    out_.u8(0xD1);
    const std::size_t limit = textSize < 0 ? SIZE_MAX : static_cast<std::size_t>(textSize);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        const Value& value = values.at(i);
        switch (column.type) {
            case ColumnType::Bit:
            case ColumnType::TinyInt:
            case ColumnType::SmallInt:
            case ColumnType::Int:
            case ColumnType::BigInt: {
                if (isNull(value)) {
                    out_.u8(0);
                    break;
                }
                const int size = integerSize(column.type);
                const auto n = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
                out_.u8(static_cast<std::uint8_t>(size));
                for (int k = 0; k < size; ++k) out_.u8(static_cast<std::uint8_t>(n >> (8 * k)));
                break;
            }
            case ColumnType::Decimal: {
                if (isNull(value)) {
                    out_.u8(0);
                    break;
                }
                const int size = decimalSize(column.precision);
                const double scaled = std::round(std::get<double>(value) * std::pow(10.0, column.scale));
                const auto magnitude = static_cast<unsigned __int128>(std::fabs(scaled));
                out_.u8(static_cast<std::uint8_t>(1 + size));
                out_.u8(scaled < 0 ? 0 : 1);
                for (int k = 0; k < size; ++k) out_.u8(static_cast<std::uint8_t>(magnitude >> (8 * k)));
                break;
            }
            case ColumnType::Float: {
                if (isNull(value)) {
                    out_.u8(0);
                    break;
                }
                const double d = std::get<double>(value);
                if (column.length == 4) {
                    const float f = static_cast<float>(d);
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, sizeof bits);
                    out_.u8(4);
                    out_.u32le(bits);
                } else {
                    std::uint64_t bits;
                    std::memcpy(&bits, &d, sizeof bits);
                    out_.u8(8);
                    out_.u64le(bits);
                }
                break;
            }
            case ColumnType::Money: {
                if (isNull(value)) {
                    out_.u8(0);
                    break;
                }
                // Ten-thousandths, the high half first.
                const auto units =
                    static_cast<std::uint64_t>(std::llround(std::get<double>(value) * 10000.0));
                out_.u8(8);
                out_.u32le(static_cast<std::uint32_t>(units >> 32));
                out_.u32le(static_cast<std::uint32_t>(units));
                break;
            }
            case ColumnType::Char:
            case ColumnType::NChar:
            case ColumnType::VarChar:
            case ColumnType::NVarChar: {
                if (isNull(value)) {
                    if (column.max)
                        out_.u64le(kPlpNull);
                    else
                        out_.u16le(kNullShortLength);
                    break;
                }
                const auto& text = std::get<std::u16string>(value);
                Bytes data = isCodePageText(column.type) ? toCodePage(text) : utf16leBytes(text);
                if (column.max) {
                    // Cut on a whole character of the column's encoding.
                    std::size_t keep = std::min(data.size(), limit);
                    if (isUnicodeText(column.type)) keep &= ~std::size_t(1);
                    plp(data.data(), keep);
                } else {
                    out_.u16le(static_cast<std::uint16_t>(data.size()));
                    out_.append(data);
                }
                break;
            }
            case ColumnType::DateTime:
                if (isNull(value)) {
                    out_.u8(0);
                } else {
                    const auto& d = std::get<DateTime>(value);
                    out_.u8(8);
                    out_.u32le(static_cast<std::uint32_t>(d.daysSince1900()));
                    out_.u32le(d.ticks());
                }
                break;
            case ColumnType::VarBinaryMax:
                if (isNull(value)) {
                    out_.u64le(kPlpNull);
                } else {
                    const auto& data = std::get<Bytes>(value);
                    plp(data.data(), std::min(data.size(), limit));
                }
                break;
            case ColumnType::Image:
                if (isNull(value)) {
                    out_.u8(0);
                } else {
                    const auto& data = std::get<Bytes>(value);
                    const std::size_t size = std::min(data.size(), limit);
                    out_.reserveFor(29 + size);
                    out_.u8(16);
                    for (int k = 0; k < 16; ++k) out_.u8(0xA0);  // text pointer
                    for (int k = 0; k < 8; ++k) out_.u8(0);      // time stamp
                    out_.u32le(static_cast<std::uint32_t>(size));
                    out_.append(data.data(), size);
                }
                break;
        }
    }
    tokenEnds_.push_back(out_.size());
}

}  // namespace tamrik::tds
