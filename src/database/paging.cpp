/*
 * Turns a list request's optional page and page size into the window actually served: both values
 * are clamped, and the row offset is computed so that it cannot overflow.
 */
#include "database/paging.hpp"

#include <limits>

namespace tavrel::database {

PageWindow page_window(std::optional<std::int64_t> page, std::optional<std::int64_t> page_size,
                       NegativePageSize negative) {
  PageWindow window{};
  window.page = (!page || *page < 2) ? 1 : *page;
  if (!page_size) {
    window.page_size = kDefaultPageSize;
  } else if (*page_size >= kMaxPageSize) {
    window.page_size = kMaxPageSize;
  } else if (*page_size < 0) {
    if (negative == NegativePageSize::Unlimited) {
      window.page_size = *page_size;
      window.offset = 0;  // a negative offset would count as none anyway
      return window;
    }
    window.page_size = 0;
  } else {
    window.page_size = *page_size;
  }
  std::int64_t offset = 0;
  // For example, page 3 with size 20 gives offset 40. A huge page times 100 overflows int64, so
  // the offset saturates at the maximum and the page comes back empty.
  if (__builtin_mul_overflow(window.page - 1, window.page_size, &offset)) {
    offset = std::numeric_limits<std::int64_t>::max();
  }
  window.offset = offset;
  return window;
}

}  // namespace tavrel::database
