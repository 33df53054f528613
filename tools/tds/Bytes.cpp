#include "tds/Bytes.h"

namespace tamrik::tds {

const std::uint8_t* ByteReader::take(std::size_t count) {
    if (count > remaining()) {
        throw ProtocolError("message ends " + std::to_string(count - remaining()) +
                            " bytes early at offset " + std::to_string(position_));
    }
    const std::uint8_t* p = data_ + position_;
    position_ += count;
    return p;
}

std::uint16_t ByteReader::u16le() {
    const auto* p = take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t ByteReader::u16be() {
    const auto* p = take(2);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t ByteReader::u32le() {
    const auto* p = take(4);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint32_t ByteReader::u32be() {
    const auto* p = take(4);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::uint64_t ByteReader::u64le() {
    const std::uint64_t low = u32le();
    const std::uint64_t high = u32le();
    return low | (high << 32);
}

Bytes ByteReader::bytes(std::size_t count) {
    const auto* p = take(count);
    return Bytes(p, p + count);
}

std::u16string ByteReader::ucs2(std::size_t characters) {
    if (characters > remaining() / 2) take(characters * 2);  // throws with the shortfall
    std::u16string text;
    text.reserve(characters);
    for (std::size_t i = 0; i < characters; ++i) text.push_back(static_cast<char16_t>(u16le()));
    return text;
}

ByteReader ByteReader::sub(std::size_t count) {
    const auto* p = take(count);
    return ByteReader(p, count);
}

void ByteReader::expectEnd(const char* what) const {
    if (!atEnd()) {
        throw ProtocolError(std::string(what) + ": " + std::to_string(remaining()) +
                            " unexpected bytes after the end");
    }
}

void ByteWriter::u16le(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u16be(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
}

void ByteWriter::u32le(std::uint32_t v) {
    u16le(static_cast<std::uint16_t>(v));
    u16le(static_cast<std::uint16_t>(v >> 16));
}

void ByteWriter::u32be(std::uint32_t v) {
    u16be(static_cast<std::uint16_t>(v >> 16));
    u16be(static_cast<std::uint16_t>(v));
}

void ByteWriter::u64le(std::uint64_t v) {
    u32le(static_cast<std::uint32_t>(v));
    u32le(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::ucs2(std::u16string_view text) {
    for (char16_t c : text) u16le(static_cast<std::uint16_t>(c));
}

void ByteWriter::bVarchar(std::u16string_view text) {
    if (text.size() > 255) throw std::length_error("B_VARCHAR longer than 255 characters");
    u8(static_cast<std::uint8_t>(text.size()));
    ucs2(text);
}

void ByteWriter::usVarchar(std::u16string_view text) {
    if (text.size() > 65535) throw std::length_error("US_VARCHAR longer than 65535 characters");
    u16le(static_cast<std::uint16_t>(text.size()));
    ucs2(text);
}

void ByteWriter::patchU16le(std::size_t at, std::uint16_t v) {
    bytes_.at(at) = static_cast<std::uint8_t>(v);
    bytes_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace tamrik::tds
