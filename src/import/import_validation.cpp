#include "import/import_validation.hpp"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/unicode_text.hpp"
#include "platform/path_text.hpp"
#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

constexpr std::array<std::string_view, 4> kTextOnlyFields{"matricule", "cin", "phone", "department_id"};
constexpr std::array<std::string_view, 3> kStatuses{"active", "suspended", "terminated"};
constexpr std::array<const char*, 2> kDatePatterns{"%Y-%m-%d", "%d/%m/%Y"};
constexpr std::size_t kYearDigits = 4;
constexpr std::string_view kArchivedStatus = "archived";

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_entity_field(ImportEntity entity, std::string_view key) {
  const auto fields = import_fields(entity);
  return std::find(fields.begin(), fields.end(), key) != fields.end();
}

// A code point below U+0020 other than TAB, LF and CR, or one from U+007F to U+009F (C2 80..C2 9F).
bool has_refused_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return true;
    if (byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_phone_character(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '.';
}

// Whether some code point of the (valid UTF-8) text has the White_Space property.
bool holds_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0FU;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1FU;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    if (core::is_white_space(code)) return true;
    i += length;
  }
  return false;
}

const char* action_text(RowAction action) {
  switch (action) {
    case RowAction::Create:
      return "create";
    case RowAction::Update:
      return "update";
    case RowAction::Skip:
      return "skip";
    case RowAction::Error:
      return "error";
  }
  return "error";
}

// The database side of the checks, on one connection; every query throws on a database error.
// Each statement is prepared once per validation and reset before each use; which departments are
// active is asked once per id, the file naming the same few departments row after row.
class ImportLookups {
 public:
  ImportLookups(database::Connection& connection, ImportEntity entity) : connection_(connection), entity_(entity) {}

  bool active_department_exists(const std::string& id) {
    if (const auto known = departments_.find(id); known != departments_.end()) return known->second;
    auto& query = statement(department_, "SELECT EXISTS(SELECT 1 FROM departments WHERE id=?1 AND status='active')");
    query.bind(1, id);
    const bool exists = query.step() && query.get_int64(0) != 0;
    departments_.emplace(id, exists);
    return exists;
  }

  // No match, one id, or "ambiguous" (more than one) as `ambiguous` set.
  std::optional<std::string> find_import_match(const std::string& key, bool& ambiguous) {
    auto& query = statement(match_, entity_ == ImportEntity::Employees
                                        ? "SELECT id FROM employees WHERE matricule=?1"
                                        : "SELECT id FROM departments WHERE LOWER(name)=LOWER(?1) AND status='active'");
    query.bind(1, key);
    ambiguous = false;
    std::optional<std::string> found;
    while (query.step()) {
      if (found) {
        ambiguous = true;
        return std::nullopt;
      }
      found = query.get_text(0);
    }
    return found;
  }

  std::optional<std::string> find_employee_by_cin(const std::string& cin) {
    auto& query = statement(cin_, "SELECT id FROM employees WHERE cin=?1");
    query.bind(1, cin);
    if (!query.step()) return std::nullopt;
    return query.get_text(0);
  }

  // The record's field columns as text or null, in field order; a missing record throws.
  CurrentValues read_import_row(const std::string& id) {
    const auto fields = import_fields(entity_);
    if (!record_) {
      std::string sql = "SELECT ";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) sql += ",";
        sql += fields[i];
      }
      sql += entity_ == ImportEntity::Employees ? " FROM employees WHERE id=?1" : " FROM departments WHERE id=?1";
      record_ = connection_.prepare(sql);
    } else {
      record_->reset();
    }
    record_->bind(1, id);
    if (!record_->step()) throw database::SqliteError(SQLITE_NOTFOUND, "matched record vanished");
    CurrentValues current;
    current.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) current.push_back(record_->get_optional_text(static_cast<int>(i)));
    return current;
  }

 private:
  // The statement of `slot`, prepared on first use, reset otherwise.
  database::Statement& statement(std::optional<database::Statement>& slot, std::string_view sql) {
    if (slot) {
      slot->reset();
    } else {
      slot = connection_.prepare(sql);
    }
    return *slot;
  }

  database::Connection& connection_;
  ImportEntity entity_;
  std::optional<database::Statement> department_;
  std::optional<database::Statement> match_;
  std::optional<database::Statement> cin_;
  std::optional<database::Statement> record_;
  std::unordered_map<std::string, bool> departments_;
};

Status check_mapping(ImportEntity entity, const ImportTable& table, const ImportMapping& mapping) {
  if (mapping.columns.size() != table.headers.size() || mapping.columns.size() > kMaxMappingEntries ||
      table.rows.size() > kMaxDataRows) {
    return refuse(kImportMapping);
  }
  std::vector<std::string_view> seen;
  for (const auto& entry : mapping.columns) {
    if (!entry) continue;
    if (!is_entity_field(entity, *entry)) return refuse(kImportMapping);
    if (std::find(seen.begin(), seen.end(), *entry) != seen.end()) return refuse(kImportMapping);
    seen.emplace_back(*entry);
  }
  for (const auto& required : required_import_fields(entity)) {
    if (std::find(seen.begin(), seen.end(), required) == seen.end()) return refuse(kImportMapping);
  }
  return {};
}

// What a field's cells are checked for beyond the rules every cell goes through.
enum class FieldRule { Plain, Cin, Phone, Email, Date, Status, Department };

FieldRule field_rule(std::string_view field) {
  if (field == "cin") return FieldRule::Cin;
  if (field == "phone") return FieldRule::Phone;
  if (field == "email") return FieldRule::Email;
  if (field == "birth_date" || field == "hire_date") return FieldRule::Date;
  if (field == "status") return FieldRule::Status;
  if (field == "department_id") return FieldRule::Department;
  return FieldRule::Plain;
}

// A mapped column of the table and what its cells fill: the field key as the entity's list spells
// it, its place in that list, and how its cells are checked.
struct MappedColumn {
  std::size_t column = 0;
  std::string_view field;
  std::size_t number = 0;
  FieldRule rule = FieldRule::Plain;
  bool text_only = false;  // a cell read from a number or date is refused
};

// The checks of one non-blank cell: issues appended, the normalised value answered (or nothing
// when the cell is refused for length).
std::optional<std::string> check_cell(ImportLookups& lookups, const ImportCell& cell, std::string_view trimmed,
                                      const MappedColumn& mapped, std::size_t index, std::vector<ImportIssue>& issues) {
  const std::string_view field = mapped.field;
  // A text of at most that many bytes has at most that many characters.
  if (trimmed.size() > kMaxTextLength && core::code_point_count(trimmed) > kMaxTextLength) {
    add_import_issue(issues, index, field, kIssueLength);
    return std::nullopt;
  }
  std::string value(trimmed);
  if (cell.from_number && mapped.text_only) add_import_issue(issues, index, field, kIssueTextRequired);
  const char first = value.front();
  if (first == '=' || first == '@' || first == '-' || (first == '+' && mapped.rule != FieldRule::Phone)) {
    add_import_issue(issues, index, field, kIssueFormula);
  }
  if (has_refused_control(value)) add_import_issue(issues, index, field, kIssueInvalid);

  switch (mapped.rule) {
    case FieldRule::Cin:
      value = core::full_uppercase(value);
      break;
    case FieldRule::Phone:
      if (!std::all_of(value.begin(), value.end(), is_phone_character)) {
        add_import_issue(issues, index, field, kIssueInvalid);
      }
      break;
    case FieldRule::Email:
      value = core::full_lowercase(value);
      if (value.find('@') == std::string::npos || holds_white_space(value)) {
        add_import_issue(issues, index, field, kIssueInvalid);
      }
      break;
    case FieldRule::Date:
      if (auto date = read_import_date(value)) {
        value = std::move(*date);
      } else {
        add_import_issue(issues, index, field, kIssueDate);
      }
      break;
    case FieldRule::Status:
      if (!is_one_of(kStatuses, value)) add_import_issue(issues, index, field, kIssueStatus);
      break;
    case FieldRule::Department:
      if (!lookups.active_department_exists(value)) add_import_issue(issues, index, field, kIssueDepartment);
      break;
    case FieldRule::Plain:
      break;
  }
  return value;
}

}  // namespace

void add_import_issue(std::vector<ImportIssue>& issues, std::size_t data_index, std::string_view field,
                      std::string_view code) {
  issues.push_back(ImportIssue{static_cast<std::int64_t>(data_index) + 2, std::string(field), std::string(code)});
}

namespace {

// Whether the year of a date that `pattern` has read is written with exactly four digits: the
// parser takes one to four, so "05/03/90" would otherwise be the year 90.
bool year_has_four_digits(std::string_view text, std::string_view pattern) {
  const bool year_first = pattern.substr(0, 2) == "%Y";
  const std::string_view year =
      year_first ? text.substr(0, text.find('-')) : text.substr(text.rfind('/') + 1);
  return year.size() == kYearDigits &&
         std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The two patterns written in full ("2024-01-15", "15/01/2024"), read without a stream: the date
// "%Y-%m-%d" (the first text itself) when the digits make an existing date of a year from 1000 on;
// nothing otherwise, and the parser then decides. For these texts its answer is the same.
std::optional<std::string> read_plain_date(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  const auto digits = [&](std::size_t from, std::size_t count, unsigned& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
  };
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  bool year_first = false;
  if (text[4] == '-' && text[7] == '-') {
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return std::nullopt;
    year_first = true;
  } else if (text[2] == '/' && text[5] == '/') {
    if (!digits(0, 2, day) || !digits(3, 2, month) || !digits(6, 4, year)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (year < 1000) return std::nullopt;
  const date::year_month_day date{date::year{static_cast<int>(year)}, date::month{month}, date::day{day}};
  if (!date.ok()) return std::nullopt;
  if (year_first) return std::string(text);
  std::string written(text.substr(6, 4));
  written += '-';
  written += text.substr(3, 2);
  written += '-';
  written += text.substr(0, 2);
  return written;
}

}  // namespace

// GCC 12 at -O3 reports the seconds the date library's parser keeps for "%S" as possibly
// uninitialised once inlined here; the patterns read no seconds and the library sets them first.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<std::string> read_import_date(std::string_view text) {
  if (auto plain = read_plain_date(text)) return plain;
  for (const char* pattern : kDatePatterns) {
    std::istringstream in{std::string(text)};
    date::year_month_day day{};
    in >> date::parse(pattern, day);
    if (in.fail() || !day.ok()) continue;
    if (in.peek() != std::char_traits<char>::eof()) continue;  // trailing text
    if (!year_has_four_digits(text, pattern)) continue;        // no century is guessed
    return date::format("%Y-%m-%d", day);
  }
  return std::nullopt;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The place of `field` in the entity's field list (its column in a record read by read_import_row).
std::size_t field_number(ImportEntity entity, std::string_view field) {
  const auto fields = import_fields(entity);
  return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), field) - fields.begin());
}

}  // namespace

Result<ImportValidation> validate_import_rows(database::Connection& connection, ImportEntity entity,
                                              const ImportTable& table, const ImportMapping& mapping) {
  if (auto fits = check_mapping(entity, table, mapping); !fits) return fail(std::move(fits).error());
  const bool employees = entity == ImportEntity::Employees;
  const std::string_view key_field = import_key_field(entity);
  const bool update = mapping.policy == DuplicatePolicy::Update;
  const auto fields = import_fields(entity);
  const std::size_t status_number = field_number(entity, "status");

  // Left to right; every entry that is not null is one of the entity's fields (checked above).
  std::vector<MappedColumn> mapped;
  mapped.reserve(mapping.columns.size());
  for (std::size_t column = 0; column < mapping.columns.size(); ++column) {
    const auto& entry = mapping.columns[column];
    if (!entry) continue;
    const std::size_t number = field_number(entity, *entry);
    mapped.push_back({column, fields[number], number, field_rule(fields[number]), is_one_of(kTextOnlyFields, *entry)});
  }
  // The mapped columns in ascending field key order: the order of a row's values.
  std::vector<std::size_t> value_order(mapped.size());
  for (std::size_t i = 0; i < value_order.size(); ++i) value_order[i] = i;
  std::sort(value_order.begin(), value_order.end(),
            [&](std::size_t left, std::size_t right) { return mapped[left].field < mapped[right].field; });
  const std::size_t key_number = field_number(entity, key_field);
  const std::size_t cin_number = field_number(entity, "cin");  // the list's end for departments
  static const std::string kNoKey;
  // Reused from row to row: the checked value of each mapped column, and the row's value of each
  // field of the entity (or null), pointing into the row's values.
  std::vector<std::optional<std::string>> cell_values(mapped.size());
  std::vector<const std::string*> by_field(fields.size() + 1);

  ImportLookups lookups(connection, entity);
  ImportValidation validation;
  validation.rows.reserve(table.rows.size());
  // The keys and cins seen are views of the rows' values, which stay where they are once a row is
  // built (moving a row moves its values' storage along), or of the folded department keys, kept
  // in a list that never grows past its first room. The sets' nodes come from one arena, freed at
  // once.
  std::pmr::monotonic_buffer_resource seen_arena;
  std::pmr::unordered_set<std::string_view> keys_seen(&seen_arena);
  std::pmr::unordered_set<std::string_view> cins_seen(&seen_arena);
  keys_seen.reserve(table.rows.size());
  if (employees) cins_seen.reserve(table.rows.size());
  std::vector<std::string> folded_keys;
  if (!employees) folded_keys.reserve(table.rows.size());
  try {
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
      const ImportRow& cells = table.rows[index];
      ValidatedRow row;
      row.row = static_cast<std::int64_t>(index) + 2;
      for (std::size_t i = 0; i < mapped.size(); ++i) {
        cell_values[i].reset();
        const std::size_t column = mapped[i].column;
        if (column >= cells.size()) continue;
        const std::string_view trimmed = core::trim_white_space(cells[column].text);
        if (trimmed.empty()) continue;
        cell_values[i] = check_cell(lookups, cells[column], trimmed, mapped[i], index, row.issues);
      }
      // Room for every value first: the pointers into the values stay valid.
      row.values.reserve(mapped.size());
      std::fill(by_field.begin(), by_field.end(), nullptr);
      for (const std::size_t i : value_order) {
        if (!cell_values[i]) continue;
        row.values.push_back(ImportValue{mapped[i].field, std::move(*cell_values[i])});
        by_field[mapped[i].number] = &row.values.back().text;
      }

      const std::string* key_value = by_field[key_number];
      const std::string& key = key_value ? *key_value : kNoKey;
      std::string_view folded = key;
      if (!employees) folded = folded_keys.emplace_back(platform::ascii_lower(key));
      if (!keys_seen.insert(folded).second) add_import_issue(row.issues, index, key_field, kIssueDuplicateFile);
      bool ambiguous = false;
      const std::optional<std::string> matched = lookups.find_import_match(key, ambiguous);
      if (ambiguous) add_import_issue(row.issues, index, key_field, kIssueAmbiguous);

      if (employees) {
        if (const std::string* cin = by_field[cin_number]) {
          if (!cins_seen.insert(*cin).second) add_import_issue(row.issues, index, "cin", kIssueDuplicateFile);
          const auto holder = lookups.find_employee_by_cin(*cin);
          if (holder && (!matched || *holder != *matched)) add_import_issue(row.issues, index, "cin", kIssueDuplicate);
        }
      }

      CurrentValues current;
      if (matched) current = lookups.read_import_row(*matched);
      for (const auto& required : required_import_fields(entity)) {
        const std::size_t number = field_number(entity, required);
        if (by_field[number]) continue;
        if (update && matched && required != key_field) {
          const auto& stored = current[number];
          if (stored && !stored->empty()) continue;
        }
        add_import_issue(row.issues, index, required, kIssueRequired);
      }
      if (employees && update && matched && current[status_number] == kArchivedStatus) {
        add_import_issue(row.issues, index, "status", kIssueArchived);
      }

      if (!row.issues.empty()) {
        row.action = RowAction::Error;
        ++validation.errors;
      } else if (matched && !update) {
        row.action = RowAction::Skip;
        ++validation.warnings;
      } else {
        row.action = matched ? RowAction::Update : RowAction::Create;
        ++validation.valid;
        validation.plans.push_back(ImportWritePlan{matched, row.values, std::move(current)});
      }
      validation.rows.push_back(std::move(row));
    }
  } catch (const database::SqliteError&) {
    return refuse(kImportDatabase);
  }
  validation.total = static_cast<std::int64_t>(validation.rows.size());
  return validation;
}

core::WrittenJson write_import_validation(const ImportValidation& validation) {
  core::JsonWriter out;
  out.begin_object().key("rows").begin_array();
  for (const auto& row : validation.rows) {
    out.begin_object().key("row").integer(row.row).key("values").begin_object();
    for (const auto& value : row.values) out.key(value.field).string(value.text);
    out.end_object().key("action").string(action_text(row.action)).key("issues").begin_array();
    for (const auto& issue : row.issues) {
      out.begin_object().key("row").integer(issue.row).key("field").string(issue.field).key("code").string(issue.code);
      out.end_object();
    }
    out.end_array().end_object();
  }
  out.end_array();
  out.key("total").integer(validation.total).key("valid").integer(validation.valid);
  out.key("warnings").integer(validation.warnings).key("errors").integer(validation.errors);
  out.end_object();
  return core::WrittenJson{out.take()};
}

}  // namespace tavrel::import
