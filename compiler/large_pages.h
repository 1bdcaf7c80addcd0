// An allocator for a large buffer that is filled once from end to end, such as the compiler's
// item texts. A block of 2 MiB or more is mapped on its own, in whole 2 MiB pages, and offered
// to the kernel for transparent huge pages: filling 5 MB then costs a few page faults instead of
// one for every 4 KiB, which on a fresh process is most of the time spent on the buffer. Smaller
// blocks come from the heap as usual.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace kevo {

constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// A block of at least `bytes` aligned to a large page; throws std::bad_alloc when none is left.
void* AllocateLargePages(std::size_t bytes);
// Gives back a block of AllocateLargePages, with the size it was asked for.
void FreeLargePages(void* block, std::size_t bytes) noexcept;

template <typename T>
class LargePageAllocator {
 public:
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count * sizeof(T) < kLargePageSize) return std::allocator<T>().allocate(count);
    return static_cast<T*>(AllocateLargePages(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept {
    if (count * sizeof(T) < kLargePageSize) return std::allocator<T>().deallocate(block, count);
    FreeLargePages(block, count * sizeof(T));
  }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

}  // namespace kevo
