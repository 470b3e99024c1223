/*
 * Replaces the global `operator new` and `delete` so a test can make one allocation of a chosen
 * size throw `std::bad_alloc` on the calling thread. `fail_allocation_of_size` arms a per-thread
 * size. `allocate` fires once on a match and records that it did, and `allocation_failed` reads
 * that record. Every form allocates with `malloc` and releases with `free`, so the pairs always
 * match.
 */
#include "faults/failing_allocation.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t failing_size = 0;
thread_local bool failed = false;

void* allocate(std::size_t size) {
  if (failing_size != 0 && size == failing_size) {
    // Disarms before throwing, so any later allocation of the same size succeeds, including one
    // made during stack unwinding.
    failing_size = 0;
    failed = true;
    throw std::bad_alloc();
  }
  // `malloc(0)` may return null. Asking for one byte keeps a zero-size `new` from being mistaken
  // for a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_nothrow(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace tavrel::test_support {

void fail_allocation_of_size(std::size_t bytes) {
  failing_size = bytes;
  // Arming clears the record; disarming with 0 keeps it, so `allocation_failed` can still be
  // checked after disarming.
  if (bytes != 0) failed = false;
}

bool allocation_failed() { return failed; }

}  // namespace tavrel::test_support

// Every unaligned form is replaced, so that each block is freed by the allocator that made it.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
