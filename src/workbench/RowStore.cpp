#include "workbench/RowStore.h"

#include <new>
#include <sys/mman.h>

namespace tamrik {

void RowStore::push_back(SettingsRow&& row) {
    const size_t slot = size_ % kChunk;
    if (slot == 0) {
        // Straight from the kernel: malloc would sort its free lists first
        // each time a request this large comes in.
        void* memory = mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        madvise(memory, kChunkBytes, MADV_HUGEPAGE);  // a hint; ignored where unsupported
        chunks_.push_back(static_cast<SettingsRow*>(memory));
    }
    new (chunks_.back() + slot) SettingsRow(std::move(row));
    ++size_;
}

void RowStore::clear() {
    for (size_t i = 0; i < size_; ++i) chunks_[i / kChunk][i % kChunk].~SettingsRow();
    for (SettingsRow* chunk : chunks_) munmap(chunk, kChunkBytes);
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

}  // namespace tamrik
