#pragma once

#include <QByteArrayView>
#include <QtEndian>
#include <cstdint>
#include <optional>

namespace tamrik::verinfo {

// Bounds-checked little-endian reads from untrusted bytes: every read of a
// file or resource goes through here, so a bad offset gives "nothing", never
// a read past the end.
template <typename T>
std::optional<T> readLE(QByteArrayView bytes, std::uint64_t offset) {
    if (offset > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - offset < sizeof(T))
        return std::nullopt;
    return qFromLittleEndian<T>(bytes.data() + offset);
}

// The part [offset, offset + length) of bytes, or nothing when it does not
// lie wholly inside.
inline std::optional<QByteArrayView> slice(QByteArrayView bytes, std::uint64_t offset, std::uint64_t length) {
    const auto total = std::uint64_t(bytes.size());
    if (offset > total || total - offset < length) return std::nullopt;
    return bytes.sliced(qsizetype(offset), qsizetype(length));
}

}  // namespace tamrik::verinfo
