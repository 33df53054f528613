#pragma once

#include "workbench/SettingsRow.h"

#include <utility>
#include <vector>

namespace tamrik {

// The rows of the settings table in table order, held in large chunks: rows
// never move once stored, and a fleet's 400,000 rows cost a few hundred
// allocations instead of one per row.
class RowStore {
public:
    RowStore() = default;
    ~RowStore() { clear(); }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    int size() const { return int(size_); }
    bool empty() const { return size_ == 0; }

    SettingsRow& operator[](int i) { return chunks_[size_t(i) / kChunk][size_t(i) % kChunk]; }
    const SettingsRow& operator[](int i) const { return chunks_[size_t(i) / kChunk][size_t(i) % kChunk]; }
    SettingsRow& back() { return (*this)[int(size_) - 1]; }

    void push_back(SettingsRow&& row);
    void clear();
    void swap(RowStore& other) noexcept {
        chunks_.swap(other.chunks_);
        std::swap(size_, other.size_);
        std::swap(released_, other.released_);
    }
    // The rows below `end` will not be read again (they were moved out):
    // each chunk that holds only such rows is given back at once, so moving
    // a table into a new store never holds two whole tables.
    void releaseRowsBelow(int end);

private:
    static constexpr size_t kChunkBytes = size_t(2) << 20;
    static constexpr size_t kChunk = kChunkBytes / sizeof(SettingsRow);

    std::vector<SettingsRow*> chunks_;
    size_t size_ = 0;
    size_t released_ = 0;  // chunks given back from the front (null in chunks_)
};

}  // namespace tamrik
