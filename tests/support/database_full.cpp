#include "support/database_full.hpp"

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace tavrel::test_support {

namespace {

std::atomic<std::int64_t> page_limit{0};

// Runs as each new connection opens (an automatic extension of the engine).
int limit_pages(sqlite3* db, char** /*error*/, const sqlite3_api_routines* /*api*/) {
  const std::string pragma = "PRAGMA max_page_count = " + std::to_string(page_limit.load());
  return sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

using Entry = void (*)();

Entry entry_point() { return reinterpret_cast<Entry>(&limit_pages); }

}  // namespace

ScopedPageLimit::ScopedPageLimit(std::int64_t pages) {
  page_limit = pages;
  if (sqlite3_auto_extension(entry_point()) != SQLITE_OK) throw std::runtime_error("page limit not armed");
}

ScopedPageLimit::~ScopedPageLimit() { sqlite3_cancel_auto_extension(entry_point()); }

}  // namespace tavrel::test_support
