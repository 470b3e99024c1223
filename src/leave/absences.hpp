#pragma once

// One-day absences of employees and their justification. They stand apart from attendance: no
// summary reads or changes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"

namespace tavrel::leave {

inline constexpr std::size_t kAbsenceDateLength = 10;

struct AbsenceInput {
  std::string employee_id;
  std::string absence_date;
  std::int64_t duration_minutes = 0;
  std::string absence_type;
  std::optional<std::string> reason;
  std::optional<bool> justification_required;
  std::optional<std::string> notes;
};

struct AbsenceRecord {
  std::string id;
  std::string employee_id;
  std::string employee_name;
  std::string absence_date;
  std::int64_t duration_minutes = 0;
  std::string absence_type;
  std::optional<std::string> reason;
  std::string status;
  bool justification_required = false;
  std::optional<std::string> justification_status;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};
void to_json(Json& out, const AbsenceRecord& absence);

struct AbsenceFilters {
  std::optional<std::string> employee_id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::string> status;
  std::optional<bool> justification_required;
};

// Records an absence (permission "absence.create"); returns its id. The date is checked for its
// length only.
Result<std::string> create_absence(const database::Database& database, std::string_view user_id,
                                   const AbsenceInput& input);

// Absences newest date first (permission "absence.read"). Page below 1 is 1; page size defaults to
// 20, below 1 is 1, above 100 is 100. A page beyond reach, however far, is empty with the full total.
Result<database::Paginated<AbsenceRecord>> list_absences(const database::Database& database, std::string_view user_id,
                                                         const AbsenceFilters& filters,
                                                         std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> page_size);

// One absence (permission "absence.read").
Result<AbsenceRecord> get_absence(const database::Database& database, std::string_view user_id,
                                  std::string_view absence_id);

// Sets status and justification status to "JUSTIFIED" or "UNJUSTIFIED" (permission
// "absence.justify"); given notes replace the stored ones, absent notes keep them.
Status justify_absence(const database::Database& database, std::string_view user_id, std::string_view absence_id,
                       std::string_view justification_status, const std::optional<std::string>& notes);

}  // namespace tavrel::leave
