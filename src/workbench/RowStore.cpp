#include "workbench/RowStore.h"

#include "support/LargeBlock.h"

#include <new>

namespace tamrik {

static_assert(alignof(SettingsRow) <= alignof(std::max_align_t));

void RowStore::push_back(SettingsRow&& row) {
    const size_t slot = size_ % kChunk;
    if (slot == 0) chunks_.push_back(static_cast<SettingsRow*>(allocateLargeBlock(kChunkBytes)));
    new (chunks_.back() + slot) SettingsRow(std::move(row));
    ++size_;
}

void RowStore::clear() {
    for (size_t i = 0; i < size_; ++i) chunks_[i / kChunk][i % kChunk].~SettingsRow();
    for (SettingsRow* chunk : chunks_) releaseLargeBlock(chunk, kChunkBytes);
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

}  // namespace tamrik
