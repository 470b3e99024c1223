/*
 * Turns a stored picture path into a data URL for the front end. stored_picture picks the path:
 * the company logo, or an employee's photo after a permission check. Both public functions go
 * through stored_picture first, so the connection it opens goes out of scope before any file is
 * read. get_display_image answers an optional string, while display_image_answer writes the same
 * result directly as JSON text.
 */
#include "organisation/display_image.hpp"

#include "core/errors.hpp"
#include "database/column_reads.hpp"
#include "files/image_data_url.hpp"
#include "access/rbac.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::organisation {

namespace {

// The stored path of the picture asked for, none when no picture is stored; the permission is
// checked first when it is an employee's photo.
Result<std::optional<std::string>> stored_picture(const database::Database& database, std::string_view user_id,
                                                  const std::optional<std::string>& employee_id) {
  // This single connection serves both the permission check and the lookup.
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  if (!employee_id) {
    try {
      auto row = c.prepare("SELECT logo_path FROM companies LIMIT 1");
      // With no company row the call fails rather than answering no picture.
      if (!row.step()) return fail(std::string(kRequestFailed));
      return database::read_optional_text(row, 0);
    } catch (const database::SqliteError&) {
      return fail(std::string(kRequestFailed));
    }
  }
  // Only the employee branch checks a permission; the logo branch above has already returned by
  // this point.
  if (auto allowed = access::require_permission(c, user_id, "employees.view"); !allowed) {
    return fail(std::move(allowed).error());
  }
  try {
    auto row = c.prepare("SELECT photo_path FROM employees WHERE id=?1");
    row.bind_all(*employee_id);
    // An unknown employee id fails, while a known employee with a null photo_path answers no
    // picture.
    if (!row.step()) return fail(std::string(kRequestFailed));
    return database::read_optional_text(row, 0);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

}  // namespace

Result<std::optional<std::string>> get_display_image(const database::Database& database, std::string_view user_id,
                                                     const std::optional<std::string>& employee_id) {
  auto stored = stored_picture(database, user_id, employee_id);
  if (!stored) return fail(std::move(stored).error());
  // No stored path gives an empty optional, without touching the file system.
  if (!stored.value()) return std::optional<std::string>();
  // The stored path is passed together with the database's data directory, and image_data_url does
  // the file work.
  auto url = files::image_data_url(database.data_dir.string(), *stored.value());
  if (!url) return fail(std::move(url).error());
  return std::optional<std::string>(std::move(url).value());
}

Result<core::WrittenJson> display_image_answer(const database::Database& database, std::string_view user_id,
                                               const std::optional<std::string>& employee_id) {
  auto stored = stored_picture(database, user_id, employee_id);
  if (!stored) return fail(std::move(stored).error());
  // No stored path gives the literal JSON null, and no file is read.
  if (!stored.value()) return core::WrittenJson{"null"};
  // A data URL holds nothing JSON escapes: the answer is the URL between quotes, written in place.
  std::string text(1, '"');
  // If the file cannot be turned into a URL, the partly built text is dropped and that failure is
  // returned.
  if (auto written = files::append_image_data_url(text, database.data_dir.string(), *stored.value()); !written) {
    return fail(std::move(written).error());
  }
  text.push_back('"');
  return core::WrittenJson{std::move(text)};
}

}  // namespace tavrel::organisation
