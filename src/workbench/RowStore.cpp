#include "workbench/RowStore.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace tamrik {

void RowStore::push_back(SettingsRow&& row) {
    const size_t slot = size_ % kChunk;
    if (slot == 0) {
        void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (memory == nullptr) throw std::bad_alloc();
        madvise(memory, kChunkBytes, MADV_HUGEPAGE);  // a hint; ignored where unsupported
        chunks_.push_back(static_cast<SettingsRow*>(memory));
    }
    new (chunks_.back() + slot) SettingsRow(std::move(row));
    ++size_;
}

void RowStore::clear() {
    for (size_t i = 0; i < size_; ++i) chunks_[i / kChunk][i % kChunk].~SettingsRow();
    for (SettingsRow* chunk : chunks_) std::free(chunk);
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

}  // namespace tamrik
