#pragma once

// The position catalogue: paged list with search and department filter, one position with its
// department's name, create, edit, archive, restore, and the [id, title] pairs of the selection lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"

namespace tavrel::organisation {

inline constexpr const char* kPositionTitleRequired = "Le titre du poste est obligatoire.";
inline constexpr const char* kPositionTitleTaken = "Un poste actif avec ce titre existe déjà.";
inline constexpr const char* kPositionTitleTakenOnRestore =
    "Un poste actif avec ce titre existe déjà. Renommez-le avant de restaurer.";
inline constexpr const char* kUnknownDepartment = "Le département sélectionné n'existe pas.";

struct Position {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> department_id;
  std::optional<std::string> department_name;  // whatever the department's status
  std::string status;
  std::int64_t employee_count = 0;
  std::string created_at;
  std::string updated_at;
};
// {id, title, description, departmentId, departmentName, status, employeeCount, createdAt, updatedAt}
void to_json(Json& out, const Position& position);

struct NewPosition {
  std::string title;
  std::optional<std::string> department_id;  // absent, null and "" all mean none
  std::optional<std::string> description;
};

struct PositionChanges {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> department_id;
};

struct PositionQuery {
  std::optional<std::string> search{};
  std::optional<std::string> department_id{};
  std::optional<std::string> status{};  // absent: "active"
  std::optional<std::int64_t> page{};
  std::optional<std::int64_t> page_size{};
};

Result<database::Paginated<Position>> list_positions(const database::Database& database, std::string_view user_id,
                                                     const PositionQuery& query);
Result<Position> get_position(const database::Database& database, std::string_view user_id, std::string_view id);
// Answers the record as built (departmentName null, empty timestamps), not read back.
Result<Position> create_position(const database::Database& database, std::string_view user_id,
                                 const NewPosition& input);
Status update_position(const database::Database& database, std::string_view user_id, const PositionChanges& input);
Status archive_position(const database::Database& database, std::string_view user_id, std::string_view id);
Status restore_position(const database::Database& database, std::string_view user_id, std::string_view id);

Result<std::vector<std::pair<std::string, std::string>>> positions_dropdown(const database::Database& database);

}  // namespace tavrel::organisation
