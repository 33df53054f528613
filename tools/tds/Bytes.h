#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamrik::tds {

// A client broke the protocol (a wrong length, an unknown token or type, a
// message that does not fit its packet). The session answers it by closing
// the connection: a server that guesses at a broken stream only hides the
// fault that sent it.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

// Reads a message's bytes front to back. Every read is checked against the
// end: running past it is a ProtocolError, never a read of foreign memory.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    std::size_t position() const noexcept { return position_; }
    std::size_t remaining() const noexcept { return size_ - position_; }
    bool atEnd() const noexcept { return position_ == size_; }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16le();
    std::uint16_t u16be();
    std::uint32_t u32le();
    std::uint32_t u32be();
    std::uint64_t u64le();
    const std::uint8_t* take(std::size_t count);
    Bytes bytes(std::size_t count);
    void skip(std::size_t count) { take(count); }
    // UCS-2 little-endian text of `characters` characters, as UTF-16 units.
    std::u16string ucs2(std::size_t characters);
    // B_VARCHAR (one-byte character count) and US_VARCHAR (two-byte).
    std::u16string bVarchar() { return ucs2(u8()); }
    std::u16string usVarchar() { return ucs2(u16le()); }
    // A reader over the next `count` bytes; this one moves past them.
    ByteReader sub(std::size_t count);

    // Throws unless every byte has been read.
    void expectEnd(const char* what) const;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Builds a message front to back.
class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16le(std::uint16_t v);
    void u16be(std::uint16_t v);
    void u32le(std::uint32_t v);
    void u32be(std::uint32_t v);
    void u64le(std::uint64_t v);
    void append(const std::uint8_t* data, std::size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
    }
    void append(const Bytes& data) { append(data.data(), data.size()); }
    // Makes room at once for `more` bytes and what usually follows them (the
    // rest of a row, the done tokens): a large value is then copied once,
    // not again at every doubling.
    void reserveFor(std::size_t more) {
        constexpr std::size_t kWhatFollows = 64 * 1024;
        if (bytes_.capacity() - bytes_.size() < more) bytes_.reserve(bytes_.size() + more + kWhatFollows);
    }
    void ucs2(std::u16string_view text);
    // B_VARCHAR / US_VARCHAR: character count, then the text.
    void bVarchar(std::u16string_view text);
    void usVarchar(std::u16string_view text);

    std::size_t size() const noexcept { return bytes_.size(); }
    // Overwrites a two-byte little-endian length written earlier.
    void patchU16le(std::size_t at, std::uint16_t v);
    Bytes& bytes() noexcept { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace tamrik::tds
