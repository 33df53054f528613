// fuzz-links: support
// Finding the version data in a file's bytes (PE resource directory, ELF
// section table) and parsing what was found.
#include "support/verinfo/LittleEndian.h"
#include "support/verinfo/VersionBlock.h"
#include "support/verinfo/VersionDataLocation.h"

#include <QByteArrayView>
#include <cstdint>

using namespace tamrik::verinfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(data, qsizetype(size));
    for (const auto& location : {locatePeVersionResource(file), locateElfVersionSection(file)}) {
        if (!location) continue;
        if (const auto bytes = slice(file, location->offset, location->size)) {
            if (const auto block = VersionBlock::parse(*bytes)) block->query(u"\\VarFileInfo\\Translation");
        }
    }
    return 0;
}
