#include "workbench/RowStore.h"

#include "support/LargeBlock.h"

#include <algorithm>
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
    for (size_t i = released_ * kChunk; i < size_; ++i) chunks_[i / kChunk][i % kChunk].~SettingsRow();
    for (SettingsRow* chunk : chunks_)
        if (chunk != nullptr) releaseLargeBlock(chunk, kChunkBytes);
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
    released_ = 0;
}

void RowStore::releaseRowsBelow(int end) {
    const size_t whole = std::min(size_t(end), size_) / kChunk;
    for (; released_ < whole; ++released_) {
        SettingsRow* chunk = chunks_[released_];
        for (size_t k = 0; k < kChunk; ++k) chunk[k].~SettingsRow();
        releaseLargeBlock(chunk, kChunkBytes);
        chunks_[released_] = nullptr;
    }
}

}  // namespace tamrik
