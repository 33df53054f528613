/*
 * Finds the byte range of the section named by kElfVersionSection in a little-endian ELF file, 32
 * or 64 bit. It reads where the section-header table lies, its entry size, count and name-table
 * index from the file header, slices out the section-name string table, then walks the headers
 * comparing each name. Every read goes through readLE, readWord or slice, so a short or
 * inconsistent file gives nothing, never a read past its end.
 */
#include "support/verinfo/LittleEndian.h"
#include "support/verinfo/VersionDataLocation.h"

#include <cstring>

namespace tamrik::verinfo {

namespace {

constexpr quint8 kClass32 = 1;
constexpr quint8 kClass64 = 2;
constexpr quint8 kLittleEndian = 1;
constexpr quint32 kNoBits = 8;  // SHT_NOBITS: a section without file bytes

// Field offsets of the two ELF classes.
struct Layout {
    std::uint64_t sectionTableOffset, sectionEntrySize, sectionCount, namesIndex;
    std::uint64_t shType, shOffset, shSize;  // inside a section header
    bool wide;
};
// Standard ELF offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx, then sh_type, sh_offset
// and sh_size inside a section header; the 64-bit class widens addresses to 8 bytes, which moves
// every later field.
constexpr Layout kElf32{0x20, 0x2E, 0x30, 0x32, 4, 16, 20, false};
constexpr Layout kElf64{0x28, 0x3A, 0x3C, 0x3E, 4, 24, 32, true};

std::optional<std::uint64_t> readWord(QByteArrayView file, std::uint64_t at, bool wide) {
    if (wide) return readLE<quint64>(file, at);
    if (const auto v = readLE<quint32>(file, at)) return *v;
    return std::nullopt;
}

// True when the null-terminated name at offset equals wanted.
bool nameEquals(QByteArrayView names, std::uint64_t offset, const char* wanted) {
    const std::uint64_t length = std::strlen(wanted);
    // One byte more than wanted must fit, and it must be the null: with wanted "tamrik_verinfo"
    // (14 characters), a stored "tamrik_verinfo2" fails because byte 14 is '2'.
    const auto text = slice(names, offset, length + 1);
    return text && text->first(qsizetype(length)) == QByteArrayView(wanted, qsizetype(length)) &&
           text->back() == '\0';
}

}  // namespace

std::optional<VersionDataLocation> locateElfVersionSection(QByteArrayView file) {
    if (!file.startsWith("\x7f"
                         "ELF") ||
        file.size() < 16 || quint8(file[5]) != kLittleEndian)
        return std::nullopt;
    const Layout& l = quint8(file[4]) == kClass64 ? kElf64 : kElf32;
    if (quint8(file[4]) != kClass32 && quint8(file[4]) != kClass64) return std::nullopt;

    const auto table = readWord(file, l.sectionTableOffset, l.wide);
    const auto entrySize = readLE<quint16>(file, l.sectionEntrySize);
    const auto count = readLE<quint16>(file, l.sectionCount);
    const auto namesIndex = readLE<quint16>(file, l.namesIndex);
    // A zero entry size would put every header at the table start, and a names index at or past
    // the count would point outside the table.
    if (!table || !entrySize || !count || !namesIndex || *entrySize == 0 || *namesIndex >= *count)
        return std::nullopt;

    auto header = [&](std::uint64_t index) { return *table + index * *entrySize; };
    const auto namesOffset = readWord(file, header(*namesIndex) + l.shOffset, l.wide);
    const auto namesSize = readWord(file, header(*namesIndex) + l.shSize, l.wide);
    if (!namesOffset || !namesSize) return std::nullopt;
    const auto names = slice(file, *namesOffset, *namesSize);
    if (!names) return std::nullopt;

    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto name = readLE<quint32>(file, header(i));
        const auto type = readLE<quint32>(file, header(i) + l.shType);
        const auto offset = readWord(file, header(i) + l.shOffset, l.wide);
        const auto size = readWord(file, header(i) + l.shSize, l.wide);
        if (!name || !type || !offset || !size) return std::nullopt;
        // The first section with the wanted name decides: one of type SHT_NOBITS has no bytes in
        // the file, so it gives nothing instead of a range.
        if (nameEquals(*names, *name, kElfVersionSection))
            return *type == kNoBits ? std::nullopt : std::optional(VersionDataLocation{*offset, *size});
    }
    return std::nullopt;
}

}  // namespace tamrik::verinfo
