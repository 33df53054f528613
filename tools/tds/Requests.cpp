#include "tds/Requests.h"

#include <cmath>
#include <cstring>

#include "tds/Codepage.h"

namespace tamrik::tds {

namespace {

constexpr std::uint16_t kTransactionDescriptorHeader = 2;
constexpr std::uint8_t kRpcBatchSeparator = 0xFF;
constexpr std::uint8_t kOutputFlag = 0x01;

std::string hex(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

std::int64_t signedOf(std::uint64_t raw, std::size_t size) {
    switch (size) {
        case 1:
            return static_cast<std::uint8_t>(raw);  // tinyint is unsigned
        case 2:
            return static_cast<std::int16_t>(raw);
        case 4:
            return static_cast<std::int32_t>(raw);
        default:
            return static_cast<std::int64_t>(raw);
    }
}

std::uint64_t littleEndian(ByteReader& r, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t(r.u8()) << (8 * i);
    return v;
}

Value integerOf(ByteReader& r, std::size_t size) {
    if (size != 1 && size != 2 && size != 4 && size != 8)
        throw ProtocolError("integer of " + std::to_string(size) + " bytes");
    return signedOf(littleEndian(r, size), size);
}

Value floatOf(ByteReader& r, std::size_t size) {
    if (size == 4) {
        const std::uint32_t bits = r.u32le();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    if (size != 8) throw ProtocolError("float of " + std::to_string(size) + " bytes");
    const std::uint64_t bits = r.u64le();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

Value dateTimeOf(ByteReader& r, std::size_t size) {
    if (size != 8) throw ProtocolError("datetime of " + std::to_string(size) + " bytes");
    const auto days = static_cast<std::int32_t>(r.u32le());
    return DateTime::fromDaysAndTicks(days, r.u32le());
}

// datetime2: the time in 10^-scale seconds (3 to 5 bytes), then 3 bytes of days since 0001-01-01.
Value dateTime2Of(ByteReader& r, std::size_t size, int scale) {
    const std::size_t timeSize = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
    if (size != timeSize + 3) throw ProtocolError("datetime2 of " + std::to_string(size) + " bytes");
    std::uint64_t time = littleEndian(r, timeSize);
    const auto days = static_cast<std::int32_t>(littleEndian(r, 3));
    DateTime d = DateTime::fromDaysSinceYear1(days);
    for (int i = scale; i > 3; --i) time /= 10;
    for (int i = scale; i < 3; ++i) time *= 10;
    d.millisecond = int(time % 1000);
    time /= 1000;
    d.second = int(time % 60);
    time /= 60;
    d.minute = int(time % 60);
    d.hour = int(time / 60);
    if (d.hour > 23) throw ProtocolError("datetime2 time past midnight");
    return d;
}

Bytes readPlp(ByteReader& r, bool& isNullValue) {
    const std::uint64_t total = r.u64le();
    isNullValue = total == ~std::uint64_t(0);
    Bytes data;
    if (isNullValue) return data;
    const bool known = total != ~std::uint64_t(0) - 1;
    for (;;) {
        const std::uint32_t chunk = r.u32le();
        if (chunk == 0) break;
        const auto* p = r.take(chunk);
        data.insert(data.end(), p, p + chunk);
    }
    if (known && data.size() != total) throw ProtocolError("PLP value length does not match its chunks");
    return data;
}

enum class TextKind { CodePage, Utf16, Binary };

Value textOf(const Bytes& data, TextKind kind) {
    switch (kind) {
        case TextKind::Binary:
            return data;
        case TextKind::CodePage:
            return fromCodePage(data.data(), data.size());
        case TextKind::Utf16:
            if (data.size() % 2) throw ProtocolError("UTF-16 value of an odd number of bytes");
            ByteReader t(data);
            return t.ucs2(data.size() / 2);
    }
    return {};
}

}  // namespace

RequestHeaders readAllHeaders(ByteReader& r) {
    RequestHeaders headers;
    const std::uint32_t total = r.u32le();
    if (total < 4) throw ProtocolError("ALL_HEADERS shorter than its length field");
    ByteReader block = r.sub(total - 4);
    while (!block.atEnd()) {
        const std::uint32_t length = block.u32le();
        if (length < 6) throw ProtocolError("request header shorter than its own fields");
        ByteReader header = block.sub(length - 4);
        const std::uint16_t type = header.u16le();
        if (type == kTransactionDescriptorHeader) {
            headers.transactionDescriptor = header.u64le();
            header.u32le();  // outstanding request count
            header.expectEnd("transaction descriptor header");
        } else if (type != 1 && type != 3) {
            throw ProtocolError("unknown request header type " + std::to_string(type));
        }
    }
    return headers;
}

SqlBatch parseSqlBatch(const Bytes& payload) {
    ByteReader r(payload);
    SqlBatch batch;
    batch.headers = readAllHeaders(r);
    if (r.remaining() % 2) throw ProtocolError("SQL batch text of an odd number of bytes");
    batch.text = r.ucs2(r.remaining() / 2);
    return batch;
}

Value readTypedValue(ByteReader& r) {
    const std::uint8_t type = r.u8();
    switch (type) {
        case 0x1F:
            return {};  // NULL type
        case 0x30:
            return integerOf(r, 1);
        case 0x32:
            return integerOf(r, 1);  // bit
        case 0x34:
            return integerOf(r, 2);
        case 0x38:
            return integerOf(r, 4);
        case 0x7F:
            return integerOf(r, 8);
        case 0x3D:
            return dateTimeOf(r, 8);
        case 0x26:    // INTN
        case 0x68:    // BITN
        case 0x6F: {  // DATETIMN
            const std::size_t maxSize = r.u8();
            const std::size_t size = r.u8();
            if (size == 0) return {};
            if (size > maxSize) throw ProtocolError("value longer than its type");
            return type == 0x6F ? dateTimeOf(r, size) : integerOf(r, size);
        }
        case 0x3E:  // float
            return floatOf(r, 8);
        case 0x6D: {  // FLTN
            const std::size_t maxSize = r.u8();
            const std::size_t size = r.u8();
            if (size == 0) return {};
            if (size > maxSize) throw ProtocolError("value longer than its type");
            return floatOf(r, size);
        }
        case 0x6E: {  // MONEYN
            const std::size_t maxSize = r.u8();
            const std::size_t size = r.u8();
            if (size == 0) return {};
            if (size > maxSize || (size != 4 && size != 8))
                throw ProtocolError("money of " + std::to_string(size) + " bytes");
            if (size == 4) return static_cast<std::int32_t>(r.u32le()) / 10000.0;
            const std::uint64_t high = r.u32le();
            const std::uint64_t low = r.u32le();
            return static_cast<std::int64_t>((high << 32) | low) / 10000.0;
        }
        case 0x6A:    // DECIMALN
        case 0x6C: {  // NUMERICN
            r.u8();   // maximum size
            r.u8();   // precision
            const int scale = r.u8();
            const std::size_t size = r.u8();
            if (size == 0) return {};
            if (size > 17 || size < 2) throw ProtocolError("decimal of " + std::to_string(size) + " bytes");
            const bool positive = r.u8() == 1;
            double magnitude = 0;
            for (std::size_t i = 0; i + 1 < size; ++i) magnitude += r.u8() * std::pow(256.0, double(i));
            return (positive ? magnitude : -magnitude) / std::pow(10.0, scale);
        }
        case 0x28: {  // DATEN
            const std::size_t size = r.u8();
            if (size == 0) return {};
            if (size != 3) throw ProtocolError("date of " + std::to_string(size) + " bytes");
            return DateTime::fromDaysSinceYear1(static_cast<std::int32_t>(littleEndian(r, 3)));
        }
        case 0x2A: {  // DATETIME2N
            const int scale = r.u8();
            if (scale > 7) throw ProtocolError("datetime2 scale above 7");
            const std::size_t size = r.u8();
            if (size == 0) return {};
            return dateTime2Of(r, size, scale);
        }
        case 0xA7:
        case 0xAF:  // varchar, char
        case 0xE7:
        case 0xEF:  // nvarchar, nchar
        case 0xA5:
        case 0xAD: {  // varbinary, binary
            const TextKind kind = (type == 0xA7 || type == 0xAF)   ? TextKind::CodePage
                                  : (type == 0xE7 || type == 0xEF) ? TextKind::Utf16
                                                                   : TextKind::Binary;
            const std::uint16_t maxSize = r.u16le();
            if (kind != TextKind::Binary) r.skip(5);  // collation
            if (maxSize == 0xFFFF) {
                bool isNullValue = false;
                Bytes data = readPlp(r, isNullValue);
                if (isNullValue) return {};
                return textOf(data, kind);
            }
            const std::uint16_t size = r.u16le();
            if (size == 0xFFFF) return {};
            if (size > maxSize) throw ProtocolError("value longer than its type");
            return textOf(r.bytes(size), kind);
        }
        case 0x22:
        case 0x23:
        case 0x63: {  // image, text, ntext
            const TextKind kind = type == 0x22   ? TextKind::Binary
                                  : type == 0x23 ? TextKind::CodePage
                                                 : TextKind::Utf16;
            r.u32le();  // maximum size
            if (kind != TextKind::Binary) r.skip(5);
            const std::uint32_t size = r.u32le();
            if (size == 0xFFFFFFFF) return {};
            return textOf(r.bytes(size), kind);
        }
        default:
            throw ProtocolError("parameter type " + hex(type) + " is not served");
    }
}

RpcRequest parseRpc(const Bytes& payload) {
    ByteReader r(payload);
    RpcRequest request;
    request.headers = readAllHeaders(r);
    for (;;) {
        RpcCall call;
        const std::uint16_t nameLength = r.u16le();
        if (nameLength == 0xFFFF) {
            call.procId = static_cast<ProcId>(r.u16le());
        } else {
            if (nameLength == 0) throw ProtocolError("RPC without a procedure");
            call.procName = r.ucs2(nameLength);
        }
        r.u16le();  // option flags
        while (!r.atEnd()) {
            const std::size_t at = r.position();
            const std::uint8_t next = r.u8();
            if (next == kRpcBatchSeparator) break;
            // Not the separator: it was the parameter name's length.
            ByteReader name(payload.data() + at, 1 + next * 2);
            RpcParameter parameter;
            parameter.name = name.bVarchar();
            r.skip(next * 2);
            const std::uint8_t status = r.u8();
            if (status & ~0x03) throw ProtocolError("unknown RPC parameter status bits");
            parameter.output = (status & kOutputFlag) != 0;
            parameter.value = readTypedValue(r);
            call.parameters.push_back(std::move(parameter));
        }
        request.calls.push_back(std::move(call));
        if (r.atEnd()) break;
    }
    return request;
}

namespace {

// A transaction's name: its length in bytes (not characters), then UTF-16.
std::u16string transactionName(ByteReader& r) {
    const std::size_t bytes = r.u8();
    if (bytes % 2) throw ProtocolError("transaction name of an odd number of bytes");
    return r.ucs2(bytes / 2);
}

}  // namespace

TransactionRequest parseTransactionRequest(const Bytes& payload) {
    ByteReader r(payload);
    TransactionRequest request{};
    request.headers = readAllHeaders(r);
    const std::uint16_t type = r.u16le();
    switch (type) {
        case 5:
            r.u8();  // isolation level
            request.name = transactionName(r);
            break;
        case 7:
        case 8: {
            request.name = transactionName(r);
            const std::uint8_t flags = r.u8();
            if (flags & ~0x01) throw ProtocolError("unknown transaction request flags");
            request.beginAnother = flags & 0x01;
            if (request.beginAnother) {
                r.u8();
                request.nextName = transactionName(r);
            }
            break;
        }
        default:
            throw ProtocolError("transaction request type " + std::to_string(type) + " is not served");
    }
    r.expectEnd("transaction request");
    request.type = static_cast<TransactionRequestType>(type);
    return request;
}

}  // namespace tamrik::tds
