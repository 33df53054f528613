#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace tamrik::verinfo {

// Where a file keeps its version data: a byte range as the file's own
// headers declare it. The range is not yet checked against the file's size;
// the reader does that when it copies the bytes.
struct VersionDataLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The ELF section our build adds to the program (tools/verres).
inline constexpr const char* kElfVersionSection = "tamrik_verinfo";

// The RT_VERSION resource of a PE file (.exe/.dll): type 16, the first name,
// the first language. Nothing when the file is no PE file or has none.
std::optional<VersionDataLocation> locatePeVersionResource(QByteArrayView file);

// The section kElfVersionSection of a little-endian ELF file (32 or 64 bit).
std::optional<VersionDataLocation> locateElfVersionSection(QByteArrayView file);

// Either of the above, chosen by the file's magic number.
std::optional<VersionDataLocation> locateVersionData(QByteArrayView file);

}  // namespace tamrik::verinfo
