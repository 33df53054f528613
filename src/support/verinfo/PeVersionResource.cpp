/*
 * Locates the RT_VERSION resource of a PE file by following its own headers: the DOS header's
 * pointer to the PE signature, the COFF and optional headers, the resource data directory, then
 * three levels of resource directory down to a data entry. Relative virtual addresses become file
 * offsets through AddressMap, which scans the section table after the optional header. Any missing
 * or inconsistent field ends the search with nothing.
 */
#include "support/verinfo/LittleEndian.h"
#include "support/verinfo/VersionDataLocation.h"

#include <algorithm>

namespace tamrik::verinfo {

namespace {

constexpr quint32 kResourceDirectoryIndex = 2;
constexpr quint32 kRtVersion = 16;
constexpr quint32 kSubdirectoryBit = 0x80000000u;
constexpr quint32 kNameBit = 0x80000000u;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;

struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

// Maps a relative virtual address to a file offset through the section table.
class AddressMap {
public:
    AddressMap(QByteArrayView file, std::uint64_t sectionTable, quint16 count)
        : file_(file), table_(sectionTable), count_(count) {}

    // Finds the section whose virtual range covers rva and adds the distance into it to the raw
    // file offset: with virtual address 0x3000 and raw offset 0x1400, rva 0x3010 maps to 0x1410.
    // The range tested is the larger of virtual and raw size.
    std::optional<std::uint64_t> fileOffset(quint32 rva) const {
        for (quint16 i = 0; i < count_; ++i) {
            const std::uint64_t at = table_ + i * kSectionHeaderSize;
            const auto virtualSize = readLE<quint32>(file_, at + 8);
            const auto virtualAddress = readLE<quint32>(file_, at + 12);
            const auto rawSize = readLE<quint32>(file_, at + 16);
            const auto rawOffset = readLE<quint32>(file_, at + 20);
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return std::nullopt;
            const std::uint64_t span = std::max(*virtualSize, *rawSize);
            if (rva >= *virtualAddress && rva - *virtualAddress < span) {
                const std::uint64_t delta = rva - *virtualAddress;
                if (delta >= *rawSize) return std::nullopt;  // in the section's zero-filled tail
                return *rawOffset + delta;
            }
        }
        return std::nullopt;
    }

private:
    QByteArrayView file_;
    std::uint64_t table_;
    quint16 count_;
};

// The entry of a resource directory with the given id, or with no id the
// first entry of all; returns the entry's OffsetToData word.
std::optional<quint32> findEntry(QByteArrayView file, std::uint64_t directory, std::optional<quint32> id) {
    const auto named = readLE<quint16>(file, directory + 12);
    const auto ids = readLE<quint16>(file, directory + 14);
    if (!named || !ids) return std::nullopt;
    const std::uint64_t count = std::uint64_t(*named) + *ids;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = directory + kDirectoryHeaderSize + i * kDirectoryEntrySize;
        const auto name = readLE<quint32>(file, at);
        const auto data = readLE<quint32>(file, at + 4);
        if (!name || !data) return std::nullopt;
        // Named entries carry kNameBit and hold a string offset rather than an id, so they never
        // match an id; with no id the first entry is taken, named or not.
        if (!id || (!(*name & kNameBit) && *name == *id)) return *data;
    }
    return std::nullopt;
}

}  // namespace

std::optional<VersionDataLocation> locatePeVersionResource(QByteArrayView file) {
    if (!file.startsWith("MZ")) return std::nullopt;
    const auto peOffset = readLE<quint32>(file, 0x3C);
    if (!peOffset) return std::nullopt;
    const auto signature = slice(file, *peOffset, 4);
    if (!signature || *signature != QByteArrayView("PE\0\0", 4)) return std::nullopt;

    // The section count sits at +2 and the optional-header size at +16 of the COFF header; the
    // optional header follows its 20 bytes.
    const std::uint64_t coff = std::uint64_t(*peOffset) + 4;
    const auto sectionCount = readLE<quint16>(file, coff + 2);
    const auto optionalSize = readLE<quint16>(file, coff + 16);
    const std::uint64_t optional = coff + 20;
    const auto magic = readLE<quint16>(file, optional);
    if (!sectionCount || !optionalSize || !magic) return std::nullopt;

    std::uint64_t directoriesAt = 0;
    if (*magic == 0x10b)
        directoriesAt = 96;  // PE32
    else if (*magic == 0x20b)
        directoriesAt = 112;  // PE32+
    else
        return std::nullopt;
    const auto directoryCount = readLE<quint32>(file, optional + directoriesAt - 4);
    // The resource directory is index 2, so at least three must be declared and the optional
    // header must reach the end of its 8-byte entry: for PE32, 96 + 3 * 8 = 120 bytes.
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        directoriesAt + (kResourceDirectoryIndex + 1) * 8 > *optionalSize)
        return std::nullopt;
    const auto resourceRva = readLE<quint32>(file, optional + directoriesAt + kResourceDirectoryIndex * 8);
    if (!resourceRva || *resourceRva == 0) return std::nullopt;

    const AddressMap map(file, optional + *optionalSize, *sectionCount);
    const auto root = map.fileOffset(*resourceRva);
    if (!root) return std::nullopt;

    // Three levels: type, name, language; the first two lead to directories,
    // the last to the data entry.
    std::uint64_t directory = *root;
    std::optional<quint32> wanted = kRtVersion;
    for (int level = 0; level < 3; ++level) {
        const auto entry = findEntry(file, directory, wanted);
        if (!entry) return std::nullopt;
        const bool isDirectory = (*entry & kSubdirectoryBit) != 0;
        // Levels 0 and 1 must lead to subdirectories and level 2 to a data entry, any other shape
        // is refused. With the bit cleared the offset is relative to the resource root: entry
        // 0x80000018 leads to root + 0x18.
        if (isDirectory != (level < 2)) return std::nullopt;
        directory = *root + (*entry & ~kSubdirectoryBit);
        // Only the type level is matched by id (16); the name and language levels take their first
        // entry.
        wanted.reset();
    }
    // The data entry holds an RVA, not a resource-relative offset, so it goes through the address
    // map once more.
    const auto dataRva = readLE<quint32>(file, directory);
    const auto dataSize = readLE<quint32>(file, directory + 4);
    if (!dataRva || !dataSize) return std::nullopt;
    const auto dataOffset = map.fileOffset(*dataRva);
    if (!dataOffset) return std::nullopt;
    return VersionDataLocation{*dataOffset, *dataSize};
}

}  // namespace tamrik::verinfo
