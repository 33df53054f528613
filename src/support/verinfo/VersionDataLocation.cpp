/*
 * Picks the locator by the file's first bytes; a file starting with neither magic, an empty one
 * included, has no version data.
 */
#include "support/verinfo/VersionDataLocation.h"

namespace tamrik::verinfo {

std::optional<VersionDataLocation> locateVersionData(QByteArrayView file) {
    if (file.startsWith("MZ")) return locatePeVersionResource(file);
    if (file.startsWith("\x7f"
                        "ELF"))
        return locateElfVersionSection(file);
    return std::nullopt;
}

}  // namespace tamrik::verinfo
