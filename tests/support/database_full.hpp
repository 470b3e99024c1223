#pragma once

// A database that has run out of room, for the tests of writes that meet a full disk: while a
// ScopedPageLimit lives, every connection opened in the process (the commands' own included) may
// not grow the database file past a fixed number of pages, so the write that needs one more page
// fails with SQLITE_FULL exactly as when the disk is full.
//
//   test_support::ScopedPageLimit full(harness.page_count() + 8);
//   harness.invoke("import_biometric_events", …);   // fails part way through

#include <cstdint>

namespace tavrel::test_support {

class ScopedPageLimit {
 public:
  explicit ScopedPageLimit(std::int64_t pages);
  ScopedPageLimit(const ScopedPageLimit&) = delete;
  ScopedPageLimit& operator=(const ScopedPageLimit&) = delete;
  ~ScopedPageLimit();
};

}  // namespace tavrel::test_support
