/*
 * Serves the position catalogue, which mirrors the department one but lets each position point to
 * a department. list_positions builds its WHERE clause from the filters given, numbering
 * placeholders as values are added, then counts and pages with that same clause. get_position uses
 * the same column list, joined to departments for the department name. create_position and
 * update_position trim the title, reject one that active_label_taken reports as taken, and write
 * the row with its audit entry in one transaction, using stored_department to turn an empty
 * department id into none. Archive and restore go through the shared catalogue helpers with
 * kPositions.
 */
#include "organisation/position_service.hpp"

#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "platform/random.hpp"
#include "access/rbac.hpp"
#include "organisation/catalogue_support.hpp"
#include "database/paging.hpp"

namespace tavrel::organisation {

namespace {

// The LEFT JOIN keeps positions with no department, or whose department_id matches no row, and
// reads a null department name for them. The trailing space lets a WHERE clause follow directly.
constexpr const char* kPositionColumns =
    "SELECT p.id, p.title, p.description, p.department_id, d.name, p.status, p.created_at, p.updated_at, "
    "(SELECT COUNT(*) FROM employees e WHERE e.position_id = p.id AND e.status != 'archived') as emp_count "
    "FROM positions p LEFT JOIN departments d ON d.id = p.department_id ";

// The indices follow kPositionColumns. Column 4 is the joined department name, so every later
// index is one higher than in the department reader.
Position read_position(const database::Statement& row) {
  Position position;
  position.id = database::read_text(row, 0);
  position.title = database::read_text(row, 1);
  position.description = database::read_optional_text(row, 2);
  position.department_id = database::read_optional_text(row, 3);
  position.department_name = database::read_optional_text(row, 4);
  position.status = database::read_text(row, 5);
  position.created_at = database::read_text(row, 6);
  position.updated_at = database::read_text(row, 7);
  position.employee_count = database::read_int64(row, 8);
  return position;
}

// Absent, null and the empty text all mean no department.
std::optional<std::string> stored_department(const std::optional<std::string>& department_id) {
  // For example, "" and nullopt both give nullopt, while "d1" is returned unchanged.
  if (!department_id || department_id->empty()) return std::nullopt;
  return department_id;
}

// Sets up the shared uniqueness, archive and restore helpers for the positions table and its title
// column.
constexpr CatalogueKind kPositions{"positions", "title", "position", "positions.archive",
                                   kPositionTitleTakenOnRestore};

}  // namespace

void to_json(Json& out, const Position& position) {
  // Turns an empty optional into JSON null, so each key is always present.
  const auto optional = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  out = Json::object();
  out["id"] = position.id;
  out["title"] = position.title;
  out["description"] = optional(position.description);
  out["departmentId"] = optional(position.department_id);
  out["departmentName"] = optional(position.department_name);
  out["status"] = position.status;
  out["employeeCount"] = position.employee_count;
  out["createdAt"] = position.created_at;
  out["updatedAt"] = position.updated_at;
}

Result<database::Paginated<Position>> list_positions(const database::Database& database, std::string_view user_id,
                                                     const PositionQuery& query) {
  auto connection = connect_with_permission(database, user_id, "positions.view");
  if (!connection) return fail(std::move(connection).error());
  const database::PageWindow window = database::page_window(query.page, query.page_size);

  // Conditions and their values, numbered in the order they are added.
  std::vector<std::string> conditions = {"p.status = ?1"};
  // The status condition is always first, so it is always ?1. Without a status it filters on
  // "active".
  std::vector<std::string> values = {query.status.value_or("active")};
  if (query.search) {
    const std::string search(core::trim_white_space(*query.search));
    if (!search.empty()) {
      // When present, the search is always the second value, so ?2 can be written literally and
      // used in both LIKEs.
      conditions.push_back("(p.title LIKE ?2 OR p.description LIKE ?2)");
      values.push_back("%" + search + "%");
    }
  }
  if (query.department_id && !query.department_id->empty()) {
    // The department takes the next number: ?3 after a search, ?2 without one. An empty id adds no
    // condition, and the department's own status is not checked.
    conditions.push_back("p.department_id = ?" + std::to_string(values.size() + 1));
    values.push_back(*query.department_id);
  }
  std::string where;
  // Joins the conditions with AND, giving for example "p.status = ?1 AND p.department_id = ?2".
  for (const std::string& condition : conditions) {
    if (!where.empty()) where += " AND ";
    where += condition;
  }
  // The window's placeholders come right after the filter values: with three values, LIMIT is ?4
  // and OFFSET is ?5.
  const int n = static_cast<int>(values.size());

  try {
    database::Connection& c = connection->connection;
    database::Paginated<Position> answer;
    answer.page = window.page;
    answer.page_size = window.page_size;
    // The count reads only the positions table, since every condition names a p column and needs
    // no join. The SQL text changes with the filters given, and it is prepared uncached.
    auto count = c.prepare_uncached("SELECT COUNT(*) FROM positions p WHERE " + where);
    for (int i = 0; i < n; ++i) count.bind(i + 1, values[static_cast<std::size_t>(i)]);
    if (count.step()) answer.total = database::read_int64(count, 0);
    auto page = c.prepare_uncached(std::string(kPositionColumns) + "WHERE " + where + " ORDER BY p.title ASC LIMIT ?" +
                                   std::to_string(n + 1) + " OFFSET ?" + std::to_string(n + 2));
    for (int i = 0; i < n; ++i) page.bind(i + 1, values[static_cast<std::size_t>(i)]);
    page.bind(n + 1, window.page_size);
    page.bind(n + 2, window.offset);
    while (page.step()) answer.items.push_back(read_position(page));
    return answer;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// An unknown id and a database error give the same failure text.
Result<Position> get_position(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = connect_with_permission(database, user_id, "positions.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    auto row = connection->connection.prepare(std::string(kPositionColumns) + "WHERE p.id=?1");
    row.bind_all(id);
    if (!row.step()) return fail(std::string(kRequestFailed));
    return read_position(row);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// The checks run in this order: permission, title, uniqueness, then whether the department exists,
// all before the transaction opens.
Result<Position> create_position(const database::Database& database, std::string_view user_id,
                                 const NewPosition& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "positions.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  const std::string title(core::trim_white_space(input.title));
  if (title.empty()) return fail(std::string(kPositionTitleRequired));
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The normalised department is what gets checked and stored; the answer carries the raw input.
  const std::optional<std::string> department = stored_department(input.department_id);
  try {
    database::Connection& c = connection->connection;
    if (active_label_taken(c, kPositions, title, std::nullopt)) return fail(std::string(kPositionTitleTaken));
    // Any status counts: a position may belong to an archived department.
    if (department && !catalogue_row_exists(c, "departments", *department)) return fail(std::string(kUnknownDepartment));
    Position position;
    position.id = platform::new_uuid_v4();
    position.title = title;
    position.description = input.description;
    // With departmentId "", the row stores NULL but the answer carries "". The answer's
    // department_name stays empty either way.
    position.department_id = input.department_id;  // as sent
    position.status = "active";
    database::Transaction transaction(c, "BEGIN DEFERRED");
    c.prepare("INSERT INTO positions(id, title, description, department_id) VALUES(?1, ?2, ?3, ?4)")
        .bind_all(position.id, position.title, position.description, department)
        .run();
    insert_catalogue_audit(c, user_id, "position.created", "position", position.id,
                           Json{{"title", position.title}}.dump());
    transaction.commit();
    return position;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// Unlike create_position, no department lookup runs here. description and department_id are always
// overwritten with what was sent.
Status update_position(const database::Database& database, std::string_view user_id, const PositionChanges& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "positions.edit"); !allowed) {
    return allowed;
  }
  const std::string title(core::trim_white_space(input.title));
  if (title.empty()) return fail(std::string(kPositionTitleRequired));
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    database::Connection& c = connection->connection;
    // Passing input.id keeps a position's own current title from counting as a clash.
    if (active_label_taken(c, kPositions, title, input.id)) return fail(std::string(kPositionTitleTaken));
    database::Transaction transaction(c, "BEGIN DEFERRED");
    // An unknown department fails on the foreign key; an absent one clears the column.
    c.prepare("UPDATE positions SET title=?1, description=?2, department_id=?3, updated_at=CURRENT_TIMESTAMP WHERE id=?4")
        .bind_all(title, input.description, stored_department(input.department_id), input.id)
        .run();
    if (c.changes() == 0) return fail(std::string(kRequestFailed));  // no such position: no audit row
    insert_catalogue_audit(c, user_id, "position.updated", "position", input.id, "{}");
    transaction.commit();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Status archive_position(const database::Database& database, std::string_view user_id, std::string_view id) {
  return archive_catalogue_row(database, user_id, kPositions, id);
}

Status restore_position(const database::Database& database, std::string_view user_id, std::string_view id) {
  return restore_catalogue_row(database, user_id, kPositions, id);
}

// Lists active positions only, as (id, title) pairs in query order, with no permission check of
// its own.
Result<std::vector<std::pair<std::string, std::string>>> positions_dropdown(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto rows = connection->connection.prepare("SELECT id, title FROM positions WHERE status='active' ORDER BY title");
    while (rows.step()) pairs.emplace_back(database::read_text(rows, 0), database::read_text(rows, 1));
    return pairs;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

}  // namespace tavrel::organisation
