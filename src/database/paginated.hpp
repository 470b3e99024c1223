#pragma once

// The answer of the list commands: {items, total, page, pageSize}, page and pageSize as served.

#include <cstdint>
#include <vector>

#include "core/json.hpp"

namespace tavrel::database {

template <typename T>
struct Paginated {
  std::vector<T> items;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t page_size = 0;
};

template <typename T>
void to_json(Json& out, const Paginated<T>& paginated) {
  Json items = Json::array();
  for (const T& item : paginated.items) items.push_back(Json(item));
  out = Json::object();
  out["items"] = std::move(items);
  out["total"] = paginated.total;
  out["page"] = paginated.page;
  out["pageSize"] = paginated.page_size;
}

}  // namespace tavrel::database
