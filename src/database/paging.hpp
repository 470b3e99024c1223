#pragma once

// Paging of the list commands: the page and page size really served, and the row offset.

#include <cstdint>
#include <optional>

namespace tavrel::database {

inline constexpr std::int64_t kDefaultPageSize = 20;
inline constexpr std::int64_t kMaxPageSize = 100;

struct PageWindow {
  std::int64_t page;       // 1 or more, echoed in the answer
  std::int64_t page_size;  // up to 100, echoed in the answer and bound as the LIMIT
  std::int64_t offset;     // (page - 1) * page_size, saturated: a page beyond reach comes back empty
};

// What a negative page size means to a list.
enum class NegativePageSize {
  Empty,      // an empty page (bound as is, a negative LIMIT would lift the cap): size 0
  Unlimited,  // the list's own rule: every matching row from the first, the size answered as sent
};

// page: absent or below 2 gives 1. pageSize: absent gives 20, 100 or more gives 100, a negative
// value as `negative` says (with Unlimited it stays as sent, a LIMIT the database reads as none,
// and the offset is 0). The offset never overflows.
PageWindow page_window(std::optional<std::int64_t> page, std::optional<std::int64_t> page_size,
                       NegativePageSize negative = NegativePageSize::Empty);

}  // namespace tavrel::database
