#pragma once

// Paging of the list commands: the page and page size really served, and the row offset.

#include <cstdint>
#include <optional>

namespace tavrel::services {

inline constexpr std::int64_t kDefaultPageSize = 20;
inline constexpr std::int64_t kMaxPageSize = 100;

struct PageWindow {
  std::int64_t page;       // 1 or more, echoed in the answer
  std::int64_t page_size;  // 0 to 100, echoed in the answer
  std::int64_t offset;     // (page - 1) * page_size, saturated: a page beyond reach comes back empty
};

// page: absent or below 2 gives 1. pageSize: absent gives 20, 100 or more gives 100, a negative
// value gives 0 (an empty page: a negative LIMIT would lift the cap). The offset never overflows.
PageWindow page_window(std::optional<std::int64_t> page, std::optional<std::int64_t> page_size);

}  // namespace tavrel::services
