#pragma once

// How the columns of a file are tied to the fields of the entity being imported: the French and
// Arabic header aliases, the suggested mapping, and the mapping the user sends back.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "import/import_entity.hpp"
#include "invoke/command_table.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::import {

// What happens to a file row that matches an existing record.
enum class DuplicatePolicy { Skip, Update };

struct ImportMapping {
  std::vector<std::optional<std::string>> columns;  // one per header: a field key, or null (ignored)
  DuplicatePolicy policy = DuplicatePolicy::Skip;
};

// The mapping argument: an object with exactly "columns" and "policy" (an unknown or repeated key
// is refused), or the array [columns, policy]. `repeated` lists the keys given twice in the
// object's text. The failure is the decoder's message ("unknown field `x`, expected `columns` or
// `policy`", "duplicate field `columns`", "missing field `policy`", "unknown variant `Skip`, …").
Result<ImportMapping> decode_import_mapping(const invoke::ArgsJson& value,
                                            const std::vector<std::string>* repeated = nullptr);

// The command parameter of a mapping: decoded strictly as above, its failure worded like every
// argument failure ("invalid args `mapping` for command `…`: …").
struct ImportMappingArgument {
  std::string_view key;
  using value_type = ImportMapping;
  Result<value_type> decode(const invoke::Frame& frame) const;
};
inline ImportMappingArgument import_mapping_argument(std::string_view key) { return {key}; }

// One entry per header, from the left: the field that the trimmed, lower-cased header names (a
// field key of the entity, or one of its aliases), unless a header further left already took
// that field; else nothing.
std::vector<std::optional<std::string>> suggest_import_mapping(ImportEntity entity,
                                                               const std::vector<std::string>& headers);

}  // namespace tavrel::import

namespace tavrel::invoke {

template <>
struct EnumSpec<import::DuplicatePolicy> {
  static constexpr std::array<std::pair<std::string_view, import::DuplicatePolicy>, 2> kValues{{
      {"skip", import::DuplicatePolicy::Skip},
      {"update", import::DuplicatePolicy::Update},
  }};
};

}  // namespace tavrel::invoke
