/*
 * Hands out big blocks and takes them back: on Linux, as private anonymous mappings with a
 * huge-page hint; elsewhere, or with TAMRIK_LARGE_BLOCK_ON_HEAP, as aligned heap memory.
 */
#include "support/LargeBlock.h"

#include <new>

#if defined(__linux__) && !defined(TAMRIK_LARGE_BLOCK_ON_HEAP)
#include <sys/mman.h>
#endif

namespace tamrik {

#if defined(__linux__) && !defined(TAMRIK_LARGE_BLOCK_ON_HEAP)

void* allocateLargeBlock(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    madvise(block, bytes, MADV_HUGEPAGE);  // a hint; ignored where unsupported
    return block;
}

// munmap needs the length the block was mapped with, so callers must pass the same byte count they
// allocated.
void releaseLargeBlock(void* block, std::size_t bytes) noexcept { munmap(block, bytes); }

#else

void* allocateLargeBlock(std::size_t bytes) {
    return ::operator new (bytes, std::align_val_t{alignof(std::max_align_t)});
}

// The size goes unused here; the aligned delete must name the same alignment as the aligned new.
void releaseLargeBlock(void* block, std::size_t) noexcept {
    ::operator delete (block, std::align_val_t{alignof(std::max_align_t)});
}

#endif

}  // namespace tamrik
