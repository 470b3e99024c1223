#pragma once

// A failing allocator for tests: the global operator new of the fault-test binary can be told to
// throw std::bad_alloc at the calling thread's first allocation of a chosen size, once (later
// allocations succeed again), as an exhausted heap would refuse one request. A text of a length no
// other value of the test has is then refused exactly where the code under test copies it.

#include <cstddef>

namespace tavrel::test_support {

// Fails this thread's next allocation of exactly `bytes` bytes; 0 disarms.
void fail_allocation_of_size(std::size_t bytes);
// Whether the armed failure has happened since the last arming (disarming keeps the answer).
bool allocation_failed();

}  // namespace tavrel::test_support
