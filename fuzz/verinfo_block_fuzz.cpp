// fuzz-links: support
// The VS_VERSIONINFO block parser and its path queries on arbitrary bytes:
// whatever the bytes, a value found lies inside them.
#include "support/verinfo/VersionBlock.h"

#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    const auto block = tamrik::verinfo::VersionBlock::parse(bytes);
    if (!block) return 0;
    if (block->size() > bytes.size()) std::abort();
    for (const char16_t* path :
         {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\041404E4\\FileVersion",
          u"\\StringFileInfo\\040904B0\\ProductName", u"\\StringFileInfo"}) {
        if (const auto value = block->query(path)) {
            if (value->size() > 0 &&
                (value->data() < bytes.data() || value->data() + value->size() > bytes.data() + bytes.size()))
                std::abort();
            volatile char sink = 0;
            for (const char c : *value) sink = sink ^ c;  // touches every byte: ASan sees a bad view
        }
    }
    return 0;
}
