#include "compiler/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kevo {
namespace {

std::size_t WholeLargePages(std::size_t bytes) {
  return (bytes + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
}

}  // namespace

// The mapping is made one large page longer than needed and cut down to the aligned part, since
// the kernel backs only aligned 2 MiB ranges with huge pages.
void* AllocateLargePages(std::size_t bytes) {
  const std::size_t size = WholeLargePages(bytes);
  void* mapped = mmap(nullptr, size + kLargePageSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  if (aligned > start) munmap(mapped, aligned - start);
  if (const std::size_t tail = start + kLargePageSize - aligned; tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: where huge pages are switched off the block is an ordinary mapping.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void FreeLargePages(void* block, std::size_t bytes) noexcept {
  munmap(block, WholeLargePages(bytes));
}

}  // namespace kevo
