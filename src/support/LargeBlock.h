#pragma once

#include <cstddef>

namespace tamrik {

// Memory for big, long-lived arrays (the settings table's row chunks). Where
// the system offers it, the block comes straight from the kernel with a hint
// for huge pages: on a virtual machine, touching fresh memory page by page
// costs more than building the rows. Elsewhere it is ordinary heap memory.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* block, std::size_t bytes) noexcept;

}  // namespace tamrik
