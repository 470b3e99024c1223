/*
 * Decodes the column mapping the user sends back and suggests one from a file's headers. Both
 * accepted shapes, an object or a two-element array, decode the columns through decode_columns and
 * the policy through the DuplicatePolicy enum decoder. ImportMappingArgument::decode finds the
 * argument in the call and looks up the keys repeated in its text. It also rewords any failure
 * with the argument and command names. The suggestion tries each header against the entity's field
 * keys, then the alias rows, and gives each field to one header at most.
 */
#include "import/import_mapping.hpp"

#include <algorithm>
#include <array>

#include "core/unicode_text.hpp"

namespace tavrel::import {

namespace {

constexpr std::string_view kColumnsKey = "columns";
constexpr std::string_view kPolicyKey = "policy";
constexpr std::string_view kRecordType = "struct ImportMapping";
// The array form must hold exactly this many elements, columns then policy.
constexpr std::size_t kMappingFields = 2;

struct AliasRow {
  std::string_view field;
  std::array<std::string_view, 3> aliases;  // compared with the lower-cased header; empty: unused
};

// Searched from the first row to the last; a row serves only when its field is the entity's.
constexpr std::array<AliasRow, 6> kAliases{{
    {"matricule", {"matricule", "رقم التسجيل", ""}},
    {"first_name", {"prénom", "prenom", "الاسم الشخصي"}},
    {"last_name", {"nom", "النسب", ""}},
    {"name", {"département", "departement", "القسم"}},
    {"description", {"description", "الوصف", ""}},
    {"department_id", {"department_id", "id département", "معرف القسم"}},
}};

// A null entry becomes an empty optional, meaning the column is ignored, and any other entry must
// decode as text. The first entry that fails ends the whole decode with its error, so [null,
// "matricule"] gives {nothing, "matricule"}.
Result<std::vector<std::optional<std::string>>> decode_columns(const invoke::ArgsJson& value) {
  if (!value.is_array()) return fail(invoke::invalid_type(value, "a sequence"));
  std::vector<std::optional<std::string>> columns;
  columns.reserve(value.size());
  for (const auto& entry : value) {
    if (entry.is_null()) {
      columns.emplace_back();
      continue;
    }
    auto text = invoke::decode_text_value(entry);
    if (!text) return fail(std::move(text).error());
    columns.emplace_back(std::move(text).value());
  }
  return columns;
}

std::string unknown_field(std::string_view key) {
  return "unknown field `" + std::string(key) + "`, expected `" + std::string(kColumnsKey) + "` or `" +
         std::string(kPolicyKey) + "`";
}

}  // namespace

Result<ImportMapping> decode_import_mapping(const invoke::ArgsJson& value, const std::vector<std::string>* repeated) {
  ImportMapping mapping;
  // The array form is positional, so a short array and a long array get different messages; only
  // the short one names the record type and the expected count.
  if (value.is_array()) {
    const std::size_t count = value.size();
    if (count < kMappingFields) {
      return fail("invalid length " + std::to_string(count) + ", expected " + std::string(kRecordType) + " with " +
                  std::to_string(kMappingFields) + " elements");
    }
    if (count > kMappingFields) {
      return fail("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    auto columns = decode_columns(value[0]);
    if (!columns) return fail(std::move(columns).error());
    auto policy = invoke::decode_enum_value<DuplicatePolicy>(value[1]);
    if (!policy) return fail(std::move(policy).error());
    return ImportMapping{std::move(columns).value(), policy.value()};
  }
  if (!value.is_object()) return fail(invoke::invalid_type(value, kRecordType));

  bool has_columns = false;
  bool has_policy = false;
  // Keys are checked in the object's iteration order, and an unknown key fails before any repeat
  // check. A key given twice is caught only through `repeated`, since the parsed object holds it
  // once.
  for (auto member = value.begin(); member != value.end(); ++member) {
    const std::string& key = member.key();
    if (key != kColumnsKey && key != kPolicyKey) return fail(unknown_field(key));
    if (repeated != nullptr && std::find(repeated->begin(), repeated->end(), key) != repeated->end()) {
      return fail("duplicate field `" + key + "`");
    }
    if (key == kColumnsKey) {
      auto columns = decode_columns(*member);
      if (!columns) return fail(std::move(columns).error());
      mapping.columns = std::move(columns).value();
      has_columns = true;
    } else {
      auto policy = invoke::decode_enum_value<DuplicatePolicy>(*member);
      if (!policy) return fail(std::move(policy).error());
      mapping.policy = policy.value();
      has_policy = true;
    }
  }
  // Presence is checked after the loop, columns first, so an empty object reports the missing
  // `columns`.
  if (!has_columns) return fail("missing field `" + std::string(kColumnsKey) + "`");
  if (!has_policy) return fail("missing field `" + std::string(kPolicyKey) + "`");
  return mapping;
}

Result<ImportMapping> ImportMappingArgument::decode(const invoke::Frame& frame) const {
  const auto source = frame.call.source();
  auto found = invoke::find_required_value(source, key);
  if (!found) return fail(invoke::invalid_args(key, source.command, found.error()));
  const std::vector<std::string>* repeated = nullptr;
  // When the source carries no duplicate record, `repeated` stays null and repeated keys go
  // unnoticed.
  if (source.duplicates != nullptr) repeated = source.duplicates->find(invoke::duplicate_path_step(key));
  auto mapping = decode_import_mapping(*found.value(), repeated);
  if (!mapping) return fail(invoke::invalid_args(key, source.command, mapping.error()));
  return mapping;
}

std::vector<std::optional<std::string>> suggest_import_mapping(ImportEntity entity,
                                                               const std::vector<std::string>& headers) {
  const auto fields = import_fields(entity);
  auto is_field = [&fields](std::string_view key) {
    return std::find(fields.begin(), fields.end(), key) != fields.end();
  };
  std::vector<std::string_view> taken;
  std::vector<std::optional<std::string>> suggested;
  suggested.reserve(headers.size());
  for (const auto& header : headers) {
    // The header is trimmed before it is lower-cased, so " Matricule " matches "matricule".
    const std::string lowered = core::full_lowercase(core::trim_white_space(header));
    std::optional<std::string_view> candidate;
    if (is_field(lowered)) {
      // The view points into the entity's field list, not into the temporary `lowered`, so it
      // stays valid in `taken` after this iteration.
      candidate = *std::find(fields.begin(), fields.end(), lowered);
    } else {
      for (const auto& row : kAliases) {
        if (!is_field(row.field)) continue;
        // The empty check keeps an empty header from matching the unused empty slots of the alias
        // rows.
        if (std::find(row.aliases.begin(), row.aliases.end(), lowered) != row.aliases.end() && !lowered.empty()) {
          candidate = row.field;
          break;
        }
      }
    }
    // For example, when last_name is one of the entity's fields, the headers "Nom" and "nom" both
    // resolve to it through its alias row; only the first gets it and the second gets null.
    if (candidate && std::find(taken.begin(), taken.end(), *candidate) == taken.end()) {
      taken.push_back(*candidate);
      suggested.emplace_back(std::string(*candidate));
    } else {
      suggested.emplace_back();
    }
  }
  return suggested;
}

}  // namespace tavrel::import
